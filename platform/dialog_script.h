// Scripted answers for every modal question of the platform layer, so that tests never block: while
// the script is active no dialog, box or menu is shown; each one records what it would have shown
// and takes the next queued answer.
#pragma once

#include "platform/geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaro
{

struct dialog_answer {
    // Yes/no boxes: 1 yes, 0 no; yes/no/cancel: 1 yes, 0 no, 2 cancel; menus: the item index or -1;
    // file, folder and text dialogs: 1 accepted with the text, anything else cancelled.
    int choice = 1;
    // The path or text of an accepted dialog; for a file menu, the chosen file when choice is -1.
    std::wstring text;
};

struct dialog_record {
    // "message", "error", "yes_no", "yes_no_cancel", "open_file", "save_file", "folder", "text", "menu".
    std::string kind;
    std::wstring caption;
    std::wstring text;
    // Menus: the item texts; the folder dialog: its start folder.
    std::vector<std::wstring> items;
    // Menus: where the menu opens, in its owner window's client coordinates (the click that opened
    // it); none when it opens at the pointer.
    std::optional<tessaro::point> at = std::nullopt;
};

class dialog_script
{
  public:
    // Activates the script with no answers and no records.
    static void begin();
    static void end();
    static bool active();
    static void add_answer(int choice, const std::wstring& text = std::wstring());
    static const std::vector<dialog_record>& records();

    // Used by the dialogs: records what was asked and takes the next answer (false when none is left,
    // which the dialog treats as the cancel or no answer).
    static bool ask(dialog_record record, dialog_answer& answer);
};

} // namespace tessaro
