// The tray's context menu, shared by both tray backends.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace nuvik {

inline constexpr const char* kTrayTip = "누리보";
inline constexpr const char* kMenuAboutCaption = "About";
inline constexpr const char* kMenuLoginCaption = "누리보 로그인";
inline constexpr const char* kMenuLogoutCaption = "누리보 로그아웃";
inline constexpr const char* kMenuOpenCaption = "누리보 열기";
inline constexpr const char* kMenuExitCaption = "누리보 종료";

enum class TrayCommand { About, Login, Logout, Exit };

// Items in display order, in three groups between separators: About; sign-in, sign-out (disabled
// until a sign-in) and a hidden open item that nothing shows; exit.
class TrayMenu {
public:
    explicit TrayMenu(std::function<void(TrayCommand)> onCommand);
    ~TrayMenu();
    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;

    GtkMenu* Menu() const { return m_menu; }
    GtkWidget* LoginItem() const { return m_login; }
    GtkWidget* LogoutItem() const { return m_logout; }

    void SetLoginEnabled(bool enabled);
    void SetLogoutEnabled(bool enabled);
    // Opens the menu at the pointer; trigger is the mouse event that asked for it, or nullptr.
    void PopupAtPointer(const GdkEvent* trigger);

private:
    GtkWidget* AddItem(const char* caption, TrayCommand command);
    void AddSeparator();
    void Run(TrayCommand command) const;
    static void OnItemActivated(GtkMenuItem* item, gpointer self);

    std::function<void(TrayCommand)> m_onCommand;
    GtkMenu* m_menu = nullptr;  // owned reference
    GtkWidget* m_login = nullptr;
    GtkWidget* m_logout = nullptr;
};

}  // namespace nuvik
