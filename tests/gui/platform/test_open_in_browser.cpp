// Only web addresses reach the browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uBrowserGio.h"

namespace nuvik {
namespace {

// The client's rule (its own table test has every case): web addresses as they are, addresses
// without a scheme as http, every other scheme refused.
TEST(OpenInBrowserTest, OnlyWebAddressesAreHandedOn) {
    struct Case {
        const char* Url;
        const char* Launched;  // nullptr: refused
    };
    const Case cases[] = {
        {"http://example.com/notice?id=1", "http://example.com/notice?id=1"},
        {"https://example.com:8443/a#b", "https://example.com:8443/a#b"},
        {"HTTPS://EXAMPLE.COM/", "HTTPS://EXAMPLE.COM/"},
        {"www.example.com/x", "http://www.example.com/x"},
        {"example.com", "http://example.com"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"ftp://example.com/file", nullptr},
        {"nuvik://call/Login", nullptr},
        {"mailto:someone@example.com", nullptr},
        {"http:relative/path", nullptr},
        {"http://", nullptr},
        {"/just/a/path", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> launched;
        const bool opened = OpenInBrowser(c.Url, [&](const std::string& url) {
            launched.push_back(url);
            return true;
        });
        EXPECT_EQ(opened, c.Launched != nullptr) << c.Url;
        EXPECT_EQ(IsBrowserAddress(c.Url), c.Launched != nullptr) << c.Url;
        const std::vector<std::string> expected =
            c.Launched ? std::vector<std::string>{c.Launched} : std::vector<std::string>{};
        EXPECT_EQ(launched, expected) << c.Url;
    }
}

TEST(OpenInBrowserTest, AFailingLaunchIsNotReported) {
    EXPECT_TRUE(OpenInBrowser("https://example.com/", [](const std::string&) { return false; }));
}

}  // namespace
}  // namespace nuvik
