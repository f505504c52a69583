// Runs a handler that GTK or GLib calls from C code: a failure is logged and goes no further,
// because an exception must not unwind through the toolkit's C frames.
#pragma once

#include <exception>
#include <string>

#include "uErrors.h"
#include "uLog.h"

namespace nuvik {

template <typename Action>
void RunGuarded(const char* what, Action&& action) noexcept {
    try {
        action();
    } catch (const std::exception& e) {
        WriteLog(std::string(what) + " failed: " + ErrorMessage(e));
    } catch (...) {
        WriteLog(std::string(what) + " failed");
    }
}

}  // namespace nuvik
