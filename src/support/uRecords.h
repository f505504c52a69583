// The records the client decodes from the server's JSON texts, and the sign-in state it shares
// between the main thread and the receiver's I/O thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "uUtf8.h"

namespace nuvik {

// One pushed notification message.
struct TJsonMsg {
    std::string MsgId;
    std::string SessionId;
    std::string MsgType;
    std::string Title;
    std::string Url;
    std::string Contents;    // line breaks normalised to CR LF
    std::string JsonString;  // the text exactly as received and parsed
    // When "id" is a number: its token as received ("15.5", "12345678901"), which pages see where
    // MsgId holds the model's text ("15.50" in double quotes). Empty for any other kind of id.
    std::string MsgIdNumber;
};

// One sign-in reply.
struct TLoginMsgRec {
    std::string ResultStatus;
    std::string ResultKey;
};

// The credentials of the last failed automatic sign-in.
struct TOldUserInfo {
    std::string LoginId;
    std::string Password;
};

// A text that one thread replaces while another reads it: every reader sees a whole value, old
// or new, never a mixture.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string text) : m_value(std::move(text)) {}
    SharedText(const SharedText& other) : m_value(other.get()) {}
    SharedText& operator=(const SharedText& other) {
        set(other.get());
        return *this;
    }
    SharedText& operator=(std::string text) {
        set(std::move(text));
        return *this;
    }

    std::string get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(std::string text) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(text);
    }
    operator std::string() const { return get(); }
    bool operator==(std::string_view other) const { return get() == other; }

private:
    mutable std::mutex m_mutex;
    std::string m_value;
};

// The process-wide sign-in state. SessionKey is read by the receiver's I/O thread.
struct TLoginInfo {
    std::string LoginId;
    std::string Password;  // percent-encoded while a sign-in request is being built
    SharedText SessionKey;
    std::string AppVersion;
};

// Parses text and fills msg. Throws the JSON model's errors (ParseException for malformed text,
// NoSuchElementException for a missing member, EConvertError for a bad escape); JsonString is
// set as soon as the parse succeeded.
void DecodeJsonMsg(std::string_view text, TJsonMsg& msg);

// Fills rec from a sign-in reply; never throws. Fields it did not get to keep their values.
void DecodeLoginReply(std::string_view text, TLoginMsgRec& rec);

// "\n" (backslash, n) and a bare LF become CR LF; an existing CR LF stays one CR LF.
std::string NormaliseLineBreaks(std::string_view text);

}  // namespace nuvik
