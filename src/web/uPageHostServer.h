// The page host process's side of its link with the program: each window's page is a web view in
// a plug drawn into the program's window, and the program's messages drive it. Page calls go to
// the program and are answered when its answer comes; the page waits, this process does not.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "UExternalContainer.h"
#include "uPageHostWire.h"

namespace nuvik {

class TPageHostServer {
public:
    using TSender = std::function<void(std::string frame)>;

    explicit TPageHostServer(TSender send);
    ~TPageHostServer();
    TPageHostServer(const TPageHostServer&) = delete;
    TPageHostServer& operator=(const TPageHostServer&) = delete;

    // Bytes from the program, in order. False when they make no sense.
    bool Received(std::string_view bytes);

private:
    struct THostedPage {
        GtkWidget* Plug = nullptr;
        std::unique_ptr<TExternalContainer> Container;
    };

    void Handle(const TWireMessage& message);
    void Open(TFormId form, std::uint64_t socketWindow);
    void Close(TFormId form);
    void RunScript(const TWireMessage& message);
    void Answer(const TWireMessage& message);
    void ForwardCall(TFormId form, const TBridgeCall& call,
                     const std::shared_ptr<TBridgeReply>& reply);
    TExternalContainer* ContainerOf(TFormId form) const;
    void Send(TWireKind kind, const std::vector<std::string_view>& fields);
    static void OnPlugDestroyed(GtkWidget* plug, gpointer self);

    TSender m_send;
    TWireReader m_reader;
    std::map<int, THostedPage> m_pages;
    std::map<std::uint64_t, std::shared_ptr<TBridgeReply>> m_calls;
    std::uint64_t m_nextCall = 1;
};

}  // namespace nuvik
