// A borderless top-level window whose whole area is one page. The four windows of the program are
// built on it; each adds its own showing and hiding rules. The page lives in the page host process
// and is drawn into the window's socket; it exists only while it is needed: it is created when the
// window shows (or its page is loaded) and dropped when the web engine is released.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "uForms.h"
#include "uPageHostLink.h"
#include "uWebExternal.h"

namespace nuvik {

struct TPageWindowOptions {
    TFormId Form = TFormId::frmMain;
    std::string Title;
    std::string Role;  // the X window role; names the window for scripts and tests
    int Width = 0;
    int Height = 0;
    bool SkipTaskbar = true;
};

// Told of every page window going on or off screen and of every page created.
class IPageWindowObserver {
public:
    virtual ~IPageWindowObserver() = default;
    virtual void PageWindowShown() = 0;
    virtual void PageWindowHidden() = 0;
    virtual void PageCreated() = 0;
};

class TPageWindow {
public:
    TPageWindow(const TPageWindowOptions& options, IWebExternal& external);
    ~TPageWindow();
    TPageWindow(const TPageWindow&) = delete;
    TPageWindow& operator=(const TPageWindow&) = delete;

    // The one observer of all page windows (the program), or nullptr.
    static void SetObserver(IPageWindowObserver* observer);

    GtkWindow* Window() const { return m_window; }
    // The page, nullptr while there is none.
    TRemotePage* Host() const { return m_host.get(); }
    // The box that holds the page; a window may put a native bar above it.
    GtkBox* Content() const { return m_content; }

    // The page the window shows; loaded when the host is created.
    void SetPage(const std::filesystem::path& file) { m_pageFile = file; }
    // Loads file now (creating the host if needed) and keeps it as the window's page.
    void LoadPage(const std::filesystem::path& file);
    // Creates the page unless it exists; a page whose web process (or page host) ended while
    // hidden is loaded again. nullptr when the page host cannot start (logged; tried again at
    // the next call).
    TRemotePage* EnsureHost();
    // Drops the host and its page; the next showing creates them again.
    void ReleaseHost();
    // Runs after every completed load of the window's page, whichever host loaded it.
    void SetLoadFinishedHandler(std::function<void()> handler) { m_onLoaded = std::move(handler); }
    // Runs when the page follows the list address, whichever host.
    void SetShowListHandler(std::function<void()> handler);

    bool IsVisible() const;
    void SetKeepAbove(bool above);
    void SetSkipTaskbar(bool skip);
    // Shows, raises and focuses the window, with its page.
    void Present();
    void Hide();
    // What a close request from the window manager does; by default nothing: the window stays,
    // since later calls still reach it.
    void SetCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }

private:
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static void OnShow(GtkWidget*, gpointer self);
    static void OnHide(GtkWidget*, gpointer self);
    TRemotePage* CreateHost();
    void DropSocket();

    TFormId m_form;
    IWebExternal& m_external;
    GtkWindow* m_window = nullptr;  // owned: destroyed with this object
    GtkBox* m_content = nullptr;
    std::unique_ptr<TRemotePage> m_host;
    GtkWidget* m_socket = nullptr;  // where the page host draws the page
    std::filesystem::path m_pageFile;
    std::function<void()> m_onClose;
    std::function<void()> m_onLoaded;
    std::function<void()> m_onShowList;
};

}  // namespace nuvik
