// The page shown in the client window, as the controller sees it: a place to run script text.
#pragma once

#include <functional>
#include <string>

namespace nuvik {

// How a script run in the page ended.
struct ScriptOutcome {
    enum class TKind {
        NoDocument,  // the page has no document yet: nothing ran
        Ran,         // the script ran to its end
        Failed,      // the script failed as a whole (syntax error, uncaught exception, ...)
    };
    TKind Kind = TKind::Ran;
    // For Ran: the script's value when it is a whole number, else 0. Scripts that wrap several
    // page calls each in its own try/catch yield the number of calls that threw.
    int FailedCalls = 0;
    std::string Message;  // for Failed: the page's error message

    static ScriptOutcome NoDocument() { return {TKind::NoDocument, 0, {}}; }
    static ScriptOutcome Ran(int failedCalls = 0) { return {TKind::Ran, failedCalls, {}}; }
    static ScriptOutcome Failed(std::string message) {
        return {TKind::Failed, 0, std::move(message)};
    }
};

class IClientPage {
public:
    virtual ~IClientPage() = default;
    // Runs script in the page and calls done once with the outcome, on the main thread, possibly
    // before RunScript returns. A page that cannot be reached at all throws instead.
    virtual void RunScript(const std::string& script, std::function<void(ScriptOutcome)> done) = 0;
};

}  // namespace nuvik
