// Start-up: one instance per desktop session, the hand-over of a second start, the program's
// main loop, and the ways it ends (tray exit, the "quit" action, SIGTERM and SIGINT).
#pragma once

#include <string>
#include <vector>

namespace nuvik {

inline constexpr const char* kApplicationId = "org.zr.Nuvik";
inline constexpr const char* kAutoStartArgument = "autoStart";
inline constexpr const char* kTextAlreadyRunning = "이미 누리보가 실행중에 있습니다";

// Whether a second start hands its command line over (first argument exactly "autoStart") rather
// than telling the user; args include the program path at index 0.
bool IsHandOver(const std::vector<std::string>& args);

// The text a hand-over carries: the last argument.
std::string HandOverText(const std::vector<std::string>& args);

// Runs the program; returns the process's exit status.
int RunNuvik(int argc, char** argv);

}  // namespace nuvik
