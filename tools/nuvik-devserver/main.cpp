// nuvik-devserver: runs DevServer until SIGINT or SIGTERM.
#include <csignal>
#include <iostream>

#include "CommandLine.h"
#include "DevServer.h"
#include "UpdatePackage.h"

namespace {

// Exit status for command-line errors, kept apart from 1, which means a runtime failure.
constexpr int kUsageExit = 2;

// Blocked before any thread starts, so every thread inherits the mask and only sigwait sees them.
sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// Builds the package; with --listen the new version is also the one published.
bool MakeUpdate(nuvik::DevServerCommand& command) {
    // Both dereferences assume the command line set updateDir whenever makeUpdate is set.
    const nuvik::UpdateBuild& build = *command.makeUpdate;
    try {
        const auto package =
            nuvik::MakeUpdatePackage(build.programFolder, *command.config.updateDir, build.version);
        std::cerr << "nuvik-devserver: wrote " << package.string() << " and its checksum"
                  << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "nuvik-devserver: " << error.what() << std::endl;
        return false;
    }
    // An explicitly given version is kept. Only when none was given does the newly built one
    // become the published version.
    if (!command.config.version) {
        command.config.version = build.version;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    nuvik::DevServerCommand command;
    try {
        command = nuvik::ParseDevServerCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const nuvik::UsageError& error) {
        std::cerr << "nuvik-devserver: " << error.what() << "\n\n" << nuvik::DevServerUsage();
        return kUsageExit;
    }
    if (command.showHelp) {
        std::cout << nuvik::DevServerUsage();
        return 0;
    }
    if (command.makeUpdate) {
        if (!MakeUpdate(command)) {
            return 1;
        }
        // Without --listen, building the package is the whole job.
        if (!command.listenGiven) {
            return 0;
        }
    }
    // With SIGPIPE ignored, writing to a peer that has closed its end fails with an error instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // This must come before server.start() creates the serving thread, so that the thread inherits
    // the mask.
    const sigset_t stopSignals = BlockStopSignals();
    try {
        nuvik::DevServer server(command.config);
        const int port = server.start();
        std::cerr << "nuvik-devserver: listening on " << command.config.host << ":" << port
                  << " with " << command.config.users.size() << " user(s)" << std::endl;
        int received = 0;
        // The main thread sleeps here until SIGINT or SIGTERM arrives. received holds the signal's
        // number.
        sigwait(&stopSignals, &received);
        std::cerr << "nuvik-devserver: stopping on signal " << received << std::endl;
        server.stop();
    } catch (const std::exception& error) {
        std::cerr << "nuvik-devserver: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
