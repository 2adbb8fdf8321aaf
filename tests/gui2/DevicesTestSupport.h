#pragma once
// Support of the devices display tests: a fake discovery link whose callback the test fires,
// devices that answer "/deviceinfo" on port 80 of a loopback address of their own, addresses
// where nothing answers, and the tiles of the visible devices display. Loopback addresses are
// 127.<derived from the process id>.<kind>.<n>, so parallel test programs never share one.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/NetAddress.h"
#include "core/TString.h"
#include "fccomm/FCComm.h"
#include "gui2/DevicesDisplay.h"
#include "gui2/Element.h"
#include "tools/devsim/Simulator.h"

class Test_CLiveProgram;

// The UTF-8 text as tstring.
tstring Test_W(const std::string& s);
// A loopback address that a Test_CPort80Device may listen on (n from 1 to 250).
Core_CIPAddress Test_LiveAddress(int n);
// A loopback address where nothing listens: a request there fails at once.
Core_CIPAddress Test_DeadAddress(int n);
// "a.b.c.d".
std::string Test_Text(const Core_CIPAddress& address);

// The first devices display under pRoot (visible or not), or null.
GUI2::CDevicesDisplay* Test_FindDevicesDisplay(GUI2::CElement* pRoot);
// The materialised tiles of the visible devices display's current page, in order.
std::vector<GUI2::CElement*> Test_DeviceTiles(Test_CLiveProgram& program);
// The text of a tile's "view.item.text"; "<none>" without one.
std::string Test_TileText(GUI2::CElement* pTile);
// A press at the centre of tile n; false when there is no such tile.
bool Test_ClickTile(Test_CLiveProgram& program, size_t n);

// A simulated device on port 80 of its own loopback address.
class Test_CPort80Device
{
public:
    Test_CPort80Device(const Core_CIPAddress& address, const std::string& sName, const std::string& sType);
    bool IsRunning() const { return m_pSim != nullptr; }
    const std::string& Failure() const { return m_sFailure; }
    const Core_CIPAddress& Address() const { return m_address; }
    // How many "/deviceinfo" requests it answered.
    size_t Requests() const;

private:
    Core_CIPAddress m_address;
    Core_CLogStream m_log;
    std::unique_ptr<DevSim_CSimulator> m_pSim;
    std::string m_sFailure;
};

// The discovery link as the devices display sees it, without sockets or threads: every call
// is counted, the master is a number, and Fire calls the handler the display registered with
// the device's addresses as FCComm_GetDevice will give them. Install puts it in place for every
// devices display (and resets it); Uninstall puts the flat interface back. Thread-safe.
class Test_CFakeDiscovery
{
public:
    static void Install();
    static void Uninstall();

    // The next call of that name fails with the result (name as in SDevicesDiscoveryCalls
    // without "m_p": "PhysStart", "Start", "CreateMaster", "ClearDevices", "SetHandler",
    // "StartDiscovery").
    static void FailNext(const std::string& sCall, int32_t nResult);
    // Adds a device (its answering interfaces in order) and returns its id.
    static FCCOMM_DEVICEID AddDevice(const std::vector<Core_CIPAddress>& addresses);
    // Calls the registered handler for the device, as the handler thread does; false when no
    // handler is registered.
    static bool Fire(FCCOMM_DEVICEID nId);
    // A master exists and a handler is registered.
    static bool IsDiscovering();
    // How often the call was made.
    static int Count(const std::string& sCall);
    // The master handle last created (0 before).
    static FCCOMM_HANDLE LastMaster();
};
