// Runs script text in a page and reports how it went: a failure comes back with the page's error
// message; a numeric value the script yields comes back when asked for.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "uPageScriptHost.h"

namespace nuvik {

// Starts the script in view's main frame and returns at once; done runs on the main loop when the
// page has finished it. A cancelled run (its owner went away) calls nothing.
void RunPageScript(WebKitWebView* view, const std::string& script, GCancellable* cancellable,
                   TScriptDone done, TScriptValue value = TScriptValue::Discard);

}  // namespace nuvik
