// Why a sound file cannot be played, told before it is handed to the sound system (which plays
// asynchronously and would say nothing).
#pragma once

#include <string>

namespace nuvik {

inline constexpr const char* kTextNoSoundFile = "소리 파일을 지정하세요.";
inline constexpr const char* kTextSoundFileMissing = "소리 파일이 없습니다: ";
inline constexpr const char* kTextSoundFileUnreadable = "소리 파일을 읽을 수 없습니다: ";
inline constexpr const char* kTextNotWav = "WAV 파일이 아닙니다: ";

// An empty text when path names a readable RIFF/WAVE file; otherwise the reason, in Korean, with
// the path.
std::string SoundFileProblem(const std::string& path);

}  // namespace nuvik
