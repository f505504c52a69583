// The message popup window as the controller sees it.
#pragma once

namespace nuvik {

class IPopupWindow {
public:
    virtual ~IPopupWindow() = default;
    // Shows the popup with the newest stored message.
    virtual void ShowNewest() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
};

}  // namespace nuvik
