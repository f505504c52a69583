// Runs script text in a page and reports how it went: a failure comes back with the page's error
// message; a numeric value the script yields comes back when asked for.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace nuvik {

enum class TScriptOutcome {
    Ok,
    Failed,      // the script threw, named something undefined, or did not parse
    NoDocument,  // the view has no page yet: nothing ran
};

struct TScriptResult {
    TScriptOutcome outcome = TScriptOutcome::Ok;
    std::string message;           // the error's message when Failed
    std::optional<double> number;  // the script's value, when kept and a number
};

// Discard: the script's value is dropped, and a failing call at the end of the text still names
// its function in the message. Keep: the value is read back (a batch of calls reports how many
// failed), at the price of a less telling message for an undefined function at the very end.
enum class TScriptValue { Discard, Keep };

using TScriptDone = std::function<void(const TScriptResult&)>;

// Starts the script in view's main frame and returns at once; done runs on the main loop when the
// page has finished it. A cancelled run (its owner went away) calls nothing.
void RunPageScript(WebKitWebView* view, const std::string& script, GCancellable* cancellable,
                   TScriptDone done, TScriptValue value = TScriptValue::Discard);

}  // namespace nuvik
