// The network state as GIO's network monitor sees it, and the two signals after which the local
// address may have changed: the monitor's network change and logind's wake from suspend.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "uConnectivity.h"

namespace nuvik {

class GioConnectivity : public IConnectivity {
public:
    GioConnectivity() = default;
    ~GioConnectivity() override;
    GioConnectivity(const GioConnectivity&) = delete;
    GioConnectivity& operator=(const GioConnectivity&) = delete;

    bool IsConnected() override;
    std::string LocalIpv4(const std::string& serverAddress) override;
    void WatchAddressChanges(std::function<void()> onChange) override;

    struct Watch;

private:
    void StopWatching();

    std::shared_ptr<Watch> m_watch;
};

}  // namespace nuvik
