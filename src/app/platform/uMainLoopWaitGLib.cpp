/*
 * RunAside runs work on a new thread and iterates the main context until that work finishes. Each
 * wait's abandon flag is shared with its worker, so AbandonAll can reach work already running.
 */
#include "uMainLoopWaitGLib.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace nuvik {

struct GMainLoopWait::Wait {
    std::atomic<bool> done{false};
    std::atomic<bool> abandon{false};
};

GMainLoopWait::GMainLoopWait(GMainContext* context)
    : m_context(context ? context : g_main_context_default()) {}

void GMainLoopWait::RunAside(const std::function<void(const std::atomic<bool>& abandon)>& work) {
    auto wait = std::make_shared<Wait>();
    // A wait started after AbandonAll is abandoned from the outset.
    wait->abandon = m_abandoned;
    m_running.push_back(wait);
    std::exception_ptr failure;
    GMainContext* context = m_context;
    // failure is captured by reference; join happens before it goes out of scope.
    std::thread worker([&work, &failure, wait, context] {
        try {
            work(wait->abandon);
        } catch (...) {
            failure = std::current_exception();
        }
        wait->done = true;
        // Ends the poll the main thread may be sleeping in.
        g_main_context_wakeup(context);
    });
    while (!wait->done) {
        g_main_context_iteration(m_context, TRUE);
    }
    worker.join();
    // Found by value rather than popped from the end.
    m_running.erase(std::find(m_running.begin(), m_running.end(), wait));
    if (failure) {
        // The work's exception surfaces on the caller's thread.
        std::rethrow_exception(failure);
    }
}

void GMainLoopWait::AbandonAll() {
    m_abandoned = true;
    for (const auto& wait : m_running) {
        wait->abandon = true;
    }
}

}  // namespace nuvik
