// Starting another program without waiting for it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nuvik {

struct TProcessLaunch {
    std::filesystem::path Program;
    std::vector<std::string> Arguments;  // one argv entry each, after the program
    std::string CommandLineText;         // the same arguments as one quoted text
};

class IProcessLauncher {
public:
    virtual ~IProcessLauncher() = default;
    // Starts the program detached from this process and returns at once; the outcome is not
    // reported.
    virtual void LaunchDetached(const TProcessLaunch& launch) = 0;
};

// Starts the program in a new session through a short-lived intermediate child, so that it
// outlives the client and leaves no zombie behind.
class PosixProcessLauncher : public IProcessLauncher {
public:
    void LaunchDetached(const TProcessLaunch& launch) override;
};

}  // namespace nuvik
