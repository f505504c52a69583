// One instance per user and display: the hand-over rules of a second start, and the lock file
// that keeps the rule where no session bus is there to decide it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvik {

inline constexpr const char* kAutoStartArgument = "autoStart";

// Whether a second start hands its command line over (first argument exactly "autoStart") rather
// than telling the user; args include the program path at index 0.
bool IsHandOver(const std::vector<std::string>& args);

// The text a hand-over carries: the last argument.
std::string HandOverText(const std::vector<std::string>& args);

// Where the lock of this user on this display lives: in runtimeDir ($XDG_RUNTIME_DIR, private to
// the user) when it is an absolute path, otherwise in tmpDir with the user id in the name. The
// display name is reduced to characters that are safe in a file name.
std::filesystem::path InstanceLockPath(std::optional<std::string_view> runtimeDir,
                                       std::string_view display, uid_t uid,
                                       const std::filesystem::path& tmpDir = "/tmp");

enum class TLockResult {
    Acquired,       // this process is the one instance
    HeldByAnother,  // another running process holds it
    Unavailable,    // no lock could be taken (the reason is in the lock's Reason)
};

// An advisory lock (flock) on a file of the user's own: it goes with the process however the
// process ends, so a crash leaves nothing stale behind, and the descriptor is not inherited by
// programs started later (the updater must not keep the lock of a client it restarts).
class TInstanceLock {
public:
    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(TInstanceLock&& other) noexcept;
    TInstanceLock& operator=(TInstanceLock&& other) noexcept;
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Opens (or creates, mode 0600) path without following a symbolic link, and refuses a file
    // that is not a regular file owned by this user with no access for others.
    TLockResult Acquire(const std::filesystem::path& path);
    const std::string& Reason() const { return m_reason; }
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::string m_reason;
};

// What a start does when no session bus decides which instance runs.
enum class TStartAction {
    RunAlone,         // the lock is ours: run as the one instance
    RunUnguarded,     // no lock could be taken: run as before, without the one-instance rule
    TellAlreadyRunning,  // another instance runs: the box, then exit with 0
};
struct TStartDecision {
    TStartAction Action = TStartAction::RunAlone;
    std::string LogLine;  // empty when there is nothing to log
};
TStartDecision DecideStartWithoutBus(TLockResult lock, const std::string& lockReason,
                                     const std::vector<std::string>& args);

}  // namespace nuvik
