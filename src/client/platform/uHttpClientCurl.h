// The real HTTP client: the support layer's libcurl web helpers. It needs no desktop, so it lives
// beside its interface and is tested over loopback.
#pragma once

#include "uHttpClient.h"
#include "uMainLoopWait.h"
#include "uWebHelpers.h"

namespace nuvik {

// The controller's requests go to its own server: they follow redirects only on that host, keep
// the timeouts of the web helpers and, given a waiter, run off the main thread while the main
// loop goes on. Without a waiter they block the caller.
class WebHelpersHttpClient : public IHttpClient {
public:
    explicit WebHelpersHttpClient(IMainLoopWait* waiter = nullptr, HttpOptions options = {});

    std::string GetText(const std::string& url) override;
    HttpReply Get(const std::string& url) override;
    bool DownloadToFile(const std::string& url, const std::filesystem::path& path) override;

private:
    void Run(const std::function<void(const HttpOptions&)>& request);

    IMainLoopWait* m_waiter;
    HttpOptions m_options;
};

}  // namespace nuvik
