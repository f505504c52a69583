/*
 * Runs the demo notification server on an HTTP library server. The constructor loads the users and
 * registers every route. start binds first, so a requested port 0 becomes the real port, then runs
 * the listener on its own thread and waits until it is serving. Handlers share the user registry
 * and the configuration; a push looks up the user's registered address and delivers the message
 * there with SendOnce. stop and the destructor end the listener thread.
 */
#include "DevServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>

#include "FileBytes.h"
#include "NetText.h"
#include "PushRequest.h"
#include "RequestLog.h"
#include "SendOnce.h"
#include "SignIn.h"
#include "UpdatePackage.h"

namespace nuvik {

namespace {

// A push body is a handful of short texts; anything far larger is a mistake or an attack.
constexpr std::size_t kMaxRequestBodyBytes = 1024 * 1024;
// start waits up to five seconds for the listener, checking every millisecond.
constexpr std::chrono::seconds kStartTimeout{5};
constexpr std::chrono::milliseconds kStartPoll{1};

constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kServerName = "nuvik-devserver";
constexpr const char* kZipType = "application/zip";

void ReplyText(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", kTextType);
}

// Request handlers can run on several threads, so the mutex keeps each log line whole.
void LogToStderr(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cerr << line << std::endl;
}

}  // namespace

// An empty sink falls back to standard error, so m_log is always callable.
DevServer::DevServer(DevServerConfig config, RequestLogSink log)
    : m_config(std::move(config)),
      m_log(log ? std::move(log) : RequestLogSink(LogToStderr)),
      m_server(std::make_unique<httplib::Server>()) {
    // Users go into the registry before the routes exist, so no request can see a partial user
    // list.
    for (const auto& [id, password] : m_config.users) {
        m_users.addUser(id, password);
    }
    registerRoutes();
}

DevServer::~DevServer() {
    stop();
}

void DevServer::registerRoutes() {
    using httplib::Request;
    using httplib::Response;
    httplib::Server& server = *m_server;
    // Longer bodies are refused by the library before any handler runs.
    server.set_payload_max_length(kMaxRequestBodyBytes);
    // Every reply names the server, so that scripts/run can tell it from anything else on a port.
    server.set_default_headers({{"Server", kServerName}});
    // SO_REUSEADDR rather than the library's SO_REUSEPORT: a restarted server gets its port back
    // while the last run's connections linger in TIME_WAIT, and a second server on a port that is
    // in use fails instead of sharing the port's connections with the first.
    server.set_socket_options([](int socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server.Get("/nuvikLogin.zr", [this](const Request& rq, Response& rs) { handleSignIn(rq, rs); });
    server.Get("/nuvik/lastVersion.txt",
               [this](const Request& rq, Response& rs) { handleLastVersion(rq, rs); });
    server.Get(R"(/nuvik/update/(.+)/nuvik\.zip)",
               [this](const Request& rq, Response& rs) { handleUpdatePackage(rq, rs); });
    server.Get(R"(/nuvik/update/(.+)/nuvik\.zip\.sha256)",
               [this](const Request& rq, Response& rs) { handleUpdateChecksum(rq, rs); });
    server.Post("/admin/push", [this](const Request& rq, Response& rs) { handlePush(rq, rs); });
    // Any exception escaping a handler becomes a plain 500 that carries no details of the error.
    server.set_exception_handler([](const Request&, Response& rs, std::exception_ptr) {
        ReplyText(rs, 500, "internal error");
    });
    // The logger runs after each request with its final response, giving one line per request.
    server.set_logger([this](const Request& rq, const Response& rs) { logRequest(rq, rs); });
}

// A second call while the listener thread exists returns the port already bound.
int DevServer::start() {
    if (m_thread.joinable()) {
        return m_port;
    }
    const std::string& host = m_config.host;
    // For port 0 the library picks a free port, and the returned number is the one reported to the
    // caller.
    const int bound = bindListener();
    if (bound < 0) {
        throw Exception("cannot listen on " + host + ":" + std::to_string(m_config.port));
    }
    m_port = bound;
    // The flag is shared through a shared pointer with the thread, so the wait below also ends
    // when listening stops at once instead of spinning until the deadline.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([this, finished] {
        m_server->listen_after_bind();
        *finished = true;
    });
    // stop() only takes effect once the server runs, so do not hand it out before that.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Ends on the first of: server running, listener already finished, or five seconds passed.
    while (!m_server->is_running() && !*finished && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kStartPoll);
    }
    // On failure stop joins the thread before throwing, so no listener thread outlives the failed
    // start.
    if (!m_server->is_running()) {
        stop();
        throw Exception("the server on " + host + ":" + std::to_string(m_port) + " did not start");
    }
    return m_port;
}

// Returns the bound port, or a negative value when binding fails.
int DevServer::bindListener() {
    if (m_config.port == 0) {
        return m_server->bind_to_any_port(m_config.host);
    }
    return m_server->bind_to_port(m_config.host, m_config.port) ? m_config.port : -1;
}

// Only acts while a thread exists; after the join the thread is no longer joinable, so a second
// call, as from the destructor, does nothing.
void DevServer::stop() {
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

// A malformed request gets 400 with the parser's text. Otherwise the reply is the JSON built from
// the sign-in result.
void DevServer::handleSignIn(const httplib::Request& request, httplib::Response& response) {
    const SignInParse parse = ParseSignInRequest(request);
    if (!parse.error.empty()) {
        ReplyText(response, 400, parse.error);
        return;
    }
    const SignInRequest& signIn = parse.request;
    // An automatic sign-in skips the password; both paths pass the client's ip and port to the
    // registry.
    const SignInResult result =
        signIn.automatic
            ? m_users.signInAutomatically(signIn.id, signIn.ip, signIn.port)
            : m_users.signInWithPassword(signIn.id, signIn.password, signIn.ip, signIn.port);
    response.set_content(BuildSignInReply(result), kJsonType);
}

// Without a published version the route answers 404 instead of an empty text.
void DevServer::handleLastVersion(const httplib::Request&, httplib::Response& response) {
    if (!m_config.version) {
        ReplyText(response, 404, "no version is published");
        return;
    }
    response.set_content(*m_config.version, kTextType);
}

void DevServer::handleUpdatePackage(const httplib::Request& request, httplib::Response& response) {
    serveUpdateFile(request.matches[1], kPackageFileName, kZipType, response);
}

void DevServer::handleUpdateChecksum(const httplib::Request& request, httplib::Response& response) {
    serveUpdateFile(request.matches[1], kPackageChecksumFileName, kTextType, response);
}

void DevServer::serveUpdateFile(const std::string& version, const char* fileName,
                                const char* contentType, httplib::Response& response) {
    // The version comes from the URL and is checked before it is joined into a file path.
    if (!IsSafeVersionName(version)) {
        ReplyText(response, 400, "bad version name");
        return;
    }
    // A missing update folder is answered like a missing file, with 404.
    const auto bytes =
        m_config.updateDir ? ReadFileBytes(*m_config.updateDir / version / fileName) : std::nullopt;
    if (!bytes) {
        ReplyText(response, 404, std::string("no ") + fileName + " for version " + version);
        return;
    }
    response.set_content(*bytes, contentType);
}

void DevServer::handlePush(const httplib::Request& request, httplib::Response& response) {
    // The peer address comes from the connection, so a push is refused with 403 unless it is a
    // loopback address.
    if (!IsLoopbackAddress(request.remote_addr)) {
        ReplyText(response, 403, "pushes are accepted from this machine only");
        return;
    }
    PushParse parse = ParsePushBody(request.body);
    if (!parse.error.empty()) {
        ReplyText(response, 400, parse.error);
        return;
    }
    // Only a user who is registered with an address can be pushed to; otherwise 404 names the
    // user.
    const auto registration = m_users.registration(parse.request.user);
    if (!registration) {
        ReplyText(response, 404, "user " + parse.request.user + " is unknown or not signed in");
        return;
    }
    PushMessage& message = parse.request.message;
    // The session key comes from the registration and overwrites any value on the parsed message
    // before the JSON is built.
    message.sessionId = registration->sessionKey;
    const std::string text = BuildMessageText(message);
    try {
        // The send happens inside the request, so the HTTP reply waits for the connect and the
        // write, each under SendOnce's default timeouts.
        SendOnce(registration->ip, registration->port, text);
    } catch (const SendError& error) {
        // Delivery failure is reported as 502 with the address and reason.
        ReplyText(response, 502, error.what());
        return;
    }
    // On success the reply echoes the exact JSON that was delivered.
    response.set_content(text, kJsonType);
}

// Called by the library for each request; any exception from the sink is swallowed so the request
// is unaffected.
void DevServer::logRequest(const httplib::Request& request, const httplib::Response& response) {
    try {
        m_log(FormatRequestLine(request, response));
    } catch (...) {
        // A failing log sink must not take the request down with it.
    }
}

}  // namespace nuvik
