// The scripting object as the page hosts hold it. The tray alert window and the main window load
// their pages before the controller exists; until the controller's scripting object is attached,
// page calls fail with a message instead of reaching nothing.
#pragma once

#include "uErrors.h"
#include "uWebExternal.h"

namespace nuvik {

inline constexpr const char* kTextNotReady = "The client is not ready yet";

class TExternalProxy : public IWebExternal {
public:
    void Attach(IWebExternal* target) { m_target = target; }

    std::string Invoke(std::string_view method, const std::vector<std::string>& args,
                       TFormId caller) override {
        if (!m_target) {
            throw Exception(kTextNotReady);
        }
        return m_target->Invoke(method, args, caller);
    }

private:
    IWebExternal* m_target = nullptr;
};

}  // namespace nuvik
