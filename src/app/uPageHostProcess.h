// The page host process as the program's windows see it: the web views live in a process of their
// own, started with the first page a window needs and ended when the web engine is released, so
// that while every window is hidden the program holds no web engine at all. A process that ends
// on its own is logged; its pages come back at their windows' next showing.
#pragma once

#include <glib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "uFdChannelGLib.h"
#include "uPageHostLink.h"

namespace nuvik {

// The program the page host runs: NUVIK_PAGE_HOST when set (tests and benchmarks run from the
// build tree), else NuvikPages beside the running program.
inline constexpr const char* kPageHostProgram = "NuvikPages";
inline constexpr const char* kPageHostVariable = "NUVIK_PAGE_HOST";
inline constexpr const char* kPageHostFdOption = "--ipc-fd=";

class TPageHostProcess {
public:
    // The one page host of this program.
    static TPageHostProcess& Instance();

    // A page for form drawn into the X window socketWindow, starting the process when none runs.
    // Throws nuvik::Exception when it cannot be started.
    std::unique_ptr<TRemotePage> Open(TFormId form, std::uint64_t socketWindow,
                                      IWebExternal& external);
    // Ends the process once no page lives and no page call is being answered; false (nothing
    // done) otherwise.
    bool Release();
    bool CallInProgress() const { return m_link.CallInProgress(); }
    bool Running() const { return m_channel != nullptr; }

private:
    TPageHostProcess();
    void Start();
    void Stop();
    void Ended(const char* why);
    static void OnChildExit(GPid pid, gint status, gpointer self);
    static gboolean OnStopTimeout(gpointer pid);

    TPageHostLink m_link;
    std::unique_ptr<TFdChannel> m_channel;
    std::vector<std::unique_ptr<TFdChannel>> m_retired;  // dropped once back in the main loop
    GPid m_pid = 0;
};

}  // namespace nuvik
