// Discovery end to end between network namespaces that the test makes and joins with veth
// pairs: a master namespace with three adapters, two devices and a spoofing host, one per link.
// Every datagram stays inside these namespaces; they are removed whatever the outcome.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A peer program running in a namespace, spoken to through its standard input and output.
class Peer
{
public:
    Peer(const std::string& ns, const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> argv{"ip", "netns", "exec", ns, TARVO_DISCOVERY_PEER};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawnp(&m_pid, "ip", &actions, nullptr, cargv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Peer()
    {
        CloseInput();
        if (m_pid > 0 && !Wait(10000))
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }

    // The next line, or "" when none comes within timeoutMs.
    std::string ReadLine(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const size_t eol = m_buffer.find('\n');
            if (eol != std::string::npos)
            {
                std::string line = m_buffer.substr(0, eol);
                m_buffer.erase(0, eol + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_out, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
                return "";
            char buf[512];
            const ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0)
                return "";
            m_buffer.append(buf, size_t(n));
        }
    }
    // Lines up to and including one equal to last.
    std::vector<std::string> ReadUntil(const std::string& last, int timeoutMs)
    {
        std::vector<std::string> lines;
        for (std::string line; !(line = ReadLine(timeoutMs)).empty();)
        {
            lines.push_back(line);
            if (line == last)
                break;
        }
        return lines;
    }
    void CloseInput()
    {
        if (m_in >= 0)
            close(m_in);
        m_in = -1;
    }
    bool Wait(int timeoutMs)
    {
        for (int waited = 0; waited <= timeoutMs; waited += 10)
        {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            {
                m_pid = -1;
                return true;
            }
            usleep(10000);
        }
        return false;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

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

class DiscoveryNetns : public ::testing::Test
{
protected:
    // Namespaces left by an earlier run that died before its clean-up (its process is gone).
    static void RemoveStale()
    {
        FILE* list = popen("ip netns list 2>/dev/null", "r");
        if (!list)
            return;
        char line[256];
        while (fgets(line, sizeof line, list))
        {
            const std::string ns = std::string(line).substr(0, std::string(line).find_first_of(" \n"));
            if (ns.size() > 4 && ns.compare(0, 3, "tvd") == 0 &&
                ns.find_first_not_of("0123456789", 4) == std::string::npos &&
                kill(pid_t(std::atol(ns.c_str() + 4)), 0) != 0)
                Shell("ip netns del " + ns);
        }
        pclose(list);
    }

    void SetUp() override
    {
        RemoveStale();
        const std::string tag = std::to_string(getpid());
        m_master = "tvdm" + tag;
        m_devA = "tvda" + tag;
        m_devB = "tvdb" + tag;
        m_spoof = "tvds" + tag;
        for (const std::string& ns : {m_master, m_devA, m_devB, m_spoof})
        {
            if (!Shell("ip netns add " + ns))
                GTEST_SKIP() << "network namespaces cannot be made here (needs root and iproute2)";
            m_made.push_back(ns);
        }
        // One link per far side: master adapter mN <-> far adapter pN, subnet 10.199.N.0/24.
        const std::string far[3] = {m_devA, m_devB, m_spoof};
        for (int i = 0; i < 3; ++i)
        {
            const std::string n = std::to_string(i + 1);
            ASSERT_TRUE(Shell("ip link add m" + n + " netns " + m_master + " type veth peer name p" + n +
                              " netns " + far[i]));
            ASSERT_TRUE(Shell("ip -n " + m_master + " addr add 10.199." + n + ".1/24 dev m" + n));
            ASSERT_TRUE(Shell("ip -n " + far[i] + " addr add 10.199." + n + ".2/24 dev p" + n));
            ASSERT_TRUE(Shell("ip -n " + m_master + " link set m" + n + " up"));
            ASSERT_TRUE(Shell("ip -n " + far[i] + " link set p" + n + " up"));
        }
        // An endpoint uses only adapters that are up when it is made; veth links come up a moment
        // after they are switched on.
        for (int i = 0; i < 3; ++i)
        {
            const std::string n = std::to_string(i + 1);
            ASSERT_TRUE(WaitUp(m_master, "m" + n));
            ASSERT_TRUE(WaitUp(far[i], "p" + n));
        }
    }
    static bool WaitUp(const std::string& ns, const std::string& link)
    {
        for (int i = 0; i < 500; ++i)
        {
            if (Shell("ip -n " + ns + " link show " + link + " | grep -q 'state UP'"))
                return true;
            usleep(10000);
        }
        return false;
    }

    void TearDown() override
    {
        for (const std::string& ns : m_made)
            Shell("ip netns del " + ns);
    }

    Found RunMaster(int ms, const std::string& sendAddress = "")
    {
        std::vector<std::string> args{"master", std::to_string(ms)};
        if (!sendAddress.empty())
            args.push_back(sendAddress);
        Peer master(m_master, args);
        Found f = Parse(master.ReadUntil("done", ms + 15000));
        EXPECT_TRUE(f.done) << "the master did not report";
        return f;
    }

    std::string m_master, m_devA, m_devB, m_spoof;
    std::vector<std::string> m_made;
};
} // namespace

TEST_F(DiscoveryNetns, MasterFindsDevicesOnTwoAdaptersAndTrustsNoSpoofedAddress)
{
    Peer devA(m_devA, {"slave", "Gaszähler Nord", "Ström-1"});
    // One device through the flat slave interface, the other through the device responder.
    Peer devB(m_devB, {"responder", "p2", "Ölmesser Süd", "\xE6\xB5\x81\xE9\x87\x8F-2"});
    Peer spoof(m_spoof, {"spoof", "p3", "10.199.3.2", "10.199.1.2"});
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
    Peer devA(m_devA, {"slave", "Nord", "A"});
    Peer devB(m_devB, {"slave", "Süd", "B"});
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
