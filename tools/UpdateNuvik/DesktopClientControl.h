// Ending the desktop client the way its tray's exit command does: through the "quit" action its
// application exports on the session bus. The client counts as gone once its bus name has no
// owner and no process runs its program file any more.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "ClientControl.h"

namespace nuvik {

inline constexpr const char* kClientApplicationId = "org.zr.Nuvik";
inline constexpr const char* kClientQuitAction = "quit";

struct DesktopClient {
    std::string ApplicationId = kClientApplicationId;  // its well-known name on the session bus
    std::filesystem::path ProgramFile;                 // the client's executable
    TProcessLaunch RestartLaunch;                      // how it is started again
    ClientFinder Finder;  // defaults to FindProcessesRunning(ProgramFile)
};

// "org.zr.Nuvik" -> "/org/zr/Nuvik", the object path a GApplication exports its actions on.
std::string ApplicationObjectPath(const std::string& applicationId);

class DesktopClientControl : public IClientControl {
public:
    DesktopClientControl(DesktopClient client, IProcessLauncher& launcher);

    bool RequestQuit() override;
    bool WaitGone(std::chrono::milliseconds timeout) override;
    bool Restart() override;

private:
    bool IsGone();

    DesktopClient m_client;
    IProcessLauncher& m_launcher;
    bool m_wasRunning = false;
};

}  // namespace nuvik
