#pragma once
// The test instrument's editor: a child window of the host's window, drawn with Xlib through the
// plug-in's own connection, as the editors of Linux VST 2 plug-ins do. The pattern: the left half
// red, the right half blue, a green 20 x 20 square at (10, 10).
#include <cstdint>

namespace test_vst
{

constexpr unsigned long pattern_left = 0xFF0000, pattern_right = 0x0000FF, pattern_square = 0x00FF00;

class x11_editor
{
  public:
    ~x11_editor() { close(); }
    // Opens the editor in the parent window; false when the server does not know that window.
    bool open(std::uintptr_t parent, int width, int height);
    void resize(int width, int height);
    void draw();
    // Sends the parent the window manager's close message (WM_DELETE_WINDOW).
    void send_wm_close();
    void close();

  private:
    void* display = nullptr;
    unsigned long parent_window = 0;
    unsigned long child = 0;
    int width = 0, height = 0;
};

} // namespace test_vst
