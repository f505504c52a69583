// The entry that starts the program with the desktop session: an XDG autostart file.
#pragma once

#include <filesystem>
#include <string>

namespace nuvik {

class IAutostartEntry {
public:
    virtual ~IAutostartEntry() = default;
    // Creates or replaces the entry so that it starts program without arguments. Throws on failure.
    virtual void Write(const std::filesystem::path& program) = 0;
    // Removes the entry; a missing entry is not an error. Throws on failure.
    virtual void Remove() = 0;
};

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
