/*
 * Helpers for the GUI tests. They spin the default main context until a condition holds or a
 * period passes, and run script in a web view while waiting for its value. They also write a
 * sample page set to a folder and provide a FakeExternal that records calls and answers by method
 * name. The sample page's content policy allows connections to nuvik:, and its links cover web,
 * script, data, other-file and same-page targets. Its script calls window.external.Action while
 * loading and keeps the result or the error message.
 */
#include "GuiHelpers.h"

#include <fstream>
#include <memory>

#include "uErrors.h"

namespace nuvik::test {

namespace {
constexpr gulong kIdleNapUs = 500;
}

// Iterates without blocking and naps kIdleNapUs microseconds when nothing was ready; done is
// checked before the deadline, so a condition already true returns true even with a zero deadline.
bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        if (!g_main_context_iteration(nullptr, FALSE)) {
            g_usleep(kIdleNapUs);
        }
    }
    return true;
}

void SpinFor(std::chrono::milliseconds period) {
    const auto end = std::chrono::steady_clock::now() + period;
    // The deadline is twice the period so the spin ends by its own condition, not by timing out.
    SpinUntil([&] { return std::chrono::steady_clock::now() >= end; }, period * 2);
}

namespace {

// On error, stores the message and leaves ok false; on success, sets ok and stores the value's
// text, leaving value as it was for undefined or null.
void OnEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    auto* out = static_cast<TEvalResult*>(data);
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    out->finished = true;
    if (error) {
        out->value = error->message;
        g_error_free(error);
        return;
    }
    out->ok = true;
    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
        std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), g_free);
        out->value = text.get();
    }
    g_object_unref(value);
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self' nuvik:; object-src 'none'; base-uri 'none'; form-action 'none'";

}  // namespace

TEvalResult EvalInPage(WebKitWebView* view, const std::string& script) {
    // Heap-held: the callback may come after a timed-out wait.
    auto* result = new TEvalResult;
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        OnEvaluated, result);
    SpinUntil([&] { return result->finished; });
    // Copied before the struct is freed; after a timed-out wait the struct is kept, because the
    // callback will still write to it.
    TEvalResult copy = *result;
    if (result->finished) {
        delete result;
    }
    return copy;
}

void WritePages(const std::filesystem::path& folder) {
    WriteFile(folder / "page.html",
              std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"") +
                  kPolicy +
                  "\"><script src=\"page.js\"></script></head><body>"
                  "<a id=\"blank\" href=\"http://example.invalid/news?id=1\" "
                  "target=\"_blank\">news</a>"
                  "<a id=\"web\" href=\"https://example.invalid/same\">same window</a>"
                  "<a id=\"script\" href=\"javascript:document.title='ran'\">script</a>"
                  "<a id=\"other\" href=\"other.html\">other file</a>"
                  "<a id=\"data\" href=\"data:text/html,hello\">data</a>"
                  "<a id=\"self\" href=\"#bottom\">own page</a>"
                  "</body></html>");
    // The page's own script calls the client while the page loads, as the real pages do.
    WriteFile(folder / "page.js",
              "window.loadResult = (function () {\n"
              "  try { return window.external.Action('한글 알림 ✓'); }\n"
              "  catch (e) { return 'error: ' + e.message; }\n"
              "})();\n");
    WriteFile(folder / "other.html", "<!DOCTYPE html><title>other</title>");
}

// Records the call before running duringCall, so the hook already sees it listed. Action echoes
// its first argument and GetMessage returns the counter after incrementing it. The two option
// setters return empty text, while Login and any other name throw with the message the page sees.
std::string FakeExternal::Invoke(std::string_view method, const std::vector<std::string>& args,
                                 TFormId caller) {
    calls.push_back({std::string(method), args, caller});
    if (duringCall) {
        duringCall();
    }
    if (method == "Action") {
        return "Result-Data :: " + (args.empty() ? std::string() : args[0]);
    }
    if (method == "GetMessage") {
        return std::to_string(++messageCounter);
    }
    if (method == "SetOption" || method == "SaveOption") {
        return {};
    }
    if (method == "Login") {
        throw Exception("Invalid class typecast");
    }
    throw Exception("Unknown name: " + std::string(method));
}

}  // namespace nuvik::test
