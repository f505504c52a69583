// The controller's page on top of a page host: each script's outcome goes back to the controller,
// which shows its "Error running JavaScript" box for a failure; a page without a document runs
// nothing.
#pragma once

#include <functional>
#include <string>

#include "UExternalContainer.h"
#include "uClientPage.h"

namespace nuvik {

class TClientPageAdapter : public IClientPage {
public:
    // host: the page's current host, nullptr while it has none.
    explicit TClientPageAdapter(std::function<TExternalContainer*()> host);

    void RunScript(const std::string& script, std::function<void(ScriptOutcome)> done) override;

private:
    std::function<TExternalContainer*()> m_host;
};

}  // namespace nuvik
