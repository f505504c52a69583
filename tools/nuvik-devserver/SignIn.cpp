/*
 * Reads the sign-in form into a SignInRequest and builds the JSON reply. Parsing stops at the
 * first problem and returns only that problem's text, so a bad id hides a bad address. The outcome
 * from UserTable becomes the reply's status, key and reason.
 */
#include "SignIn.h"

#include <httplib.h>

#include "NetText.h"
#include "uJSON.h"

namespace nuvik {

namespace {

constexpr const char* kSuccessStatus = "SUCCESS";
constexpr const char* kFailStatus = "FAIL";

// Success maps to an empty string, but BuildSignInReply only asks for a reason on failure.
const char* FailureReason(SignInOutcome outcome) {
    switch (outcome) {
        case SignInOutcome::UnknownId:
            return "unknown id";
        case SignInOutcome::WrongPassword:
            return "wrong password";
        case SignInOutcome::NoEarlierSignIn:
            return "automatic sign-in needs an earlier sign-in with the password";
        case SignInOutcome::Success:
            break;
    }
    return "";
}

// Returns an error text, or an empty string when both values are good. out is written only after
// ip and port have both passed.
std::string ParseAddress(const httplib::Request& request, SignInRequest& out) {
    if (!request.has_param("ip") || !IsDottedIpv4(request.get_param_value("ip"))) {
        return "ip must be a dotted IPv4 address";
    }
    const auto port =
        request.has_param("port") ? ParsePort(request.get_param_value("port")) : std::nullopt;
    if (!port) {
        return "port must be a number from 1 to 65535";
    }
    out.ip = request.get_param_value("ip");
    out.port = *port;
    return {};
}

}  // namespace

// A missing id and an empty id give the same error.
SignInParse ParseSignInRequest(const httplib::Request& request) {
    SignInParse parse;
    SignInRequest& out = parse.request;
    out.id = request.get_param_value("id");
    if (out.id.empty()) {
        parse.error = "id is missing";
        return parse;
    }
    // A password parameter that is present but empty still makes a manual sign-in, with an empty
    // password. Only the exact text "true" turns on autoStart.
    if (request.has_param("password")) {
        out.password = request.get_param_value("password");
    } else if (request.get_param_value("autoStart") == "true") {
        out.automatic = true;
    } else {
        parse.error = "password or autoStart=true is missing";
        return parse;
    }
    // The address error, which may be empty, becomes the parse result's error.
    parse.error = ParseAddress(request, out);
    return parse;
}

std::string BuildSignInReply(const SignInResult& result) {
    const bool success = result.outcome == SignInOutcome::Success;
    auto serviceMessage = std::make_unique<TJSONObject>();
    serviceMessage->put("resultStatus", MakeString(success ? kSuccessStatus : kFailStatus));
    // resultKey is always in the reply and is empty on failure.
    serviceMessage->put("resultKey", MakeString(success ? result.sessionKey : std::string()));
    if (!success) {
        serviceMessage->put("reason", MakeString(FailureReason(result.outcome)));
    }
    auto resultObject = std::make_unique<TJSONObject>();
    // release() stops the unique_ptr from owning the object once it is handed to ValuePtr, so it
    // is not deleted a second time.
    resultObject->put("serviceMessage", ValuePtr(serviceMessage.release()));
    TJSONObject root;
    root.put("result", ValuePtr(resultObject.release()));
    return root.toText();
}

}  // namespace nuvik
