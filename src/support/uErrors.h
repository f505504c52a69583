// Error types shared by the support modules. Every error carries a message text and nothing else,
// so any caller that catches Exception (or std::exception) catches all of them.
#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace nuvik {

// The general error: a message text. The message may hold any bytes, NUL included (a parse error
// quotes the source text), so it is kept whole: Message() gives all of it, while what() can only
// show it up to the first NUL.
class Exception : public std::runtime_error {
public:
    explicit Exception(std::string message)
        : std::runtime_error(std::string()),
          m_message(std::make_shared<const std::string>(std::move(message))) {}

    const char* what() const noexcept override { return m_message->c_str(); }
    const std::string& Message() const noexcept { return *m_message; }

private:
    // Shared, so that copying an error (as throwing does) never fails.
    std::shared_ptr<const std::string> m_message;
};

// The whole message of any error: Message() for ours, what() for the others. Use it wherever a
// failure's message is logged or shown.
inline std::string ErrorMessage(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error)) {
        return own->Message();
    }
    return error.what();
}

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
