// The list refresh with many stored messages: time on the calling thread to rebuild the table and
// build and hand over the one script text that mirrors the list into the page.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "QuietPlatform.h"

namespace nuvik {
namespace {

using namespace bench;

constexpr int kStoredMessages = 10000;

void BM_RefreshMessageList(benchmark::State& state) {
    QuietPlatform quiet;
    AppPaths paths;
    paths.ProgramFolder = std::filesystem::temp_directory_path() /
                          ("nuvik-bench-refresh-" + std::to_string(getpid()));
    TfrmClient client(quiet.For(paths));
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        client.MessageList.AddJsonMsg(TypicalMessage(i));
    }
    for (auto _ : state) {
        client.RefreshMessageList();
        benchmark::DoNotOptimize(quiet.Page.Bytes);
    }
    state.counters["script_bytes"] = static_cast<double>(quiet.Page.Bytes);
}
BENCHMARK(BM_RefreshMessageList)->Arg(100)->Arg(kStoredMessages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nuvik

BENCHMARK_MAIN();
