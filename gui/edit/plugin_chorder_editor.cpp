/*
 * Builds the chord generator's editor page and installs its factory and its disposer. The page and
 * its keyboard both keep a raw pointer to the chord generator. The destructor and let_go tell the
 * generator to forget the page. dispose either deletes the page at once or lets go of the
 * generator and leaves the deletion to the GUI thread, guarded by a weak pointer to alive_.
 */
#include "gui/edit/plugin_chorder_editor.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/plugins/builtin_editors.h"
#include "core/plugins/chord_table.h"
#include "core/plugins/plugin_chorder.h"
#include "gui/edit/gui_plugin_editor.h"
#include "gui/edit/plugin_chorder_editor_keyboard.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"

namespace tessaro
{

plugin_chorder_editor::plugin_chorder_editor(plugin_chorder* chorder) : flexbar(bar_down), chorder_(chorder)
{
    const int u = skin_unit();
    apply_skin_min_size(*this);
    set_spacing(u);

    title_ = imp().add(new flexbar(bar_right));
    apply_skin_min_size(*title_);
    title_->imp().add(style_label(new label, 8, L"Chorder"));

    flexbar* content = imp().add(new flexbar(bar_down));
    apply_skin_min_size(*content);
    set_flexible(content);

    keyboard_ = content->imp().add(new plugin_chorder_editor_keyboard(chorder));
    // 636 pixels covers the 49 keys: the last key starts at 48 × 13 = 624 and is 12 wide.
    keyboard_->set_max_size(636, 0);
    keyboard_->set_size(636, 5 * u + 1);
    keyboard_->imp().set_margin(1, 29, 1, 6);

    list_ = content->imp().add(style_view(new view, 0, false));
    content->set_flexible(list_);
    // The list has one row per ready-made chord, and each row is built from its index on demand.
    list_->set_creator([] { return unsigned(chord_count); },
                       [this](int i) -> widget* {
                           label* row = style_label(new label, 11, chord_names()[std::size_t(i)]);
                           apply_skin_painter(40, *row);
                           apply_skin_label_colours(4, *row);
                           row->connect_clicked([this, i] {
                               // After let_go, clicking a chord does nothing.
                               if (!chorder_)
                                   return;
                               chorder_->choose_chord(i);
                               // The keyboard repaints at once instead of waiting for its tick to
                               // notice the change.
                               keyboard_->repaint();
                           });
                           return row;
                       });
}

plugin_chorder_editor::~plugin_chorder_editor()
{
    if (chorder_)
        chorder_->forget_editor(this);
}

void plugin_chorder_editor::let_go()
{
    if (chorder_)
        chorder_->forget_editor(this);
    // Clearing the pointer makes the destructor, chord clicks and dispose skip the generator from
    // now on.
    chorder_ = nullptr;
    keyboard_->forget_chorder();
}

void plugin_chorder_editor::install()
{
    gui_plugin_editor::install_page_deleter();
    builtin_editors::install_chorder(
        [](plugin_chorder* chorder) -> widget* {
            // A null chord generator yields no page.
            return chorder ? new plugin_chorder_editor(chorder) : nullptr;
        },
        dispose);
}

void plugin_chorder_editor::dispose(widget* page)
{
    auto* editor = dynamic_cast<plugin_chorder_editor*>(page);
    instance* app = editor && editor->chorder_ ? editor->chorder_->get_application() : nullptr;
    // The page is deleted at once when it is not a chorder page, has no generator or application,
    // or the call is already on the GUI thread.
    if (!app || !app->imp || app->imp->in_gui_thread()) {
        delete page;
        return;
    }
    // Widgets and the tick callbacks they remove belong to the GUI thread. The chord generator is
    // being deleted here, so the page lets go of it now and waits for the next tick.
    editor->let_go();
    // The callback holds only a weak copy of alive_. If the page was deleted another way before
    // the tick, the pointer has expired and the delete is skipped.
    app->imp->on_gui_thread([editor, alive = std::weak_ptr<int>(editor->alive_)] {
        if (!alive.expired())
            delete editor;
    });
}

} // namespace tessaro
