// Which message addresses the browser gets, and that the pages offer a link for the same ones.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NodeScriptRunner.h"
#include "uJSON.h"
#include "uWebAddress.h"

namespace nuvik {
namespace {

// Shared by both the C++ test and the page-script test, so both judge the same inputs.
struct AddressCase {
    std::string url;
    std::string opened;  // what the browser gets; empty: refused
};

const std::vector<AddressCase> kAddressCases = {
    {"http://example.com/notice?id=1", "http://example.com/notice?id=1"},
    {"https://example.com:8443/a#b", "https://example.com:8443/a#b"},
    {"HTTPS://EXAMPLE.COM/", "HTTPS://EXAMPLE.COM/"},
    {"  http://example.com/  ", "http://example.com/"},
    {"http://[::1]:8080/", "http://[::1]:8080/"},
    {"http://example.com/a b", "http://example.com/a b"},
    // Without a scheme: a host name first, taken as http.
    {"www.example.com/x", "http://www.example.com/x"},
    {"example.com", "http://example.com"},
    {"Example.COM.", "http://Example.COM."},
    {"example.com:8080/a?b#c", "http://example.com:8080/a?b#c"},
    {"localhost:8080", "http://localhost:8080"},
    {"192.168.0.1/x", "http://192.168.0.1/x"},
    {"\xED\x95\x9C\xEA\xB5\xAD.kr/x", "http://\xED\x95\x9C\xEA\xB5\xAD.kr/x"},
    // Every other scheme, and what is no address at all.
    {"file:///etc/passwd", ""},
    {"javascript:alert(1)", ""},
    {"JavaScript:alert(1)", ""},
    {"java\nscript:alert(1)", ""},
    {"data:text/html,<script>alert(1)</script>", ""},
    {"ftp://example.com/file", ""},
    {"nuvik://call/Login", ""},
    {"mailto:someone@example.com", ""},
    {"tel:123", ""},
    {"someone@example.com", ""},
    {"http:relative/path", ""},
    {"http://", ""},
    {"http://exa mple.com/", ""},
    {"//example.com/", ""},
    {"/just/a/path", ""},
    {"C:\\Windows\\notepad.exe", ""},
    {"example", ""},
    {".example.com", ""},
    {"a..b/x", ""},
    {"example.com:abc", ""},
    {"example.com:123456", ""},
    {"example.com x", ""},
    {"null", ""},
    {"", ""},
};

// IsWebAddress must agree with BrowserAddress: true exactly when a non-empty address comes back.
TEST(WebAddress, WebAndSchemelessAddressesOpenEveryOtherSchemeIsRefused) {
    for (const AddressCase& c : kAddressCases) {
        EXPECT_EQ(BrowserAddress(c.url), c.opened) << c.url;
        EXPECT_EQ(IsWebAddress(c.url), !c.opened.empty()) << c.url;
    }
}

// Records each address instead of opening it.
class FakeBrowser : public IBrowser {
public:
    void OpenUrl(const std::string& url) override { Opened.push_back(url); }
    std::vector<std::string> Opened;
};

// The browser receives the normalized address, not the raw text. A refused address opens nothing
// and logs one line ending with the text as given.
TEST(WebAddress, OpenInBrowserHandsOnTheAddressToOpenAndLogsTheRefused) {
    FakeBrowser browser;
    std::vector<std::string> log;
    const auto logLine = [&log](std::string_view line) { log.emplace_back(line); };
    OpenInBrowser(browser, "www.example.com/x", logLine);
    OpenInBrowser(browser, "mailto:a@example.com", logLine);
    EXPECT_EQ(browser.Opened, std::vector<std::string>{"http://www.example.com/x"});
    EXPECT_EQ(log,
              std::vector<std::string>{"Not opened, not a web address : mailto:a@example.com"});
}

// The list and the popup decide with their own script which address becomes a link; it must be
// the addresses the client opens.
TEST(WebAddress, PagesOfferALinkForExactlyTheAddressesTheClientOpens) {
    // The page-script check needs node. Without it the test is skipped, not failed.
    if (!test::NodeScriptRunner::Available()) {
        GTEST_SKIP() << "node is not installed";
    }
    std::ifstream in(NUVIK_RESOURCES_DIR "/js/message-view.js", std::ios::binary);
    std::ostringstream script;
    // The script is the page code followed by an array of every case's URL quoted as a JSON
    // string. It maps each URL to whether linkHref returns a non-empty link, and the value of that
    // last expression comes back in run.Value. The trailing comma before ']' adds no element in a
    // JavaScript array literal.
    script << in.rdbuf() << ";\n[";
    for (const AddressCase& c : kAddressCases) {
        script << TJSONObject::quoteText(c.url) << ",";
    }
    script << "].map(function (u) { return Nuvik.message.linkHref(u) !== ''; })";
    test::NodeScriptRunner node;
    const test::NodeRun run = node.Run(script.str());
    ASSERT_TRUE(run.Ran && run.Error.empty()) << run.Output.substr(0, 300);
    // The array is wrapped as the value of key v so the JSON parser reads it as an object member.
    const auto root = TJSONObject::parseText("{v:" + run.Value + "}");
    const auto& links = dynamic_cast<const TJSONArray&>(root->getValue("v"));
    ASSERT_EQ(links.count(), static_cast<int>(kAddressCases.size()));
    for (int i = 0; i < links.count(); ++i) {
        const AddressCase& c = kAddressCases[static_cast<std::size_t>(i)];
        // A link must be offered exactly for the cases the client would open.
        EXPECT_EQ(links.item(i)->toText() == "true", !c.opened.empty()) << c.url;
    }
}

}  // namespace
}  // namespace nuvik
