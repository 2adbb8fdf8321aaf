#pragma once
// The operator's list of device addresses, in the order they were added, with what the last
// "/deviceinfo" answer told about each device. Kept in the registry under
// HKEY_LOCAL_MACHINE "Software\Velmor\GUI" as "BrowseCount" and "BrowseIP_0".."BrowseIP_<n-1>"
// (REG_DWORD, the address value as held in memory: 10.0.0.5 is 5 x 2^24 + 10).
//
// The list owns its records; GetDevice hands out copies. User-interface thread only; no lock.

#include <cstdint>
#include <vector>

#include "core/LogStream.h"
#include "core/Map.h"
#include "core/NetAddress.h"
#include "core/Result.h"
#include "core/TString.h"

namespace GUI
{

class CWebRequestBase;

// The registry key of the list.
inline constexpr const char16_t* DEVICELIST_REGISTRY_KEY = u"Software\\Velmor\\GUI";
// The most entries read from the registry: a damaged count must not drive a loop of billions.
inline constexpr uint32_t DEVICELIST_MAX_COUNT = 1024;

class CDeviceList
{
public:
    struct tagSDevice
    {
        Core_CIPAddress m_Address;  // the key
        tstring m_strName;          // from the last good answer
        bool m_bPanel = false;      // the device type names a panel
        bool m_bResponding = false; // the last exchange succeeded
        bool m_bMainModule = true;  // the answering module is the device's main module
        bool m_bChanged = true;     // added or re-addressed, not yet reported by an update
        bool m_bIdentified = false; // answered at least once
    };

    CDeviceList();
    ~CDeviceList();
    CDeviceList(const CDeviceList&) = delete;
    CDeviceList& operator=(const CDeviceList&) = delete;

    // Clears the list, then adds every readable, non-zero "BrowseIP_%d" below "BrowseCount"
    // (at most DEVICELIST_MAX_COUNT) in order; unreadable values and repeats are skipped.
    // CORE_RESULT_OK, also for a missing count; otherwise the error of opening the key (the
    // list is then empty).
    CORE_RESULT Load();
    // Writes the count and every address in list order, then flushes. Values of a longer,
    // earlier list stay behind unread. CORE_RESULT_OK, or the first error met (the remaining
    // values are still written): a setting that was not kept must not look kept.
    CORE_RESULT Save();

    void Clear();
    // False when the address is listed already; otherwise a new record at the end.
    bool Add(const Core_CIPAddress& address);
    // False when absent.
    bool Remove(const Core_CIPAddress& address);
    // True at once for equal addresses; false when old is absent or new is listed already.
    // Otherwise the record keeps its place, name and flags, takes the new address and is
    // marked changed.
    bool ChangeAddress(const Core_CIPAddress& oldAddress, const Core_CIPAddress& newAddress);

    bool Contains(const Core_CIPAddress& address) const;
    bool IsEmpty() const { return m_devices.empty(); }
    int32_t GetCount() const { return static_cast<int32_t>(m_devices.size()); }
    // A copy of the record; false when absent.
    bool GetDevice(const Core_CIPAddress& address, tagSDevice& device) const;
    // False when the index is negative or not below the count.
    bool GetAddress(int32_t nIndex, Core_CIPAddress& address) const;

    // Takes a completed "/deviceinfo" request into the record of its address. bChanged tells
    // whether what the record shows changed. False (bChanged false) when the address is not
    // listed. A null request is not listed. A good answer (status 200) whose body is no device
    // information document with type, name and modules is a failed one; when that changes the
    // record, pLog (may be null) gets a warning naming the address, with pszSource (null: "GUI").
    // The document is the one the request queue's reader parsed when the request carried a parse.
    bool UpdateFromResponse(CWebRequestBase* pRequest, bool& bChanged, Core_CLogStream* pLog = nullptr,
                            const char16_t* pszSource = nullptr);

private:
    std::vector<tagSDevice*> m_devices; // list order
    Core_CMap<Core_CIPAddress, tagSDevice*> m_map;
};

} // namespace GUI
