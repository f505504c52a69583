// Ending the running client before its files are replaced, and starting it again afterwards.
// The desktop client is asked through its own quit action; ProcessClientControl is a plain
// process-level stand-in (SIGTERM, then wait) for use where that is not available.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <vector>

#include "uProcessLauncher.h"

namespace nuvik {

inline constexpr std::chrono::seconds kClientQuitTimeout{15};
inline constexpr const char* kClientFileName = "Nuvik";

class IClientControl {
public:
    virtual ~IClientControl() = default;
    // Asks every running client to end as the tray's exit command would. False when a running
    // client could not be asked.
    virtual bool RequestQuit() = 0;
    // True once no client runs any more; false when one still runs after timeout.
    virtual bool WaitGone(std::chrono::milliseconds timeout) = 0;
    // Starts the client again, without waiting for it, when RequestQuit ended one. True when it
    // was started.
    virtual bool Restart() = 0;
};

// The processes that are clients; injectable so that tests name their own stand-in process.
using ClientFinder = std::function<std::vector<pid_t>()>;

// The processes of this user whose executable is program (read from /proc/PID/exe).
std::vector<pid_t> FindProcessesRunning(const std::filesystem::path& program);

// True when pid has ended; an ended child of this process is left for its owner to reap.
bool IsProcessGone(pid_t pid);

class ProcessClientControl : public IClientControl {
public:
    ProcessClientControl(ClientFinder finder, TProcessLaunch restart, IProcessLauncher& launcher);

    bool RequestQuit() override;
    bool WaitGone(std::chrono::milliseconds timeout) override;
    bool Restart() override;

private:
    ClientFinder m_finder;
    TProcessLaunch m_restart;
    IProcessLauncher& m_launcher;
    std::vector<pid_t> m_asked;
};

}  // namespace nuvik
