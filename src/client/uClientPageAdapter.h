// The controller's page on top of a page host (in this process or in the page host process): each
// script's outcome goes back to the controller, which shows its "Error running JavaScript" box for
// a failure; a page without a document runs nothing.
#pragma once

#include <functional>
#include <string>

#include "uClientPage.h"
#include "uPageScriptHost.h"

namespace nuvik {

class TClientPageAdapter : public IClientPage {
public:
    // host: the page's current host, nullptr while it has none.
    explicit TClientPageAdapter(std::function<IPageScriptHost*()> host);

    void RunScript(const std::string& script, std::function<void(ScriptOutcome)> done) override;

private:
    std::function<IPageScriptHost*()> m_host;
};

}  // namespace nuvik
