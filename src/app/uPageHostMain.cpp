// NuvikPages: the page host process. The program starts it with one end of a socket pair and ends
// it by closing that end; it holds the windows' web views, drawn into the program's windows.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "uFdChannelGLib.h"
#include "uLog.h"
#include "uPageHostServer.h"

namespace {

constexpr std::string_view kFdOption = "--ipc-fd=";

int FdOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, kFdOption.size()) == kFdOption) {
            return std::atoi(argv[i] + kFdOption.size());
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int fd = FdOption(argc, argv);
    if (fd < 0) {
        std::fprintf(stderr, "NuvikPages is started by Nuvik, not on its own\n");
        return 2;
    }
    // Its views are drawn into the program's X windows.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        nuvik::WriteLog("The page host cannot open the display");
        return 1;
    }
    nuvik::TFdChannel* channel = nullptr;
    nuvik::TPageHostServer server([&channel](std::string frame) {
        if (channel) {
            channel->Send(std::move(frame));
        }
    });
    nuvik::TFdChannel link(
        fd,
        [&server](std::string_view bytes) {
            if (!server.Received(bytes)) {
                gtk_main_quit();
            }
        },
        [] { gtk_main_quit(); });
    channel = &link;
    gtk_main();
    channel = nullptr;
    return 0;
}
