// Discovery end to end between network namespaces that the test makes and joins with veth
// pairs: a master namespace with three adapters, two devices and a spoofing host, one per link.
// Every datagram stays inside these namespaces; they are removed whatever the outcome.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/NetnsTestSupport.h"

namespace
{
// What one master run reported.
struct Found
{
    std::map<std::string, std::string> app;                    // identity -> application
    std::map<std::string, std::string> name;                   // identity -> device name
    std::map<std::string, std::vector<std::string>> addresses; // identity -> IPv4 texts
    std::map<std::string, std::vector<long>> calls;            // identity -> callback times
    std::map<std::string, std::string> sent;                   // identity -> address send result
    bool done = false;
};

Found Parse(const std::vector<std::string>& lines)
{
    Found f;
    for (const std::string& line : lines)
    {
        std::istringstream in(line);
        std::string kind, id;
        in >> kind >> id;
        if (kind == "device")
        {
            const size_t a = line.find(" app="), n = line.find(" name=");
            f.app[id] = line.substr(a + 5, n - a - 5);
            f.name[id] = line.substr(n + 6);
        }
        else if (kind == "address")
        {
            std::string ifmac, ip;
            in >> ifmac >> ip;
            f.addresses[id].push_back(ip);
        }
        else if (kind == "call")
        {
            long ms;
            in >> ms;
            f.calls[id].push_back(ms);
        }
        else if (kind == "sent")
            in >> f.sent[id];
        else if (kind == "done")
            f.done = true;
    }
    return f;
}

std::string IdentityOf(const Found& f, const std::string& application)
{
    for (const auto& entry : f.app)
        if (entry.second == application)
            return entry.first;
    return "";
}

// A master namespace with three links: two devices and a spoofing host, one per link.
class DiscoveryNetns : public Test_CNetnsTest
{
protected:
    DiscoveryNetns() : Test_CNetnsTest("tvd", 3) {}
    void SetUp() override
    {
        Test_CNetnsTest::SetUp();
        m_master = m_star.Hub();
        m_devA = m_star.Far(0);
        m_devB = m_star.Far(1);
        m_spoof = m_star.Far(2);
    }

    Found RunMaster(int ms, const std::string& sendAddress = "")
    {
        std::vector<std::string> args{"master", std::to_string(ms)};
        if (!sendAddress.empty())
            args.push_back(sendAddress);
        Test_CNetnsProcess master(m_master, TARVO_DISCOVERY_PEER, args);
        Found f = Parse(master.ReadUntil("done", ms + 15000));
        EXPECT_TRUE(f.done) << "the master did not report";
        return f;
    }

    std::string m_master, m_devA, m_devB, m_spoof;
};
} // namespace

TEST_F(DiscoveryNetns, MasterFindsDevicesOnTwoAdaptersAndTrustsNoSpoofedAddress)
{
    Test_CNetnsProcess devA(m_devA, TARVO_DISCOVERY_PEER, {"slave", "Gaszähler Nord", "Ström-1"});
    // One device through the flat slave interface, the other through the device responder.
    Test_CNetnsProcess devB(m_devB, TARVO_DISCOVERY_PEER,
                            {"responder", "p2", "Ölmesser Süd", "\xE6\xB5\x81\xE9\x87\x8F-2"});
    Test_CNetnsProcess spoof(m_spoof, TARVO_DISCOVERY_PEER, {"spoof", "p3", "10.199.3.2", "10.199.1.2"});
    ASSERT_EQ(devA.ReadLine(15000), "ready");
    ASSERT_EQ(devB.ReadLine(15000), "ready");
    ASSERT_EQ(spoof.ReadLine(15000), "ready");

    const Found f = RunMaster(2000, "10.199.9.9");
    const std::string a = IdentityOf(f, "Gaszähler Nord"), b = IdentityOf(f, "Ölmesser Süd");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(f.name.at(a), "Ström-1");
    EXPECT_EQ(f.name.at(b), "\xE6\xB5\x81\xE9\x87\x8F-2");
    EXPECT_EQ(f.addresses.at(a), std::vector<std::string>{"10.199.1.2"});
    EXPECT_EQ(f.addresses.at(b), std::vector<std::string>{"10.199.2.2"});

    // Each device answers at once, then about every 250 ms while the request is fresh (1000 ms).
    for (const std::string& id : {a, b})
    {
        SCOPED_TRACE(f.app.at(id));
        const std::vector<long>& calls = f.calls.at(id);
        ASSERT_GE(calls.size(), 3u);
        EXPECT_LE(calls.size(), 6u);
        EXPECT_LT(calls.front(), 500);
        EXPECT_LT(calls.back(), 1600) << "answers must end once the request expired";
        for (size_t i = 1; i < calls.size(); ++i)
            EXPECT_GE(calls[i] - calls[i - 1], 50) << "answers are paced";
    }

    // The host that answered honestly is listed with its own address; the identity claiming
    // device A's address from another host is not listed at all.
    const std::string honest = IdentityOf(f, "honest");
    ASSERT_FALSE(honest.empty()) << "the spoofing host's answers did reach the master";
    EXPECT_EQ(f.addresses.at(honest), std::vector<std::string>{"10.199.3.2"});
    EXPECT_TRUE(IdentityOf(f, "forged").empty());
    for (const auto& entry : f.addresses)
    {
        if (entry.first == a)
            continue;
        for (const std::string& ip : entry.second)
            EXPECT_NE(ip, "10.199.1.2") << "device " << entry.first << " took another host's address";
    }
    EXPECT_EQ(f.app.size(), 3u);

    // The address message reaches the device it was sent to.
    EXPECT_EQ(f.sent.at(b), "FCCOMM_RESULT_OK");
    EXPECT_EQ(devB.ReadLine(5000), "address 10.199.9.9");
}

TEST_F(DiscoveryNetns, DeviceThatStopsAnsweringIsNoLongerFound)
{
    Test_CNetnsProcess devA(m_devA, TARVO_DISCOVERY_PEER, {"slave", "Nord", "A"});
    Test_CNetnsProcess devB(m_devB, TARVO_DISCOVERY_PEER, {"slave", "Süd", "B"});
    ASSERT_EQ(devA.ReadLine(15000), "ready");
    ASSERT_EQ(devB.ReadLine(15000), "ready");
    Found f = RunMaster(1200);
    EXPECT_EQ(f.app.size(), 2u);

    devB.CloseInput();
    ASSERT_EQ(devB.ReadLine(15000), "stopped");
    f = RunMaster(1200);
    EXPECT_FALSE(IdentityOf(f, "Nord").empty());
    EXPECT_TRUE(IdentityOf(f, "Süd").empty());
    EXPECT_EQ(f.app.size(), 1u);
}
