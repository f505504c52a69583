// The message popup window as the controller sees it.
#pragma once

namespace nuvik {

class IPopupWindow {
public:
    virtual ~IPopupWindow() = default;
    // Shows the popup with the newest stored message.
    virtual void ShowNewest() = 0;
    // Starts the popup's page now, hidden, so that it is ready when ShowNewest follows.
    virtual void Prepare() {}
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
};

}  // namespace nuvik
