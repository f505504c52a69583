// The scripting object as pages call it through the host's entry point.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ClientFakes.h"
#include "uSettings.h"
#include "uWebExternalMain.h"

namespace nuvik {
namespace {

using test::ClientFixture;

class WebExternal : public ::testing::Test, public ClientFixture {
protected:
    // The caller defaults to frmClient, the window whose page makes most calls.
    std::string Call(std::string_view method, std::vector<std::string> args,
                     TFormId caller = TFormId::frmClient) {
        return External.Invoke(method, args, caller);
    }
    // The failure's message, or "(no failure)".
    std::string Failure(std::string_view method, std::vector<std::string> args,
                        TFormId caller = TFormId::frmClient) {
        // Only Exception is turned into text; anything else thrown escapes and fails the test.
        try {
            External.Invoke(method, args, caller);
        } catch (const Exception& e) {
            return e.what();
        }
        return "(no failure)";
    }
    // Appends a message whose JSON text is stored exactly as given.
    void Store(const std::string& id, const std::string& json) {
        TJsonMsg msg;
        msg.MsgId = id;
        msg.JsonString = json;
        Client->MessageList.AddJsonMsg(msg);
    }

    // Bases are built before members, so Client already exists when External takes it.
    TWebExternalMain External{*Client};
};

// Method names ignore letter case, and extra arguments are ignored. The "Result-Data :: " prefix
// is 15 characters, so a 1 MiB argument returns 1 MiB plus 15.
TEST_F(WebExternal, EchoMethodsAndNamesWithoutLetterCase) {
    EXPECT_EQ(Call("Action", {"abc"}), "Result-Data :: abc");
    EXPECT_EQ(Call("action", {""}), "Result-Data :: ");
    EXPECT_EQ(Call("SENDDATA", {"x", "ignored extra"}), "Result-Data :: x");
    const std::string huge(1 << 20, 'q');
    EXPECT_EQ(Call("SendData", {huge}).size(), huge.size() + 15);
    // Invalid UTF-8 from a page comes back replaced, never as broken text.
    EXPECT_EQ(Call("Action", {"a\xFF"
                              "b"}),
              "Result-Data :: a\xEF\xBF\xBD"
              "b");
}

// The argument count is checked per method and named in the message. An unknown name is quoted,
// cut to kMaxEchoedNameLength characters. edPort staying at its default shows the refused
// SetOption changed nothing.
TEST_F(WebExternal, CallsThatCannotBeMadeFailWithAClearMessage) {
    struct Case {
        std::string method;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"GetOption", {}, "GetOption expects 1 argument(s)"},
        {"SetOption", {"port"}, "SetOption expects 2 argument(s)"},
        {"Login", {"lee"}, "Login expects 2 argument(s)"},
        {"Navigate", {"x"}, "'Navigate' is not a method of window.external"},
        {"", {}, "'' is not a method of window.external"},
        {std::string(1 << 20, 'M'),
         {},
         "'" + std::string(kMaxEchoedNameLength, 'M') + "' is not a method of window.external"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Failure(c.method, c.args), c.message) << c.method.substr(0, 20);
    }
    EXPECT_EQ(Client->edPort, kDefaultPort);
}

TEST_F(WebExternal, GetMessageHandsOverTheNewestMessageAsStrictJson) {
    EXPECT_EQ(Call("GetMessage", {}), "null");
    Store("1", R"({"id":"1","title":"first"})");
    Store("2", "{id: 2, title: alert(1), /* note */ url: 'http://a/?q=</script>'}");
    EXPECT_EQ(
        Call("getmessage", {}),
        R"j({"id":2,"title":"alert(1)","url":"http\u003A//a/\u003Fq\u003D\u003C\/script\u003E"})j");
    EXPECT_EQ(Client->MessageList.Item(1).JsonString.front(), '{');  // stored text untouched
    // Numbers as the server wrote them, not the model's two-decimal strings.
    Store("\"15.50\"", "{id: 15.5, price: 3.14159, big: 12345678901, hex: 0x1F}");
    // Numbers keep the written digits (15.5, 3.14159, 12345678901), and hex 0x1F is written as
    // decimal 31.
    EXPECT_EQ(Call("GetMessage", {}), R"({"id":15.5,"price":3.14159,"big":12345678901,"hex":31})");
}

// Identifiers match case-sensitively: "A" and "none" remove nothing. "a" removes both duplicates
// and leaves "b".
TEST_F(WebExternal, DelMessageRemovesEveryMessageWithTheIdentifierExactly) {
    Store("a", "{}");
    Store("b", "{}");
    Store("a", "{}");
    Call("DelMessage", {"A"});
    Call("DelMessage", {"none"});
    EXPECT_EQ(Client->MessageList.Count(), 3);
    Call("DelMessage", {"a"});
    ASSERT_EQ(Client->MessageList.Count(), 1);
    EXPECT_EQ(Client->MessageList.Item(0).MsgId, "b");
    EXPECT_TRUE(Page.Scripts.empty());  // nothing is refreshed
}

// Check fields read as "-1" or "0". Unknown keys, and keys in another letter case, read as "".
// SetOption stores the text as given, so a non-numeric port and quotes, CR and LF in the host are
// kept unchanged.
TEST_F(WebExternal, OptionsReadAndChangeTheSettingsFields) {
    Client->cbWinAuto = true;
    Client->edEncoding = std::string("UTF-8");
    struct Read {
        const char* key;
        std::string value;
    };
    for (const Read& r : std::vector<Read>{{"isAutoRun", "-1"},
                                           {"isAutoLogin", "0"},
                                           {"isAlamSound", "0"},
                                           {"keepTimeAlam", kDefaultAlertTime},
                                           {"hostUrl", kDefaultServerAddress},
                                           {"port", kDefaultPort},
                                           {"encoding", "UTF-8"},
                                           {"IsAutoRun", ""},
                                           {"unknown", ""}}) {
        EXPECT_EQ(Call("GetOption", {r.key}), r.value) << r.key;
    }

    EXPECT_EQ(Call("SetOption", {"isAlamSound", "-1"}), "");
    EXPECT_TRUE(Client->cbSound);
    Call("SetOption", {"port", "not a number"});
    EXPECT_EQ(Client->edPort, "not a number");
    Call("SetOption", {"hostUrl", std::string("h'o\"st\r\nServerIP=evil\0tail", 27)});
    EXPECT_EQ(Client->edSvrIP, "h'o\"st\r\nServerIP=evil");  // a text field ends at a NUL
    Call("SetOption", {"encoding", "euc-kr"});
    EXPECT_EQ(Client->edEncoding.get(), "euc-kr");
    Call("SetOption", {"Port", "1"});  // keys keep their letter case
    EXPECT_EQ(Client->edPort, "not a number");
}

// Numeric text counts as true unless its value is zero, so "2.5" and "1e3" are true while "0.0",
// "-0" and " 0 " are false. "TRUE" and "false" are accepted. "yes", empty text, hex, "nan", "+-1"
// and an embedded NUL are refused, and the message shows NUL as \0. A refused value leaves the
// check as it was, so these cases stay checked.
TEST_F(WebExternal, CheckOptionsReadBooleanValues) {
    struct Case {
        std::string value;
        bool checked;  // the check afterwards; starts checked
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"0", false, ""},
        {"TRUE", true, ""},
        {"false", false, ""},
        {"-1", true, ""},
        {"2.5", true, ""},
        {"0.0", false, ""},
        {" 0 ", false, ""},
        {"1e3", true, ""},
        {"-0", false, ""},
        {"yes", true, "'yes' is not a valid boolean value"},
        {"", true, "'' is not a valid boolean value"},
        {"0x1", true, "'0x1' is not a valid boolean value"},
        {"nan", true, "'nan' is not a valid boolean value"},
        {"+-1", true, "'+-1' is not a valid boolean value"},
        {std::string("1\0", 2), true, "'1\\0' is not a valid boolean value"},
    };
    for (const Case& c : cases) {
        Client->cbAutoLog = true;
        const std::string failure = c.failure.empty() ? "(no failure)" : c.failure;
        EXPECT_EQ(Failure("SetOption", {"isAutoLogin", c.value}), failure) << c.value;
        EXPECT_EQ(Client->cbAutoLog, c.checked) << c.value;
    }
}

// Called from frmMain, Login fails as a typecast and changes nothing. From frmClient it stores the
// ID, returns at once and leaves the request to the LoginSoon timer. Firing that timer sends one
// request, disables the timer, starts the receiver and shows the list layout.
TEST_F(WebExternal, LoginRunsTheSignInOnlyFromTheClientPage) {
    Http.Replies = {test::kSuccessReply};
    EXPECT_EQ(Failure("Login", {"lee", "pw"}, TFormId::frmMain), "Invalid class typecast");
    EXPECT_EQ(Client->edLoginID, "");
    EXPECT_TRUE(Http.Requests.empty());

    EXPECT_EQ(Call("Login", {"lee", "pw"}, TFormId::frmClient), "");
    EXPECT_EQ(Client->edLoginID, "lee");
    // The call returns first; the sign-in runs right after, from the main loop.
    EXPECT_TRUE(Http.Requests.empty());
    ASSERT_TRUE(test::Fake(Client->LoginSoon).Fire());
    EXPECT_FALSE(Client->LoginSoon->Enabled());
    EXPECT_EQ(Http.Requests.size(), 1u);
    EXPECT_TRUE(Receiver.Listening);
    EXPECT_THAT(Page.Scripts, ::testing::Contains("WS_ShowListLayout()"));
}

TEST_F(WebExternal, FormCloseActsOnTheCallingWindow) {
    struct Case {
        const char* name;
        TFormId caller;
        bool clientHidden;
        std::vector<TFormId> hidden;
        bool popupHidden;
        bool terminated;
    };
    using F = TFormId;
    // The name matches case-sensitively, so "frmclient" does nothing. "frmClient" hides the client
    // only when the client calls. "frmAlert" acts on the caller: from frmAlert it ends the
    // application, from frmMain it hides frmMain, from frmMSG01 it hides the popup, and from
    // frmClient it hides the client. "frmMain" from frmMain does nothing.
    const std::vector<Case> cases = {
        {"frmClient", F::frmClient, true, {}, false, false},
        {"frmclient", F::frmClient, false, {}, false, false},
        {"frmClient", F::frmMSG01, false, {}, false, false},
        {"frmAlert", F::frmAlert, false, {}, false, true},
        {"frmAlert", F::frmMain, false, {F::frmMain}, false, false},
        {"frmAlert", F::frmMSG01, false, {}, true, false},
        {"frmAlert", F::frmClient, true, {}, false, false},
        {"frmMain", F::frmMain, false, {}, false, false},
    };
    // The fixture's fakes are shared across cases, so each case starts from everything visible and
    // nothing terminated.
    for (const Case& c : cases) {
        Window.Visible = true;
        Popup.Visible = true;
        Forms.Hidden.clear();
        Application.Terminated = false;
        Call("FormClose", {c.name}, c.caller);
        EXPECT_EQ(!Window.Visible, c.clientHidden) << c.name << static_cast<int>(c.caller);
        EXPECT_EQ(Forms.Hidden, c.hidden) << c.name << static_cast<int>(c.caller);
        EXPECT_EQ(!Popup.Visible, c.popupHidden) << c.name << static_cast<int>(c.caller);
        EXPECT_EQ(Application.Terminated, c.terminated) << c.name << static_cast<int>(c.caller);
    }
}

// PopupClose works from a caller other than the popup.
TEST_F(WebExternal, PopupCloseSoundAndSave) {
    Popup.Visible = true;
    Call("PopupClose", {}, TFormId::frmMain);
    EXPECT_FALSE(Popup.Visible);

    Call("SetOption", {"keepTimeAlam", "9"});
    Call("SaveOption", {});
    // SaveOption writes the keepTimeAlam value to the settings file under the key AlertTime.
    EXPECT_NE(ReadSettings().find("AlertTime=9"), std::string::npos);
}

TEST_F(WebExternal, PlaySoundSaysWhyAFileCannotBePlayed) {
    const std::filesystem::path folder = Paths.ProgramFolder;
    const std::string wav = (folder / "bell.wav").string();
    const std::string text = (folder / "notes.txt").string();
    const std::string tiny = (folder / "tiny.wav").string();
    // A 16-byte header beginning "RIFF" and containing "WAVEfmt " passes the file check. The text
    // file and the 4-byte "RIFF" file fail it.
    std::ofstream(wav, std::ios::binary) << std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
    std::ofstream(text, std::ios::binary) << "just some words, no sound";
    std::ofstream(tiny, std::ios::binary) << "RIFF";
    struct Case {
        std::string file;
        std::string device;   // what the sound system says
        std::string failure;  // what the page sees
    };
    // An empty name, a missing file, a folder, a text file and a too-short file each fail with
    // their own message and never reach the device. A device failure is passed to the page
    // unchanged.
    const std::vector<Case> cases = {
        {wav, "", "(no failure)"},
        {"", "", "소리 파일을 지정하세요."},
        {(folder / "gone.wav").string(), "",
         "소리 파일이 없습니다: " + (folder / "gone.wav").string()},
        {folder.string(), "", "소리 파일이 없습니다: " + folder.string()},
        {text, "", "WAV 파일이 아닙니다: " + text},
        {tiny, "", "WAV 파일이 아닙니다: " + tiny},
        {wav, "소리 장치를 쓸 수 없습니다 (Not available)",
         "소리 장치를 쓸 수 없습니다 (Not available)"},
    };
    for (const Case& c : cases) {
        Sound.Played.clear();
        Sound.DeviceFailure = c.device;
        EXPECT_EQ(Failure("PlaySound", {c.file}), c.failure) << c.file;
        // The file becomes the setting whatever happens, as a typed one would.
        EXPECT_EQ(Client->edSoundNm, c.file);
        // Only the successful case and the device-failure case get as far as the sound system.
        const bool reachedDevice = c.failure == "(no failure)" || !c.device.empty();
        EXPECT_EQ(Sound.Played.size(), reachedDevice ? 1u : 0u) << c.file;
    }
    // A message's arrival plays quietly, whatever the file.
    Client->edSoundNm = text;
    // A message arriving with a non-WAV sound file set must not show an information dialog.
    Client->btnPlayClick();
    EXPECT_TRUE(Dialogs.Informations.empty());
}

// loginId can be read, but SetOption ignores it and still returns "". searchSoundFile opens the
// file dialog whatever value is passed. Cancelling keeps the old file, and a chosen file becomes
// soundFile. One "wav|*.wav" filter is recorded per dialog opened, and reading searchSoundFile
// gives "".
TEST_F(WebExternal, LoginIdIsReadOnlyAndTheSoundFileCanBeChosen) {
    Client->edLoginID = "kim";
    EXPECT_EQ(Call("GetOption", {"loginId"}), "kim");
    EXPECT_EQ(Call("SetOption", {"loginId", "lee"}), "");
    EXPECT_EQ(Client->edLoginID, "kim");

    Client->edSoundNm = "/old.wav";
    Dialogs.ChosenFile = std::nullopt;  // cancelled
    Call("SetOption", {"searchSoundFile", ""});
    EXPECT_EQ(Client->edSoundNm, "/old.wav");
    Dialogs.ChosenFile = "/home/kim/벨.wav";
    Call("SetOption", {"searchSoundFile", "anything"});
    EXPECT_EQ(Call("GetOption", {"soundFile"}), "/home/kim/벨.wav");
    EXPECT_EQ(Dialogs.Filters, (std::vector<std::string>{"wav|*.wav", "wav|*.wav"}));
    EXPECT_EQ(Call("GetOption", {"searchSoundFile"}), "");
    // The dialog must not hide behind the client window.
    EXPECT_FALSE(Window.Topmost);
}

}  // namespace
}  // namespace nuvik
