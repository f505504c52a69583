// The one line the dev server logs for each request.
#pragma once

#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace nuvik {

// "METHOD PATH?QUERY STATUS from PEER", the query for GET only. It is rebuilt from the parameters
// as the server understood them, with every password value replaced, so no spelling of the query
// can slip a password into the log; control characters become '?', so one request stays one line.
std::string FormatRequestLine(const httplib::Request& request, const httplib::Response& response);

}  // namespace nuvik
