// A small notification server for demos and tests: sign-in, version text, update packages, and
// an admin endpoint that pushes one message to a signed-in client.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "UserTable.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace nuvik {

inline constexpr int kDefaultDevServerPort = 8080;

struct DevServerConfig {
    std::string host = "127.0.0.1";
    int port = kDefaultDevServerPort;                        // 0 picks a free port
    std::vector<std::pair<std::string, std::string>> users;  // id, password
    std::optional<std::string> version;                      // text of /nuvik/lastVersion.txt
    std::optional<std::filesystem::path> updateDir;          // holds VERSION/nuvik.zip(.sha256)
};

// Receives one finished log line (no line break). The default writes to stderr.
using RequestLogSink = std::function<void(const std::string& line)>;

class DevServer {
public:
    explicit DevServer(DevServerConfig config, RequestLogSink log = {});
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;
    ~DevServer();

    // Binds and serves on a background thread; returns the bound port. Throws Exception when the
    // address cannot be bound. A server runs once: after stop(), make a new one.
    int start();
    // Stops serving and waits for the background thread; safe to call more than once.
    void stop();

    int port() const { return m_port; }
    UserTable& users() { return m_users; }

private:
    void registerRoutes();
    int bindListener();  // the bound port, or -1
    void handleSignIn(const httplib::Request& request, httplib::Response& response);
    void handleLastVersion(const httplib::Request& request, httplib::Response& response);
    void handleUpdatePackage(const httplib::Request& request, httplib::Response& response);
    void handleUpdateChecksum(const httplib::Request& request, httplib::Response& response);
    void serveUpdateFile(const std::string& version, const char* fileName, const char* contentType,
                         httplib::Response& response);
    void handlePush(const httplib::Request& request, httplib::Response& response);
    void logRequest(const httplib::Request& request, const httplib::Response& response);

    DevServerConfig m_config;
    RequestLogSink m_log;
    UserTable m_users;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

}  // namespace nuvik
