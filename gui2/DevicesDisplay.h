#pragma once
// The devices display: where the operator chooses the device to show. Four modes follow the
// location name: the configured list ("Devices", choose), browsing the local network by UDP
// discovery ("Browse Devices", choose), editing the configured list ("Edit Devices": remove,
// change an address) and browsing to add ("Browse Devices (Edit)"). Every listed device is asked
// for "/deviceinfo" in turn, one request out at a time, so each tile shows its name, whether it
// is a panel or a module and whether it answers. Adding, re-addressing and typing an address
// are the device edit display's; this display only navigates there.
//
// Threads: everything runs on the user-interface thread except the discovery callback, which
// runs on the discovery link's "PhysComm handler" thread. The display lock guards only the
// master handle, the running flag and the found-address queue; the callback takes it, reads
// the device with FCComm_GetDevice (which never waits) and queues addresses; nothing else of
// the view is touched there. Start and stop never hold the lock while calling a discovery
// function that waits for the handler thread, and stop clears the handle under the lock before
// destroying the master, so a late callback finds no master and adds nothing.
//
// A discovery run belongs to a browsing mode on the screen: it ends after
// GUI2_DEVICES_DISCOVERY_MS, at another start, when the display is hidden or left for another
// mode, at a reset, when a device is chosen, and in the destructor. What it found stays with
// its location of the history: back on that location (from adding one found device) the list
// is shown again without another scan; any other visit scans anew. The queue and the found
// list are filled from the network, so both are capped (GUI2_DEVICES_FOUND_MAX); only the
// addresses the discovery link accepted (claimed address equal to the sender's) reach them.
//
// Every handler asks the controller for its right when it runs: removing, adding and adding
// all need MayEditDevices, choosing MaySelectDevice, browsing MayBrowseDevices. Device texts
// are shown as plain text; control characters in a name become blanks, so a name cannot fake
// the address line below it.

#include <cstdint>
#include <vector>

#include "core/Lock.h"
#include "core/NetAddress.h"
#include "core/TString.h"
#include "fccomm/FCComm.h"
#include "gui/model/DeviceList.h"
#include "gui/model/RequestSlot.h"
#include "gui2/Display.h"

namespace GUI
{
class CWebRequestBase;
}

namespace GUI2
{

class CLocation;

// The modes (from the location name, compared without case).
enum : int32_t
{
    GUI2_DEVICES_MODE_CHOOSE = 0,
    GUI2_DEVICES_MODE_BROWSE = 1,
    GUI2_DEVICES_MODE_EDIT = 2,
    GUI2_DEVICES_MODE_BROWSE_ADD = 3,
};

// The location names of the modes.
inline constexpr const char16_t* GUI2_DEVICES_NAME_CHOOSE = u"Devices";
inline constexpr const char16_t* GUI2_DEVICES_NAME_BROWSE = u"Browse Devices";
inline constexpr const char16_t* GUI2_DEVICES_NAME_EDIT = u"Edit Devices";
inline constexpr const char16_t* GUI2_DEVICES_NAME_BROWSE_ADD = u"Browse Devices (Edit)";

// The device information requests: a new cycle at most this often, each request timing out.
inline constexpr uint32_t GUI2_DEVICES_INFO_PERIOD_MS = 2000;
inline constexpr int32_t GUI2_DEVICES_INFO_TIMEOUT_MS = 10000;
// How long one discovery run lasts.
inline constexpr uint32_t GUI2_DEVICES_DISCOVERY_MS = 30000;
// The most addresses the found list and the queue each hold in one run; later ones are dropped.
inline constexpr size_t GUI2_DEVICES_FOUND_MAX = 256;

// The discovery functions the display calls: the flat interface of the discovery link by
// default; tests put their own in place (CDevicesDisplay::SetDiscoveryCalls).
struct SDevicesDiscoveryCalls
{
    PHYSCOMM_RESULT (*m_pPhysStart)();
    PHYSCOMM_RESULT (*m_pPhysStop)();
    FCCOMM_RESULT (*m_pStart)();
    FCCOMM_RESULT (*m_pStop)();
    FCCOMM_RESULT (*m_pCreateMaster)(FCCOMM_HANDLE* phMaster);
    FCCOMM_RESULT (*m_pDestroyMaster)(FCCOMM_HANDLE hMaster);
    FCCOMM_RESULT (*m_pClearDevices)(FCCOMM_HANDLE hMaster);
    FCCOMM_RESULT (*m_pSetHandler)(FCCOMM_HANDLE hMaster, FCComm_DiscoveryHandler pHandler, void* pContext);
    FCCOMM_RESULT (*m_pStartDiscovery)(FCCOMM_HANDLE hMaster);
    FCCOMM_RESULT (*m_pGetDevice)(FCCOMM_HANDLE hMaster, FCCOMM_DEVICEID nId, tagFCCOMM_DEVICEINFO& info);

    // The flat interface itself.
    static const SDevicesDiscoveryCalls& Flat();
};

class CDevicesDisplay : public CItemsDisplay
{
public:
    explicit CDevicesDisplay(CAppViewHost* pHost);
    // Stops a running discovery (without touching the title).
    ~CDevicesDisplay() override;

    // The calls every devices display uses from now on (null: the flat interface); the object
    // must outlive every display. For tests; set it while no discovery runs.
    static void SetDiscoveryCalls(const SDevicesDiscoveryCalls* pCalls);
    // The discovery callback (public for tests): pContext is the display.
    static void DiscoveryHandler(FCCOMM_DEVICEID nDeviceId, void* pContext);

    // The mode of a location name (GUI2_DEVICES_MODE_*).
    static int32_t ModeOf(const tstring& sLocationName);
    // The mode of the current location.
    int32_t GetMode();

    bool HandleEvent(SEvent& event) override;

    // One item per device of the active list; in the browse modes only identified main modules.
    void FillItems() override;
    // Text, kind picture and colour, delete button and status of the item's device.
    void UpdateItem(CElement* pElement, bool bRedraw) override;
    // Remove question, device edit or choosing, per mode and rights.
    void ItemClicked(CElement* pItem, CElement* pPressed) override;
    // The base rebuild, then the whole display repainted.
    void Rebuild() override;

    // ---- State for tests (user-interface thread) ----
    bool IsDiscoveryRunning();
    // Addresses waiting in the queue.
    size_t GetQueuedCount();
    const GUI::CDeviceList& GetFoundDevices() const { return m_found; }
    int32_t GetNextDevice() const { return m_nNextDevice; }
    const GUI::CRequestSlot& GetInfoSlot() const { return m_infoSlot; }

    // The tile text of a record: "connecting" (translated), CR LF and "(address)" while it never
    // answered; the address alone when it told no name; else the name (control characters as
    // blanks), CR LF and "(address)". A device that stopped answering keeps what it told.
    static tstring MakeTileText(const GUI::CDeviceList::tagSDevice& device, const tstring& sConnecting);
    // "panel" or "module" for a device that answered once (the last it told), else "device".
    static const char16_t* KindWord(const GUI::CDeviceList::tagSDevice& device);
    // "good" when responding; else "unknown" while the record is changed; else "bad".
    static const char16_t* StatusWord(const GUI::CDeviceList::tagSDevice& device);

private:
    void OnReset() override;
    void OnShow() override;
    void OnTick() override;
    // Leaving stops a search for devices.
    void OnHide() override { StopDiscovery(false); }
    bool OnCommand(const tstring& sName);
    // Takes the answers of the info slot.
    bool OnResponse(GUI::CWebRequestBase* pRequest) override;
    void OnInfoAnswer(GUI::CWebRequestBase* pRequest);
    void OnNotificationClosed(int32_t nResult, const tstring& sKey);
    void UpdateButtons(bool bRedraw);
    void UpdateEmptyText();
    void SetModeTitle();
    void AskNextDevice();
    void AddAll();
    // Moves what the callback queued into the found list.
    void DrainQueue();
    void StartDiscovery();
    void StopDiscovery(bool bUpdateTitle);
    // The configured list in modes 0 and 2, the found list in 1 and 3; null without a
    // configured list.
    GUI::CDeviceList* GetActiveList();
    bool IsBrowseMode()
    {
        const int32_t n = GetMode();
        return n == GUI2_DEVICES_MODE_BROWSE || n == GUI2_DEVICES_MODE_BROWSE_ADD;
    }
    // Saves the configured list; a failure is logged and told in an error notification titled
    // sTitle.
    void SaveConfigured(GUI::CDeviceList& list, const tstring& sTitle);
    // The history location whose browse run the found list holds (held; null for none).
    void SetScanLocation(CLocation* pLocation);
    // The address an item stands for.
    static Core_CIPAddress AddressOf(const CElement* pItem);

    GUI::CDeviceList m_found;
    Core_CCriticalSection m_lock;
    // Guarded by m_lock.
    std::vector<Core_CIPAddress> m_queue;
    FCCOMM_HANDLE m_hMaster = 0;
    bool m_bDiscoveryRunning = false;
    // User-interface thread.
    uint32_t m_nDiscoveryStart = 0;
    GUI::CRequestSlot m_infoSlot;
    int32_t m_nNextDevice = 0;
    Core_CIPAddress m_lastAsked;
    CLocation* m_pScanLocation = nullptr;
};

} // namespace GUI2
