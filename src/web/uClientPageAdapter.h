// The controller's page on top of a page host: script failures go to a reporter (the program
// shows its "Error running JavaScript" box there); a page without a document runs nothing.
#pragma once

#include <functional>
#include <string>

#include "UExternalContainer.h"
#include "uClientPage.h"

namespace nuvik {

class TClientPageAdapter : public IClientPage {
public:
    using TFailureReporter = std::function<void(const std::string& message)>;

    TClientPageAdapter(TExternalContainer& host, TFailureReporter onFailure);

    void RunScript(const std::string& script) override;

private:
    TExternalContainer& m_host;
    TFailureReporter m_onFailure;
};

}  // namespace nuvik
