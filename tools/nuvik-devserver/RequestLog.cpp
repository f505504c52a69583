#include "RequestLog.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace nuvik {

namespace {

constexpr const char* kPasswordParam = "password";
constexpr const char* kHiddenValue = "***";

std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return out;
}

// Any letter case: a mistyped name must not put a password in the log either.
bool IsPasswordName(const std::string& name) {
    const std::string_view wanted = kPasswordParam;
    return name.size() == wanted.size() &&
           std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

std::string LoggableQuery(const httplib::Params& params) {
    std::string query;
    for (const auto& [name, value] : params) {
        query += query.empty() ? "?" : "&";
        query += Printable(name) + "=";
        query += IsPasswordName(name) ? kHiddenValue : Printable(value);
    }
    return query;
}

}  // namespace

std::string FormatRequestLine(const httplib::Request& request, const httplib::Response& response) {
    // Only a GET's parameters all come from the query; for a form POST they include the body.
    const std::string query = request.method == "GET" ? LoggableQuery(request.params) : "";
    return Printable(request.method) + " " + Printable(request.path) + query + " " +
           std::to_string(response.status) + " from " + Printable(request.remote_addr);
}

}  // namespace nuvik
