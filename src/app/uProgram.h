// The running program: the platform services, the four windows in their order of creation, the
// controller and its receiver, and the scripting object the pages reach.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>

#include "uAlert.h"
#include "uApplicationGio.h"
#include "uAutostartXdg.h"
#include "uBrowserGio.h"
#include "uClientMain.h"
#include "uClientWindowGtk.h"
#include "uConnectivityGio.h"
#include "uDesktopNotificationsGio.h"
#include "uDialogsGtk.h"
#include "uEngineRelease.h"
#include "uExternalProxy.h"
#include "uForms.h"
#include "uHttpClientCurl.h"
#include "uMSG01.h"
#include "uMain.h"
#include "uMainLoopWaitGLib.h"
#include "uMainThreadDispatcherGLib.h"
#include "uPageWindow.h"
#include "uProcessLauncherPosix.h"
#include "uReceiverBinding.h"
#include "uSoundCanberra.h"
#include "uTimerGLib.h"
#include "uWebExternalMain.h"

namespace nuvik {

class TProgram : public IForms, public IWebEngine, public IPageWindowObserver {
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

    // IWebEngine
    bool AnyWindowVisible() const override;
    bool Release() override;

    // IPageWindowObserver
    void PageWindowShown() override;
    void PageWindowHidden() override;
    void PageCreated() override;

private:
    void OnTrayCommand(TrayCommand command);
    void OnTrayHost(bool present);
    void ShowClient();
    void PrepareClient();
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
    GMainLoopWait m_wait;
    WebHelpersHttpClient m_http;
    PosixProcessLauncher m_launcher;
    GApplicationQuit m_quit;
    DesktopBrowser m_browser;
    GioDesktopNotifications m_notifications;
    ReceiverBinding m_receiver;
    TExternalProxy m_external;

    TfrmAlert frmAlert;
    TfrmMain frmMain;
    TClientWindow m_clientWindow;
    TfrmMSG01 frmMSG01;
    std::unique_ptr<TfrmClient> frmClient;
    std::unique_ptr<TWebExternalMain> m_scriptObject;
    TEngineRelease m_engineRelease;
    bool m_exiting = false;
};

}  // namespace nuvik
