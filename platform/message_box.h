// The program's own small message box: a caption, an icon, the text and one to three buttons; modal,
// or left open while its owner goes on.
#pragma once

#include "platform/dialogs.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tessaro
{

class message_box
{
  public:
    message_box(const std::wstring& caption, const std::wstring& text, message_box_kind kind);
    ~message_box();

    // Shows the box over the owner window (0: none) and returns the answer once given: 1 OK or
    // Yes, 0 No, 2 Cancel. Closing the box or Escape answers Cancel, No or OK, whichever it offers
    // last; Return answers with the first button.
    int run(uintptr_t owner_window);

    // Shows the box over the owner window and returns at once: whoever pumps the display's events
    // serves it, and its own events answer it, which hides it. False when no window could be made.
    bool open(uintptr_t owner_window);
    bool answered() const;
    // A box left open and not yet answered comes up over its owner window again.
    void raise();
    // The same caption, text and kind.
    bool says_the_same(const message_box& other) const;

  private:
    struct native;
    std::unique_ptr<native> native_;
};

} // namespace tessaro
