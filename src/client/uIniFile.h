// A small INI document that keeps every line it does not change: other programs' sections, keys,
// comments and even unreadable lines survive a save. Section and key names compare without regard
// to ASCII letter case; the first matching section and key win, as with the platform's profile
// functions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvik {

class TIniFile {
public:
    TIniFile() = default;
    explicit TIniFile(std::string_view text);

    // A settings file is a few hundred bytes; one larger than this is not read.
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

    // Reads path; a missing file gives an empty document. Throws Exception "Unable to read <path>
    // (<reason>)" when the file exists but cannot be read.
    static TIniFile Load(const std::filesystem::path& path);

    // Why text, read whole from a file, is not a sound INI text, or empty when it is: binary data
    // (control bytes other than TAB, CR and LF), or a text cut off inside its last line (a
    // section header without "]", or a line inside a section without "=", and no line break
    // after it).
    static std::string DamageOf(std::string_view text);

    // Leaves out the lines that make the text damaged (see DamageOf); returns how many.
    std::size_t DropDamagedLines();

    // The value with blanks trimmed at both ends, or nothing when the key is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Replaces the key's value in place, or adds the key at the end of its section, or adds the
    // section at the end of the document. Line breaks in value become blanks, so that a value can
    // never add lines of its own.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

    std::string Text() const;

private:
    struct Line {
        std::string Text;
        std::string Section;  // the section this line belongs to, or is the header of
        bool IsHeader = false;
        std::string Key;  // empty unless the line is "key=value" inside a section
    };

    bool LastLineCutOff() const;
    std::optional<std::size_t> FindKey(std::string_view section, std::string_view key) const;
    std::optional<std::size_t> EndOfSection(std::string_view section) const;

    std::vector<Line> m_lines;
    std::string m_lineEnd = "\n";
    bool m_finalLineEnd = true;
};

}  // namespace nuvik
