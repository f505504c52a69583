// Serves page calls on the "nuvik" URI scheme: decodes each request into a call, hands it to the
// dispatcher with the view that made it, and answers 200 with the text result or an error status
// with the failure's message (which page script throws as an Error). The page waits for the answer;
// the program does not.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "uBridgeCall.h"

namespace nuvik {

// The answer to one page call, given once, now or later (the call may be answered by another
// process). One never given answers as a failure when the last holder lets go.
class TBridgeReply {
public:
    explicit TBridgeReply(WebKitURISchemeRequest* request);
    ~TBridgeReply();
    TBridgeReply(const TBridgeReply&) = delete;
    TBridgeReply& operator=(const TBridgeReply&) = delete;

    void Result(const std::string& text);
    // The page script throws message as an Error.
    void Failure(const std::string& message);
    bool Answered() const { return m_request == nullptr; }
    // Lets go of the request without answering (it was answered another way).
    void Forget();

private:
    WebKitURISchemeRequest* m_request;  // referenced until answered
};

// Starts one call for the page in view and answers it through reply, now or later; may throw
// (nuvik::Exception or any std::exception) with the message the page should see instead.
using TBridgeDispatcher = void (*)(WebKitWebView* view, const TBridgeCall& call,
                                   std::shared_ptr<TBridgeReply> reply);

// Registers the scheme on context, once per context; later calls change nothing.
void RegisterBridgeScheme(WebKitWebContext* context, TBridgeDispatcher dispatcher);

}  // namespace nuvik
