// The plug-in's editor: the program's main window shown inside the host's editor frame. The window
// is a child of the host's window while the editor is open; the widget tree lives as long as the
// plug-in object, so closing and opening again shows the same pages in the same state.
#pragma once

#include "platform/geometry.h"
#include "vst_shell/vst.h"
#include "vst_shell/vst_editor_base.h"

#include <functional>
#include <memory>
#include <vector>

namespace tessaro
{

class dialog;
class fiber;

class vst::editor : public vst_editor_base
{
  public:
    // The rectangle is the main window's size as built, at the first editor call.
    explicit editor(vst& owner);
    ~editor() override;

    bool get_rect(vst2::ERect** out) override;
    // Places the main window into the host's window, shows it with every page up to date and
    // reopens the slots' editor windows as stored; during a song load by the worker, the pages
    // follow at the first idle call after it. False when no window could be made (no display).
    bool open(void* window) override;
    // Closes the slots' editor windows, then the main window with the boxes it keeps (notices and
    // every other box that only informs) and the questions and dialogs waiting for an answer
    // (answered as Cancel or No); the widget tree stays.
    void close() override;
    // Handles the window's waiting events and runs its 40 ms timer when due. A question or dialog
    // that this opens waits for its answer without the host's thread: the call returns, later ones
    // serve the dialog, and the command that asked goes on at the first call after the answer.
    void idle() override;
    // Every question and dialog waiting for an answer ends as cancelled, and the commands that
    // asked run to their end; for the editor's close and the plug-in's.
    void call_off_dialogs();
    // The main window's client size changed: the rectangle follows and the host is asked to size its
    // frame to it.
    void on_resize(size client);

    vst2::ERect rect{};

  private:
    dialog& main_dialog() const;
    // The main window with the skin, built at the first editor call; the rectangle takes its size.
    void build_window();
    // The pages brought up to date and the slots' editors reopened, once no worker's load holds
    // the project (at the open, or at a later idle call).
    void first_frame();
    // What went wrong (start-up, a session's chunk, dropped MIDI), at an idle call once the editor
    // shows: each in a box kept by the main window, as every box there that only informs, which
    // the idle calls serve and its own OK or close takes away. The host's GUI thread never waits
    // on one.
    void show_notices();
    // Runs the body in a fiber, the editor's own free one when it has one; the fiber is kept
    // among the waiting while a dialog the body opened waits for its answer.
    void serve(std::function<void()> body);
    // A fiber whose body ended becomes the free one when there is none.
    void keep_free(std::unique_ptr<fiber> ended);
    // The newest command whose dialog waits goes on, and the one before it once that has ended.
    void resume_waiting();
    // A song asked for by a program change loads on the worker whether the editor shows or not:
    // the window lets go of the project (the slots' editors close, the window counts as hidden)
    // and catches up at its first frame after the load.
    void hand_song_to_worker();
    void close_slot_editors();

    // Commands waiting for a dialog's answer, the newest last: like nested modal loops, an older
    // one goes on only after the newer ones have ended.
    std::vector<std::unique_ptr<fiber>> waiting;
    // The fiber that serves the idle calls while no dialog waits: made at the first that has work
    // and kept, so that its stack is mapped once.
    std::unique_ptr<fiber> free_fiber;
    bool first_frame_pending = false;
    bool sized = false;

    vst& plugin;
};

} // namespace tessaro
