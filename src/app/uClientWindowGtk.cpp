/*
 * Builds the client window around a page window for the main page and forwards load-finished, show
 * and hide to TClientWindowCallbacks. Closing the window only hides it. A menu bar holding a
 * TrayMenu is built hidden. SetTrayHostPresent shows that bar, together with a taskbar entry, only
 * when no tray host exists. The page adapter reaches the host through a lambda, so script calls go
 * to whatever host exists at that moment, or to none after ReleasePage. Create must run before
 * LoadPage, which uses m_window without a check.
 */
#include "uClientWindowGtk.h"

#include <exception>

#include "uErrors.h"
#include "uLog.h"
#include "uWorkArea.h"

namespace nuvik {

namespace {

constexpr const char* kMainPage = "main.html";
constexpr const char* kClientRole = "frmClient";
constexpr const char* kMenuButtonCaption = "메뉴";
constexpr const char* kBusyCursorName = "wait";

}  // namespace

TClientWindow::TClientWindow(IWebExternal& external, AppPaths paths)
    : m_external(external), m_paths(std::move(paths)) {}

TClientWindow::~TClientWindow() {
    // Destroying a shown window emits its hide, whose handler reaches objects already gone.
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_window->Window(), this);
    }
    // Emptied while m_window still exists, so a load-finished reaching them during teardown finds
    // nothing to call.
    m_callbacks = {};
}

void TClientWindow::Create(TClientWindowCallbacks callbacks) {
    m_callbacks = std::move(callbacks);
    m_window = std::make_unique<TPageWindow>(
        TPageWindowOptions{TFormId::frmClient, kClientCaption, kClientRole, kClientWidth,
                           kClientHeight, true},
        m_external);
    // Runs at every finished load, not only the first.
    m_window->SetLoadFinishedHandler([this] {
        if (m_callbacks.DocumentComplete) {
            m_callbacks.DocumentComplete();
        }
    });
    m_window->SetPage(m_paths.ResourcesFolder() / kMainPage);
    // Page calls while the page is released find no document, as before its first load.
    m_page = std::make_unique<TClientPageAdapter>([this] { return m_window->Host(); });
    // Closing hides rather than destroys, so the window and its page can serve the next Show.
    m_window->SetCloseHandler([this] { Hide(); });
    // Connected with this as data so the destructor can disconnect both by that pointer.
    g_signal_connect(m_window->Window(), "show", G_CALLBACK(&TClientWindow::OnShow), this);
    g_signal_connect(m_window->Window(), "hide", G_CALLBACK(&TClientWindow::OnHide), this);
    BuildMenuBar();
}

void TClientWindow::BuildMenuBar() {
    // Commands from the window's own menu go to OnCommand, the same path the tray's commands take
    // through the owner.
    m_menu = std::make_unique<TrayMenu>([this](TrayCommand command) {
        if (m_callbacks.OnCommand) {
            m_callbacks.OnCommand(command);
        }
    });
    m_menuBar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* button = gtk_menu_button_new();
    gtk_button_set_label(GTK_BUTTON(button), kMenuButtonCaption);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_menu_button_set_popup(GTK_MENU_BUTTON(button), GTK_WIDGET(m_menu->Menu()));
    gtk_box_pack_start(GTK_BOX(m_menuBar), button, FALSE, FALSE, 0);
    gtk_box_pack_start(m_window->Content(), m_menuBar, FALSE, FALSE, 0);
    gtk_widget_show(button);
    // no_show_all keeps a show-all on the window from revealing the bar. It becomes visible only
    // through SetTrayHostPresent(false).
    gtk_widget_set_no_show_all(m_menuBar, TRUE);
    gtk_widget_hide(m_menuBar);
}

void TClientWindow::LoadPage() {
    if (!m_window->EnsureHost() && m_callbacks.DocumentComplete) {
        // No page host could start (logged): the client goes on without its page, signing in and
        // taking messages, as after a load; the page comes with a later showing.
        m_callbacks.DocumentComplete();
    }
}

void TClientWindow::ReleasePage() {
    if (m_window) {
        m_window->ReleaseHost();
    }
}

void TClientWindow::SetTrayHostPresent(bool present) {
    m_trayHostPresent = present;
    if (!m_window) {
        return;
    }
    // For example, present=true drops the taskbar entry and hides the menu bar; false gives both
    // back.
    m_window->SetSkipTaskbar(present);
    gtk_widget_set_visible(m_menuBar, !present);
}

void TClientWindow::Show() {
    if (!m_window) {
        return;
    }
    // Shown, the window sits in the always-on-top band.
    m_window->SetSkipTaskbar(m_trayHostPresent);
    m_window->SetKeepAbove(true);
    m_window->Present();
}

void TClientWindow::Hide() {
    if (m_window) {
        m_window->Hide();
    }
}

void TClientWindow::OnShow(GtkWidget*, gpointer self) {
    auto* window = static_cast<TClientWindow*>(self);
    try {
        if (window->m_callbacks.Shown) {
            window->m_callbacks.Shown();
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("Client window show handler failed: ") + e.what());
    }
}

void TClientWindow::OnHide(GtkWidget*, gpointer self) {
    auto* window = static_cast<TClientWindow*>(self);
    try {
        if (window->m_callbacks.Hidden) {
            window->m_callbacks.Hidden();
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("Client window hide handler failed: ") + ErrorMessage(e));
    }
}

bool TClientWindow::IsVisible() const {
    return m_window && m_window->IsVisible();
}

void TClientWindow::SetTopmost(bool topmost) {
    if (m_window) {
        m_window->SetKeepAbove(topmost);
    }
}

void TClientWindow::MoveToBottomRight(int margin) {
    if (m_window) {
        PlaceBottomRight(m_window->Window(), margin);
    }
}

void TClientWindow::SetBusyCursor(bool busy) {
    // No GdkWindow exists before the widget is realized, so nothing is set then.
    GdkWindow* surface = m_window ? gtk_widget_get_window(GTK_WIDGET(m_window->Window())) : nullptr;
    if (!surface) {
        return;
    }
    // A null cursor puts back the parent window's cursor. The window keeps its own reference, so
    // the one created here is dropped right after.
    GdkCursor* cursor =
        busy ? gdk_cursor_new_from_name(gdk_window_get_display(surface), kBusyCursorName) : nullptr;
    gdk_window_set_cursor(surface, cursor);
    if (cursor) {
        g_object_unref(cursor);
    }
    // Flushed so the cursor change reaches the display without waiting for the main loop.
    gdk_display_flush(gdk_window_get_display(surface));
}

void TClientWindow::RunScript(const std::string& script, std::function<void(ScriptOutcome)> done) {
    // Before Create no adapter exists, so a script call throws.
    if (!m_page) {
        throw Exception("The client page does not exist");
    }
    m_page->RunScript(script, std::move(done));
}

}  // namespace nuvik
