/*
 * Ends the desktop client by activating its "quit" action over the session bus with GIO. For
 * client processes that hold no bus name, it sends SIGTERM instead. RequestQuit chooses the path
 * and sets m_wasRunning when a client was found. WaitGone polls IsGone, which needs the
 * application id to have no owner and every process the finder returns to have ended. Restart
 * launches the client only after RequestQuit saw one running, then clears the flag.
 */
#include "DesktopClientControl.h"

#include <gio/gio.h>
#include <signal.h>

#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

#include "uLog.h"

namespace nuvik {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};
// The client answers the action once its exit command has run; it may end before answering.
constexpr int kActivateTimeoutMs = 5000;
constexpr int kBusCallTimeoutMs = 2000;
constexpr const char* kBusService = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kBusInterface = "org.freedesktop.DBus";
constexpr const char* kActionsInterface = "org.gtk.Actions";

// These deleters let unique_ptr release GObject references and GError values on every return path.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using BusPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// quiet: polling asks again and again; one line about a missing bus is enough.
BusPtr SessionBus(bool quiet = false) {
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    // unique_ptr calls the deleter only for a non-null pointer, so a successful call that leaves
    // raw null frees nothing.
    ErrorPtr error(raw);
    if (!bus && !quiet) {
        WriteLog(std::string("Update: no session bus: ") + (error ? error->message : ""));
    }
    return BusPtr(bus);
}

// Whether name has an owner; false as well when the bus cannot tell.
bool NameHasOwner(GDBusConnection* bus, const std::string& name) {
    if (!bus) {
        return false;
    }
    GError* raw = nullptr;
    // This asks the bus daemon itself. Giving the reply type "(b)" makes GIO reject any other
    // shape, so g_variant_get below reads a single boolean. The call blocks for at most 2000 ms.
    GVariant* reply =
        g_dbus_connection_call_sync(bus, kBusService, kBusPath, kBusInterface, "NameHasOwner",
                                    g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
                                    G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, &raw);
    ErrorPtr error(raw);
    if (!reply) {
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// A client that ends while it handles the call may never answer it; that is no failure.
bool IsLostAnswer(const GError* error) {
    // Each of these errors means the answer was lost rather than refused: no reply, a timeout, or
    // the connection closing.
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED);
}

bool ActivateQuit(GDBusConnection* bus, const std::string& applicationId) {
    // Activate takes the action name, an empty parameter list for a parameterless action, and
    // empty platform data. The call below takes ownership of these floating values.
    GVariant* parameters = g_variant_new("(s@av@a{sv})", kClientQuitAction,
                                         g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                                         g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
    GError* raw = nullptr;
    // A null reply type accepts any reply, since only success matters here.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, applicationId.c_str(), ApplicationObjectPath(applicationId).c_str(), kActionsInterface,
        "Activate", parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, kActivateTimeoutMs, nullptr, &raw);
    ErrorPtr error(raw);
    if (reply) {
        g_variant_unref(reply);
        return true;
    }
    WriteLog(std::string("Update: the quit action was not answered: ") + error->message);
    // A failure still counts as asked when the answer was lost or the name has no owner any more.
    // The call returns false only when the name is still owned after another kind of error.
    return IsLostAnswer(error.get()) || !NameHasOwner(bus, applicationId);
}

// A client started without the session bus has no name to be asked through; it ends on SIGTERM
// the same way.
bool TerminateAll(const std::vector<pid_t>& pids) {
    for (const pid_t pid : pids) {
        if (::kill(pid, SIGTERM) != 0 && errno != ESRCH) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ApplicationObjectPath(const std::string& applicationId) {
    // Dots become slashes, and dashes, which object paths do not allow, become underscores. For
    // example "a-b.c" becomes "/a_b/c".
    std::string path = "/" + applicationId;
    for (char& c : path) {
        if (c == '.') {
            c = '/';
        } else if (c == '-') {
            c = '_';
        }
    }
    return path;
}

DesktopClientControl::DesktopClientControl(DesktopClient client, IProcessLauncher& launcher)
    : m_client(std::move(client)), m_launcher(launcher) {
    if (!m_client.Finder) {
        // The program path is captured by value, so the default finder does not depend on m_client
        // afterwards.
        m_client.Finder = [program = m_client.ProgramFile] {
            return FindProcessesRunning(program);
        };
    }
}

bool DesktopClientControl::RequestQuit() {
    const BusPtr bus = SessionBus();
    // Without a session bus NameHasOwner returns false, so this falls through to the SIGTERM path.
    const bool owned = NameHasOwner(bus.get(), m_client.ApplicationId);
    if (owned) {
        m_wasRunning = true;
        WriteLog("Update: asking the client to end through its quit action");
        // If the action fails, m_wasRunning stays set, so Restart still starts the client.
        return ActivateQuit(bus.get(), m_client.ApplicationId);
    }
    const std::vector<pid_t> running = m_client.Finder();
    // Here m_wasRunning is left unchanged, so a later Restart starts nothing.
    if (running.empty()) {
        WriteLog("Update: the client is not running");
        return true;
    }
    m_wasRunning = true;
    WriteLog("Update: the client has no bus name; ending " + std::to_string(running.size()) +
             " process(es) with SIGTERM");
    return TerminateAll(running);
}

bool DesktopClientControl::IsGone() {
    // Quiet, so that polling every 50 ms does not log a missing bus each time.
    const BusPtr bus = SessionBus(true);
    if (NameHasOwner(bus.get(), m_client.ApplicationId)) {
        return false;
    }
    // The processes are found anew on every poll, so one started in the meantime also keeps the
    // client counted as running.
    const std::vector<pid_t> running = m_client.Finder();
    for (const pid_t pid : running) {
        if (!IsProcessGone(pid)) {
            return false;
        }
    }
    return true;
}

bool DesktopClientControl::WaitGone(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // IsGone runs before the deadline is checked, so a zero timeout still tests once.
    while (!IsGone()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

bool DesktopClientControl::Restart() {
    if (!m_wasRunning) {
        return false;
    }
    m_launcher.LaunchDetached(m_client.RestartLaunch);
    // Clearing the flag makes a second Restart start nothing.
    m_wasRunning = false;
    return true;
}

}  // namespace nuvik
