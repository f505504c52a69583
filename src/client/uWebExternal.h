// The scripting object as the page host sees it: pages call window.external.Name(args...), the
// host forwards the call here with the window whose page made it, and hands the page the text
// result or the failure's message (thrown to the page as an Error).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uForms.h"

namespace nuvik {

class IWebExternal {
public:
    virtual ~IWebExternal() = default;
    // Calls method (letter case ignored) with text arguments and returns its text result (empty
    // for methods that give none). Throws nuvik::Exception carrying the failure's message.
    virtual std::string Invoke(std::string_view method, const std::vector<std::string>& args,
                               TFormId caller) = 0;
};

}  // namespace nuvik
