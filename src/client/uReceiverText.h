// Text rules of the message receiver, kept apart from the sockets so they read plainly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nuvik {

// The Encoding setting value that marks pushed bytes as UTF-8 to be cleaned.
inline constexpr std::string_view kUtf8CleanedEncoding = "EUC-KR";
// A peer name is cut to this many characters (a dotted IPv4 address always fits).
inline constexpr std::size_t kMaxPeerNameLength = 20;

// The text a pushed message is decoded from. When encodingSetting, upper-cased but not trimmed,
// is "EUC-KR", the bytes are cut at the first NUL and invalid UTF-8 becomes U+FFFD; any other
// setting takes the bytes unchanged.
std::string ConvertReceivedText(std::string_view bytes, std::string_view encodingSetting);

// Byte-exact comparison whose running time does not depend on where the keys differ.
bool SessionKeysEqual(std::string_view expected, std::string_view received);

// The local time of day as "HH:MM:SS" on the 24-hour clock.
std::string TimeOfDayText();

// address cut to kMaxPeerNameLength characters.
std::string PeerNameOf(std::string_view address);

// The log lines of the receiver.
std::string ConnectLine(std::string_view peer);
std::string DisconnectLine(std::string_view peer);
std::string KeyMismatchLine(std::string_view sessionKey, std::string_view messageKey);
// Lines of messages dropped before they were handed over; each says why. Texts from the peer in
// them are escaped and cut (see uLog.h).
std::string TooLargeLine(std::string_view peer);
std::string IdleLine(std::string_view peer);
std::string DeadlineLine(std::string_view peer);
std::string EvictedLine(std::string_view peer);
std::string PeerLimitLine(std::string_view peer);
std::string ResetLine(std::string_view peer, std::size_t receivedBytes);
std::string StoppedLine(std::string_view peer, std::size_t receivedBytes);
std::string NotUnderstoodLine(std::string_view peer, std::string_view reason,
                              std::string_view received);

}  // namespace nuvik
