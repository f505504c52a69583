// The running program: the platform services, the four windows in their order of creation, the
// controller and its receiver, and the scripting object the pages reach.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>

#include "uAlert.h"
#include "uAutostart.h"
#include "uBrowser.h"
#include "uCanberraSound.h"
#include "uClientMain.h"
#include "uClientWindowGtk.h"
#include "uExternalProxy.h"
#include "uForms.h"
#include "uGApplication.h"
#include "uGMainThreadDispatcher.h"
#include "uGTimer.h"
#include "uGioConnectivity.h"
#include "uGtkDialogs.h"
#include "uHttpClient.h"
#include "uMSG01.h"
#include "uMain.h"
#include "uProcessLauncher.h"
#include "uReceiverBinding.h"
#include "uWebExternalMain.h"

namespace nuvik {

// Opens addresses with the desktop's default handler.
class DesktopBrowser : public IBrowser {
public:
    void OpenUrl(const std::string& url) override;
};

class TProgram : public IForms {
public:
    explicit TProgram(GApplication* application);
    ~TProgram() override;
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // Creates the windows in order: frmAlert, frmMain, frmClient, frmMSG01.
    void Create();
    // The hand-over of a second start: an automatic sign-in unless already listening.
    void HandOver(const std::string& text);
    // The tray's exit command; also what the quit action and SIGTERM/SIGINT run.
    void ExitCommand();

    // IForms
    void HideForm(TFormId form) override;
    void ShowAlertTest(std::chrono::milliseconds displayTime) override;

private:
    void OnTrayCommand(TrayCommand command);
    void OnTrayHost(bool present);
    void ShowClient();
    void ShowErrorBox(const std::string& text);
    GtkWindow* DialogParent() const;

    GApplication* m_application;  // not owned
    AppPaths m_paths;
    GTimerFactory m_timers;
    GMainThreadDispatcher m_dispatcher;
    GtkDialogs m_dialogs;
    CanberraSound m_sound;
    XdgAutostartEntry m_autostart;
    GioConnectivity m_connectivity;
    WebHelpersHttpClient m_http;
    PosixProcessLauncher m_launcher;
    GApplicationQuit m_quit;
    DesktopBrowser m_browser;
    ReceiverBinding m_receiver;
    TExternalProxy m_external;

    TfrmAlert frmAlert;
    TfrmMain frmMain;
    TClientWindow m_clientWindow;
    TfrmMSG01 frmMSG01;
    std::unique_ptr<TfrmClient> frmClient;
    std::unique_ptr<TWebExternalMain> m_scriptObject;
    bool m_exiting = false;
};

}  // namespace nuvik
