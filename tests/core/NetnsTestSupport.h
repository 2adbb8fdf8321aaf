#pragma once
// Several hosts on one machine for the tests of discovery: network namespaces that a test makes
// and joins with veth links, and programs run inside them. Making namespaces needs root and
// iproute2; where it fails the test is skipped with the reason Make gives. Every datagram stays
// inside the namespaces, which are removed when the star is destroyed, whatever the outcome;
// ones left by a run that died (its process is gone) are removed by the next Make.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A program running inside a namespace, spoken to through its standard input and output.
class Test_CNetnsProcess
{
public:
    // Starts program with args in namespace ns (through "ip netns exec"). A start that fails
    // gives a process that reads no line.
    Test_CNetnsProcess(const std::string& ns, const std::string& program,
                       const std::vector<std::string>& args);
    // Closes its input and waits up to 2 s for it to end, then asks it to stop (SIGTERM) and
    // waits up to 8 s more, then kills it.
    ~Test_CNetnsProcess();
    Test_CNetnsProcess(const Test_CNetnsProcess&) = delete;
    Test_CNetnsProcess& operator=(const Test_CNetnsProcess&) = delete;

    // The next line of its output, or "" when none comes within timeoutMs.
    std::string ReadLine(int timeoutMs);
    // Lines up to and including one equal to last (all lines read when it never comes).
    std::vector<std::string> ReadUntil(const std::string& last, int timeoutMs);
    // The next line that holds text (skipping others), or "" after timeoutMs.
    std::string ReadLineWith(const std::string& text, int timeoutMs);
    void CloseInput();
    // Sends SIGTERM (a program that stops on it, like a daemon).
    void Terminate();
    // Waits up to timeoutMs for the end; true when it ended. exitCode gets its exit status
    // (-1 when it did not exit normally).
    bool Wait(int timeoutMs, int* exitCode = nullptr);

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

// Runs fn on a thread of its own that has entered namespace ns, so sockets it makes belong
// there (an HTTP request from a namespace's host, say); false when the thread cannot enter it.
bool Test_RunInNetns(const std::string& ns, const std::function<void()>& fn);

// What Test_CNetnsStar::Make gives.
enum : int32_t
{
    TEST_NETNS_OK = 0,
    TEST_NETNS_UNSUPPORTED = 1, // no namespaces here (no root, no iproute2): skip the test
    TEST_NETNS_FAILED = 2,      // namespaces, but a link could not be made or brought up
};

// A hub namespace joined to each far namespace by its own veth link: link N (from 1) is hub
// adapter "mN" with 10.199.N.1/24 and far adapter "pN" with 10.199.N.2/24, both up. Loopback
// is up in every namespace.
class Test_CNetnsStar
{
public:
    Test_CNetnsStar() = default;
    ~Test_CNetnsStar(); // removes every namespace made
    Test_CNetnsStar(const Test_CNetnsStar&) = delete;
    Test_CNetnsStar& operator=(const Test_CNetnsStar&) = delete;

    // Makes the hub ("<tag>m<pid>") and farCount far namespaces ("<tag>a<pid>", "<tag>b<pid>",
    // ...); tag is three letters that no other test uses. TEST_NETNS_*, with the reason in
    // reason unless TEST_NETNS_OK.
    int32_t Make(const std::string& tag, int farCount, std::string& reason);
    const std::string& Hub() const { return m_hub; }
    // Far namespace i (from 0), on link i + 1.
    const std::string& Far(int i) const { return m_far.at(static_cast<size_t>(i)); }
    // The far side's address on link i + 1: "10.199.<i+1>.2".
    static std::string FarAddress(int i);
    // The far side's adapter on link i + 1: "p<i+1>".
    static std::string FarAdapter(int i);

private:
    static void RemoveStale(const std::string& tag);

    std::string m_hub;
    std::vector<std::string> m_far;
    std::vector<std::string> m_made;
};

// A fixture whose tests run on a fresh star: made before each test (skipped where namespaces
// cannot be made, failed where a link cannot), removed after it. The names of the namespaces
// are set also when the test is skipped.
class Test_CNetnsTest : public ::testing::Test
{
protected:
    // tag and farCount as for Test_CNetnsStar::Make.
    Test_CNetnsTest(const char* pszTag, int farCount) : m_pszTag(pszTag), m_nFarCount(farCount) {}
    void SetUp() override;

    Test_CNetnsStar m_star;

private:
    const char* m_pszTag;
    int m_nFarCount;
};
