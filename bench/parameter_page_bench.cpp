// The Parameters tab of a plug-in with 2,000 parameters: a relayout (only the visible rows are
// made) and the parameter change kind arriving while the tab shows.
#include "app/change_kinds.h"
#include "core/plugins/parainfo.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "gui/edit/plugin_default_editor.h"
#include "gui/edit/plugin_parameter_list.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/utf.h"

#include <benchmark/benchmark.h>

#include <cwchar>

using namespace tessaro;

namespace
{

// Each of the 2,000 parameters is type 1, ranges up to 1 with a step of 0.001 and starts at zero,
// so every display reads 0.000 until set_parameter changes it.
class many_parameters : public plugin_interface
{
  public:
    const wchar_t* id() override { return L"many"; }
    int output_count() override { return 1; }
    int output_channels(int) override { return 2; }
    int parameter_count() override { return 2000; }
    int parameter_type(int) override { return 1; }
    const wchar_t* parameter_name(int n) override
    {
        // Name and display share one 32-character buffer: each call overwrites the text the
        // previous one returned, so a caller must copy it before asking again; n = 0 gives
        // "Parameter 1".
        std::swprintf(text, 32, L"Parameter %d", n + 1);
        return text;
    }
    const wchar_t* parameter_display(int n) override
    {
        std::swprintf(text, 32, L"%.3f", double(values[n]));
        return text;
    }
    float get_parameter(int n) override { return values[n]; }
    void set_parameter(int n, float v) override { values[n] = v; }
    float parameter_maximum(int) override { return 1.0f; }
    float parameter_resolution(int) override { return 0.001f; }

  private:
    wchar_t text[32] = {};
    float values[2000] = {};
};

struct parameter_page_setup {
    many_parameters plugin;
    plugin_imp slot{nullptr, nullptr, nullptr};
    plugin_default_editor* page = nullptr;

    // Loads the skin before the editor is built, then gives the slot one parameter entry per
    // index, read from the plug-in.
    parameter_page_setup()
    {
        load_skin(get_skin(), from_utf8(TESSARO_DATA_DIR), L"Default");
        slot.plugin = &plugin;
        for (int n = 0; n < plugin.parameter_count(); ++n)
            slot.parameters.push_back(parainfo::from_plugin(plugin, n));
        page = new plugin_default_editor(&slot);
        page->set_size(900, 600);
        // Lays the page out once, so each benchmark's timed loop starts from a page already laid
        // out at 900 x 600.
        page->imp().layout_tree(nullptr, rect(900, 600, 0, 0));
    }
    ~parameter_page_setup()
    {
        delete page;
        // The page is deleted first, then the slot stops pointing at this object's own plug-in
        // member before both are destroyed.
        slot.plugin = nullptr;
    }
};

void parameter_tab_relayout(benchmark::State& state)
{
    parameter_page_setup s;
    view& list = *s.page->lists().parameter_list;
    for (auto _ : state) {
        // Flags the list for relayout, then lays out the whole page, so each iteration pays for a
        // full pass over the list.
        list.relayout();
        s.page->imp().layout_tree(nullptr, rect(900, 600, 0, 0));
        benchmark::DoNotOptimize(list.rows().child_count());
    }
}
BENCHMARK(parameter_tab_relayout)->Unit(benchmark::kMicrosecond);

void parameter_change_kind_every_tick(benchmark::State& state)
{
    parameter_page_setup s;
    // Only the parameter change kind is set, so each update sees the same change every iteration,
    // followed by a layout.
    change_kinds kinds(change_kind_count, false);
    kinds[change_parameters] = true;
    for (auto _ : state) {
        s.page->update(kinds);
        s.page->imp().layout_tree(nullptr, rect(900, 600, 0, 0));
    }
}
BENCHMARK(parameter_change_kind_every_tick)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
