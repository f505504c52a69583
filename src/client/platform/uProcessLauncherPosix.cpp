#include "uProcessLauncherPosix.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace nuvik {

void PosixProcessLauncher::LaunchDetached(const TProcessLaunch& launch) {
    // Everything the children need is prepared before fork: after it only async-signal-safe
    // calls are allowed in a threaded process.
    std::string program = launch.Program.string();
    std::vector<std::string> arguments = launch.Arguments;
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        return;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::_exit(0);
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace nuvik
