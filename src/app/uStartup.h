// Start-up: one instance per desktop session (the session bus decides, a lock file where there is
// none), the hand-over of a second start, the program's
// main loop, and the ways it ends (tray exit, the "quit" action, SIGTERM and SIGINT).
#pragma once

#include <string>
#include <vector>

#include "uSingleInstance.h"

namespace nuvik {

inline constexpr const char* kApplicationId = "org.zr.Nuvik";
inline constexpr const char* kTextAlreadyRunning = "이미 누리보가 실행중에 있습니다";

// Runs the program; returns the process's exit status.
int RunNuvik(int argc, char** argv);

}  // namespace nuvik
