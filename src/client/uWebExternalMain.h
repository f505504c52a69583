// The scripting object every page reaches as window.external. It keeps no state: each method works
// on the controller's fields, its message list and the program's windows. The window whose page
// made a call stands for the active window of Login and FormClose.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "uWebExternal.h"

namespace nuvik {

class TfrmClient;

inline constexpr const char* kResultDataPrefix = "Result-Data :: ";
inline constexpr const char* kTextInvalidTypecast = "Invalid class typecast";
inline constexpr const char* kTextUnexpectedFailure = "Catastrophic failure";
inline constexpr const char* kFormNameClient = "frmClient";
inline constexpr const char* kFormNameAlert = "frmAlert";
// How much of an unknown method's name its failure message repeats.
inline constexpr std::size_t kMaxEchoedNameLength = 64;

class TWebExternalMain : public IWebExternal {
public:
    explicit TWebExternalMain(TfrmClient& client);

    // Every failure, the methods' own included, comes out as nuvik::Exception with its message.
    std::string Invoke(std::string_view method, const std::vector<std::string>& args,
                       TFormId caller) override;

    // The methods, as Invoke calls them.
    std::string Action(const std::string& data);
    std::string SendData(const std::string& data);
    std::string Login(const std::string& loginId, const std::string& password, TFormId caller);
    void FormClose(const std::string& formName, TFormId caller);
    void PopupClose();
    std::string GetMessage();
    void DelMessage(const std::string& msgId);
    std::string GetOption(const std::string& param);
    std::string SetOption(const std::string& param, const std::string& value);
    void PlaySound(const std::string& fileName);
    void SaveOption();

private:
    std::string Dispatch(std::string_view method, const std::vector<std::string>& args,
                         TFormId caller);
    void HideWindow(TFormId form);

    TfrmClient& m_client;
};

}  // namespace nuvik
