// The message popup: a small window at the bottom-right corner, above other windows, that loads
// the popup page afresh at every showing and hides itself after the configured display time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "uPageWindow.h"
#include "uPaths.h"
#include "uPopupWindow.h"
#include "uTimer.h"

namespace nuvik {

inline constexpr const char* kPopupCaption = "메세지";
inline constexpr int kPopupWidth = 300;
inline constexpr int kPopupHeight = 200;

// The countdown for a display-time text: none for "0" (and for any value of zero or below, which
// a timer never reaches); throws EConvertError "'%s' is not a valid integer value" for a text
// that is not a whole number.
std::optional<std::chrono::milliseconds> PopupDisplayTime(std::string_view text);

class TfrmMSG01 : public IPopupWindow {
public:
    using TTextSource = std::function<std::string()>;
    using TErrorBox = std::function<void(const std::string& text)>;

    TfrmMSG01(IWebExternal& external, ITimerFactory& timers, AppPaths paths);
    ~TfrmMSG01() override;

    // displayTime: the controller's display-time text, read at every showing.
    void Create(TTextSource displayTime, TErrorBox errorBox);
    // What the page's "목록 보기" does: show the client window with its list.
    void SetShowListHandler(std::function<void()> handler);
    GtkWindow* Window() const { return m_window ? m_window->Window() : nullptr; }

    // IPopupWindow
    void ShowNewest() override;
    void Hide() override;
    bool IsVisible() const override;

private:
    void ShowSteps();
    void StartCountdown();
    void MSG01TimerTimer();

    IWebExternal& m_external;
    ITimerFactory& m_timers;
    AppPaths m_paths;
    TTextSource m_displayTime;
    TErrorBox m_errorBox;
    std::unique_ptr<TPageWindow> m_window;
    std::unique_ptr<ITimer> MSG01Timer;
};

}  // namespace nuvik
