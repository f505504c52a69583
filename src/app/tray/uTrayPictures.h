// The tray's online and offline pictures, at the sizes tray hosts ask for.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace nuvik {

using PixbufPtr = std::shared_ptr<GdkPixbuf>;
PixbufPtr AdoptPixbuf(GdkPixbuf* pixbuf);

inline constexpr const char* kOnlineIconFile = "nuvikOnline16.ico";
inline constexpr const char* kOfflineIconFile = "nuvikOffline16.ico";
inline constexpr const char* kOnlineSvgFile = "nuvik-online.svg";
inline constexpr const char* kOfflineSvgFile = "nuvik-offline.svg";

// One state's picture: the small icon file's picture plus larger renderings of the drawing,
// smallest first.
struct TTrayPicture {
    std::vector<PixbufPtr> Sizes;
    PixbufPtr Largest() const { return Sizes.empty() ? nullptr : Sizes.back(); }
};

struct TTrayPictures {
    TTrayPicture Online;
    TTrayPicture Offline;
    const TTrayPicture& For(bool online) const { return online ? Online : Offline; }
};

// Loads both states from imagesFolder; nothing when either state has no loadable picture.
std::optional<TTrayPictures> LoadTrayPictures(const std::filesystem::path& imagesFolder);
// Plain discs drawn in code (coloured online, grey offline), for when the picture files are gone.
TTrayPictures DrawnTrayPictures();

// One picture as a tray host over D-Bus wants it: width, height, and ARGB32 pixels in network
// byte order, row after row.
struct TArgbPixmap {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Bytes;
};
TArgbPixmap ToArgbPixmap(GdkPixbuf* pixbuf);

}  // namespace nuvik
