// Puts the process in a locale whose decimal separator is a comma, as a German, French or Russian
// desktop does once the toolkit has read the environment. When the machine has no such locale, one
// is built with localedef in a folder of the test's own (LOCPATH points at it).
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <optional>
#include <string>

#include "TempFolder.h"

namespace nuvik::test {

class CommaDecimalLocale {
public:
    CommaDecimalLocale() {
        for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
            if (Switch(name)) {
                return;
            }
        }
        const char* localedef = "/usr/bin/localedef";
        if (!std::filesystem::exists(localedef)) {
            m_why = "localedef is not installed (Debian package locales)";
            return;
        }
        m_folder.emplace();
        const std::string command = std::string(localedef) + " -c -i de_DE -f UTF-8 '" +
                                    (m_folder->Path() / kBuiltName).string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1 ||
            !std::filesystem::exists(m_folder->Path() / kBuiltName / "LC_NUMERIC")) {
            m_why = "localedef could not build de_DE (are the locale sources installed?)";
            return;
        }
        if (const char* old = std::getenv("LOCPATH")) {
            m_oldLocpath = old;
        }
        ::setenv("LOCPATH", m_folder->Path().c_str(), 1);
        if (!Switch(kBuiltName)) {
            m_why = "the locale built by localedef could not be used";
        }
    }

    ~CommaDecimalLocale() {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
        if (m_folder) {
            if (m_oldLocpath) {
                ::setenv("LOCPATH", m_oldLocpath->c_str(), 1);
            } else {
                ::unsetenv("LOCPATH");
            }
        }
    }

    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool Active() const { return m_why.empty(); }
    // Why no comma locale could be set.
    const std::string& Why() const { return m_why; }

private:
    static constexpr const char* kBuiltName = "de_DE.UTF-8";

    // Sets name for C and C++ alike, and keeps it only when it really writes a comma.
    bool Switch(const char* name) {
        try {
            std::locale::global(std::locale(name));
        } catch (const std::exception&) {
            return false;
        }
        char text[8];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        if (std::string(text) == "1,5") {
            return true;
        }
        std::locale::global(std::locale::classic());
        return false;
    }

    std::optional<TempFolder> m_folder;
    std::optional<std::string> m_oldLocpath;
    std::string m_why;
};

}  // namespace nuvik::test
