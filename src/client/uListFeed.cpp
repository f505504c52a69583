/*
 * Sends store items to the page newest first, in parts: Start takes the items and emits the clear
 * and the first part, and NextChunk emits each further part until none are left. Each part lowers
 * m_left, so m_items[0, m_left) are the unsent ones. Each Start raises the fill number, and Cancel
 * or the last part drops the held items.
 */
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
    const std::size_t begin = PartBegin(m_firstChunk, kListScreenful);
    // The counted clear is used only when a later part follows; a list that fits in one part uses
    // the plain clear.
    batch.Add(begin > 0 ? ClearForFillScript(m_left) : std::string(kScriptClearMessage));
    AddFrom(batch, begin);
    return m_fill;
}

bool TListFeed::NextChunk(TPageCallBatch& batch) {
    if (m_left == 0) {
        return false;
    }
    AddFrom(batch, PartBegin(m_chunk, 1));
    return true;
}

void TListFeed::Cancel() {
    m_left = 0;
    m_items.clear();
    m_items.shrink_to_fit();
}

std::size_t TListFeed::PartBegin(std::size_t most, std::size_t least) const {
    std::size_t begin = m_left;
    std::size_t bytes = 0;
    // Example: 500 messages of 10 KiB with most 200 and least 20: 102 of them hold 1,044,480
    // bytes, under 1 MiB, so a 103rd is taken, reaching 1,054,720, and the part stops at 103.
    while (begin > 0 && m_left - begin < most && (bytes < kListPartBytes || m_left - begin < least)) {
        --begin;
        bytes += m_items[begin]->JsonString.size();
    }
    return begin;
}

void TListFeed::AddFrom(TPageCallBatch& batch, std::size_t begin) {
    std::size_t bytes = 0;
    for (std::size_t i = begin; i < m_left; ++i) {
        bytes += m_items[i]->JsonString.size() + kScriptBytesPerCall;
    }
    batch.Reserve(bytes);
    for (std::size_t i = m_left; i > begin; --i) {
        batch.Add(AddMessageScript(m_items[i - 1]->JsonString));
    }
    m_left = begin;
    if (m_left == 0) {
        Cancel();  // everything sent: the store's items are not held any longer
    }
}

}  // namespace nuvik
