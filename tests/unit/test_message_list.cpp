/*
 * Tests TMessageList: adding copies of a message's fields, deleting by an exact id and by the id a
 * page sends back, bounds-checked item access, snapshots that outlive a clear, and use from
 * several threads at once. Every check reads the list through Walk, Snapshot, Count or Item, so
 * order and content are seen the way callers see them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "uErrors.h"
#include "uMessageList.h"

namespace nuvik {
namespace {

// Each field gets a distinct value so a copy check can spot any that was lost; JsonString stays
// the same whatever the id.
TJsonMsg MakeMsg(std::string id, std::string title = "t") {
    TJsonMsg msg;
    msg.MsgId = std::move(id);
    msg.SessionId = "sess";
    msg.MsgType = "notice";
    msg.Title = std::move(title);
    msg.Url = "http://example.invalid/x";
    msg.Contents = "line1\r\nline2";
    msg.JsonString = R"({"id":"x"})";
    return msg;
}

// Walk visits items in index order, so the result shows both content and order.
std::vector<std::string> Titles(const TMessageList& list) {
    std::vector<std::string> titles;
    list.Walk([&](int, const TMessageItem& item) { titles.push_back(item.Title); });
    return titles;
}

TEST(MessageList, AddJsonMsgAppendsCopyOfEveryField) {
    TMessageList list;
    // AddItem appends a blank item and returns its index, so the message added next lands at index
    // 1.
    EXPECT_EQ(list.AddItem(), 0);
    TJsonMsg msg = MakeMsg("m1", "제목");
    EXPECT_EQ(list.AddJsonMsg(msg), 1);
    // Changing the source after adding must not reach the stored item, showing the list keeps a
    // copy.
    msg.Title = "changed afterwards";

    ASSERT_EQ(list.Count(), 2);
    const TMessageItem item = list.Item(list.Count() - 1);
    EXPECT_EQ(item.MsgId, "m1");
    EXPECT_EQ(item.SessionId, "sess");
    EXPECT_EQ(item.MsgType, "notice");
    EXPECT_EQ(item.Title, "제목");
    EXPECT_EQ(item.Url, "http://example.invalid/x");
    EXPECT_EQ(item.Contents, "line1\r\nline2");
    EXPECT_EQ(item.JsonString, R"({"id":"x"})");
    EXPECT_EQ(list.Item(0).MsgId, "");
}

TEST(MessageList, DeleteByIdMatchesBytesExactly) {
    struct Case {
        const char* name;
        std::string id;
        std::vector<std::string> remaining;
    };
    // Stored ids x, dup, y, dup, "", dup, Dup for titles a to g; "dup" removes b, d and f, and no
    // case folding or trimming applies.
    const Case cases[] = {
        {"all three holders go, order kept", "dup", {"a", "c", "e", "g"}},
        {"empty id removes empty ids only", "", {"a", "b", "c", "d", "f", "g"}},
        {"letter case differs", "DUP", {"a", "b", "c", "d", "e", "f", "g"}},
        {"no trimming", "dup ", {"a", "b", "c", "d", "e", "f", "g"}},
        {"no match", "zzz", {"a", "b", "c", "d", "e", "f", "g"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageList list;
        list.AddJsonMsg(MakeMsg("x", "a"));
        list.AddJsonMsg(MakeMsg("dup", "b"));
        list.AddJsonMsg(MakeMsg("y", "c"));
        list.AddJsonMsg(MakeMsg("dup", "d"));
        list.AddJsonMsg(MakeMsg("", "e"));
        list.AddJsonMsg(MakeMsg("dup", "f"));
        list.AddJsonMsg(MakeMsg("Dup", "g"));
        list.DeleteById(c.id);
        EXPECT_EQ(Titles(list), c.remaining);
    }
}

TEST(MessageList, DeleteByPageIdFindsNumbersByValue) {
    struct Stored {
        std::string msgId;
        std::string number;  // MsgIdNumber
        std::string title;
    };
    // Each message has MsgId and MsgIdNumber; a page id is compared by numeric value to
    // MsgIdNumber and by exact text to MsgId.
    const std::vector<Stored> stored = {
        {"7", "7", "a"},
        {"\"15.50\"", "15.5", "b"},
        {"\"12345678901.00\"", "12345678901", "c"},
        {"abc", "", "d"},
        {"", "", "e"},
        {"\"100.00\"", "1e2", "f"},
        {"15.5", "", "g"},  // a string id
    };
    struct Case {
        std::string pageId;
        std::vector<std::string> remaining;
    };
    // For example, "7.0" equals 7 and "100" equals 1e2 by value; "15.5" removes b by number and g
    // by text, while "15.50" removes only b; "0x7" and " 7" match nothing.
    const Case cases[] = {
        {"7", {"b", "c", "d", "e", "f", "g"}},
        {"7.0", {"b", "c", "d", "e", "f", "g"}},
        // A string id and a number id of the same value are one id to a page.
        {"15.5", {"a", "c", "d", "e", "f"}},
        {"15.50", {"a", "c", "d", "e", "f", "g"}},
        {"\"15.50\"", {"a", "c", "d", "e", "f", "g"}},  // MsgId itself
        {"12345678901", {"a", "b", "d", "e", "f", "g"}},
        {"100", {"a", "b", "c", "d", "e", "g"}},
        {"abc", {"a", "b", "c", "e", "f", "g"}},
        {"", {"a", "b", "c", "d", "f", "g"}},
        {"0x7", {"a", "b", "c", "d", "e", "f", "g"}},
        {" 7", {"a", "b", "c", "d", "e", "f", "g"}},
        {"ABC", {"a", "b", "c", "d", "e", "f", "g"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageId);
        TMessageList list;
        for (const Stored& s : stored) {
            TJsonMsg msg = MakeMsg(s.msgId, s.title);
            msg.MsgIdNumber = s.number;
            list.AddJsonMsg(msg);
        }
        list.DeleteByPageId(c.pageId);
        EXPECT_EQ(Titles(list), c.remaining);
    }
}

TEST(MessageList, ItemOutsideRangeThrowsListError) {
    TMessageList list;
    list.AddItem();
    list.AddItem();
    // 2 is one past the end of a two-item list; each index must appear in the error text.
    for (const int index : {2, -1, 1000}) {
        try {
            list.Item(index);
            ADD_FAILURE() << "no error for " << index;
        } catch (const EListError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
}

TEST(MessageList, SnapshotAndClear) {
    TMessageList list;
    list.AddJsonMsg(MakeMsg("1", "old"));
    list.AddJsonMsg(MakeMsg("2", "new"));
    // A snapshot is a separate copy, so clearing the list leaves it intact.
    const std::vector<TMessageItem> snapshot = list.Snapshot();
    list.Clear();

    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(snapshot.size(), 2u);
    EXPECT_EQ(snapshot[0].Title, "old");
    EXPECT_EQ(snapshot[1].Title, "new");
}

// Run under the sanitizer build to catch races; here it checks that no add is lost and that a
// walk always sees a consistent list.
TEST(MessageList, ConcurrentAddsWalksAndDeletes) {
    constexpr int Writers = 4;
    constexpr int AddsPerWriter = 500;
    TMessageList list;
    std::atomic<bool> done{false};

    // One thread walks, deletes and reads the last item while four threads keep adding.
    std::thread reader([&] {
        while (!done.load()) {
            int expected = 0;
            // Indexes must run 0, 1, 2, … without gaps within each walk.
            list.Walk([&](int index, const TMessageItem&) { EXPECT_EQ(index, expected++); });
            list.DeleteById("drop");
            // Only this thread deletes, so the list cannot shrink between these two calls.
            const int count = list.Count();
            if (count > 0) {
                EXPECT_NO_THROW(list.Item(count - 1));
            }
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.emplace_back([&] {
            for (int i = 0; i < AddsPerWriter; ++i) {
                list.AddJsonMsg(MakeMsg(i % 2 == 0 ? "keep" : "drop"));
            }
        });
    }
    for (std::thread& t : writers) {
        t.join();
    }
    done = true;
    reader.join();
    // Removes the "drop" items added after the reader's last pass.
    list.DeleteById("drop");

    // Half of the 4 * 500 adds use the id "keep", so exactly 1000 remain.
    EXPECT_EQ(list.Count(), Writers * AddsPerWriter / 2);
    for (const TMessageItem& item : list.Snapshot()) {
        EXPECT_EQ(item.MsgId, "keep");
    }
}

}  // namespace
}  // namespace nuvik
