// The real HTTP client: the support layer's libcurl web helpers. It needs no desktop, so it lives
// beside its interface and is tested over loopback.
#pragma once

#include "uHttpClient.h"

namespace nuvik {

class WebHelpersHttpClient : public IHttpClient {
public:
    std::string GetText(const std::string& url) override;
    bool DownloadToFile(const std::string& url, const std::filesystem::path& path) override;
};

}  // namespace nuvik
