// What the controller does about pushed messages. The receiver calls these only on the main
// thread, through MainThreadDispatcher::Post; for one connection they come in this order:
// ReceptionStarted, then MessageAccepted and/or ReceptionFailed (or neither, for a message with
// another session's key), then ReceptionFinished.
#pragma once

#include "uRecords.h"

namespace nuvik {

class ReceptionSink {
public:
    virtual ~ReceptionSink() = default;

    // A peer connected: stop Timer1 and Timer2 while it is served.
    virtual void ReceptionStarted() = 0;
    // A message with the signed-in session's key arrived: append it to the message list, start
    // Timer4 and Timer5 and hide the client window. A throw here counts as ReceptionFailed.
    virtual void MessageAccepted(TJsonMsg msg) = 0;
    // Reading or decoding failed (or the message was dropped): leave the always-on-top band.
    virtual void ReceptionFailed() = 0;
    // The connection is done with: start Timer1 and Timer2 again.
    virtual void ReceptionFinished() = 0;
};

}  // namespace nuvik
