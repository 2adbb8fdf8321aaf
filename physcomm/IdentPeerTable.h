#pragma once
// The peers that asked an endpoint for its ident: ten slots of requester identity and the local
// interface (Ethernet and IPv4 address) the request arrived on, each live until its expiry
// (1000 ms after the last request). Times are 32-bit millisecond ticks compared by signed
// difference, so the counter may wrap. Safe for any number of threads (one counted lock).

#include <cstdint>
#include <vector>

#include "core/NetAddress.h"
#include "ipc/CriticalSection.h"

inline constexpr uint32_t PHYSCOMM_PEER_SLOTS = 10;

struct PhysComm_SIdentPeer
{
    bool m_bInUse = false;
    Core_CMACAddress m_requester;
    Core_CMACAddress m_interface;
    Core_CIPAddress m_address;
    uint32_t m_nExpiry = 0;
};

// Milliseconds of a steady clock, wrapping at 2^32.
uint32_t PhysComm_GetTickCount();

class PhysComm_CIdentPeerTable
{
public:
    explicit PhysComm_CIdentPeerTable(uint32_t nExpiryMs = 1000);
    ~PhysComm_CIdentPeerTable();
    PhysComm_CIdentPeerTable(const PhysComm_CIdentPeerTable&) = delete;
    PhysComm_CIdentPeerTable& operator=(const PhysComm_CIdentPeerTable&) = delete;

    // Refreshes the slot of the same requester on the same interface (its IPv4 address is kept),
    // else fills a free slot. False when all slots are in use: the request is dropped.
    bool Register(const Core_CMACAddress& requester, const Core_CMACAddress& interfaceMac,
                  const Core_CIPAddress& address, uint32_t nNow);
    // Frees every slot whose expiry lies before nNow and returns copies of the others.
    std::vector<PhysComm_SIdentPeer> Expire(uint32_t nNow);

private:
    uint32_t m_nExpiryMs;
    PhysComm_SIdentPeer m_slots[PHYSCOMM_PEER_SLOTS];
    IPC_CRITICAL_SECTION* m_pLock;
};
