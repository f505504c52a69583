/*
 * Post appends tasks to a mutex-guarded queue and schedules at most one idle source at a time on
 * the context; that source takes the whole batch and runs it without the lock. Each source holds
 * its own shared_ptr to the queue, freed with the source. So a queue and its context reference
 * outlive the dispatcher while a drain is pending. Shutdown sets Closed, which stops the pending
 * drain and every later one.
 */
#include "uMainThreadDispatcherGLib.h"

#include <exception>
#include <string>
#include <utility>

#include "uErrors.h"
#include "uLog.h"

namespace nuvik {

struct GMainThreadDispatcher::Queue {
    std::mutex Mutex;
    std::deque<std::function<void()>> Tasks;
    bool SourcePending = false;
    bool Closed = false;
    GMainContext* Context = nullptr;  // owned reference

    explicit Queue(GMainContext* context) : Context(g_main_context_ref(context)) {}
    ~Queue() { g_main_context_unref(Context); }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
};

namespace {

using Queue = GMainThreadDispatcher::Queue;

void RunTask(const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& e) {
        WriteLog(std::string("Main-thread task failed: ") + ErrorMessage(e));
    } catch (...) {
        WriteLog("Main-thread task failed");
    }
}

gboolean DrainQueue(gpointer data) {
    // data is the heap shared_ptr handed over in ScheduleDrain.
    auto& queue = **static_cast<std::shared_ptr<Queue>*>(data);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(queue.Mutex);
        // Cleared before the swap, so a task posted during this batch schedules a fresh source and
        // runs after the batch.
        queue.SourcePending = false;
        if (queue.Closed) {
            return G_SOURCE_REMOVE;
        }
        // Tasks run without the lock, so they may Post or call Shutdown themselves.
        batch.swap(queue.Tasks);
    }
    for (auto& task : batch) {
        {
            std::lock_guard lock(queue.Mutex);
            if (queue.Closed) {
                break;  // shut down by an earlier task of this batch
            }
        }
        // A throwing task is logged and the rest of the batch goes on.
        RunTask(task);
    }
    return G_SOURCE_REMOVE;
}

void FreeQueueRef(gpointer data) {
    delete static_cast<std::shared_ptr<Queue>*>(data);
}

// Called with the queue's mutex held; attaching is thread-safe and wakes the context.
void ScheduleDrain(const std::shared_ptr<Queue>& queue) {
    GSource* source = g_idle_source_new();
    // Idle sources default to idle priority; default priority keeps tasks from waiting behind
    // every other pending event.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &DrainQueue, new std::shared_ptr<Queue>(queue), &FreeQueueRef);
    g_source_attach(source, queue->Context);
    g_source_unref(source);
}

}  // namespace

GMainThreadDispatcher::GMainThreadDispatcher(GMainContext* context)
    : m_queue(std::make_shared<Queue>(context ? context : g_main_context_default())) {}

GMainThreadDispatcher::~GMainThreadDispatcher() {
    // A pending source keeps the queue (and its context reference) until it has run.
    Shutdown();
}

void GMainThreadDispatcher::Post(std::function<void()> task) {
    if (!task) {
        return;
    }
    std::function<void()> dropped;
    std::lock_guard lock(m_queue->Mutex);
    if (m_queue->Closed) {
        dropped = std::move(task);  // destroyed after the lock is released
        return;
    }
    m_queue->Tasks.push_back(std::move(task));
    if (!m_queue->SourcePending) {
        m_queue->SourcePending = true;
        ScheduleDrain(m_queue);
    }
}

void GMainThreadDispatcher::Shutdown() {
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(m_queue->Mutex);
    m_queue->Closed = true;
    // dropped is declared before the lock, so the tasks are destroyed after the mutex is released.
    dropped.swap(m_queue->Tasks);
}

}  // namespace nuvik
