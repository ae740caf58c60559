// The librarian page's two costs that grow with the database: a search of two words over 20,000
// clip records, each result checked on disk (goal under 100 ms), and the reload of one keyword
// list of 2,000 words from the word-to-column map of a type with 8,000 words (goal under 2 ms).
#include "app/manager.h"
#include "app/manager_imp.h"
#include "platform/utf.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

struct librarian_bench_folder {
    fs::path dir = fs::temp_directory_path() / ("tessaro_librarian_bench_" + std::to_string(getpid()));
    tessaro::manager lib{nullptr};

    librarian_bench_folder()
    {
        fs::create_directories(dir);
        const wchar_t* moods[] = {L"dark", L"bright", L"soft", L"hard"};
        for (int i = 0; i < 20000; ++i) {
            const fs::path p = dir / ("clip" + std::to_string(i) + ".tessaro_clip");
            std::ofstream(p) << "x";
            tessaro::wide_set words{moods[i % 4], L"word" + std::to_wstring(i % 8000)};
            if (i % 3 == 0)
                words.insert(L"bass");
            lib.add_file(L"Info", tessaro::from_utf8(p.string()), tessaro::manager::clip, L"", words);
        }
        for (int i = 0; i < 8000; ++i)
            lib.imp->set_column(L"word" + std::to_wstring(i), tessaro::manager::clip,
                                tessaro::manager::keycolumns(i % 4));
    }
    ~librarian_bench_folder() { fs::remove_all(dir); }
};

librarian_bench_folder& librarian_bench_data()
{
    static librarian_bench_folder data;
    return data;
}

void BM_librarian_search_two_words(benchmark::State& state)
{
    tessaro::manager& lib = librarian_bench_data().lib;
    std::size_t hits = 0;
    for (auto _ : state) {
        auto results = lib.search(tessaro::manager::clip, {L"bass", L"dark"});
        hits = results.size();
        benchmark::DoNotOptimize(results);
    }
    state.counters["results"] = double(hits);
}
BENCHMARK(BM_librarian_search_two_words)->Unit(benchmark::kMillisecond);

void BM_librarian_keyword_list_reload(benchmark::State& state)
{
    tessaro::manager& lib = librarian_bench_data().lib;
    std::size_t words = 0;
    for (auto _ : state) {
        auto list = lib.get_column_words(tessaro::manager::clip, tessaro::manager::keycolumns(1));
        std::vector<bool> selected(list.size(), false);
        words = list.size();
        benchmark::DoNotOptimize(selected);
    }
    state.counters["words"] = double(words);
}
BENCHMARK(BM_librarian_keyword_list_reload)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
