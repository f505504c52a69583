// The messages between the program and its page host process (the process that holds the web
// views). A frame is a 4-byte little-endian length and that many bytes of payload; the payload is
// a kind byte and text fields, each a 4-byte little-endian length and its bytes. No GTK here, so
// the decoding can be fed anything on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uErrors.h"

namespace nuvik {

enum class TWireKind : char {
    // program -> page host
    Open = 'O',    // form, X window id of the socket to plug into
    Load = 'L',    // form, page file
    Script = 'S',  // form, script id, "1" to keep the value, script text
    Close = 'X',   // form
    Answer = 'A',  // call id, "1" for a result or "0" for a failure, text
    // page host -> program
    Committed = 'C',   // form, address of the document now shown ("" when none)
    Finished = 'F',    // form: a load finished
    Terminated = 'T',  // form: the page's web process ended
    Link = 'N',        // form, http(s) address the page wanted to follow
    ShowList = 'V',    // form: the page followed the show-the-list address
    Call = 'K',        // call id, form, method, arguments...
    ScriptDone = 'R',  // script id, outcome ("0" ok, "1" failed, "2" no document), message, number
};

struct TWireMessage {
    TWireKind Kind = TWireKind::Close;
    std::vector<std::string> Fields;
};

// A page call may carry 32 MiB of arguments and a list script tens of MiB; anything larger is a
// fault, not a message.
inline constexpr std::size_t kWireMaxFrameBytes = 96u * 1024 * 1024;
inline constexpr std::size_t kWireMaxFields = 80;

class EWireError : public Exception {
public:
    using Exception::Exception;
};

std::string EncodeWireMessage(TWireKind kind, const std::vector<std::string_view>& fields);

// Collects bytes as they arrive and hands out whole messages in order.
class TWireReader {
public:
    void Append(std::string_view bytes);
    // The next whole message, or nothing while its bytes are still to come. Throws EWireError
    // for a frame that is too large or malformed; the stream cannot be trusted after that.
    std::optional<TWireMessage> Next();
    std::size_t Buffered() const { return m_buffer.size() - m_offset; }

private:
    std::string m_buffer;
    std::size_t m_offset = 0;
};

// A whole number field (ids, forms, window ids); EWireError for anything else.
std::uint64_t WireNumber(std::string_view field);
// EWireError unless message has at least count fields.
void RequireFields(const TWireMessage& message, std::size_t count);

}  // namespace nuvik
