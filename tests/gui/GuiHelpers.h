// Helpers for tests that drive real web views: a main-loop spinner with a deadline, script
// evaluation that hands back the value, page files in a temporary folder, and a recording client.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "uWebExternal.h"

namespace nuvik::test {

inline constexpr std::chrono::milliseconds kGuiDeadline{15000};

// Runs the main loop until done() holds or the deadline passes; returns done().
bool SpinUntil(const std::function<bool()>& done,
               std::chrono::milliseconds deadline = kGuiDeadline);
// Runs the main loop for a while (to let something that should not happen have its chance).
void SpinFor(std::chrono::milliseconds period);

struct TEvalResult {
    bool finished = false;
    bool ok = false;
    std::string value;  // the value as text when ok, the error's message otherwise
};

// Evaluates script in view's page and waits for its value.
TEvalResult EvalInPage(WebKitWebView* view, const std::string& script);

// Writes page files into folder: page.html (with the pages' content policy, its script page.js
// and a set of links), other.html.
void WritePages(const std::filesystem::path& folder);

// The client as the bridge sees it: records every call and answers a few names.
class FakeExternal : public IWebExternal {
public:
    struct TCall {
        std::string method;
        std::vector<std::string> args;
        TFormId caller;
    };

    std::string Invoke(std::string_view method, const std::vector<std::string>& args,
                       TFormId caller) override;

    std::vector<TCall> calls;
    int messageCounter = 0;
    std::function<void()> duringCall;  // runs inside every call, before it answers
};

}  // namespace nuvik::test
