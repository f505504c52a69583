// Kept messages: one accepted message written on the main thread (median and p99 of single
// writes), the sign-in's load of 10,000 kept messages into the store with the refresh script for
// the list built (no display: the page only takes the script text), and the file size for 10,000
// messages of about 300 bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QuietPlatform.h"
#include "uMessageHistory.h"

namespace nuvik {
namespace {

using namespace bench;

namespace fs = std::filesystem;

constexpr int kKeptMessages = 10000;
const THistoryAccount kAccount{"127.0.0.1:8080", "demo"};

struct BenchFolder {
    BenchFolder()
        : Path(fs::temp_directory_path() / ("nuvik-bench-history-" + std::to_string(getpid()))) {
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
    fs::path Path;
};

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::uintmax_t SizeOrZero(const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

void BM_StoreOneMessage(benchmark::State& state) {
    BenchFolder folder;
    TMessageHistory history(folder.Path / kHistoryFileName);
    std::vector<double> micros;
    int n = 0;
    for (auto _ : state) {
        const TJsonMsg msg = TypicalMessage(n++);
        const auto start = std::chrono::steady_clock::now();
        history.Store(kAccount, msg, Now());
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}
BENCHMARK(BM_StoreOneMessage)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// What a sign-in does with keeping on: open the file, drop expired messages, load the user's
// 10,000 messages into the store and build the list's refresh script.
void BM_SignInLoadAndShow(benchmark::State& state) {
    BenchFolder folder;
    AppPaths paths;
    paths.ProgramFolder = folder.Path;
    paths.SettingsFolder = folder.Path;
    paths.LogFolder = folder.Path / "logs";
    paths.TempFolder = folder.Path / "Temp";
    paths.DataFolder = folder.Path / "data";
    {
        TMessageHistory history(paths.HistoryFile());
        for (int i = 0; i < kKeptMessages; ++i) {
            history.Store(kAccount, TypicalMessage(i), Now());
        }
    }
    std::ofstream(paths.SettingsFile()) << "[Option]\nKeepMessages=1\n";

    QuietPlatform quiet;
    int loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto client = std::make_unique<TfrmClient>(quiet.For(paths));
        client->LoadSettings();
        client->edSvrIP = kAccount.Server;
        client->edLoginID = kAccount.LoginId;
        state.ResumeTiming();
        client->LoadKeptMessages();
        state.PauseTiming();
        loaded = client->MessageList.Count();
        client.reset();
        state.ResumeTiming();
    }
    state.counters["loaded"] = loaded;
    state.counters["script_bytes"] = static_cast<double>(quiet.Page.Bytes);
}
BENCHMARK(BM_SignInLoadAndShow)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_FileSizeFor10000(benchmark::State& state) {
    BenchFolder folder;
    const fs::path file = folder.Path / kHistoryFileName;
    std::size_t textBytes = 0;
    for (auto _ : state) {
        TMessageHistory history(file);
        for (int i = 0; i < kKeptMessages; ++i) {
            const TJsonMsg msg = TypicalMessage(i);
            textBytes += msg.JsonString.size();
            history.Store(kAccount, msg, Now());
        }
    }
    state.counters["message_bytes_avg"] = static_cast<double>(textBytes) / kKeptMessages;
    // The log as a running program leaves it, and the file alone after a checkpoint.
    state.counters["db_plus_wal_bytes"] =
        static_cast<double>(SizeOrZero(file) + SizeOrZero(file.string() + "-wal"));
    {
        TSqliteDatabase db = TSqliteDatabase::Open(file, std::chrono::milliseconds(1000));
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    state.counters["db_bytes"] = static_cast<double>(SizeOrZero(file));
}
BENCHMARK(BM_FileSizeFor10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nuvik

BENCHMARK_MAIN();
