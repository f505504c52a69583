// A borderless top-level window whose whole area is one page host. The four windows of the
// program are built on it; each adds its own showing and hiding rules.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "UExternalContainer.h"

namespace nuvik {

struct TPageWindowOptions {
    TFormId Form = TFormId::frmMain;
    std::string Title;
    std::string Role;  // the X window role; names the window for scripts and tests
    int Width = 0;
    int Height = 0;
    bool SkipTaskbar = true;
};

class TPageWindow {
public:
    TPageWindow(const TPageWindowOptions& options, IWebExternal& external);
    ~TPageWindow();
    TPageWindow(const TPageWindow&) = delete;
    TPageWindow& operator=(const TPageWindow&) = delete;

    GtkWindow* Window() const { return m_window; }
    TExternalContainer& Host() { return *m_host; }
    // The box that holds the page; a window may put a native bar above it.
    GtkBox* Content() const { return m_content; }

    void LoadPage(const std::filesystem::path& file);
    bool IsVisible() const;
    void SetKeepAbove(bool above);
    void SetSkipTaskbar(bool skip);
    // Shows, raises and focuses the window.
    void Present();
    void Hide();
    // What a close request from the window manager does; by default nothing: the window stays,
    // since later calls still reach it.
    void SetCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }

private:
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);

    GtkWindow* m_window = nullptr;  // owned: destroyed with this object
    GtkBox* m_content = nullptr;
    std::unique_ptr<TExternalContainer> m_host;
    std::function<void()> m_onClose;
};

}  // namespace nuvik
