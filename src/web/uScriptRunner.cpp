#include "uScriptRunner.h"

#include <memory>
#include <string_view>
#include <utility>

namespace nuvik {

namespace {

constexpr std::string_view kValueDiscard = "\n;void 0";

struct TPendingScript {
    TScriptDone done;
};

TScriptResult ResultOf(WebKitWebView* view, GAsyncResult* result, bool& cancelled) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
    if (value) {
        g_object_unref(value);
    }
    if (!error) {
        return {};
    }
    std::unique_ptr<GError, decltype(&g_error_free)> owned(error, g_error_free);
    cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    // The script ran; only its value could not be handed back, and that value is not wanted.
    if (g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT)) {
        return {};
    }
    return {TScriptOutcome::Failed, error->message ? error->message : ""};
}

void OnScriptFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<TPendingScript> pending(static_cast<TPendingScript*>(data));
    bool cancelled = false;
    const TScriptResult outcome = ResultOf(WEBKIT_WEB_VIEW(source), result, cancelled);
    if (cancelled || !pending->done) {
        return;
    }
    try {
        pending->done(outcome);
    } catch (...) {
        // A completion handler's fault must not unwind through WebKit's C frames.
    }
}

}  // namespace

void RunPageScript(WebKitWebView* view, const std::string& script, GCancellable* cancellable,
                   TScriptDone done) {
    // When the text ends in a call with arguments, the view reports an undefined function as
    // "undefined is not a function" without its name; ending on a plain statement keeps the
    // page's own message ("Can't find variable: WS_...") and discards the value, as wanted.
    const std::string text = script + std::string(kValueDiscard);
    auto* pending = new TPendingScript{std::move(done)};
    webkit_web_view_evaluate_javascript(view, text.data(), static_cast<gssize>(text.size()),
                                        nullptr, nullptr, cancellable, OnScriptFinished, pending);
}

}  // namespace nuvik
