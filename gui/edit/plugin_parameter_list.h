// The Parameters and Outputs tabs that the VST page and the built-ins' generic page share: one row
// per parameter with its slider, value, control slider, MIDI controller with learn, range and
// random flag; one row per output bus with its routing. The rows are made by the views on each
// layout, so nothing here keeps a row.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tessaro
{

class dragger;
class flexbar;
class instance;
class label;
class lock;
class plugin_imp;
class plugin_interface;
class slider;
class view;
class widget;
class midi_event;
struct parainfo;

// The popup-menu text of a controller value: "~CC 0", "CC 1", ..., "~PW", "AT", "Off".
std::wstring controller_label(int v);

class plugin_parameter_list
{
  public:
    // generic: the built-ins' page (typed sliders, no MIDI cells on integer parameters, "%.3f").
    // restart: what the page does to the plug-in after a routing change.
    plugin_parameter_list(plugin_imp* slot, plugin_interface* plugin, bool generic,
                          std::function<void()> restart);
    // Clears the project's controller listener, whichever page installed it.
    ~plugin_parameter_list();
    plugin_parameter_list(const plugin_parameter_list&) = delete;
    plugin_parameter_list& operator=(const plugin_parameter_list&) = delete;

    // Lists the page with the plug-in, so that the page goes with it unless its slot deleted it
    // first. A plug-in released on another thread than the GUI's leaves its page to the next tick.
    void list_page(widget* page);
    void unlist_page(widget* page);

    flexbar* build_parameters_tab();
    flexbar* build_outputs_tab();

    int parameter_count() const;
    widget* parameter_row(int n);
    void slider_moved(int n, slider* s, label* value);

    // MIDI learn. learn_controller runs on the audio thread inside a block: it only records the
    // controller, which take_learned stores on the GUI thread at the next parameter change kind.
    void toggle_learn(int n);
    bool learn_controller(const midi_event& event);
    void take_learned();
    void controller_menu(int n);
    void choose_controller(int n, int controller);
    void slider_menu(int n);
    void choose_slider(int n, int target);
    void capture_minimum(int n);
    void capture_maximum(int n);
    void toggle_random(int n);
    void set_all_random(bool flag);
    void flag_assigned();
    void randomize();

    int output_count() const;
    widget* output_row(int n);
    std::wstring routing_text(int n) const;
    // The routing menu's items and the one shown as current.
    std::vector<std::wstring> routing_items() const;
    void routing_menu(int n);
    void choose_routing(int n, int item);

    plugin_imp* slot;
    plugin_interface* plugin;
    bool generic;
    std::function<void()> restart;
    std::vector<parainfo>* parameters;
    view* parameter_list = nullptr;
    view* output_list = nullptr;
    dragger* random_amount = nullptr;
    // The draws of Random; tests seed it.
    std::mt19937 random_engine{std::random_device{}()};
    int touched_parameter = -1;
    // Read by the learn listener on the audio thread.
    std::atomic<int> learn_parameter{-1};

  private:
    // Changes of the table the engine reads are made under the track's slot lock, so that only
    // this track sits out the blocks meanwhile.
    template <class F> void change_table(F&& f);
    void after_controller_change();
    parainfo* entry(int n);
    instance* application() const;
    void post(int kind) const;

    instance* app;
    // Expires with the lists, so that a deletion left for the GUI thread skips a page already gone.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    // The controller the listener took (-1 none) and the parameter it was for.
    std::atomic<int> learned_controller{-1};
    std::atomic<int> learned_parameter{-1};
};

} // namespace tessaro
