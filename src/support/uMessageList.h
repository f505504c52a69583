// The arrival-ordered store of accepted messages. Every operation takes the store's lock, so the
// receiver's thread and the main thread can use it together; a walk over several items runs under
// one lock through Walk() or works on a Snapshot().
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "uRecords.h"

namespace nuvik {

struct TMessageItem {
    std::string SessionId;
    std::string MsgType;
    std::string Title;
    std::string Url;
    std::string Contents;
    std::string JsonString;
    std::string MsgId;
    std::string MsgIdNumber;  // see TJsonMsg
};

class TMessageList {
public:
    TMessageList() = default;
    TMessageList(const TMessageList&) = delete;
    TMessageList& operator=(const TMessageList&) = delete;

    // Appends an empty item and returns its position.
    int AddItem();
    // Appends a copy of the record's seven fields; returns the new item's position.
    int AddJsonMsg(const TJsonMsg& msg);
    // Removes every item whose MsgId equals id byte for byte.
    void DeleteById(std::string_view id);
    // Removes every item that a page names by pageId: those whose MsgId equals it byte for byte,
    // and those whose id was a number of the same value as pageId read as a number (a page holds
    // 15.5 where MsgId holds "15.50" in double quotes). Returns the MsgIds it removed.
    std::vector<std::string> DeleteByPageId(std::string_view pageId);

    int Count() const;
    // A copy of the item at index; throws EListError "List index out of bounds (%d)".
    TMessageItem Item(int index) const;
    // A copy of every item, oldest first.
    std::vector<TMessageItem> Snapshot() const;
    // Every item, oldest first, shared with the store rather than copied: a stored message is
    // held once however many readers keep it.
    std::vector<std::shared_ptr<const TMessageItem>> Items() const;
    // The newest item, shared with the store; null when the store is empty.
    std::shared_ptr<const TMessageItem> Newest() const;
    // Calls visit for each item, oldest first, holding the lock for the whole walk. visit must not
    // call back into the list.
    void Walk(const std::function<void(int index, const TMessageItem&)>& visit) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<const TMessageItem>> m_items;
};

}  // namespace nuvik
