#pragma once
// The devices a discovery master has found. Each device is known by its identity (its Ethernet
// address on the wire) and handed out by an id from a counter, never an object address, so an
// id from before a clear can never name a later device. The table is capped: once it holds
// FCCOMM_MAX_DEVICES devices, answers from further identities are ignored until it is cleared.
// The table lock guards both maps; a device's lock guards its record and is taken only inside the
// table lock. Safe for any number of threads.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/Lock.h"
#include "core/NetAddress.h"
#include "core/TString.h"

typedef uint32_t FCCOMM_DEVICEID;
inline constexpr size_t FCCOMM_MAX_DEVICES = 1024;

class FCComm_CIdentity;

// What a caller receives about one device.
struct tagFCCOMM_DEVICEINFO
{
    std::map<Core_CMACAddress, Core_CIPAddress> m_addresses; // answering interface -> its IPv4 address
    Core_CMACAddress m_identity;
    tstring m_sApplication;
    tstring m_sStatus;
    tstring m_sType;
    tstring m_sRevision;
    tstring m_sExtra;
    tstring m_sDeviceName;
};
typedef tagFCCOMM_DEVICEINFO FCCOMM_DEVICEINFO;

class FCComm_CDevice
{
public:
    FCComm_CDevice(FCCOMM_DEVICEID nId, const Core_CMACAddress& identity);
    FCCOMM_DEVICEID GetId() const { return m_nId; }

    tagFCCOMM_DEVICEINFO m_info;
    Core_CCriticalSection m_lock;

private:
    FCCOMM_DEVICEID m_nId;
};

class FCComm_CDeviceTable
{
public:
    FCComm_CDeviceTable() = default;
    virtual ~FCComm_CDeviceTable() = default;
    FCComm_CDeviceTable(const FCComm_CDeviceTable&) = delete;
    FCComm_CDeviceTable& operator=(const FCComm_CDeviceTable&) = delete;

    // Finds or adds the device of the identity, copies the six texts into it and sets the
    // address of the answering interface. 0 when the table is full and the identity new, else
    // the device's id.
    FCCOMM_DEVICEID Update(const Core_CMACAddress& identity, const FCComm_CIdentity& texts,
                           const Core_CMACAddress& interfaceMac, const Core_CIPAddress& address);
    // A copy of the device's record; false for an unknown id.
    bool Get(FCCOMM_DEVICEID nId, tagFCCOMM_DEVICEINFO& info);
    // The identity of a device; false for an unknown id.
    bool GetIdentity(FCCOMM_DEVICEID nId, Core_CMACAddress& identity);
    // Every id in ascending order.
    std::vector<FCCOMM_DEVICEID> GetIds();
    void Clear();
    size_t GetCount();

private:
    Core_CCriticalSection m_lock;
    std::map<FCCOMM_DEVICEID, std::unique_ptr<FCComm_CDevice>> m_byId;
    std::map<Core_CMACAddress, FCComm_CDevice*> m_byIdentity;
};
