/*
 * Builds a borderless fixed-size GTK window and manages the page drawn into it. The constructor
 * creates the window and a vertical box; the page is created lazily by CreateHost, which packs a
 * GtkSocket into the box and asks the page host process for a TRemotePage drawing into that
 * socket's X window id. EnsureHost and LoadPage throw away a host whose process has gone before
 * using it, and ReleaseHost drops page and socket together. Showing, hiding and page creation are
 * reported to one process-wide observer through Notify, which logs observer exceptions instead of
 * passing them on.
 */
#include "uPageWindow.h"

#include <gtk/gtkx.h>

#include <exception>

#include "uBrowserGio.h"
#include "uErrors.h"
#include "uLog.h"
#include "uPageHostProcess.h"

namespace nuvik {

namespace {

// One pointer shared by every page window; nullptr, its starting value, means nobody is told.
IPageWindowObserver*& Observer() {
    static IPageWindowObserver* observer = nullptr;
    return observer;
}

// An exception from the observer is logged and stops here, so it never unwinds out of the GTK
// signal callbacks that call Notify.
template <typename F>
void Notify(F&& tell) {
    if (IPageWindowObserver* observer = Observer()) {
        try {
            tell(*observer);
        } catch (const std::exception& e) {
            WriteLog(std::string("Page window observer failed: ") + e.what());
        }
    }
}

}  // namespace

void TPageWindow::SetObserver(IPageWindowObserver* observer) {
    Observer() = observer;
}

TPageWindow::TPageWindow(const TPageWindowOptions& options, IWebExternal& external)
    : m_form(options.Form), m_external(external) {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Takes the floating reference so this object holds one of its own; the g_object_unref in the
    // destructor gives it back.
    g_object_ref_sink(m_window);
    gtk_window_set_title(m_window, options.Title.c_str());
    if (!options.Role.empty()) {
        gtk_window_set_role(m_window, options.Role.c_str());
    }
    gtk_window_set_decorated(m_window, FALSE);
    gtk_window_set_resizable(m_window, FALSE);
    gtk_window_set_default_size(m_window, options.Width, options.Height);
    // With resizing turned off, this pins the window at exactly Width by Height, for example 400
    // by 600 for the main window.
    gtk_widget_set_size_request(GTK_WIDGET(m_window), options.Width, options.Height);
    gtk_window_set_skip_taskbar_hint(m_window, options.SkipTaskbar);
    gtk_window_set_skip_pager_hint(m_window, TRUE);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&TPageWindow::OnDelete), this);
    g_signal_connect(m_window, "show", G_CALLBACK(&TPageWindow::OnShow), this);
    g_signal_connect(m_window, "hide", G_CALLBACK(&TPageWindow::OnHide), this);

    m_content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_content));
    gtk_widget_show(GTK_WIDGET(m_content));
}

TPageWindow::~TPageWindow() {
    // The view goes with the window; the host is released first so that it never sees a
    // half-destroyed view.
    g_signal_handlers_disconnect_by_data(m_window, this);
    ReleaseHost();
    // The socket is already gone by now, since ReleaseHost dropped it; the window and its box go
    // here.
    gtk_widget_destroy(GTK_WIDGET(m_window));
    g_object_unref(m_window);
}

TRemotePage* TPageWindow::CreateHost() {
    // A new socket each time, since every path that drops the host also drops its socket.
    m_socket = gtk_socket_new();
    // A page host that ends leaves the socket in place for the next one.
    g_signal_connect(m_socket, "plug-removed",
                     G_CALLBACK(+[](GtkSocket*, gpointer) -> gboolean { return TRUE; }), nullptr);
    gtk_box_pack_end(m_content, m_socket, TRUE, TRUE, 0);
    gtk_widget_show(m_socket);
    // Realizing gives the socket its X window, without which gtk_socket_get_id has no id to hand
    // to the page host.
    gtk_widget_realize(m_socket);
    try {
        m_host = TPageHostProcess::Instance().Open(m_form, gtk_socket_get_id(GTK_SOCKET(m_socket)),
                                                   m_external);
    } catch (const std::exception& e) {
        WriteLog(ErrorMessage(e));
        // On failure the socket goes too, leaving neither host nor socket, so the next EnsureHost
        // or LoadPage tries from scratch.
        DropSocket();
        return nullptr;
    }
    m_host->SetLinkHandler([](const std::string& uri) {
        try {
            OpenInBrowser(uri);
        } catch (const std::exception& e) {
            WriteLog(std::string("Opening a link failed: ") + ErrorMessage(e));
        }
    });
    // The handler reads m_onLoaded when a load finishes, so a handler set after the host was
    // created still runs.
    m_host->SetLoadFinishedHandler([this] {
        if (m_onLoaded) {
            m_onLoaded();
        }
    });
    // Installed only when set; SetShowListHandler updates a host that already exists.
    if (m_onShowList) {
        m_host->SetShowListHandler([this] { m_onShowList(); });
    }
    Notify([](IPageWindowObserver& observer) { observer.PageCreated(); });
    return m_host.get();
}

TRemotePage* TPageWindow::EnsureHost() {
    // A host whose process ended is dropped first, so the branch below creates a new one in a new
    // socket; a new host loads m_pageFile unless none is set, and a live one reloads only when it
    // says it needs to.
    if (m_host && m_host->HostGone()) {
        ReleaseHost();
    }
    if (!m_host) {
        if (CreateHost() && !m_pageFile.empty()) {
            m_host->LoadPage(m_pageFile);
        }
    } else if (m_host->NeedsReload()) {
        m_host->Reload();
    }
    return m_host.get();
}

void TPageWindow::SetShowListHandler(std::function<void()> handler) {
    m_onShowList = std::move(handler);
    if (m_host) {
        // Clearing the handler passes an empty function to the host, so it is not left calling an
        // empty m_onShowList.
        m_host->SetShowListHandler(m_onShowList ? std::function<void()>([this] { m_onShowList(); })
                                                : std::function<void()>());
    }
}

void TPageWindow::LoadPage(const std::filesystem::path& file) {
    // Stored before creation is tried, so a page host that fails to start still gets this file at
    // the next EnsureHost.
    m_pageFile = file;
    if (m_host && m_host->HostGone()) {
        ReleaseHost();
    }
    if (m_host || CreateHost()) {
        m_host->LoadPage(file);
    }
}

void TPageWindow::ReleaseHost() {
    // The host goes before its socket, so it is never left drawing into a destroyed widget.
    m_host.reset();
    DropSocket();
}

void TPageWindow::DropSocket() {
    if (m_socket) {
        gtk_widget_destroy(m_socket);
        m_socket = nullptr;
    }
}

gboolean TPageWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<TPageWindow*>(self);
    try {
        // Exceptions from the close handler are logged rather than passed back into GTK.
        if (window->m_onClose) {
            window->m_onClose();
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("Closing a window failed: ") + ErrorMessage(e));
    }
    return TRUE;  // never destroyed from outside
}

void TPageWindow::OnShow(GtkWidget*, gpointer) {
    Notify([](IPageWindowObserver& observer) { observer.PageWindowShown(); });
}

void TPageWindow::OnHide(GtkWidget*, gpointer) {
    Notify([](IPageWindowObserver& observer) { observer.PageWindowHidden(); });
}

bool TPageWindow::IsVisible() const {
    return gtk_widget_get_visible(GTK_WIDGET(m_window));
}

void TPageWindow::SetKeepAbove(bool above) {
    gtk_window_set_keep_above(m_window, above);
}

void TPageWindow::SetSkipTaskbar(bool skip) {
    gtk_window_set_skip_taskbar_hint(m_window, skip);
}

void TPageWindow::Present() {
    // On screen first: the page, if it must be created, draws into the window as it comes.
    gtk_window_present(m_window);
    // A failed start is already logged inside; the window stays shown without its page.
    EnsureHost();
}

void TPageWindow::Hide() {
    gtk_widget_hide(GTK_WIDGET(m_window));
}

}  // namespace nuvik
