#include "uBrowserGio.h"

#include <gio/gio.h>

#include "uErrors.h"
#include "uLog.h"

namespace nuvik {

namespace {
constexpr std::size_t kLoggedAddressLimit = 200;
}

bool IsBrowserAddress(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) {
        return false;
    }
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const bool web =
        scheme &&
        (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
        host && *host;
    g_uri_unref(uri);
    return web;
}

bool LaunchDefaultForUri(const std::string& url) {
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    g_clear_error(&error);
    return launched;
}

bool OpenInBrowser(const std::string& url, const UriLauncher& launcher) {
    if (!IsBrowserAddress(url)) {
        WriteLog("Not a web address, not opened: " + url.substr(0, kLoggedAddressLimit));
        return false;
    }
    if (launcher) {
        launcher(url);  // its outcome is not reported
    }
    return true;
}

void DesktopBrowser::OpenUrl(const std::string& url) {
    if (!LaunchDefaultForUri(url)) {
        throw Exception("No browser could open " + url);
    }
}

}  // namespace nuvik
