/*
 * Builds the project information panel: a heading bar with Edit, Browse and Tutorials, a sheet of
 * formatted notes and a list of songlist entries. Lines come from info_lines and are styled by
 * parse_info_line's marker prefixes. They become labels whose heights are measured on the dialog's
 * canvas, so formatting does nothing until a dialog with a canvas exists. update re-formats on
 * project or project-page changes. Loading a songlist posts such a change, and editing the notes
 * re-formats directly.
 */
#include "gui/project/gui_project_info.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/model/project_imp.h"
#include "gui/main/gui_options_support.h"
#include "gui/project/gui_project_info_imp.h"
#include "gui/project/gui_project_rows.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/popup_menu.h"
#include "platform/text.h"
#include "platform/window_imp.h"

#include <cwctype>

namespace tessaro
{

info_line parse_info_line(const std::wstring& raw)
{
    // Trims whitespace at both ends. A line whose second character is '#' takes its style and its
    // spacing before and after from the first character and drops the two-character prefix.
    // "2#Mixing" gives style 15 with 16 px before it, and "u#Tip" gives "▪ Tip". Other lines,
    // including unknown markers, keep their trimmed text and the default style.
    std::size_t begin = 0, end = raw.size();
    while (begin < end && std::iswspace(wint_t(raw[begin])))
        ++begin;
    while (end > begin && std::iswspace(wint_t(raw[end - 1])))
        --end;
    const std::wstring line = raw.substr(begin, end - begin);
    info_line out;
    out.text = line;
    if (line.size() < 2 || line[1] != L'#')
        return out;
    const std::wstring rest = line.substr(2);
    switch (line[0]) {
    case L'1':
        return {14, rest, 24, 8};
    case L'2':
        return {15, rest, 16, 0};
    case L'3':
        return {16, rest, 8, 0};
    case L'4':
    case L'b':
        return {17, rest, 0, 0};
    case L'u':
    case L'>':
        return {18, L"\u25AA " + rest, 0, 0};
    default:
        return out;
    }
}

gui_project_info::gui_project_info(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_project_info_imp>(this, app))
{
}

gui_project_info::~gui_project_info() = default;

void gui_project_info::update(const change_kinds& kinds)
{
    // kinds may be shorter than a kind index, and missing entries count as unchanged.
    const auto has = [&](int kind) { return int(kinds.size()) > kind && kinds[std::size_t(kind)]; };
    if (has(change_project) || has(change_project_pages))
        imp_->format_info_text();
}

gui_project_info_imp::gui_project_info_imp(gui_project_info* owner_, instance* app_)
    : owner(owner_), app(app_)
{
    const int u = skin_unit();
    apply_skin_min_size(*owner);
    flexbar* top = owner->imp().add(new flexbar(bar_right));
    top->set_height(3 * u);
    top->set_spacing(1);
    label* edit = top->imp().add(style_label(new label, 9, L"Edit"));
    edit->connect_clicked([this] { edit_notes(); });
    top->set_flexible(top->imp().add(new widget));
    struct head {
        const wchar_t* text;
        int style, colours, width;
    };
    // Each heading has a label style, a palette entry and a width in skin units. The widths of 6
    // for "Open" and "No." match the open image and number built for each row.
    for (const head& h : {head{L"Open", 7, 4, 6}, head{L"No.", 7, 7, 6}, head{L"Project", 4, 4, 12}}) {
        label* l = top->imp().add(style_label(new label, h.style, h.text));
        apply_skin_label_colours(h.colours, *l);
        l->set_width(h.width * u);
    }
    label* browse = top->imp().add(style_label(new label, 9, L"Browse"));
    browse->connect_clicked([this] { browse_songlist(); });
    label* tutorials = top->imp().add(style_label(new label, 9, L"Tutorials"));
    tutorials->connect_clicked([this] { load_tutorials(); });
    add_project_separator(*owner);

    flexbar* body = owner->imp().add(new flexbar(bar_right));
    apply_skin_min_size(*body);
    owner->set_flexible(body);
    text = body->imp().add(style_sheet(new sheet(u)));
    text->set_width(64 * u);
    list = body->imp().add(style_view(new view, 0, false));
    body->set_flexible(list);
    // The list asks for the row count and builds rows on demand.
    list->set_creator([this] { return unsigned(songlist_row_count()); },
                      [this](int i) { return make_songlist_row(i); });
}

songlist& gui_project_info_imp::songs() const
{
    return *app->imp->settings->imp->songs;
}

widget* gui_project_info_imp::make_songlist_row(int i)
{
    const int u = skin_unit();
    const std::wstring entry = songs().get_entry(i);
    // Rows for empty or missing files are still shown, but disabled.
    const bool exists = !entry.empty() && file_exists(entry);
    const project_imp* project = app->imp->project.get();
    flexbar* row = make_list_row();

    image* open = row->imp().add(style_image(new image, 0, 21));
    open->set_width(6 * u);
    open->imp().set_flag(flag_left, true);
    // Marks the entry whose path equals the loaded project's file.
    open->set_selected(project && !entry.empty() && entry == project->file_path);
    open->connect_clicked([this, i] { open_songlist_entry(i); });

    label* number = row->imp().add(style_label(new label, 11, format_wstring(L"%03d", i + 1)));
    apply_skin_label_colours(4, *number);
    number->set_width(6 * u);
    number->set_alignment(4);

    label* name =
        row->imp().add(style_label(new label, 11, entry.empty() ? std::wstring(L" ") : path_stem(entry)));
    apply_skin_label_colours(4, *name);
    row->set_flexible(name);
    for (widget* w : {static_cast<widget*>(open), static_cast<widget*>(number), static_cast<widget*>(name)})
        w->set_enabled(exists);
    return row;
}

std::vector<std::wstring> gui_project_info_imp::info_lines() const
{
    // Sources in order: the notes, one line per newline; else the file's stem as a heading plus
    // the project info; else a welcome text when the first songlist entry's stem is "Preparation";
    // else no lines.
    const project_imp& project = *app->imp->project;
    if (!project.notes.empty())
        return split_text(project.notes, L"\n");
    if (!project.file_path.empty())
        return {L"1#" + path_stem(project.file_path), project.info};
    if (path_stem(songs().get_entry(0)) == L"Preparation")
        return {
            L"1#Welcome to Tessaro!",
            L"These tutorials will guide you through many features of Tessaro. A click on the play button "
            L"in the list on the right opens a project. It is highly recommended to read the tutorials in a "
            L"sequential order!"};
    return {};
}

void gui_project_info_imp::format_info_text()
{
    list->relayout();
    const project_imp& project = *app->imp->project;
    // Scrolls the list only as far as needed to show the loaded project's entry. An entry above
    // the view becomes the first row and one below becomes the last: with first row 10, 8 rows
    // visible and the entry at 20, the position becomes 13.
    const int found = project.file_path.empty() ? -1 : songs().find(project.file_path);
    if (found >= 0) {
        const int first = list->first_row();
        const int visible = std::max(1, list->visible_rows());
        if (found < first)
            list->get_scrollbar().set_position(found);
        else if (found >= first + visible)
            list->get_scrollbar().set_position(found - visible + 1);
    }
    dialog* d = app->get_dialog();
    canvas* c = d ? d->imp().target_canvas() : nullptr;
    // Label heights cannot be measured without a canvas, so the old text stays.
    if (!c)
        return;
    formatted_notes = project.notes;
    bar& content = text->content();
    content.imp().clear_children();
    const int u = skin_unit();
    const auto space = [&](int pixels) {
        widget* gap = content.imp().add(new widget);
        gap->set_height(pixels);
    };
    bool first = true;
    for (const std::wstring& raw : info_lines()) {
        const info_line line = parse_info_line(raw);
        // The first line gets no space before it, whatever its marker.
        if (!first && line.space_before > 0)
            space(line.space_before);
        first = false;
        label* l =
            content.imp().add(style_label(new label, line.style, line.text.empty() ? L" " : line.text));
        if (line.text.empty())
            l->set_text(L"");
        l->set_alignment(9);
        l->set_width(60 * u);
        l->fit_height(*c);
        if (line.space_after > 0)
            space(line.space_after);
    }
    text->relayout();
    // New text is shown from its top.
    text->get_scrollbar().set_position(0);
}

void gui_project_info_imp::edit_notes()
{
    dialog* d = app->get_dialog();
    project_imp& project = *app->imp->project;
    const std::wstring result = d ? d->ask_text(L"Project Notes", project.notes, 2)
                                  : ask_text_dialog(0, L"Project Notes", project.notes, 2);
    // "IDCANCEL" marks a cancelled edit and leaves the notes unchanged.
    if (result == L"IDCANCEL")
        return;
    project.notes = result;
    format_info_text();
}

void gui_project_info_imp::open_songlist_entry(int i)
{
    app->load_project(songs().get_entry(i));
    list->relayout();
    list->repaint();
}

void gui_project_info_imp::songlist_loaded(const std::wstring& file)
{
    // A failed load leaves the list and notes as they were.
    if (!app->imp->load_songlist(file))
        return;
    list->relayout();
    // The posted change_project_pages comes back through update and re-formats the notes.
    if (dialog* d = app->get_dialog())
        d->post_change(change_project_pages);
}

void gui_project_info_imp::browse_songlist()
{
    std::wstring chosen;
    popup_file_menu({}, chosen, owner->get_dialog(),
                    app->imp->settings->get_folder(settings::songlists_folder), L"tessaro_songlist", false);
    // An empty result means no file was chosen.
    if (!chosen.empty())
        songlist_loaded(chosen);
}

void gui_project_info_imp::load_tutorials()
{
    const std::wstring path = app->get_userdata_folder() + path_separator() + L"Songlists" +
                              path_separator() + L"Tutorials.tessaro_songlist";
    if (!file_exists(path)) {
        options_information(*owner, L"The file \n\n" + path + L"\n\ndoes not exist!");
        return;
    }
    // A first run leaves an empty tutorial songlist behind when no tutorials were installed.
    songlist probe;
    bool any = false, newer = false;
    if (probe.load(path, &newer))
        for (int i = 0; i < songlist::entry_count && !any; ++i)
            any = !probe.get_entry(i).empty();
    // A list a newer version wrote is not read: the load says so.
    if (!any && !newer) {
        options_information(*owner, L"The tutorial songlist\n\n" + path + L"\n\nholds no tutorials.");
        return;
    }
    songlist_loaded(path);
}

} // namespace tessaro
