/*
 * Keeps accepted messages as shared, immutable items in arrival order behind one mutex. New items
 * are built before the lock is taken, and only the append runs under it. Deletions filter in place
 * with erase_if, so later items move down and any index handed out earlier can shift. Readers can
 * copy items out (Item, Snapshot), share the pointers (Items, Newest) or visit them under the lock
 * (Walk).
 */
#include "uMessageList.h"

#include <algorithm>
#include <optional>
#include <string>

#include "uErrors.h"
#include "uJSON.h"

namespace nuvik {

namespace {

// Copies every field of the record, including the raw JSON text and the numeric id token, into a
// new item that is held as const from then on.
std::shared_ptr<const TMessageItem> ItemFromJsonMsg(const TJsonMsg& msg) {
    auto item = std::make_shared<TMessageItem>();
    item->MsgId = msg.MsgId;
    item->MsgType = msg.MsgType;
    item->Title = msg.Title;
    item->Contents = msg.Contents;
    item->Url = msg.Url;
    item->SessionId = msg.SessionId;
    item->JsonString = msg.JsonString;
    item->MsgIdNumber = msg.MsgIdNumber;
    return item;
}

// Items whose id was a JSON string carry an empty MsgIdNumber and so never match by value, only by
// their text.
bool IsNumberId(const TMessageItem& item, double pageNumber) {
    if (item.MsgIdNumber.empty()) {
        return false;
    }
    const std::optional<double> number = ReadDecimalNumber(item.MsgIdNumber);
    return number && *number == pageNumber;
}

}  // namespace

int TMessageList::AddItem() {
    std::lock_guard lock(m_mutex);
    m_items.push_back(std::make_shared<const TMessageItem>());
    // The returned position stays valid only until a delete removes an earlier item.
    return static_cast<int>(m_items.size()) - 1;
}

int TMessageList::AddJsonMsg(const TJsonMsg& msg) {
    // Built before the lock, so copying the strings does not hold up the other thread.
    std::shared_ptr<const TMessageItem> item = ItemFromJsonMsg(msg);
    std::lock_guard lock(m_mutex);
    m_items.push_back(std::move(item));
    return static_cast<int>(m_items.size()) - 1;
}

void TMessageList::DeleteById(std::string_view id) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_items, [id](const std::shared_ptr<const TMessageItem>& item) {
        return item->MsgId == id;
    });
}

std::vector<std::string> TMessageList::DeleteByPageId(std::string_view pageId) {
    // Read once, outside the lock; when pageId is not a number only the exact MsgId comparison
    // applies.
    const std::optional<double> pageNumber = ReadDecimalNumber(pageId);
    std::vector<std::string> removed;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_items, [&](const std::shared_ptr<const TMessageItem>& shared) {
        const TMessageItem& item = *shared;
        const bool named = item.MsgId == pageId || (pageNumber && IsNumberId(item, *pageNumber));
        // Several items can share one id; each removed id is reported once, in the order it was
        // first met.
        if (named && std::find(removed.begin(), removed.end(), item.MsgId) == removed.end()) {
            removed.push_back(item.MsgId);
        }
        return named;
    });
    return removed;
}

int TMessageList::Count() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_items.size());
}

TMessageItem TMessageList::Item(int index) const {
    std::lock_guard lock(m_mutex);
    // Checked under the same lock as the read, so a delete on another thread cannot shrink the
    // list between the check and the access.
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) {
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    return *m_items[static_cast<std::size_t>(index)];
}

std::vector<TMessageItem> TMessageList::Snapshot() const {
    std::lock_guard lock(m_mutex);
    std::vector<TMessageItem> copy;
    copy.reserve(m_items.size());
    for (const auto& item : m_items) {
        copy.push_back(*item);
    }
    return copy;
}

std::vector<std::shared_ptr<const TMessageItem>> TMessageList::Items() const {
    std::lock_guard lock(m_mutex);
    // Copies only the pointer vector; the shared items stay readable after later deletes or a
    // Clear.
    return m_items;
}

std::shared_ptr<const TMessageItem> TMessageList::Newest() const {
    std::lock_guard lock(m_mutex);
    return m_items.empty() ? nullptr : m_items.back();
}

void TMessageList::Walk(const std::function<void(int index, const TMessageItem&)>& visit) const {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        visit(static_cast<int>(i), *m_items[i]);
    }
}

void TMessageList::Clear() {
    std::lock_guard lock(m_mutex);
    m_items.clear();
}

}  // namespace nuvik
