// Only web addresses reach the browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uBrowserGio.h"

namespace nuvik {
namespace {

TEST(OpenInBrowserTest, OnlyHttpAndHttpsAddressesAreHandedOn) {
    struct Case {
        const char* Url;
        bool Opened;
    };
    const Case cases[] = {
        {"http://example.com/notice?id=1", true},
        {"https://example.com:8443/a#b", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/file", false},
        {"nuvik://call/Login", false},
        {"mailto:someone@example.com", false},
        {"http:relative/path", false},
        {"http://", false},
        {"/just/a/path", false},
        {"", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> launched;
        const bool opened = OpenInBrowser(c.Url, [&](const std::string& url) {
            launched.push_back(url);
            return true;
        });
        EXPECT_EQ(opened, c.Opened) << c.Url;
        EXPECT_EQ(launched.size(), c.Opened ? 1u : 0u) << c.Url;
        if (c.Opened && !launched.empty()) {
            EXPECT_EQ(launched.front(), c.Url);
        }
    }
}

TEST(OpenInBrowserTest, AFailingLaunchIsNotReported) {
    EXPECT_TRUE(OpenInBrowser("https://example.com/", [](const std::string&) { return false; }));
}

}  // namespace
}  // namespace nuvik
