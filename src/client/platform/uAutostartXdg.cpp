/*
 * Builds and writes the freedesktop autostart desktop file. The program path goes through three
 * escaping layers in a fixed order: Exec-argument quoting, then field-code escaping, then the
 * desktop file's string escapes. Write replaces the file at FilePath atomically; Remove deletes
 * it.
 */
#include "uAutostartXdg.h"

#include <cstdlib>
#include <system_error>

#include "uErrors.h"
#include "uFiles.h"

namespace nuvik {

namespace {

// Characters that force quoting in an Exec value.
constexpr std::string_view kExecReserved = " \t\n\"'\\><~|&;$*?#()`";
// Characters that need a backslash inside a quoted Exec argument.
constexpr std::string_view kExecEscaped = "\"`$\\";

// Returned unchanged when no reserved character occurs. Otherwise it is wrapped in double quotes,
// with a backslash before each kExecEscaped character: /opt/my app becomes "/opt/my app".
std::string QuoteExecArgument(const std::string& argument) {
    if (argument.find_first_of(kExecReserved) == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    for (const char c : argument) {
        if (kExecEscaped.find(c) != std::string_view::npos) {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

// The desktop file's own escapes for string values, applied on top of the Exec quoting.
std::string EscapeDesktopString(const std::string& value) {
    std::string escaped;
    for (const char c : value) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Doubles each percent sign so that it is not read as a field code: 50%run becomes 50%%run.
std::string EscapeFieldCodes(const std::string& value) {
    std::string escaped;
    for (const char c : value) {
        escaped += c;
        if (c == '%') {
            escaped += '%';
        }
    }
    return escaped;
}

}  // namespace

std::filesystem::path DefaultAutostartFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && std::filesystem::path(configHome).is_absolute()) {
        return std::filesystem::path(configHome) / "autostart";
    }
    // With HOME unset, the result is the relative path .config/autostart.
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".config" / "autostart";
}

// The string escapes run last because they must also double the backslashes that quoting added. A
// path a\b is quoted to "a\\b" and is then written with four backslashes.
std::string DesktopExecValue(const std::filesystem::path& program) {
    return EscapeDesktopString(EscapeFieldCodes(QuoteExecArgument(program.string())));
}

std::string AutostartFileText(const std::filesystem::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           std::string(kAutostartEntryName) +
           "\n"
           "Exec=" +
           DesktopExecValue(program) + "\n";
}

void XdgAutostartEntry::Write(const std::filesystem::path& program) {
    WriteFileAtomically(FilePath(), AutostartFileText(program));
}

void XdgAutostartEntry::Remove() {
    std::error_code ec;
    // The error_code overload reports no error for a missing file, so only real failures throw.
    std::filesystem::remove(FilePath(), ec);
    if (ec) {
        throw Exception("Unable to remove " + FilePath().string() + ": " + ec.message());
    }
}

}  // namespace nuvik
