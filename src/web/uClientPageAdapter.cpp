#include "uClientPageAdapter.h"

#include <utility>

namespace nuvik {

TClientPageAdapter::TClientPageAdapter(TExternalContainer& host) : m_host(host) {}

void TClientPageAdapter::RunScript(const std::string& script,
                                   std::function<void(ScriptOutcome)> done) {
    m_host.RunScript(script, [done = std::move(done)](const TScriptResult& result) {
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
                // The host drops the script's value, so a batch's count of failed calls is not
                // known here: it reads as none.
                done(ScriptOutcome::Ran());
                break;
        }
    });
}

}  // namespace nuvik
