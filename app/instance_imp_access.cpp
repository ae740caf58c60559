// The parts of the application object that the model and the settings reach: change kinds,
// options, the log and the data folders. Kept apart from the start-up and shutdown so that code
// using them links without the whole application.
#include "app/constants.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "platform/text.h"

namespace tessaro
{

void instance_imp::write_log(const char* text)
{
    if (!log_file || !text)
        return;
    std::fputs(text, log_file);
    std::fflush(log_file);
}

void instance_imp::post_change(int kind)
{
    if (main_window_present())
        changes.post(kind);
}

bool instance_imp::option(int bit) const
{
    return settings && settings->get_flag(bit);
}

// ---- folders ----

std::wstring instance_imp::get_data_folder() const
{
    return data_folder_;
}

std::wstring instance_imp::get_config_folder() const
{
    return data_folder_ + path_separator() + get_constant(7);
}

std::wstring instance_imp::get_userdata_folder() const
{
    return data_folder_ + path_separator() + get_constant(5);
}

std::wstring instance_imp::get_logs_folder() const
{
    return data_folder_ + path_separator() + get_constant(8);
}

std::wstring instance_imp::get_temp_folder() const
{
    return data_folder_ + path_separator() + get_constant(6);
}

} // namespace tessaro
