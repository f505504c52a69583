// The body of POST /admin/push: whom to push to and what.
#pragma once

#include <string>
#include <string_view>

#include "PushMessage.h"

namespace nuvik {

struct PushRequest {
    std::string user;
    PushMessage message;  // sessionId is filled in from the user's sign-in, not from the body
};

struct PushParse {
    PushRequest request;
    std::string error;  // a short text for a 400 reply; empty when the body is usable
};

// A JSON object with user, type, title, url, contents and an optional id (a fresh one when
// absent). Values of any kind are taken as their text form.
PushParse ParsePushBody(std::string_view body);

}  // namespace nuvik
