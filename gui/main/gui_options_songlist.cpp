/*
 * Builds the songlist page: a caption bar of file buttons and the program change channel, above a
 * fixed list of songlist::entry_count rows. Entries live in the settings' songlist. The list
 * rebuilds its rows through create_row on each relayout, and update refreshes the page whenever
 * the project changes. Row labels are project_label widgets, so a name dragged onto another row's
 * label swaps the two entries. Actions that change what is loaded post change_project_pages so
 * other pages update too.
 */
#include "gui/main/gui_options_songlist.h"

#include "app/change_kinds.h"
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/model/project_imp.h"
#include "gui/main/gui_caption_bar.h"
#include "gui/main/gui_options_songlist_imp.h"
#include "gui/main/gui_options_support.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/scrollbar.h"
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

gui_options_songlist::gui_options_songlist(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_options_songlist_imp>(this, app))
{
}

gui_options_songlist::~gui_options_songlist() = default;

void gui_options_songlist::update(const change_kinds& kinds)
{
    // The size check comes first, so the change_project flag is read only when kinds is long
    // enough to hold it.
    if (kinds.size() > change_project && kinds[change_project])
        imp_->refresh();
}

bool gui_options_songlist_imp::project_label::can_drop(widget* source, point, bool)
{
    // Only labels of the same page are accepted, so drags from other widgets or other pages are
    // refused.
    auto* other = dynamic_cast<project_label*>(source);
    return other && other->page == page;
}

void gui_options_songlist_imp::project_label::drop(widget* source, point, bool)
{
    auto* other = dynamic_cast<project_label*>(source);
    if (!other || other->page != page)
        return;
    gui_options_songlist_imp* p = page;
    // Swaps the dragged entry with this row's entry. The relayout then rebuilds the rows in their
    // new order.
    p->songs().swap_entries(other->index, index);
    p->list->relayout();
}

gui_options_songlist_imp::gui_options_songlist_imp(gui_options_songlist* owner_, instance* app_)
    : owner(owner_), app(app_)
{
    const int u = skin_unit();
    apply_skin_min_size(*owner);

    auto* top = owner->imp().add(new gui_caption_bar);
    top->set_height(4 * u);
    top->set_spacing(1);
    const std::pair<const wchar_t*, void (gui_options_songlist_imp::*)()> buttons[] = {
        {L"Browse", &gui_options_songlist_imp::browse},
        {L"Load", &gui_options_songlist_imp::load},
        {L"Save", &gui_options_songlist_imp::save},
        {L"Save As", &gui_options_songlist_imp::save_as},
        {L"Reset", &gui_options_songlist_imp::reset}};
    for (const auto& [text, action] : buttons) {
        label* b = top->imp().add(style_label(new label, 9, text));
        // The member pointer is copied into the capture, because the structured binding itself is
        // not captured.
        b->connect_clicked([this, action = action] { (this->*action)(); });
    }
    label* caption = top->imp().add(style_label(new label, 5, L"Prog. Change MIDI Channel"));
    caption->set_width(26 * u);
    top->add_caption(caption);
    channel_value = top->imp().add(style_label(new label, 9, L"-"));
    channel_value->connect_clicked([this] { channel_menu(); });
    label* rest = top->imp().add(style_label(new label, 6, L" "));
    top->set_flexible(rest);

    owner->imp().add(style_image(new image, 6, 139));

    // The column widths 6, 5 and 25 match the widths create_row gives the open box, number and
    // name. The last column, 0, is the flexible folder label.
    list = owner->imp().add(make_headed_list({L"Open", L"No.", L"Name", L"Directory"}, {6, 5, 25, 0}));
    owner->set_flexible(list);
    list->set_creator([] { return unsigned(songlist::entry_count); },
                      [this](int i) { return create_row(i); });
    refresh();
}

songlist& gui_options_songlist_imp::songs() const
{
    return *app->imp->settings->imp->songs;
}

bool gui_options_songlist_imp::entry_exists(int i) const
{
    const std::wstring entry = songs().get_entry(i);
    return !entry.empty() && file_exists(entry);
}

widget* gui_options_songlist_imp::create_row(int i)
{
    const int u = skin_unit();
    const std::wstring entry = songs().get_entry(i);
    // An entry that is empty or names a missing file disables its open box and number. The open
    // box shows as selected when the entry is the loaded project's path.
    const bool exists = !entry.empty() && file_exists(entry);
    project_imp* project = app->imp->project.get();
    flexbar* row = make_list_row();
    row->set_spacing(1);

    image* open = row->imp().add(style_image(new image, 0, 21));
    apply_skin_painter(50, *open);
    open->set_width(6 * u);
    open->set_enabled(exists);
    open->set_selected(project && !entry.empty() && entry == project->file_path);
    open->connect_clicked([this, i] { open_entry(i); });

    // One-based and three digits wide: i = 6 shows "007".
    label* number = row->imp().add(style_label(new label, 11, format_wstring(L"%03d", i + 1)));
    apply_skin_label_colours(4, *number);
    number->set_width(5 * u);
    number->set_enabled(exists);

    auto* name = row->imp().add(new project_label(this, i));
    style_label(name, 11, entry.empty() ? std::wstring(L" ") : path_stem(entry));
    apply_skin_label_colours(4, *name);
    apply_skin_painter(40, *name);
    name->set_width(25 * u);
    name->imp().set_flag(flag_drag, true);
    name->connect_clicked([this, i] { entry_menu(i); });

    // The folder label is also a project_label for entry i, while only the name label carries
    // flag_drag.
    auto* folder = row->imp().add(new project_label(this, i));
    style_label(folder, 11, entry.empty() ? std::wstring(L" ") : path_folder(entry));
    apply_skin_label_colours(4, *folder);
    folder->set_enabled(false);
    row->set_flexible(folder);
    return row;
}

void gui_options_songlist_imp::refresh()
{
    const songlist& s = songs();
    // program_channel is stored one below its menu index, so -1 shows the first item.
    channel_value->set_text(constant_item(42, s.program_channel + 1));
    list->relayout();
    project_imp* project = app->imp->project.get();
    const int found = project && !project->file_path.empty() ? s.find(project->file_path) : -1;
    if (found < 0)
        return;
    // Scrolls only as far as needed to bring the loaded project's row into view. For example, with
    // rows 10 to 17 shown, entry 20 moves the top to 13 and entry 4 moves it to 4. Forcing visible
    // to at least 1 keeps found - visible + 1 from passing found.
    const int first = list->first_row();
    const int visible = std::max(1, list->visible_rows());
    if (found < first)
        list->get_scrollbar().set_position(found);
    else if (found >= first + visible)
        list->get_scrollbar().set_position(found - visible + 1);
}

void gui_options_songlist_imp::channel_menu()
{
    const int k = options_menu(*owner, constant_items(42));
    if (k < 0)
        return;
    // k is clamped to 0 to channel_off + 1, then stored one lower. Menu item 0 thus stores -1,
    // which matches refresh's +1.
    songs().program_channel = clamp_index(k, songlist::channel_off + 2) - 1;
    refresh();
}

void gui_options_songlist_imp::entry_menu(int i)
{
    std::wstring chosen;
    const int k =
        popup_file_menu({L"Reset"}, chosen, owner->get_dialog(),
                        app->imp->settings->get_folder(settings::projects_folder), L"tessaro_project", false);
    // Item 0 ("Reset") empties entry i. A result of -1 with a chosen file stores that file. Any
    // other result leaves the list as it is, without a relayout.
    if (k == 0)
        songs().set_entry(i, std::wstring());
    else if (k == -1 && !chosen.empty())
        songs().set_entry(i, chosen);
    else
        return;
    list->relayout();
}

void gui_options_songlist_imp::entries_changed()
{
    list->relayout();
    // Besides rebuilding the rows, this tells the dialog's other pages that the project side
    // changed.
    if (dialog* d = app->get_dialog())
        d->post_change(change_project_pages);
}

void gui_options_songlist_imp::open_entry(int i)
{
    app->imp->load_project(songs().get_entry(i));
    entries_changed();
}

void gui_options_songlist_imp::load_file(const std::wstring& file)
{
    // Only a songlist that loaded successfully causes the page and the other pages to update.
    if (app->imp->load_songlist(file))
        entries_changed();
}

void gui_options_songlist_imp::browse()
{
    std::wstring chosen;
    popup_file_menu({}, chosen, owner->get_dialog(),
                    app->imp->settings->get_folder(settings::songlists_folder), L"tessaro_songlist", false);
    if (!chosen.empty())
        load_file(chosen);
}

std::wstring gui_options_songlist_imp::dialog_folder() const
{
    // The dialogs start in the current songlist's folder. Failing that, they use the first
    // songlists folder from the settings, or an empty path when there is none.
    const std::wstring own = songs().path;
    if (!own.empty())
        return path_folder(own);
    const settings::folder_list_type& lists = app->imp->settings->folder_list(settings::songlists_folder);
    return lists.empty() ? std::wstring() : lists.front().path;
}

void gui_options_songlist_imp::load()
{
    const std::wstring file =
        ask_open_file_dialog(dialog_folder(), L"Load Songlist", get_constant(34), L"tessaro_songlist");
    if (!file.empty())
        load_file(file);
}

void gui_options_songlist_imp::save()
{
    const std::wstring own = songs().path;
    // A songlist already saved to a file that still exists is written in place. Otherwise the user
    // is asked for a name.
    if (!own.empty() && file_exists(own))
        app->imp->report_failed_save(L"songlist", songs().save(own));
    else
        save_as();
}

void gui_options_songlist_imp::save_as()
{
    const std::wstring file = ask_save_file_dialog(dialog_folder(), L"Save Songlist As", get_constant(34),
                                                   L"tessaro_songlist", path_stem(songs().path));
    if (file.empty())
        return;
    // The rows are rebuilt before any failure is reported. The suggested name is the stem of the
    // current path.
    const write_result saved = songs().save(file);
    list->relayout();
    app->imp->report_failed_save(L"songlist", saved);
}

void gui_options_songlist_imp::reset()
{
    dialog* d = owner->get_dialog();
    // Clears only when the box returns 1. With no dialog, 0 is passed as the owner window.
    if (show_message_box(d ? d->window::imp().native_handle() : 0, L"Warning", L"Reset Songlist?",
                         box_yes_no) != 1)
        return;
    songs().clear();
    entries_changed();
}

} // namespace tessaro
