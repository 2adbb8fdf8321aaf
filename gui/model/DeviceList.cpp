/*
 * Keeps device records in two views over the same heap objects: m_devices holds them in list order
 * and m_map finds them by address, and each method that adds, removes or re-addresses a record
 * updates both. Load and Save copy the addresses from and to registry values. UpdateFromResponse
 * folds each completed "/deviceinfo" request into the record of its address and reports whether
 * anything the record shows changed.
 */
#include "gui/model/DeviceList.h"

#include <algorithm>
#include <memory>

#include "core/Registry.h"
#include "gui/model/DeviceInfo.h"
#include "gui/model/WebRequestBase.h"

namespace GUI
{

CDeviceList::CDeviceList() : m_map(4) {}

CDeviceList::~CDeviceList()
{
    Clear();
}

CORE_RESULT CDeviceList::Load()
{
    // Cleared first, so a key that cannot be opened leaves the list empty rather than stale.
    Clear();
    Core_CRegistryKey key;
    const CORE_RESULT nOpen = key.Open(HKEY_LOCAL_MACHINE, DEVICELIST_REGISTRY_KEY, true);
    if (nOpen != CORE_RESULT_OK)
        return nOpen;
    uint32_t nCount = 0;
    if (Core_RegReadDWORD(key.GetHandle(), u"BrowseCount", nCount) != CORE_RESULT_OK || nCount == 0)
        return CORE_RESULT_OK;
    nCount = std::min(nCount, DEVICELIST_MAX_COUNT);
    for (uint32_t i = 0; i < nCount; ++i)
    {
        tstring name;
        name.Format(u"BrowseIP_%u", i);
        uint32_t nValue = 0;
        // Zero is skipped along with unreadable values, and Add drops an address seen earlier, so
        // the list may end shorter than the count.
        if (Core_RegReadDWORD(key.GetHandle(), name.c_str(), nValue) != CORE_RESULT_OK || nValue == 0)
            continue;
        Core_CIPAddress address;
        address.SetAddress(nValue);
        Add(address);
    }
    return CORE_RESULT_OK;
}

CORE_RESULT CDeviceList::Save()
{
    Core_CRegistryKey key;
    const CORE_RESULT nOpen = key.Open(HKEY_LOCAL_MACHINE, DEVICELIST_REGISTRY_KEY, true);
    if (nOpen != CORE_RESULT_OK)
        return nOpen;
    CORE_RESULT nResult = key.WriteDWORD(u"BrowseCount", static_cast<uint32_t>(m_devices.size()));
    for (size_t i = 0; i < m_devices.size(); ++i)
    {
        tstring name;
        name.Format(u"BrowseIP_%u", static_cast<uint32_t>(i));
        const CORE_RESULT nWrite = key.WriteDWORD(name.c_str(), m_devices[i]->m_Address.GetAddress());
        // Only the first failing write is kept: if BrowseIP_1 fails and later ones succeed, that
        // error is returned, and the flush result counts only when every write succeeded.
        if (nResult == CORE_RESULT_OK)
            nResult = nWrite;
    }
    const CORE_RESULT nFlush = key.Flush();
    return nResult != CORE_RESULT_OK ? nResult : nFlush;
}

void CDeviceList::Clear()
{
    // Records are deleted through the vector alone; the map holds the same pointers and is only
    // emptied.
    for (tagSDevice* p : m_devices)
        delete p;
    m_devices.clear();
    m_map.RemoveAll();
}

bool CDeviceList::Add(const Core_CIPAddress& address)
{
    if (m_map.Contains(address))
        return false;
    // The unique_ptr frees the record if push_back throws; the map gets the released pointer last.
    auto pDevice = std::make_unique<tagSDevice>();
    pDevice->m_Address = address;
    m_devices.push_back(pDevice.get());
    m_map.Set(address, pDevice.release());
    return true;
}

bool CDeviceList::Remove(const Core_CIPAddress& address)
{
    tagSDevice* pDevice = nullptr;
    if (!m_map.Lookup(address, pDevice))
        return false;
    m_map.Remove(address);
    // The map and the vector hold the same records, so the pointer found in the map is present in
    // the vector.
    m_devices.erase(std::find(m_devices.begin(), m_devices.end(), pDevice));
    delete pDevice;
    return true;
}

bool CDeviceList::ChangeAddress(const Core_CIPAddress& oldAddress, const Core_CIPAddress& newAddress)
{
    // Equal addresses return before the lookup, which would otherwise fail on the
    // Contains(newAddress) check because that address is listed.
    if (oldAddress == newAddress)
        return true;
    tagSDevice* pDevice = nullptr;
    if (!m_map.Lookup(oldAddress, pDevice) || m_map.Contains(newAddress))
        return false;
    m_map.Remove(oldAddress);
    pDevice->m_Address = newAddress;
    // The record keeps its place in m_devices; m_bChanged makes the next UpdateFromResponse report
    // bChanged.
    pDevice->m_bChanged = true;
    m_map.Set(newAddress, pDevice);
    return true;
}

bool CDeviceList::Contains(const Core_CIPAddress& address) const
{
    return m_map.Contains(address);
}

bool CDeviceList::GetDevice(const Core_CIPAddress& address, tagSDevice& device) const
{
    tagSDevice* pDevice = nullptr;
    if (!m_map.Lookup(address, pDevice))
        return false;
    device = *pDevice;
    return true;
}

bool CDeviceList::GetAddress(int32_t nIndex, Core_CIPAddress& address) const
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_devices.size())
        return false;
    address = m_devices[static_cast<size_t>(nIndex)]->m_Address;
    return true;
}

bool CDeviceList::UpdateFromResponse(CWebRequestBase* pRequest, bool& bChanged, Core_CLogStream* pLog,
                                     const char16_t* pszSource)
{
    bChanged = false;
    tagSDevice* pDevice = nullptr;
    if (pRequest == nullptr || !m_map.Lookup(pRequest->GetAddress(), pDevice))
        return false;
    // A pending m_bChanged from Add or ChangeAddress is reported by this update and consumed.
    if (pDevice->m_bChanged)
    {
        pDevice->m_bChanged = false;
        bChanged = true;
    }

    std::unique_ptr<CDeviceInfo> pInfo;
    // Parsed by the request queue's reader when the request carried the parse, else here.
    if (pRequest->HasParse())
    {
        pInfo = pRequest->TakeDocument<CDeviceInfo>();
    }
    else if (pRequest->IsSucceeded())
    {
        CDeviceInfoParser parser;
        pInfo.reset(parser.ParseStream(pRequest->GetResponseStream()));
    }
    // For example, a responding device whose next 200 answer lacks modules flips m_bResponding to
    // false and warns once; a second such answer changes nothing and stays silent.
    if (!pInfo)
    {
        if (pDevice->m_bResponding)
        {
            pDevice->m_bResponding = false;
            bChanged = true;
        }
        // Said once when the tile changes, not at every round of the requests.
        if (bChanged && pLog && pRequest->IsSucceeded())
        {
            tstring sAddress;
            pDevice->m_Address.ToString(sAddress);
            pLog->LogWarning(pszSource ? pszSource : u"GUI",
                             u"The device at %s answered /deviceinfo without its type, name and modules.",
                             sAddress);
        }
        return true;
    }

    const tstring* pName = pInfo->GetDeviceName();
    // A document without a name element gives an empty name.
    const tstring name = pName ? *pName : tstring();
    if (name != pDevice->m_strName)
    {
        pDevice->m_strName = name;
        bChanged = true;
    }
    if (pInfo->IsPanel() != pDevice->m_bPanel)
    {
        pDevice->m_bPanel = pInfo->IsPanel();
        bChanged = true;
    }
    if (pInfo->IsMainModule() != pDevice->m_bMainModule)
    {
        pDevice->m_bMainModule = pInfo->IsMainModule();
        bChanged = true;
    }
    // m_bIdentified is set on the first good answer and never cleared here, so it stays true after
    // later failures.
    if (!pDevice->m_bResponding)
    {
        pDevice->m_bResponding = true;
        pDevice->m_bIdentified = true;
        bChanged = true;
    }
    return true;
}

} // namespace GUI
