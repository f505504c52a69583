// The controller's receiver. The controller is built with an IReceiver, but the real receiver
// needs the controller itself (it hands messages to it) and the controller's session key and
// Encoding setting; this binding is created first and bound once the controller exists.
#pragma once

#include <memory>
#include <optional>

#include "uMessageReceiver.h"
#include "uReceiver.h"

namespace nuvik {

class ReceiverBinding : public IReceiver {
public:
    explicit ReceiverBinding(MainThreadDispatcher& dispatcher, ReceiverOptions options = {},
                             LogSink log = DefaultLogSink());

    // Creates the receiver for sink; the three references must outlive this binding (or Unbind).
    void Bind(ReceptionSink& sink, const SharedText& sessionKey, const SharedText& encoding);
    // Stops and releases the receiver (a stop that times out is swallowed: the program is ending).
    void Unbind() noexcept;

    void SetPort(int port) override;
    // Throws Exception when not bound yet, or the receiver's own activation failure.
    void Activate() override;
    void Deactivate() override;
    bool IsListening() const override;

private:
    MainThreadDispatcher& m_dispatcher;
    ReceiverOptions m_options;
    LogSink m_log;
    std::optional<int> m_port;
    std::unique_ptr<MessageReceiver> m_receiver;
};

}  // namespace nuvik
