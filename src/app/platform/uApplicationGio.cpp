#include "uApplicationGio.h"

#include <gtk/gtk.h>

namespace nuvik {

namespace {
// Bounds the flush so that a source that keeps re-arming itself cannot hold the caller forever.
constexpr int kMaxPendingIterations = 10000;
}  // namespace

GApplicationQuit::GApplicationQuit(GApplication* application)
    : m_application(application ? G_APPLICATION(g_object_ref(application)) : nullptr) {}

GApplicationQuit::~GApplicationQuit() {
    if (m_application) {
        g_object_unref(m_application);
    }
}

void GApplicationQuit::Terminate() {
    if (m_application) {
        g_application_quit(m_application);
    } else if (gtk_main_level() > 0) {
        gtk_main_quit();
    }
}

void GApplicationQuit::ProcessPendingEvents() {
    for (int i = 0; i < kMaxPendingIterations && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

}  // namespace nuvik
