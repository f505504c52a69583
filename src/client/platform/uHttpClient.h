// HTTP as the controller uses it, behind an interface so that tests can script the replies.
#pragma once

#include <filesystem>
#include <string>

namespace nuvik {

class IHttpClient {
public:
    virtual ~IHttpClient() = default;
    // The body of a GET, or "FAIL" / "ERROR" as HttpGetText gives them.
    virtual std::string GetText(const std::string& url) = 0;
    // True when url was downloaded into path.
    virtual bool DownloadToFile(const std::string& url, const std::filesystem::path& path) = 0;
};

}  // namespace nuvik
