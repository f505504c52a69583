// The page's list filled from the store newest first, in pieces: the first screenfuls go with the
// clear in one small script, so that the list paints at once, and the rest follow in chunks that
// the main loop sends one after another. The feed holds the store's items themselves (shared, not
// copied) until they have been sent.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "uMessageList.h"

namespace nuvik {

class TPageCallBatch;

// Messages that go with the clear: several screenfuls, small enough to paint at once.
inline constexpr std::size_t kListFirstChunk = 200;
// Messages per later chunk: large enough to fill 25,000 in a dozen steps, small enough that the
// page stays responsive while it takes one.
inline constexpr std::size_t kListChunk = 2000;
// Long messages end a part early, once it holds this many bytes of message text: no part grows
// with the messages' size. The first part still holds a screenful however long they are.
inline constexpr std::size_t kListPartBytes = 1 << 20;
inline constexpr std::size_t kListScreenful = 20;

// The page call that starts a fill of expected messages: the page keeps the list's full height
// while they arrive, so a view scrolled down stays where it is. kScriptClearMessage when the whole
// list goes in one script.
std::string ClearForFillScript(std::size_t expected);

class TListFeed {
public:
    explicit TListFeed(std::size_t firstChunk = kListFirstChunk, std::size_t chunk = kListChunk);

    // Starts a fill of items (oldest first, as the store holds them): the clear and the newest
    // messages go into batch; the rest waits for NextChunk. Any fill still pending is dropped.
    // Returns the fill's number, which names it to ChunkSent.
    unsigned Start(TPageCallBatch& batch, std::vector<std::shared_ptr<const TMessageItem>> items);
    // The next older messages into batch; false when nothing was left.
    bool NextChunk(TPageCallBatch& batch);
    // Drops what was not sent yet.
    void Cancel();

    // Messages not sent yet.
    bool Pending() const { return m_left > 0; }
    std::size_t Left() const { return m_left; }
    // The fill now under way (or last finished); a chunk of an earlier fill is stale.
    unsigned Current() const { return m_fill; }

private:
    // Where the next part starts: at most `most` messages, fewer once they hold kListPartBytes,
    // but never fewer than least.
    std::size_t PartBegin(std::size_t most, std::size_t least) const;
    // The messages from begin up to the oldest not sent yet, newest first.
    void AddFrom(TPageCallBatch& batch, std::size_t begin);

    std::size_t m_firstChunk;
    std::size_t m_chunk;
    std::vector<std::shared_ptr<const TMessageItem>> m_items;
    std::size_t m_left = 0;  // m_items[0, m_left) are still to be sent, the newest of them last
    unsigned m_fill = 0;
};

}  // namespace nuvik
