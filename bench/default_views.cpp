// The yardstick for the program's memory: four WebKitGTK views made the plain way, with every
// setting left at its default (each view in a web process of its own), in four shown windows of
// the program's sizes, loading the page files given on the command line. Runs until killed.
//   default_views about.html main.html main.html popup.html
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cstdio>
#include <memory>

namespace {

struct TWindowSize {
    int width;
    int height;
};

// The sizes of the splash, the main, the client and the popup windows, in that order.
constexpr std::array<TWindowSize, 4> kWindowSizes{{{302, 203}, {400, 600}, {400, 600}, {300, 200}}};

void ShowView(const char* file, TWindowSize size) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(file, nullptr, nullptr),
                                                  g_free);
    if (uri) {
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.get());
    }
    gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != static_cast<int>(kWindowSizes.size()) + 1) {
        std::fprintf(stderr, "usage: %s PAGE PAGE PAGE PAGE (absolute paths)\n", argv[0]);
        return 2;
    }
    for (std::size_t i = 0; i < kWindowSizes.size(); ++i) {
        ShowView(argv[i + 1], kWindowSizes[i]);
    }
    gtk_main();
    return 0;
}
