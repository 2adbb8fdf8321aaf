/*
 * Holds a fixed set of slots for peers that asked for idents, each with an expiry on a wrapping
 * 32-bit millisecond tick. Register adds or refreshes a slot under the table lock; Expire frees
 * the slots that have lapsed and returns copies of the rest.
 */
#include "physcomm/IdentPeerTable.h"

#include <chrono>

uint32_t PhysComm_GetTickCount()
{
    using namespace std::chrono;
    // Truncated to 32 bits, this wraps about every 49.7 days, so expiries are compared by
    // difference.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

PhysComm_CIdentPeerTable::PhysComm_CIdentPeerTable(uint32_t nExpiryMs)
    : m_nExpiryMs(nExpiryMs), m_pLock(IPC_CreateCriticalSection())
{
}

PhysComm_CIdentPeerTable::~PhysComm_CIdentPeerTable()
{
    IPC_DestroyCriticalSection(m_pLock);
}

bool PhysComm_CIdentPeerTable::Register(const Core_CMACAddress& requester,
                                        const Core_CMACAddress& interfaceMac, const Core_CIPAddress& address,
                                        uint32_t nNow)
{
    IPC_CScopedLock lock(m_pLock);
    const uint32_t nExpiry = nNow + m_nExpiryMs;
    PhysComm_SIdentPeer* pFree = nullptr;
    for (PhysComm_SIdentPeer& slot : m_slots)
    {
        // The scan remembers a free slot but keeps going, so a known pair is refreshed, not added
        // twice.
        if (!slot.m_bInUse)
        {
            pFree = &slot;
            continue;
        }
        if (slot.m_requester == requester && slot.m_interface == interfaceMac)
        {
            // A refresh moves only the expiry; the stored address stays.
            slot.m_nExpiry = nExpiry;
            return true;
        }
    }
    // The table is full: the peer is not recorded.
    if (!pFree)
        return false;
    pFree->m_requester = requester;
    pFree->m_interface = interfaceMac;
    pFree->m_address = address;
    pFree->m_nExpiry = nExpiry;
    pFree->m_bInUse = true;
    return true;
}

std::vector<PhysComm_SIdentPeer> PhysComm_CIdentPeerTable::Expire(uint32_t nNow)
{
    IPC_CScopedLock lock(m_pLock);
    std::vector<PhysComm_SIdentPeer> live;
    for (PhysComm_SIdentPeer& slot : m_slots)
    {
        if (!slot.m_bInUse)
            continue;
        // A signed difference survives wrapping: an expiry of 5 with nNow 0xFFFFFFF0 gives 21, so
        // the slot stays live.
        if (int32_t(slot.m_nExpiry - nNow) < 0)
            slot.m_bInUse = false;
        else
            live.push_back(slot);
    }
    return live;
}
