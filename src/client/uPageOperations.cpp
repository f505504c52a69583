// The controller's calls into its page.
#include <exception>

#include "uClientMain.h"
#include "uPageScripts.h"

namespace nuvik {

// Runs script in the page; when its outcome arrives, failed page calls are reported first and then
// after, if set, gets the same outcome. wrappedCalls is how many calls the script wraps, 0 for a
// plain call.
void TfrmClient::ExecPageScript(const std::string& script, int wrappedCalls,
                                std::function<void(const ScriptOutcome&)> after) {
    m_platform.Page.RunScript(script, [this, wrappedCalls, after = std::move(after)](
                                          const ScriptOutcome& outcome) {
        ReportScriptOutcome(outcome, wrappedCalls);
        if (after) {
            after(outcome);
        }
    });
}

// Shows one information box per failed call. A box that throws is caught inside the loop:
// LeaveTopmost runs, and the loop goes on to the next box.
void TfrmClient::ReportScriptOutcome(const ScriptOutcome& outcome, int wrappedCalls) {
    const int failed = FailedPageCalls(outcome, wrappedCalls);
    for (int i = 0; i < failed; ++i) {
        try {
            m_platform.Dialogs.ShowInformation(kTextScriptError);
        } catch (const std::exception&) {
            LeaveTopmost();
        }
    }
}

void TfrmClient::PageShowLoginLayout() {
    ExecPageScript(kScriptShowLoginLayout);
}

void TfrmClient::PageShowListLayout() {
    ExecPageScript(kScriptShowListLayout);
}

void TfrmClient::PageClearMessage() {
    ExecPageScript(kScriptClearMessage);
}

void TfrmClient::PageAddMessage(const std::string& jsonText) {
    ExecPageScript(AddMessageScript(jsonText));
}

void TfrmClient::PageShowLoginMessage(const std::string& text) {
    ExecPageScript(ShowLoginMessageScript(text));
}

}  // namespace nuvik
