// Measures page calls through the bridge: milliseconds per call over many calls with a short
// argument, and one call carrying 1 MiB. Prints the figures; asserts nothing.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "../unit/TempFolder.h"
#include "GuiHelpers.h"
#include "UExternalContainer.h"

namespace {

// Call count for the short and 3 KB runs; the 3 MB run uses 10.
constexpr int kCalls = 1000;

// Times the loop inside the page with performance.now(), so the figure is script-side time per
// call with the bridge round trip included: 1000 calls taking 250 ms in total return 0.25. A
// failed evaluation yields -1.
double TimedCalls(WebKitWebView* view, const std::string& body, int calls) {
    const std::string script = "(function () { var t = performance.now(); for (var i = 0; i < " +
                               std::to_string(calls) + "; i++) { " + body +
                               " } return (performance.now() - t) / " + std::to_string(calls) +
                               "; })()";
    const nuvik::test::TEvalResult result = nuvik::test::EvalInPage(view, script);
    return result.ok ? std::stod(result.value) : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        return 2;
    }
    nuvik::test::TempFolder folder;
    nuvik::test::WritePages(folder.Path());
    nuvik::test::FakeExternal external;
    nuvik::TExternalContainer host(nuvik::TFormId::frmMain, external, nullptr);
    host.LoadPage(folder.Path() / "page.html");
    // Ready once the host has a document and the view has stopped loading; gives up after the
    // default 15-second deadline.
    if (!nuvik::test::SpinUntil(
            [&] { return host.HasDocument() && !webkit_web_view_is_loading(host.View()); })) {
        std::fprintf(stderr, "page did not load\n");
        return 1;
    }
    // Warm-up run whose result is discarded, so first-call costs stay out of the figures.
    TimedCalls(host.View(), "external.Action('warm-up');", 50);
    const double shortCall = TimedCalls(host.View(), "external.Action('알림 ' + i);", kCalls);
    // '가' takes three bytes in UTF-8, so 1024 repeats make the 3 KB argument and 1 << 20 repeats
    // the 3 MB one.
    const double kilobyteCall =
        TimedCalls(host.View(), "external.Action('가'.repeat(1024));", kCalls);
    const double megabyteCall =
        TimedCalls(host.View(), "external.Action('가'.repeat(1 << 20));", 10);
    std::printf("bridge round trip, short argument: %.3f ms per call (%d calls)\n", shortCall,
                kCalls);
    std::printf("bridge round trip, 3 KB argument:  %.3f ms per call (%d calls)\n", kilobyteCall,
                kCalls);
    std::printf("bridge round trip, 3 MB argument:  %.3f ms per call (10 calls)\n", megabyteCall);
    return 0;
}
