// A stand-in for the panel's status notifier watcher on the test's session bus, on a connection
// of its own, plus asynchronous calls that keep the main loop (and so the item) running.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace nuvik::test {

// Calls a method and runs the main loop until the answer; the reply or nullptr (error filled).
GVariant* CallAndWait(GDBusConnection* connection, const std::string& destination,
                      const std::string& path, const std::string& interface,
                      const std::string& method, GVariant* parameters,
                      std::string* error = nullptr);

GDBusConnection* NewSessionConnection();

class FakeWatcher {
public:
    FakeWatcher();
    ~FakeWatcher();
    FakeWatcher(const FakeWatcher&) = delete;
    FakeWatcher& operator=(const FakeWatcher&) = delete;

    // Owns the watcher's name; false when it could not.
    bool Start();
    void Stop();

    GDBusConnection* Connection() const { return m_connection; }
    const std::vector<std::string>& Registered() const { return m_registered; }
    int SignalCount(const std::string& name) const;
    void WatchItemSignals(const std::string& itemBusName);

private:
    static void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer self);
    static void OnItemSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* signal, GVariant*, gpointer self);

    GDBusConnection* m_connection = nullptr;
    guint m_objectId = 0;
    guint m_ownerId = 0;
    guint m_signalSubscription = 0;
    int m_nameState = 0;  // 0 waiting, 1 acquired, -1 lost
    std::vector<std::string> m_registered;
    std::vector<std::string> m_signals;
};

}  // namespace nuvik::test
