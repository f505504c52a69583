// Placing windows at the bottom-right corner of the work area.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "GuiTestSupport.h"
#include "uWorkArea.h"

namespace nuvik {
namespace {

using test::RunLoopUntil;

// X = Area.X + Area.Width - Width - Margin and Y = Area.Y + Area.Height - Height - Margin. For
// example 0+1280-302-2 = 976 and 30+1050-203-2 = 875. The third case shows the area's own X (1280)
// is added. Width and height pass through unchanged.
TEST(WorkAreaTest, BottomRightCornerArithmetic) {
    struct Case {
        TRect Area;
        int Width, Height, Margin;
        int X, Y;
    };
    const Case cases[] = {
        {{0, 0, 1280, 1024}, 302, 203, 2, 976, 819},
        {{0, 30, 1920, 1050}, 302, 203, 2, 1616, 875},  // panel on top
        {{1280, 0, 1024, 768}, 100, 50, 0, 2204, 718},  // second screen to the right
    };
    for (const auto& c : cases) {
        const TRect place = BottomRightOf(c.Area, c.Width, c.Height, c.Margin);
        EXPECT_EQ(place.X, c.X);
        EXPECT_EQ(place.Y, c.Y);
        EXPECT_EQ(place.Width, c.Width);
        EXPECT_EQ(place.Height, c.Height);
    }
}

TEST(WorkAreaTest, WindowLandsAtTheCornerOfTheWorkArea) {
    constexpr int kWidth = 302;
    constexpr int kHeight = 203;
    constexpr int kMargin = 2;
    // The window must fit inside the work area, or the expected origin below would fall outside
    // it.
    const TRect area = WorkArea();
    ASSERT_GT(area.Width, kWidth);
    ASSERT_GT(area.Height, kHeight);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // With no frame, the window's origin on screen and the position it requests are the same
    // point, so both checks use one expected value.
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_widget_show(window);
    PlaceBottomRight(GTK_WINDOW(window), kMargin);

    const int expectedX = area.X + area.Width - kWidth - kMargin;
    const int expectedY = area.Y + area.Height - kHeight - kMargin;
    int x = -1;
    int y = -1;
    // The X server answers asynchronously; read the window's real origin on the screen.
    const bool placed = RunLoopUntil([&] {
        gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
        return x == expectedX && y == expectedY;
    });
    EXPECT_TRUE(placed) << "at " << x << "," << y << " expected " << expectedX << "," << expectedY;
    int requestedX = -1;
    int requestedY = -1;
    // The position GTK holds for the window is checked separately from where the server actually
    // put it.
    gtk_window_get_position(GTK_WINDOW(window), &requestedX, &requestedY);
    EXPECT_EQ(requestedX, expectedX);
    EXPECT_EQ(requestedY, expectedY);
    gtk_widget_destroy(window);
}

}  // namespace
}  // namespace nuvik
