#pragma once
// The machine's network interfaces with their IPv4 addresses, read from
// getifaddrs and /sys/class/net, numbered the way the rest of the system
// expects of an adapter list (interface-type and operational-status numbers of
// the standard interfaces MIB).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Interface-type numbers used here.
inline constexpr uint32_t PLATFORM_IFTYPE_OTHER = 1;
inline constexpr uint32_t PLATFORM_IFTYPE_ETHERNET = 6;
inline constexpr uint32_t PLATFORM_IFTYPE_PPP = 23;
inline constexpr uint32_t PLATFORM_IFTYPE_LOOPBACK = 24;
inline constexpr uint32_t PLATFORM_IFTYPE_PROP_VIRTUAL = 53;
inline constexpr uint32_t PLATFORM_IFTYPE_WIRELESS = 71;
inline constexpr uint32_t PLATFORM_IFTYPE_GIGABIT_ETHERNET = 117;
inline constexpr uint32_t PLATFORM_IFTYPE_TUNNEL = 131;

struct Platform_AdapterInfo
{
    std::string name;        // kernel interface name ("eth0")
    std::string description; // driver name when the kernel tells it, else the
                             // interface name
    uint32_t index = 0;      // kernel interface index
    uint32_t ifType = PLATFORM_IFTYPE_OTHER;
    uint32_t operStatus = 4; // 1 up, 2 down, 3 testing, 4 unknown, 5 dormant, 6
                             // not present, 7 lower layer down
    uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
    std::vector<uint32_t> ipv4; // unicast addresses, network byte order, in the kernel's order
};

// Every interface with its IPv4 addresses, ordered by interface index. False
// when the interfaces cannot be read at all.
bool Platform_ListAdapters(std::vector<Platform_AdapterInfo>& out);

// The interface an address label names: the kernel reports an address given a label ("eth0:1")
// under that label, yet it is an address of the interface before the colon (interface names
// never hold one).
std::string Platform_AdapterNameOfLabel(const char* label);

// Fills type, state, Ethernet address and description of the adapter named
// adapter.name from the kernel's interface folder; sysRoot replaces
// "/sys/class/net" (null: the real one).
void Platform_ReadAdapterSysInfo(const char* sysRoot, Platform_AdapterInfo& adapter);
