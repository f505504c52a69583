/*
 * Starts, feeds and stops the program's single page host process. Open starts the process on
 * demand through Start, which spawns the page host program with one end of a Unix socket pair
 * mapped to descriptor 3 and wraps the other end in a TFdChannel; frames from m_link leave through
 * that channel and bytes read from it go back into m_link. Stop closes the channel, keeps it in
 * m_retired until the main loop is idle, and arms a timer that kills the child if it has not
 * exited. OnChildExit reaps the child, and LiveHosts tells the timer which pids are still
 * unreaped.
 */
#include "uPageHostProcess.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "uErrors.h"
#include "uLog.h"
#include "uPaths.h"

namespace nuvik {

namespace {

// The page host's end of the socket, in the page host.
constexpr int kChildFd = 3;
// A page host that has not ended this long after its link was closed is stopped by force.
constexpr guint kStopGraceSeconds = 5;
// A page host that leaves this much unread is hung: it is stopped rather than fed on.
constexpr std::size_t kMaxUnreadBytes = 256u * 1024 * 1024;

// Page hosts started and not yet reaped.
std::set<GPid>& LiveHosts() {
    // A function-local static, built on first use and shared with the static timeout callback,
    // which only has a pid to go on.
    static std::set<GPid> hosts;
    return hosts;
}

// The variable wins only when it is set and non-empty; otherwise the program is looked for in the
// program folder.
std::filesystem::path PageHostPath() {
    if (const char* path = std::getenv(kPageHostVariable); path && *path) {
        return path;
    }
    return GetAppPaths().ProgramFolder / kPageHostProgram;
}

// status is a raw wait status from the child watch: a child killed by SIGKILL gives "was ended by
// signal 9", a normal exit gives its exit code.
std::string ExitText(gint status) {
    if (WIFSIGNALED(status)) {
        return "was ended by signal " + std::to_string(WTERMSIG(status));
    }
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

// Constructed on the first call and kept until the program exits, so the this pointer handed to
// GLib callbacks stays valid.
TPageHostProcess& TPageHostProcess::Instance() {
    static TPageHostProcess process;
    return process;
}

TPageHostProcess::TPageHostProcess()
    : m_link(
          [this](std::string frame) {
              if (!m_channel) {
                  return;
              }
              // A frame that would push the unread backlog past 256 MiB ends the host instead of
              // growing the queue: with 255 MiB queued, a 2 MiB frame stops it.
              if (m_channel->Queued() + frame.size() > kMaxUnreadBytes) {
                  Ended("does not read what it is sent: stopped");
                  return;
              }
              m_channel->Send(std::move(frame));
          },
          [](std::string_view text) { WriteLog(text); }) {}

std::unique_ptr<TRemotePage> TPageHostProcess::Open(TFormId form, std::uint64_t socketWindow,
                                                    IWebExternal& external) {
    // Start throws when it fails, so the exception leaves Open and m_link.Open is not reached.
    if (!m_channel) {
        Start();
    }
    return m_link.Open(form, socketWindow, external);
}

void TPageHostProcess::Start() {
    const std::string program = PageHostPath().string();
    int fds[2];
    // SOCK_CLOEXEC keeps both ends out of other spawned programs; the child end reaches the page
    // host only through the descriptor mapping below.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        throw Exception("The page host cannot start: no socket");
    }
    // For example "--ipc-fd=3", the option the page host's main looks for.
    const std::string option = kPageHostFdOption + std::to_string(kChildFd);
    gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>(option.c_str()),
                     nullptr};
    const gint sourceFds[] = {fds[1]};
    const gint targetFds[] = {kChildFd};
    GPid pid = 0;
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the pid unreaped until the child watch added below reaps it
    // and calls OnChildExit.
    const gboolean started = g_spawn_async_with_pipes_and_fds(
        nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, -1, -1, -1, sourceFds,
        targetFds, 1, &pid, nullptr, nullptr, nullptr, &error);
    // The parent's copy of the child end is closed in every case; while it stayed open, closing
    // fds[0] would not bring the page host to end of file.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        const std::string reason = error && error->message ? error->message : "unknown error";
        g_clear_error(&error);
        throw Exception("The page host cannot start (" + program + "): " + reason);
    }
    m_pid = pid;
    LiveHosts().insert(pid);
    g_child_watch_add(pid, &TPageHostProcess::OnChildExit, this);
    m_channel = std::make_unique<TFdChannel>(
        fds[0],
        [this](std::string_view bytes) {
            // Bytes the link cannot accept end the host at once, without the log line Ended
            // writes.
            if (!m_link.Received(bytes)) {
                Stop();
                m_link.HostEnded();
            }
        },
        [this] { Ended("closed its link"); });
    m_link.HostStarted();
}

bool TPageHostProcess::Release() {
    // Refuses while any page lives or a page call is being answered, leaving the process running.
    if (m_link.HasPages() || m_link.CallInProgress()) {
        return false;
    }
    Stop();
    m_link.HostEnded();
    return true;
}

void TPageHostProcess::Stop() {
    if (!m_channel) {
        return;
    }
    // Its end of the socket closing is what ends the page host; the object itself may be on the
    // stack (a channel callback), so it goes once back in the main loop.
    m_channel->Close();
    // Moved rather than destroyed because this may run inside that channel's own callback;
    // m_channel being null afterwards makes Running false and later Stop and Ended calls no-ops.
    m_retired.push_back(std::move(m_channel));
    g_idle_add(
        [](gpointer self) -> gboolean {
            static_cast<TPageHostProcess*>(self)->m_retired.clear();
            return G_SOURCE_REMOVE;
        },
        this);
    if (m_pid) {
        g_timeout_add_seconds(kStopGraceSeconds, &TPageHostProcess::OnStopTimeout,
                              GINT_TO_POINTER(m_pid));
        // Clearing m_pid makes the later OnChildExit for this pid skip Ended, since the stop was
        // asked for here.
        m_pid = 0;
    }
}

void TPageHostProcess::Ended(const char* why) {
    if (!m_channel) {
        return;
    }
    WriteLog(std::string("The page host process ") + why);
    Stop();
    m_link.HostEnded();
}

// Every reaped pid leaves LiveHosts and is closed; Ended runs only for the current host, because a
// stopped host's pid was already cleared from m_pid.
void TPageHostProcess::OnChildExit(GPid pid, gint status, gpointer self) {
    auto* process = static_cast<TPageHostProcess*>(self);
    LiveHosts().erase(pid);
    g_spawn_close_pid(pid);
    if (pid == process->m_pid) {
        process->m_pid = 0;
        process->Ended(ExitText(status).c_str());
    }
}

// The pid travels as the timer's data; a host reaped during the grace period is no longer in
// LiveHosts and is not signalled.
gboolean TPageHostProcess::OnStopTimeout(gpointer pid) {
    const auto host = static_cast<GPid>(GPOINTER_TO_INT(pid));
    if (LiveHosts().count(host)) {
        WriteLog("The page host process did not end: stopped");
        kill(host, SIGKILL);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace nuvik
