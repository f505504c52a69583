#include "uHttpClientCurl.h"

#include "uWebHelpers.h"

namespace nuvik {

std::string WebHelpersHttpClient::GetText(const std::string& url) {
    return HttpGetText(url);
}

bool WebHelpersHttpClient::DownloadToFile(const std::string& url,
                                          const std::filesystem::path& path) {
    return nuvik::DownloadToFile(url, path);
}

}  // namespace nuvik
