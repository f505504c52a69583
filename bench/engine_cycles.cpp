// Release and re-creation of the web engine, over and over: the client window's and the popup's
// pages are created in shown windows, loaded, then dropped with the page host process until it
// and the engine's processes have ended. Prints the program's own resident memory (RSS) along the
// way, and the time from creating the pages to both loaded. Run under tests/gui/virtual-session.sh:
//   engine_cycles RESOURCES_FOLDER [CYCLES]
#include <gtk/gtk.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "uPageHostProcess.h"
#include "uPageWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

class TQuietExternal : public nuvik::IWebExternal {
public:
    std::string Invoke(std::string_view method, const std::vector<std::string>&,
                       nuvik::TFormId) override {
        return method == "GetMessage" ? "null" : "";
    }
};

long RssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Whether a WebKit process is still a child of this program.
bool EngineChildren() {
    DIR* tasks = opendir("/proc/self/task");
    bool found = false;
    while (dirent* task = tasks ? readdir(tasks) : nullptr) {
        std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
        std::string pid;
        found = found || static_cast<bool>(children >> pid);
    }
    if (tasks) {
        closedir(tasks);
    }
    return found;
}

void SpinUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A tick, so that the loop wakes to look at the clock and at the processes.
    const guint tick = g_timeout_add(10, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
    while (!done() && Clock::now() < end) {
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    if (!done()) {
        std::fprintf(stderr, "gave up waiting after %d ms\n", timeoutMs);
    }
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    setenv(nuvik::kPageHostVariable, NUVIK_PAGE_HOST_PROGRAM, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s RESOURCES_FOLDER [CYCLES]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path resources = argv[1];
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 1000;
    TQuietExternal external;
    nuvik::TPageWindow client({nuvik::TFormId::frmClient, "client", "frmClient", 400, 600, true},
                              external);
    nuvik::TPageWindow popup({nuvik::TFormId::frmMSG01, "popup", "frmMSG01", 300, 200, true},
                             external);
    client.SetPage(resources / "main.html");
    popup.SetPage(resources / "popup.html");
    int loads = 0;
    client.SetLoadFinishedHandler([&] { ++loads; });
    popup.SetLoadFinishedHandler([&] { ++loads; });

    long rssAfterWarmUp = 0;
    double totalMs = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        loads = 0;
        const auto start = Clock::now();
        client.Present();
        popup.Present();
        SpinUntil([&] { return loads >= 2; }, 10000);
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        client.Hide();
        popup.Hide();
        client.ReleaseHost();
        popup.ReleaseHost();
        if (!nuvik::TPageHostProcess::Instance().Release()) {
            std::fprintf(stderr, "cycle %d: engine not released\n", cycle);
            return 1;
        }
        SpinUntil([] { return !EngineChildren(); }, 10000);
        if (cycle == 10) {
            rssAfterWarmUp = RssKb();
        }
        if (cycle % 100 == 0 || cycle <= 10 || cycle == cycles) {
            std::printf("cycle %4d: RSS %ld kB, pages created and loaded in %.0f ms on average\n",
                        cycle, RssKb(), totalMs / cycle);
            std::fflush(stdout);
        }
    }
    if (rssAfterWarmUp > 0) {
        std::printf("RSS growth from cycle 10 to %d: %ld kB (budget: under 5 MB)\n", cycles,
                    RssKb() - rssAfterWarmUp);
    }
    return 0;
}
