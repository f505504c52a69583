// A notification service of the test's own on the session bus: it records every Notify call,
// answers with an id, and emits ActionInvoked, NotificationClosed and changes of "Inhibited" on
// request. It talks over a connection of its own, so the client sees it as another program.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nuvik::test {

struct RecordedNotify {
    std::string AppName;
    std::uint32_t ReplacesId = 0;
    std::string AppIcon;
    std::string Summary;
    std::string Body;
    std::vector<std::string> Actions;  // key, label, key, label, ...
    std::map<std::string, std::string> Hints;  // each value printed as GVariant text
    int ExpireTimeout = 0;
};

struct StandInOptions {
    std::vector<std::string> Capabilities = {"actions", "body", "body-markup"};
    std::optional<bool> Inhibited;  // empty: the property is not published
};

class StandInNotificationService {
public:
    explicit StandInNotificationService(StandInOptions options = {});
    ~StandInNotificationService();
    StandInNotificationService(const StandInNotificationService&) = delete;
    StandInNotificationService& operator=(const StandInNotificationService&) = delete;

    // Owns the well-known name; false when it could not.
    bool Start();
    void EmitActionInvoked(std::uint32_t id, const std::string& action);
    void EmitClosed(std::uint32_t id);
    void SetInhibited(bool inhibited);

    std::vector<RecordedNotify> Calls;
    std::vector<std::string> Methods;  // every method called, in order

private:
    static void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError** error, gpointer self);
    void Emit(const char* iface, const char* signal, GVariant* parameters);

    StandInOptions m_options;
    GDBusConnection* m_connection = nullptr;
    GDBusNodeInfo* m_node = nullptr;
    guint m_registration = 0;
    guint m_owner = 0;
    int m_nameState = 0;  // 0 waiting, 1 acquired, -1 lost
    std::uint32_t m_lastId = 0;
};

// Runs the main loop until done() or about five seconds have passed; returns done().
bool PumpUntil(const std::function<bool()>& done);
// Runs the main loop for a while, for checking that something does not happen.
void PumpFor(int milliseconds);

}  // namespace nuvik::test
