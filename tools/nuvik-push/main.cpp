// nuvik-push: delivers one message straight to a client's listening port, bypassing any server.
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "NetText.h"
#include "PushMessage.h"
#include "SendOnce.h"

namespace {

constexpr int kUsageExit = 2;
constexpr int kFailureExit = 1;
constexpr const char* kDefaultType = "MSG01";

// Kept as its own type so main can tell command-line mistakes (exit 2) from runtime failures (exit
// 1).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The optionals tell "not given" apart from "given empty", which the required-option checks depend
// on. Session and title go into message only in PayloadOf.
struct PushCommand {
    std::optional<nuvik::HostPort> to;
    std::optional<std::string> session;
    std::optional<std::string> title;
    std::optional<std::string> rawFile;
    nuvik::PushMessage message;
    bool showHelp = false;
};

const char* const kUsage =
    "Usage: nuvik-push --to HOST:PORT --session KEY --title TEXT\n"
    "                  [--type T] [--url U] [--contents C] [--id ID]\n"
    "       nuvik-push --to HOST:PORT --raw FILE\n"
    "Connects to a client's listening port, writes one message and closes.\n"
    "\n"
    "  --to HOST:PORT   where the client listens\n"
    "  --session KEY    the session key the client got at sign-in\n"
    "  --title TEXT     title; --type (default MSG01), --url, --contents default to empty\n"
    "  --id ID          message id (default: a fresh one)\n"
    "  --raw FILE       send the bytes of FILE unchanged instead of building a message\n";

// Advances index onto the value, so the caller's loop then moves past it. For args {"--to"} at
// index 0, 1 >= 1 throws.
const std::string& OptionValue(const std::vector<std::string>& args, std::size_t& index) {
    if (index + 1 >= args.size()) {
        throw UsageError(args[index] + " needs a value");
    }
    return args[++index];
}

// A repeated option overwrites its earlier value.
void ApplyOption(const std::vector<std::string>& args, std::size_t& i, PushCommand& command) {
    const std::string& option = args[i];
    nuvik::PushMessage& message = command.message;
    // --help only sets a flag and parsing goes on, so an unknown option later on the line still
    // gives a usage error.
    if (option == "--help" || option == "-h") {
        command.showHelp = true;
    } else if (option == "--to") {
        command.to = nuvik::ParseHostPort(OptionValue(args, i));
        if (!command.to) {
            throw UsageError("--to wants HOST:PORT with a port from 1 to 65535");
        }
    } else if (option == "--session") {
        command.session = OptionValue(args, i);
    } else if (option == "--title") {
        command.title = OptionValue(args, i);
    } else if (option == "--type") {
        message.type = OptionValue(args, i);
    } else if (option == "--url") {
        message.url = OptionValue(args, i);
    } else if (option == "--contents") {
        message.contents = OptionValue(args, i);
    } else if (option == "--id") {
        message.id = OptionValue(args, i);
    } else if (option == "--raw") {
        command.rawFile = OptionValue(args, i);
    } else {
        throw UsageError("unknown option " + option);
    }
}

PushCommand ParseCommandLine(const std::vector<std::string>& args) {
    PushCommand command;
    // The default is set before the options are read, so --type can replace it.
    command.message.type = kDefaultType;
    for (std::size_t i = 0; i < args.size(); ++i) {
        ApplyOption(args, i, command);
    }
    // Help is returned before the required-option checks, so "--help" on its own is enough.
    if (command.showHelp) {
        return command;
    }
    if (!command.to) {
        throw UsageError("--to is required");
    }
    // --to and --raw together are enough. With --raw, the message options are accepted but never
    // used.
    if (!command.rawFile && (!command.session || !command.title)) {
        throw UsageError("--session and --title are required unless --raw is given");
    }
    return command;
}

std::string ReadRawFile(const std::string& path) {
    auto bytes = nuvik::ReadFileBytes(path);
    if (!bytes) {
        throw nuvik::Exception("cannot read " + path);
    }
    return std::move(*bytes);
}

// A raw file takes precedence over everything that builds a message.
std::string PayloadOf(PushCommand& command) {
    if (command.rawFile) {
        return ReadRawFile(*command.rawFile);
    }
    nuvik::PushMessage& message = command.message;
    message.sessionId = *command.session;
    message.title = *command.title;
    // Both a missing --id and an empty --id get a fresh id.
    if (message.id.empty()) {
        message.id = nuvik::NewMessageId();
    }
    return nuvik::BuildMessageText(message);
}

}  // namespace

int main(int argc, char** argv) {
    PushCommand command;
    try {
        command = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "nuvik-push: " << error.what() << "\n\n" << kUsage;
        return kUsageExit;
    }
    if (command.showHelp) {
        std::cout << kUsage;
        return 0;
    }
    // With SIGPIPE ignored, a client that closes early makes the send fail with an error instead
    // of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Any std::exception from reading the raw file, building the message or sending ends with exit
    // status 1.
    try {
        const std::string payload = PayloadOf(command);
        nuvik::SendOnce(command.to->host, command.to->port, payload);
        // The count is the payload's length in bytes, whether it came from a raw file or a built
        // message.
        std::cerr << "nuvik-push: sent " << payload.size() << " bytes to " << command.to->host
                  << ":" << command.to->port << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "nuvik-push: " << error.what() << std::endl;
        return kFailureExit;
    }
    return 0;
}
