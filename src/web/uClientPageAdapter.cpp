/*
 * Passes scripts to the page host and hands the message of any script that fails to the failure
 * reporter, when one is set.
 */
#include "uClientPageAdapter.h"

#include <utility>

namespace nuvik {

TClientPageAdapter::TClientPageAdapter(TExternalContainer& host, TFailureReporter onFailure)
    : m_host(host), m_onFailure(std::move(onFailure)) {}

void TClientPageAdapter::RunScript(const std::string& script) {
    m_host.RunScript(script, [report = m_onFailure](const TScriptResult& result) {
        if (result.outcome == TScriptOutcome::Failed && report) {
            report(result.message);
        }
    });
}

}  // namespace nuvik
