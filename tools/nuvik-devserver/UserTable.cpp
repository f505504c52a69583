/*
 * Holds the users and their last sign-ins. Every public method takes m_mutex for its whole body.
 * The private registerSignIn runs with that lock already held by its caller. A password sign-in
 * marks the user, and automatic sign-ins depend on that mark. Each successful sign-in replaces
 * lastSignIn with a new key.
 */
#include "UserTable.h"

#include <cstdint>
#include <random>

namespace nuvik {

std::string NewSessionKey() {
    constexpr int kKeyDigits = 32;
    constexpr int kBitsPerDigit = 4;
    constexpr int kDigitsPerDraw = 8;  // random_device yields 32 bits per call
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device source;
    std::string key;
    key.reserve(kKeyDigits);
    // Each draw gives 8 hex digits, low nibble first, so 4 draws fill 32 digits. For example,
    // 0x1234abcd adds "dcba4321".
    while (static_cast<int>(key.size()) < kKeyDigits) {
        auto bits = static_cast<std::uint32_t>(source());
        for (int i = 0; i < kDigitsPerDraw; ++i, bits >>= kBitsPerDigit) {
            key += kHex[bits & 0xF];
        }
    }
    return key;
}

void UserTable::addUser(const std::string& id, const std::string& password) {
    std::lock_guard lock(m_mutex);
    // operator[] creates a missing user. For an existing user, only the password changes:
    // passwordAccepted and lastSignIn are kept.
    m_users[id].password = password;
}

SignInResult UserTable::signInWithPassword(const std::string& id, const std::string& password,
                                           const std::string& ip, int port) {
    std::lock_guard lock(m_mutex);
    const auto found = m_users.find(id);
    if (found == m_users.end()) {
        return {SignInOutcome::UnknownId, {}};
    }
    if (found->second.password != password) {
        return {SignInOutcome::WrongPassword, {}};
    }
    // The mark is set before registering, so later automatic sign-ins for this id succeed.
    found->second.passwordAccepted = true;
    return registerSignIn(found->second, ip, port);
}

SignInResult UserTable::signInAutomatically(const std::string& id, const std::string& ip,
                                            int port) {
    std::lock_guard lock(m_mutex);
    const auto found = m_users.find(id);
    if (found == m_users.end()) {
        return {SignInOutcome::UnknownId, {}};
    }
    if (!found->second.passwordAccepted) {
        return {SignInOutcome::NoEarlierSignIn, {}};
    }
    return registerSignIn(found->second, ip, port);
}

// Returns nullopt both for an unknown id and for a known id that has never signed in.
std::optional<Registration> UserTable::registration(const std::string& id) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_users.find(id);
    if (found == m_users.end()) {
        return std::nullopt;
    }
    return found->second.lastSignIn;
}

// The caller must hold m_mutex. The returned key is the same one stored in lastSignIn.
SignInResult UserTable::registerSignIn(User& user, const std::string& ip, int port) {
    Registration fresh{ip, port, NewSessionKey()};
    user.lastSignIn = fresh;
    return {SignInOutcome::Success, fresh.sessionKey};
}

}  // namespace nuvik
