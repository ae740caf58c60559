/*
 * window holds only its window_imp, made in the constructor with a reference back to it, and hands
 * each call on; the X work and the calls back into the virtual operations happen there.
 */
#include "platform/window.h"

#include "platform/window_imp.h"

namespace tessaro
{

window::window() : imp_(std::make_unique<window_imp>(*this)) {}

// Defined here, where window_imp is a complete type, as the unique_ptr deleter needs.
window::~window() = default;

void window::close()
{
    // may_close is asked first, even when no system window exists.
    if (may_close() && imp_->exists())
        imp_->destroy();
}

// For an embedded window the position is read from the server.
point window::get_position()
{
    return imp_->get_position();
}

void window::set_size(int width, int height)
{
    imp_->set_size(width, height);
}

bool window::is_visible() const
{
    return imp_->is_visible();
}

void window::show_message(const std::wstring& caption, const std::wstring& text)
{
    imp_->show_message(caption, text);
}

bool window::ask_yes_no(const std::wstring& caption, const std::wstring& text)
{
    return imp_->ask_yes_no(caption, text);
}

std::wstring window::ask_save_file(const std::wstring& folder, const std::wstring& title,
                                   const std::wstring& filter, const std::wstring& extension,
                                   const std::wstring& file_name)
{
    return imp_->ask_save_file(folder, title, filter, extension, file_name);
}

std::wstring window::ask_open_file(const std::wstring& folder, const std::wstring& title,
                                   const std::wstring& filter, const std::wstring& extension)
{
    return imp_->ask_open_file(folder, title, filter, extension);
}

std::wstring window::ask_text(const std::wstring& title, const std::wstring& text, int dialog)
{
    return imp_->ask_text(title, text, dialog);
}

// window_imp ignores this once the system window exists.
void window::embed(uintptr_t host_window, std::function<void(size)> size_callback)
{
    imp_->embed(host_window, std::move(size_callback));
}

} // namespace tessaro
