/*
 * Owns and wires the whole running program. The constructor builds the platform services and the
 * four windows, giving them lambdas that call back into this object; Create then creates the
 * windows, builds the client controller frmClient on those services, binds the receiver, attaches
 * the scripting object to the external proxy and loads the client page. Tray commands, hand-overs
 * and exit act through frmClient once it exists. As page window observer it passes show, hide and
 * page-creation events to m_engineRelease, and Release drops every window's page and then the page
 * host process.
 */
#include "uProgram.h"

#include <malloc.h>

#include <exception>

#include "uBrowserGio.h"
#include "uErrors.h"
#include "uLog.h"
#include "uLoginSession.h"
#include "uPageHostProcess.h"

namespace nuvik {

namespace {

constexpr const char* kLogNoTrayHost =
    "No tray host: the client window keeps a taskbar entry and its own menu";
constexpr const char* kLogTrayHostBack = "Tray host present: the client window leaves the taskbar";
constexpr const char* kErrorBoxTitle = "Nuvik";
constexpr const char* kLogEngineReleased =
    "Every window hidden: the pages and their web processes are released until one shows";

// Reads the /proc/self/exe link; any error, such as no /proc, gives an empty path.
std::filesystem::path ProgramFile() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

// Error boxes are not waited on: whatever the response, the box is destroyed here.
void OnErrorBoxResponse(GtkDialog* dialog, gint, gpointer) {
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

// Members are built in their order of declaration in the class, not in this list's order. The
// dialogs ask DialogParent at each dialog, and every lambda here runs later, when frmClient may
// still be null.
TProgram::TProgram(GApplication* application)
    : m_application(application),
      m_paths(GetAppPaths()),
      m_dialogs([this] { return DialogParent(); }),
      m_autostart(DefaultAutostartFolder()),
      m_http(&m_wait),
      m_quit(application),
      m_receiver(m_dispatcher),
      frmAlert(m_external, m_timers, m_paths,
               TAlertCallbacks{[this] { ShowClient(); }, [this] { PrepareClient(); },
                               [this](TrayCommand command) { OnTrayCommand(command); },
                               [this](bool present) { OnTrayHost(present); }}),
      frmMain(m_external, m_dialogs, m_paths),
      m_clientWindow(m_external, m_paths),
      frmMSG01(m_external, m_timers, m_paths),
      m_engineRelease(m_timers, *this) {}

TProgram::~TProgram() {
    // Observer and scripting object are detached before the members go, so a window hidden or a
    // page call made during teardown no longer reaches this object.
    TPageWindow::SetObserver(nullptr);
    m_external.Attach(nullptr);
    m_receiver.Unbind();
    m_dispatcher.Shutdown();
}

void TProgram::Create() {
    // Set before any window is created, so the first page created is already reported.
    TPageWindow::SetObserver(this);
    frmAlert.Create();
    frmMain.Create();

    m_clientWindow.Create(TClientWindowCallbacks{[this] {
                                                     // Each client window callback checks frmClient,
                                                     // which is only made further down.
                                                     if (frmClient) {
                                                         frmClient->WebBrowser1DocumentComplete();
                                                     }
                                                 },
                                                 [this] {
                                                     if (frmClient) {
                                                         frmClient->FormShow();
                                                     }
                                                 },
                                                 [this] {
                                                     // Hidden, the client stops blinking its status
                                                     // line.
                                                     if (frmClient && frmClient->Timer1) {
                                                         frmClient->Timer1->SetEnabled(false);
                                                     }
                                                 },
                                                 [this](TrayCommand command) {
                                                     // About from the client window's own menu shows the
                                                     // alert window; every other command goes the tray's
                                                     // way.
                                                     if (command == TrayCommand::About) {
                                                         frmAlert.Show();
                                                     } else {
                                                         OnTrayCommand(command);
                                                     }
                                                 }});
    frmAlert.SetMirrorMenu(m_clientWindow.Menu());
    frmAlert.SetLoginIdSource([this] { return frmClient ? frmClient->edLoginID : std::string(); });
    frmClient = std::make_unique<TfrmClient>(TClientPlatform{m_timers,
                                                             m_dialogs,
                                                             m_clientWindow,
                                                             frmAlert,
                                                             m_clientWindow,
                                                             frmMSG01,
                                                             m_sound,
                                                             m_autostart,
                                                             m_connectivity,
                                                             m_http,
                                                             m_launcher,
                                                             m_quit,
                                                             m_receiver,
                                                             m_browser,
                                                             *this,
                                                             m_paths,
                                                             ProgramFile(),
                                                             {},
                                                             &m_notifications});
    // Bound only once frmClient exists, since its login key and encoding are handed over here.
    m_receiver.Bind(*frmClient, frmClient->LoginInfo.SessionKey, frmClient->edEncoding);
    m_scriptObject = std::make_unique<TWebExternalMain>(*frmClient);
    m_external.Attach(m_scriptObject.get());
    frmClient->FormCreate();
    // Loaded after the scripting object is attached, so the page's calls through m_external reach
    // frmClient.
    m_clientWindow.LoadPage();

    // frmMSG01 comes last; its getter yields an empty string until frmClient exists.
    frmMSG01.Create([this] { return frmClient ? frmClient->edSec : std::string(); },
                    [this](const std::string& text) { ShowErrorBox(text); });
    frmMSG01.SetShowListHandler([this] { ShowClient(); });
}

void TProgram::ShowClient() {
    if (frmClient) {
        m_clientWindow.Show();
    }
}

void TProgram::PrepareClient() {
    // The first press of a double click on the tray icon: the page (and, when released, the web
    // engine) starts now, while the second press is still to come. Released again after the
    // grace period if the window does not show.
    if (frmClient && !m_clientWindow.IsVisible()) {
        m_clientWindow.LoadPage();
    }
}

void TProgram::OnTrayCommand(TrayCommand command) {
    if (!frmClient) {
        return;
    }
    switch (command) {
        case TrayCommand::About:
            frmAlert.Show();
            break;
        case TrayCommand::Login:
            frmClient->mnuLoginClick();
            break;
        case TrayCommand::Logout:
            frmClient->mnuLogoutClick();
            break;
        case TrayCommand::Exit:
            ExitCommand();
            break;
    }
}

void TProgram::OnTrayHost(bool present) {
    WriteLog(present ? kLogTrayHostBack : kLogNoTrayHost);
    m_clientWindow.SetTrayHostPresent(present);
}

void TProgram::HandOver(const std::string&) {
    // The carried text is not interpreted: its arrival alone asks for the sign-in.
    try {
        if (frmClient && frmClient->RequestPending()) {
            // Handed over while a request waits for its server: that one goes on alone.
            WriteLog(std::string(kLogRequestPending) + "hand-over ignored");
        } else if (frmClient && !m_receiver.IsListening()) {
            // Only reached when no request is pending and the receiver is not yet listening.
            frmClient->ServerLogin(true);
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("Hand-over failed: ") + ErrorMessage(e));
        // When the hand-over fails, the alert window no longer stays above the others.
        if (GtkWindow* alert = frmAlert.Window()) {
            gtk_window_set_keep_above(alert, FALSE);
        }
    }
}

void TProgram::ExitCommand() {
    // Guards against a second run: the tray, the quit action and the signals can all call this.
    if (m_exiting) {
        return;
    }
    m_exiting = true;
    // A request still waiting for its server gives up; the program ends within about a second.
    m_wait.AbandonAll();
    if (frmClient) {
        frmClient->mnuExitClick();
    }
    frmAlert.RemoveTray();
    m_dialogs.CloseAll();
    // The tray alert window is the main window: closing it ends the program.
    frmAlert.Hide();
    g_application_quit(m_application);
}

void TProgram::HideForm(TFormId form) {
    // Maps each form id to its window's Hide; frmClient is the client window object.
    switch (form) {
        case TFormId::frmAlert:
            frmAlert.Hide();
            break;
        case TFormId::frmMain:
            frmMain.Hide();
            break;
        case TFormId::frmClient:
            m_clientWindow.Hide();
            break;
        case TFormId::frmMSG01:
            frmMSG01.Hide();
            break;
    }
}

void TProgram::ShowAlertTest(std::chrono::milliseconds displayTime) {
    frmAlert.ShowTest(displayTime);
}

void TProgram::ShowErrorBox(const std::string& text) {
    GtkWidget* box = NewMessageBoxWidget(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                         false, text, kErrorBoxTitle);
    g_signal_connect(box, "response", G_CALLBACK(OnErrorBoxResponse), nullptr);
    gtk_widget_show(box);
}

bool TProgram::AnyWindowVisible() const {
    // True while any of the four windows is on screen.
    return frmAlert.IsVisible() || frmMain.IsVisible() || m_clientWindow.IsVisible() ||
           frmMSG01.IsVisible();
}

bool TProgram::Release() {
    TPageHostProcess& pages = TPageHostProcess::Instance();
    // Checked before any page is dropped, so no window loses its page in the middle of a call.
    if (pages.CallInProgress()) {
        return false;
    }
    frmAlert.ReleasePage();
    frmMain.ReleasePage();
    m_clientWindow.ReleasePage();
    frmMSG01.ReleasePage();
    // The page host may still refuse, for example while a page is alive; then false is returned
    // and nothing is trimmed or logged.
    if (!pages.Release()) {
        return false;
    }
    // What the pages' scripts took (a list of every stored message, say) goes back to the system.
    malloc_trim(0);
    WriteLog(kLogEngineReleased);
    return true;
}

void TProgram::PageWindowShown() {
    m_engineRelease.WindowShown();
}

void TProgram::PageWindowHidden() {
    m_engineRelease.WindowHidden();
}

void TProgram::PageCreated() {
    m_engineRelease.PageCreated();
}

GtkWindow* TProgram::DialogParent() const {
    // Dialogs are parented to the client window only while it is visible; otherwise they have no
    // parent.
    return m_clientWindow.IsVisible() ? m_clientWindow.Window() : nullptr;
}

}  // namespace nuvik
