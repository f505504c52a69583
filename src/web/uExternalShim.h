// The script put into every page before its own scripts run: it gives the page window.external,
// whose methods call the client synchronously over the "nuvik" URI scheme.
#pragma once

#include <string>

namespace nuvik {

// The script text, with the scheme and the address length limit filled in.
std::string ExternalShimScript();

}  // namespace nuvik
