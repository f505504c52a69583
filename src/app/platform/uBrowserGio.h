// Opening web addresses in the user's default browser.
#pragma once

#include <functional>
#include <string>

#include "uBrowser.h"

namespace nuvik {

// True for an address the client's rule lets the browser open (BrowserAddress of uWebAddress):
// http: and https: addresses with a host, and addresses without a scheme that start with a host
// name; every other scheme (file:, javascript:, custom schemes, ...) is refused.
bool IsBrowserAddress(const std::string& url);

// Hands the address to the desktop; returns whether it was accepted.
using UriLauncher = std::function<bool(const std::string& url)>;

// The desktop's default handler for the address (g_app_info_launch_default_for_uri).
bool LaunchDefaultForUri(const std::string& url);

// Opens url when it is a browser address (one without a scheme as http://); any other is logged
// and ignored. A launch that fails is not reported. Returns whether the address was handed to the
// launcher.
bool OpenInBrowser(const std::string& url, const UriLauncher& launcher = LaunchDefaultForUri);

// The controller's browser: the desktop's default handler.
class DesktopBrowser : public IBrowser {
public:
    void OpenUrl(const std::string& url) override;
};

}  // namespace nuvik
