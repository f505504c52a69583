// Serves page calls on the "nuvik" URI scheme: decodes each request into a call, hands it to the
// dispatcher with the view that made it, and answers 200 with the text result or an error status
// with the failure's message (which page script throws as an Error).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "uBridgeCall.h"

namespace nuvik {

// Runs one call for the page in view; throws (nuvik::Exception or any std::exception) with the
// message the page should see.
using TBridgeDispatcher = std::string (*)(WebKitWebView* view, const TBridgeCall& call);

// Registers the scheme on context, once per context; later calls change nothing.
void RegisterBridgeScheme(WebKitWebContext* context, TBridgeDispatcher dispatcher);

}  // namespace nuvik
