// Loading the whole default skin at start-up: every image set with its variants, the palette, the
// fonts and the backgrounds. The counter "decoded_bytes" is the memory the images take once decoded
// (the load itself decodes only the palette: the pictures are decoded as they are first drawn).
#include "gui/toolkit/skin.h"
#include "platform/utf.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace tessaro;

std::size_t decoded_bytes(const skin& s)
{
    std::size_t bytes = 0;
    for (const auto& background : s.backgrounds)
        bytes += background->byte_count();
    for (const auto& set : s.image_sets)
        for (int entry = 0; entry < image_entry_count; ++entry)
            bytes += set->loaded(entry).byte_count();
    return bytes;
}

void load_default_skin(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        skin s;
        load_skin(s, from_utf8(TESSARO_DATA_DIR), L"Default");
        make_skin_fonts(s, 0);
        bytes = decoded_bytes(s);
        benchmark::DoNotOptimize(s.image_sets.data());
    }
    state.counters["decoded_bytes"] = double(bytes);
    state.counters["decoded_MB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(load_default_skin)->Unit(benchmark::kMillisecond);

// Decoding the pictures a musician sees first, the three page backgrounds (every:0), or every
// picture of the skin (every:1).
void decode_pictures(benchmark::State& state)
{
    const bool every = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        skin s;
        load_skin(s, from_utf8(TESSARO_DATA_DIR), L"Default");
        state.ResumeTiming();
        for (const auto& background : s.backgrounds)
            benchmark::DoNotOptimize(background->bits());
        if (every)
            for (const auto& set : s.image_sets)
                for (int entry = 0; entry < image_entry_count; ++entry)
                    benchmark::DoNotOptimize(set->loaded(entry).bits());
    }
}
BENCHMARK(decode_pictures)->Arg(0)->Arg(1)->ArgName("every")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
