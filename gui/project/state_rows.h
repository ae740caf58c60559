// Helpers of the pages whose row lists show the stored states, programs and clips (the remote
// page and the track states page): the main window's root, the Ctrl key, and a list whose
// rebuild waits while a drag from it is under way or one of its row handlers runs.
#pragma once

#include <functional>
#include <string>

namespace tessaro
{

class dialog;
class gui_root_imp;
class instance;
class project_imp;
class track_imp;
class view;
class widget;

// The main window's root view, or null without a main window.
gui_root_imp* main_root_of(instance* app);
// Whether Ctrl is held: the main dialog's own reading when it has one (tests replace it).
bool ctrl_held_in(instance* app);
// The one-line text dialog on the main window (the plain dialog without one).
std::wstring ask_row_name(instance* app, const std::wstring& title, const std::wstring& text);

// Store and lock of track state n and global state n, shared by the track states page and the
// remote page. Store makes the state current and captures into it; lock toggles its lock and makes
// it current, without a recall while Ctrl is held. Numbers outside the list do nothing.
void store_track_state(instance* app, track_imp& track, int n);
void lock_track_state(instance* app, track_imp& track, int n);
// Global state n becomes current and is recalled at the next change.
void select_global_state(instance* app, project_imp& project, int n);
void store_global_state(instance* app, project_imp& project, int n);
void lock_global_state(instance* app, project_imp& project, int n);

// A view rebuilds its rows on every layout, which deletes the widget a drag started from or
// whose handler runs. Refreshes asked for meanwhile (change kind 7 also comes from the audio
// thread whenever the engine recalls a state) wait and run once the list is free again.
class deferred_rows
{
  public:
    // The refresh runs when the list is free; it may call rebuild_now.
    deferred_rows(view*& list, std::function<void()> refresh) : list_(list), refresh_(std::move(refresh)) {}

    // A drag from one of the list's rows is under way, or a row handler runs.
    bool busy() const;
    // Runs the refresh now, or once the list is free.
    void request();
    // Runs a refresh that waited, when the list is free.
    void flush();
    bool waiting() const { return waiting_; }

    // Marks a row handler as running for its lifetime; the waiting refresh follows its end.
    class handler_scope
    {
      public:
        explicit handler_scope(deferred_rows& rows) : rows_(rows) { ++rows_.depth_; }
        ~handler_scope()
        {
            --rows_.depth_;
            rows_.flush();
        }
        handler_scope(const handler_scope&) = delete;
        handler_scope& operator=(const handler_scope&) = delete;

      private:
        deferred_rows& rows_;
    };

  private:
    view*& list_;
    std::function<void()> refresh_;
    int depth_ = 0;
    bool waiting_ = false;
};

// True when w lies inside (or is) the ancestor.
bool widget_inside(const widget* w, const widget* ancestor);

} // namespace tessaro
