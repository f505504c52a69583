#include "uMSG01.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>

#include "uErrors.h"
#include "uWorkArea.h"

namespace nuvik {

namespace {

constexpr const char* kPopupPage = "popup.html";
constexpr const char* kPopupRole = "frmMSG01";
constexpr int kPopupMargin = 2;
constexpr std::int64_t kMillisecondsPerSecond = 1000;
// The longest countdown a main-loop timer can hold.
constexpr std::int64_t kMaxCountdownMs = std::numeric_limits<guint>::max();

}  // namespace

std::optional<std::chrono::milliseconds> PopupDisplayTime(std::string_view text) {
    if (text == "0") {
        return std::nullopt;
    }
    // A whole number with an optional sign, nothing around it: what the display-time text holds.
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    std::int32_t seconds = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (digits.empty() || digits.front() == '+' || error != std::errc() ||
        end != digits.data() + digits.size()) {
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    }
    if (seconds <= 0) {
        return std::nullopt;  // a zero interval never fires; a negative one is not a time
    }
    const std::int64_t ms =
        std::min<std::int64_t>(seconds * kMillisecondsPerSecond, kMaxCountdownMs);
    return std::chrono::milliseconds(ms);
}

TfrmMSG01::TfrmMSG01(IWebExternal& external, ITimerFactory& timers, AppPaths paths)
    : m_external(external), m_timers(timers), m_paths(std::move(paths)) {}

TfrmMSG01::~TfrmMSG01() = default;

void TfrmMSG01::Create(TTextSource displayTime, TErrorBox errorBox) {
    m_displayTime = std::move(displayTime);
    m_errorBox = std::move(errorBox);
    m_window = std::make_unique<TPageWindow>(
        TPageWindowOptions{TFormId::frmMSG01, kPopupCaption, kPopupRole, kPopupWidth, kPopupHeight,
                           true},
        m_external);
    m_window->SetCloseHandler([this] { Hide(); });
    // No page until the first showing.
}

void TfrmMSG01::ShowNewest() {
    if (!m_window) {
        return;
    }
    // Already shown: only to the front, keeping its page and its countdown.
    if (!m_window->IsVisible()) {
        ShowSteps();
    }
    m_window->Present();
}

void TfrmMSG01::Prepare() {
    // A page already there (shown or prepared) serves; the showing loads it afresh anyway.
    if (!m_window || m_window->IsVisible() || m_window->Host()) {
        return;
    }
    m_window->LoadPage(m_paths.ResourcesFolder() / kPopupPage);
}

void TfrmMSG01::ReleasePage() {
    if (m_window) {
        m_window->ReleaseHost();
    }
}

void TfrmMSG01::ShowSteps() {
    m_window->SetSkipTaskbar(true);
    PlaceBottomRight(m_window->Window(), kPopupMargin);
    m_window->SetKeepAbove(true);
    m_window->LoadPage(m_paths.ResourcesFolder() / kPopupPage);
    // A countdown left from an earlier showing (one the page closed early) ends here.
    MSG01Timer.reset();
    try {
        StartCountdown();
    } catch (const std::exception& e) {
        // The popup shows all the same and stays until the page or a sign-out closes it.
        if (m_errorBox) {
            m_errorBox(ErrorMessage(e));
        }
    }
}

void TfrmMSG01::StartCountdown() {
    const std::string text = m_displayTime ? m_displayTime() : std::string();
    const auto countdown = PopupDisplayTime(text);
    if (!countdown) {
        return;
    }
    MSG01Timer = m_timers.CreateTimer(*countdown, [this] { MSG01TimerTimer(); });
    MSG01Timer->SetEnabled(true);
}

void TfrmMSG01::MSG01TimerTimer() {
    MSG01Timer->SetEnabled(false);
    Hide();
}

void TfrmMSG01::Hide() {
    if (m_window) {
        m_window->Hide();
    }
}

void TfrmMSG01::SetShowListHandler(std::function<void()> handler) {
    if (m_window) {
        m_window->SetShowListHandler(std::move(handler));
    }
}

bool TfrmMSG01::IsVisible() const {
    return m_window && m_window->IsVisible();
}

}  // namespace nuvik
