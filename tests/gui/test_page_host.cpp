// The program's windows with their pages in the page host process (the real NuvikPages program):
// a page shows in its window, scripts and page calls cross between the processes, releasing ends
// the page host and the web engine's processes, and a page host that dies is made again.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "GuiHelpers.h"
#include "TempFolder.h"
#include "uPageHostProcess.h"
#include "uPageWindow.h"

namespace nuvik::test {
namespace {

// Whether this test program has any child process left (the page host, or one of the engine's).
bool HasChildren() {
    std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
    std::string pid;
    return static_cast<bool>(children >> pid);
}

class PageHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv(kPageHostVariable, NUVIK_PAGE_HOST_PROGRAM, 1);
        std::ofstream(folder.Path() / "page.html")
            << "<!DOCTYPE html><meta charset=utf-8><title>page</title><body>page<script>"
               "function Report(){ try { external.Fail(); } catch (e) {"
               " external.Action(e.message); } return 7; }</script></body>";
        window.SetPage(folder.Path() / "page.html");
        window.SetLoadFinishedHandler([this] { ++loads; });
    }

    bool Loaded(int count) {
        return SpinUntil(
            [&] { return loads >= count && window.Host() && window.Host()->HasDocument(); });
    }

    std::optional<TScriptResult> Run(const std::string& script) {
        std::optional<TScriptResult> result;
        window.Host()->RunScript(
            script, [&](const TScriptResult& r) { result = r; }, TScriptValue::Keep);
        SpinUntil([&] { return result.has_value(); });
        return result;
    }

    TempFolder folder;
    FakeExternal external;
    TPageWindow window{{TFormId::frmClient, "page", "frmClient", 320, 240, true}, external};
    int loads = 0;
};

TEST_F(PageHostTest, PageShowsRunsScriptsAndCallsTheClientAcrossTheProcesses) {
    window.Present();
    ASSERT_TRUE(Loaded(1));
    const std::optional<TScriptResult> result = Run("Report()");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, TScriptOutcome::Ok);
    EXPECT_EQ(result->number, 7.0);
    // The failure's message reached the page as an Error, the page handed it back.
    ASSERT_EQ(external.calls.size(), 2u);
    EXPECT_EQ(external.calls[0].method, "Fail");
    EXPECT_EQ(external.calls[1].args, std::vector<std::string>{"Unknown name: Fail"});
    EXPECT_EQ(external.calls[1].caller, TFormId::frmClient);
    const std::optional<TScriptResult> failed = Run("undefinedThing()");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->outcome, TScriptOutcome::Failed);
    EXPECT_NE(failed->message.find("undefinedThing"), std::string::npos) << failed->message;
}

TEST_F(PageHostTest, ReleaseEndsEveryProcessAndTheNextShowingStartsThemAgain) {
    for (int round = 1; round <= 2; ++round) {
        window.Present();
        ASSERT_TRUE(Loaded(round)) << round;
        EXPECT_TRUE(HasChildren());
        EXPECT_FALSE(TPageHostProcess::Instance().Release()) << "a page still lives";
        window.Hide();
        window.ReleaseHost();
        ASSERT_TRUE(TPageHostProcess::Instance().Release());
        EXPECT_FALSE(TPageHostProcess::Instance().Running());
        EXPECT_TRUE(SpinUntil([] { return !HasChildren(); })) << round;
    }
}

TEST_F(PageHostTest, PageHostThatDiesIsMadeAgainAtTheNextShowing) {
    window.Present();
    ASSERT_TRUE(Loaded(1));
    std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
    pid_t host = 0;
    ASSERT_TRUE(children >> host);
    kill(host, SIGKILL);
    ASSERT_TRUE(SpinUntil([&] { return window.Host()->HostGone(); }));
    EXPECT_FALSE(window.Host()->HasDocument());
    std::optional<TScriptResult> quiet = Run("Report()");
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->outcome, TScriptOutcome::NoDocument);
    window.EnsureHost();
    ASSERT_TRUE(Loaded(2));
    EXPECT_EQ(Run("Report()")->number, 7.0);
}

}  // namespace
}  // namespace nuvik::test
