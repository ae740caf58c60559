/*
 * Builds one file type's pane of the librarian page: four keyword lists with sashes, then a tab
 * set of three mode pages. The pages are the search results with an info box, the classify info
 * text, and the database statistics. The page's mode number selects the mode page, so the pages
 * are added in mode order. search collects the words selected in all lists and asks the librarian
 * for hits, and the view builds one row per hit on demand. Selecting a row shows its info; a
 * double click opens the hit through the application, with Ctrl changing how it is loaded.
 */
#include "gui/project/gui_manager_sub_filetype.h"

#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/main/gui_options_support.h"
#include "gui/project/gui_manager_imp.h"
#include "gui/project/gui_manager_sub_wordlist.h"
#include "gui/toolkit/sash.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

// A box of the mode pages: a head and a wrapped text below it.
label* add_manager_text_box(flexbar& page, const wchar_t* head, bool flexible)
{
    // Each box is its own downward bar, so its text can take the box's spare height. A flexible
    // box also takes the page's spare height.
    auto* box = page.imp().add(new flexbar(bar_down));
    apply_skin_min_size(*box);
    label* title = box->imp().add(style_label(new label, 10, head));
    apply_skin_painter(44, *title);
    apply_skin_label_colours(3, *title);
    auto* text = box->imp().add(style_label(new label, 7, L""));
    apply_skin_label_colours(4, *text);
    text->set_alignment(text_wrapped);
    box->set_flexible(text);
    if (flexible)
        page.set_flexible(box);
    return text;
}

sash* add_manager_sash(flexbar& row, widget* target, int edge)
{
    sash* s = row.imp().add(style_sash(new sash, 0));
    s->set_target(target);
    s->set_relayout(&row);
    s->set_edge(edge);
    return s;
}

} // namespace

gui_manager_sub_filetype::gui_manager_sub_filetype(gui_manager_imp& page_, int type_)
    : flexbar(bar_right), page(page_), type(type_), app(page_.app)
{
    const int u = skin_unit();
    apply_skin_min_size(*this);
    for (int k = 0; k < 4; ++k) {
        // Each list gets its index k and is followed by a sash on its right edge.
        lists[std::size_t(k)] = imp().add(new gui_manager_sub_wordlist(*this, k));
        add_manager_sash(*this, lists[std::size_t(k)], sash_right);
    }

    mode_tabs = imp().add(new tabs);
    set_flexible(mode_tabs);

    auto* search_page = mode_tabs->imp().add(new flexbar(bar_down));
    apply_skin_min_size(*search_page);
    auto* head = search_page->imp().add(new flexbar(bar_right));
    apply_skin_min_size(*head);
    head->set_height(3 * u);
    for (const wchar_t* text : {L"Result", L"Rank"}) {
        label* l = head->imp().add(style_label(new label, 10, text));
        apply_skin_painter(44, *l);
        apply_skin_label_colours(3, *l);
    }
    // The Result head stretches, while Rank keeps the width it was fitted to.
    head->set_flexible_index(0);
    // The rank column is as wide as its head's text needs, and at least 3 units.
    auto* rank_head = static_cast<label*>(head->child_at(1));
    rank_head->set_width(3 * u);
    fit_caption(*rank_head);
    // Stored so that every result row's rank label matches the head's width.
    rank_width = rank_head->width();
    results_view = search_page->imp().add(style_view(new view, 0, true));
    // The view reads the count and builds rows by index from results. search and reset_search both
    // end in select_result, which relays the view out.
    results_view->set_creator([this] { return result_count(); },
                              [this](int i) { return make_result_row(i); });
    search_page->set_flexible(results_view);
    // Added between the results and the info box, this sash works on the box's top edge.
    auto* info_box_sash = search_page->imp().add(style_sash(new sash, 0));
    result_info = add_manager_text_box(*search_page, L"Info", false);
    widget* info_box = result_info->parent();
    // The info box starts 10 units high.
    info_box->set_height(10 * u);
    info_box_sash->set_target(info_box);
    info_box_sash->set_relayout(search_page);
    info_box_sash->set_edge(sash_top);

    auto* classify_page = mode_tabs->imp().add(new flexbar(bar_down));
    apply_skin_min_size(*classify_page);
    classify_text = add_manager_text_box(*classify_page, L"Info", true);

    auto* setup_page = mode_tabs->imp().add(new flexbar(bar_down));
    apply_skin_min_size(*setup_page);
    statistics_text = add_manager_text_box(*setup_page, L"Database Statistics", true);
    mode_tabs->select_index(0);
}

gui_manager_sub_filetype::~gui_manager_sub_filetype() = default;

void gui_manager_sub_filetype::refresh()
{
    // has_file comes from the current object's path, so an object that has never been saved counts
    // as having no file.
    has_file = !page.current_path(type).empty();
    for (gui_manager_sub_wordlist* list : lists)
        list->refresh();
    // The mode number doubles as the page index: search 0, classify 1 and setup 2, in the order
    // the pages were added.
    mode_tabs->select_index(page.mode);
    mode_tabs->relayout();
    if (page.mode == gui_manager_imp::classify_mode) {
        const std::wstring* info = page.current_info(type);
        if (has_file && info) {
            classify_text->set_text(*info);
        } else {
            // The type's name is the type-th field of a '|'-separated constant; if the list is too
            // short, the name is empty.
            const std::vector<std::wstring> names = split_text(get_constant(12), L"|");
            const std::wstring name =
                std::size_t(type) < names.size() ? names[std::size_t(type)] : std::wstring();
            classify_text->set_text(
                L"The selected " + name +
                L" cannot be classified yet. Only already saved objects can be classified. "
                L"Please save the " +
                name + L" first!");
        }
    } else if (page.mode == gui_manager_imp::setup_mode) {
        // The statistics are fetched again on every refresh in setup mode.
        statistics_text->set_text(page.librarian().get_statistics());
    }
}

void gui_manager_sub_filetype::search()
{
    app->imp->set_busy(true);
    std::vector<std::wstring> words;
    // Selected words from all four lists are merged without duplicates, in list order, so a word
    // selected in two lists is sent only once.
    for (const gui_manager_sub_wordlist* list : lists)
        for (std::size_t i = 0; i < list->words.size(); ++i)
            if (i < list->selected.size() && list->selected[i] &&
                std::find(words.begin(), words.end(), list->words[i]) == words.end())
                words.push_back(list->words[i]);
    // With no selected word, the librarian is not asked and the results are cleared.
    if (words.empty())
        results.clear();
    else
        results = page.librarian().search(manager::filetypes(type), words);
    app->imp->set_busy(false);
    // Clears the selection and relays the view out over the new results.
    select_result(-1);
}

void gui_manager_sub_filetype::reset_search()
{
    // Each list reloads its words; the results and the selection are then emptied.
    for (gui_manager_sub_wordlist* list : lists)
        list->reload();
    results.clear();
    select_result(-1);
}

unsigned gui_manager_sub_filetype::result_count() const
{
    return unsigned(results.size());
}

widget* gui_manager_sub_filetype::make_result_row(int i)
{
    const int u = skin_unit();
    auto* row = new flexbar(bar_right);
    apply_skin_min_size(*row);
    row->set_height(3 * u);
    // An index outside results gets an empty row of the same height.
    if (i < 0 || std::size_t(i) >= results.size())
        return row;
    const manager::search_hit& hit = results[std::size_t(i)];
    // The name label carries the hit's type, path and plugin text, and the drag flag set below
    // makes it a drag source.
    auto* name = row->imp().add(new name_label(type, hit.path, hit.plugin_text));
    style_label(name, 11, path_stem(hit.path));
    apply_skin_painter(38, *name);
    apply_skin_label_colours(4, *name);
    name->set_selected(i == selected);
    name->imp().set_flag(flag_drag, true);
    // The handlers capture the row index rather than the hit, so they read results only when they
    // run.
    name->connect_clicked([this, i] { select_result(i); });
    name->connect_double_clicked([this, i] { open_result(i); });
    row->set_flexible(name);
    label* rank = row->imp().add(style_label(new label, 11, format_wstring(L"%d", hit.count)));
    apply_skin_label_colours(4, *rank);
    rank->set_width(rank_width);
    return row;
}

void gui_manager_sub_filetype::select_result(int i)
{
    selected = i;
    results_view->relayout();
    // Any index outside results, including -1, empties the info box.
    result_info->set_text(i >= 0 && std::size_t(i) < results.size() ? results[std::size_t(i)].info
                                                                    : std::wstring());
}

void gui_manager_sub_filetype::open_result(int i)
{
    if (i < 0 || std::size_t(i) >= results.size() || !app->imp->project)
        return;
    // A copy: loading posts changes that may search again.
    const manager::search_hit hit = results[std::size_t(i)];
    instance_imp& a = *app->imp;
    // Ctrl is read once. Track, slot and clip loads get its inverse as their second argument.
    const bool ctrl = page.ctrl_held();
    switch (type) {
    case manager::project:
        a.load_project(hit.path);
        break;
    case manager::track:
        a.load_track(hit.path, !ctrl);
        break;
    case manager::slot:
        a.load_slot(hit.path, !ctrl);
        break;
    case manager::program: {
        // Programs of the built-ins carry the class name without the backslash the built-ins load by.
        std::wstring plugin = hit.plugin_text;
        // Only a name that starts with plugin_ and has no slash or dot gets the backslash:
        // plugin_x becomes \plugin_x, while a path stays as it is.
        if (plugin.rfind(L"plugin_", 0) == 0 && plugin.find_first_of(L"/.") == std::wstring::npos)
            plugin = L"\\" + plugin;
        // Without Ctrl, the plugin is loaded with true. With Ctrl, it is loaded with false, and
        // only when the stem of the current file of kind 5 differs from the plugin's stem,
        // compared without case.
        if (!ctrl) {
            a.load_plugin(plugin, true);
        } else {
            const std::wstring current = a.project->current_file_path(5);
            if (current.empty() || to_lower(path_stem(current)) != to_lower(path_stem(plugin)))
                a.load_plugin(plugin, false);
        }
        // The program is loaded only if the selected slot ends up with a plugin, which also covers
        // a plugin load that failed.
        if (a.project->current_track().selected_slot_ref().plugin)
            a.load_program(hit.path);
        break;
    }
    case manager::clip:
        a.load_clip(hit.path, !ctrl);
        break;
    default:
        break;
    }
}

} // namespace tessaro
