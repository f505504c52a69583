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

}  // namespace nuvik
