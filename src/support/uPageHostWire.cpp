/*
 * Encodes and decodes the length-prefixed frames of the page host link. EncodeWireMessage sizes
 * the payload first and rejects it when over the frame or field limit, then writes the frame
 * length, the kind byte and each field's length and bytes. TWireReader gathers raw bytes through
 * Append, and Next peels off one complete frame at a time by advancing an offset; DecodePayload
 * splits that frame's payload into fields. RequireFields and WireNumber check decoded fields for
 * callers.
 */
#include "uPageHostWire.h"

#include <charconv>
#include <cstring>

namespace nuvik {

namespace {

constexpr std::size_t kLengthBytes = 4;

// Writes the low four bytes of length, least significant first; e.g. 300 becomes 2C 01 00 00.
void AppendLength(std::string& out, std::size_t length) {
    for (std::size_t i = 0; i < kLengthBytes; ++i) {
        out += static_cast<char>((length >> (8 * i)) & 0xFF);
    }
}

// The caller has checked that at least four bytes are there.
std::size_t ReadLength(std::string_view bytes) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < kLengthBytes; ++i) {
        length |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return length;
}

// Casting an arbitrary byte to TWireKind and switching over the named kinds rejects any byte that
// is not one of the listed letters.
bool KnownKind(char kind) {
    switch (static_cast<TWireKind>(kind)) {
        case TWireKind::Open:
        case TWireKind::Load:
        case TWireKind::Script:
        case TWireKind::Close:
        case TWireKind::Answer:
        case TWireKind::Committed:
        case TWireKind::Finished:
        case TWireKind::Terminated:
        case TWireKind::Link:
        case TWireKind::ShowList:
        case TWireKind::Call:
        case TWireKind::ScriptDone:
            return true;
    }
    return false;
}

TWireMessage DecodePayload(std::string_view payload) {
    if (payload.empty() || !KnownKind(payload[0])) {
        throw EWireError("page host message of unknown kind");
    }
    TWireMessage message;
    message.Kind = static_cast<TWireKind>(payload[0]);
    std::size_t pos = 1;
    while (pos < payload.size()) {
        // Fewer than four remaining bytes cannot hold a length, and the field count is capped
        // before each new field is added.
        if (payload.size() - pos < kLengthBytes || message.Fields.size() >= kWireMaxFields) {
            throw EWireError("malformed page host message");
        }
        const std::size_t length = ReadLength(payload.substr(pos));
        pos += kLengthBytes;
        // Compared against the remaining bytes rather than pos + length, so a huge length cannot
        // wrap around.
        if (length > payload.size() - pos) {
            throw EWireError("malformed page host message");
        }
        message.Fields.emplace_back(payload.substr(pos, length));
        pos += length;
    }
    return message;
}

}  // namespace

std::string EncodeWireMessage(TWireKind kind, const std::vector<std::string_view>& fields) {
    std::size_t payload = 1;
    for (std::string_view field : fields) {
        payload += kLengthBytes + field.size();
    }
    // payload counts the kind byte plus four length bytes per field; e.g. fields "ab" and "" give
    // 1 + 6 + 4 = 11, so the frame is 15 bytes.
    if (payload > kWireMaxFrameBytes || fields.size() > kWireMaxFields) {
        throw EWireError("page host message too large");
    }
    std::string frame;
    frame.reserve(kLengthBytes + payload);
    AppendLength(frame, payload);
    frame += static_cast<char>(kind);
    for (std::string_view field : fields) {
        AppendLength(frame, field.size());
        frame += field;
    }
    return frame;
}

void TWireReader::Append(std::string_view bytes) {
    // Consumed bytes are let go once they are the larger part, so a long stream stays bounded.
    if (m_offset > 0 && m_offset >= m_buffer.size() / 2) {
        m_buffer.erase(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(bytes);
}

std::optional<TWireMessage> TWireReader::Next() {
    const std::string_view pending = std::string_view(m_buffer).substr(m_offset);
    if (pending.size() < kLengthBytes) {
        return std::nullopt;
    }
    const std::size_t length = ReadLength(pending);
    // A zero length cannot hold a kind byte; it is rejected together with oversized lengths before
    // any wait for their bytes.
    if (length == 0 || length > kWireMaxFrameBytes) {
        throw EWireError("page host frame of " + std::to_string(length) + " bytes");
    }
    if (pending.size() - kLengthBytes < length) {
        return std::nullopt;
    }
    // The offset moves only after decoding succeeds, so a throw leaves the bad frame unconsumed.
    TWireMessage message = DecodePayload(pending.substr(kLengthBytes, length));
    m_offset += kLengthBytes + length;
    // Emptying the buffer as soon as everything is consumed keeps Append's compaction rare.
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }
    return message;
}

void RequireFields(const TWireMessage& message, std::size_t count) {
    if (message.Fields.size() < count) {
        throw EWireError("page host message with too few fields");
    }
}

std::uint64_t WireNumber(std::string_view field) {
    std::uint64_t value = 0;
    // For an unsigned target from_chars takes no sign and skips no spaces, and a value past 64
    // bits is an error; e.g. "42" passes, while "42x", "-1" and "" throw.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
        throw EWireError("page host message with a bad number");
    }
    return value;
}

}  // namespace nuvik
