/*
 * Builds and drives the browser page: a row of kind heads, a row of file commands with an info
 * text and button, and tabs holding a file page for each kind, with the plug-in loader placed
 * before the MIDI page. select_kind sets the heads, the tab and the view values. refresh reads the
 * shown kind back from the application's hooks and sets command texts and enabled states. update
 * refreshes on file changes and rescans single file pages on per-kind file changes. Dropped files
 * are passed to the application's loaders by their extension.
 */
#include "gui/main/gui_browser.h"

#include "app/change_kinds.h"
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/gear.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "gui/main/gui_browser_imp.h"
#include "gui/main/gui_file.h"
#include "gui/main/gui_plugin_load.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/filetree.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

// Head texts in the order of the submenus kinds, so head n selects kind n.
const wchar_t* const head_texts[] = {L"Projects", L"Tracks",  L"Slots", L"Programs",
                                     L"Clips",    L"Plugins", L"MIDIs"};

// Falls back to the platform text dialog when the application has no main dialog.
std::wstring ask_text_of(instance* app, const std::wstring& title, const std::wstring& text, int kind)
{
    dialog* d = app->get_dialog();
    return d ? d->ask_text(title, text, kind) : ask_text_dialog(0, title, text, kind);
}

} // namespace

gui_browser_imp::gui_browser_imp(gui_browser* owner_, instance* app_) : owner(owner_), app(app_)
{
    build();
}

void gui_browser_imp::build()
{
    const int u = skin_unit();
    instance_imp& a = *app->imp;
    header = owner->imp().add(new flexbar(bar_right));
    header->set_min_size(3 * u, 3 * u);
    for (int n = 0; n < kind_count; ++n) {
        heads[std::size_t(n)] = header->imp().add(style_label(new label, 8, head_texts[n]));
        heads[std::size_t(n)]->connect_clicked([this, n] { select_kind(n); });
    }

    auto* buttons = owner->imp().add(new flexbar(bar_right));
    buttons->set_min_size(3 * u, 3 * u);
    auto command = [&](const wchar_t* text, auto click) {
        label* l = buttons->imp().add(style_label(new label, 9, text));
        l->connect_clicked(click);
        return l;
    };
    // The first four commands run file_menu entries 0 to 3 of the application.
    open = command(L"Open", [&a] { a.file_menu(0); });
    save = command(L"Save", [&a] { a.file_menu(1); });
    save_as = command(L"Save As", [&a] { a.file_menu(2); });
    reset = command(L"Reset", [&a] { a.file_menu(3); });
    refresh_label = command(L"Refresh", [this] { rescan(); });
    command(L"Explorer", [&a] { a.explore_folder(); });
    info = buttons->imp().add(style_label(new label, 5, L""));
    // The info text takes the width left over in the command row.
    buttons->set_flexible(info);
    info_button = buttons->imp().add(style_image(new image, 5, 32));
    info_button->connect_clicked([this] { edit_info(); });

    owner->imp().add(style_image(new image, 6, 139));

    pages = owner->imp().add(new tabs);
    pages->set_min_size(3 * u, 3 * u);
    owner->set_flexible(pages);
    struct page_entry {
        gui_file** page;
        int folder_kind;
        int extension;
        std::function<void(const std::wstring&)> load, save, reset;
    };
    // Each entry holds the page slot to fill, its settings folder kind, the constant index of its
    // file filter and its handlers; programs and MIDIs have no reset handler.
    page_entry entries[] = {
        {&project_page, 0, 15, [&a](const std::wstring& p) { a.load_project(p); },
         [&a](const std::wstring& p) { a.save_project(p); },
         [&a](const std::wstring&) { a.reset_project(); }},
        {&track_page, 1, 16, [&a](const std::wstring& p) { a.load_track(p, true); },
         [&a](const std::wstring& p) { a.save_track(p); }, [&a](const std::wstring&) { a.reset_track(); }},
        {&slot_page, 2, 17, [&a](const std::wstring& p) { a.load_slot(p, true); },
         [&a](const std::wstring& p) { a.save_slot(p); }, [&a](const std::wstring&) { a.reset_slot(); }},
        {&program_page, 3, 18, [&a](const std::wstring& p) { a.load_program(p); },
         [&a](const std::wstring& p) { a.save_program(p); }, nullptr},
        {&clip_page, 4, 19, [&a](const std::wstring& p) { a.load_clip(p, true); },
         [&a](const std::wstring& p) { a.save_clip(p); }, [&a](const std::wstring&) { a.reset_clip(); }},
        {&midi_page, 11, 20, [&a](const std::wstring& p) { a.import_midi(p, true); },
         [&a](const std::wstring& p) { a.export_midi(p); }, nullptr},
    };
    // Tab indices must match submenus: the plug-in loader is added before the sixth entry, so tabs
    // 0 to 4 are the first five file pages, tab 5 is the loader and tab 6 the MIDI page.
    for (int i = 0; i < 6; ++i) {
        page_entry& e = entries[i];
        if (i == 5)
            plugin_page = pages->imp().add(new gui_plugin_load(app));
        gui_file* f = pages->imp().add(new gui_file(app));
        *e.page = f;
        f->set_folder_kind(e.folder_kind);
        f->set_filter(get_constant(unsigned(e.extension)));
        f->set_load_handler(e.load);
        f->set_save_handler(e.save);
        f->set_reset_handler(e.reset);
    }
}

gui_file* gui_browser_imp::file_page(int kind) const
{
    switch (kind) {
    case projects:
        return project_page;
    case tracks:
        return track_page;
  case slots:
        return slot_page;
    case programs:
        return program_page;
    case clips:
        return clip_page;
    case midis:
        return midi_page;
    default:
        return nullptr;
    }
}

int gui_browser_imp::current_kind() const
{
    const instance_imp& a = *app->imp;
    // -1 when the application has no file_kind hook set.
    return a.gui_hooks.file_kind ? a.gui_hooks.file_kind() : -1;
}

void gui_browser_imp::select_kind(int n)
{
    // Out-of-range kinds are ignored so heads and pages are never indexed past their ends.
    if (n < 0 || n >= kind_count)
        return;
    for (int i = 0; i < kind_count; ++i)
        heads[std::size_t(i)]->set_selected(i == n);
    pages->select_index(n);
    // View value 0 takes every kind, while view value 1 is set only for projects up to clips.
    app->set_view_value(0, n);
    if (n <= clips)
        app->set_view_value(1, n);
    // A files change is posted so that update runs refresh for the newly shown kind.
    if (dialog* d = app->get_dialog())
        d->post_change(change_files);
}

void gui_browser_imp::refresh()
{
    const int c = current_kind();
    if (c < 0 || c >= kind_count)
        return;
    // When the kind was changed elsewhere, select_kind brings the tab in line; the heads are then
    // marked again in any case.
    if (c != pages->selected_index())
        select_kind(c);
    for (int i = 0; i < kind_count; ++i)
        heads[std::size_t(i)]->set_selected(i == c);
    instance_imp& a = *app->imp;
    // The info text shows the stem of the current file path of the shown kind.
    info->set_text(path_stem(a.project->current_file_path(c)));
    // Texts and enabled states are reset to their defaults first, so switching kinds undoes the
    // changes made for programs, plug-ins and MIDIs.
    open->set_enabled(true);
    info_button->set_enabled(true);
    open->set_text(L"Open");
    refresh_label->set_text(L"Refresh");
    if (c == programs) {
        plugin_imp& slot = a.project->current_track().selected_slot_ref();
        // For programs, Open needs a plug-in in the selected slot, and the info button follows
        // can_save.
        open->set_enabled(slot.plugin != nullptr);
        info_button->set_enabled(a.can_save(programs));
        // Only the programs stored for the selected slot's plug-in are listed.
        program_page->set_filter(L"." + a.program_extension());
    } else if (c == plugins) {
        open->set_text(L"Load");
        refresh_label->set_text(L"Rescan");
    } else if (c == midis) {
        open->set_text(L"Import");
    }
    // Save, Save As and Reset follow can_save for every kind, plug-ins and MIDIs included.
    const bool savable = a.can_save(c);
    save->set_enabled(savable);
    save_as->set_enabled(savable);
    reset->set_enabled(savable);
    owner->relayout();
}

void gui_browser_imp::rescan()
{
    const int c = current_kind();
    // File kinds only read their tree again; for plug-ins the gear is flagged as changed, folders
    // are posted and the loader is shown again.
    if (gui_file* f = file_page(c)) {
        f->rescan();
        return;
    }
    if (c == plugins) {
        instance_imp& a = *app->imp;
        if (a.gear)
            a.gear->set_changed();
        a.post_change(change_folders);
        plugin_page->on_visible(true);
    }
}

void gui_browser_imp::edit_info()
{
    const int c = current_kind();
    instance_imp& a = *app->imp;
    project_imp& p = *a.project;
    track_imp& t = p.current_track();
    static const wchar_t* const titles[] = {L"Project Info", L"Track Info", L"Slot Info", L"Program Info",
                                            L"Clip Info"};
    // Only projects up to clips have info; plug-ins, MIDIs and -1 return without a dialog.
    if (c < 0 || c > clips)
        return;
    program_imp* program = t.selected_slot_ref().current_program();
    std::wstring text;
    switch (c) {
    case projects:
        text = p.info;
        break;
    case tracks:
        text = t.info;
        break;
  case slots:
        text = t.selected_slot_ref().info;
        break;
    case programs:
        text = program ? program->info : std::wstring();
        break;
    default:
        text = t.current_clip_ref().info;
        break;
    }
    // Kind 2 is passed to the text dialog here, where names are asked for with kind 1.
    const std::wstring answer = ask_text_of(app, titles[c], text, 2);
    if (answer != L"IDCANCEL") {
        switch (c) {
        case projects:
            p.info = answer;
            // Only project info posts a change; the other kinds store the text directly or through
            // their setters.
            a.post_change(change_project_pages);
            break;
        case tracks:
            t.set_info(answer);
            break;
      case slots:
            t.selected_slot_ref().info = answer;
            break;
        case programs:
            if (program)
                program->info = answer;
            break;
        default:
            t.current_clip_ref().set_info(answer);
            break;
        }
    }
    // The page is refreshed even after a cancel.
    refresh();
}

void gui_browser_imp::load_dropped_files(const std::vector<std::wstring>& paths)
{
    instance_imp& a = *app->imp;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::wstring& path = paths[i];
        // The extension is lowered and prefixed with a dot, then compared with the lowered
        // constants used as page filters.
        const std::wstring ext = L"." + to_lower(path_extension(path));
        if (ext == to_lower(get_constant(15))) {
            // A project replaces everything, so loading stops there and later paths are ignored.
            a.load_project(path);
            return;
        }
        if (ext == to_lower(get_constant(16)))
            a.load_track(path, true);
        else if (ext == to_lower(get_constant(17)))
            a.load_slot(path, true);
        else if (ext == to_lower(get_constant(19)))
            a.load_clip(path, true);
        else if (ext == L".so") {
            a.load_plugin(path, true);
            // Loading stops after a .so file at index 8 or later; with ten .so paths, the ninth is
            // the last one loaded.
            if (i >= 8)
                return;
        } else if (ext == to_lower(get_constant(20)))
            a.import_midi(path, true);
    }
}

gui_browser::gui_browser(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_browser_imp>(this, app))
{
}

gui_browser::~gui_browser() = default;

instance* gui_browser::app() const
{
    return imp_->app;
}

void gui_browser::update(const change_kinds& kinds)
{
    // Kinds past the end of the flags count as not set.
    auto has = [&kinds](int k) { return std::size_t(k) < kinds.size() && kinds[std::size_t(k)]; };
    if (has(change_files))
        imp_->refresh();
    // The per-kind file changes map by offset onto kinds 0 and up; file_page gives null for the
    // plug-ins kind, which is skipped.
    for (int k = change_project_files; k <= change_clip_files; ++k)
        if (has(k))
            if (gui_file* f = imp_->file_page(k - change_project_files))
                f->rescan();
}

void gui_browser::load_dropped_files(const std::vector<std::wstring>& paths)
{
    imp_->load_dropped_files(paths);
}

} // namespace tessaro
