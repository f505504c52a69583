#include "uConnectivityGio.h"

#include <gio/gio.h>

#include "uLocalAddress.h"

namespace nuvik {

bool GioConnectivity::IsConnected() {
    GNetworkMonitor* monitor = g_network_monitor_get_default();  // not owned
    return monitor && g_network_monitor_get_network_available(monitor);
}

std::string GioConnectivity::LocalIpv4(const std::string& serverAddress) {
    return LocalIpv4Toward(serverAddress);
}

}  // namespace nuvik
