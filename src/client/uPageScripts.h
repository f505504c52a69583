// The script texts the client runs in its page. Every text the client inserts into a script goes
// in as a literal that evaluates back to that text or object, so no stored message or status text
// can make a script do more than the one page call it is built for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "uClientPage.h"

namespace nuvik {

inline constexpr const char* kScriptShowListLayout = "WS_ShowListLayout()";
inline constexpr const char* kScriptShowLoginLayout = "WS_ShowLoginLayout()";
inline constexpr const char* kScriptClearMessage = "WS_ClearMessage()";
// What a page receives for a stored text that is no JSON object (and GetMessage with no message).
inline constexpr const char* kNoMessageText = "null";

inline constexpr const char* kTextScriptError = "Error running JavaScript";

// How many page calls failed in a script that wraps wrappedCalls calls (0: a single plain call):
// none when nothing ran, one when the script failed as a whole, else the count the script
// reported, never more than it wraps.
int FailedPageCalls(const ScriptOutcome& outcome, int wrappedCalls);

// text as a single-quoted script string literal that evaluates back to text, whatever it holds;
// an invalid UTF-8 sequence becomes U+FFFD.
std::string ScriptStringLiteral(std::string_view text);

// The page call that shows text as the sign-in status line.
std::string ShowLoginMessageScript(std::string_view text);

// A stored message's JSON text in its strict, compact form: parsed and written out again, so the
// result is plain data even where the received text was lenient (bare words, comments). Numbers
// keep the tokens they were received with when those are JSON numbers, so an id or a price reaches
// the page unchanged. A text that does not parse as an object gives kNoMessageText.
std::string CompactMessageText(std::string_view jsonText);

// "WS_AddMessage(" + CompactMessageText(jsonText) + ")".
std::string AddMessageScript(std::string_view jsonText);

// Several page calls as one script text. Each call runs inside its own try/catch, so one that
// throws does not stop the ones after it; the script's value is the number of calls that threw.
class TPageCallBatch {
public:
    // reserveBytes: a guess of the whole script's size, to build it without regrowing.
    explicit TPageCallBatch(std::size_t reserveBytes = 0);
    // call: a call expression built by the functions above.
    void Add(std::string_view call);
    // Room for about bytes more of calls.
    void Reserve(std::size_t bytes) { m_script.reserve(m_script.size() + bytes); }
    int CallCount() const { return m_calls; }
    // The finished script; the batch is left empty.
    std::string TakeScript();

private:
    std::string m_script;
    int m_calls = 0;
};

}  // namespace nuvik
