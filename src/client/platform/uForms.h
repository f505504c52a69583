// The program's windows as the scripting object and the controller's test buttons reach them.
#pragma once

#include <chrono>

namespace nuvik {

// The four windows of the program; the window whose page made a call is the "active" window of
// the methods that act on it.
enum class TFormId { frmAlert, frmMain, frmClient, frmMSG01 };

class IForms {
public:
    virtual ~IForms() = default;
    // Hides the window; it stays loaded and can be shown again.
    virtual void HideForm(TFormId form) = 0;
    // The tray alert window's test showing: its AlertTimer restarts with displayTime, the window
    // shows (hidden first, so its show steps run) and the taskbar button flashes.
    virtual void ShowAlertTest(std::chrono::milliseconds displayTime) = 0;
};

}  // namespace nuvik
