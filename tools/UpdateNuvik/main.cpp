// UpdateNuvik VERSION URL: installs the package at URL over the program folder this program lives
// in and records VERSION. Shows a small window when a display is there, else reports on the
// console; exits 0 on success, 1 on failure, 2 on a wrong command line.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "DesktopClientControl.h"
#include "UpdateRun.h"
#include "uLog.h"
#include "uPaths.h"
#include "uProcessLauncherPosix.h"

#ifdef NUVIK_UPDATER_WINDOW
#include "UpdateWindow.h"
#endif

namespace {

// Exit codes as the program's usage promises: 0 success, 1 failure, 2 wrong command line.
constexpr int kFailureExit = 1;
constexpr int kUsageExit = 2;
constexpr const char* kUsage =
    "Usage: UpdateNuvik VERSION URL\n"
    "Downloads the update package at URL, installs it over the program folder of UpdateNuvik and\n"
    "records VERSION in the settings file. The running client is ended first and started again.\n";

// Strips blanks and double quotes from both ends, so an argument passed as "\"1.2.3\"\n" becomes
// 1.2.3; an argument made only of these characters becomes empty.
std::string Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\"";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == text.npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

// The console front end. The static last text makes repeated reports of the same step print once.
// The fraction is truncated to a percentage, so 0.456 prints as 45%.
void ShowProgressOnConsole(nuvik::UpdateStep, std::string_view text, double fraction) {
    static std::string lastText;
    if (text != lastText) {
        nuvik::WriteLog("Update: " + std::string(text));
        std::cerr << static_cast<int>(fraction * 100) << "% " << text << std::endl;
        lastText = text;
    }
}

// A variable that is set but empty counts as no display.
bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Wires the real paths, process launcher and client control into one update run. The launcher and
// client description are locals that the control refers to, so they must stay alive until Run
// returns, which they do because Run is called here.
nuvik::UpdateResult Update(const nuvik::UpdateRequest& request,
                           const nuvik::UpdateProgress& progress) {
    const nuvik::AppPaths paths = nuvik::GetAppPaths();
    const std::filesystem::path client = paths.ProgramFolder / nuvik::kClientFileName;
    nuvik::PosixProcessLauncher launcher;
    nuvik::DesktopClient desktop;
    desktop.ProgramFile = client;
    desktop.RestartLaunch = nuvik::TProcessLaunch{client, {}, {}};
    nuvik::DesktopClientControl control(desktop, launcher);
    nuvik::UpdateEnvironment environment;
    environment.Paths = paths;
    environment.Client = &control;
    return nuvik::UpdateRun(environment, progress).Run(request);
}

nuvik::UpdateResult UpdateWithFrontEnd(const nuvik::UpdateRequest& request, int& argc,
                                       char**& argv) {
#ifdef NUVIK_UPDATER_WINDOW
    // When the toolkit cannot start despite a display variable, the code falls through to the
    // console path instead of failing.
    if (HasDisplay() && gtk_init_check(&argc, &argv)) {
        return nuvik::RunWithWindow([&request](const nuvik::UpdateProgress& progress) {
            return Update(request, progress);
        });
    }
#else
    (void)argc;
    (void)argv;
    (void)HasDisplay;
#endif
    return Update(request, ShowProgressOnConsole);
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly two arguments, VERSION and URL; anything else prints the usage and exits 2 before
    // any signal or update work.
    if (argc != 3) {
        std::cerr << kUsage;
        return kUsageExit;
    }
    // With SIGPIPE ignored, a closed pipe turns a write into an error instead of ending the
    // process mid-install.
    std::signal(SIGPIPE, SIG_IGN);
    // The client may be stopped from under us with its process group; the update must finish.
    std::signal(SIGHUP, SIG_IGN);
    try {
        // Both arguments are trimmed, so stray quotes or line ends from a calling script do not
        // reach the version record or the download.
        const nuvik::UpdateRequest request{Trimmed(argv[1]), Trimmed(argv[2])};
        const nuvik::UpdateResult result = UpdateWithFrontEnd(request, argc, argv);
        // The user message goes to standard output in both outcomes; on failure the log reason
        // follows on standard error and the exit code is 1.
        std::cout << result.UserMessage << std::endl;
        if (!result.Succeeded) {
            std::cerr << "UpdateNuvik: " << result.LogReason << std::endl;
            return kFailureExit;
        }
        return 0;
    } catch (const std::exception& error) {
        nuvik::WriteLog(std::string("Update: stopped by an error: ") + error.what());
        std::cerr << "UpdateNuvik: " << error.what() << std::endl;
        return kFailureExit;
    }
}
