// The simulator's answers to the devices display's discovery: the identity it announces, a
// start that cannot answer, and, across network namespaces joined by veth links, a master that
// finds exactly the simulators started with the option, each under its own address, where
// "/deviceinfo" on port 80 answers with the same name and type, and whose address messages the
// simulators log.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DevSimTestSupport.h"
#include "core/NetnsTestSupport.h"
#include "tools/devsim/Discovery.h"

namespace
{
struct SIdentityCase
{
    const char* m_pszName;
    const char* m_pszType;
    const char* m_pszAnnouncedName;
    const char* m_pszAnnouncedType;
};
} // namespace

TEST(DiscoveryIdentity, AnnouncesNameAndTypeCutToTheirSlots)
{
    const SIdentityCase cases[] = {
        {"Nordfeld station", "Tarvo-F500", "Nordfeld station", "Tarvo-F500"},
        {"Süd & <Ost> 𝄞", "Tarvo-Q200", "Süd & <Ost> 𝄞", "Tarvo-Q200"},
        // 22 characters of the name and 10 of the type fit; a surrogate pair is never split.
        {"Gasmessanlage Nordfeld Übergabe", "Tarvo-F500-X", "Gasmessanlage Nordfeld", "Tarvo-F500"},
        {"Übergabestation Nord 𝄞", "T", "Übergabestation Nord ", "T"},
        {"", "", "", ""},
    };
    for (const SIdentityCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        DevSim_SDeviceOptions device;
        device.m_sName = c.m_pszName;
        device.m_sType = c.m_pszType;
        FCComm_CIdentity record;
        const FCComm_CIdentity made = DevSim_CDiscovery::MakeIdentity(device);
        // What a master reads from the wire.
        ASSERT_TRUE(record.Parse(made.GetData(), made.GetSize()));
        EXPECT_EQ(record.GetDeviceName().ToUTF8(), c.m_pszAnnouncedName);
        EXPECT_EQ(record.GetType().ToUTF8(), c.m_pszAnnouncedType);
        EXPECT_EQ(record.GetApplication().ToUTF8(), DEVSIM_DISCOVERY_APPLICATION);
        EXPECT_EQ(record.GetRevision().ToUTF8(), DEVSIM_FIRMWARE_REVISION);
    }
}

TEST(DiscoveryStart, AnAdapterThatIsNotThereFailsTheWholeStart)
{
    DevSim_SOptions options;
    options.m_nPort = 0;
    Test_CLinesLog log;
    std::string error;
    {
        // A free port to ask for by number.
        DevSim_CSimulator probe(options, &log);
        ASSERT_TRUE(probe.Start(error)) << error;
        options.m_nPort = probe.GetPort();
    }
    options.m_bDiscovery = true;
    options.m_discoveryAdapters = {"tvnosuch0"};
    DevSim_CSimulator sim(options, &log);
    EXPECT_FALSE(sim.Start(error));
    EXPECT_NE(error.find("tvnosuch0"), std::string::npos) << error;
    EXPECT_FALSE(sim.IsDiscoveryRunning());
    // The listener it had opened is closed again: the same port binds at once.
    options.m_bDiscovery = false;
    DevSim_CSimulator plain(options, &log);
    EXPECT_TRUE(plain.Start(error)) << error;
}

namespace
{
struct SFoundDevice
{
    std::string m_sType, m_sApplication, m_sName;
    std::vector<std::string> m_addresses;
};

// The master's lines "device <identity> type=<t> app=<a> name=<n>" and
// "address <identity> <adapter> <IPv4>", by identity.
std::map<std::string, SFoundDevice> ReadFound(const std::vector<std::string>& lines)
{
    std::map<std::string, SFoundDevice> found;
    for (const std::string& line : lines)
    {
        std::istringstream words(line);
        std::string kind, identity, adapter, address;
        words >> kind >> identity;
        if (kind == "address" && words >> adapter >> address)
            found[identity].m_addresses.push_back(address);
        if (kind != "device")
            continue;
        const size_t type = line.find(" type="), app = line.find(" app="), name = line.find(" name=");
        if (type == std::string::npos || app == std::string::npos || name == std::string::npos)
            continue;
        found[identity].m_sType = line.substr(type + 6, app - type - 6);
        found[identity].m_sApplication = line.substr(app + 5, name - app - 5);
        found[identity].m_sName = line.substr(name + 6);
    }
    return found;
}

struct SSimCase
{
    const char* m_pszName;
    const char* m_pszType;
    std::vector<std::string> m_discovery; // the discovery options; empty: none
};

// A master namespace and three simulators' namespaces, one link each.
class DiscoveryNetns : public Test_CNetnsTest
{
protected:
    DiscoveryNetns() : Test_CNetnsTest("tvs", 3) {}

    // "/deviceinfo" asked from the master's namespace, as the devices display asks it: port 80.
    Test_SXmlNode DeviceInfo(const std::string& address)
    {
        Test_SReply reply;
        EXPECT_TRUE(Test_RunInNetns(m_star.Hub(),
                                    [&]() { reply = Test_HttpGet("http://" + address + "/deviceinfo"); }));
        EXPECT_EQ(reply.m_nStatus, 200u) << address;
        Test_SXmlNode info;
        Test_ParseXml(reply.m_sBody, info);
        return info;
    }
};
} // namespace

TEST_F(DiscoveryNetns, MasterFindsTheTwoSimulatorsStartedWithTheOptionOnly)
{
    const SSimCase sims[] = {
        {"Nordfeld A", "Tarvo-F500", {"--discovery"}},
        {"Süd-Panel Ölwerk", "Tarvo-Q200", {"--discovery-adapter", Test_CNetnsStar::FarAdapter(1)}},
        {"Ohne Suche", "Tarvo-F500", {}},
    };
    std::vector<std::unique_ptr<Test_CNetnsProcess>> running;
    for (int i = 0; i < 3; ++i)
    {
        std::vector<std::string> args{
            "--address", "0.0.0.0",         "--port",         "80", "--name", sims[i].m_pszName,
            "--type",    sims[i].m_pszType, "--event-period", "0"};
        args.insert(args.end(), sims[i].m_discovery.begin(), sims[i].m_discovery.end());
        running.push_back(std::make_unique<Test_CNetnsProcess>(m_star.Far(i), DEVSIM_PROGRAM, args));
        const char* ready =
            sims[i].m_discovery.empty() ? "Listening on 0.0.0.0:80" : "Answering discovery on";
        ASSERT_NE(running.back()->ReadLineWith(ready, 15000), "") << sims[i].m_pszName;
    }

    // The master also sends an address message to every device it found.
    Test_CNetnsProcess master(m_star.Hub(), TARVO_DISCOVERY_PEER, {"master", "1500", "10.199.9.9"});
    const std::vector<std::string> lines = master.ReadUntil("done", 16500);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines.back(), "done") << "the master did not report";
    const std::map<std::string, SFoundDevice> found = ReadFound(lines);
    std::map<std::string, const SFoundDevice*> byAddress;
    for (const auto& entry : found)
    {
        EXPECT_EQ(entry.second.m_sApplication, DEVSIM_DISCOVERY_APPLICATION);
        ASSERT_EQ(entry.second.m_addresses.size(), 1u) << entry.first;
        byAddress[entry.second.m_addresses[0]] = &entry.second;
    }
    EXPECT_EQ(found.size(), 2u);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(sims[i].m_pszName);
        const auto it = byAddress.find(Test_CNetnsStar::FarAddress(i));
        ASSERT_EQ(it != byAddress.end(), !sims[i].m_discovery.empty());
        // The control path, asked on the simulator's own machine, names the identity it answers with.
        Test_SReply state;
        EXPECT_TRUE(
            Test_RunInNetns(m_star.Far(i), [&]() { state = Test_HttpGet("http://127.0.0.1/_sim/state"); }));
        Test_SXmlNode simulator;
        ASSERT_TRUE(Test_ParseXml(state.m_sBody, simulator));
        if (it != byAddress.end())
        {
            EXPECT_EQ(it->second->m_sName, sims[i].m_pszName);
            EXPECT_EQ(it->second->m_sType, sims[i].m_pszType);
            EXPECT_EQ(found.count(simulator.Attr("discovery")), 1u) << simulator.Attr("discovery");
            EXPECT_NE(running[size_t(i)]->ReadLineWith("sent the address 10.199.9.9", 5000), "");
        }
        else
            EXPECT_EQ(simulator.Attr("discovery"), "");
        // Found or not, every simulator tells its name and type at the address on port 80.
        const Test_SXmlNode info = DeviceInfo(Test_CNetnsStar::FarAddress(i));
        ASSERT_EQ(info.m_sName, "deviceinfo");
        ASSERT_NE(info.Child("device_name"), nullptr);
        ASSERT_NE(info.Child("type"), nullptr);
        EXPECT_EQ(info.Child("device_name")->Attr("val"), sims[i].m_pszName);
        EXPECT_EQ(info.Child("type")->Attr("val"), sims[i].m_pszType);
    }

    // Each stops on SIGTERM, the discovery answers with it.
    for (const auto& sim : running)
    {
        int code = -1;
        sim->Terminate();
        EXPECT_TRUE(sim->Wait(10000, &code));
        EXPECT_EQ(code, 0);
    }
}
