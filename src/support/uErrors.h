// Error types shared by the support modules. Every error carries a message text and nothing else,
// so any caller that catches Exception (or std::exception) catches all of them.
#pragma once

#include <stdexcept>
#include <string>

namespace nuvik {

// The general error: a message text.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A text could not be converted (bad hexadecimal digit, bad \u escape, not a number, ...).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A position outside a list: "List index out of bounds (%d)".
class EListError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace nuvik
