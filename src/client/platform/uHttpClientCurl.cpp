/*
 * Adapts the libcurl web helpers to IHttpClient. Every request goes through Run. Without a waiter,
 * Run calls the request on the caller's thread with the stored options. With a waiter, RunAside
 * runs it on another thread, using a copy of the options that carries the abandon flag.
 */
#include "uHttpClientCurl.h"

#include <utility>

namespace nuvik {

WebHelpersHttpClient::WebHelpersHttpClient(IMainLoopWait* waiter, HttpOptions options)
    : m_waiter(waiter), m_options(std::move(options)) {
    // Overrides whatever redirect scope the caller passed in options.
    m_options.redirects = RedirectScope::SameHost;
}

void WebHelpersHttpClient::Run(const std::function<void(const HttpOptions&)>& request) {
    if (m_waiter == nullptr) {
        request(m_options);
        return;
    }
    // Capturing request and the callers' locals by reference holds because RunAside returns only
    // once the work has finished.
    m_waiter->RunAside([&](const std::atomic<bool>& abandon) {
        HttpOptions options = m_options;
        options.abandon = &abandon;
        request(options);
    });
}

std::string WebHelpersHttpClient::GetText(const std::string& url) {
    return Get(url).Text;
}

HttpReply WebHelpersHttpClient::Get(const std::string& url) {
    HttpTextResult result;
    Run([&](const HttpOptions& options) { result = HttpGetTextResult(url, options); });
    return HttpReply{result.Replied, std::move(result.Text), std::move(result.Reason)};
}

bool WebHelpersHttpClient::DownloadToFile(const std::string& url,
                                          const std::filesystem::path& path) {
    bool done = false;
    Run([&](const HttpOptions& options) { done = nuvik::DownloadToFile(url, path, options); });
    return done;
}

}  // namespace nuvik
