// The list refresh with many stored messages, on the calling thread: the script that clears the
// page's list and sends the newest messages (what a shown window waits for), and the whole fill
// with every later chunk the main loop sends.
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
BENCHMARK(BM_RefreshMessageList)->Arg(100)->Arg(kStoredMessages)->Arg(25000)->Unit(benchmark::kMillisecond);

void BM_WholeListFill(benchmark::State& state) {
    QuietPlatform quiet;
    quiet.Window.Visible = true;
    AppPaths paths;
    paths.ProgramFolder = std::filesystem::temp_directory_path() /
                          ("nuvik-bench-fill-" + std::to_string(getpid()));
    TfrmClient client(quiet.For(paths));
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        client.MessageList.AddJsonMsg(TypicalMessage(i));
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        client.RefreshMessageList();
        bytes = quiet.Page.Bytes;
        while (client.ListFillPending()) {
            client.ListChunkTimerTimer();
            bytes += quiet.Page.Bytes;
        }
    }
    state.counters["script_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WholeListFill)->Arg(kStoredMessages)->Arg(25000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nuvik

BENCHMARK_MAIN();
