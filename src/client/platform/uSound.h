// Playing a sound file.
#pragma once

#include <string>

namespace nuvik {

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Starts playing the file and returns at once; a missing or unplayable file plays nothing and
    // reports nothing.
    virtual void PlayFile(const std::string& path) = 0;
};

}  // namespace nuvik
