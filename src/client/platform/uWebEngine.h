// The web engine behind the program's pages, as the release policy sees it.
#pragma once

namespace nuvik {

class IWebEngine {
public:
    virtual ~IWebEngine() = default;
    // Whether any of the program's page windows is on screen.
    virtual bool AnyWindowVisible() const = 0;
    // Drops every page and the engine itself, so that its web and network processes end; each
    // page is created again when its window next shows. False when that cannot happen now (a page
    // call is still being answered); nothing was released then.
    virtual bool Release() = 0;
};

}  // namespace nuvik
