/*
 * Builds the file bars above the tabs and runs their buttons: Browse, Load, Save, Save As and
 * Reset for the groove, plus Reset GM and Reduce for the drum map. Loads go through
 * load_groove_file and load_drummap_file, which report failures and refresh the page. Saves go
 * through save_groove_to and save_drummap_to. Resets ask first and change the object under the
 * track's player lock. Every handler acts on the project's current track, read again at each call.
 */
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/edit/gui_track_setup.h"
#include "gui/edit/gui_track_setup_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/popup_menu.h"
#include "platform/text.h"
#include "platform/window_imp.h"

namespace tessaro
{

namespace
{

const wchar_t* const setup_groove_extension = L"tessaro_groove";
const wchar_t* const setup_drummap_extension = L"tessaro_drummap";

} // namespace

// The empty bar belongs to the Audio/MIDI tab. The bars are added to root in order, so they sit
// after the tab captions and before whatever the caller adds next.
void gui_track_setup_imp::build_file_bars(bar& root)
{
    // The three bars share one place: only the open tab's is visible.
    const int u = skin_unit();
    auto file_bar = [&root, u] {
        flexbar* b = root.imp().add(new flexbar(bar_right));
        b->set_height(3 * u);
        b->set_spacing(1);
        b->imp().set_margin(0, 0, 0, u / 2);
        return b;
    };
    empty_file_bar = file_bar();
    groove_file_bar = file_bar();
    // Each button caption is paired with the member function it calls.
    const std::pair<const wchar_t*, void (gui_track_setup_imp::*)()> groove_buttons[] = {
        {L"Browse", &gui_track_setup_imp::browse_groove},
        {L"Load", &gui_track_setup_imp::load_groove},
        {L"Save", &gui_track_setup_imp::save_groove},
        {L"Save As", &gui_track_setup_imp::save_groove_as},
        {L"Reset", &gui_track_setup_imp::reset_groove}};
    for (const auto& [text, action] : groove_buttons) {
        label* b = groove_file_bar->imp().add(style_label(new label, 9, text));
        // The init-capture copies the member pointer into the lambda; C++17 cannot capture the
        // structured binding itself.
        b->connect_clicked([this, action = action] { (this->*action)(); });
    }
    // The flexible file-name label takes the rest of the bar; refresh sets the drum map's name
    // here.
    groove_file_name = groove_file_bar->imp().add(style_label(new label, 5, L" "));
    groove_file_bar->set_flexible(groove_file_name);

    drum_file_bar = file_bar();
    const std::pair<const wchar_t*, void (gui_track_setup_imp::*)()> drum_buttons[] = {
        {L"Browse", &gui_track_setup_imp::browse_drummap},
        {L"Load", &gui_track_setup_imp::load_drummap},
        {L"Save", &gui_track_setup_imp::save_drummap},
        {L"Save As", &gui_track_setup_imp::save_drummap_as},
        {L"Reset", &gui_track_setup_imp::reset_drummap},
        {L"Reset GM", &gui_track_setup_imp::reset_drummap_gm},
        {L"Reduce", &gui_track_setup_imp::reduce_drummap}};
    for (const auto& [text, action] : drum_buttons) {
        label* b = drum_file_bar->imp().add(style_label(new label, 9, text));
        b->connect_clicked([this, action = action] { (this->*action)(); });
    }
    drum_file_name = drum_file_bar->imp().add(style_label(new label, 5, L" "));
    drum_file_bar->set_flexible(drum_file_name);
}

bool gui_track_setup_imp::ask_warning(const std::wstring& question)
{
    dialog* d = owner->get_dialog();
    // Without a dialog a 0 handle is passed; only a return value of 1 counts as yes.
    return show_message_box(d ? d->window::imp().native_handle() : 0, L"Warning", question, box_yes_no) == 1;
}

void gui_track_setup_imp::report_failure(const std::wstring& text)
{
    dialog* d = owner->get_dialog();
    show_message_box(d ? d->window::imp().native_handle() : 0, L"Error", text, box_error);
}

std::wstring gui_track_setup_imp::start_folder(const std::wstring& own_path, int folder_kind) const
{
    // Starts in the object's own file's folder, or else in the first folder listed for
    // folder_kind, or else passes an empty path.
    if (!own_path.empty())
        return path_folder(own_path);
    const settings::folder_list_type& lists = app->imp->settings->folder_list(folder_kind);
    return lists.empty() ? std::wstring() : lists.front().path;
}

// Loads replace the whole object while the clip player may read it: the core swaps the result in
// under the player lock. A failed load leaves the object and its path as they were.
bool gui_track_setup_imp::load_groove_file(const std::wstring& path)
{
    track_imp& t = current_track();
    bool newer = false;
    // The player lock is passed so the load can swap the new object in while the player is locked;
    // newer is set by the load and adds its reason to the error text.
    if (!t.groove->load_file(path, &t.player_lock(), &newer)) {
        report_failure(instance_imp::with_newer_reason(
            L"The groove file \"" + path_file_name(path) + L"\" could not be loaded.", newer));
        return false;
    }
    // Refreshing updates the shown file name and the rows after a successful load.
    refresh();
    return true;
}

bool gui_track_setup_imp::load_drummap_file(const std::wstring& path)
{
    track_imp& t = current_track();
    bool newer = false;
    if (!t.drum_map->load_file(path, &t.player_lock(), &newer)) {
        report_failure(instance_imp::with_newer_reason(
            L"The drum map file \"" + path_file_name(path) + L"\" could not be loaded.", newer));
        return false;
    }
    refresh();
    return true;
}

void gui_track_setup_imp::save_groove_to(const std::wstring& path)
{
    // The save result goes to report_failed_save, and the page is refreshed only when that call
    // returns true.
    if (app->imp->report_failed_save(L"groove", current_track().groove->save_file(path)))
        refresh();
}

void gui_track_setup_imp::save_drummap_to(const std::wstring& path)
{
    if (app->imp->report_failed_save(L"drum map", current_track().drum_map->save_file(path)))
        refresh();
}

void gui_track_setup_imp::browse_groove()
{
    std::wstring chosen;
    // Browse lists the configured grooves folder, not the groove's own folder, and an empty result
    // means nothing was chosen.
    popup_file_menu({}, chosen, owner->get_dialog(), app->imp->settings->get_folder(settings::grooves_folder),
                    setup_groove_extension, false);
    if (!chosen.empty())
        load_groove_file(chosen);
}

void gui_track_setup_imp::load_groove()
{
    const std::wstring file =
        ask_open_file_dialog(start_folder(current_track().groove->file_path, settings::grooves_folder),
                             L"Load Groove", get_constant(31), setup_groove_extension);
    if (!file.empty())
        load_groove_file(file);
}

void gui_track_setup_imp::save_groove()
{
    const std::wstring own = current_track().groove->file_path;
    // A groove with no path, or whose file no longer exists, goes through Save As instead.
    if (!own.empty() && file_exists(own))
        save_groove_to(own);
    else
        save_groove_as();
}

void gui_track_setup_imp::save_groove_as()
{
    const std::wstring own = current_track().groove->file_path;
    const std::wstring file =
        ask_save_file_dialog(start_folder(own, settings::grooves_folder), L"Save Groove As", get_constant(31),
                             setup_groove_extension, path_stem(own));
    if (!file.empty())
        save_groove_to(file);
}

void gui_track_setup_imp::reset_groove()
{
    if (!ask_warning(L"Reset Groove?"))
        return;
    track_imp& t = current_track();
    {
        // The reset runs under the player lock so the clip player never reads a half-reset groove;
        // refresh runs after the lock is released.
        lock_scope guard(t.player_lock());
        t.groove->reset();
    }
    refresh();
}

void gui_track_setup_imp::browse_drummap()
{
    std::wstring chosen;
    // Like Browse for grooves, this lists the configured drum maps folder.
    popup_file_menu({}, chosen, owner->get_dialog(),
                    app->imp->settings->get_folder(settings::drummaps_folder), setup_drummap_extension,
                    false);
    if (!chosen.empty())
        load_drummap_file(chosen);
}

void gui_track_setup_imp::load_drummap()
{
    const std::wstring file =
        ask_open_file_dialog(start_folder(current_track().drum_map->file_path, settings::drummaps_folder),
                             L"Load Drummap", get_constant(32), setup_drummap_extension);
    if (!file.empty())
        load_drummap_file(file);
}

void gui_track_setup_imp::save_drummap()
{
    const std::wstring own = current_track().drum_map->file_path;
    // A drum map with no path, or whose file is gone, goes through Save As.
    if (!own.empty() && file_exists(own))
        save_drummap_to(own);
    else
        save_drummap_as();
}

void gui_track_setup_imp::save_drummap_as()
{
    const std::wstring own = current_track().drum_map->file_path;
    const std::wstring file =
        ask_save_file_dialog(start_folder(own, settings::drummaps_folder), L"Save Drummap As",
                             get_constant(32), setup_drummap_extension, path_stem(own));
    if (!file.empty())
        save_drummap_to(file);
}

void gui_track_setup_imp::reset_drummap()
{
    if (!ask_warning(L"Reset Drummap?"))
        return;
    track_imp& t = current_track();
    {
        // The same player-lock rule as the groove reset.
        lock_scope guard(t.player_lock());
        t.drum_map->reset();
    }
    refresh();
}

void gui_track_setup_imp::reset_drummap_gm()
{
    if (!ask_warning(L"Reset Drummap to General MIDI?"))
        return;
    track_imp& t = current_track();
    {
        lock_scope guard(t.player_lock());
        // The map is set to its General MIDI layout under the player lock.
        t.drum_map->reset_general_midi();
    }
    refresh();
}

void gui_track_setup_imp::reduce_drummap()
{
    if (!ask_warning(L"Reduce the Drummap to the keys the Clips of this Track play?\n"
                     L"The Show settings of the loaded Drummap will be changed."))
        return;
    track_imp& t = current_track();
    {
        lock_scope guard(t.player_lock());
        // The reduction runs under the player lock, and the key list is rebuilt after the lock is
        // released because the reduction changes the show settings.
        t.reduce_drummap(true);
    }
    t.drum_map->update_key_list();
    refresh();
}

} // namespace tessaro
