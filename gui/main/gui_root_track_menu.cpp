// The current track's context menu: rename, info, open, save, reset, unload, bypass and chain.
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager.h"
#include "app/settings.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/globals.h"
#include "platform/lock.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

#include <algorithm>

namespace tessaro
{

namespace
{

// Drops one leading dot, so ".x" gives "x"; an empty or dotless value comes back unchanged.
std::wstring without_dot(const std::wstring& extension)
{
    return !extension.empty() && extension[0] == L'.' ? extension.substr(1) : extension;
}

// Asks through the main dialog when there is one, else through a dialog with no owner window.
std::wstring window_ask_text(dialog* d, const std::wstring& title, const std::wstring& text, int kind)
{
    return d ? d->ask_text(title, text, kind) : ask_text_dialog(0, title, text, kind);
}

} // namespace

void gui_root_imp::track_menu()
{
    instance_imp& a = *app->imp;
    project_imp& p = *a.project;
    track_imp& t = p.current_track();
    dialog* d = main_dialog();
    // A loaded or merely named track counts as used; unused tracks get prefixed variants of the
    // same four items, so the chosen indices stay the same.
    const bool used = t.is_used() || !t.name.empty();
    bool in_engine = false;
    {
        // The device's thread rebuilds the run list under the project lock when the block size or
        // the sample rate changes.
        lock_scope guard(*p.project_lock);
        in_engine = std::any_of(p.run_list.begin(), p.run_list.end(),
                                [&t](const auto& entry) { return entry.first == &t; });
    }
    std::vector<std::wstring> items{L"Rename...", L"Info...", L"_Open..."};
    if (used)
        items.insert(items.end(), {L"Save", L"Save As...", L"_Reset", L"Unload Slots"});
    else
        items.insert(items.end(), {L"*Save", L"*Save As...", L"#Reset", L"*Unload Slots"});
    // Bypass and Chain are appended only for a track in the run list or one switched off, so
    // choices 7 and 8 occur only then.
    const bool switchable = in_engine || !t.on;
    if (switchable) {
        items.push_back(std::wstring(t.on ? L"" : L"^") + L"Bypass");
        items.push_back(std::wstring(t.chain_slots ? L"^" : L"") + L"Chain");
    }
    const std::wstring tracks_folder = a.settings->get_folder(1);
    std::wstring file;
    const int chosen = popup_file_menu(items, file, d, tracks_folder, L"tessaro_track", false);
    // Redraws the dialog, then keeps the app busy only while body runs.
    auto work = [&](auto body) {
        if (d)
            d->redraw();
        a.set_busy(true);
        body();
        a.set_busy(false);
    };
    // T is the current track: the file command loads it, and says when the file did not load.
    if (chosen < 0) {
        if (!file.empty())
            work([&] { a.load_track(file, false); });
        return;
    }
    const std::wstring path = t.file_path;
    // Dialogs open in the track file's folder, or the tracks folder when the track has no file or
    // its path has no folder; the proposed name is the path's stem, or the track name.
    const std::wstring folder = path.empty() || path_folder(path).empty() ? tracks_folder : path_folder(path);
    const std::wstring proposed = path.empty() ? t.name : path;
    const std::wstring extension = without_dot(get_constant(16));
    // The file command's save, which says when the file could not be written.
    auto save_to = [&](const std::wstring& target) {
        if (d)
            d->redraw();
        a.save_track(target);
        a.post_change(11);
    };
    auto save_as = [&] {
        const std::wstring target =
            ask_save_file_dialog(folder, L"Save Track As", get_constant(26), extension, path_stem(proposed));
        if (!target.empty())
            save_to(target);
    };
    switch (chosen) {
    case 0: {
        const std::wstring text = window_ask_text(d, L"Rename Track", t.name, 1);
        // The text "IDCANCEL" ends the command with no change; otherwise the name passes through
        // make_file_name before it is set.
        if (text == L"IDCANCEL")
            return;
        t.set_name(make_file_name(text));
        if (d) {
            d->post_change(3);
            for (int kind : {4, 5, 6, 22, 23, 7})
                d->post_change(kind);
        }
        return;
    }
    case 1: {
        const std::wstring text = window_ask_text(d, L"Track Info", t.info, 2);
        if (text == L"IDCANCEL")
            return;
        t.set_info(text);
        // Only a track with a file gets its info added to the manager.
        if (!t.file_path.empty())
            a.manager->add_file(t.info, t.file_path, manager::track, L"", {});
        return;
    }
    case 2: {
        const std::wstring target = ask_open_file_dialog(folder, L"Open Track", get_constant(26), extension);
        if (!target.empty())
            work([&] { a.load_track(target, false); });
        return;
    }
    case 3:
        // Save falls back to Save As when the track has no path or its file no longer exists.
        if (path.empty() || !file_exists(path))
            save_as();
        else
            save_to(path);
        return;
    case 4:
        save_as();
        return;
    case 5:
        work([&] {
            // Reset also reapplies the settings; Unload Slots differs in reset's first argument.
            // Both rebuild the track order afterwards.
            t.reset(false, true);
            t.apply_settings();
            p.rebuild_track_order_locked();
        });
        return;
    case 6:
        work([&] {
            t.reset(true, true);
            p.rebuild_track_order_locked();
        });
        return;
    case 7:
        // Notes are stopped before the on flag flips, then the track order is rebuilt.
        t.all_notes_off();
        t.on = !t.on;
        p.rebuild_track_order_locked();
        a.post_change(3);
        return;
    case 8:
        t.chain_slots = !t.chain_slots;
        a.post_change(4); // the slot mixer's Auto box shows it
        return;
    default:
        return;
    }
}

} // namespace tessaro
