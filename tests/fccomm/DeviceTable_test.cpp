// A master's devices: answers through several adapters, address changes, ids from a counter that
// die with a clear, the cap, and the master's ident path with its callback.
#include <gtest/gtest.h>

#include "fccomm/DeviceTable.h"
#include "fccomm/FCComm.h"
#include "fccomm/Identity.h"

namespace
{
// Builds an address ending in last; the leading 2 marks it locally administered, and the tests use
// low values such as Mac(1) for device identities and values above 100 such as Mac(101) for the
// adapters that saw them.
Core_CMACAddress Mac(uint8_t last)
{
    const uint8_t b[6] = {2, 0, 0, 0, 1, last};
    return Core_CMACAddress(b);
}
Core_CIPAddress Ip(uint8_t a, uint8_t last)
{
    Core_CIPAddress ip;
    ip.SetBytes(10, a, 0, last);
    return ip;
}
} // namespace

TEST(DeviceTable, OneDevicePerIdentityWithAnAddressPerAdapter)
{
    FCComm_CDeviceTable t;
    FCComm_CIdentity texts;
    texts.SetDeviceName(u"Zähler");
    const FCCOMM_DEVICEID a = t.Update(Mac(1), texts, Mac(101), Ip(1, 5));
    const FCCOMM_DEVICEID b = t.Update(Mac(1), texts, Mac(102), Ip(2, 5));
    EXPECT_EQ(a, b);
    // Same identity and adapter with a new address replaces that adapter's entry, so the table
    // still holds two addresses, not three.
    t.Update(Mac(1), texts, Mac(101), Ip(1, 6)); // new address on a known adapter
    tagFCCOMM_DEVICEINFO info;
    ASSERT_TRUE(t.Get(a, info));
    ASSERT_EQ(info.m_addresses.size(), 2u);
    EXPECT_EQ(info.m_addresses[Mac(101)], Ip(1, 6));
    EXPECT_EQ(info.m_addresses[Mac(102)], Ip(2, 5));
    EXPECT_EQ(info.m_identity, Mac(1));
    EXPECT_EQ(info.m_sDeviceName, tstring(u"Zähler"));

    const FCCOMM_DEVICEID c = t.Update(Mac(2), texts, Mac(101), Ip(1, 7));
    EXPECT_NE(c, a);
    // The ids come back in the order their identities were first seen.
    EXPECT_EQ(t.GetIds(), (std::vector<FCCOMM_DEVICEID>{a, c}));

    // Clear forgets the devices but not the counter, so the next id differs from every earlier one
    // and is never 0, the value Update returns when it takes nothing.
    t.Clear();
    EXPECT_FALSE(t.Get(a, info));
    const FCCOMM_DEVICEID again = t.Update(Mac(1), texts, Mac(101), Ip(1, 5));
    EXPECT_NE(again, a) << "an id from before a clear never names a later device";
    EXPECT_NE(again, 0u);
}

TEST(DeviceTable, FullTableIgnoresNewIdentities)
{
    FCComm_CDeviceTable t;
    FCComm_CIdentity texts;
    // Each identity carries i in its last two bytes, so all FCCOMM_MAX_DEVICES of them differ.
    for (size_t i = 0; i < FCCOMM_MAX_DEVICES; ++i)
    {
        const uint8_t b[6] = {2, 1, 0, 0, uint8_t(i >> 8), uint8_t(i)};
        ASSERT_NE(t.Update(Core_CMACAddress(b), texts, Mac(1), Ip(1, 1)), 0u);
    }
    // With the table full, an identity not yet in it gets 0 and is not stored.
    EXPECT_EQ(t.Update(Mac(200), texts, Mac(1), Ip(1, 1)), 0u);
    // The identity the loop made for i = 3, already in the table.
    const uint8_t known[6] = {2, 1, 0, 0, 0, 3};
    EXPECT_NE(t.Update(Core_CMACAddress(known), texts, Mac(1), Ip(1, 9)), 0u) << "known devices still update";
    EXPECT_EQ(t.GetCount(), FCCOMM_MAX_DEVICES);
}

namespace
{
// Gathers the ids the discovery handler reports, reached through the context pointer.
struct Calls
{
    std::vector<FCCOMM_DEVICEID> ids;
};
void OnDevice(FCCOMM_DEVICEID id, void* ctx)
{
    static_cast<Calls*>(ctx)->ids.push_back(id);
}
} // namespace

TEST(FCCommFlat, CodesBeforeAndAfterStart)
{
    FCCOMM_HANDLE h = 0;
    std::vector<FCCOMM_DEVICEID> ids;
    tagFCCOMM_DEVICEINFO info;
    tstring s;
    // Before FCComm_Start every call answers NOT_RUNNING, whatever its arguments.
    EXPECT_EQ(FCComm_Stop(), FCCOMM_RESULT_NOT_RUNNING);
    EXPECT_EQ(FCComm_CreateMasterInterface(&h), FCCOMM_RESULT_NOT_RUNNING);
    EXPECT_EQ(FCComm_SetDiscoveryHandler(1, nullptr, nullptr), FCCOMM_RESULT_NOT_RUNNING);
    EXPECT_EQ(FCComm_GetDeviceList(1, ids), FCCOMM_RESULT_NOT_RUNNING);
    EXPECT_EQ(FCComm_SlaveGetApplication(1, s), FCCOMM_RESULT_NOT_RUNNING);
    EXPECT_EQ(FCComm_SlaveSetDeviceName(1, u"x"), FCCOMM_RESULT_NOT_RUNNING);

    ASSERT_EQ(FCComm_Start(), FCCOMM_RESULT_OK);
    EXPECT_EQ(FCComm_Start(), FCCOMM_RESULT_ALREADY_RUNNING);
    // The transport is not started: no interface can be made.
    EXPECT_EQ(FCComm_CreateMasterInterface(&h), FCCOMM_RESULT_CANNOT_CREATE);
    EXPECT_EQ(FCComm_CreateSlaveInterface(&h), FCCOMM_RESULT_CANNOT_CREATE);
    EXPECT_EQ(FCComm_CreateMasterInterface(nullptr), FCCOMM_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(FCComm_DestroyMasterInterface(99), FCCOMM_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(FCComm_DestroySlaveInterface(99), FCCOMM_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(FCComm_GetDevice(99, 1, info), FCCOMM_RESULT_INVALID_INTERFACE);
    EXPECT_EQ(FCComm_SlaveSetType(99, u"x"), FCCOMM_RESULT_INVALID_INTERFACE);
    EXPECT_EQ(FCComm_Stop(), FCCOMM_RESULT_OK);

    EXPECT_STREQ(FCComm_GetResultNameA(7), "FCCOMM_RESULT_PHYS_ERROR");
    EXPECT_EQ(tstring(FCComm_GetResultName(10)), tstring(u"FCCOMM_RESULT_NOT_RUNNING"));
    EXPECT_STREQ(FCComm_GetResultNameA(11), "???");
    EXPECT_EQ(tstring(FCComm_GetResultName(-1)), tstring(u"???"));
}

TEST(FCCommMaster, IdentPathFillsTheTableAndCallsBack)
{
    // The master needs the transport running; without a wired adapter Create gives null and the
    // test stops the transport before skipping.
    ASSERT_EQ(PhysComm_Start(), PHYSCOMM_RESULT_OK);
    // A master only binds its sockets here; the test never asks it to send.
    FCComm_CMasterInstance* pMaster = FCComm_CMasterInstance::Create();
    if (!pMaster)
    {
        PhysComm_Stop();
        GTEST_SKIP() << "no wired adapter to make a master on";
    }
    Calls calls;
    pMaster->SetDiscoveryHandler(OnDevice, &calls);
    FCComm_CIdentity device;
    device.SetApplication(u"Flow");
    pMaster->OnIdent(Mac(1), device.GetData(), 448, Mac(101), Ip(1, 5));
    pMaster->OnIdent(Mac(1), device.GetData(), 379, Mac(101), Ip(1, 5)); // no identity record
    pMaster->OnIdent(Mac(1), device.GetData(), 448, Mac(102), Ip(2, 5));
    // Three idents reach the master but only two call back, and both carry one id because the
    // identity is the same through both adapters.
    ASSERT_EQ(calls.ids.size(), 2u);
    EXPECT_EQ(calls.ids[0], calls.ids[1]);
    tagFCCOMM_DEVICEINFO info;
    ASSERT_TRUE(pMaster->GetDevices().Get(calls.ids[0], info));
    EXPECT_EQ(info.m_sApplication, tstring(u"Flow"));
    EXPECT_EQ(info.m_addresses.size(), 2u);
    // An id the table never gave is refused before anything is sent.
    EXPECT_EQ(pMaster->SendAddress(calls.ids[0] + 1000, Ip(1, 1)), FCCOMM_RESULT_INVALID_HANDLE);
    pMaster->GetDevices().Clear();
    EXPECT_FALSE(pMaster->GetDevices().Get(calls.ids[0], info));
    delete pMaster;
    EXPECT_EQ(PhysComm_Stop(), PHYSCOMM_RESULT_OK);
}
