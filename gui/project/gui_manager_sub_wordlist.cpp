/*
 * Builds and drives one keyword column of a librarian pane: a header with the column's name, an
 * add button, and a view that builds one row per word on demand. What a click on a word does
 * depends on the page's mode. In search mode it toggles that word's selection and reruns the
 * pane's search; in classify mode it adds the word to, or removes it from, the current object's
 * keyword set; in setup mode a right-click menu deletes the word or moves it to another column.
 * reload must fill words before any row is built, and edits made through the librarian end with
 * the pane's reset_search and a page refresh.
 */
#include "gui/project/gui_manager_sub_wordlist.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager_imp.h"
#include "gui/project/gui_manager_imp.h"
#include "gui/project/gui_manager_sub_filetype.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

namespace tessaro
{

gui_manager_sub_wordlist::gui_manager_sub_wordlist(gui_manager_sub_filetype& pane_, int column_)
    : flexbar(bar_down), pane(pane_), column(column_), app(pane_.app)
{
    const int u = skin_unit();
    apply_skin_min_size(*this);
    set_width(16 * u);
    auto* head_bar = imp().add(new flexbar(bar_right));
    apply_skin_min_size(*head_bar);
    head_bar->set_height(3 * u);
    head = head_bar->imp().add(style_label(new label, 10, L""));
    apply_skin_painter(44, *head);
    apply_skin_label_colours(3, *head);
    head_bar->set_flexible(head);
    add_button = head_bar->imp().add(style_image(new image, 0, 32));
    add_button->connect_clicked([this] { add_menu(); });
    // The add button stays hidden until refresh finds the page in setup mode.
    add_button->imp().set_visible(false);

    words_view = imp().add(style_view(new view, 0, true));
    // The view asks word_count for the number of rows and calls make_word_row for each one it
    // needs.
    words_view->set_creator([this] { return word_count(); }, [this](int i) { return make_word_row(i); });
    set_flexible(words_view);
    // Filling words and sizing selected here gives the view its rows before the first refresh.
    reload();
}

gui_manager_sub_wordlist::~gui_manager_sub_wordlist() = default;

void gui_manager_sub_wordlist::refresh()
{
    add_button->imp().set_visible(pane.page.mode == gui_manager_imp::setup_mode);
    // The keyword set is read again on every refresh because the current object can change; it is
    // null when the object has no set.
    keywords = pane.page.current_keywords(pane.type);
    relayout();
    words_view->relayout();
}

void gui_manager_sub_wordlist::reload()
{
    const manager& librarian = pane.page.librarian();
    head->set_text(librarian.get_column_name(manager::filetypes(pane.type), manager::keycolumns(column)));
    words = librarian.get_column_words(manager::filetypes(pane.type), manager::keycolumns(column));
    // Every reload clears all search selections, and selected stays exactly as long as words,
    // since click_word indexes both with the same i.
    selected.assign(words.size(), false);
    words_view->relayout();
}

unsigned gui_manager_sub_wordlist::word_count() const
{
    return unsigned(words.size());
}

widget* gui_manager_sub_wordlist::make_word_row(int i)
{
    const int u = skin_unit();
    auto* row = new flexbar(bar_right);
    apply_skin_min_size(*row);
    row->set_height(3 * u);
    // An index outside the list gives an empty row of the normal height instead of failing.
    if (i < 0 || std::size_t(i) >= words.size())
        return row;
    const std::wstring& word = words[std::size_t(i)];
    auto* l = row->imp().add(style_label(new label, 11, word));
    apply_skin_label_colours(4, *l);
    apply_skin_painter(38, *l);
    row->set_flexible(l);
    const int mode = pane.page.mode;
    switch (mode) {
    case gui_manager_imp::search_mode:
        l->set_selected(std::size_t(i) < selected.size() && selected[std::size_t(i)]);
        break;
    case gui_manager_imp::classify_mode:
        // A word is lit only when the pane has a file and the keyword set contains it; without a
        // file or a set the label is also disabled.
        l->set_selected(pane.has_file && keywords && keywords->count(word) != 0);
        l->set_enabled(pane.has_file && keywords);
        break;
    default:
        break;
    }
    l->connect_clicked([this, i] { click_word(i); });
    // The right-click menu is wired only in setup mode.
    if (mode == gui_manager_imp::setup_mode) {
        l->imp().set_flag(flag_right, true);
        l->connect_right_clicked([this, i] { word_menu(i); });
    }
    return row;
}

void gui_manager_sub_wordlist::click_word(int i)
{
    if (i < 0 || std::size_t(i) >= words.size())
        return;
    const std::wstring word = words[std::size_t(i)];
    if (pane.page.mode == gui_manager_imp::search_mode) {
        selected[std::size_t(i)] = !selected[std::size_t(i)];
        pane.search();
    } else if (pane.page.mode == gui_manager_imp::classify_mode) {
        if (!pane.has_file || !keywords)
            return;
        // erase returns the number of words removed, so a word that was absent gets inserted and
        // each click flips its membership.
        if (!keywords->erase(word))
            keywords->insert(word);
    }
    // This also runs in setup mode, where a left click changes nothing but the view and page are
    // still refreshed.
    words_view->relayout();
    pane.page.refresh();
}

void gui_manager_sub_wordlist::word_menu(int i)
{
    if (i < 0 || std::size_t(i) >= words.size())
        return;
    const manager& librarian = pane.page.librarian();
    const auto type = manager::filetypes(pane.type);
    std::vector<std::wstring> items{L"Delete"};
    // Item 0 is Delete and items 1 to 4 are the columns, so chosen - 1 maps back to a column;
    // choosing item 3 moves the word to column 2.
    for (int k = 0; k < 4; ++k)
        items.push_back((k == 0 ? L"_Move to " : L"Move to ") +
                        librarian.get_column_name(type, manager::keycolumns(k)));
    const int chosen = popup_menu(items, pane.page.main_dialog(), -1);
    // A negative result means the menu was dismissed.
    if (chosen < 0)
        return;
    const std::wstring word = words[std::size_t(i)];
    if (chosen == 0)
        librarian.imp->remove_word(word, type);
    else
        librarian.imp->set_column(word, type, manager::keycolumns(chosen - 1));
    // The word was moved or deleted, so the lists are reloaded, which also drops all search
    // selections.
    pane.reset_search();
    pane.page.refresh();
}

void gui_manager_sub_wordlist::add_menu()
{
    const int chosen = popup_menu({L"Add Keywords", L"_Change Title"}, pane.page.main_dialog(), -1);
    if (chosen == 0)
        add_keywords();
    else if (chosen == 1)
        change_title();
}

void gui_manager_sub_wordlist::add_keywords()
{
    dialog* d = pane.page.main_dialog();
    if (!d)
        return;
    const std::wstring text = d->ask_text(L"Add Keywords", L"", 1);
    // A cancelled dialog returns the text "IDCANCEL", which ends the method here.
    if (text == L"IDCANCEL")
        return;
    manager& librarian = pane.page.librarian();
    bool added = false;
    // Each piece between semicolons is added to this column, so "drums;bass" adds two words; added
    // becomes true as soon as split_text yields any piece.
    for (const std::wstring& piece : split_text(text, L";")) {
        librarian.imp->set_column(piece, manager::filetypes(pane.type), manager::keycolumns(column));
        added = true;
    }
    if (added) {
        pane.reset_search();
        pane.page.refresh();
    }
}

void gui_manager_sub_wordlist::change_title()
{
    dialog* d = pane.page.main_dialog();
    if (!d)
        return;
    manager& librarian = pane.page.librarian();
    const auto type = manager::filetypes(pane.type);
    const std::wstring text =
        d->ask_text(L"Change Title", librarian.get_column_name(type, manager::keycolumns(column)), 1);
    // An empty title is refused, which leaves the column's old name in place.
    if (text == L"IDCANCEL" || text.empty())
        return;
    // The name is written directly into the librarian's record for this file type; reset_search
    // then reloads the lists and their header text.
    librarian.imp->types[type].column_names[manager::keycolumns(column)] = text;
    pane.reset_search();
    pane.page.refresh();
}

} // namespace tessaro
