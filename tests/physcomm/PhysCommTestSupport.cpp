/*
 * Builds transport endpoints from a hand-made adapter list instead of the machine's, and gives
 * tests a way to feed them raw datagrams. Adapter fills one Platform_AdapterInfo record, and both
 * endpoint makers pass a one-element list of it through Core_CAdapterList::CreateFrom into
 * PhysComm_CComm::CreateFrom. A test can pick a port with PhysTest_FreeUdpPort, create a loopback
 * endpoint on it, and then send it bytes built by PhysTest_Envelope through PhysTest_SendLoopback.
 */
#include "PhysCommTestSupport.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "physcomm/Envelope.h"

Core_CMACAddress PhysTest_Mac(uint8_t last)
{
    const uint8_t b[6] = {2, 0, 0, 0, 0, last};
    return Core_CMACAddress(b);
}

namespace
{
// Both description and name take the given name, and the type is always Ethernet. The operational
// status is passed through unchanged.
Platform_AdapterInfo Adapter(const char* name, uint32_t index, uint32_t operStatus,
                             const Core_CMACAddress& mac, uint32_t ipv4)
{
    Platform_AdapterInfo a;
    a.name = name;
    a.description = name;
    a.index = index;
    a.ifType = PLATFORM_IFTYPE_ETHERNET;
    a.operStatus = operStatus;
    // Copies the six MAC bytes, so the adapter's hardware address is the endpoint identity the
    // caller chose.
    for (int i = 0; i < 6; ++i)
        a.mac[i] = mac.GetBytes()[i];
    // The address must already be in network order, as both callers pass it through htonl. A zero
    // address leaves the adapter with no IPv4 address at all.
    if (ipv4)
        a.ipv4.push_back(ipv4);
    return a;
}
} // namespace

PhysComm_CComm* PhysTest_CreateOffline(const Core_CMACAddress& identity)
{
    std::vector<Platform_AdapterInfo> adapters{Adapter("offline0", 999, 2, identity, htonl(0x0A000001))};
    return PhysComm_CComm::CreateFrom(Core_CAdapterList::CreateFrom(adapters), 0, 0, nullptr);
}

PhysComm_CComm* PhysTest_CreateOnLoopback(const Core_CMACAddress& identity, uint16_t nBindPort)
{
    std::vector<Platform_AdapterInfo> adapters{
        Adapter("lo", if_nametoindex("lo"), 1, identity, htonl(INADDR_LOOPBACK))};
    return PhysComm_CComm::CreateFrom(Core_CAdapterList::CreateFrom(adapters), nBindPort, 9, nullptr);
}

uint16_t PhysTest_FreeUdpPort()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // Value-initialisation leaves sin_port at 0, so bind lets the kernel choose a free port and
    // getsockname reads back which one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // Closing releases the port again, so another socket may take it before the test binds it.
    close(fd);
    return ntohs(a.sin_port);
}

bool PhysTest_SendLoopback(uint16_t port, const std::vector<uint8_t>& bytes)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    // One datagram from an unbound socket. It counts as sent only when sendto reports the whole
    // vector.
    const ssize_t n = sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
    return n == ssize_t(bytes.size());
}

std::vector<uint8_t> PhysTest_Envelope(const Core_CMACAddress& sender, const Core_CMACAddress* pDestination,
                                       const std::vector<uint8_t>& payload)
{
    // The buffer is sized for the addressed form; the resize below trims it to the length n that
    // the chosen encoder reports.
    std::vector<uint8_t> out(payload.size() + PHYSCOMM_ADDRESSED_HEADER);
    uint32_t n = 0;
    if (pDestination)
        PhysComm_EncodeAddressed(out.data(), uint32_t(out.size()), n, payload.data(),
                                 uint32_t(payload.size()), sender, *pDestination);
    else
        PhysComm_EncodeBroadcast(out.data(), uint32_t(out.size()), n, payload.data(),
                                 uint32_t(payload.size()), sender);
    out.resize(n);
    return out;
}
