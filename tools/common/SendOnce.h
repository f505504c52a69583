// One-shot delivery over TCP: connect, write every byte, close. This is the whole push protocol:
// the client never answers, and the end of the connection marks the end of the message.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "uErrors.h"

namespace nuvik {

inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{5000};
inline constexpr std::chrono::milliseconds kDefaultWriteTimeout{5000};

// The connection could not be made or the bytes could not be written; the message says which
// address and why.
class SendError : public Exception {
public:
    using Exception::Exception;
};

// host may be a name or a numeric address; every address it resolves to is tried in turn.
void SendOnce(const std::string& host, int port, std::string_view bytes,
              std::chrono::milliseconds connectTimeout = kDefaultConnectTimeout,
              std::chrono::milliseconds writeTimeout = kDefaultWriteTimeout);

}  // namespace nuvik
