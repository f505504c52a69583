/*
 * Passes IReceiver calls on to a MessageReceiver that Bind creates and Unbind destroys. The port
 * is remembered, so a receiver bound later starts with the last port set.
 */
#include "uReceiverBinding.h"

#include <utility>

#include "uErrors.h"

namespace nuvik {

ReceiverBinding::ReceiverBinding(MainThreadDispatcher& dispatcher, ReceiverOptions options,
                                 LogSink log)
    : m_dispatcher(dispatcher), m_options(options), m_log(std::move(log)) {}

void ReceiverBinding::Bind(ReceptionSink& sink, const SharedText& sessionKey,
                           const SharedText& encoding) {
    // Binding again first stops and drops the previous receiver.
    Unbind();
    m_receiver = std::make_unique<MessageReceiver>(m_dispatcher, sink, sessionKey, encoding,
                                                   m_options, m_log);
    // A port set before Bind reaches the new receiver here.
    if (m_port) {
        m_receiver->SetPort(*m_port);
    }
}

void ReceiverBinding::Unbind() noexcept {
    if (!m_receiver) {
        return;
    }
    try {
        // The reset below still runs when stopping fails.
        m_receiver->Deactivate();
    } catch (...) {
        // The receiver's destructor still waits for its thread.
    }
    m_receiver.reset();
}

void ReceiverBinding::SetPort(int port) {
    m_port = port;
    if (m_receiver) {
        m_receiver->SetPort(port);
    }
}

void ReceiverBinding::Activate() {
    if (!m_receiver) {
        throw Exception("The message receiver is not ready.");
    }
    m_receiver->Activate();
}

void ReceiverBinding::Deactivate() {
    if (m_receiver) {
        m_receiver->Deactivate();
    }
}

// False while unbound.
bool ReceiverBinding::IsListening() const {
    return m_receiver && m_receiver->IsListening();
}

}  // namespace nuvik
