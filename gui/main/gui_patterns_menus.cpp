// The clips page's menus: the clip menu of a row and the page menu with the commands on all clips.
#include "app/change_kinds.h"
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_patterns.h"
#include "gui/main/gui_patterns_imp.h"
#include "gui/toolkit/dialog.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>

namespace tessaro
{

namespace
{

std::wstring without_dot(const std::wstring& extension)
{
    // Only one leading dot is removed, so ".abc" and "abc" both reach the dialogs as "abc".
    return !extension.empty() && extension[0] == L'.' ? extension.substr(1) : extension;
}

// Text dialogs answer "IDCANCEL" when cancelled; file dialogs an empty path.
bool accepted(const std::wstring& answer)
{
    // An empty answer, such as a blank typed text, counts as cancelled too.
    return !answer.empty() && answer != L"IDCANCEL";
}

std::wstring ask_text(dialog* d, const std::wstring& title, const std::wstring& text, int kind)
{
    // Each helper uses the instance's dialog when there is one, and otherwise the platform dialog
    // with no owner (0).
    return d ? d->ask_text(title, text, kind) : ask_text_dialog(0, title, text, kind);
}

std::wstring ask_open(dialog* d, const std::wstring& folder, const std::wstring& title, int filter,
                      int extension)
{
    // filter and extension are constant table entries, read as text here.
    const std::wstring f = get_constant(filter), e = without_dot(get_constant(extension));
    return d ? d->ask_open_file(folder, title, f, e) : ask_open_file_dialog(folder, title, f, e);
}

std::wstring ask_save(dialog* d, const std::wstring& folder, const std::wstring& title, int filter,
                      int extension, const std::wstring& name)
{
    const std::wstring f = get_constant(filter), e = without_dot(get_constant(extension));
    return d ? d->ask_save_file(folder, title, f, e, name) : ask_save_file_dialog(folder, title, f, e, name);
}

void show_information(dialog* d, const std::wstring& text)
{
    if (d)
        d->show_message(L"Information", text);
    else
        show_message_box(0, L"Information", text, box_information);
}

bool ask_yes_no(dialog* d, const std::wstring& caption, const std::wstring& text)
{
    // The platform box counts an answer of 1 as yes.
    return d ? d->ask_yes_no(caption, text) : show_message_box(0, caption, text, box_yes_no) == 1;
}

void redraw(dialog* d)
{
    if (d)
        d->redraw();
}

// The bar count typed into the length dialog, truncated toward zero; 0 when unreadable or out of
// range.
int typed_bars(const std::wstring& text)
{
    // For example, "4.9" reads as 4.9 and truncates to 4, "0.5" truncates to 0 and gives 0, and
    // "abc" leaves end at start and gives 0.
    const wchar_t* start = text.c_str();
    wchar_t* end = nullptr;
    const double value = std::wcstod(start, &end);
    if (end == start || !std::isfinite(value))
        return 0;
    const double bars = std::trunc(value);
    // The upper bound keeps bars * ticks_per_bar within int for the caller's multiplication.
    if (bars < 1 || bars > double(INT_MAX / pattern_imp::ticks_per_bar))
        return 0;
    return int(bars);
}

} // namespace

void gui_patterns_imp::page_menu()
{
    const std::vector<std::wstring> items{L"Reset all Clips", L"_Set length for all Clips...",
                                          L"_Save all Clips to folder...", L"Export all Clips as MIDI..."};
    // -1 (dismissed) and any index not listed fall to default and do nothing.
    switch (popup_menu(items, app->get_dialog(), -1)) {
    case 0:
        reset_all();
        break;
    case 1:
        set_length_of_all();
        break;
    case 2:
        save_all(false);
        break;
    case 3:
        save_all(true);
        break;
    default:
        break;
    }
}

void gui_patterns_imp::reset_all()
{
    // The user is asked first. Then every clip is reset, playing notes are stopped and clip 0 is
    // made current.
    if (!track || !ask_yes_no(app->get_dialog(), L"Warning", L"Reset all Clips?"))
        return;
    for (int n = 0; n < track_imp::clip_count; ++n)
        track->clip(n).reset();
    track->clips_changed();
    track->all_notes_off();
    track->set_current_clip(0);
}

void gui_patterns_imp::set_length_of_all()
{
    if (!track)
        return;
    instance_imp& a = *app->imp;
    // The prompt starts from the stored default clip length in bars.
    const std::wstring answer = ask_text(app->get_dialog(), L"Set length for all Clips (Bars)",
                                         format_wstring(L"%d", a.settings->imp->clip_bars), 1);
    if (!accepted(answer))
        return;
    // 0 stands for text that cannot be read, is under 1 or is too large, and then nothing is
    // changed.
    const int bars = typed_bars(answer);
    if (bars <= 0)
        return;
    // Every clip gets the new length, empty ones included.
    for (int n = 0; n < track_imp::clip_count; ++n)
        track->clip(n).set_length(bars * pattern_imp::ticks_per_bar);
    a.post_change(change_clip_editor);
    a.project->current_track().refresh_player_locked();
}

int gui_patterns_imp::save_all(bool midi)
{
    if (!track)
        return 0;
    instance_imp& a = *app->imp;
    dialog* d = app->get_dialog();
    int count = 0;
    // Only clips with events are counted, and only they are written below.
    for (int n = 0; n < track_imp::clip_count; ++n)
        count += track->clip(n).has_events() ? 1 : 0;
    if (count == 0) {
        show_information(d, midi ? L"There are no clips to export!" : L"There are no clips to save!");
        return 0;
    }
    const std::wstring text =
        L"Select or create a destination folder for the " + format_wstring(L"%d", count) +
        (midi ? L" midifile(s).\nTessaro will overwrite existing midifiles if their names are identical!"
              : L" clip(s).\nTessaro will overwrite existing clips if their names are identical!");
    std::wstring folder;
    // Cancelling or choosing an empty folder ends the command. The dialog starts in the MIDI or
    // clip folder setting.
    if (!ask_folder_dialog(a.box_owner(), a.settings->get_folder(midi ? 11 : 4), text, folder) ||
        folder.empty())
        return 0;
    const std::wstring extension = get_constant(midi ? 20 : 19);
    int written = 0;
    write_result failed;
    {
        busy_scope busy(a);
        // Clip names may hold separators or be empty, and two clips may share a name: each file
        // name is made safe and unique among the files of this command.
        std::set<std::wstring> taken;
        for (int n = 0; n < track_imp::clip_count; ++n) {
            pattern_imp& clip = track->clip(n);
            if (!clip.has_events())
                continue;
            std::wstring stem = make_file_name(clip.name);
            // When the safe name is empty, the clip's 1-based index is used instead, so clip 0
            // becomes "001".
            if (stem.empty())
                stem = format_wstring(L"%03d", n + 1);
            std::wstring name = stem;
            // Names are compared lowercased, so they clash regardless of case. Clips named "Bass",
            // "bass" and "Bass" are written as "Bass", "bass (2)" and "Bass (3)".
            for (int copy = 2; taken.count(to_lower(name)); ++copy)
                name = stem + format_wstring(L" (%d)", copy);
            taken.insert(to_lower(name));
            const std::wstring path = folder + path_separator() + name + extension;
            // failed keeps only the first failure, and later failures only leave written lower.
            const write_result result = midi ? clip.export_midi_file(path) : clip.save_file(path);
            if (result)
                ++written;
            else if (failed.written()) // none failed before
                failed = result;
        }
    }
    // This is posted once the loop ends, even when some writes failed. With 5 clips and one
    // failure, 4 is returned and the box reads "1 of 5 files were not written."
    a.post_change(change_clip_files);
    // One box for the command: the first file that was not written, and how many were not.
    if (!failed)
        a.report_failed_save(midi ? L"MIDI" : L"clip", failed,
                             format_wstring(L"%d of %d files were not written.", count - written, count));
    return written;
}

void gui_patterns_imp::clip_menu(int i)
{
    // Selecting first makes the clip current even when the menu is then dismissed, and posts the
    // playlist clip change.
    select_clip(i);
    if (!track)
        return;
    instance_imp& a = *app->imp;
    dialog* d = app->get_dialog();
    pattern_imp& clip = track->clip(i);
    const bool filled = clip.has_events();
    // For an empty clip, the commands that need events carry a leading '*' flag character (Reset a
    // '#') instead of their usual text.
    const std::vector<std::wstring> items{filled ? L"Rename..." : L"*Rename...",
                                          filled ? L"Info..." : L"*Info...",
                                          L"_Open...",
                                          filled ? L"Save" : L"*Save",
                                          filled ? L"Save As..." : L"*Save As...",
                                          L"_Import MIDI...",
                                          filled ? L"Export MIDI..." : L"*Export MIDI...",
                                          filled ? L"_Reset" : L"#Reset"};
    const std::wstring clips_folder = a.settings->get_folder(4);
    std::wstring file;
    // A negative index with a file set means a file was picked from the clips folder in the menu.
    // It is loaded into the clip and the song length is updated.
    const int chosen = popup_file_menu(items, file, d, clips_folder, without_dot(get_constant(19)), false);
    if (chosen < 0) {
        if (!file.empty()) {
            redraw(d);
            busy_scope busy(a);
            a.load_clip_into(clip, file);
            a.project->update_song_length();
        }
        return;
    }
    // Save dialogs suggest the stem of the clip's file, or of its name when it has no file. They
    // open in that file's folder, or else in the clips folder.
    const std::wstring reference = clip.path.empty() ? clip.name : clip.path;
    const std::wstring folder =
        clip.path.empty() || path_folder(clip.path).empty() ? clips_folder : path_folder(clip.path);
    // The change is posted and any failure reported only after the busy cursor has ended.
    auto save_to = [&](const std::wstring& path) {
        redraw(d);
        write_result saved;
        {
            busy_scope busy(a);
            saved = clip.save_file(path);
        }
        a.post_change(change_clip_files);
        a.report_failed_save(L"clip", saved);
    };
    auto save_as = [&] {
        const std::wstring path = ask_save(d, folder, L"Save Clip As", 29, 19, path_stem(reference));
        if (accepted(path))
            save_to(path);
    };
    switch (chosen) {
    case 0: {
        const std::wstring name = ask_text(d, L"Rename Clip", clip.name, 1);
        // Unlike accepted, only "IDCANCEL" is refused here, so an empty typed name is applied
        // through make_file_name.
        if (name != L"IDCANCEL") {
            clip.set_name(make_file_name(name));
            a.post_change(change_clip);
        }
        break;
    }
    case 1: {
        const std::wstring info = ask_text(d, L"Clip Info", clip.info, 2);
        if (info != L"IDCANCEL")
            clip.set_info(info);
        break;
    }
    case 2: {
        const std::wstring path = ask_open(d, folder, L"Open Clip", 29, 19);
        if (accepted(path)) {
            redraw(d);
            busy_scope busy(a);
            a.load_clip_into(clip, path);
        }
        break;
    }
    case 3:
        // Save writes over the clip's own file while that file still exists; otherwise it asks
        // like Save As.
        if (!clip.path.empty() && file_exists(clip.path))
            save_to(clip.path);
        else
            save_as();
        break;
    case 4:
        save_as();
        break;
    case 5: {
        // Import and export use the MIDI folder setting and the MIDI filter and extension entries,
        // not the clip ones.
        const std::wstring path = ask_open(d, a.settings->get_folder(11), L"Import MIDI", 30, 20);
        if (accepted(path)) {
            redraw(d);
            busy_scope busy(a);
            // merge is false, so the MIDI file's events replace the clip's rather than adding to
            // them.
            a.import_midi_into(clip, path, false);
        }
        break;
    }
    case 6: {
        const std::wstring path =
            ask_save(d, a.settings->get_folder(11), L"Export MIDI", 30, 20, path_stem(reference));
        if (accepted(path)) {
            redraw(d);
            write_result saved;
            {
                busy_scope busy(a);
                saved = clip.export_midi_file(path);
            }
            a.report_failed_save(L"MIDI", saved);
        }
        break;
    }
    case 7:
        // Reset of a single clip asks nothing, unlike reset_all.
        clip.reset();
        track->clips_changed();
        break;
    default:
        break;
    }
}

} // namespace tessaro
