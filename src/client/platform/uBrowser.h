// Opening an address in the user's own web browser.
#pragma once

#include <string>

namespace nuvik {

class IBrowser {
public:
    virtual ~IBrowser() = default;
    // Opens url in a new browser window; may throw when no browser can be started.
    virtual void OpenUrl(const std::string& url) = 0;
};

}  // namespace nuvik
