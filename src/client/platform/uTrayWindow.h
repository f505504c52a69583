// The tray alert window's parts that the controller drives: the two menu items and the online
// state the tray icon follows.
#pragma once

#include <string>

namespace nuvik {

inline constexpr const char* kOnlineStateOn = "on";
inline constexpr const char* kOnlineStateOff = "off";

class ITrayWindow {
public:
    virtual ~ITrayWindow() = default;
    virtual void SetLoginItemEnabled(bool enabled) = 0;   // mnuLogin
    virtual void SetLogoutItemEnabled(bool enabled) = 0;  // mnuLogout
    virtual void SetOnlineState(const std::string& state) = 0;
    virtual std::string OnlineState() const = 0;
};

}  // namespace nuvik
