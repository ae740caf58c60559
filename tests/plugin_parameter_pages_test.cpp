// The parameter pages of a slot without a display: the built-ins' generic page and the VST page
// with its presets, their shared parameter list (control sliders, MIDI learn, range, Random) and
// routing list, driven through their handlers and the dialog script, with the slot's engine
// blocks run in the test.
#include "engine_test_support.h"
#include "main_window_fixture.h"
#include "scoped_environment.h"

#include "app/manager.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "gui/edit/gui_plugin_editor.h"
#include "gui/edit/plugin_default_editor.h"
#include "gui/edit/plugin_parameter_list.h"
#include "gui/edit/plugin_vst_gui.h"
#include "gui/edit/plugin_vst_gui_imp.h"
#include "gui/main/gui_plugin_programs.h"
#include "gui/main/gui_plugin_programs_imp.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/view.h"
#include "platform/lock.h"
#include "platform/shared_library.h"
#include "platform/text.h"
#include "tests/third_party_leaks.h"
#include "tests/vstplugins/test_vst_state.h"
#include "tests/vstplugins/vst_test_support.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace tessaro;
using tessaro::test::main_window_fixture;
using tessaro::test::scripted_input;
namespace fs = std::filesystem;

namespace
{

const std::wstring instrument_path =
    from_utf8((fs::path(TESSARO_BINARY_DIR) / "tests" / "vstplugins" / "test_vst_instrument.so").string());

struct parameter_pages : main_window_fixture {
    scripted_input midi;
    std::vector<float> buffers[2];
    std::vector<float> outputs[4];

    parameter_pages()
    {
        settings_imp& s = *app->imp->settings->imp;
        s.folder_lists[10] = {{L"Test", from_utf8(fs::path(to_utf8(instrument_path)).parent_path().string())},
                              {L"System", L"/usr/lib/vst"}};
        s.chosen_folders[10] = 0;
        open_window(0);
        project().engine.set_midi_input(&midi);
    }
    ~parameter_pages() override { project().engine.set_midi_input(nullptr); }

    plugin_imp& slot(int t, int s) { return project().track_at(t).slot(s); }
    // The test instrument in slot 1 of track 1, made with one of its behaviours switched on.
    plugin_imp& load_instrument_with(const char* behaviour)
    {
        test::scoped_environment on(behaviour, "1");
        return load(0, 0, instrument_path);
    }
    plugin_imp& load(int t, int s, const std::wstring& name)
    {
        plugin_imp& p = slot(t, s);
        EXPECT_TRUE(p.load_plugin(name, true));
        project().track_at(t).midi_output_port = 0;
        project().rebuild_track_order_locked();
        return p;
    }
    void block(int frames = 64)
    {
        float* in[2];
        float* out[4];
        for (int c = 0; c < 2; ++c) {
            buffers[c].assign(std::size_t(frames), 0.0f);
            in[c] = buffers[c].data();
        }
        for (int c = 0; c < 4; ++c) {
            outputs[c].assign(std::size_t(frames), 0.0f);
            out[c] = outputs[c].data();
        }
        project().process_block(in, 4, out, frames);
    }
    // The headless platform has no device channels: track t plays into outputs 2t and 2t + 1.
    void route_outputs(std::initializer_list<std::pair<int, int>> tracks)
    {
        for (auto [t, pair] : tracks) {
            project().track_at(t).output_left = 2 * pair;
            project().track_at(t).output_right = 2 * pair + 1;
        }
    }
    // The loudest sample of an output pair over blocks of a held note.
    float peak(int pair, int blocks)
    {
        float most = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            block(256);
            for (int c = 2 * pair; c < 2 * pair + 2; ++c)
                for (float x : outputs[c])
                    most = std::max(most, std::abs(x));
        }
        return most;
    }
    // Lays the page out in a window of its own, as the slot editor shows it.
    static void lay_out(widget& page, int height = 600)
    {
        page.set_size(900, height);
        page.imp().layout_tree(nullptr, rect(900, height, 0, 0));
    }
    static change_kinds kinds(std::initializer_list<int> list)
    {
        change_kinds k(change_kind_count, false);
        for (int n : list)
            k[std::size_t(n)] = true;
        return k;
    }
    static label* cell(view& list, int row, int column)
    {
        widget* r = list.rows().child_at(row - list.first_row());
        return r ? dynamic_cast<label*>(r->child_at(column)) : nullptr;
    }
    static test_vst::state& state_of(plugin_imp& s)
    {
        return *reinterpret_cast<test_vst::state*>(static_cast<plugin_vst*>(s.plugin)->imp->dispatch(
            vst2::effVendorSpecific, test_vst::state_request));
    }
    static int dispatched(plugin_imp& s, int opcode)
    {
        test_vst::state& st = state_of(s);
        std::lock_guard<std::mutex> guard(st.log_mutex);
        int n = 0;
        for (const auto& d : st.log)
            n += d.opcode == opcode ? 1 : 0;
        return n;
    }
    // Shows the page where the slot editor page holds it in the main window and saves the picture;
    // the page is deleted with it.
    void picture(widget* page, const std::string& name)
    {
        gui_plugin_editor& holder = *root().plugin_editor;
        // The editor page follows the current track's slot when it shows: that comes first.
        app->show_page(7);
        frames();
        holder.imp().add(page);
        holder.select(page);
        frames(2);
        shot(name);
        holder.select(nullptr);
        holder.select_index(0);
        holder.imp().remove_child_at(holder.imp().index_of_child(page));
        frames();
    }
};

plugin_default_editor* generic_page(plugin_imp& s)
{
    return dynamic_cast<plugin_default_editor*>(s.editor_page);
}

plugin_vst_gui* vst_page(plugin_imp& s)
{
    return dynamic_cast<plugin_vst_gui*>(s.editor_page);
}

const std::wstring amsynth_path = L"/usr/lib/vst/amsynth_vst.so";

// Whether amsynth is installed, made ready to load: it keeps its banks under $HOME/.local/share and
// creates only the last folder; it leaks at exit, which the sanitizer names only while the library
// stays mapped.
bool prepare_amsynth()
{
    if (!fs::exists(to_utf8(amsynth_path)))
        return false;
    if (const char* home = std::getenv("HOME"))
        fs::create_directories(fs::path(home) / ".local" / "share");
    static auto* kept = new std::vector<std::unique_ptr<shared_library>>;
    if (kept->empty())
        kept->push_back(shared_library::open(amsynth_path));
    return true;
}

} // namespace

TEST_F(parameter_pages, the_generic_page_gives_the_filter_type_a_step_slider_and_the_gain_its_range)
{
    plugin_imp& filter = load(0, 0, L"\\plugin_audio_filter");
    plugin_imp& gain = load(0, 1, L"\\plugin_audio_gain");
    plugin_default_editor* page = generic_page(filter);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shown_tab(), 0);
    lay_out(*page);
    view& list = *page->lists().parameter_list;
    widget* type_row = list.rows().child_at(0);
    // Name, slider, value and control: no MIDI CC, Min., Max. or Rnd. cell.
    EXPECT_EQ(type_row->child_count(), 6);
    for (int i = 0; i < type_row->child_count(); ++i) {
        if (auto* text = dynamic_cast<label*>(type_row->child_at(i))) {
            EXPECT_TRUE(text->text().find(L"CC") == std::wstring::npos);
        }
    }
    EXPECT_EQ(dynamic_cast<label*>(type_row->child_at(5)), nullptr);
    auto* type = dynamic_cast<slider*>(type_row->child_at(1));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->steps(), 7);
    type->set_index(3);
    EXPECT_EQ(filter.plugin->get_integer_parameter(0), 3);

    plugin_default_editor* gain_page = generic_page(gain);
    ASSERT_NE(gain_page, nullptr);
    lay_out(*gain_page);
    view& gains = *gain_page->lists().parameter_list;
    auto* level = dynamic_cast<slider*>(gains.rows().child_at(0)->child_at(1));
    ASSERT_NE(level, nullptr);
    EXPECT_FLOAT_EQ(level->value(), 1.0f);
    level->set_index(level->steps());
    EXPECT_FLOAT_EQ(gain.plugin->get_parameter(0), 10.0f);
    EXPECT_EQ(cell(gains, 0, 3)->text(), gain.plugin->parameter_display(0));
    EXPECT_EQ(gains.rows().child_at(0)->child_count(), 9);

    // The Outputs tab: the gain's stereo bus, local.
    gain_page->select_tab(1);
    lay_out(*gain_page);
    view& outputs = *gain_page->lists().output_list;
    ASSERT_EQ(outputs.rows().child_count(), 1);
    EXPECT_EQ(cell(outputs, 0, 0)->text(), L"1");
    EXPECT_EQ(cell(outputs, 0, 1)->text(), L"Local");
    EXPECT_EQ(cell(outputs, 0, 3)->text(), L"2");
    filter.editor_page = nullptr;
    gain.editor_page = nullptr;
    picture(page, "generic_page_filter");
    picture(gain_page, "generic_page_gain_outputs");
}

TEST_F(parameter_pages, a_control_slider_drives_one_parameter_and_is_taken_from_the_one_that_had_it)
{
    plugin_imp& s = load(0, 0, instrument_path);
    plugin_vst_gui* page = vst_page(s);
    ASSERT_NE(page, nullptr);
    plugin_parameter_list& lists = *page->page().lists;
    page->page().select_tab(plugin_vst_gui_imp::parameters_tab);
    lay_out(*page);
    dialog_script::add_answer(3); // "Slider 3" of "Off|_Slider 1|..."
    lists.slider_menu(0);
    ASSERT_FALSE(dialog_script::records().empty());
    EXPECT_EQ(dialog_script::records().back().items.size(), 9u);
    EXPECT_EQ(s.parameters[0].automation_target, 2);
    EXPECT_EQ(s.automation[2].index, 0);
    lay_out(*page);
    EXPECT_EQ(cell(*lists.parameter_list, 0, 4)->text(), L"Slider 3");
    // Assigned: Min. and Max. show the range.
    EXPECT_EQ(cell(*lists.parameter_list, 0, 6)->text(), L"0.0000");
    EXPECT_EQ(cell(*lists.parameter_list, 0, 7)->text(), L"1.0000");
    EXPECT_EQ(cell(*lists.parameter_list, 1, 6)->text(), L"");

    lists.choose_slider(1, 2);
    EXPECT_EQ(s.parameters[0].automation_target, -1);
    EXPECT_EQ(s.parameters[1].automation_target, 2);
    EXPECT_EQ(s.automation[2].index, 1);
    lists.choose_slider(1, -1);
    EXPECT_EQ(s.parameters[1].automation_target, -1);
    picture(page, "vst_page_parameters");
    s.editor_page = nullptr;
}

TEST_F(parameter_pages, learn_takes_a_controller_on_the_slots_channel_and_maps_it_within_the_captured_range)
{
    plugin_imp& s = load(0, 0, instrument_path);
    plugin_vst_gui* page = vst_page(s);
    ASSERT_NE(page, nullptr);
    plugin_parameter_list& lists = *page->page().lists;
    page->page().select_tab(plugin_vst_gui_imp::parameters_tab);
    lay_out(*page);
    s.midi_channel = 2; // channel 3
    lists.toggle_learn(0);
    lay_out(*page);
    EXPECT_EQ(cell(*lists.parameter_list, 0, 5)->text(), L"LEARN");

    midi.add(0, 0xB4, 74, 64); // channel 5
    block();
    page->update(kinds({change_parameters}));
    EXPECT_EQ(s.parameters[0].remote_controller, -1);
    EXPECT_EQ(lists.learn_parameter.load(), 0);

    midi.add(0, 0xB2, 74, 64); // channel 3
    block();
    page->update(kinds({change_parameters}));
    EXPECT_EQ(s.parameters[0].remote_controller, 74);
    EXPECT_EQ(lists.learn_parameter.load(), -1);
    lay_out(*page);
    EXPECT_EQ(cell(*lists.parameter_list, 0, 5)->text(), L"CC 74");

    s.plugin->set_parameter(0, 0.2f);
    lists.capture_minimum(0);
    s.plugin->set_parameter(0, 0.3f);
    lists.capture_maximum(0);
    midi.add(0, 0xB2, 74, 127);
    block();
    EXPECT_NEAR(s.plugin->get_parameter(0), 0.3f, 1e-6);
    midi.add(0, 0xB2, 74, 0);
    block();
    EXPECT_NEAR(s.plugin->get_parameter(0), 0.2f, 1e-6);

    // Random with the amount at its most stays within the captured range.
    std::srand(7);
    lists.toggle_random(0);
    EXPECT_TRUE(s.parameters[0].random);
    lists.random_amount->set_value(100);
    for (int i = 0; i < 20; ++i) {
        lists.randomize();
        const float v = s.plugin->get_parameter(0);
        EXPECT_GE(v, 0.2f - 1e-6f);
        EXPECT_LE(v, 0.3f + 1e-6f);
    }
    // A second click cancels a learn.
    lists.toggle_learn(1);
    lists.toggle_learn(1);
    midi.add(0, 0xB2, 20, 1);
    block();
    page->update(kinds({change_parameters}));
    EXPECT_EQ(s.parameters[1].remote_controller, -1);
    s.editor_page = nullptr;
    delete page;
}

// Random moves every flagged parameter by at most half the amount of its range, either way, and
// repeats its draws from one seed: the gain on the built-ins' page (range 0..10), the instrument's
// three parameters on the VST page (range 0..1).
TEST_F(parameter_pages, random_moves_each_flagged_parameter_by_at_most_half_the_amount_either_way)
{
    plugin_imp& gain = load(0, 0, L"\\plugin_audio_gain");
    plugin_imp& instrument = load(0, 1, instrument_path);
    ASSERT_NE(generic_page(gain), nullptr);
    ASSERT_NE(vst_page(instrument), nullptr);
    struct page_case {
        plugin_imp* slot;
        plugin_parameter_list* lists;
        float start;
        float range;
    };
    const page_case cases[] = {{&gain, &generic_page(gain)->lists(), 1.0f, 10.0f},
                               {&instrument, vst_page(instrument)->page().lists.get(), 0.5f, 1.0f}};
    for (const page_case& c : cases) {
        plugin_parameter_list& lists = *c.lists;
        plugin_interface& plugin = *c.slot->plugin;
        const int count = lists.parameter_count();
        ASSERT_GT(count, 0);
        lists.set_all_random(true);
        // Amount 10 (the page's start) and 40: a move of at most 5 and 20 percent of the range.
        for (int amount : {10, 40}) {
            lists.random_amount->set_value(amount);
            const float most = 0.005f * float(amount) * c.range;
            lists.random_engine.seed(11);
            std::vector<float> drawn;
            int below = 0, above = 0;
            for (int run = 0; run < 40; ++run) {
                for (int n = 0; n < count; ++n)
                    plugin.set_parameter(n, c.start);
                lists.randomize();
                for (int n = 0; n < count; ++n) {
                    const float v = plugin.get_parameter(n);
                    drawn.push_back(v);
                    EXPECT_LE(std::abs(v - c.start), most + 1e-5f)
                        << "amount " << amount << " parameter " << n;
                    below += v < c.start - most * 0.5f;
                    above += v > c.start + most * 0.5f;
                }
            }
            // Spread over both sides, not pinned to one end.
            EXPECT_GT(below, 5) << "amount " << amount;
            EXPECT_GT(above, 5) << "amount " << amount;
            // The same seed draws the same values again.
            lists.random_engine.seed(11);
            for (int n = 0; n < count; ++n)
                plugin.set_parameter(n, c.start);
            lists.randomize();
            for (int n = 0; n < count; ++n)
                EXPECT_EQ(plugin.get_parameter(n), drawn[std::size_t(n)]);
        }
        // Unflagged parameters stay where they are.
        lists.set_all_random(false);
        plugin.set_parameter(0, c.start);
        lists.randomize();
        EXPECT_EQ(plugin.get_parameter(0), c.start);
    }
}

TEST_F(parameter_pages, table_and_routing_changes_wait_for_the_tracks_slot_lock)
{
    plugin_imp& s = load(0, 0, instrument_path);
    plugin_vst_gui* page = vst_page(s);
    ASSERT_NE(page, nullptr);
    plugin_parameter_list& lists = *page->page().lists;
    lay_out(*page);
    slot_hold& held = *project().track_at(0).slot_lock;
    auto waits_for_lock = [&](const std::function<void()>& change, const std::function<bool()>& changed) {
        held.enter();
        std::thread gui_side(change);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        bool early = false;
        while (!early && std::chrono::steady_clock::now() < until) {
            early = changed();
            std::this_thread::yield();
        }
        held.leave();
        gui_side.join();
        EXPECT_FALSE(early) << "changed while the engine could run the track";
        EXPECT_TRUE(changed());
    };
    waits_for_lock([&] { lists.choose_controller(0, 74); },
                   [&] { return s.parameters[0].remote_controller == 74; });
    s.parameters[0].learned_maximum = 0.75f;
    waits_for_lock([&] { lists.capture_maximum(0); },
                   [&] { return s.parameters[0].learned_maximum != 0.75f; });
    waits_for_lock([&] { lists.choose_slider(1, 4); },
                   [&] { return s.parameters[1].automation_target == 4; });
    const int restarts = dispatched(s, vst2::effMainsChanged);
    waits_for_lock([&] { lists.choose_routing(0, 1); }, [&] { return s.output_routing[0] == -1; });
    EXPECT_EQ(dispatched(s, vst2::effMainsChanged), restarts + 2);
    s.editor_page = nullptr;
    delete page;
}

TEST_F(parameter_pages, the_routing_menu_greys_the_tracks_up_to_the_slots_own)
{
    project().track_at(8).name = L"Bass";
    project().current_track_index = 4;
    plugin_imp& s = load(4, 0, instrument_path);
    plugin_vst_gui* page = vst_page(s);
    ASSERT_NE(page, nullptr);
    plugin_parameter_list& lists = *page->page().lists;
    const std::vector<std::wstring> items = lists.routing_items();
    ASSERT_EQ(items.size(), 66u);
    EXPECT_EQ(items[0], L"Local");
    EXPECT_EQ(items[1], L"_Off");
    EXPECT_EQ(items[2], L"-Track 1");
    for (int t = 1; t <= 4; ++t)
        EXPECT_EQ(items[std::size_t(t + 2)], format_wstring(L"*Track %d", t + 1));
    EXPECT_EQ(items[7], L"Track 6");
    EXPECT_EQ(items[10], L"Bass");
    EXPECT_EQ(items[18], L"~Track 17");
    dialog_script::add_answer(9); // track 8
    lists.routing_menu(1);
    EXPECT_EQ(s.output_routing[1], 7);
    EXPECT_EQ(lists.routing_text(1), L"Track 8");
    // A bus beyond the table keeps nothing.
    lists.choose_routing(7, 5);
    EXPECT_EQ(lists.routing_text(7), L"Local");
    page->page().select_tab(plugin_vst_gui_imp::outputs_tab);
    s.editor_page = nullptr;
    picture(page, "vst_page_outputs");
}

TEST_F(parameter_pages, presets_step_take_rename_and_round_trip_through_bank_and_preset_files)
{
    plugin_imp& s = load(0, 0, instrument_path);
    plugin_vst_gui* page = vst_page(s);
    ASSERT_NE(page, nullptr);
    plugin_vst_gui_imp& p = page->page();
    auto& vst = *static_cast<plugin_vst*>(s.plugin);
    EXPECT_EQ(p.shown_tab(), plugin_vst_gui_imp::presets_tab);
    lay_out(*page);
    EXPECT_EQ(cell(*p.program_list, 1, 1)->text(), L"Bright Lead");
    EXPECT_EQ(cell(*p.program_list, 1, 2)->text(), L"0001");

    // The step arrows wrap.
    vst.set_program(3);
    p.step_program(1);
    EXPECT_EQ(vst.current_program(), 0);
    p.step_program(-1);
    EXPECT_EQ(vst.current_program(), 3);

    // Take fills the next free stored program.
    s.current_program_index = 5;
    s.programs[5]->stored = true;
    s.programs[6]->stored = true;
    p.take_program(2);
    EXPECT_EQ(vst.current_program(), 2);
    EXPECT_TRUE(s.programs[7]->stored);
    EXPECT_EQ(s.current_program_index.get(), 7);
    EXPECT_EQ(s.programs[7]->name, L"Warm Pad");

    // A 40-character name reaches the plug-in cut to what a VST program name holds.
    const std::wstring long_name = L"Strings with a very long name for a test";
    ASSERT_EQ(long_name.size(), 40u);
    dialog_script::add_answer(1, long_name);
    p.rename_preset();
    EXPECT_EQ(state_of(s).program_name_given, 23u);
    EXPECT_EQ(vst.program_name(2), long_name.substr(0, 23));
    // Cut at a character boundary: "é" takes two bytes and does not fit as the 23rd.
    dialog_script::add_answer(1, std::wstring(22, L'a') + L"\u00e9");
    p.rename_preset();
    EXPECT_EQ(state_of(s).program_name_given, 22u);

    // A bank round trip into a fresh instance.
    s.plugin->set_parameter(0, 0.625f);
    const std::wstring bank = path("Strings.fxb");
    dialog_script::add_answer(1, bank);
    p.export_bank();
    EXPECT_EQ(p.bank_name, L"Strings");
    plugin_imp& fresh = load(0, 1, instrument_path);
    plugin_vst_gui* fresh_page = vst_page(fresh);
    ASSERT_NE(fresh_page, nullptr);
    dialog_script::add_answer(1, bank);
    fresh_page->page().import_bank();
    auto& fresh_vst = *static_cast<plugin_vst*>(fresh.plugin);
    for (int i = 0; i < vst.program_count(); ++i)
        EXPECT_EQ(fresh_vst.program_name(i), vst.program_name(i)) << i;
    fresh_vst.set_program(2);
    EXPECT_FLOAT_EQ(fresh.plugin->get_parameter(0), 0.625f);

    // A text file is no bank.
    std::ofstream(folder.dir / "notes.fxb") << "not a bank\n";
    dialog_script::add_answer(1, path("notes.fxb"));
    fresh_page->page().import_bank();
    ASSERT_FALSE(dialog_script::records().empty());
    EXPECT_EQ(dialog_script::records().back().text, L"This is not a valid bank!");
    EXPECT_EQ(fresh_page->page().bank_name, L"Strings");

    // A preset round trip.
    dialog_script::add_answer(1, path("one.fxp"));
    p.save_preset();
    s.plugin->set_parameter(0, 0.1f);
    dialog_script::add_answer(1, path("one.fxp"));
    p.load_preset();
    EXPECT_FLOAT_EQ(s.plugin->get_parameter(0), 0.625f);

    s.editor_page = nullptr;
    fresh.editor_page = nullptr;
    picture(page, "vst_page_presets");
    delete fresh_page;
}

TEST_F(parameter_pages, save_all_as_programs_writes_one_file_per_program_and_reports_what_failed)
{
    plugin_imp& s = load(0, 0, instrument_path);
    plugin_vst_gui* page = vst_page(s);
    ASSERT_NE(page, nullptr);
    plugin_vst_gui_imp& p = page->page();
    auto& vst = *static_cast<plugin_vst*>(s.plugin);
    // Two programs of one name.
    vst.set_program(2);
    vst.set_program_name(L"Init");
    // One without a name is saved under its number.
    vst.set_program(3);
    vst.set_program_name(L"");
    vst.set_program(1);
    // The librarian keeps files by their keywords: the scratch program that carries each lends its.
    s.programs[plugin_imp::program_count - 1]->keywords = {L"strings"};
    dialog_script::add_answer(1, L"My Bank");
    p.save_all_programs();
    EXPECT_EQ(vst.current_program(), 1);
    const fs::path bank = folder.dir / "programs" / "My Bank.test_vst_instrument";
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(bank))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names,
              (std::set<std::string>{"Init.test_vst_instrument", "Init (2).test_vst_instrument",
                                     "Bright Lead.test_vst_instrument", "Program 4.test_vst_instrument"}));
    for (int i = 0; i < plugin_imp::archived_programs; ++i)
        EXPECT_FALSE(s.programs[std::size_t(i)]->stored) << i;
    // The librarian finds them.
    std::set<std::string> found;
    for (const manager::search_hit& hit : app->imp->manager->search(manager::program, {L"strings"}))
        if (fs::path(to_utf8(hit.path)).parent_path() == bank)
            found.insert(fs::path(to_utf8(hit.path)).filename().string());
    EXPECT_EQ(found, names);
    for (const auto& r : dialog_script::records())
        EXPECT_NE(r.caption, L"Save Error");

    // An empty folder name does nothing.
    const std::size_t asked = dialog_script::records().size();
    dialog_script::add_answer(1, L"");
    p.save_all_programs();
    EXPECT_EQ(dialog_script::records().size(), asked + 1) << "no message";
    EXPECT_FALSE(fs::exists(folder.dir / "programs" / ".test_vst_instrument"));

    // A folder that cannot be made is reported, on this page and on the programs page.
    settings_imp& st = *app->imp->settings->imp;
    st.chosen_folders[3] = 0; // "none", which does not exist
    dialog_script::add_answer(1, L"Other");
    p.save_all_programs();
    ASSERT_FALSE(dialog_script::records().empty());
    EXPECT_EQ(dialog_script::records().back().caption, L"Save Error");
    const std::size_t before = dialog_script::records().size();
    track().selected_slot = 0;
    s.programs[0]->stored = true;
    s.programs[0]->name = L"Kept";
    dialog_script::add_answer(1, L"Other");
    root().plugin_programs->imp_programs().refresh();
    root().plugin_programs->imp_programs().save_all_programs();
    ASSERT_GT(dialog_script::records().size(), before + 1);
    EXPECT_EQ(dialog_script::records().back().caption, L"Save Error");
    s.editor_page = nullptr;
    delete page;
}

// Some plug-ins have no programs: there is nothing to save, which the command says at once,
// without asking for a folder name or making a folder.
TEST_F(parameter_pages, save_all_as_programs_of_a_plug_in_without_programs_says_so_and_makes_no_folder)
{
    plugin_imp& s = load_instrument_with("TEST_VST_NO_PROGRAMS");
    plugin_vst_gui* page = vst_page(s);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(static_cast<plugin_vst*>(s.plugin)->program_count(), 0);
    const fs::path programs = folder.dir / "programs";
    const std::set<fs::path> before = test::entries_below(programs);
    dialog_script::add_answer(1, L"My Bank");
    page->page().save_all_programs();
    ASSERT_EQ(dialog_script::records().size(), 1u);
    EXPECT_TRUE(test::is_message(dialog_script::records()[0], L"Save Error",
                                 L"The plug-in has no programs to save."));
    EXPECT_EQ(test::entries_below(programs), before);
}

// A plug-in that names only its current program and reloads a program it is switched to, as
// amsynth does: drawing, scrolling and refreshing its program list, and saving every program as a
// file, leave its program, chunks and parameters as they were, and the list names every program.
TEST_F(parameter_pages, the_program_list_and_save_all_leave_a_plug_in_that_reloads_on_switching_as_it_was)
{
    plugin_imp& s = load_instrument_with("TEST_VST_LIKE_AMSYNTH");
    plugin_vst_gui* page = vst_page(s);
    ASSERT_NE(page, nullptr);
    plugin_vst_gui_imp& p = page->page();
    auto& vst = *static_cast<plugin_vst*>(s.plugin);
    // A live patch that differs from the plug-in's own program 2, as a project load leaves it.
    vst.set_program(2);
    vst.set_parameter(0, 0.77f);
    vst.set_program_name(L"Live");
    const tessaro_test::vst_live_state before = tessaro_test::live_state_of(vst);

    // Room for two rows, then scrolled to the end, then shown anew.
    const int two_rows = 3 * skin_unit() * 6;
    lay_out(*page, two_rows);
    ASSERT_LT(p.program_list->visible_rows(), vst.program_count());
    std::vector<std::wstring> names(std::size_t(vst.program_count()));
    auto read_rows = [&] {
        for (int r = p.program_list->first_row();
             r < p.program_list->first_row() + p.program_list->visible_rows() && r < vst.program_count(); ++r)
            if (label* name = cell(*p.program_list, r, 1))
                names[std::size_t(r)] = name->text();
    };
    read_rows();
    p.program_list->get_scrollbar().set_position(vst.program_count() - 1);
    lay_out(*page, two_rows);
    read_rows();
    page->update(kinds({change_editor_page}));
    lay_out(*page);
    read_rows();
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Init", L"Bright Lead", L"Live", L"Bass"}));
    EXPECT_EQ(tessaro_test::live_state_of(vst), before) << "after the list was drawn";
    EXPECT_TRUE(cell(*p.program_list, 2, 1)->is_selected());

    dialog_script::add_answer(1, L"Reloading");
    p.save_all_programs();
    EXPECT_TRUE(
        fs::exists(folder.dir / "programs" / "Reloading.test_vst_instrument" / "Bass.test_vst_instrument"));
    EXPECT_EQ(tessaro_test::live_state_of(vst), before) << "after every program was saved";
    s.editor_page = nullptr;
    delete page;
}

TEST_F(parameter_pages, a_page_left_with_its_plug_in_goes_when_the_plug_in_is_released)
{
    plugin_imp& s = load(0, 0, instrument_path);
    ASSERT_NE(vst_page(s), nullptr);
    load(0, 0, L"\\plugin_audio_gain");
    ASSERT_NE(generic_page(s), nullptr);
    s.unload_plugin(false, true);
    // Nothing is left to leak: the sanitizer build checks it.
    SUCCEED();
}

TEST_F(parameter_pages, kars_routed_to_track_5_sounds_there_and_leaves_track_1_silent)
{
    const std::wstring kars = L"/usr/lib/vst/Kars-vst.so";
    if (!fs::exists(to_utf8(kars)))
        GTEST_SKIP() << "Kars (dpf-plugins-vst) is not installed";
    plugin_imp& s = load(0, 0, kars);
    load(4, 0, L"\\plugin_audio_gain");
    plugin_vst_gui* page = vst_page(s);
    ASSERT_NE(page, nullptr);
    plugin_parameter_list& lists = *page->page().lists;
    route_outputs({{0, 0}, {4, 1}});
    midi.add(0, 0x90, 60, 100);
    EXPECT_GT(peak(0, 8), 0.01f) << "Kars sounds on track 1";
    EXPECT_EQ(peak(1, 1), 0.0f);

    lists.choose_routing(0, 4 + 2);
    EXPECT_EQ(s.output_routing[0], 4);
    EXPECT_EQ(lists.routing_text(0), L"Track 5");
    route_outputs({{0, 0}, {4, 1}});
    midi.add(0, 0x90, 64, 100);
    peak(1, 2);
    EXPECT_GT(peak(1, 8), 0.01f) << "track 5 carries Kars";
    EXPECT_EQ(peak(0, 4), 0.0f) << "track 1 is silent";
    s.editor_page = nullptr;
    delete page;
}

TEST_F(parameter_pages, a_parameter_the_plug_in_reports_is_scrolled_to_and_marked)
{
    plugin_imp& s = load(0, 0, instrument_path);
    plugin_vst_gui* page = vst_page(s);
    ASSERT_NE(page, nullptr);
    plugin_vst_gui_imp& p = page->page();
    p.select_tab(plugin_vst_gui_imp::parameters_tab);
    // Room for about one row.
    lay_out(*page, 5 * skin_unit() * 3 + 4);
    view& list = *p.lists->parameter_list;
    ASSERT_LT(list.visible_rows(), 3);
    s.parameter_changed(2, 0.5f);
    page->update(kinds({change_parameters}));
    lay_out(*page, 5 * skin_unit() * 3 + 4);
    EXPECT_EQ(p.lists->touched_parameter, 2);
    EXPECT_GT(list.first_row(), 0);
    widget* row = list.rows().child_at(2 - list.first_row());
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->is_selected() || row->child_at(0)->is_selected());
    s.editor_page = nullptr;
    delete page;
}

TEST_F(parameter_pages, a_debian_plug_in_with_programs_steps_around_and_its_bank_round_trips)
{
    const std::wstring mverb = amsynth_path;
    if (!prepare_amsynth())
        GTEST_SKIP() << "amsynth is not installed";
    plugin_imp& s = load(0, 0, mverb);
    plugin_vst_gui* page = vst_page(s);
    ASSERT_NE(page, nullptr);
    plugin_vst_gui_imp& p = page->page();
    auto& vst = *static_cast<plugin_vst*>(s.plugin);
    const int count = vst.program_count();
    ASSERT_GT(count, 1);
    vst.set_program(count - 1);
    p.step_program(1);
    EXPECT_EQ(vst.current_program(), 0);
    p.step_program(-1);
    EXPECT_EQ(vst.current_program(), count - 1);

    vst.set_program(1);
    dialog_script::add_answer(1, L"Round Trip");
    p.rename_preset();
    dialog_script::add_answer(1, path("mverb.fxb"));
    p.export_bank();
    plugin_imp& fresh = load(0, 1, mverb);
    plugin_vst_gui* fresh_page = vst_page(fresh);
    ASSERT_NE(fresh_page, nullptr);
    dialog_script::add_answer(1, path("mverb.fxb"));
    fresh_page->page().import_bank();
    auto& fresh_vst = *static_cast<plugin_vst*>(fresh.plugin);
    EXPECT_EQ(fresh_vst.program_name(1), vst.program_name(1));
    for (int i = 0; i < std::min(count, 16); ++i) {
        EXPECT_EQ(fresh_vst.program_name(i), vst.program_name(i)) << i;
        vst.set_program(i);
        fresh_vst.set_program(i);
        for (int n = 0; n < std::min(s.plugin->parameter_count(), 8); ++n)
            EXPECT_FLOAT_EQ(fresh.plugin->get_parameter(n), s.plugin->get_parameter(n)) << i << " " << n;
    }
    for (const auto& r : dialog_script::records())
        EXPECT_NE(r.caption, L"Import Error");
    s.editor_page = nullptr;
    fresh.editor_page = nullptr;
    delete page;
    delete fresh_page;
}

// amsynth in a project loaded from its file outside bank mode (its program given back as a chunk,
// which names it), a bank imported on its page while another track plays: the audio thread runs
// blocks at the device's pace meanwhile, and no block of the other track is silent. Only amsynth's
// own slot sits out the blocks that meet the import.
TEST_F(parameter_pages, a_bank_imported_into_amsynth_leaves_another_track_playing)
{
    const std::wstring amsynth = amsynth_path;
    if (!prepare_amsynth())
        GTEST_SKIP() << "amsynth is not installed";
    {
        plugin_imp& synth = load(0, 0, amsynth);
        load(1, 0, instrument_path);
        auto& vst = *static_cast<plugin_vst*>(synth.plugin);
        vst.set_program(5);
        synth.current_program()->capture(false);
        ASSERT_TRUE(vst.save_bank_file(path("amsynth.fxb")).written());
        ASSERT_TRUE(project().save_file(path("amsynth.tessaro_project")).written());
        for (plugin_imp* s : {&synth, &slot(1, 0)}) {
            delete s->editor_page;
            s->editor_page = nullptr;
        }
    }
    ASSERT_TRUE(project().load_file(path("amsynth.tessaro_project")));
    plugin_imp& synth = slot(0, 0);
    ASSERT_FALSE(synth.bank_mode.get());
    plugin_vst_gui* page = vst_page(synth);
    ASSERT_NE(page, nullptr);
    project().track_at(0).input_channel = 0;
    project().track_at(1).input_channel = 1;
    project().rebuild_track_order_locked();
    route_outputs({{0, 0}, {1, 1}});
    midi.add(0, 0x91, 60, 100);
    ASSERT_GT(peak(1, 4), 0.01f) << "track 2 plays";

    // 256 frames at 48 kHz: a block every 5.33 ms, as the device asks for them.
    constexpr auto block_time = std::chrono::microseconds(5333);
    std::atomic<bool> importing{false}, done{false};
    std::atomic<int> blocks{0}, silent{0}, during{0}, longest_run{0};
    std::thread audio([&] {
        auto next = std::chrono::steady_clock::now();
        int run = 0;
        while (!done) {
            const bool in_import = importing;
            block(256);
            bool sounds = false;
            for (int c = 2; c < 4; ++c)
                for (const float x : outputs[c])
                    sounds = sounds || x != 0.0f;
            ++blocks;
            during += in_import ? 1 : 0;
            run = sounds ? 0 : run + 1;
            silent += sounds ? 0 : 1;
            longest_run = std::max(longest_run.load(), run);
            next += block_time;
            std::this_thread::sleep_until(next);
        }
    });
    // Imported twice: the second import finds the program renamed no more.
    for (int round = 0; round < 2; ++round) {
        const int before = blocks;
        while (blocks < before + 4)
            std::this_thread::yield();
        importing = true;
        dialog_script::add_answer(1, path("amsynth.fxb"));
        page->page().import_bank();
        // The list shows the names after the import, as the window lays it out.
        lay_out(*page);
        importing = false;
    }
    const int at_end = blocks;
    while (blocks < at_end + 4)
        std::this_thread::yield();
    done = true;
    audio.join();
    RecordProperty("blocks", blocks.load());
    RecordProperty("blocks_during_import", during.load());
    RecordProperty("silent_blocks_of_the_other_track", silent.load());
    RecordProperty("longest_silence_ms", format_string("%.1f", longest_run.load() * 256 * 1000.0 / 48000.0));
    EXPECT_EQ(silent, 0) << "of " << blocks << " blocks, " << during << " during the import; longest run "
                         << longest_run << " blocks";
    for (const auto& r : dialog_script::records())
        EXPECT_NE(r.caption, L"Import Error");
    synth.editor_page = nullptr;
    delete page;
    delete vst_page(slot(1, 0));
    slot(1, 0).editor_page = nullptr;
}

// A ticked Rnd. check box is drawn at its own size, a square, in the middle of its column: its
// ticked background would stretch sideways across a wider cell.
TEST_F(parameter_pages, the_rnd_check_box_keeps_its_own_size_in_the_middle_of_its_column)
{
    plugin_imp& gain = load(0, 1, L"\\plugin_audio_gain");
    plugin_default_editor* page = generic_page(gain);
    ASSERT_NE(page, nullptr);
    page->lists().set_all_random(true);
    lay_out(*page);
    view& list = *page->lists().parameter_list;
    widget* row = list.rows().child_at(0);
    auto* check = dynamic_cast<image*>(row->child_at(row->child_count() - 1));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->is_selected());
    const int u = skin_unit();
    EXPECT_EQ(check->width(), 3 * u);
    EXPECT_EQ(check->height(), 3 * u);
    const widget* before = row->child_at(row->child_count() - 2);
    const int column = before->imp().absolute_position().x + before->width();
    EXPECT_EQ(check->imp().absolute_position().x - column, 3 * u / 2);
    gain.editor_page = nullptr;
    picture(page, "generic_page_gain_random");
}
