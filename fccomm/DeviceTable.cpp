/*
 * Keeps a master's found devices in two maps under one table lock. m_byId owns each device and
 * keeps the ids ordered, and m_byIdentity finds the same device by its Ethernet identity. Update
 * is the only path that adds devices or fills records; readers copy data out under the locks
 * instead of handing out device pointers. Ids come from one process-wide counter shared by every
 * table, so a cleared table never reuses an id.
 */
#include "fccomm/DeviceTable.h"

#include <atomic>

#include "fccomm/Identity.h"

namespace
{
std::atomic<FCCOMM_DEVICEID> g_nextId{1};

FCCOMM_DEVICEID NextId()
{
    FCCOMM_DEVICEID n;
    // Example: after the id 0xFFFFFFFF is handed out, the counter yields 0, which is skipped, so
    // the next id is 1.
    do
        n = g_nextId++;
    while (n == 0); // 0 is "no device", also after the counter wraps
    return n;
}
} // namespace

FCComm_CDevice::FCComm_CDevice(FCCOMM_DEVICEID nId, const Core_CMACAddress& identity) : m_nId(nId)
{
    m_info.m_identity = identity;
}

FCCOMM_DEVICEID FCComm_CDeviceTable::Update(const Core_CMACAddress& identity, const FCComm_CIdentity& texts,
                                            const Core_CMACAddress& interfaceMac,
                                            const Core_CIPAddress& address)
{
    Core_CScopedLock lock(m_lock);
    FCComm_CDevice* pDevice;
    auto it = m_byIdentity.find(identity);
    if (it != m_byIdentity.end())
        pDevice = it->second;
    else
    {
        // The cap counts devices, not identities, so an identity already in the table is still
        // updated when the table is full; only a new one gets 0.
        if (m_byId.size() >= FCCOMM_MAX_DEVICES)
            return 0;
        auto pNew = std::make_unique<FCComm_CDevice>(NextId(), identity);
        pDevice = pNew.get();
        m_byIdentity[identity] = pDevice;
        m_byId[pDevice->GetId()] = std::move(pNew);
    }
    // Taken inside the table lock, the same order Get uses, so a reader never copies a
    // half-written record.
    Core_CScopedLock deviceLock(pDevice->m_lock);
    tagFCCOMM_DEVICEINFO& info = pDevice->m_info;
    info.m_sApplication = texts.GetApplication();
    info.m_sStatus = texts.GetStatus();
    info.m_sType = texts.GetType();
    info.m_sRevision = texts.GetRevision();
    info.m_sExtra = texts.GetExtra();
    info.m_sDeviceName = texts.GetDeviceName();
    info.m_addresses[interfaceMac] = address;
    return pDevice->GetId();
}

bool FCComm_CDeviceTable::Get(FCCOMM_DEVICEID nId, tagFCCOMM_DEVICEINFO& info)
{
    Core_CScopedLock lock(m_lock);
    auto it = m_byId.find(nId);
    if (it == m_byId.end())
        return false;
    Core_CScopedLock deviceLock(it->second->m_lock);
    info = it->second->m_info;
    return true;
}

bool FCComm_CDeviceTable::GetIdentity(FCCOMM_DEVICEID nId, Core_CMACAddress& identity)
{
    Core_CScopedLock lock(m_lock);
    auto it = m_byId.find(nId);
    if (it == m_byId.end())
        return false;
    identity = it->second->m_info.m_identity;
    return true;
}

std::vector<FCCOMM_DEVICEID> FCComm_CDeviceTable::GetIds()
{
    Core_CScopedLock lock(m_lock);
    std::vector<FCCOMM_DEVICEID> ids;
    ids.reserve(m_byId.size());
    for (const auto& entry : m_byId)
        ids.push_back(entry.first);
    return ids;
}

void FCComm_CDeviceTable::Clear()
{
    Core_CScopedLock lock(m_lock);
    m_byIdentity.clear();
    m_byId.clear();
}

size_t FCComm_CDeviceTable::GetCount()
{
    Core_CScopedLock lock(m_lock);
    return m_byId.size();
}
