// The script texts the client builds, run in Node.js against recording stand-ins of the page
// functions: hostile message and status texts must end up as exactly the one meant call.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ClientFakes.h"
#include "NodeScriptRunner.h"
#include "uJSON.h"
#include "uPageScripts.h"
#include "uUtf8.h"
#include "uWebExternalMain.h"

namespace nuvik {
namespace {

using test::NodeRun;
using test::NodeScriptRunner;

// 1 << 20 is 1,048,576 'm' characters, used both as a status text and as a message title so each
// script is also run at a mebibyte.
const std::string kMegabyte(1 << 20, 'm');

// Every test in this fixture and its subclasses is skipped when NodeScriptRunner reports no Node.
// The Node member is the runner that NodePage later holds by reference.
class NodeScripts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NodeScriptRunner::Available()) {
            GTEST_SKIP() << "node is not installed";
        }
    }
    NodeScriptRunner Node;
};

// The expected call list: [[name, argument]] with the argument as JSON.
std::string OneCall(const std::string& name, const std::string& argumentJson) {
    // For example, OneCall("WS_AddMessage", "{\"a\":1}") gives [["WS_AddMessage",{"a":1}]]. The
    // name is pasted in without escaping, so only names with no quote or backslash give valid
    // JSON.
    return "[[\"" + name + "\"," + argumentJson + "]]";
}

TEST_F(NodeScripts, StatusTextsArriveExactlyAsOneStringArgument) {
    // The list spans empty text, quotes, an attempt to close the string, CR/LF/tab, U+2028 and
    // U+2029, a closing script tag, a NUL, other control bytes, escape spellings and a megabyte.
    // The separator literal is split after each \xA8 and \xA9 because the 'a' that follows would
    // otherwise be read as another hex digit. The NUL entry passes its length, 10, explicitly
    // because a plain C string would stop at the NUL.
    const std::vector<std::string> texts = {
        "",
        "로그인 ID 또는 비밀번호를 확인하세요",
        "it's \"quoted\" \\ back\\slash",
        "'); alert(1); ('",
        "line\nbreak\rreturn\ttab",
        "sep\xE2\x80\xA8"
        "ara\xE2\x80\xA9"
        "tors",
        "</script><script>alert(1)</script><!--",
        std::string("nul\0inside", 10),
        "\x01\x1F\x7F control",
        "\\x3C \\u2028 escapes as text",
        kMegabyte,
    };
    for (const std::string& text : texts) {
        const std::string script = ShowLoginMessageScript(text);
        const NodeRun run =
            Node.Run(script, OneCall("WS_ShowLoginMessage", TJSONObject::quoteText(text)));
        // ASSERT stops the loop only when Node could not run at all, while the other checks keep
        // testing later texts. NewGlobals "[]" demands that the script define no new globals.
        // Output is cut to 300 characters so the megabyte case stays readable.
        ASSERT_TRUE(run.Ran) << run.Output.substr(0, 300);
        EXPECT_TRUE(run.Match) << text.substr(0, 60) << "\n" << run.Output.substr(0, 300);
        EXPECT_EQ(run.Error, "") << text.substr(0, 60);
        EXPECT_EQ(run.NewGlobals, "[]") << text.substr(0, 60);
    }
}

TEST_F(NodeScripts, InvalidUtf8InAStatusTextArrivesReplaced) {
    // The literals are split so that 'b' is not taken as a hex digit of \xFF. Both the stray \xFF
    // and the truncated trailing \xC3 must each reach the page as one U+FFFD.
    const std::string script = ShowLoginMessageScript(
        "a\xFF"
        "b\xC3");
    EXPECT_EQ(CleanUtf8(script), script);  // the script itself is valid UTF-8
    const NodeRun run = Node.Run(script, OneCall("WS_ShowLoginMessage", R"("a\ufffdb\ufffd")"));
    EXPECT_TRUE(run.Match) << run.Output;
}

TEST_F(NodeScripts, MessagesArriveAsPlainDataObjects) {
    struct Case {
        std::string received;  // the JSON text as the server pushed it
        std::string object;    // what the page must receive, as strict JSON
    };
    // Each pair maps the pushed text to what the page must get. Unquoted keys, single quotes, bare
    // words and comments are accepted, and bare values like alert(1) arrive as plain strings. Text
    // after the first object is dropped. A lone surrogate and a bad byte become U+FFFD, and
    // unparseable text delivers null.
    const std::vector<Case> cases = {
        {R"({"title":"it's \"q\" \\ b"})", R"({"title":"it's \"q\" \\ b"})"},
        {R"j({"title":"</script><script>alert(1)</script>"})j",
         R"j({"title":"</script><script>alert(1)</script>"})j"},
        {"{\"title\":\"a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c\"}",
         R"({"title":"a\u2028b\u2029c"})"},
        {"{title: alert(1)}", R"j({"title":"alert(1)"})j"},
        {"{title: alert(1) /* c */, url: 'javascript:alert(2)'}",
         R"j({"title":"alert(1)","url":"javascript:alert(2)"})j"},
        {R"j({"x":"a"}); alert(1); ({"y":1})j", R"j({"x":"a"})j"},
        {R"j({"a\");alert(1);//":1})j", R"j({"a\");alert(1);//":1})j"},
        {R"({"t":"\ud800 lone"})", R"({"t":"\ufffd lone"})"},
        {"{\"t\":\"bad \xFF byte\"}", R"({"t":"bad \ufffd byte"})"},
        {R"({"n":12,"b":true,"z":null,"arr":[1,"a",{"k":"v"}]})",
         R"({"n":12,"b":true,"z":null,"arr":[1,"a",{"k":"v"}]})"},
        {"not json at all", "null"},
        {"{\"title\":\"" + kMegabyte + "\"}", "{\"title\":\"" + kMegabyte + "\"}"},
    };
    for (const Case& c : cases) {
        const NodeRun run =
            Node.Run(AddMessageScript(c.received), OneCall("WS_AddMessage", c.object));
        ASSERT_TRUE(run.Ran) << run.Output.substr(0, 300);
        EXPECT_TRUE(run.Match) << c.received.substr(0, 80) << "\n" << run.Output.substr(0, 300);
        EXPECT_EQ(run.Error, "") << c.received.substr(0, 80);
        EXPECT_EQ(run.NewGlobals, "[]") << c.received.substr(0, 80);
    }
}

// The controller's page, run by Node: the outcome is what a page host reports.
class NodePage : public IClientPage {
public:
    explicit NodePage(NodeScriptRunner& node) : m_node(node) {}
    // Each run is stored in Runs before done is called, so the test can inspect it afterwards.
    // Value counts as a number only if it is non-empty and all ASCII digits: "0" gives Ran(0),
    // while "-1" or "" also give Ran(0).
    void RunScript(const std::string& script, std::function<void(ScriptOutcome)> done) override {
        Runs.push_back(m_node.Run(script, Expected, Missing, Throwing));
        const NodeRun& run = Runs.back();
        if (!run.Error.empty()) {
            done(ScriptOutcome::Failed(run.Error));
        } else {
            const bool number = !run.Value.empty() &&
                                run.Value.find_first_not_of("0123456789") == std::string::npos;
            done(ScriptOutcome::Ran(number ? std::stoi(run.Value) : 0));
        }
    }
    // Passed to Run unchanged on every script. Tests fill Expected with the call list and fill
    // Missing and Throwing with JSON arrays of page function names.
    std::string Expected = "null";
    std::string Missing = "[]";
    std::string Throwing = "[]";
    std::vector<NodeRun> Runs;

private:
    NodeScriptRunner& m_node;
};

class NodeRefresh : public NodeScripts, public test::ClientFixture {
protected:
    void SetUp() override {
        NodeScripts::SetUp();
        // The client is built over the fixture fakes, with Page as the Node-backed page. Three
        // messages are then added: a strict one with a closing tag and quotes, a relaxed one with
        // a number id and a bare word, and one holding U+2028.
        Client = std::make_unique<TfrmClient>(TClientPlatform{
            Timers, Dialogs, Page, Tray, Window, Popup, Sound, Autostart, Connectivity, Http,
            Launcher, Application, Receiver, Browser, Forms, Paths, Paths.ProgramFolder / "nuvik",
            [this](std::string_view line) { Log.emplace_back(line); }});
        for (const char* json : {R"({"id":"1","title":"</script>'\""})", "{id: 2, t: alert(1)}",
                                 "{\"id\":\"3\",\"t\":\"\xE2\x80\xA8\"}"}) {
            TJsonMsg msg;
            msg.JsonString = json;
            Client->MessageList.AddJsonMsg(msg);
        }
    }
    // Node lives in the NodeScripts base, which is constructed before this member, so the
    // reference NodePage keeps is valid for the fixture's whole life.
    NodePage Page{Node};
    // One clear, then the adds in reverse of insertion order (3, 2, 1). Message 2 keeps its number
    // id, and its bare word arrives as the string "alert(1)".
    const std::string kNewestFirst =
        R"([["WS_ClearMessage"],["WS_AddMessage",{"id":"3","t":"\u2028"}],)"
        R"j(["WS_AddMessage",{"id":2,"t":"alert(1)"}],)j"
        R"(["WS_AddMessage",{"id":"1","title":"</script>'\""}]])";
};

TEST_F(NodeRefresh, OneScriptClearsThenAddsNewestFirst) {
    Page.Expected = kNewestFirst;
    // The whole refresh must be a single script whose value is 0 and that raises no information
    // box.
    Client->RefreshMessageList();
    ASSERT_EQ(Page.Runs.size(), 1u);
    EXPECT_TRUE(Page.Runs[0].Match) << Page.Runs[0].Output;
    EXPECT_EQ(Page.Runs[0].Value, "0");
    EXPECT_TRUE(Dialogs.Informations.empty());
}

TEST_F(NodeRefresh, AMissingClearShowsOneBoxAndTheAddsStillRun) {
    // Without WS_ClearMessage, the three adds must still run in order, and exactly one error box
    // appears.
    Page.Missing = R"(["WS_ClearMessage"])";
    Page.Expected = R"([["WS_AddMessage",{"id":"3","t":"\u2028"}],)"
                    R"j(["WS_AddMessage",{"id":2,"t":"alert(1)"}],)j"
                    R"(["WS_AddMessage",{"id":"1","title":"</script>'\""}]])";
    Client->RefreshMessageList();
    EXPECT_TRUE(Page.Runs[0].Match) << Page.Runs[0].Output;
    EXPECT_EQ(Dialogs.Informations, std::vector<std::string>{"Error running JavaScript"});
}

TEST_F(NodeRefresh, EveryThrowingAddShowsItsOwnBox) {
    // Each of the three throwing adds gives its own box, so three boxes, not one for the whole
    // script.
    Page.Throwing = R"(["WS_AddMessage"])";
    Page.Expected = kNewestFirst;
    Client->RefreshMessageList();
    EXPECT_TRUE(Page.Runs[0].Match) << Page.Runs[0].Output;
    EXPECT_EQ(Dialogs.Informations.size(), 3u);
}

TEST_F(NodeRefresh, AMissingSinglePageFunctionShowsOneBox) {
    Page.Missing = R"(["WS_ShowListLayout"])";
    Client->PageShowListLayout();
    EXPECT_NE(Page.Runs[0].Error, "");
    EXPECT_EQ(Dialogs.Informations, std::vector<std::string>{"Error running JavaScript"});
}

// The page's own message reader, as the list and the popup load it.
std::string MessageViewScript() {
    // Opened in binary mode so the script text reaches Node byte for byte as stored.
    std::ifstream in(NUVIK_RESOURCES_DIR "/js/message-view.js", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the page makes of a message's id: [String(id), the page's idText(id)].
std::vector<std::string> PageIdsOf(NodeScriptRunner& node, const std::string& jsonText) {
    // The page's reader, a stub WS_AddMessage that captures its argument, and the client's add
    // script run together. The final array expression becomes the run's Value, which is wrapped as
    // {v:...} so parseText reads it as one member. On a Node failure the test is marked failed and
    // an empty list returns, which the caller's size check of 2 rejects.
    const std::string script =
        MessageViewScript() + ";\nvar got = null; WS_AddMessage = function (m) { got = m; };\n" +
        AddMessageScript(jsonText) + ";\n[String(got.id), Nuvik.message.idText(got.id)]";
    const NodeRun run = node.Run(script);
    std::vector<std::string> ids;
    if (!run.Ran || !run.Error.empty()) {
        ADD_FAILURE() << run.Output.substr(0, 300);
        return ids;
    }
    const auto root = TJSONObject::parseText("{v:" + run.Value + "}");
    const auto& items = dynamic_cast<const TJSONArray&>(root->getValue("v"));
    for (int i = 0; i < items.count(); ++i) {
        ids.push_back(items.item(i)->toText());
    }
    return ids;
}

class NodeDelete : public NodeScripts, public test::ClientFixture {
protected:
    TWebExternalMain External{*Client};
};

TEST_F(NodeDelete, TheIdAPageWasGivenDeletesThatMessage) {
    TJsonMsg other;
    DecodeJsonMsg("{sessionId:k, id:'other', type:t, title:other, url:u, contents:c}", other);
    // The ids cover an integer, a fraction, 12345678901 (above the 32-bit limit of 2147483647), a
    // string and an empty string. Both spellings the page could send back, String(id) and
    // idText(id), must delete only that message. The list is refilled before each delete, so
    // "other" must be the one left.
    for (const char* idJson : {"7", "15.5", "12345678901", "\"abc\"", "\"\""}) {
        SCOPED_TRACE(idJson);
        TJsonMsg msg;
        DecodeJsonMsg(std::string(R"({"sessionId":"k","id":)") + idJson +
                          R"(,"type":"t","title":"mine","url":"u","contents":"c"})",
                      msg);
        const std::vector<std::string> pageIds = PageIdsOf(Node, msg.JsonString);
        ASSERT_EQ(pageIds.size(), 2u);
        for (const std::string& pageId : pageIds) {
            SCOPED_TRACE(pageId);
            Client->MessageList.Clear();
            Client->MessageList.AddJsonMsg(other);
            Client->MessageList.AddJsonMsg(msg);
            External.Invoke("DelMessage", {pageId}, TFormId::frmClient);
            ASSERT_EQ(Client->MessageList.Count(), 1);
            EXPECT_EQ(Client->MessageList.Item(0).Title, "other");
        }
    }
}

}  // namespace
}  // namespace nuvik
