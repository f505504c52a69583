// The shell's text rules that need no display: the popup's display time and the second start's
// hand-over decision.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "uErrors.h"
#include "uMSG01.h"
#include "uStartup.h"

namespace nuvik {
namespace {

using std::chrono::milliseconds;

TEST(PopupDisplayTime, CountdownForEachText) {
    const struct {
        const char* text;
        std::optional<milliseconds> expected;
    } cases[] = {
        {"5", milliseconds(5000)},
        {"1", milliseconds(1000)},
        {"+7", milliseconds(7000)},
        {"0", std::nullopt},                       // stays until closed
        {"00", std::nullopt},                      // zero interval never fires
        {"-3", std::nullopt},                      // no time at all
        {"2147483647", milliseconds(4294967295)},  // clamped to what a main-loop timer holds
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PopupDisplayTime(c.text), c.expected) << c.text;
    }
}

TEST(PopupDisplayTime, TextThatIsNoWholeNumberFailsWithTheConversionMessage) {
    for (const std::string text : {"abc", "", " 5", "5 ", "5.0", "++5", "99999999999"}) {
        try {
            PopupDisplayTime(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
        }
    }
}

TEST(SecondStart, OnlyAnExactFirstAutoStartHandsOverAndCarriesTheLastArgument) {
    using Args = std::vector<std::string>;
    EXPECT_FALSE(IsHandOver(Args{"Nuvik"}));
    EXPECT_FALSE(IsHandOver(Args{"Nuvik", "AutoStart"}));
    EXPECT_FALSE(IsHandOver(Args{"Nuvik", "autostart"}));
    EXPECT_FALSE(IsHandOver(Args{"Nuvik", "x", "autoStart"}));
    EXPECT_TRUE(IsHandOver(Args{"Nuvik", "autoStart"}));
    EXPECT_EQ(HandOverText(Args{"Nuvik", "autoStart"}), "autoStart");
    EXPECT_EQ(HandOverText(Args{"Nuvik", "autoStart", "a", "last"}), "last");
}

}  // namespace
}  // namespace nuvik
