/*
 * Checks web addresses and hands them to the desktop's default URI handler through GIO.
 * OpenInBrowser filters through BrowserAddress and takes an injectable launcher, so it runs
 * without a desktop. DesktopBrowser calls the launcher directly and throws when GIO reports
 * failure.
 */
#include "uBrowserGio.h"

#include <gio/gio.h>

#include "uErrors.h"
#include "uLog.h"
#include "uWebAddress.h"

namespace nuvik {

namespace {
constexpr std::size_t kLoggedAddressLimit = 200;
}

bool IsBrowserAddress(const std::string& url) {
    return IsWebAddress(url);
}

bool LaunchDefaultForUri(const std::string& url) {
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    g_clear_error(&error);
    return launched;
}

bool OpenInBrowser(const std::string& url, const UriLauncher& launcher) {
    // An empty result marks a refused address; otherwise the launcher receives this result rather
    // than url.
    const std::string address = BrowserAddress(url);
    if (address.empty()) {
        WriteLog("Not a web address, not opened: " + url.substr(0, kLoggedAddressLimit));
        return false;
    }
    if (launcher) {
        launcher(address);  // its outcome is not reported
    }
    return true;
}

void DesktopBrowser::OpenUrl(const std::string& url) {
    if (!LaunchDefaultForUri(url)) {
        throw Exception("No browser could open " + url);
    }
}

}  // namespace nuvik
