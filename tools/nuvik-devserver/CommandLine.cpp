/*
 * Turns the dev server's arguments into a command and its configuration. Options are read left to
 * right; each option that takes values consumes them through OptionValue, which advances the
 * shared index. Users from --user and from users files accumulate in order. The check that
 * --make-update has an update folder runs after the loop, so option order does not matter.
 */
#include "CommandLine.h"

#include "FileBytes.h"
#include "NetText.h"

namespace nuvik {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == text.npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// A missing or unreadable file is reported as a usage error naming the path.
std::string ReadUsersFile(const std::string& path) {
    auto bytes = ReadFileBytes(path);
    if (!bytes) {
        throw UsageError("cannot read users file " + path);
    }
    return std::move(*bytes);
}

// The value after an option; a missing one is a usage error, not a crash.
const std::string& OptionValue(const std::vector<std::string>& args, std::size_t& index) {
    // Guards the index before reading, so a trailing option such as "--listen" with nothing after
    // it becomes a usage error.
    if (index + 1 >= args.size()) {
        throw UsageError(args[index] + " needs a value");
    }
    return args[++index];
}

void ApplyListen(const std::string& text, DevServerConfig& config) {
    // Port 0 is allowed here and means that the server picks a free port when it binds.
    const auto address = ParseHostPort(text, /*allowZeroPort=*/true);
    if (!address) {
        throw UsageError("--listen wants HOST:PORT, got " + text);
    }
    config.host = address->host;
    config.port = address->port;
}

// Takes the entries by value so they can be moved into the configuration after any entries already
// there.
void AppendUsers(std::vector<UserEntry> entries, DevServerConfig& config) {
    for (auto& entry : entries) {
        config.users.push_back(std::move(entry));
    }
}

}  // namespace

UserEntry ParseUserEntry(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == text.npos || colon == 0) {
        // The message quotes only the id part, followed by ":..." when a colon exists, so a
        // password is never echoed. A leading colon, meaning an empty id, is rejected too.
        throw UsageError("a user is ID:PASSWORD, got \"" + std::string(text.substr(0, colon)) +
                         (colon == text.npos ? "\"" : ":...\""));
    }
    return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

std::vector<UserEntry> ParseUsersText(std::string_view text, const std::string& source) {
    std::vector<UserEntry> entries;
    int lineNumber = 0;
    // The line is cut at each newline and trimmed, so Windows line ends and indentation do no
    // harm. A last line without a newline is still read, and a trailing newline adds no extra
    // line.
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == text.npos ? std::string_view() : text.substr(end + 1);
        // Every line is counted, skipped ones included, so the reported number matches the line in
        // the file.
        ++lineNumber;
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        // A bad entry is rethrown with the source and line, such as "users.txt:3: a user is
        // ID:PASSWORD, got ...".
        try {
            entries.push_back(ParseUserEntry(line));
        } catch (const UsageError& error) {
            throw UsageError(source + ":" + std::to_string(lineNumber) + ": " + error.what());
        }
    }
    return entries;
}

DevServerCommand ParseDevServerCommandLine(const std::vector<std::string>& args) {
    DevServerCommand command;
    DevServerConfig& config = command.config;
    // Repeated --listen, --version or --update-dir options overwrite earlier ones; users keep
    // accumulating.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            command.showHelp = true;
        } else if (option == "--listen") {
            ApplyListen(OptionValue(args, i), config);
            command.listenGiven = true;
        } else if (option == "--make-update") {
            // Two values are consumed in turn, the program folder first and then the version.
            std::filesystem::path folder = OptionValue(args, i);
            command.makeUpdate = UpdateBuild{std::move(folder), OptionValue(args, i)};
        } else if (option == "--user") {
            config.users.push_back(ParseUserEntry(OptionValue(args, i)));
        } else if (option == "--users") {
            const std::string& path = OptionValue(args, i);
            // File entries go in after any users given earlier on the line, and before any given
            // later.
            AppendUsers(ParseUsersText(ReadUsersFile(path), path), config);
        } else if (option == "--version") {
            config.version = OptionValue(args, i);
        } else if (option == "--update-dir") {
            config.updateDir = OptionValue(args, i);
        } else {
            throw UsageError("unknown option " + option);
        }
    }
    // The package is written into the update folder, so building without one is refused.
    if (command.makeUpdate && !config.updateDir) {
        throw UsageError("--make-update needs --update-dir");
    }
    return command;
}

// The text shown for --help and after a usage error; it must follow the options and routes above
// when they change.
std::string DevServerUsage() {
    return "Usage: nuvik-devserver [options]\n"
           "A notification server for demos and tests.\n"
           "\n"
           "  --listen HOST:PORT   address to serve on (default 127.0.0.1:8080; port 0 picks one)\n"
           "  --user ID:PASSWORD   add a user (repeatable)\n"
           "  --users FILE         add the users of FILE, one ID:PASSWORD a line; blank lines\n"
           "                       and lines starting with # are skipped\n"
           "  --version TEXT       text served at /nuvik/lastVersion.txt (404 without it)\n"
           "  --update-dir DIR     serves DIR/VERSION/nuvik.zip at "
           "/nuvik/update/VERSION/nuvik.zip,\n"
           "                       and DIR/VERSION/nuvik.zip.sha256 beside it (404 without it)\n"
           "  --make-update PROGRAM_DIR VERSION\n"
           "                       packs the installed program folder PROGRAM_DIR (without\n"
           "                       Nuvik.ini, logs, Temp, data and links) into the --update-dir as\n"
           "                       VERSION/nuvik.zip and VERSION/nuvik.zip.sha256, then exits;\n"
           "                       with --listen it goes on serving, and publishes VERSION at\n"
           "                       /nuvik/lastVersion.txt unless --version says otherwise\n"
           "  --help               show this text\n"
           "\n"
           "Endpoints: GET /nuvikLogin.zr, GET /nuvik/lastVersion.txt,\n"
           "GET /nuvik/update/VERSION/nuvik.zip(.sha256),\n"
           "POST /admin/push (from this machine only) with a JSON body\n"
           "{\"user\",\"type\",\"title\",\"url\",\"contents\"[,\"id\"]}.\n";
}

}  // namespace nuvik
