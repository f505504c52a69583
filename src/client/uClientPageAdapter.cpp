#include "uClientPageAdapter.h"

#include <utility>

namespace nuvik {

namespace {

// A whole, non-negative number of failed calls; any other value counts as none.
int FailedCallsOf(const TScriptResult& result) {
    if (!result.number || !(*result.number >= 0) || *result.number > 1e9) {
        return 0;
    }
    return static_cast<int>(*result.number);
}

}  // namespace

TClientPageAdapter::TClientPageAdapter(std::function<IPageScriptHost*()> host)
    : m_host(std::move(host)) {}

void TClientPageAdapter::RunScript(const std::string& script,
                                   std::function<void(ScriptOutcome)> done) {
    IPageScriptHost* host = m_host ? m_host() : nullptr;
    if (!host) {
        if (done) {
            done(ScriptOutcome::NoDocument());
        }
        return;
    }
    // The value is kept: a batch of page calls yields how many of them failed.
    host->RunScript(
        script,
        [done = std::move(done)](const TScriptResult& result) {
            if (!done) {
                return;
            }
            switch (result.outcome) {
                case TScriptOutcome::NoDocument:
                    done(ScriptOutcome::NoDocument());
                    break;
                case TScriptOutcome::Failed:
                    done(ScriptOutcome::Failed(result.message));
                    break;
                case TScriptOutcome::Ok:
                    done(ScriptOutcome::Ran(FailedCallsOf(result)));
                    break;
            }
        },
        TScriptValue::Keep);
}

}  // namespace nuvik
