// Parsing a typical pushed message and reading its six members: our model beside nlohmann::json.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "uJSON.h"

namespace {

const std::string kMessage =
    R"({"sessionId":"9f3c2a7be1d04c58a6f0e2b7c4d19a8e","id":"20261212-000154",)"
    R"("type":"NOTICE","title":"\uc2dc\uc2a4\ud15c \uc810\uac80 \uc548\ub0b4",)"
    R"("url":"https://intranet.example.com/board/notice/view?id=154&page=1",)"
    R"("contents":"\uc624\ub298 \ubc24 10\uc2dc\ubd80\ud130 \uc11c\ubc84 \uc810\uac80\uc774 )"
    R"(\uc788\uc2b5\ub2c8\ub2e4.\n\uc791\uc5c5 \uc911\uc5d0\ub294 \uc811\uc18d\uc774 )"
    R"(\ub418\uc9c0 \uc54a\uc2b5\ub2c8\ub2e4."})";

// Both benchmarks read the same six members, so their timings cover equal work.
const char* const kMembers[] = {"sessionId", "id", "type", "title", "url", "contents"};

void BM_NuvikParseAndRead(benchmark::State& state) {
    for (auto _ : state) {
        auto root = nuvik::TJSONObject::parseText(kMessage);
        // Summing the lengths gives a result passed to DoNotOptimize, so the parse and the lookups
        // cannot be dropped.
        std::size_t total = 0;
        for (const char* name : kMembers) {
            total += root->getText(name).size();
        }
        benchmark::DoNotOptimize(total);
    }
    // Throughput is iterations times the message length in bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessage.size()));
}
BENCHMARK(BM_NuvikParseAndRead);

void BM_NlohmannParseAndRead(benchmark::State& state) {
    for (auto _ : state) {
        const auto root = nlohmann::json::parse(kMessage);
        std::size_t total = 0;
        for (const char* name : kMembers) {
            // at throws if a member is absent, and get returns a std::string for each member.
            total += root.at(name).get<std::string>().size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessage.size()));
}
BENCHMARK(BM_NlohmannParseAndRead);

// A 10 MB document: parsing time should grow linearly with the size.
void BM_NuvikParseLarge(benchmark::State& state) {
    std::string text = "{";
    const std::string value(90, 'v');
    // Each entry adds about 100 bytes; "k0" adds 6 + 90 + 2 = 98. Entries are appended until the
    // text reaches range(0), so 1 << 20 needs roughly 10,700 of them.
    for (int i = 0; text.size() < static_cast<std::size_t>(state.range(0)); ++i) {
        text += "\"k" + std::to_string(i) + "\":\"" + value + "\",";
    }
    text += "}";
    for (auto _ : state) {
        auto root = nuvik::TJSONObject::parseText(text);
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// Runs at 1 MiB and 10 MiB, so the two times can be compared against the tenfold size.
BENCHMARK(BM_NuvikParseLarge)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
