/*
 * Wraps one libcanberra context created with the player. If creation fails, PlayFile does nothing
 * and TryPlayFile reports no audio device. A failure is logged at most once per player, across
 * threads.
 */
#include "uSoundCanberra.h"

#include <canberra.h>

#include "uLog.h"

namespace nuvik {

namespace {
// Every play uses the same id.
constexpr uint32_t kPlayId = 1;
}

CanberraSound::CanberraSound() {
    if (const int code = ca_context_create(&m_context); code != CA_SUCCESS) {
        m_context = nullptr;
        LogFailureOnce(code);
    }
}

CanberraSound::~CanberraSound() {
    if (m_context) {
        ca_context_destroy(m_context);
    }
}

void CanberraSound::PlayFile(const std::string& path) {
    if (!m_context || path.empty()) {
        return;
    }
    const int code = ca_context_play(m_context, kPlayId, CA_PROP_MEDIA_FILENAME, path.c_str(),
                                     CA_PROP_MEDIA_ROLE, "event", nullptr);
    if (code != CA_SUCCESS) {
        LogFailureOnce(code);
    }
}

std::string CanberraSound::TryPlayFile(const std::string& path) {
    if (!m_context) {
        return kTextNoAudioDevice;
    }
    const int code = ca_context_play(m_context, kPlayId, CA_PROP_MEDIA_FILENAME, path.c_str(),
                                     CA_PROP_MEDIA_ROLE, "event", nullptr);
    if (code == CA_SUCCESS) {
        // An empty string means success; otherwise the message carries the libcanberra error text.
        return {};
    }
    LogFailureOnce(code);
    return std::string(kTextNoAudioDevice) + " (" + ca_strerror(code) + ")";
}

void CanberraSound::LogFailureOnce(int code) {
    // test_and_set returns the old value, so only the first caller, on any thread, writes.
    if (!m_failureLogged.test_and_set()) {
        WriteLog(std::string("Sound cannot be played: ") + ca_strerror(code));
    }
}

}  // namespace nuvik
