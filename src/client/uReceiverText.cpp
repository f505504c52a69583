/*
 * Builds the receiver's texts: pushed bytes converted by the Encoding setting, a session-key
 * comparison that does not stop at the first difference, peer names cut to a fixed length, and the
 * log lines. Every line except the key-mismatch line puts the peer name in double quotes through
 * Quoted, and the connect and disconnect lines lead with the local time from TimeOfDayText. Texts
 * taken from the peer's message pass through LogMessageText before they enter a line, while the
 * peer name and the signed-in session key go in as given.
 */
#include "uReceiverText.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "uLog.h"
#include "uText.h"
#include "uUtf8.h"

namespace nuvik {

namespace {

// Each byte goes through AsciiUpper on its own, so "euc-kr" and "Euc-Kr" both become "EUC-KR".
std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = AsciiUpper(c);  // never the locale's rules: "euc-kr" must match in every language
    }
    return upper;
}

// The text is wrapped as it is: a quote inside it is not escaped.
std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

}  // namespace

std::string ConvertReceivedText(std::string_view bytes, std::string_view encodingSetting) {
    // Only case is folded, not blanks: "euc-kr" matches, but " EUC-KR" with a leading space does
    // not and its bytes come back unchanged.
    if (UpperAscii(encodingSetting) == kUtf8CleanedEncoding) {
        return CleanUtf8(bytes);
    }
    return std::string(bytes);
}

bool SessionKeysEqual(std::string_view expected, std::string_view received) {
    // Walk the longer length every time and fold every difference into one value, so neither
    // the position of the first difference nor a length mismatch ends the loop early.
    const std::size_t length = std::max(expected.size(), received.size());
    // Starting from the XOR of the lengths makes any length mismatch nonzero, and OR never clears
    // a bit, so the padding below cannot cancel it: "ab" against "abc" starts at 2 ^ 3 = 1 and
    // returns false.
    std::size_t difference = expected.size() ^ received.size();
    for (std::size_t i = 0; i < length; ++i) {
        // Past the end of the shorter key its byte counts as 0, so the loop never reads out of
        // range.
        const unsigned char a = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
        const unsigned char b = i < received.size() ? static_cast<unsigned char>(received[i]) : 0;
        difference |= static_cast<std::size_t>(a ^ b);
    }
    return difference == 0;
}

std::string TimeOfDayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct rather than a shared static one.
    localtime_r(&now, &local);
    char text[16];
    // "HH:MM:SS" needs 8 characters plus the NUL, well inside 16; if strftime ever returned 0 for
    // a text that did not fit, the result would be an empty string.
    const std::size_t length = std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return std::string(text, length);
}

std::string PeerNameOf(std::string_view address) {
    // substr takes at most kMaxPeerNameLength bytes and returns a shorter address whole; the cut
    // counts bytes, not characters.
    return std::string(address.substr(0, kMaxPeerNameLength));
}

std::string ConnectLine(std::string_view peer) {
    return TimeOfDayText() + " Connection from " + Quoted(peer);
}

std::string DisconnectLine(std::string_view peer) {
    return TimeOfDayText() + " Disconnect from " + Quoted(peer);
}

std::string KeyMismatchLine(std::string_view sessionKey, std::string_view messageKey) {
    std::string line = "Does not matched session-key of messge. :: Login=[";
    line += sessionKey;
    line += "], Message=[";
    // The key as the message gave it: any length, any bytes.
    line += LogMessageText(messageKey);
    line += "]";
    return line;
}

std::string TooLargeLine(std::string_view peer) {
    return "Message too large from " + Quoted(peer) + ": dropped";
}

std::string IdleLine(std::string_view peer) {
    return "Connection idle too long from " + Quoted(peer) + ": dropped";
}

std::string DeadlineLine(std::string_view peer) {
    return "Message not finished in time from " + Quoted(peer) + ": dropped";
}

std::string EvictedLine(std::string_view peer) {
    return "Too many connections, the longest open from " + Quoted(peer) +
           ": dropped to make room";
}

std::string PeerLimitLine(std::string_view peer) {
    return "Too many connections from " + Quoted(peer) + ": refused";
}

std::string ResetLine(std::string_view peer, std::size_t receivedBytes) {
    return "Connection reset from " + Quoted(peer) + " after " + std::to_string(receivedBytes) +
           " bytes: dropped";
}

std::string StoppedLine(std::string_view peer, std::size_t receivedBytes) {
    return "Receiver stopped while reading from " + Quoted(peer) + " after " +
           std::to_string(receivedBytes) + " bytes: dropped";
}

std::string NotUnderstoodLine(std::string_view peer, std::string_view reason,
                              std::string_view received) {
    // Both the reason and the received bytes get the same kLogDropExcerptBytes limit, so a long
    // message cannot make the line grow with it.
    return "Message not understood from " + Quoted(peer) + " (" +
           LogMessageText(reason, kLogDropExcerptBytes) +
           "): " + LogMessageText(received, kLogDropExcerptBytes);
}

}  // namespace nuvik
