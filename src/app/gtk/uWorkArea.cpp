#include "uWorkArea.h"

namespace nuvik {

namespace {

GdkMonitor* PrimaryMonitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) {
        return nullptr;
    }
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) {
        return primary;
    }
    return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

}  // namespace

TRect WorkArea() {
    GdkMonitor* monitor = PrimaryMonitor();
    if (!monitor) {
        return {};
    }
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return {area.x, area.y, area.width, area.height};
}

TRect BottomRightOf(const TRect& workArea, int width, int height, int margin) {
    return {workArea.X + workArea.Width - width - margin,
            workArea.Y + workArea.Height - height - margin, width, height};
}

void PlaceBottomRight(GtkWindow* window, int margin) {
    if (!window) {
        return;
    }
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    const TRect place = BottomRightOf(WorkArea(), width, height, margin);
    // South-east gravity lets the window manager keep a decorated window's frame inside the
    // work area too; the coordinates stay those of the undecorated window.
    gtk_window_set_gravity(window, GDK_GRAVITY_SOUTH_EAST);
    gtk_window_move(window, place.X, place.Y);
}

}  // namespace nuvik
