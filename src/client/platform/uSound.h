// Playing a sound file.
#pragma once

#include <string>

namespace nuvik {

inline constexpr const char* kTextNoAudioDevice = "소리 장치를 쓸 수 없습니다";

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Starts playing the file and returns at once; a missing or unplayable file plays nothing and
    // reports nothing.
    virtual void PlayFile(const std::string& path) = 0;
    // The same, for a user who asked to hear the file: why it cannot be played (no audio device,
    // the sound system refused it), or an empty text when it started.
    virtual std::string TryPlayFile(const std::string& path) {
        PlayFile(path);
        return {};
    }
};

}  // namespace nuvik
