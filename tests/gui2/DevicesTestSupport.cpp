/*
 * Supplies helpers for the devices display tests: loopback addresses unique to the process,
 * lookups of the visible display's tiles, a simulated port-80 device and a fake discovery link.
 * The fake link keeps its state in one process-wide struct behind a mutex. Install resets that
 * state and gives the display a table of fake calls. Each fake call counts itself through Enter,
 * and some return a failure queued by FailNext. Fire runs the handler registered through
 * SetHandler without holding the lock, and the stop and destroy calls wait until no Fire is
 * running.
 */
#include "DevicesTestSupport.h"

#include <unistd.h>

#include <condition_variable>

#include "LiveProgram.h"
#include "gui2/ItemView.h"

using namespace GUI2;

namespace
{

// The second byte of every test address: the process's own, so parallel runs never meet.
uint8_t ProcessByte()
{
    // Ranges from 100 to 249; for example, pid 1234 gives 100 + 1234 % 150 = 134.
    return static_cast<uint8_t>(100 + getpid() % 150);
}

// nKind becomes the third byte and n the fourth, truncated to 8 bits, so n above 255 wraps.
Core_CIPAddress Loopback(uint8_t nKind, int n)
{
    Core_CIPAddress address;
    address.SetBytes(127, ProcessByte(), nKind, static_cast<uint8_t>(n));
    return address;
}

} // namespace

tstring Test_W(const std::string& s)
{
    tstring t;
    t.FromUTF8(s);
    return t;
}

Core_CIPAddress Test_LiveAddress(int n)
{
    // The third byte lies in 10..109 here and in 150..249 for dead addresses, so a live and a dead
    // address never coincide; pid 1234 gives 44 here and 184 there.
    return Loopback(static_cast<uint8_t>(10 + getpid() % 100), n);
}

Core_CIPAddress Test_DeadAddress(int n)
{
    return Loopback(static_cast<uint8_t>(150 + getpid() % 100), n);
}

std::string Test_Text(const Core_CIPAddress& address)
{
    tstring s;
    address.ToString(s);
    return s.ToUTF8();
}

CDevicesDisplay* Test_FindDevicesDisplay(CElement* pRoot)
{
    if (!pRoot)
        return nullptr;
    // The root itself counts, so a display passed directly is returned.
    if (CDevicesDisplay* p = dynamic_cast<CDevicesDisplay*>(pRoot))
        return p;
    // Depth-first in child order: the first display met wins, even a hidden one.
    for (CElement* c = pRoot->GetFirstChild(); c; c = c->GetNextSibling())
        if (CDevicesDisplay* p = Test_FindDevicesDisplay(c))
            return p;
    return nullptr;
}

std::vector<CElement*> Test_DeviceTiles(Test_CLiveProgram& program)
{
    CDevicesDisplay* pDisplay = Test_FindDevicesDisplay(&program.View());
    std::vector<CElement*> tiles;
    // A missing or hidden display passes null, and null page entries are dropped, so the result
    // holds only real tiles.
    for (CElement* p : Test_PageElements(pDisplay && pDisplay->IsVisible() ? pDisplay->GetItemView() : nullptr))
        if (p)
            tiles.push_back(p);
    return tiles;
}

std::string Test_TileText(CElement* pTile)
{
    CElement* p = pTile ? pTile->FindByName(u"view.item.text") : nullptr;
    return p ? p->GetText().ToUTF8() : std::string("<none>");
}

bool Test_ClickTile(Test_CLiveProgram& program, size_t n)
{
    const std::vector<CElement*> tiles = Test_DeviceTiles(program);
    if (n >= tiles.size())
        return false;
    // Away from the corners, where the delete button and the status sit.
    const RECT rc = tiles[n]->GetRect();
    // Horizontal centre, three quarters down: a tile from top 0 to bottom 100 is pressed at y =
    // 100 - 25 = 75.
    return program.ClickAt((rc.left + rc.right) / 2, rc.bottom - (rc.bottom - rc.top) / 4);
}

// ---- Test_CPort80Device ----

Test_CPort80Device::Test_CPort80Device(const Core_CIPAddress& address, const std::string& sName,
                                       const std::string& sType, int32_t nModule)
    : m_address(address)
{
    DevSim_SOptions options;
    options.m_sAddress = Test_Text(address);
    options.m_nPort = 80;
    options.m_device.m_sName = sName;
    options.m_device.m_sType = sType;
    options.m_device.m_nFixedTime = Test_SIMULATOR_TIME;
    options.m_device.m_nModule = nModule;
    // m_pSim is kept only if Start succeeds; otherwise m_sFailure holds the reason and IsRunning
    // stays false.
    std::unique_ptr<DevSim_CSimulator> pSim(new DevSim_CSimulator(options, &m_log));
    if (pSim->Start(m_sFailure))
        m_pSim = std::move(pSim);
}

size_t Test_CPort80Device::Requests() const
{
    // Zero when the simulator never started; records on other paths are ignored.
    size_t n = 0;
    if (m_pSim)
        for (const DevSim_SRecord& r : m_pSim->GetRecords())
            n += r.m_sPath == "/deviceinfo" ? 1 : 0;
    return n;
}

// ---- Test_CFakeDiscovery ----

namespace
{

// m_fail holds one-shot results per call name, m_nFiring counts handlers running right now, and
// m_hLast and m_nNextId only ever grow.
struct SFakeState
{
    std::mutex m_lock;
    std::condition_variable m_idle;
    std::map<std::string, int> m_counts;
    std::map<std::string, int32_t> m_fail;
    std::map<FCCOMM_DEVICEID, std::vector<Core_CIPAddress>> m_devices;
    FCCOMM_DEVICEID m_nNextId = 1;
    FCCOMM_HANDLE m_hMaster = 0;
    FCCOMM_HANDLE m_hLast = 0;
    FCComm_DiscoveryHandler m_pHandler = nullptr;
    void* m_pContext = nullptr;
    int m_nFiring = 0;
    bool m_bPhys = false;
    bool m_bStarted = false;
};

SFakeState& State()
{
    // A function-local static, created on first use and shared by every call in the process.
    static SFakeState state;
    return state;
}

// Counts the call; the result a FailNext asked for, else 0 (OK in both layers).
int32_t Enter(const char* pszCall)
{
    SFakeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_lock);
    ++s.m_counts[pszCall];
    auto it = s.m_fail.find(pszCall);
    // A queued result is used once and then erased, so only the next call of that name fails.
    if (it == s.m_fail.end())
        return 0;
    const int32_t n = it->second;
    s.m_fail.erase(it);
    return n;
}

PHYSCOMM_RESULT FakePhysStart()
{
    const int32_t n = Enter("PhysStart");
    if (n)
        return static_cast<PHYSCOMM_RESULT>(n);
    std::lock_guard<std::mutex> lock(State().m_lock);
    // A second start without a stop reports already running, as the counted call still shows.
    if (State().m_bPhys)
        return PHYSCOMM_RESULT_ALREADY_RUNNING;
    State().m_bPhys = true;
    return PHYSCOMM_RESULT_OK;
}

// The real stops wait for the handler thread: so does the fake, for a Fire in progress.
void WaitIdle(std::unique_lock<std::mutex>& lock)
{
    // Woken by Fire's notify after it lowers m_nFiring.
    State().m_idle.wait(lock, [] { return State().m_nFiring == 0; });
}

PHYSCOMM_RESULT FakePhysStop()
{
    Enter("PhysStop");
    std::unique_lock<std::mutex> lock(State().m_lock);
    WaitIdle(lock);
    const bool bWas = State().m_bPhys;
    State().m_bPhys = false;
    return bWas ? PHYSCOMM_RESULT_OK : PHYSCOMM_RESULT_NOT_RUNNING;
}

FCCOMM_RESULT FakeStart()
{
    const int32_t n = Enter("Start");
    if (n)
        return static_cast<FCCOMM_RESULT>(n);
    std::lock_guard<std::mutex> lock(State().m_lock);
    if (State().m_bStarted)
        return FCCOMM_RESULT_ALREADY_RUNNING;
    State().m_bStarted = true;
    return FCCOMM_RESULT_OK;
}

FCCOMM_RESULT FakeStop()
{
    Enter("Stop");
    std::unique_lock<std::mutex> lock(State().m_lock);
    WaitIdle(lock);
    const bool bWas = State().m_bStarted;
    State().m_bStarted = false;
    // Dropping master and handler makes IsDiscovering false and Fire return false.
    State().m_hMaster = 0;
    State().m_pHandler = nullptr;
    return bWas ? FCCOMM_RESULT_OK : FCCOMM_RESULT_NOT_RUNNING;
}

FCCOMM_RESULT FakeCreateMaster(FCCOMM_HANDLE* phMaster)
{
    const int32_t n = Enter("CreateMaster");
    if (n)
        return static_cast<FCCOMM_RESULT>(n);
    std::lock_guard<std::mutex> lock(State().m_lock);
    *phMaster = State().m_hMaster = ++State().m_hLast;
    return FCCOMM_RESULT_OK;
}

FCCOMM_RESULT FakeDestroyMaster(FCCOMM_HANDLE hMaster)
{
    Enter("DestroyMaster");
    std::unique_lock<std::mutex> lock(State().m_lock);
    // Handle 0 is never valid; the check comes before the wait, so a wrong handle returns without
    // waiting.
    if (hMaster != State().m_hMaster || hMaster == 0)
        return FCCOMM_RESULT_DOES_NOT_EXIST;
    WaitIdle(lock);
    State().m_hMaster = 0;
    State().m_pHandler = nullptr;
    return FCCOMM_RESULT_OK;
}

FCCOMM_RESULT FakeClearDevices(FCCOMM_HANDLE)
{
    const int32_t n = Enter("ClearDevices");
    return n ? static_cast<FCCOMM_RESULT>(n) : FCCOMM_RESULT_OK;
}

FCCOMM_RESULT FakeSetHandler(FCCOMM_HANDLE hMaster, FCComm_DiscoveryHandler pHandler, void* pContext)
{
    // A null handler is counted and failed under "ClearHandler", so clearing can be failed apart
    // from setting.
    const int32_t n = Enter(pHandler ? "SetHandler" : "ClearHandler");
    if (n)
        return static_cast<FCCOMM_RESULT>(n);
    std::lock_guard<std::mutex> lock(State().m_lock);
    if (hMaster != State().m_hMaster || hMaster == 0)
        return FCCOMM_RESULT_INVALID_INTERFACE;
    State().m_pHandler = pHandler;
    State().m_pContext = pContext;
    return FCCOMM_RESULT_OK;
}

FCCOMM_RESULT FakeStartDiscovery(FCCOMM_HANDLE)
{
    const int32_t n = Enter("StartDiscovery");
    return n ? static_cast<FCCOMM_RESULT>(n) : FCCOMM_RESULT_OK;
}

FCCOMM_RESULT FakeGetDevice(FCCOMM_HANDLE hMaster, FCCOMM_DEVICEID nId, tagFCCOMM_DEVICEINFO& info)
{
    Enter("GetDevice");
    std::lock_guard<std::mutex> lock(State().m_lock);
    if (hMaster != State().m_hMaster || hMaster == 0)
        return FCCOMM_RESULT_INVALID_INTERFACE;
    auto it = State().m_devices.find(nId);
    if (it == State().m_devices.end())
        return FCCOMM_RESULT_INVALID_HANDLE;
    // The info is reset first, so nothing from an earlier call remains.
    info = tagFCCOMM_DEVICEINFO();
    uint8_t nMac = 1;
    for (const Core_CIPAddress& address : it->second)
    {
        // Interfaces in the order given: the map orders them by their Ethernet address.
        const uint8_t mac[6] = {2, 0, 0, static_cast<uint8_t>(nId >> 8), static_cast<uint8_t>(nId), nMac++};
        info.m_addresses[Core_CMACAddress(mac)] = address;
    }
    return FCCOMM_RESULT_OK;
}

// Aggregate initialisation is positional, so this order must match the members of
// SDevicesDiscoveryCalls.
const SDevicesDiscoveryCalls s_fakeCalls = {
    &FakePhysStart,     &FakePhysStop,     &FakeStart,      &FakeStop,           &FakeCreateMaster,
    &FakeDestroyMaster, &FakeClearDevices, &FakeSetHandler, &FakeStartDiscovery, &FakeGetDevice,
};

} // namespace

void Test_CFakeDiscovery::Install()
{
    {
        // The lock covers only the reset; m_nNextId, m_hLast and m_nFiring keep their values.
        SFakeState& s = State();
        std::lock_guard<std::mutex> lock(s.m_lock);
        s.m_counts.clear();
        s.m_fail.clear();
        s.m_devices.clear();
        s.m_hMaster = 0;
        s.m_pHandler = nullptr;
        s.m_pContext = nullptr;
        s.m_bPhys = false;
        s.m_bStarted = false;
    }
    CDevicesDisplay::SetDiscoveryCalls(&s_fakeCalls);
}

void Test_CFakeDiscovery::Uninstall()
{
    CDevicesDisplay::SetDiscoveryCalls(nullptr);
}

void Test_CFakeDiscovery::FailNext(const std::string& sCall, int32_t nResult)
{
    std::lock_guard<std::mutex> lock(State().m_lock);
    // A second FailNext for the same name before its call replaces the first result.
    State().m_fail[sCall] = nResult;
}

FCCOMM_DEVICEID Test_CFakeDiscovery::AddDevice(const std::vector<Core_CIPAddress>& addresses)
{
    std::lock_guard<std::mutex> lock(State().m_lock);
    const FCCOMM_DEVICEID nId = State().m_nNextId++;
    State().m_devices[nId] = addresses;
    return nId;
}

bool Test_CFakeDiscovery::Fire(FCCOMM_DEVICEID nId)
{
    // Copied under the lock so the handler can run without it; a handler that called a fake call
    // while the non-recursive mutex was held would block on itself.
    FCComm_DiscoveryHandler pHandler;
    void* pContext;
    {
        std::lock_guard<std::mutex> lock(State().m_lock);
        pHandler = State().m_pHandler;
        pContext = State().m_pContext;
        if (!pHandler)
            return false;
        // Raised before unlocking, so a stop or destroy that starts during the handler waits for
        // it.
        ++State().m_nFiring;
        ++State().m_counts["Fire"];
    }
    // No lock of the link held while the handler runs, as on the real handler thread.
    pHandler(nId, pContext);
    {
        std::lock_guard<std::mutex> lock(State().m_lock);
        --State().m_nFiring;
    }
    // Notified after the lock is released, so a woken waiter can take it at once.
    State().m_idle.notify_all();
    return true;
}

bool Test_CFakeDiscovery::IsDiscovering()
{
    std::lock_guard<std::mutex> lock(State().m_lock);
    // Discovery counts as running only while a master and a handler are both set.
    return State().m_hMaster != 0 && State().m_pHandler != nullptr;
}

int Test_CFakeDiscovery::Count(const std::string& sCall)
{
    std::lock_guard<std::mutex> lock(State().m_lock);
    auto it = State().m_counts.find(sCall);
    return it == State().m_counts.end() ? 0 : it->second;
}

FCCOMM_HANDLE Test_CFakeDiscovery::LastMaster()
{
    std::lock_guard<std::mutex> lock(State().m_lock);
    return State().m_hLast;
}
