// Modal boxes and the file chooser. Every call blocks until the user has answered.
#pragma once

#include <optional>
#include <string>

namespace nuvik {

inline constexpr const char* kApplicationTitle = "ZR-Nuvik 3.0";

class IDialogs {
public:
    virtual ~IDialogs() = default;
    // An information box without icon, one OK button, kApplicationTitle as caption.
    virtual void ShowInformation(const std::string& text) = 0;
    // A question box with OK and Cancel; true when the user chose OK.
    virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
    // An open-file dialog; filter is "description|pattern" (e.g. "wav|*.wav"). The chosen
    // absolute path, or nothing when cancelled.
    virtual std::optional<std::string> ChooseFile(const std::string& filter) = 0;
};

}  // namespace nuvik
