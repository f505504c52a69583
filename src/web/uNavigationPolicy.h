// What a page may navigate to: its own file only. Links to web addresses are handed to the user's
// browser; everything else is refused.
#pragma once

#include <string_view>

namespace nuvik {

enum class TNavigationVerdict { LoadInPage, OpenInBrowser, ShowList, Refuse };

// The one program address a page may follow: it shows the client window with its list (the
// popup's "목록 보기").
inline constexpr const char* kShowListAddress = "nuvik://show/list";

// uri: where the page wants to go; pageUri: the file address the window loaded (empty while it
// has loaded nothing, when nothing may load).
TNavigationVerdict ClassifyNavigation(std::string_view uri, std::string_view pageUri);

}  // namespace nuvik
