#include "uStartup.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "uDialogs.h"
#include "uDialogsGtk.h"
#include "uGuarded.h"
#include "uLog.h"
#include "uProgram.h"

namespace nuvik {

namespace {

constexpr const char* kProgramName = "Nuvik";
constexpr const char* kQuitAction = "quit";
// X11 first: placing windows at a corner and keeping them above others needs it.
constexpr const char* kAllowedBackends = "x11,*";
constexpr const char* kGlVariable = "GDK_GL";
constexpr const char* kGlDisabled = "disable";

struct TShell {
    GtkApplication* App = nullptr;
    std::unique_ptr<TProgram> Program;
};

std::vector<std::string> ArgumentsOf(GApplicationCommandLine* commandLine) {
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(commandLine, &argc);
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    return args;
}

void Exit(TShell& shell) {
    if (shell.Program) {
        RunGuarded("Exit", [&] { shell.Program->ExitCommand(); });
    } else {
        g_application_quit(G_APPLICATION(shell.App));
    }
}

gboolean OnTerminateSignal(gpointer data) {
    Exit(*static_cast<TShell*>(data));
    return G_SOURCE_CONTINUE;
}

void OnQuitAction(GSimpleAction*, GVariant*, gpointer data) {
    Exit(*static_cast<TShell*>(data));
}

void OnStartup(GApplication* app, gpointer data) {
    auto& shell = *static_cast<TShell*>(data);
    g_set_application_name(kApplicationTitle);
    GSimpleAction* quit = g_simple_action_new(kQuitAction, nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(OnQuitAction), &shell);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
    g_object_unref(quit);
    g_unix_signal_add(SIGTERM, OnTerminateSignal, &shell);
    g_unix_signal_add(SIGINT, OnTerminateSignal, &shell);
    // The program lives in the tray; its windows come and go.
    g_application_hold(app);
}

void OnShutdown(GApplication*, gpointer data) {
    auto& shell = *static_cast<TShell*>(data);
    RunGuarded("Shutdown", [&] { shell.Program.reset(); });
}

// The primary instance's own command line starts the program (its arguments are ignored); one
// forwarded from a second start is the hand-over, answered only when it has been handled.
int OnCommandLine(GApplication* app, GApplicationCommandLine* commandLine, gpointer data) {
    auto& shell = *static_cast<TShell*>(data);
    if (!g_application_command_line_get_is_remote(commandLine)) {
        if (!shell.Program) {
            RunGuarded("Start-up", [&] {
                shell.Program = std::make_unique<TProgram>(app);
                shell.Program->Create();
            });
        }
        return 0;
    }
    const auto args = ArgumentsOf(commandLine);
    if (shell.Program && IsHandOver(args)) {
        WriteLog("Hand-over from a second start");
        RunGuarded("Hand-over", [&] { shell.Program->HandOver(HandOverText(args)); });
    }
    return 0;
}

void ShowAlreadyRunning(int& argc, char**& argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "%s\n", kTextAlreadyRunning);
        return;
    }
    GtkWidget* box = NewMessageBoxWidget(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, false,
                                         kTextAlreadyRunning, kProgramName);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

// The lock of this user on this display.
std::filesystem::path LockPathFromEnvironment() {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        display = std::getenv("WAYLAND_DISPLAY");
    }
    return InstanceLockPath(runtimeDir ? std::optional<std::string_view>(runtimeDir) : std::nullopt,
                            display ? display : "", ::getuid());
}

// No session bus decides which instance runs: the lock file does. False when another instance
// runs and the user has been told.
bool ClaimWithoutBus(TInstanceLock& lock, int& argc, char**& argv) {
    const TLockResult locked = lock.Acquire(LockPathFromEnvironment());
    const TStartDecision decision =
        DecideStartWithoutBus(locked, lock.Reason(), std::vector<std::string>(argv, argv + argc));
    if (!decision.LogLine.empty()) {
        WriteLog(decision.LogLine);
    }
    if (decision.Action != TStartAction::TellAlreadyRunning) {
        return true;
    }
    ShowAlreadyRunning(argc, argv);
    return false;
}

}  // namespace

int RunNuvik(int argc, char** argv) {
    gdk_set_allowed_backends(kAllowedBackends);
    // Nothing here draws with OpenGL (the pages draw without it too), and GTK's look for it at
    // start-up loads the whole GL driver stack: tens of megabytes held for as long as the program
    // sits in the tray. A value the user set is left alone; the page host inherits it.
    g_setenv(kGlVariable, kGlDisabled, FALSE);
    g_set_prgname(kProgramName);

    TShell shell;
    shell.App = gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(shell.App, "startup", G_CALLBACK(OnStartup), &shell);
    g_signal_connect(shell.App, "shutdown", G_CALLBACK(OnShutdown), &shell);
    g_signal_connect(shell.App, "command-line", G_CALLBACK(OnCommandLine), &shell);

    // Registering decides which instance this is; the name on the session bus is claimed
    // atomically and goes away with the process, however it ends. Without a session bus a lock
    // file keeps the rule; the instance on the bus holds it too, so that a start without the bus
    // finds it. Held until this function returns.
    TInstanceLock lock;
    GError* error = nullptr;
    const bool registered = g_application_register(G_APPLICATION(shell.App), nullptr, &error);
    // Registration also succeeds without a bus, as an instance that nothing else can find.
    if (!registered || g_application_get_dbus_connection(G_APPLICATION(shell.App)) == nullptr) {
        WriteLog(std::string("No session bus for the single-instance check") +
                 (error ? std::string(": ") + error->message : std::string()));
        g_clear_error(&error);
        if (!ClaimWithoutBus(lock, argc, argv)) {
            g_object_unref(shell.App);
            return 0;
        }
        if (!registered) {
            g_application_set_flags(
                G_APPLICATION(shell.App),
                static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                               G_APPLICATION_NON_UNIQUE));
        }
    } else if (!g_application_get_is_remote(G_APPLICATION(shell.App))) {
        lock.Acquire(LockPathFromEnvironment());
    }

    int status = 0;
    if (g_application_get_is_registered(G_APPLICATION(shell.App)) &&
        g_application_get_is_remote(G_APPLICATION(shell.App))) {
        const std::vector<std::string> args(argv, argv + argc);
        if (IsHandOver(args)) {
            // Forwards the command line and waits until the running instance has handled it.
            g_application_run(G_APPLICATION(shell.App), argc, argv);
        } else {
            ShowAlreadyRunning(argc, argv);
        }
    } else {
        status = g_application_run(G_APPLICATION(shell.App), argc, argv);
    }
    g_object_unref(shell.App);
    return status;
}

}  // namespace nuvik
