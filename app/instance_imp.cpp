#include "app/instance_imp.h"

#include "app/constants.h"
#include "app/manager_imp.h"
#include "app/settings_imp.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace tessaro
{

instance_imp::instance_imp(instance* owner, std::wstring data_folder)
    : owner(owner), build_date(from_utf8(__DATE__)), data_folder_(std::move(data_folder))
{
}

void instance_imp::create_services()
{
    settings = std::make_unique<tessaro::settings>(owner);
    manager = std::make_unique<tessaro::manager>(owner);
}

instance_imp::~instance_imp()
{
    manager.reset();
    settings.reset();
}

void instance_imp::post_change(int kind)
{
    if (gui_present)
        changes.post(kind);
}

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
