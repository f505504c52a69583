// The network state as GIO's network monitor sees it.
#pragma once

#include <string>

#include "uConnectivity.h"

namespace nuvik {

class GioConnectivity : public IConnectivity {
public:
    bool IsConnected() override;
    std::string LocalIpv4(const std::string& serverAddress) override;
};

}  // namespace nuvik
