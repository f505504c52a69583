/*
 * Ends client processes by signal and starts the client again. RequestQuit records the pids the
 * finder returns and sends each SIGTERM. WaitGone polls those recorded pids every 50 ms until each
 * has ended or the deadline passes. Restart launches the configured command only when RequestQuit
 * recorded at least one pid, then clears the list. The recorded list is the state the three calls
 * share, so they must run in that order.
 */
#include "ClientControl.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace nuvik {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kPollInterval{50};
constexpr char kZombieState = 'Z';

// The state letter of /proc/PID/stat: after the command in parentheses.
char ProcessState(pid_t pid) {
    // A missing or unreadable file leaves text empty, so the function returns '\0'.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    // The command name may itself contain ')' and spaces, so the last ')' is used. For "12 (a) b)
    // S 1" the state is the 'S' two characters after it.
    const auto close = text.rfind(')');
    if (close == text.npos || close + 2 >= text.size()) {
        return '\0';
    }
    return text[close + 2];
}

// Only all-digit names in /proc are processes, so entries such as "self" are skipped.
std::optional<pid_t> ParsePid(const std::string& name) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
        return std::nullopt;
    }
    return static_cast<pid_t>(std::stol(name));
}

}  // namespace

std::vector<pid_t> FindProcessesRunning(const fs::path& program) {
    std::vector<pid_t> found;
    std::error_code error;
    // The path is resolved so that it compares equal to the absolute target that /proc/PID/exe
    // links to.
    const fs::path wanted = fs::weakly_canonical(program, error);
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const auto pid = ParsePid(entry.path().filename().string());
        // The updater's own process is skipped, so it never signals itself even when it runs the
        // same program.
        if (!pid || *pid == ::getpid()) {
            continue;
        }
        std::error_code unreadable;
        // When the link cannot be read, for example because the process ended in the meantime, the
        // entry is skipped.
        const fs::path exe = fs::read_symlink(entry.path() / "exe", unreadable);
        if (!unreadable && exe == wanted) {
            found.push_back(*pid);
        }
    }
    return found;
}

bool IsProcessGone(pid_t pid) {
    // An ended child is left for its owner to reap: whoever started it may want its exit status.
    siginfo_t info{};
    // WNOHANG returns at once and WNOWAIT leaves the child waitable. With no change, waitid can
    // return 0 with si_pid still zero, hence the pid comparison. For a pid that is not our child
    // the call fails, and the checks below decide.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
        return true;
    }
    // Signal 0 only tests for existence. EPERM means the process exists but belongs to someone
    // else, so it falls through.
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
        return true;
    }
    // A zombie that is not our child still answers kill, so its state letter decides.
    return ProcessState(pid) == kZombieState;
}

ProcessClientControl::ProcessClientControl(ClientFinder finder, TProcessLaunch restart,
                                           IProcessLauncher& launcher)
    : m_finder(std::move(finder)), m_restart(std::move(restart)), m_launcher(launcher) {}

bool ProcessClientControl::RequestQuit() {
    m_asked = m_finder();
    for (const pid_t pid : m_asked) {
        // ESRCH means the process ended between finding and signalling, which is fine. Any other
        // error stops the loop, and later pids are not signalled.
        if (::kill(pid, SIGTERM) != 0 && errno != ESRCH) {
            return false;
        }
    }
    return true;
}

bool ProcessClientControl::WaitGone(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // all_of is true on an empty list, so WaitGone succeeds at once when no client was found.
        const bool allGone = std::all_of(m_asked.begin(), m_asked.end(), IsProcessGone);
        if (allGone) {
            return true;
        }
        // The deadline is checked after the test, so a zero timeout still tests once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool ProcessClientControl::Restart() {
    if (m_asked.empty()) {
        return false;
    }
    m_launcher.LaunchDetached(m_restart);
    m_asked.clear();
    return true;
}

}  // namespace nuvik
