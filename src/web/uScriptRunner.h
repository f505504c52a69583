// Runs script text in a page and reports how it went: the value the script yields is dropped, a
// failure comes back with the page's error message.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace nuvik {

enum class TScriptOutcome {
    Ok,
    Failed,      // the script threw, named something undefined, or did not parse
    NoDocument,  // the view has no page yet: nothing ran
};

struct TScriptResult {
    TScriptOutcome outcome = TScriptOutcome::Ok;
    std::string message;  // the error's message when Failed
};

using TScriptDone = std::function<void(const TScriptResult&)>;

// Starts the script in view's main frame and returns at once; done runs on the main loop when the
// page has finished it. A cancelled run (its owner went away) calls nothing.
void RunPageScript(WebKitWebView* view, const std::string& script, GCancellable* cancellable,
                   TScriptDone done);

}  // namespace nuvik
