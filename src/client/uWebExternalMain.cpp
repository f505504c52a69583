/*
 * Serves window.external for the pages. Invoke wraps Dispatch and turns every failure into
 * nuvik::Exception. Dispatch finds the method by name with letter case ignored, checks that enough
 * arguments came, and converts the arguments it uses to valid UTF-8. It then calls one method,
 * which works on the client's fields, its message list or its platform windows. The calling window
 * decides what Login and FormClose may do.
 */
#include "uWebExternalMain.h"
#include "uText.h"

#include <array>
#include <exception>

#include "uClientMain.h"
#include "uErrors.h"
#include "uPageOptions.h"
#include "uPageScripts.h"
#include "uSoundCheck.h"
#include "uUtf8.h"

namespace nuvik {

namespace {

enum class TMethod {
    Action,
    SendData,
    Login,
    FormClose,
    PopupClose,
    GetMessage,
    DelMessage,
    GetOption,
    SetOption,
    PlaySound,
    SaveOption,
};

struct TMethodEntry {
    const char* Name;
    TMethod Method;
    std::size_t Arguments;
};

// Arguments is the minimum count; extra arguments are dropped. The array size must equal the
// number of entries.
constexpr std::array<TMethodEntry, 11> kMethods = {{
    {"Action", TMethod::Action, 1},
    {"SendData", TMethod::SendData, 1},
    {"Login", TMethod::Login, 2},
    {"FormClose", TMethod::FormClose, 1},
    {"PopupClose", TMethod::PopupClose, 0},
    {"GetMessage", TMethod::GetMessage, 0},
    {"DelMessage", TMethod::DelMessage, 1},
    {"GetOption", TMethod::GetOption, 1},
    {"SetOption", TMethod::SetOption, 2},
    {"PlaySound", TMethod::PlaySound, 1},
    {"SaveOption", TMethod::SaveOption, 0},
}};

// This is a linear scan that ignores letter case: "getmessage" finds GetMessage. The first match
// wins.
const TMethodEntry* FindMethod(std::string_view name) {
    for (const TMethodEntry& entry : kMethods) {
        if (SameTextIgnoringCase(name, entry.Name)) {
            return &entry;
        }
    }
    return nullptr;
}

// Page text as UTF-8: invalid sequences replaced, everything else (NUL included) kept.
std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // DecodeUtf8At advances pos past one sequence. A bad sequence is written as U+FFFD and a
        // good one is copied byte for byte. A real U+FFFD in the input comes out unchanged.
        const char32_t cp = DecodeUtf8At(text, pos);
        if (cp == kReplacementChar) {
            AppendUtf8(out, cp);
        } else {
            out.append(text, start, pos - start);
        }
    }
    return out;
}

std::string UnknownMethodMessage(std::string_view name) {
    // The cut at 64 bytes may split a multi-byte character; ValidUtf8 then replaces the broken
    // tail.
    const std::string shown = ValidUtf8(name.substr(0, kMaxEchoedNameLength));
    return "'" + shown + "' is not a method of window.external";
}

}  // namespace

TWebExternalMain::TWebExternalMain(TfrmClient& client) : m_client(client) {}

std::string TWebExternalMain::Invoke(std::string_view method, const std::vector<std::string>& args,
                                     TFormId caller) {
    try {
        return Dispatch(method, args, caller);
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(e.what());
    } catch (...) {
        throw Exception(kTextUnexpectedFailure);
    }
}

std::string TWebExternalMain::Dispatch(std::string_view method,
                                       const std::vector<std::string>& args, TFormId caller) {
    const TMethodEntry* entry = FindMethod(method);
    if (entry == nullptr) {
        throw Exception(UnknownMethodMessage(method));
    }
    // One argument to Login, for example, fails with "Login expects 2 argument(s)".
    if (args.size() < entry->Arguments) {
        throw Exception(std::string(entry->Name) + " expects " + std::to_string(entry->Arguments) +
                        " argument(s)");
    }
    // Extra arguments are ignored, as a script engine ignores them.
    std::vector<std::string> text;
    text.reserve(entry->Arguments);
    // Only the counted arguments are converted. With zero, text stays empty and no case below
    // reads it.
    for (std::size_t i = 0; i < entry->Arguments; ++i) {
        text.push_back(ValidUtf8(args[i]));
    }
    switch (entry->Method) {
        case TMethod::Action:
            return Action(text[0]);
        case TMethod::SendData:
            return SendData(text[0]);
        case TMethod::Login:
            return Login(text[0], text[1], caller);
        case TMethod::FormClose:
            FormClose(text[0], caller);
            return {};
        case TMethod::PopupClose:
            PopupClose();
            return {};
        case TMethod::GetMessage:
            return GetMessage();
        case TMethod::DelMessage:
            DelMessage(text[0]);
            return {};
        case TMethod::GetOption:
            return GetOption(text[0]);
        case TMethod::SetOption:
            return SetOption(text[0], text[1]);
        case TMethod::PlaySound:
            PlaySound(text[0]);
            return {};
        case TMethod::SaveOption:
            SaveOption();
            return {};
    }
    // This is reached only if Method holds a value the switch does not list.
    return {};
}

std::string TWebExternalMain::Action(const std::string& data) {
    // Action and SendData both echo their text: "x" gives "Result-Data :: x".
    return kResultDataPrefix + data;
}

std::string TWebExternalMain::SendData(const std::string& data) {
    return kResultDataPrefix + data;
}

std::string TWebExternalMain::Login(const std::string& loginId, const std::string& password,
                                    TFormId caller) {
    // Only the client window's page may sign in; any other caller gets kTextInvalidTypecast.
    if (caller != TFormId::frmClient) {
        throw Exception(kTextInvalidTypecast);
    }
    m_client.edLoginID = FieldText(loginId);
    m_client.edPwd = FieldText(password);
    // Sign-in is not done here: the fields are filled and the LoginSoon timer is enabled.
    m_client.LoginSoon->SetEnabled(true);
    return {};
}

void TWebExternalMain::FormClose(const std::string& formName, TFormId caller) {
    // The names are compared exactly, letter case included. An unknown name, or "frmClient" sent
    // from another window, does nothing.
    if (formName == kFormNameClient) {
        if (caller == TFormId::frmClient) {
            HideWindow(TFormId::frmClient);
        }
    } else if (formName == kFormNameAlert) {
        if (caller == TFormId::frmAlert) {
            // The tray alert window is the program's main window: closing it ends the program.
            m_client.Platform().Application.Terminate();
        } else {
            // The other windows are hidden, not destroyed: later calls still use them.
            HideWindow(caller);
        }
    }
}

void TWebExternalMain::PopupClose() {
    HideWindow(TFormId::frmMSG01);
}

// A form that is not listed is left as it is.
void TWebExternalMain::HideWindow(TFormId form) {
    const TClientPlatform& platform = m_client.Platform();
    switch (form) {
        case TFormId::frmClient:
            platform.Window.Hide();
            break;
        case TFormId::frmMSG01:
            platform.Popup.Hide();
            break;
        case TFormId::frmAlert:
        case TFormId::frmMain:
            platform.Forms.HideForm(form);
            break;
    }
}

std::string TWebExternalMain::GetMessage() {
    // Read in place: the popup asks twice a second while it shows, and a message may be large.
    const std::shared_ptr<const TMessageItem> newest = m_client.MessageList.Newest();
    // With no message, the page gets kNoMessageText.
    if (!newest) {
        return kNoMessageText;
    }
    return CompactMessageText(newest->JsonString);
}

void TWebExternalMain::DelMessage(const std::string& msgId) {
    // The page names a message by the id it was given, which for a number is the number as
    // received, not MsgId's two-decimal text.
    m_client.DeleteMessagesById(msgId);
}

std::string TWebExternalMain::GetOption(const std::string& param) {
    return GetPageOption(m_client, param);
}

std::string TWebExternalMain::SetOption(const std::string& param, const std::string& value) {
    SetPageOption(m_client, param, value);
    return {};
}

void TWebExternalMain::PlaySound(const std::string& fileName) {
    // The field is set even when the checks below fail.
    m_client.edSoundNm = FieldText(fileName);
    // The user asked to hear it: a file that cannot play is a failure the page shows, with why.
    const std::string problem = SoundFileProblem(m_client.edSoundNm);
    if (!problem.empty()) {
        throw Exception(problem);
    }
    // TryPlayFile returns an empty text on success and a failure text otherwise.
    const std::string failure = m_client.Platform().Sound.TryPlayFile(m_client.edSoundNm);
    if (!failure.empty()) {
        throw Exception(failure);
    }
}

void TWebExternalMain::SaveOption() {
    // This saves by running the same handler as the OK button.
    m_client.btnOkClick();
}

}  // namespace nuvik
