// The dev server's command line and users file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DevServer.h"
#include "uErrors.h"

namespace nuvik {

class UsageError : public Exception {
public:
    using Exception::Exception;
};

// --make-update DIR VERSION: pack the program folder DIR as the update to VERSION.
struct UpdateBuild {
    std::filesystem::path programFolder;
    std::string version;
};

struct DevServerCommand {
    DevServerConfig config;
    bool showHelp = false;
    std::optional<UpdateBuild> makeUpdate;
    bool listenGiven = false;  // with --make-update: serve after building instead of exiting
};

using UserEntry = std::pair<std::string, std::string>;  // id, password

// args excludes the program name. Throws UsageError with a message fit for the user.
DevServerCommand ParseDevServerCommandLine(const std::vector<std::string>& args);

// "ID:PASSWORD"; the password is everything after the first colon and may be empty.
UserEntry ParseUserEntry(std::string_view text);

// One entry per line; blank lines and lines starting with '#' are skipped, lines are trimmed.
std::vector<UserEntry> ParseUsersText(std::string_view text, const std::string& source);

std::string DevServerUsage();

}  // namespace nuvik
