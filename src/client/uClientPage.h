// The page shown in the client window, as the controller sees it: a place to run script text.
#pragma once

#include <string>

namespace nuvik {

class IClientPage {
public:
    virtual ~IClientPage() = default;
    // Runs script in the page. A script that fails in the page (undefined function, exception,
    // syntax error) is reported to the user by the page host and does not reach the caller; a page
    // that cannot be reached at all throws.
    virtual void RunScript(const std::string& script) = 0;
};

}  // namespace nuvik
