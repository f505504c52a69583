// The screen area that panels leave free, and placing windows at its bottom-right corner.
#pragma once

#include <gtk/gtk.h>

namespace nuvik {

struct TRect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

// The primary monitor's work area (the first monitor when none is primary); empty when the
// display has no monitor.
TRect WorkArea();

// Top-left of a width × height window margin pixels in from the work area's right and bottom.
TRect BottomRightOf(const TRect& workArea, int width, int height, int margin);

// Moves window to the bottom-right corner of the work area, margin pixels in from both edges,
// using its current size (its requested size while not yet realised).
void PlaceBottomRight(GtkWindow* window, int margin);

}  // namespace nuvik
