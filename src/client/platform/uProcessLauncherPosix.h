// Starting a program with POSIX calls; it needs no desktop, so it lives beside its interface.
#pragma once

#include "uProcessLauncher.h"

namespace nuvik {

// Starts the program in a new session through a short-lived intermediate child, so that it
// outlives the client and leaves no zombie behind.
class PosixProcessLauncher : public IProcessLauncher {
public:
    void LaunchDetached(const TProcessLaunch& launch) override;
};

}  // namespace nuvik
