// The main loop as the controller drives it.
#pragma once

#include <gio/gio.h>

#include "uApplication.h"

namespace nuvik {

// Quits the given application, or the innermost gtk_main when there is none.
class GApplicationQuit : public IApplication {
public:
    explicit GApplicationQuit(GApplication* application = nullptr);
    ~GApplicationQuit() override;
    GApplicationQuit(const GApplicationQuit&) = delete;
    GApplicationQuit& operator=(const GApplicationQuit&) = delete;

    void Terminate() override;
    void ProcessPendingEvents() override;

private:
    GApplication* m_application = nullptr;  // owned reference
};

}  // namespace nuvik
