/*
 * Web addresses open in the browser and the show-list address shows the list. A file: address
 * loads in the page only when it names the same canonical local file as the loaded page, with
 * query and fragment ignored. Every other address is refused.
 */
#include "uNavigationPolicy.h"

#include <glib.h>

#include <memory>
#include <string>

namespace nuvik {

namespace {

// Everything before the first colon, lowercased; an address with no colon gives an empty scheme,
// which matches no case and so is refused.
std::string LowerScheme(std::string_view uri) {
    const std::size_t colon = uri.find(':');
    std::string scheme(uri.substr(0, colon == std::string_view::npos ? 0 : colon));
    for (char& c : scheme) {
        c = static_cast<char>(g_ascii_tolower(c));
    }
    return scheme;
}

// The local file a file: address names (query and fragment dropped), or empty.
std::string LocalFileOf(std::string_view uri) {
    const std::size_t cut = uri.find_first_of("?#");
    const std::string bare(uri.substr(0, cut));
    std::unique_ptr<gchar, decltype(&g_free)> file(
        g_filename_from_uri(bare.c_str(), nullptr, nullptr), g_free);
    if (!file) {
        return {};
    }
    std::unique_ptr<gchar, decltype(&g_free)> canonical(
        g_canonicalize_filename(file.get(), nullptr), g_free);
    return canonical.get();
}

}  // namespace

TNavigationVerdict ClassifyNavigation(std::string_view uri, std::string_view pageUri) {
    const std::string scheme = LowerScheme(uri);
    if (scheme == "http" || scheme == "https") {
        return TNavigationVerdict::OpenInBrowser;
    }
    // Compared byte for byte, so the show-list address in any other spelling falls through to the
    // file rule and is refused.
    if (uri == kShowListAddress) {
        return TNavigationVerdict::ShowList;
    }
    if (scheme != "file" || pageUri.empty()) {
        return TNavigationVerdict::Refuse;
    }
    const std::string target = LocalFileOf(uri);
    if (!target.empty() && target == LocalFileOf(pageUri)) {
        return TNavigationVerdict::LoadInPage;
    }
    return TNavigationVerdict::Refuse;
}

}  // namespace nuvik
