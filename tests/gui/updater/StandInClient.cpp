// A stand-in for the desktop client on the session bus: a GApplication with the given id that
// exports a "quit" action. With --ignore-quit the action does nothing, like a client stuck in a
// dialog. With --no-bus it runs without claiming its name, like a client started without a bus.
//   nuvik_standin_client APPLICATION_ID [--ignore-quit] [--no-bus]
#include <gio/gio.h>

#include <string_view>

namespace {

struct Options {
    bool IgnoreQuit = false;
    bool NoBus = false;
};

void OnQuit(GSimpleAction*, GVariant*, gpointer data) {
    auto* app = static_cast<GApplication*>(data);
    if (!g_object_get_data(G_OBJECT(app), "ignore-quit")) {
        g_application_quit(app);
    }
}

void OnStartup(GApplication* app, gpointer) {
    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(OnQuit), app);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
    g_object_unref(quit);
    g_application_hold(app);
}

void OnActivate(GApplication*, gpointer) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        options.IgnoreQuit = options.IgnoreQuit || arg == "--ignore-quit";
        options.NoBus = options.NoBus || arg == "--no-bus";
    }
    const auto flags = options.NoBus ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
    GApplication* app = g_application_new(argv[1], flags);
    if (options.IgnoreQuit) {
        g_object_set_data(G_OBJECT(app), "ignore-quit", app);
    }
    g_signal_connect(app, "startup", G_CALLBACK(OnStartup), nullptr);
    g_signal_connect(app, "activate", G_CALLBACK(OnActivate), nullptr);
    char* args[] = {argv[0], nullptr};
    const int status = g_application_run(app, 1, args);
    g_object_unref(app);
    return status;
}
