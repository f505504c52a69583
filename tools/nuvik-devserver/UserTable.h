// The dev server's users: their passwords, and where and with which key each last signed in.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace nuvik {

// Where a signed-in client listens for pushes, and the key its messages must carry.
struct Registration {
    std::string ip;
    int port = 0;
    std::string sessionKey;
};

enum class SignInOutcome { Success, UnknownId, WrongPassword, NoEarlierSignIn };

struct SignInResult {
    SignInOutcome outcome = SignInOutcome::UnknownId;
    std::string sessionKey;  // empty unless outcome is Success
};

// A fresh session key: 32 lowercase hexadecimal digits from std::random_device.
std::string NewSessionKey();

// Safe to use from the HTTP server's worker threads.
class UserTable {
public:
    // Adds a user or replaces the password of an existing one.
    void addUser(const std::string& id, const std::string& password);

    SignInResult signInWithPassword(const std::string& id, const std::string& password,
                                    const std::string& ip, int port);
    // Succeeds only for an id that has signed in with its password since the table was made.
    SignInResult signInAutomatically(const std::string& id, const std::string& ip, int port);

    // The last successful sign-in of id, if any.
    std::optional<Registration> registration(const std::string& id) const;

private:
    struct User {
        std::string password;
        bool passwordAccepted = false;
        std::optional<Registration> lastSignIn;
    };

    SignInResult registerSignIn(User& user, const std::string& ip, int port);

    mutable std::mutex m_mutex;
    std::map<std::string, User> m_users;
};

}  // namespace nuvik
