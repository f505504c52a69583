/*
 * Provides the tray's online and offline pictures, each a list of pixbufs at several sizes.
 * LoadTrayPictures reads them from an icon file and an SVG in the images folder. DrawnTrayPictures
 * draws coloured discs for when those files fail. ToArgbPixmap turns one pixbuf into the ARGB
 * bytes the status notifier sends.
 */
#include "uTrayPictures.h"

#include <array>
#include <string>

#include "uLog.h"

namespace nuvik {

namespace {

// The icon file's size, and larger sizes panels commonly draw at, rendered from the drawing.
constexpr int kIconFileSize = 16;
constexpr std::array kRenderedSizes{22, 24, 32, 48};
constexpr int kRgbaChannels = 4;
constexpr int kBitsPerSample = 8;
struct TRgb {
    guint8 R, G, B;
};
constexpr TRgb kDrawnOnline{0x2f, 0x6e, 0xa5};
constexpr TRgb kDrawnOffline{0x8a, 0x8f, 0x96};

// Failures are logged and come back as an empty pointer, which callers test.
PixbufPtr LoadAtSize(const std::filesystem::path& file, int size) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(file.c_str(), size, size, &error);
    if (!pixbuf) {
        WriteLog("Tray picture not loaded: " + file.string() + ": " +
                 (error ? error->message : ""));
        g_clear_error(&error);
    }
    return AdoptPixbuf(pixbuf);
}

// Loads up to five sizes: 16 from the icon file, then 22, 24, 32 and 48 from the SVG. A failed SVG
// size stops the loop, so a picture may hold only the small size, only SVG sizes, or nothing.
TTrayPicture LoadState(const std::filesystem::path& folder, const char* iconFile,
                       const char* svgFile) {
    TTrayPicture picture;
    // The icon file holds several sizes and the loader takes the largest: ask for the small one.
    if (auto small = LoadAtSize(folder / iconFile, kIconFileSize)) {
        picture.Sizes.push_back(small);
    }
    for (int size : kRenderedSizes) {
        auto rendered = LoadAtSize(folder / svgFile, size);
        if (!rendered) {
            break;  // logged once; the small picture has to do
        }
        picture.Sizes.push_back(rendered);
    }
    return picture;
}

// A filled disc of colour on a clear square.
PixbufPtr DrawDisc(int size, TRgb colour) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, kBitsPerSample, size, size);
    if (!pixbuf) {
        return nullptr;
    }
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    // Each pixel is tested at its centre against a radius one short of half the size. For size 16
    // the limit is 7, so pixel (8, 8) at about 0.7 is inside and corner (0, 0) at about 10.6 is
    // not. Colour fills every pixel, and only alpha marks the disc.
    const double radius = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - radius;
            const double dy = y + 0.5 - radius;
            // Rows are addressed by the rowstride, which may exceed size times four.
            guchar* p = pixels + y * stride + x * kRgbaChannels;
            const bool inside = dx * dx + dy * dy <= (radius - 1) * (radius - 1);
            p[0] = colour.R;
            p[1] = colour.G;
            p[2] = colour.B;
            p[3] = inside ? 0xff : 0;
        }
    }
    return AdoptPixbuf(pixbuf);
}

TTrayPicture DrawState(TRgb colour) {
    TTrayPicture picture;
    picture.Sizes.push_back(DrawDisc(kIconFileSize, colour));
    for (int size : kRenderedSizes) {
        picture.Sizes.push_back(DrawDisc(size, colour));
    }
    // Drops sizes whose pixbuf could not be allocated.
    std::erase(picture.Sizes, nullptr);
    return picture;
}

}  // namespace

TTrayPictures DrawnTrayPictures() {
    return TTrayPictures{DrawState(kDrawnOnline), DrawState(kDrawnOffline)};
}

PixbufPtr AdoptPixbuf(GdkPixbuf* pixbuf) {
    if (!pixbuf) {
        return nullptr;
    }
    return PixbufPtr(pixbuf, [](GdkPixbuf* p) { g_object_unref(p); });
}

// Partial size lists are accepted; the load fails only when a state has no picture at all.
std::optional<TTrayPictures> LoadTrayPictures(const std::filesystem::path& imagesFolder) {
    TTrayPictures pictures{LoadState(imagesFolder, kOnlineIconFile, kOnlineSvgFile),
                           LoadState(imagesFolder, kOfflineIconFile, kOfflineSvgFile)};
    if (pictures.Online.Sizes.empty() || pictures.Offline.Sizes.empty()) {
        return std::nullopt;
    }
    return pictures;
}

// Converts only 8-bit RGB pixbufs. Anything else, or a failed copy, gives an empty result that
// PixmapsOf skips.
TArgbPixmap ToArgbPixmap(GdkPixbuf* pixbuf) {
    TArgbPixmap result;
    if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
        return result;
    }
    // add_alpha with FALSE yields a four-channel copy, so the loop can read RGBA whether or not
    // the source had alpha.
    PixbufPtr rgba = AdoptPixbuf(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
    if (!rgba) {
        return result;
    }
    result.Width = gdk_pixbuf_get_width(rgba.get());
    result.Height = gdk_pixbuf_get_height(rgba.get());
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
    result.Bytes.reserve(static_cast<size_t>(result.Width) * result.Height * kRgbaChannels);
    for (int y = 0; y < result.Height; ++y) {
        const guint8* row = pixels + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < result.Width; ++x) {
            const guint8* rgbaPixel = row + x * kRgbaChannels;
            // Moves alpha to the front: a pixel stored as 10, 20, 30, 255 becomes 255, 10, 20, 30.
            // A 16 by 16 picture gives 1024 bytes.
            result.Bytes.insert(result.Bytes.end(),
                                {rgbaPixel[3], rgbaPixel[0], rgbaPixel[1], rgbaPixel[2]});
        }
    }
    return result;
}

}  // namespace nuvik
