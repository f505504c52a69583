// The program's link with its page host process, over the wire format both ends share: pages,
// script runs, forwarded page calls, and a page host that goes away.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "uErrors.h"
#include "uPageHostLink.h"
#include "uPageHostWire.h"

namespace nuvik {
namespace {

// Encodes with the same EncodeWireMessage the link uses, so the tests speak the link's own format.
std::string Frame(TWireKind kind, const std::vector<std::string_view>& fields) {
    return EncodeWireMessage(kind, fields);
}

// Builds a frame by hand: the payload length as four bytes, lowest first, then the payload, so a
// one-byte payload is 01 00 00 00 followed by that byte. Tests use it for frames the encoder would
// never produce.
std::string RawFrame(std::string payload) {
    std::string frame;
    for (int i = 0; i < 4; ++i) {
        frame += static_cast<char>((payload.size() >> (8 * i)) & 0xFF);
    }
    return frame + payload;
}

// One stream holds a field with a NUL, non-ASCII text, an empty field, a 300000-byte field and a
// message with no fields. Fed whole or in pieces of 1, 4 or 4099 bytes, it must decode to the same
// messages and leave nothing buffered.
TEST(PageHostWire, MessagesSurviveAnySplitOfTheStream) {
    const std::string nul("a\0b", 3);
    const std::string big(300000, 'x');
    const std::vector<TWireMessage> sent{
        {TWireKind::Call, {"7", "2", "GetMessage", "", nul, "한글"}},
        {TWireKind::Finished, {"2"}},
        {TWireKind::Script, {"2", "9", "1", big}},
        {TWireKind::Committed, {}},
    };
    std::string stream;
    for (const TWireMessage& message : sent) {
        stream += Frame(message.Kind, std::vector<std::string_view>(message.Fields.begin(),
                                                                    message.Fields.end()));
    }
    for (const std::size_t piece :
         {stream.size(), std::size_t{1}, std::size_t{4}, std::size_t{4099}}) {
        TWireReader reader;
        std::vector<TWireMessage> got;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.Append(std::string_view(stream).substr(at, piece));
            // Next yields nothing until a whole frame is buffered, so the reader is drained after
            // every piece.
            while (std::optional<TWireMessage> message = reader.Next()) {
                got.push_back(*message);
            }
        }
        ASSERT_EQ(got.size(), sent.size()) << "pieces of " << piece;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(got[i].Kind, sent[i].Kind);
            EXPECT_EQ(got[i].Fields, sent[i].Fields);
        }
        EXPECT_EQ(reader.Buffered(), 0u);
    }
}

// Each bad frame must make Next throw EWireError: an empty payload, an unknown kind byte, a field
// whose length of 5 runs past the 2 bytes left, a field length with only 2 of its 4 bytes, and a
// length prefix so large that it is refused from the header alone.
TEST(PageHostWire, BrokenFramesAreRefusedNotGuessed) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty frame", RawFrame("")},
        {"unknown kind", RawFrame("Z")},
        {"field longer than its frame", RawFrame(std::string("F\x05\0\0\0ab", 7))},
        {"field length cut short", RawFrame(std::string("F\x01\0", 3))},
        {"frame over the limit", std::string("\xff\xff\xff\x7f", 4)},
    };
    for (const auto& c : cases) {
        TWireReader reader;
        reader.Append(c.bytes);
        EXPECT_THROW(reader.Next(), EWireError) << c.what;
    }
    // WireNumber accepts only a nonempty run of decimal digits and takes values beyond 32 bits:
    // 4294967297 is 2 to the 32nd plus 1.
    EXPECT_THROW(WireNumber("12a"), EWireError);
    EXPECT_THROW(WireNumber(""), EWireError);
    EXPECT_EQ(WireNumber("4294967297"), 4294967297u);
}

// A scripting object that records each call and runs onInvoke inside it, so a test can inspect or
// change the link while a call is being answered; the method Fail throws, and any other method
// returns "result of" plus its name.
class TRecordingExternal : public IWebExternal {
public:
    std::string Invoke(std::string_view method, const std::vector<std::string>& args,
                       TFormId caller) override {
        calls.push_back({std::string(method), args, caller});
        if (onInvoke) {
            onInvoke();
        }
        if (method == "Fail") {
            throw Exception("no such thing");
        }
        return "result of " + std::string(method);
    }
    struct TCall {
        std::string method;
        std::vector<std::string> args;
        TFormId caller;
    };
    std::vector<TCall> calls;
    std::function<void()> onInvoke;
};

// The page host's end: what the link sent, decoded.
class PageHostLinkTest : public ::testing::Test {
protected:
    // Every frame the link sends is fed into toHost and every log line into logged; HostStarted is
    // called first, so each test begins with a running host.
    PageHostLinkTest()
        : link([this](std::string frame) { toHost.Append(frame); },
               [this](std::string_view text) { logged.emplace_back(text); }) {
        link.HostStarted();
    }

    // Drains every whole message sent so far, so each call returns only what came after the
    // previous one.
    std::vector<TWireMessage> Sent() {
        std::vector<TWireMessage> messages;
        while (std::optional<TWireMessage> message = toHost.Next()) {
            messages.push_back(*message);
        }
        return messages;
    }

    void FromHost(TWireKind kind, const std::vector<std::string_view>& fields) {
        ASSERT_TRUE(link.Received(Frame(kind, fields)));
    }

    // Opens the client page and answers for the host with a committed and then a finished load for
    // page id 2, the id the link gives the first page it opens. It then discards the Open and Load
    // frames, so a test sees only its own traffic.
    std::unique_ptr<TRemotePage> OpenClientPage() {
        auto page = link.Open(TFormId::frmClient, 4242, external);
        page->LoadPage("/pages/main.html");
        FromHost(TWireKind::Committed, {"2", "file:///pages/main.html"});
        FromHost(TWireKind::Finished, {"2"});
        Sent();
        return page;
    }

    TRecordingExternal external;
    TWireReader toHost;
    std::vector<std::string> logged;
    // Declared last, so toHost, logged and external already exist when the link is built.
    TPageHostLink link;
};

// Open carries the page id and the handle given to Open, and Load carries the page id and the
// path. A script frame holds the page id, the script id, a keep flag that is 1 for
// TScriptValue::Keep and 0 otherwise, and then the text.
TEST_F(PageHostLinkTest, PageIsOpenedLoadedAndRunsScriptsOnlyWithADocument) {
    auto page = link.Open(TFormId::frmClient, 4242, external);
    page->LoadPage("/pages/main.html");
    std::vector<TWireMessage> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Kind, TWireKind::Open);
    EXPECT_EQ(sent[0].Fields, (std::vector<std::string>{"2", "4242"}));
    EXPECT_EQ(sent[1].Kind, TWireKind::Load);
    EXPECT_EQ(sent[1].Fields, (std::vector<std::string>{"2", "/pages/main.html"}));

    // No document yet: nothing is sent, and the outcome is known at once.
    std::optional<TScriptResult> early;
    // Before a finished load, RunScript reports NoDocument at once, from inside the call.
    page->RunScript("WS_ClearMessage()", [&](const TScriptResult& r) { early = r; });
    ASSERT_TRUE(early);
    EXPECT_EQ(early->outcome, TScriptOutcome::NoDocument);
    EXPECT_TRUE(Sent().empty());

    int loads = 0;
    page->SetLoadFinishedHandler([&] { ++loads; });
    FromHost(TWireKind::Committed, {"2", "about:blank"});
    EXPECT_FALSE(page->HasDocument());
    FromHost(TWireKind::Committed, {"2", "file:///pages/main.html"});
    EXPECT_FALSE(page->HasDocument()) << "still loading: its functions may not be there yet";
    bool loadedWhenTold = false;
    // Replacing the handler leaves only the new one, and it already sees a document when it runs.
    page->SetLoadFinishedHandler([&] {
        ++loads;
        loadedWhenTold = page->HasDocument();
    });
    FromHost(TWireKind::Finished, {"2"});
    EXPECT_TRUE(page->HasDocument());
    EXPECT_TRUE(loadedWhenTold);
    EXPECT_EQ(loads, 1);

    std::vector<TScriptResult> results;
    page->RunScript(
        "1+1", [&](const TScriptResult& r) { results.push_back(r); }, TScriptValue::Keep);
    page->RunScript("boom()", [&](const TScriptResult& r) { results.push_back(r); });
    sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Fields[2], "1");
    EXPECT_EQ(sent[0].Fields[3], "1+1");
    EXPECT_EQ(sent[1].Fields[2], "0");
    // Outcomes come back by id, in whatever order the host finishes them.
    FromHost(TWireKind::ScriptDone, {sent[1].Fields[1], "1", "boom is not defined", ""});
    FromHost(TWireKind::ScriptDone, {sent[0].Fields[1], "0", "", "2"});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, TScriptOutcome::Failed);
    EXPECT_EQ(results[0].message, "boom is not defined");
    EXPECT_FALSE(results[0].number);
    EXPECT_EQ(results[1].outcome, TScriptOutcome::Ok);
    EXPECT_EQ(results[1].number, 2.0);
}

// Call fields are the call id, the page id, the method and its arguments. Page 3 is the popup
// opened second and page 2 is the client page, so each call reaches the scripting object with its
// window as caller. Page 0 matches no page, so that call is not forwarded but is still answered.
TEST_F(PageHostLinkTest, PageCallsReachTheScriptingObjectAndAlwaysGetAnAnswer) {
    auto page = OpenClientPage();
    auto popup = link.Open(TFormId::frmMSG01, 7, external);
    Sent();
    FromHost(TWireKind::Call, {"11", "3", "GetMessage"});
    FromHost(TWireKind::Call, {"12", "2", "Fail", "a", ""});
    FromHost(TWireKind::Call, {"13", "0", "GetMessage"});  // a window without a page here
    ASSERT_EQ(external.calls.size(), 2u);
    EXPECT_EQ(external.calls[0].caller, TFormId::frmMSG01);
    EXPECT_EQ(external.calls[1].caller, TFormId::frmClient);
    EXPECT_EQ(external.calls[1].args, (std::vector<std::string>{"a", ""}));
    // Each answer holds the call id, then 1 and the result or 0 and the error text, in the order
    // the calls came.
    const std::vector<TWireMessage> answers = Sent();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].Fields, (std::vector<std::string>{"11", "1", "result of GetMessage"}));
    EXPECT_EQ(answers[1].Fields, (std::vector<std::string>{"12", "0", "no such thing"}));
    EXPECT_EQ(answers[2].Fields, (std::vector<std::string>{"13", "0", "This page has no client"}));
}

TEST_F(PageHostLinkTest, CallInProgressLastsWhileTheScriptingObjectAnswers) {
    auto page = OpenClientPage();
    bool duringCall = false;
    external.onInvoke = [&] { duringCall = link.CallInProgress(); };
    FromHost(TWireKind::Call, {"1", "2", "Echo"});
    EXPECT_TRUE(duringCall);
    EXPECT_FALSE(link.CallInProgress());
}

// Dropping the page sends Close, and a later ScriptDone and Finished for it are ignored, so its
// pending callback never runs.
TEST_F(PageHostLinkTest, ClosedPageIsClosedThereAndHearsNothingMore) {
    auto page = OpenClientPage();
    bool called = false;
    page->RunScript("x()", [&](const TScriptResult&) { called = true; });
    const std::string id = Sent().at(0).Fields[1];
    page.reset();
    const std::vector<TWireMessage> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Kind, TWireKind::Close);
    FromHost(TWireKind::ScriptDone, {id, "0", "", ""});
    FromHost(TWireKind::Finished, {"2"});
    EXPECT_FALSE(called);
    EXPECT_FALSE(link.HasPages());
}

// The host ends and a new one starts while call 5 is being answered: that answer is not sent to
// the new host, the pending script gets NoDocument, and the page needs a reload. Dropping the page
// then sends no Close to the new host.
TEST_F(PageHostLinkTest, HostThatEndsLeavesPagesToBeMadeAgainAndAnswersNoOldCall) {
    auto page = OpenClientPage();
    std::optional<TScriptResult> pending;
    page->RunScript("x()", [&](const TScriptResult& r) { pending = r; });
    Sent();
    // A call whose answer is still being worked on when the host goes and a new one starts.
    external.onInvoke = [&] {
        link.HostEnded();
        link.HostStarted();
    };
    FromHost(TWireKind::Call, {"5", "2", "Echo"});
    EXPECT_TRUE(Sent().empty()) << "the new host never asked";
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->outcome, TScriptOutcome::NoDocument);
    EXPECT_TRUE(page->HostGone());
    EXPECT_TRUE(page->NeedsReload());
    EXPECT_FALSE(page->HasDocument());
    page.reset();
    EXPECT_TRUE(Sent().empty()) << "a page of the old host is not closed in the new one";
}

// Terminated for page 2 clears its document and asks for a reload while the host stays up, and
// Reload sends a fresh Load. A frame of unknown kind makes Received return false and writes to the
// log.
TEST_F(PageHostLinkTest, WebProcessEndAsksForAReloadAndGarbageStopsTheLink) {
    auto page = OpenClientPage();
    FromHost(TWireKind::Terminated, {"2"});
    EXPECT_FALSE(page->HasDocument());
    EXPECT_TRUE(page->NeedsReload());
    EXPECT_FALSE(page->HostGone());
    page->Reload();
    const std::vector<TWireMessage> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Kind, TWireKind::Load);
    EXPECT_FALSE(link.Received(RawFrame("Q")));
    EXPECT_FALSE(logged.empty());
}

}  // namespace
}  // namespace nuvik
