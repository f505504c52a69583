/*
 * Builds the script texts the client runs in its page. Text becomes string literals escaped byte
 * by byte, and message JSON is parsed and written out again by the JSON library. Batches wrap each
 * call in its own try/catch and return how many calls threw, and FailedPageCalls turns a script's
 * outcome back into a count of failed calls. TPageCallBatch always holds its head, so Add appends
 * at once and TakeScript only closes the text.
 */
#include "uPageScripts.h"

#include <cstdio>
#include <exception>

#include "uJSON.h"
#include "uUtf8.h"

namespace nuvik {

namespace {

constexpr char32_t kLineSeparator = 0x2028;
constexpr char32_t kParagraphSeparator = 0x2029;
constexpr unsigned char kFirstPrintable = ' ';
constexpr unsigned char kDelete = 0x7F;

// A batch with one call X reads "(function(){var f=0;\ntry{X;}catch(e){f++;}\nreturn f;})()", and
// its value is the number of calls that threw.
constexpr std::string_view kBatchHead = "(function(){var f=0;\n";
constexpr std::string_view kCallHead = "try{";
constexpr std::string_view kCallTail = ";}catch(e){f++;}\n";
constexpr std::string_view kBatchTail = "return f;})()";

void AppendAsciiEscaped(std::string& literal, unsigned char c) {
    switch (c) {
        case '\\':
            literal += "\\\\";
            break;
        case '\'':
            literal += "\\'";
            break;
        case '"':
            literal += "\\\"";
            break;
        case '\n':
            literal += "\\n";
            break;
        case '\r':
            literal += "\\r";
            break;
        case '<':
            literal += "\\x3C";  // keeps "</script>" out of any markup
            break;
        default:
            // Other control bytes and DEL become \x and two upper-case hex digits, so a tab
            // becomes \x09. The five-byte buffer holds those four characters and the NUL.
            if (c < kFirstPrintable || c == kDelete) {
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                literal += escaped;
            } else {
                literal += static_cast<char>(c);
            }
    }
}

}  // namespace

int FailedPageCalls(const ScriptOutcome& outcome, int wrappedCalls) {
    switch (outcome.Kind) {
        case ScriptOutcome::TKind::NoDocument:
            return 0;
        case ScriptOutcome::TKind::Failed:
            return 1;
        case ScriptOutcome::TKind::Ran:
            break;
    }
    // A negative count gives 0, and a larger count is capped at wrappedCalls. So a plain call
    // (wrappedCalls 0) that ran never counts as failed.
    if (outcome.FailedCalls < 0) {
        return 0;
    }
    return outcome.FailedCalls < wrappedCalls ? outcome.FailedCalls : wrappedCalls;
}

std::string ScriptStringLiteral(std::string_view text) {
    std::string literal = "'";
    literal.reserve(text.size() + 2);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            AppendAsciiEscaped(literal, c);
            ++pos;
            continue;
        }
        // pos is not advanced on this path, so DecodeUtf8At must move it past the sequence it
        // decoded.
        const char32_t cp = DecodeUtf8At(text, pos);
        // U+2028 and U+2029 end a line inside script source.
        if (cp == kLineSeparator) {
            literal += "\\u2028";
        } else if (cp == kParagraphSeparator) {
            literal += "\\u2029";
        } else {
            AppendUtf8(literal, cp);
        }
    }
    return literal + "'";
}

std::string ShowLoginMessageScript(std::string_view text) {
    return "WS_ShowLoginMessage(" + ScriptStringLiteral(text) + ")";
}

std::string CompactMessageText(std::string_view jsonText) {
    try {
        return TJSONObject::parseText(jsonText)->toTextAsWritten();
    } catch (const std::exception&) {
        return kNoMessageText;
    }
}

std::string AddMessageScript(std::string_view jsonText) {
    return "WS_AddMessage(" + CompactMessageText(jsonText) + ")";
}

TPageCallBatch::TPageCallBatch(std::size_t reserveBytes) {
    m_script.reserve(reserveBytes + kBatchHead.size() + kBatchTail.size());
    m_script += kBatchHead;
}

void TPageCallBatch::Add(std::string_view call) {
    m_script += kCallHead;
    m_script += call;
    m_script += kCallTail;
    ++m_calls;
}

// The count is reset and the head written again, so the batch can be filled anew. m_script is
// cleared after the move because a moved-from string's contents are unspecified.
std::string TPageCallBatch::TakeScript() {
    m_script += kBatchTail;
    m_calls = 0;
    std::string script = std::move(m_script);
    m_script.clear();
    m_script += kBatchHead;
    return script;
}

}  // namespace nuvik
