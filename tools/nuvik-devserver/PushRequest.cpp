/*
 * Turns a push body's JSON into a PushRequest. Any std::exception from parsing or reading a field
 * is caught and becomes the error text.
 */
#include "PushRequest.h"

#include <memory>

#include "uJSON.h"

namespace nuvik {

PushParse ParsePushBody(std::string_view body) {
    PushParse parse;
    try {
        const auto root = TJSONObject::parseText(body);
        PushRequest& out = parse.request;
        out.user = root->getText("user");
        out.message.type = root->getText("type");
        out.message.title = root->getText("title");
        out.message.url = root->getText("url");
        out.message.contents = root->getText("contents");
        // The body's id is used only when the key is present; otherwise a fresh id is made.
        out.message.id = root->findValue("id") != nullptr ? root->getText("id") : NewMessageId();
        // This check runs only after every field has been read, so an empty user still leaves a
        // filled-in message.
        if (out.user.empty()) {
            parse.error = "user is empty";
        }
    } catch (const std::exception& error) {
        parse.error = std::string("bad push body: ") + error.what();
    }
    return parse;
}

}  // namespace nuvik
