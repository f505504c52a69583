// The controller against the development server over loopback: real HTTP requests, a real
// detached updater start; the windows and the receiver are fakes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ClientFakes.h"
#include "DevServer.h"
#include "uHttpClientCurl.h"
#include "uLoginSession.h"
#include "uProcessLauncherPosix.h"

namespace nuvik {
namespace {

class ControllerWithDevServer : public ::testing::Test, public test::ClientFixture {
protected:
    void StartServer(DevServerConfig config) {
        config.port = 0;
        config.users = {{"kim", "pw 1/2"}};
        m_server = std::make_unique<DevServer>(std::move(config), [](const std::string&) {});
        const int port = m_server->start();
        Client = std::make_unique<TfrmClient>(TClientPlatform{
            Timers, Dialogs, Page, Tray, Window, Popup, Sound, Autostart, Connectivity, m_http,
            m_launcher, Application, Receiver, Browser, Forms, Paths, Paths.ProgramFolder / "nuvik",
            [this](std::string_view line) { Log.emplace_back(line); }});
        Client->edSvrIP = "127.0.0.1:" + std::to_string(port);
    }
    void TearDown() override {
        if (m_server) {
            m_server->stop();
        }
    }

    WebHelpersHttpClient m_http;
    PosixProcessLauncher m_launcher;
    std::unique_ptr<DevServer> m_server;
};

TEST_F(ControllerWithDevServer, SignsInAndStartsTheReceiverOnTheReportedPort) {
    StartServer({});
    EnterCredentials("kim", "pw 1/2", false);
    Client->edPort = "40123";
    EXPECT_TRUE(Client->ServerLogin(false));
    EXPECT_FALSE(Client->LoginInfo.SessionKey.get().empty());
    EXPECT_TRUE(Receiver.Listening);
    EXPECT_EQ(Receiver.Port, 40123);
    EXPECT_EQ(Tray.State, "on");
}

TEST_F(ControllerWithDevServer, WrongPasswordIsRefused) {
    StartServer({});
    EnterCredentials("kim", "nope", false);
    Client->btnLoginClick();
    EXPECT_FALSE(Receiver.Listening);
    EXPECT_EQ(Dialogs.Informations,
              std::vector<std::string>{"접속이 실패하였습니다. 접속정보를 확인하세요"});
    EXPECT_EQ(Page.Scripts.back(), ShowLoginMessageScript("로그인 ID 또는 비밀번호를 확인하세요"));
}

TEST_F(ControllerWithDevServer, NewerVersionStartsTheUpdaterWithItsTwoArguments) {
    DevServerConfig config;
    config.version = "3.0.1\r\n";
    StartServer(config);
    const auto record = Temp.Path() / "argv.txt";
    const auto updater = Paths.ProgramFolder / "UpdateNuvik";
    std::ofstream(updater) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '"
                           << record.string() << ".tmp' && mv '" << record.string() << ".tmp' '"
                           << record.string() << "'\n";
    std::filesystem::permissions(updater, std::filesystem::perms::owner_all);
    Client->LoginInfo.AppVersion = "3.0.0";
    Client->FormCreate();

    Client->CheckVersion();

    ASSERT_EQ(Dialogs.Questions.size(), 1u);
    for (int wait = 0; wait < 500 && !std::filesystem::exists(record); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(record);
    std::ostringstream argv;
    argv << in.rdbuf();
    EXPECT_EQ(argv.str(),
              "[3.0.1]\n[http://" + Client->edSvrIP + "/nuvik/update/3.0.1/nuvik.zip]\n");
    EXPECT_FALSE(Client->Timer2->Enabled());
}

}  // namespace
}  // namespace nuvik
