#include "uPageWindow.h"

#include <exception>

#include "uBrowserGio.h"
#include "uErrors.h"
#include "uLog.h"

namespace nuvik {

TPageWindow::TPageWindow(const TPageWindowOptions& options, IWebExternal& external) {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(m_window);
    gtk_window_set_title(m_window, options.Title.c_str());
    if (!options.Role.empty()) {
        gtk_window_set_role(m_window, options.Role.c_str());
    }
    gtk_window_set_decorated(m_window, FALSE);
    gtk_window_set_resizable(m_window, FALSE);
    gtk_window_set_default_size(m_window, options.Width, options.Height);
    gtk_widget_set_size_request(GTK_WIDGET(m_window), options.Width, options.Height);
    gtk_window_set_skip_taskbar_hint(m_window, options.SkipTaskbar);
    gtk_window_set_skip_pager_hint(m_window, TRUE);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&TPageWindow::OnDelete), this);

    m_content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_content));

    m_host = std::make_unique<TExternalContainer>(options.Form, external);
    m_host->SetLinkHandler([](const std::string& uri) {
        try {
            OpenInBrowser(uri);
        } catch (const std::exception& e) {
            WriteLog(std::string("Opening a link failed: ") + ErrorMessage(e));
        }
    });
    gtk_box_pack_end(m_content, m_host->Widget(), TRUE, TRUE, 0);
    gtk_widget_show_all(GTK_WIDGET(m_content));
}

TPageWindow::~TPageWindow() {
    // The view goes with the window; the host is released first so that it never sees a
    // half-destroyed view.
    g_signal_handlers_disconnect_by_data(m_window, this);
    m_host.reset();
    gtk_widget_destroy(GTK_WIDGET(m_window));
    g_object_unref(m_window);
}

gboolean TPageWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<TPageWindow*>(self);
    try {
        if (window->m_onClose) {
            window->m_onClose();
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("Closing a window failed: ") + ErrorMessage(e));
    }
    return TRUE;  // never destroyed from outside
}

void TPageWindow::LoadPage(const std::filesystem::path& file) {
    m_host->LoadPage(file);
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
    gtk_window_present(m_window);
}

void TPageWindow::Hide() {
    gtk_widget_hide(GTK_WIDGET(m_window));
}

}  // namespace nuvik
