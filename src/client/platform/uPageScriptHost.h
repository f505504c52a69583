// A place to run script text in a page, as a window's page host offers it: in this process or
// in the page host process.
#pragma once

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

class IPageScriptHost {
public:
    virtual ~IPageScriptHost() = default;
    // Runs script in the page; done gets Ok, Failed with the page's error message, or NoDocument
    // (reported before this returns; nothing ran). Not called if the host goes first.
    virtual void RunScript(const std::string& script, TScriptDone done,
                           TScriptValue value = TScriptValue::Discard) = 0;
};

}  // namespace nuvik
