// The client window as the controller sees it.
#pragma once

namespace nuvik {

class IClientWindow {
public:
    virtual ~IClientWindow() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    // In or out of the always-on-top band.
    virtual void SetTopmost(bool topmost) = 0;
    // Places the window at the bottom-right corner of the work area, margin pixels in.
    virtual void MoveToBottomRight(int margin) = 0;
    // The busy (hourglass) pointer over the program's windows while a request blocks.
    virtual void SetBusyCursor(bool busy) = 0;
};

}  // namespace nuvik
