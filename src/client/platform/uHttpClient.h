// HTTP as the controller uses it, behind an interface so that tests can script the replies.
#pragma once

#include <filesystem>
#include <string>

namespace nuvik {

// A GET as text, telling "no reply at all" (refused, timed out, no route, name not found) apart
// from a reply of any kind.
struct HttpReply {
    bool Replied = true;
    std::string Text;    // the body, or "FAIL" / "ERROR" as HttpGetText gives them
    std::string Reason;  // why the request failed; empty when it did not
};

class IHttpClient {
public:
    virtual ~IHttpClient() = default;
    // The body of a GET, or "FAIL" / "ERROR" as HttpGetText gives them.
    virtual std::string GetText(const std::string& url) = 0;
    // The same GET, saying whether any reply arrived. Clients that cannot tell count every
    // answer as a reply.
    virtual HttpReply Get(const std::string& url) { return HttpReply{true, GetText(url), {}}; }
    // True when url was downloaded into path.
    virtual bool DownloadToFile(const std::string& url, const std::filesystem::path& path) = 0;
};

}  // namespace nuvik
