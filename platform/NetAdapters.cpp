/*
 * Builds the adapter list in three passes: if_nameindex names every interface and gives its index,
 * getifaddrs attaches each IPv4 address to the interface its label names, and each interface's
 * sysfs folder supplies state, link type, hardware address and driver. A map keyed by name gathers
 * the interfaces, so each appears once and every address finds its owner. The result is then
 * stably sorted by index. Failure of either kernel listing sets the last error from errno and
 * returns false; missing or unreadable sysfs files only leave defaults in place.
 */
#include "platform/NetAdapters.h"

#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/HexDigit.h"
#include "platform/LastError.h"

namespace
{

// Reads at most 255 bytes, enough for the one-line sysfs attributes read here, and strips trailing
// newlines, carriage returns and spaces. False only when the file cannot be opened; a failed read
// gives whatever bytes came, possibly none.
bool ReadSmallFile(const std::string& path, std::string& out)
{
    out.clear();
    FILE* f = std::fopen(path.c_str(), "re");
    if (f == nullptr)
        return false;
    char buf[256];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    out.assign(buf, n);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return true;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Maps the kernel's operstate words to the status numbers listed for operStatus. Any other word,
// including "unknown" or an empty file, gives 4.
uint32_t OperStatusFromText(const std::string& s)
{
    if (s == "up")
        return 1;
    if (s == "down")
        return 2;
    if (s == "testing")
        return 3;
    if (s == "dormant")
        return 5;
    if (s == "notpresent")
        return 6;
    if (s == "lowerlayerdown")
        return 7;
    return 4;
}

void ParseMac(const std::string& s, uint8_t mac[6])
{
    // "aa:bb:cc:dd:ee:ff"; anything else leaves zeros.
    if (s.size() < 17)
        return;
    // Parsed into tmp and copied only when all six pairs are good, so a bad string never leaves
    // mac half written.
    uint8_t tmp[6];
    for (int i = 0; i < 6; ++i)
    {
        int hi = Platform_HexDigit(s[i * 3]), lo = Platform_HexDigit(s[i * 3 + 1]);
        if (hi < 0 || lo < 0 || (i < 5 && s[i * 3 + 2] != ':'))
            return;
        tmp[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    std::memcpy(mac, tmp, 6);
}

// Keeps the index from if_nameindex and reads ifindex only when none was set. A missing file
// leaves its field as it was, except ifType, which the switch always sets: an absent type file
// leaves -1, which falls to the default case.
void FillFromSys(const std::string& root, Platform_AdapterInfo& a)
{
    const std::string dir = root + "/" + a.name;
    std::string text;
    if (a.index == 0 && ReadSmallFile(dir + "/ifindex", text))
        a.index = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    if (ReadSmallFile(dir + "/operstate", text))
        a.operStatus = OperStatusFromText(text);
    if (ReadSmallFile(dir + "/address", text))
        ParseMac(text, a.mac);
    long arpType = -1;
    if (ReadSmallFile(dir + "/type", text))
        arpType = std::strtol(text.c_str(), nullptr, 10);
    // A wireless interface also claims the Ethernet link type; its wireless/ (or
    // phy80211/) entry is what tells it apart.
    const bool wireless = Exists(dir + "/wireless") || Exists(dir + "/phy80211");
    // Example: a wired card and a wifi card may both report ARPHRD_ETHER; the one with a wireless/
    // entry becomes PLATFORM_IFTYPE_WIRELESS, the other PLATFORM_IFTYPE_ETHERNET.
    switch (arpType)
    {
    case ARPHRD_ETHER:
        a.ifType = wireless ? PLATFORM_IFTYPE_WIRELESS : PLATFORM_IFTYPE_ETHERNET;
        break;
    case ARPHRD_LOOPBACK:
        a.ifType = PLATFORM_IFTYPE_LOOPBACK;
        break;
    case ARPHRD_PPP:
        a.ifType = PLATFORM_IFTYPE_PPP;
        break;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
        a.ifType = PLATFORM_IFTYPE_WIRELESS;
        break;
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
        a.ifType = PLATFORM_IFTYPE_TUNNEL;
        break;
    case ARPHRD_NONE:
        a.ifType = PLATFORM_IFTYPE_PROP_VIRTUAL;
        break;
    default:
        a.ifType = wireless ? PLATFORM_IFTYPE_WIRELESS : PLATFORM_IFTYPE_OTHER;
        break;
    }
    // device/driver is a symbolic link to the driver's folder, and its last path component is the
    // driver name. readlink does not terminate the text, so one byte is kept free for the zero. An
    // interface without a device link keeps its name as description.
    char link[PATH_MAX];
    ssize_t n = readlink((dir + "/device/driver").c_str(), link, sizeof link - 1);
    if (n > 0)
    {
        link[n] = 0;
        const char* slash = std::strrchr(link, '/');
        a.description = slash ? slash + 1 : link;
    }
    if (a.description.empty())
        a.description = a.name;
}

} // namespace

// Cuts at the first colon: "eth0:1" gives "eth0", and a label without a colon comes back whole.
std::string Platform_AdapterNameOfLabel(const char* label)
{
    const char* colon = std::strchr(label, ':');
    return colon ? std::string(label, static_cast<size_t>(colon - label)) : std::string(label);
}

void Platform_ReadAdapterSysInfo(const char* sysRoot, Platform_AdapterInfo& adapter)
{
    // A null sysRoot selects the live sysfs folder; any folder laid out the same way can stand in.
    FillFromSys(sysRoot ? sysRoot : "/sys/class/net", adapter);
}

bool Platform_ListAdapters(std::vector<Platform_AdapterInfo>& out)
{
    out.clear();
    std::map<std::string, Platform_AdapterInfo> byName;

    // Every interface, also those without any address.
    if (auto* names = if_nameindex(); names != nullptr)
    {
        for (auto* n = names; n->if_index != 0 && n->if_name != nullptr; ++n)
        {
            // operator[] creates the entry on first sight; a name listed twice keeps one entry
            // with the later index.
            Platform_AdapterInfo& a = byName[n->if_name];
            a.name = n->if_name;
            a.index = n->if_index;
        }
        if_freenameindex(names);
    }
    else
    {
        Platform_SetLastErrorFromErrno();
        return false;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        Platform_SetLastErrorFromErrno();
        return false;
    }
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next)
    {
        // Keeps only entries with an IPv4 address; other families and entries without an address
        // are skipped. Addresses are appended in getifaddrs order.
        if (it->ifa_name == nullptr || it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET)
            continue;
        // An address with a label ("eth0:1") belongs to the interface before the colon.
        auto found = byName.find(Platform_AdapterNameOfLabel(it->ifa_name));
        if (found == byName.end())
            continue; // a vanished interface
        const auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        found->second.ipv4.push_back(sin->sin_addr.s_addr);
    }
    freeifaddrs(list);

    // The map iterates in name order, and the stable sort keeps that order among equal indexes.
    for (auto& [name, a] : byName)
    {
        FillFromSys("/sys/class/net", a);
        out.push_back(std::move(a));
    }
    std::stable_sort(
        out.begin(), out.end(),
        [](const Platform_AdapterInfo& x, const Platform_AdapterInfo& y) { return x.index < y.index; });
    return true;
}
