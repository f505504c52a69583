// The autostart entry as the freedesktop convention has it: a desktop file in the user's
// autostart folder. Plain files, so it needs no desktop and lives beside its interface.
#pragma once

#include <filesystem>
#include <string>

#include "uAutostart.h"

namespace nuvik {

inline constexpr const char* kAutostartFileName = "zr-nuvik.desktop";
inline constexpr const char* kAutostartEntryName = "ZR Nuvik";

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when XDG_CONFIG_HOME is unset or relative.
std::filesystem::path DefaultAutostartFolder();

// The Exec= value that runs program with no arguments, quoted and escaped for a desktop file.
std::string DesktopExecValue(const std::filesystem::path& program);

// The whole desktop file text for program.
std::string AutostartFileText(const std::filesystem::path& program);

class XdgAutostartEntry : public IAutostartEntry {
public:
    explicit XdgAutostartEntry(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    void Write(const std::filesystem::path& program) override;
    void Remove() override;
    std::filesystem::path FilePath() const { return m_folder / kAutostartFileName; }

private:
    std::filesystem::path m_folder;
};

}  // namespace nuvik
