#include "uListFeed.h"

#include <algorithm>
#include <string>

#include "uPageScripts.h"

namespace nuvik {

namespace {

// Script bytes per stored message beyond its JSON text: the call and its try/catch.
constexpr std::size_t kScriptBytesPerCall = 48;

}  // namespace

std::string ClearForFillScript(std::size_t expected) {
    return "WS_ClearMessage(" + std::to_string(expected) + ")";
}

TListFeed::TListFeed(std::size_t firstChunk, std::size_t chunk)
    : m_firstChunk(std::max<std::size_t>(firstChunk, 1)), m_chunk(std::max<std::size_t>(chunk, 1)) {}

unsigned TListFeed::Start(TPageCallBatch& batch,
                          std::vector<std::shared_ptr<const TMessageItem>> items) {
    ++m_fill;
    m_items = std::move(items);
    m_left = m_items.size();
    batch.Add(m_left > m_firstChunk ? ClearForFillScript(m_left) : std::string(kScriptClearMessage));
    AddNewest(batch, m_firstChunk);
    return m_fill;
}

bool TListFeed::NextChunk(TPageCallBatch& batch) {
    if (m_left == 0) {
        return false;
    }
    AddNewest(batch, m_chunk);
    return true;
}

void TListFeed::Cancel() {
    m_left = 0;
    m_items.clear();
    m_items.shrink_to_fit();
}

void TListFeed::AddNewest(TPageCallBatch& batch, std::size_t count) {
    const std::size_t end = m_left;
    const std::size_t begin = end - std::min(count, end);
    std::size_t bytes = 0;
    for (std::size_t i = begin; i < end; ++i) {
        bytes += m_items[i]->JsonString.size() + kScriptBytesPerCall;
    }
    batch.Reserve(bytes);
    for (std::size_t i = end; i > begin; --i) {
        batch.Add(AddMessageScript(m_items[i - 1]->JsonString));
    }
    m_left = begin;
    if (m_left == 0) {
        Cancel();  // everything sent: the store's items are not held any longer
    }
}

}  // namespace nuvik
