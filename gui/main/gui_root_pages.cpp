// The root view's page switching, back and forward history, large view, refresh and close prompt.
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/edit/gui_pattern.h"
#include "gui/edit/gui_plugin_control.h"
#include "gui/edit/gui_plugin_editor.h"
#include "gui/edit/gui_plugin_midi.h"
#include "gui/edit/gui_plugin_mixer.h"
#include "gui/edit/gui_track_scenes.h"
#include "gui/edit/gui_track_setup.h"
#include "gui/main/gui_browser.h"
#include "gui/main/gui_help.h"
#include "gui/main/gui_info.h"
#include "gui/main/gui_options_main.h"
#include "gui/main/gui_patterns.h"
#include "gui/main/gui_pluginbar.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/project/gui_manager.h"
#include "gui/project/gui_playlist.h"
#include "gui/project/gui_project_main.h"
#include "gui/project/gui_remote.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/audio_driver.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/globals.h"
#include "platform/text.h"
#include "platform/window_imp.h"

namespace tessaro
{

namespace
{

// The slot pages forbid the large view and take background 2.
bool is_slot_page(int n)
{
    return n == 3 || n == 4 || n == 5;
}

} // namespace

dialog* gui_root_imp::main_dialog() const
{
    return app->imp->main_dialog;
}

// Any number outside 0 to 12 gives the info widget, so info_page (13) lands there too.
widget* gui_root_imp::page_widget(int n) const
{
    switch (n) {
    case 0:
        return browser;
    case 1:
        return manager;
    case 2:
        return help;
    case 3:
        return plugin_mixer;
    case 4:
        return plugin_midi;
    case 5:
        return plugin_control;
    case 6:
        return track_setup;
    case 7:
        return plugin_editor;
    case 8:
        return remote;
    case 9:
        return pattern;
    case 10:
        return playlist;
    case 11:
        return project_main;
    case 12:
        return options_main;
    default:
        return info;
    }
}

// Pages 0, 1 and 5 post on the main dialog, pages 7 to 11 through the app, and the rest post
// nothing here.
void gui_root_imp::post_page_kind(int n)
{
    dialog* d = main_dialog();
    switch (n) {
    case 0:
        d->post_change(change_files);
        break;
    case 1:
        d->post_change(change_librarian);
        break;
    case 5:
        d->post_change(change_controls_page);
        break;
    case 7:
        app->imp->post_change(change_editor_page);
        break;
    case 8:
        app->imp->post_change(change_remote_page);
        break;
    case 9:
        app->imp->post_change(change_clip_editor);
        break;
    case 10:
        app->imp->post_change(change_playlist);
        break;
    case 11:
        app->imp->post_change(change_project_pages);
        break;
    default:
        break;
    }
}

void gui_root_imp::show_page(int n)
{
    // The shown page, a number out of range or any call before the main dialog exists does nothing
    // and leaves the history alone.
    if (n == current_page || n < 0 || n >= page_count || !main_dialog())
        return;
    // Entries past history_index are dropped before the page left is pushed: with history [0, 3,
    // 5], index 1 and page 3 shown, showing 7 gives [0, 3] with index 2.
    page_history.resize(std::size_t(history_index));
    page_history.push_back(current_page);
    history_index = int32_t(page_history.size());
    current_page = n;
    app->imp->main_page = n;
    main_dialog()->post_change(change_view);
    post_page_kind(n);
}

void gui_root_imp::step_history(int delta)
{
    // Stepping back from the newest end first pushes the current page so forward can return:
    // history [0], index 1, page 3 shown; back gives [0, 3], index 0, page 0, and forward then
    // reaches page 3.
    const int size = int(page_history.size());
    if (delta < 0 && history_index == size) {
        page_history.resize(std::size_t(history_index));
        page_history.push_back(current_page);
    }
    const int i = history_index + delta;
    if (i < 0 || i >= size)
        return;
    history_index = i;
    current_page = page_history[std::size_t(i)];
    app->imp->main_page = current_page;
    if (main_dialog())
        main_dialog()->post_change(change_view);
}

// refresh() applies the flipped flag only where large_view() allows it.
void gui_root_imp::toggle_view()
{
    project_imp& p = *app->imp->project;
    p.view_flag = !p.view_flag;
    if (dialog* d = main_dialog()) {
        d->post_change(change_view);
        for (int kind : {3, 4, 5, 6, 22, 23, 7})
            d->post_change(kind);
    }
}

void gui_root_imp::invalidate_page(int slot)
{
    // Slots map to groups and groups 0 to 3 to kinds: slot 8 is group 2 and posts
    // change_remote_page, while group 4 slots and numbers outside 0 to 11 post nothing.
    static const int groups[12] = {0, 1, 4, 4, 4, 4, 4, 4, 2, 4, 4, 3};
    static const int kinds[4] = {change_files, change_librarian, change_remote_page, change_project_pages};
    dialog* d = main_dialog();
    if (!d || slot < 0 || slot > 11 || groups[slot] == 4)
        return;
    d->post_change(kinds[groups[slot]]);
}

void gui_root_imp::check_audio()
{
    // The start-up's devices are judged once, as soon as they were opened: a device that goes away
    // later is told by its own loss box, not by this one again at every load or page switch.
    if (!audio_error_pending || app->devices_pending())
        return;
    audio_error_pending = false;
    // The box waits for the next frame, so that it shows over a window built and painted.
    if (!app->imp->audio_running())
        audio_error_due = true;
}

void gui_root_imp::show_due_audio_error()
{
    dialog* d = main_dialog();
    // Until the main dialog exists and is shown, audio_error_due stays set and a later frame tries
    // again.
    if (!audio_error_due || !d || !d->is_shown())
        return;
    audio_error_due = false;
    std::wstring text = L"The audio driver reported an error! Please check the options.";
    // A second line names the driver and why it failed, so that a newcomer knows what to do.
    const audio_driver* audio = app->imp->platform ? app->imp->platform->audio_device() : nullptr;
    if (audio && !audio->failure().empty())
        text += L"\n" + audio->failure();
    show_message_box(d->window::imp().native_handle(), L"Audio Error", text, box_information);
}

bool gui_root_imp::large_view() const
{
    // The same rule refresh() uses: the view flag counts only off the slot pages and the info
    // page.
    const bool allowed = !is_slot_page(current_page) && current_page != info_page;
    return app->imp->project->view_flag && allowed;
}

void gui_root_imp::refresh()
{
    dialog* d = main_dialog();
    if (!d)
        return;
    // Runs on each refresh; it does nothing while devices are pending or once the first judgment
    // is done.
    check_audio();
    // Each of the 14 page_heads entries is dereferenced, so all must have been built.
    for (int n = 0; n < page_count; ++n)
        page_heads[std::size_t(n)]->set_selected(n == current_page);
    const bool allowed = !is_slot_page(current_page) && current_page != info_page;
    view_toggle->set_enabled(allowed);
    project_imp& p = *app->imp->project;
    const bool large = p.view_flag && allowed;
    if (large) {
        middle_column->set_flexible(page_area);
        right_column->set_flexible(patterns);
        rack_row->imp().set_visible(false);
        track_scenes->imp().set_visible(false);
    } else {
        // With the flag set on a page that forbids the large view, the kinds toggle_view() posts
        // besides change_view are posted.
        if (p.view_flag) {
            d->post_change(3);
            for (int kind : {4, 5, 6, 22, 23, 7})
                d->post_change(kind);
        }
        middle_column->set_flexible(rack_row);
        right_column->set_flexible(track_scenes);
        // The page area and the patterns list follow the slot bar's height, so the three line up
        // in the normal view.
        const int h = slot_bar->height();
        // A child's new height moves its siblings: its column lays out again.
        if (page_area->height() != h) {
            page_area->set_height(h);
            middle_column->relayout();
        }
        if (patterns->height() != h) {
            patterns->set_height(h);
            right_column->relayout();
        }
        rack_row->imp().set_visible(true);
        track_scenes->imp().set_visible(true);
    }
    back->set_enabled(history_index > 0);
    // Forward is enabled while an entry lies past history_index: index 0 of two entries enables
    // it, index 1 does not.
    forward->set_enabled(history_index + 1 < int(page_history.size()));
    page_area->select(page_widget(current_page));
    owner->relayout();
    d->set_background_index(is_slot_page(current_page) ? 2 : large ? 1 : 0);
    std::wstring title = get_constant(1);
    // An unsaved project's title is constant 1 alone; otherwise the file's stem and " - " come
    // before it.
    if (!p.file_path.empty())
        title = path_stem(p.file_path) + L" - " + title;
    d->window::imp().set_title(title);
}

void gui_root_imp::restore_editors()
{
    if (!app->imp->option(option_restore_editor))
        return;
    project_imp& p = *app->imp->project;
    // Only used tracks are visited; each loaded slot opens or closes its editor to match its
    // stored editor_open flag.
    for (int t = 0; t < 64; ++t) {
        track_imp& track = p.track_at(t);
        if (!track.is_used())
            continue;
        for (int s = 0; s < 8; ++s) {
            plugin_imp& slot = track.slot(s);
            if (slot.plugin)
                slot.show_editor(slot.editor_open);
        }
    }
}

bool gui_root_imp::confirm_close()
{
    dialog* d = main_dialog();
    project_imp& p = *app->imp->project;
    const uintptr_t owner_window = d ? d->window::imp().native_handle() : 0;
    std::wstring shown = p.file_path;
    // The extension is cut only when no '/' follows the last dot, so "a.b/song" stays whole.
    const std::size_t dot = shown.rfind(L'.');
    if (dot != std::wstring::npos && shown.find(L'/', dot) == std::wstring::npos)
        shown.resize(dot);
    const int answer =
        show_message_box(owner_window, L"Close Tessaro",
                         L"Do you want to save the current project?\n\n" + shown, box_yes_no_cancel);
    // Answer 2 keeps the window open and answer 0 closes it without saving; any other answer
    // saves.
    if (answer == 2)
        return false;
    if (answer == 0)
        return true;
    std::wstring path = p.file_path;
    // An unsaved project asks for a path, passing the extension constant without its leading dot;
    // an empty answer keeps the window open.
    if (path.empty()) {
        const std::wstring ext = get_constant(15);
        path = ask_save_file_dialog(app->imp->settings->get_folder(0), L"Save Project As", get_constant(25),
                                    ext.size() > 1 && ext[0] == L'.' ? ext.substr(1) : ext, L"");
        if (path.empty())
            return false;
        if (d)
            d->redraw();
    }
    // A failed save keeps the window open, so nothing is lost.
    return app->imp->save_project(path);
}

} // namespace tessaro
