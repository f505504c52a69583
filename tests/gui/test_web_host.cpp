// The page host against real pages in real web views: the synchronous window.external bridge,
// navigation rules, script runs and the shared web process.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "../unit/TempFolder.h"
#include "GuiHelpers.h"
#include "UExternalContainer.h"
#include "uClientPageAdapter.h"

namespace nuvik::test {
namespace {

// Two windows' hosts on the same page, shown in real windows, kept for the whole program: web
// processes are slow to start, and sharing one is part of what is tested.
class WebHostTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. The folder, pages, fake client and log must exist before
    // NewHost, because each host refers to s_external and logs through s_log. The log is a static
    // pointer so the capture-less lambda can reach it.
    static void SetUpTestSuite() {
        s_folder = new TempFolder;
        WritePages(s_folder->Path());
        s_external = new FakeExternal;
        s_log = new std::vector<std::string>;
        s_main = NewHost(TFormId::frmMain);
        s_popup = NewHost(TFormId::frmMSG01);
    }
    // The toplevel is looked up before the host is deleted, since Widget() cannot be called
    // afterwards. The fake client and log are freed only after both hosts that use them are gone.
    static void TearDownTestSuite() {
        for (TExternalContainer* host : {s_main, s_popup}) {
            GtkWidget* window = gtk_widget_get_toplevel(host->Widget());
            delete host;
            gtk_widget_destroy(window);
        }
        delete s_external;
        delete s_log;
        delete s_folder;
    }

    // The link handler is replaced in every test because it captures this test's fixture. Waiting
    // for both pages covers earlier tests that navigated or restarted the web process. The
    // recorded calls, the duringCall hook and the log are cleared so that indices and counts start
    // at zero.
    void SetUp() override {
        for (TExternalContainer* host : {s_main, s_popup}) {
            host->SetLinkHandler([this](const std::string& uri) { m_links.push_back(uri); });
            ASSERT_TRUE(SpinUntil([&] { return PageReady(host); }));
        }
        s_external->calls.clear();
        s_external->duringCall = nullptr;
        s_log->clear();
    }

    // The host is put in a 400x300 toplevel and shown before its page is loaded. It keeps
    // s_external by reference, so that object must outlive it.
    static TExternalContainer* NewHost(TFormId form) {
        auto* host = new TExternalContainer(
            form, *s_external, [](std::string_view text) { s_log->emplace_back(text); });
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
        gtk_container_add(GTK_CONTAINER(window), host->Widget());
        gtk_widget_show_all(window);
        host->LoadPage(s_folder->Path() / "page.html");
        return host;
    }

    // A document alone is not enough. Loading must be over, and the page's own script must have
    // set window.loadResult to a string, which shows the page script ran.
    static bool PageReady(TExternalContainer* host) {
        return host->HasDocument() && !webkit_web_view_is_loading(host->View()) &&
               EvalInPage(host->View(), "typeof window.loadResult").value == "string";
    }

    // An unfinished or failed evaluation fails the test without stopping it. The value is still
    // returned, so the caller's comparison reports what came back.
    static std::string Eval(TExternalContainer* host, const std::string& script) {
        const TEvalResult result = EvalInPage(host->View(), script);
        EXPECT_TRUE(result.finished && result.ok) << script << " -> " << result.value;
        return result.value;
    }

    // A view with no URI gives null, which is mapped to an empty text so it can be compared.
    static std::string PageUri(TExternalContainer* host) {
        const char* uri = webkit_web_view_get_uri(host->View());
        return uri ? uri : "";
    }

    static inline TempFolder* s_folder = nullptr;
    static inline FakeExternal* s_external = nullptr;
    static inline std::vector<std::string>* s_log = nullptr;
    static inline TExternalContainer* s_main = nullptr;
    static inline TExternalContainer* s_popup = nullptr;
    std::vector<std::string> m_links;
};

TEST_F(WebHostTest, PageScriptCallsTheClientSynchronouslyAndGetsKoreanTextBack) {
    // Set by the page's own script during load, under the pages' content policy.
    EXPECT_EQ(Eval(s_main, "window.loadResult"), "Result-Data :: 한글 알림 ✓");

    // The text mixes Hangul with quotes, &, =, a percent escape and +, characters that mean
    // something in an address. It must reach the client and come back byte for byte, after the
    // reply's "Result-Data :: " prefix.
    EXPECT_EQ(Eval(s_main, "external.Action('가나다 \"quoted\" & a=b %41 +')"),
              "Result-Data :: 가나다 \"quoted\" & a=b %41 +");
    ASSERT_EQ(s_external->calls.size(), 1u);
    EXPECT_EQ(s_external->calls[0].method, "Action");
    EXPECT_EQ(s_external->calls[0].args, std::vector<std::string>{"가나다 \"quoted\" & a=b %41 +"});

    // Argument count and order as the page wrote them; a missing value is an empty text.
    Eval(s_main, "external.SetOption('soundFile', 'ding.wav'); external.SaveOption(undefined)");
    // Calls accumulate over the test, so indices 1 and 2 belong to this script and index 0 to the
    // Action call above.
    ASSERT_EQ(s_external->calls.size(), 3u);
    EXPECT_EQ(s_external->calls[1].args, (std::vector<std::string>{"soundFile", "ding.wav"}));
    EXPECT_EQ(s_external->calls[2].args, std::vector<std::string>{""});

    // Every call reaches the client: equal addresses are never answered from a cache.
    EXPECT_EQ(Eval(s_main, "external.GetMessage() + ',' + external.GetMessage()"), "1,2");
}

// The argument is 2^20 copies of a three-byte UTF-8 character plus "end": 1048576 × 3 + 3 =
// 3145731 bytes. The page compares the returned text in full and reports only whether it matched.
TEST_F(WebHostTest, LargeArgumentsRoundTripWhole) {
    // 1 MiB and more: far beyond what an address carries, so it travels as a request body.
    const std::string script =
        "(function () { var big = '가'.repeat(1 << 20) + 'end';"
        "  var back = external.Action(big, 'second');"
        "  return back === 'Result-Data :: ' + big ? 'same' : 'differs ' + back.length; })()";
    EXPECT_EQ(Eval(s_main, script), "same");
    ASSERT_EQ(s_external->calls.size(), 1u);
    ASSERT_EQ(s_external->calls[0].args.size(), 2u);
    EXPECT_EQ(s_external->calls[0].args[0].size(), (1u << 20) * 3 + 3);
    EXPECT_EQ(s_external->calls[0].args[1], "second");
}

// A client failure becomes a real Error carrying the client's message. An unknown method still
// reaches the client, which is why it is the second recorded call. The count of 2 at the end shows
// that reading properties made no calls.
TEST_F(WebHostTest, ClientFailuresAndUnknownMethodsReachThePageAsErrors) {
    const std::string login =
        "(function () { try { external.Login('id', 'pw'); return 'no error'; }"
        "  catch (e) { return (e instanceof Error) + ':' + e.message; } })()";
    EXPECT_EQ(Eval(s_main, login), "true:Invalid class typecast");

    const std::string unknown =
        "(function () { try { external.Frobnicate('x'); return 'no error'; }"
        "  catch (e) { return e.message; } })()";
    EXPECT_EQ(Eval(s_main, unknown), "Unknown name: Frobnicate");
    ASSERT_EQ(s_external->calls.size(), 2u);
    EXPECT_EQ(s_external->calls[1].method, "Frobnicate");

    // Looking at the object is not a call: the pages' own check and generic probing stay quiet.
    EXPECT_EQ(Eval(s_main,
                   "typeof external.GetOption + ',' + typeof external.then + ',' +"
                   "String(external) + ',' + JSON.stringify({e: 1})"),
              "function,undefined,[object Object],{\"e\":1}");
    EXPECT_EQ(s_external->calls.size(), 2u);
}

// The caller recorded for each call is the form the host was created with, whichever host ran the
// script.
TEST_F(WebHostTest, EachCallNamesTheWindowWhosePageMadeIt) {
    Eval(s_main, "external.Action('from main')");
    Eval(s_popup, "external.Action('from popup')");
    ASSERT_EQ(s_external->calls.size(), 2u);
    EXPECT_EQ(s_external->calls[0].caller, TFormId::frmMain);
    EXPECT_EQ(s_external->calls[1].caller, TFormId::frmMSG01);
}

// Each address is fetched with a synchronous XMLHttpRequest, so its status comes back in the same
// Eval. Refused addresses (bad or truncated escapes, a missing argument, an empty method, a NUL in
// the method, another host) must not reach the client. In the last case a repeated a keeps its
// first value and the fragment is dropped.
TEST_F(WebHostTest, MalformedCallsAreRefusedAndNeverCrashTheClient) {
    using namespace std::string_view_literals;
    struct Case {
        const char* address;
        int status;
        bool called;
        std::string_view arg;  // what the client received
    };
    const Case cases[] = {
        {"nuvik://call/Action?a=%ZZ", 400, false, {}},
        {"nuvik://call/Action?a=abc%4", 400, false, {}},
        {"nuvik://call/Action?b=1", 400, false, {}},
        {"nuvik://call/?a=1", 400, false, {}},
        {"nuvik://call/Act%00ion", 400, false, {}},
        {"nuvik://elsewhere/Action?a=1", 400, false, {}},
        // NUL bytes pass; broken UTF-8 becomes U+FFFD.
        {"nuvik://call/Action?a=x%00y%FF", 200, true, "x\0y\xEF\xBF\xBD"sv},
        {"nuvik://call/Action?a=%F0%9F%98", 200, true, "\xEF\xBF\xBD"sv},
        {"nuvik://call/Action?a=1&&a=2#frag", 200, true, "1"sv},
    };
    // Calls are cleared for each case, so the count of 0 or 1 belongs to that address alone.
    for (const Case& c : cases) {
        s_external->calls.clear();
        const std::string script =
            std::string("(function () { var x = new XMLHttpRequest(); x.open('GET', '") +
            c.address + "', false); x.send(); return String(x.status); })()";
        EXPECT_EQ(Eval(s_main, script), std::to_string(c.status)) << c.address;
        ASSERT_EQ(s_external->calls.size(), c.called ? 1u : 0u) << c.address;
        if (c.called) {
            EXPECT_EQ(s_external->calls[0].args.at(0), c.arg) << c.address;
        }
    }
}

// The first two links must go to the link handler and not load in the view. The script, other and
// data links, and a file: address, must leave the view on the same document with no further link
// reported.
TEST_F(WebHostTest, LinksToTheWebGoToTheBrowserAndOtherNavigationIsRefused) {
    const std::string pageUri = PageUri(s_main);
    Eval(s_main, "document.getElementById('blank').click()");
    Eval(s_main, "document.getElementById('web').click()");
    ASSERT_TRUE(SpinUntil([&] { return m_links.size() == 2; })) << m_links.size();
    EXPECT_EQ(m_links[0], "http://example.invalid/news?id=1");
    EXPECT_EQ(m_links[1], "https://example.invalid/same");

    for (const char* id : {"script", "other", "data"}) {
        Eval(s_main, std::string("document.getElementById('") + id + "').click()");
    }
    Eval(s_main, "location.href = 'file:///etc/hostname'");
    // A refused navigation produces no event to wait for. The fixed wait gives it 300 ms to happen
    // wrongly before the checks.
    SpinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(PageUri(s_main), pageUri);
    EXPECT_EQ(m_links.size(), 2u);
    EXPECT_NE(Eval(s_main, "document.title"), "ran");
    EXPECT_EQ(Eval(s_main, "typeof window.loadResult"), "string");  // still the same document

    // The page's own file stays reachable (fragments, reloads).
    Eval(s_main, "document.getElementById('self').click()");
    ASSERT_TRUE(SpinUntil([&] { return PageUri(s_main).ends_with("#bottom"); }));

    // The one program address: the list link shows the client window, nothing loads.
    int listShown = 0;
    s_main->SetShowListHandler([&] { ++listShown; });
    Eval(s_main, "location.href = 'nuvik://show/list'");
    ASSERT_TRUE(SpinUntil([&] { return listShown == 1; }));
    Eval(s_main, "location.href = 'nuvik://show/other'");
    SpinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(listShown, 1);
    EXPECT_TRUE(PageUri(s_main).ends_with("#bottom"));
    // s_main outlives this test and the handler captures the local listShown, so the handler is
    // removed before the test returns.
    s_main->SetShowListHandler(nullptr);
}

TEST_F(WebHostTest, ContextMenuIsSuppressed) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    gboolean handled = FALSE;
    // The signal is emitted directly with a menu made here. A TRUE result means a handler claimed
    // it, so no menu would be shown. The menu is then released by this test.
    g_signal_emit_by_name(s_main->View(), "context-menu", menu, nullptr, nullptr, &handled);
    EXPECT_TRUE(handled);
    g_object_unref(menu);
}

// Four runs are queued before waiting, and their answers arrive in order. An unknown function, a
// thrown Error and a syntax error each come back as Failed with a message.
TEST_F(WebHostTest, ScriptRunsReportSuccessFailureWithMessageAndMissingDocument) {
    std::vector<TScriptResult> results;
    auto record = [&](const TScriptResult& r) { results.push_back(r); };

    s_main->RunScript("document.title = 'script ran'", record);
    s_main->RunScript("WS_NoSuchFunction('x')", record);
    s_main->RunScript("throw new Error('page refused')", record);
    s_main->RunScript("WS_(", record);
    ASSERT_TRUE(SpinUntil([&] { return results.size() == 4; }));
    EXPECT_EQ(results[0].outcome, TScriptOutcome::Ok);
    EXPECT_EQ(Eval(s_main, "document.title"), "script ran");
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(results[i].outcome, TScriptOutcome::Failed) << i;
    }
    EXPECT_NE(results[1].message.find("WS_NoSuchFunction"), std::string::npos)
        << results[1].message;
    EXPECT_NE(results[2].message.find("page refused"), std::string::npos) << results[2].message;
    EXPECT_FALSE(results[3].message.empty());

    // A window that has loaded nothing runs nothing, and says so at once.
    TExternalContainer blank(TFormId::frmAlert, *s_external);
    results.clear();
    blank.RunScript("document.title = 'x'", record);
    // The blank host answers NoDocument inside RunScript itself, which is why the result is
    // checked without spinning the loop.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, TScriptOutcome::NoDocument);

    // The controller's view of it: only the failure carries a message, the blank page runs
    // nothing.
    std::vector<ScriptOutcome> outcomes;
    const auto keep = [&](ScriptOutcome o) { outcomes.push_back(std::move(o)); };
    // The adapter gets its host through a function, so a null host can stand for a released page.
    // Of the four runs, one fails with a message and two report NoDocument. The successful one is
    // counted in neither.
    TClientPageAdapter page([] { return s_main; });
    page.RunScript("document.title = 'fine'", keep);
    page.RunScript("WS_Missing()", keep);
    TClientPageAdapter blankPage([&] { return &blank; });
    blankPage.RunScript("WS_Missing()", keep);
    // A page released (no host at all) is the same as one without a document.
    TClientPageAdapter releasedPage([]() -> TExternalContainer* { return nullptr; });
    releasedPage.RunScript("WS_Missing()", keep);
    ASSERT_TRUE(SpinUntil([&] { return outcomes.size() == 4; }));
    std::vector<std::string> failures;
    int nothingRan = 0;
    for (const ScriptOutcome& o : outcomes) {
        if (o.Kind == ScriptOutcome::TKind::Failed)
            failures.push_back(o.Message);
        nothingRan += o.Kind == ScriptOutcome::TKind::NoDocument ? 1 : 0;
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("WS_Missing"), std::string::npos);
    EXPECT_EQ(nothingRan, 2);

    // A batch of wrapped calls hands back how many of them threw.
    outcomes.clear();
    // The batch catches its own errors and returns the count. WS_A and WS_B throw, document.title
    // does not, so the result is 2. The run itself completed, so its kind is Ran and not Failed.
    page.RunScript(
        "(function(){var f=0;try{WS_A(1)}catch(e){f++}try{document.title}catch(e){f++}"
        "try{WS_B('x')}catch(e){f++}return f;})()",
        keep);
    ASSERT_TRUE(SpinUntil([&] { return outcomes.size() == 1; }));
    EXPECT_EQ(outcomes[0].Kind, ScriptOutcome::TKind::Ran);
    EXPECT_EQ(outcomes[0].FailedCalls, 2);
}

TEST_F(WebHostTest, ScriptRunFromInsideACallRunsOnceTheCallHasAnswered) {
    std::vector<std::string> order;
    // duringCall runs while the client answers Action. The script it queues must wait until the
    // page's call returns: the Eval sees only "call:", and "script" is appended afterwards.
    s_external->duringCall = [&] {
        order.push_back("call");
        s_main->RunScript("window.seen = (window.seen || '') + 'script'",
                          [&](const TScriptResult&) { order.push_back("script done"); });
    };
    EXPECT_EQ(Eval(s_main, "window.seen = 'call:'; external.Action('x'); window.seen"), "call:");
    ASSERT_TRUE(SpinUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order[1], "script done");
    EXPECT_EQ(Eval(s_main, "window.seen"), "call:script");
}

// The web processes of this test program: children of it (directly, or inside a sandbox).
std::set<pid_t> WebProcesses() {
    const std::string prefix = "WebKitWebProces";
    std::set<pid_t> found;
    struct CloseDir {
        void operator()(DIR* dir) const { closedir(dir); }
    };
    std::unique_ptr<DIR, CloseDir> proc(opendir("/proc"));
    // A stat line reads "pid (name) state ppid …". The name lies between the first '(' and the
    // last ')', since a name can itself contain parentheses. 0 stands for an unreadable or
    // malformed file, and callers treat it as "skip".
    auto parentOf = [](pid_t pid, std::string* name) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            return pid_t{0};
        }
        if (name) {
            *name = line.substr(open + 1, close - open - 1);
        }
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        return parent;
    };
    while (dirent* entry = readdir(proc.get())) {
        // Entries that are not numbers give 0 from atoi and are skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        std::string name;
        if (pid <= 0 || parentOf(pid, &name) == 0 || !name.starts_with(prefix)) {
            continue;
        }
        // The walk stops at init (pid 1), or at 0 when a parent's stat could not be read.
        for (pid_t up = pid; up > 1; up = parentOf(up, nullptr)) {
            if (up == getpid()) {
                found.insert(pid);
                break;
            }
        }
    }
    return found;
}

TEST_F(WebHostTest, WindowsShareOneWebProcessThatComesBackAfterACrash) {
    const std::set<pid_t> before = WebProcesses();
    EXPECT_EQ(before.size(), 1u);

    int loads = 0;
    s_main->SetLoadFinishedHandler([&] { ++loads; });
    webkit_web_view_terminate_web_process(s_main->View());
    // Both pages must be ready again because both hosts ran in the one terminated process.
    ASSERT_TRUE(SpinUntil([&] { return loads > 0 && PageReady(s_main) && PageReady(s_popup); }));
    s_main->SetLoadFinishedHandler(nullptr);
    EXPECT_EQ(Eval(s_popup, "external.Action('back')"), "Result-Data :: back");

    const std::set<pid_t> after = WebProcesses();
    EXPECT_EQ(after.size(), 1u);
    // Exactly one process again, but not the one from before: it was started anew and is shared
    // once more.
    EXPECT_NE(after, before);
}

}  // namespace
}  // namespace nuvik::test

namespace nuvik::test {
namespace {

TEST(WebHostPagesTest, TheProgramsOwnPagesFindTheClient) {
    FakeExternal external;
    const std::pair<const char*, const char*> pages[] = {{"main.html", "function:true"},
                                                         {"popup.html", "function:true"},
                                                         {"about.html", "function"}};
    // "function:true" means the page has window.Nuvik and its bridge reports the client available.
    // about.html expects no suffix, so it has no window.Nuvik object.
    for (const auto& [page, expected] : pages) {
        // A null log function is accepted here.
        TExternalContainer host(TFormId::frmMain, external, nullptr);
        host.LoadPage(std::filesystem::path(NUVIK_RESOURCES_DIR) / page);
        ASSERT_TRUE(SpinUntil([&] {
            return host.HasDocument() && !webkit_web_view_is_loading(host.View());
        })) << page;
        const TEvalResult available = EvalInPage(
            host.View(),
            "typeof external.GetOption + (window.Nuvik ? ':' + Nuvik.bridge.available() : '')");
        EXPECT_EQ(available.value, expected) << page;
    }
}

}  // namespace
}  // namespace nuvik::test

namespace nuvik::test {
namespace {

// A host in a shown window, as a program's window holds it.
struct TShownHost {
    TShownHost(IWebExternal& external, std::vector<std::string>& log)
        : host(TFormId::frmClient, external,
               [&log](std::string_view text) { log.emplace_back(text); }) {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
        gtk_container_add(GTK_CONTAINER(window), host.Widget());
        gtk_widget_show_all(window);
    }
    // The host's widget is taken out of the window before the window is destroyed. The host member
    // itself is destroyed only after this body runs.
    ~TShownHost() {
        gtk_container_remove(GTK_CONTAINER(window), host.Widget());
        gtk_widget_destroy(window);
    }
    // host is declared before window and so is built first. The constructor body relies on this
    // when it calls host.Widget().
    TExternalContainer host;
    GtkWidget* window = nullptr;
};

TEST(WebEngineTest, MissingPageLoadsABuiltInOneThatCompletesAndRunsNothing) {
    FakeExternal external;
    std::vector<std::string> log;
    TShownHost shown(external, log);
    int loads = 0;
    shown.host.SetLoadFinishedHandler([&] { ++loads; });
    shown.host.LoadPage("/nonexistent/main.html");
    // A missing file still finishes one load, of a built-in page that names the path. It logs the
    // path, yet counts as no document, so RunScript answers NoDocument at once.
    ASSERT_TRUE(SpinUntil([&] { return loads == 1; }));
    EXPECT_EQ(log, std::vector<std::string>{"Page file not found: /nonexistent/main.html"});
    EXPECT_FALSE(shown.host.HasDocument());
    const TEvalResult text = EvalInPage(shown.host.View(), "document.body.textContent");
    EXPECT_NE(text.value.find("/nonexistent/main.html"), std::string::npos) << text.value;
    std::vector<TScriptResult> results;
    shown.host.RunScript("WS_ShowListLayout()", [&](const TScriptResult& r) { results.push_back(r); });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, TScriptOutcome::NoDocument);
}

}  // namespace
}  // namespace nuvik::test
