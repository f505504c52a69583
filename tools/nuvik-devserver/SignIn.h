// The sign-in request as the client sends it, and the reply it expects.
#pragma once

#include <string>

#include "UserTable.h"

namespace httplib {
struct Request;
}

namespace nuvik {

struct SignInRequest {
    std::string id;
    std::string password;  // empty for an automatic sign-in
    bool automatic = false;
    std::string ip;
    int port = 0;
};

struct SignInParse {
    SignInRequest request;
    std::string error;  // a short text for a 400 reply; empty when the request is usable
};

// Manual form: id, password, ip, port. Automatic form: id, autoStart=true, ip, port. A password,
// when given, decides: the request is then a manual one.
SignInParse ParseSignInRequest(const httplib::Request& request);

// The reply JSON: result -> serviceMessage -> resultStatus, resultKey, and a reason on failure.
std::string BuildSignInReply(const SignInResult& result);

}  // namespace nuvik
