/*
 * Keeps a second instance of the client from running beside the first for the same user and
 * display. InstanceLockPath picks a lock file, TInstanceLock::Acquire opens it and takes an
 * exclusive, non-blocking flock, and DecideStartWithoutBus turns the outcome into a start action
 * when there is no session bus. TInstanceLock owns the descriptor; the lock lasts while the object
 * holds it and ends when the descriptor is closed. A hand-over is a start whose first argument is
 * kAutoStartArgument.
 */
#include "uSingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace nuvik {

namespace {

constexpr const char* kLockPrefix = "nuvik-";
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kNoDisplay = "nodisplay";
constexpr mode_t kLockMode = 0600;
constexpr mode_t kOthersBits = 0077;

bool IsSafeNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '-' || c == '_';
}

// Every byte outside [A-Za-z0-9._-] becomes '_', so ":0" gives "_0" and the name can never hold a
// '/'.
std::string SafeDisplayName(std::string_view display) {
    if (display.empty()) {
        return kNoDisplay;
    }
    std::string name;
    for (const char c : display) {
        name += IsSafeNameCharacter(c) ? c : '_';
    }
    return name;
}

std::string SystemReason(const std::string& what, const std::filesystem::path& path) {
    // strerror reads errno, so this must be called right after the failing call, before close or
    // anything else can change it.
    return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

bool IsHandOver(const std::vector<std::string>& args) {
    return args.size() > 1 && args[1] == kAutoStartArgument;
}

std::string HandOverText(const std::vector<std::string>& args) {
    // The hand-over text is the last argument, not args[1]: with three arguments it is args[2].
    return args.size() > 1 ? args.back() : std::string();
}

std::filesystem::path InstanceLockPath(std::optional<std::string_view> runtimeDir,
                                       std::string_view display, uid_t uid,
                                       const std::filesystem::path& tmpDir) {
    const std::string displayName = SafeDisplayName(display);
    // Only an absolute runtime folder is used; otherwise the name carries the uid, so uid 1000 on
    // ":0" gives tmpDir/nuvik-1000-_0.lock.
    if (runtimeDir && !runtimeDir->empty() && runtimeDir->front() == '/') {
        return std::filesystem::path(*runtimeDir) / (kLockPrefix + displayName + kLockSuffix);
    }
    return tmpDir / (kLockPrefix + std::to_string(uid) + "-" + displayName + kLockSuffix);
}

TInstanceLock::~TInstanceLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

TInstanceLock::TInstanceLock(TInstanceLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_reason(std::move(other.m_reason)) {}

TInstanceLock& TInstanceLock::operator=(TInstanceLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
        m_reason = std::move(other.m_reason);
    }
    return *this;
}

TLockResult TInstanceLock::Acquire(const std::filesystem::path& path) {
    m_reason.clear();
    // O_NOFOLLOW refuses a symlink in the file's place, and O_CLOEXEC keeps the descriptor, and
    // with it the lock, out of programs this one executes.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                          kLockMode);
    if (fd < 0) {
        m_reason = SystemReason("cannot open", path);
        return TLockResult::Unavailable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & kOthersBits) != 0) {
        // Someone else's file (or one others may use) decides nothing for us.
        m_reason = "refused " + path.string() + ": not a private file of this user";
        ::close(fd);
        return TLockResult::Unavailable;
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; any other errno
    // is a failure to lock, not another instance.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        m_reason = held ? "held by another instance: " + path.string()
                        : SystemReason("cannot lock", path);
        ::close(fd);
        return held ? TLockResult::HeldByAnother : TLockResult::Unavailable;
    }
    // An earlier lock is closed only once the new one is held, so a failed Acquire keeps whatever
    // the object held before.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
    return TLockResult::Acquired;
}

TStartDecision DecideStartWithoutBus(TLockResult lock, const std::string& lockReason,
                                     const std::vector<std::string>& args) {
    switch (lock) {
        case TLockResult::Acquired:
            return {TStartAction::RunAlone, {}};
        case TLockResult::Unavailable:
            return {TStartAction::RunUnguarded,
                    "No single-instance lock, running without the check: " + lockReason};
        case TLockResult::HeldByAnother:
            break;
    }
    // Only a hand-over carries a reason, because its text cannot be passed on without the bus; a
    // plain second start just reports the running instance.
    if (IsHandOver(args)) {
        return {TStartAction::TellAlreadyRunning,
                "Hand-over unavailable without a session bus: another instance runs (" +
                    lockReason + ")"};
    }
    return {TStartAction::TellAlreadyRunning, {}};
}

}  // namespace nuvik
