// A fresh folder under the system's temporary folder, removed with everything in it at the end of
// the test.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

namespace nuvik::test {

class TempFolder {
public:
    TempFolder() {
        static std::atomic<unsigned> counter{0};
        m_path =
            std::filesystem::temp_directory_path() /
            ("nuvik-test-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace nuvik::test
