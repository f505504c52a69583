/*
 * Builds the tray's GTK menu once and turns item activations into TrayCommand calls. Each command
 * item carries its command as object data, and its activate signal reaches OnItemActivated. Run
 * then passes the command to the owner's callback and logs anything it throws.
 */
#include "uTrayMenu.h"

#include <exception>
#include <string>

#include "uErrors.h"
#include "uLog.h"

namespace nuvik {

namespace {
constexpr const char* kCommandKey = "nuvik-tray-command";
}

// g_object_ref_sink takes ownership of the new menu's floating reference. Items are appended in
// display order, and logout starts disabled.
TrayMenu::TrayMenu(std::function<void(TrayCommand)> onCommand)
    : m_onCommand(std::move(onCommand)), m_menu(GTK_MENU(g_object_ref_sink(gtk_menu_new()))) {
    AddItem(kMenuAboutCaption, TrayCommand::About);
    AddSeparator();
    m_login = AddItem(kMenuLoginCaption, TrayCommand::Login);
    m_logout = AddItem(kMenuLogoutCaption, TrayCommand::Logout);
    GtkWidget* open = gtk_menu_item_new_with_label(kMenuOpenCaption);
    // Never shown and marked no-show-all, so even a show-all on the menu leaves it hidden; no
    // command is attached to it.
    gtk_widget_set_no_show_all(open, TRUE);  // present but never shown
    gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), open);
    AddSeparator();
    AddItem(kMenuExitCaption, TrayCommand::Exit);
    SetLogoutEnabled(false);
}

// Destroying first takes the menu down for every holder, and the unref then drops the reference
// taken at construction.
TrayMenu::~TrayMenu() {
    gtk_widget_destroy(GTK_WIDGET(m_menu));
    g_object_unref(m_menu);
}

GtkWidget* TrayMenu::AddItem(const char* caption, TrayCommand command) {
    GtkWidget* item = gtk_menu_item_new_with_label(caption);
    // The command is stored as an integer in a pointer: Logout, the third enumerator, is stored as
    // 2 and read back by OnItemActivated.
    g_object_set_data(G_OBJECT(item), kCommandKey, GINT_TO_POINTER(static_cast<int>(command)));
    g_signal_connect(item, "activate", G_CALLBACK(&TrayMenu::OnItemActivated), this);
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), item);
    return item;
}

void TrayMenu::AddSeparator() {
    GtkWidget* line = gtk_separator_menu_item_new();
    gtk_widget_show(line);
    gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), line);
}

void TrayMenu::SetLoginEnabled(bool enabled) {
    gtk_widget_set_sensitive(m_login, enabled);
}

void TrayMenu::SetLogoutEnabled(bool enabled) {
    gtk_widget_set_sensitive(m_logout, enabled);
}

void TrayMenu::PopupAtPointer(const GdkEvent* trigger) {
    gtk_menu_popup_at_pointer(m_menu, trigger);
}

void TrayMenu::OnItemActivated(GtkMenuItem* item, gpointer self) {
    const int command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kCommandKey));
    static_cast<TrayMenu*>(self)->Run(static_cast<TrayCommand>(command));
}

// Exceptions are caught here so that none unwinds through GTK's C signal emission.
void TrayMenu::Run(TrayCommand command) const {
    try {
        if (m_onCommand) {
            m_onCommand(command);
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("Tray command failed: ") + ErrorMessage(e));
    } catch (...) {
        WriteLog("Tray command failed");
    }
}

}  // namespace nuvik
