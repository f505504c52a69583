/*
 * Serves page calls on the bridge scheme. Each request must start with the call prefix, and its
 * arguments are decoded from the query (GET) or the body (POST). The decoded call goes to the
 * dispatcher with the request's web view and a shared TBridgeReply. The reply holds a reference to
 * the request until Result, Failure or Forget answers it or lets it go; its destructor sends a
 * failure, so an unanswered call still finishes when the last holder goes. Refusals found before
 * dispatch are answered directly with their own status (400 or 413); other exceptions answer 500
 * through the reply.
 */
#include "uBridgeScheme.h"

#include <libsoup/soup.h>

#include <exception>
#include <memory>
#include <string_view>

#include "uErrors.h"
#include "uLog.h"

namespace nuvik {

namespace {

// Key of a flag kept in the web context's object data; while it is set, RegisterBridgeScheme does
// nothing for that context.
constexpr const char* kRegisteredKey = "nuvik-bridge-scheme";
constexpr guint kStatusOk = 200;
constexpr guint kStatusBadRequest = 400;
constexpr guint kStatusTooLarge = 413;
constexpr guint kStatusFailed = 500;
// Bytes read per pass in ReadBody; the buffer is on the stack, so this bounds stack use, while
// kBridgeMaxBodyBytes bounds the body.
constexpr gsize kBodyReadChunk = 64 * 1024;

// A request the handler refuses before any call is made.
class TBadRequest : public Exception {
public:
    // status is the HTTP status that HandleRequest answers the refusal with.
    TBadRequest(guint status, const std::string& message) : Exception(message), m_status(status) {}
    guint Status() const { return m_status; }

private:
    guint m_status;
};

// Builds bytes, then a memory stream, then a response, and releases its own reference to each once
// it is handed on; every answer is plain UTF-8 text.
void Answer(WebKitURISchemeRequest* request, guint status, const std::string& text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Pages live at file: addresses (an opaque origin), so any origin is allowed.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    // Each GET call with the same arguments has the same address, so the answer must never be
    // reused for a later call.
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    // Finishes the request; TBridgeReply drops its reference right after this so that no second
    // answer is sent.
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// Returns the whole POST body, or empty when the request has no body stream; throws 400 on a read
// error and 413 when the total would pass kBridgeMaxBodyBytes.
std::string ReadBody(WebKitURISchemeRequest* request) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) {
        return {};
    }
    // Releases the body stream on every exit, the throws below included.
    std::unique_ptr<GInputStream, decltype(&g_object_unref)> owned(stream, g_object_unref);
    std::string body;
    char chunk[kBodyReadChunk];
    for (;;) {
        GError* error = nullptr;
        const gssize got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, &error);
        if (got < 0) {
            const std::string message = error && error->message ? error->message : "read failed";
            g_clear_error(&error);
            throw TBadRequest(kStatusBadRequest, "malformed call: " + message);
        }
        if (got == 0) {
            return body;
        }
        // Checked before appending, so a body of exactly the limit is accepted; one more byte in
        // any chunk refuses the whole call rather than truncating it.
        if (body.size() + static_cast<std::size_t>(got) > kBridgeMaxBodyBytes) {
            throw TBadRequest(kStatusTooLarge, "call arguments too large");
        }
        body.append(chunk, static_cast<std::size_t>(got));
    }
}

// POST reads the arguments from the body and any other method from the address's query;
// ParseBridgeCall gets the path in both cases.
TBridgeCall DecodeRequest(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const std::string_view uriText = uri ? uri : "";
    // nuvik://call/<Method>: the host part names the kind of request.
    const std::string prefix =
        std::string(kBridgeScheme) + "://" + std::string(kBridgeCallHost) + "/";
    // substr clamps to the string's length, so an address shorter than the prefix compares unequal
    // rather than throwing.
    if (uriText.substr(0, prefix.size()) != prefix) {
        throw TBadRequest(kStatusBadRequest, "malformed call: unknown address");
    }
    try {
        if (method && std::string_view(method) == "POST") {
            return ParseBridgeCall(path ? path : "", ReadBody(request));
        }
        return ParseBridgeCall(path ? path : "", QueryOf(uriText));
    } catch (const TBadRequest&) {
        throw;
    } catch (const std::exception& e) {
        throw TBadRequest(kStatusBadRequest, ErrorMessage(e));
    }
}

// The reply exists before decoding so every path ends in one answer: a refusal answers directly,
// dispatcher exceptions answer 500 through Failure, and a dispatcher that keeps the reply answers
// later or lets its destructor fail the call.
void HandleRequest(WebKitURISchemeRequest* request, TBridgeDispatcher dispatcher) {
    auto reply = std::make_shared<TBridgeReply>(request);
    try {
        const TBridgeCall call = DecodeRequest(request);
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        if (!view) {
            throw TBadRequest(kStatusBadRequest, "call from outside a page");
        }
        dispatcher(view, call, reply);
    } catch (const TBadRequest& e) {
        WriteLog(std::string("Page call refused: ") + ErrorMessage(e));
        Answer(request, e.Status(), ErrorMessage(e));
        // The request was just finished by Answer; without this the reply's destructor would
        // answer it a second time.
        reply->Forget();
    } catch (const std::exception& e) {
        reply->Failure(ErrorMessage(e));
    } catch (...) {
        reply->Failure("Unexpected failure");
    }
}

// data is the dispatcher copy made at registration; it is deleted by the destroy function given
// there.
void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    HandleRequest(request, *static_cast<TBridgeDispatcher*>(data));
}

}  // namespace

// Its own reference keeps the request alive past the scheme callback while the answer is pending.
TBridgeReply::TBridgeReply(WebKitURISchemeRequest* request)
    : m_request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}

// Failure does nothing once the reply has answered or forgotten, so only an unanswered call
// reaches the page with this message.
TBridgeReply::~TBridgeReply() {
    Failure("The client did not answer");
}

void TBridgeReply::Result(const std::string& text) {
    if (m_request) {
        Answer(m_request, kStatusOk, text);
        Forget();
    }
}

void TBridgeReply::Failure(const std::string& message) {
    if (m_request) {
        Answer(m_request, kStatusFailed, message);
        Forget();
    }
}

// Every answer ends here; a null m_request makes later Result and Failure calls do nothing and
// Answered() report true.
void TBridgeReply::Forget() {
    if (m_request) {
        g_object_unref(m_request);
        m_request = nullptr;
    }
}

// Only the first call per context registers; a dispatcher passed later is ignored, not swapped in.
void RegisterBridgeScheme(WebKitWebContext* context, TBridgeDispatcher dispatcher) {
    if (g_object_get_data(G_OBJECT(context), kRegisteredKey)) {
        return;
    }
    g_object_set_data(G_OBJECT(context), kRegisteredKey, GINT_TO_POINTER(1));
    const std::string scheme(kBridgeScheme);
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), OnSchemeRequest, new TBridgeDispatcher(dispatcher),
        [](gpointer data) { delete static_cast<TBridgeDispatcher*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Pages at file: addresses call this scheme with XMLHttpRequest: it must take part in CORS,
    // and count as secure so that nothing treats the calls as mixed content.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace nuvik
