/*
 * Reports the first problem found with a sound file path: an empty path, something that is not a
 * regular file (a failed status check counts the same), a file that cannot be opened, fewer than
 * 12 bytes, or a missing "RIFF" tag at offset 0 or "WAVE" tag at offset 8. Each message ends with
 * the path, and an empty result means every check passed. Only the header is read; bytes 4 to 7
 * and the audio data are not checked.
 */
#include "uSoundCheck.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace nuvik {

namespace {
// "RIFF", the chunk size, "WAVE".
constexpr std::size_t kWavHeaderBytes = 12;
constexpr std::string_view kRiff = "RIFF";
constexpr std::string_view kWave = "WAVE";
constexpr std::size_t kWaveOffset = 8;
}  // namespace

std::string SoundFileProblem(const std::string& path) {
    if (path.empty()) {
        return kTextNoSoundFile;
    }
    // The error_code form keeps is_regular_file from throwing, and an error counts as a missing
    // file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return kTextSoundFileMissing + path;
    }
    std::ifstream file(path, std::ios::binary);
    std::array<char, kWavHeaderBytes> header{};
    if (!file) {
        return kTextSoundFileUnreadable + path;
    }
    if (!file.read(header.data(), header.size())) {
        return kTextNotWav + path;  // shorter than any WAV header
    }
    const std::string_view bytes(header.data(), header.size());
    if (bytes.substr(0, kRiff.size()) != kRiff ||
        bytes.substr(kWaveOffset, kWave.size()) != kWave) {
        return kTextNotWav + path;
    }
    return {};
}

}  // namespace nuvik
