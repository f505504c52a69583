// The list refresh with many stored messages, on the calling thread: the script that clears the
// page's list and sends the newest messages (what a shown window waits for), and the whole fill
// with every later chunk the main loop sends.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "QuietPlatform.h"
#include "uWebExternalMain.h"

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

// The popup's GetMessage, which it calls twice a second while it shows, with a 1 MB newest message.
void BM_PopupGetMessageLarge(benchmark::State& state) {
    QuietPlatform quiet;
    AppPaths paths;
    paths.ProgramFolder = std::filesystem::temp_directory_path() /
                          ("nuvik-bench-popup-" + std::to_string(getpid()));
    TfrmClient client(quiet.For(paths));
    TJsonMsg large = TypicalMessage(0);
    large.Contents.assign(1000000, 'x');
    large.JsonString = R"({"sessionId":"5c7e2a91-3d4b-4f60-8e1a-b2c9d0f47a36","id":"big","type":"MSG01",)"
                       R"("title":"big","url":"","contents":")" +
                       large.Contents + "\"}";
    client.MessageList.AddJsonMsg(large);
    TWebExternalMain external(client);
    for (auto _ : state) {
        benchmark::DoNotOptimize(external.GetMessage());
    }
}
BENCHMARK(BM_PopupGetMessageLarge)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nuvik

BENCHMARK_MAIN();
