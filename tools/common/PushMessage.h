// The notification message the server pushes to a signed-in client, one per connection.
#pragma once

#include <string>

namespace nuvik {

struct PushMessage {
    std::string sessionId;
    std::string id;
    std::string type;
    std::string title;
    std::string url;
    std::string contents;
};

// The message as one compact JSON object, members in the order the client reads them. Every
// value is a JSON string; non-ASCII text is written as \u escapes, so the bytes are plain ASCII.
std::string BuildMessageText(const PushMessage& message);

// A fresh message identifier: decimal milliseconds since the epoch, strictly increasing within
// the process, so ids stay unique across restarts and sort in sending order.
std::string NewMessageId();

}  // namespace nuvik
