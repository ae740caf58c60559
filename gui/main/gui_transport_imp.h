// The record of the transport bar: its buttons, the position display and the tempo box.
#pragma once

#include <optional>
#include <string>

namespace tessaro
{

class dragger;
class gui_transport;
class image;
class instance;
class label;

class gui_transport_imp
{
  public:
    static constexpr double min_tempo = 1.0;
    static constexpr double max_tempo = 999.0;

    gui_transport_imp(gui_transport* owner, instance* app);

    // Every GUI tick: switches and the display follow the transport record.
    void on_tick();

    void toggle_loop();
    void toggle_clip_mode();
    void start();
    void stop();
    void toggle_record();
    void record_drop();
    void rewind();
    void bar_back();
    void bar_forward();
    void tempo_changed();
    // Offers the tempo as it stands; an answer equal to the offered text leaves it untouched.
    void ask_tempo();
    // The tempo as the "Set Tempo" dialog offers it: its decimals without trailing zeros, cut at
    // the sixth, so that the box's 0.01 steps read as typed ("97.37", not "97.369999...").
    static std::wstring tempo_text(double bpm);
    // The answer of the "Set Tempo" dialog: a number above 0 is taken within the tempo range;
    // anything else (a cancel included) changes nothing. True when a tempo was taken.
    bool take_tempo_text(const std::wstring& text);
    // The standalone program asks for host sync off; the plug-in build asks for the opposite of the
    // host sync the control shows, which the engine applies at its next block.
    void release_sync();
    // Host sync as the control shows it: a request the engine has not applied yet counts.
    bool shown_host_sync() const;
    void toggle_display();

    // The display's text for a song position (quarter notes) at a tempo; false leaves it as it is.
    static bool position_text(double position, double tempo, bool musical, std::wstring& out);

    gui_transport* owner;
    instance* app;
    image* clip_mode_button = nullptr;
    image* loop_button = nullptr;
    label* position_display = nullptr;
    image* start_button = nullptr;
    image* stop_button = nullptr;
    image* record_button = nullptr;
    image* rewind_button = nullptr;
    image* forward_button = nullptr;
    image* backward_button = nullptr;
    dragger* tempo_box = nullptr;
    image* sync_button = nullptr;
    bool musical_display = true;

  private:
    // What the position display shows the text of; a tick that finds the same formats nothing.
    struct shown_position {
        double position, tempo;
        bool musical;
        bool operator==(const shown_position&) const = default;
    };
    std::optional<shown_position> shown;

    void build();
    void show_tempo(double bpm);
    // The plug-in build: the sync control is selected while the host drives the transport, and the
    // transport's own controls rest meanwhile.
    void show_host_sync(bool on);
};

} // namespace tessaro
