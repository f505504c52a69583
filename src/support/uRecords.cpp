/*
 * Turns received JSON text into message and sign-in records, normalising the line breaks of
 * message contents.
 */
#include "uRecords.h"

#include "uJSON.h"

namespace nuvik {

// Turns the two-character sequence backslash-n and bare newlines into CRLF and leaves existing
// CRLF pairs alone; e.g. "a" newline "b" becomes "a\r\nb", while "a\r\nb" is unchanged.
std::string NormaliseLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else if (c == '\n' && (out.empty() || out.back() != '\r')) {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

void DecodeJsonMsg(std::string_view text, TJsonMsg& msg) {
    const auto root = TJSONObject::parseText(text);
    msg.JsonString = std::string(text);
    msg.SessionId = root->getText("sessionId");
    msg.MsgId = root->getText("id");
    // The number token is kept only when the id was a JSON number, so DeleteByPageId can compare
    // it by value; for a string id it stays empty.
    const auto* idNumber = dynamic_cast<const JSONNumber*>(root->findValue("id"));
    msg.MsgIdNumber = idNumber != nullptr ? idNumber->token() : std::string();
    msg.MsgType = root->getText("type");
    msg.Title = root->getText("title");
    msg.Url = root->getText("url");
    msg.Contents = NormaliseLineBreaks(root->getText("contents"));
}

void DecodeLoginReply(std::string_view text, TLoginMsgRec& rec) {
    try {
        const auto root = TJSONObject::parseText(text);
        const TJSONObject& serviceMessage = root->getObject("result").getObject("serviceMessage");
        rec.ResultStatus = serviceMessage.getText("resultStatus");
        rec.ResultKey = serviceMessage.getText("resultKey");
    } catch (...) {
        // A reply that is not the expected shape is a failed sign-in; the caller sees empty fields.
    }
}

}  // namespace nuvik
