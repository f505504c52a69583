/*
 * Builds the JSON text of a push message and hands out message ids. The ids come from a
 * process-wide atomic counter seeded by the clock, so concurrent callers never get the same id.
 */
#include "PushMessage.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "uJSON.h"

namespace nuvik {

std::string BuildMessageText(const PushMessage& message) {
    TJSONObject root;
    root.put("sessionId", MakeString(message.sessionId));
    root.put("id", MakeString(message.id));
    root.put("type", MakeString(message.type));
    root.put("title", MakeString(message.title));
    root.put("url", MakeString(message.url));
    root.put("contents", MakeString(message.contents));
    return root.toText();
}

std::string NewMessageId() {
    static std::atomic<std::int64_t> last{0};
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    std::int64_t previous = last.load();
    std::int64_t next = 0;
    // If the clock has not moved past the last id, for example last 1000 and now 1000, the id
    // becomes 1001. A failed compare-exchange reloads the previous value and the choice is made
    // again.
    do {
        next = now > previous ? now : previous + 1;
    } while (!last.compare_exchange_weak(previous, next));
    return std::to_string(next);
}

}  // namespace nuvik
