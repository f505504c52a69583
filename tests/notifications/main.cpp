#include <gio/gio.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Settings live in memory only: nothing of the machine's own desktop settings is read or
    // changed. Set before anything asks GLib for its settings backend.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    ::testing::InitGoogleTest(&argc, argv);
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
        fprintf(stderr, "run under dbus-run-session with session-bus.conf\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
