// Sound files played through the desktop's event sound service.
#pragma once

#include <atomic>
#include <string>

#include "uSound.h"

struct ca_context;

namespace nuvik {

// Plays asynchronously; a file that cannot be played is ignored, and the first such failure is
// written to the log so that a machine without a sound service does not fill it.
class CanberraSound : public ISoundPlayer {
public:
    CanberraSound();
    ~CanberraSound() override;
    CanberraSound(const CanberraSound&) = delete;
    CanberraSound& operator=(const CanberraSound&) = delete;

    void PlayFile(const std::string& path) override;
    std::string TryPlayFile(const std::string& path) override;

private:
    void LogFailureOnce(int code);

    ca_context* m_context = nullptr;
    std::atomic_flag m_failureLogged = ATOMIC_FLAG_INIT;
};

}  // namespace nuvik
