/*
 * Builds and drives the librarian page: a row of type tabs, a command bar, and one pane per file
 * type inside a tab set. select_type keeps the type tabs and the pane tabs in step. refresh
 * re-reads the main window's view slot, updates the button states and passes on to the current
 * pane. set_mode stores the mode, runs the current pane's search and refreshes. rebuild_database
 * offers to save, resets the project around the librarian's rebuild of the current type, and
 * reports failures or unreadable files, with a scope guard restoring the window.
 */
#include "gui/project/gui_manager_imp.h"

#include "app/change_kinds.h"
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/project/gui_manager.h"
#include "gui/project/gui_manager_sub_filetype.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/dialogs.h"
#include "platform/globals.h"
#include "platform/text.h"
#include "platform/window_imp.h"

#include <exception>

namespace tessaro
{

namespace
{

// Indexed by file type number, the same index that the type tabs and the panes are built with.
const wchar_t* const manager_type_names[manager::filetype_count] = {L"Projects", L"Tracks", L"Slots",
                                                                    L"Programs", L"Clips"};
const wchar_t* const manager_info_titles[manager::filetype_count] = {
    L"Project Info", L"Track Info", L"Slot Info", L"Program Info", L"Clip Info"};

// Restores the window and the cursor however a rebuild ends.
struct manager_rebuild_scope {
    instance_imp& app;
    widget* root;
    manager_rebuild_scope(instance_imp& a, widget* r) : app(a), root(r) {}
    // Runs on every exit from the rebuild block, including an exception, so the busy state always
    // ends and the root is enabled again.
    ~manager_rebuild_scope()
    {
        app.set_busy(false);
        if (root)
            root->set_enabled(true);
    }
    manager_rebuild_scope(const manager_rebuild_scope&) = delete;
    manager_rebuild_scope& operator=(const manager_rebuild_scope&) = delete;
};

} // namespace

int librarian_view_type(const instance* app)
{
    dialog* d = app ? app->get_dialog() : nullptr;
    auto* root = d ? dynamic_cast<gui_root*>(d->root()) : nullptr;
    // Slot 1 of the root's view slots holds the type; the result is -1 when there is no app, no
    // dialog or no gui_root.
    return root ? int(root->imp_root().view_slots[1]) : -1;
}

gui_manager_imp::gui_manager_imp(gui_manager* owner_, instance* app_) : owner(owner_), app(app_)
{
    build();
}

gui_manager_imp::~gui_manager_imp() = default;

void gui_manager_imp::build()
{
    const int u = skin_unit();
    apply_skin_min_size(*owner);
    owner->set_arrangement(bar_down);

    // The type tabs come first; each tab's click passes its own index to select_type.
    auto* type_bar = owner->imp().add(new flexbar(bar_right));
    apply_skin_min_size(*type_bar);
    for (int t = 0; t < manager::filetype_count; ++t) {
        type_tabs[std::size_t(t)] = type_bar->imp().add(style_label(new label, 8, manager_type_names[t]));
        type_tabs[std::size_t(t)]->connect_clicked([this, t] { select_type(t); });
    }
    // Type 0 starts selected, matching the pane that build selects at its end.
    type_tabs[0]->set_selected(true);

    auto* commands = owner->imp().add(style_bar(new flexbar(bar_right), 1));
    auto* bar = static_cast<flexbar*>(commands);
    search_button = bar->imp().add(style_label(new label, 9, L"Search"));
    search_button->connect_clicked([this] { set_mode(search_mode); });
    classify_button = bar->imp().add(style_label(new label, 9, L"Classify"));
    classify_button->imp().set_margin(u, 0, 0, 0);
    classify_button->connect_clicked([this] { set_mode(classify_mode); });
    save_button = bar->imp().add(style_label(new label, 9, L"Save"));
    // Save is passed on to the application's File menu handler rather than handled on this page.
    save_button->connect_clicked([this] { app->imp->file_menu(1); });
    setup_button = bar->imp().add(style_label(new label, 9, L"Setup"));
    setup_button->imp().set_margin(u, 0, 0, 0);
    setup_button->connect_clicked([this] { set_mode(setup_mode); });
    rebuild_button = bar->imp().add(style_label(new label, 9, L"Rebuild"));
    rebuild_button->connect_clicked([this] { rebuild_database(); });
    // A plain head label: the message label's faint text is hard to read on the command bar.
    name_label = bar->imp().add(style_label(new label, 10, L""));
    apply_skin_label_colours(3, *name_label);
    name_label->set_alignment(text_middle_right);
    bar->set_flexible(name_label);
    info_button = bar->imp().add(style_image(new image, 5, 32));
    info_button->connect_clicked([this] { edit_info(); });

    owner->imp().add(style_image(new image, 6, 139));

    pane_tabs = owner->imp().add(new tabs);
    // One pane per type, in type order, so pane(t) and the pane tab index agree.
    for (int t = 0; t < manager::filetype_count; ++t)
        panes[std::size_t(t)] = pane_tabs->imp().add(new gui_manager_sub_filetype(*this, t));
    pane_tabs->select_index(0);
    owner->set_flexible(pane_tabs);
}

tessaro::manager& gui_manager_imp::librarian() const
{
    return *app->imp->manager;
}

dialog* gui_manager_imp::main_dialog() const
{
    return app->get_dialog();
}

bool gui_manager_imp::ctrl_held() const
{
    dialog* d = main_dialog();
    // If the dialog has a ctrl_held hook, it replaces the keyboard's own state.
    return d && d->imp().ctrl_held ? d->imp().ctrl_held() : is_control_down();
}

void gui_manager_imp::select_type(int t)
{
    // Out-of-range types are ignored, which also keeps the array indexing below valid.
    if (t < 0 || t >= manager::filetype_count)
        return;
    type = t;
    for (int i = 0; i < manager::filetype_count; ++i)
        type_tabs[std::size_t(i)]->set_selected(i == t);
    pane_tabs->select_index(t);
    pane_tabs->relayout();
    // The view values are written only when there is a main dialog. Slot 1 is the value refresh
    // reads back through librarian_view_type.
    if (main_dialog()) {
        app->set_view_value(1, t);
        app->set_view_value(0, t);
    }
}

void gui_manager_imp::set_mode(int m)
{
    // Only the three known modes are accepted; any other value leaves mode unchanged.
    if (m < search_mode || m > setup_mode)
        return;
    mode = m;
    // The search runs before refresh, so the pane shows results for the words currently selected
    // in its lists.
    pane(type).search();
    refresh();
}

std::wstring gui_manager_imp::current_path(int t) const
{
    project_imp* p = app->imp->project.get();
    return p ? p->current_file_path(t) : std::wstring();
}

namespace
{

// A field of the object of file type t that the page shows (the current project, track, slot,
// program or clip), through `field`; null when there is none.
template <class Field>
auto manager_current_field(project_imp* p, int t, Field field) -> decltype(field(*p))
{
    // Without a project, every type gives null.
    if (!p)
        return nullptr;
    track_imp& track = p->current_track();
    switch (t) {
    case manager::project:
        return field(*p);
    case manager::track:
        return field(track);
    case manager::slot:
        return field(track.selected_slot_ref());
    case manager::program: {
        // A slot with no program gives null, and field is never called.
        program_imp* program = track.selected_slot_ref().current_program();
        return program ? field(*program) : nullptr;
    }
    case manager::clip:
        return field(track.current_clip_ref());
    // An unknown type gives null.
    default:
        return nullptr;
    }
}

} // namespace

std::wstring* gui_manager_imp::current_info(int t) const
{
    // Uses the same walk as current_keywords but returns the address of the object's info text, so
    // edit_info writes straight into the model.
    return manager_current_field(app->imp->project.get(), t, [](auto& object) { return &object.info; });
}

wide_set* gui_manager_imp::current_keywords(int t) const
{
    return manager_current_field(app->imp->project.get(), t, [](auto& object) { return &object.keywords; });
}

void gui_manager_imp::refresh()
{
    const int shown = librarian_view_type(app);
    // If the main window's view slot names a different valid type, the page switches to it first,
    // so the name, buttons and pane below all use that type.
    if (shown >= 0 && shown < manager::filetype_count && shown != pane_tabs->selected_index())
        select_type(shown);
    name_label->set_text(path_stem(current_path(type)));
    search_button->set_selected(mode == search_mode);
    classify_button->set_selected(mode == classify_mode);
    setup_button->set_selected(mode == setup_mode);
    // Save is enabled only in classify mode and only when can_save allows it. The info button
    // depends on can_save alone, and Rebuild is enabled only in setup mode.
    const bool savable = app->imp->can_save(type);
    save_button->set_enabled(mode == classify_mode && savable);
    info_button->set_enabled(savable);
    rebuild_button->set_enabled(mode == setup_mode);
    pane(type).refresh();
    owner->relayout();
}

void gui_manager_imp::edit_info()
{
    std::wstring* info = current_info(type);
    dialog* d = main_dialog();
    if (!info || !d)
        return;
    // The dialog opens with the current info as its starting text.
    const std::wstring text = d->ask_text(manager_info_titles[type], *info, 2);
    // An emptied text clears the info; only a cancel keeps it.
    if (text != L"IDCANCEL") {
        *info = text;
        // Only the project's info posts a change for the project pages; the other types just
        // refresh this page.
        if (type == manager::project)
            d->post_change(change_project_pages);
    }
    refresh();
}

void gui_manager_imp::report(const std::wstring& caption, const std::wstring& text, bool error) const
{
    dialog* d = main_dialog();
    // Without a main dialog, the message box gets handle 0 as its owner.
    show_message_box(d ? d->window::imp().native_handle() : 0, caption, text,
                     error ? box_error : box_information);
}

bool gui_manager_imp::save_before_rebuild()
{
    project_imp& project = *app->imp->project;
    std::wstring path = project.file_path;
    dialog* d = main_dialog();
    // An unsaved project asks for a path first. Having no dialog, or getting an empty answer,
    // stops the rebuild.
    if (path.empty()) {
        if (!d)
            return false;
        path = d->ask_save_file(app->imp->settings->get_folder(0), L"Save Project As", get_constant(25),
                                get_constant(15).substr(1), L"");
        if (path.empty())
            return false;
        // The window is redrawn after the file dialog closes and before the busy save starts.
        d->redraw();
    }
    app->imp->set_busy(true);
    const write_result saved = project.save_file(path);
    app->imp->set_busy(false);
    return app->imp->report_failed_save(L"project", saved, L"Nothing was reset or rebuilt.");
}

void gui_manager_imp::rebuild_database()
{
    if (!app->imp->project)
        return;
    dialog* d = main_dialog();
    const int answer = show_message_box(
        d ? d->window::imp().native_handle() : 0, L"Rebuild databse",
        L"This function will reset Tessaro completely!\n\nDo you want to save the current project?",
        box_yes_no_cancel);
    // Answer 2 stops here. Answer 1 saves first and stops if that fails. Any other answer goes on
    // without saving.
    if (answer == 2)
        return;
    if (answer == 1 && !save_before_rebuild())
        return;

    // The type is captured before the resets, so the rebuild, the search reset and the message all
    // use the type that was shown when Rebuild was pressed.
    const int t = type;
    std::vector<std::wstring> skipped;
    std::wstring failure;
    {
        widget* root = d ? d->root() : nullptr;
        // The guard is declared before the root is disabled, so it is already in place if anything
        // after it throws.
        manager_rebuild_scope restore(*app->imp, root);
        if (root)
            root->set_enabled(false);
        // A dialog frame is run before the long work and again after the first reset.
        if (d)
            d->imp().run_frame();
        app->imp->set_busy(true);
        // Both kinds of exception are turned into text in failure, so the error is reported only
        // after the guard has restored the window.
        try {
            app->reset_project();
            if (d)
                d->imp().run_frame();
            skipped = librarian().imp->rebuild(manager::filetypes(t));
        } catch (const std::exception& e) {
            failure = from_utf8(e.what());
        } catch (...) {
            failure = L"unknown error";
        }
        // The project is reset again whether or not the rebuild failed. A failure here is reported
        // only when the rebuild itself did not fail.
        try {
            app->reset_project();
        } catch (...) {
            if (failure.empty())
                failure = L"the project could not be reset";
        }
    }
    // This runs outside the scope, so the window is enabled again before the lists reload and the
    // page refreshes.
    pane(t).reset_search();
    refresh();
    if (!failure.empty())
        report(L"Rebuild databse",
               L"The rebuild stopped: " + failure + L"\n\nThe database of the " +
                   std::wstring(manager_type_names[t]) + L" is incomplete.",
               true);
    else if (!skipped.empty()) {
        // The singular or plural form follows the count: 1 gives "1 file ... is", and 3 give "3
        // files ... are".
        std::wstring text = format_wstring(L"%d file%ls could not be read and %ls not in the database:\n\n",
                                           int(skipped.size()), skipped.size() == 1 ? L"" : L"s",
                                           skipped.size() == 1 ? L"is" : L"are");
        // At most 20 names are listed; with 25 skipped files, the text ends with "... and 5 more".
        const std::size_t shown = std::min<std::size_t>(skipped.size(), 20);
        for (std::size_t i = 0; i < shown; ++i)
            text += skipped[i] + L"\n";
        if (shown < skipped.size())
            text += format_wstring(L"... and %d more\n", int(skipped.size() - shown));
        report(L"Rebuild databse", text, false);
    }
}

} // namespace tessaro
