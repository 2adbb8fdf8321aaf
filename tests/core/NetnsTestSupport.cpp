/*
 * Implements the namespace helpers by running iproute2 commands through the shell. Test_CNetnsStar
 * makes a hub namespace and far namespaces joined by veth pairs, records each one it made, and
 * deletes them in its destructor; Make first deletes namespaces left behind by dead runs of the
 * same tag. Test_CNetnsProcess runs a program under "ip netns exec" with pipes on its standard
 * input and output, and splits the output into lines under deadlines. Test_RunInNetns moves one
 * short-lived thread into a namespace. The fixture's SetUp calls Make before each test and turns
 * its result into a skip or a failure.
 */
#include "NetnsTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace
{
// Output is discarded; true only when the shell exits with status 0, which for a pipeline is the
// status of its last command.
bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// veth links come up a moment after they are switched on, and an endpoint uses only adapters
// that are up when it is made.
bool WaitUp(const std::string& ns, const std::string& link)
{
    // Polls up to 500 times at 10 ms, about 5 s plus each shell run's time, for the link to report
    // state UP.
    for (int i = 0; i < 500; ++i)
    {
        if (Shell("ip -n " + ns + " link show " + link + " | grep -q 'state UP'"))
            return true;
        usleep(10000);
    }
    return false;
}
} // namespace

// ---- a program in a namespace ------------------------------------------------------------------

Test_CNetnsProcess::Test_CNetnsProcess(const std::string& ns, const std::string& program,
                                       const std::vector<std::string>& args)
{
    // Both pipes are close-on-exec, so the child keeps only the ends dup2 places on descriptors 0
    // and 1; a pipe failure leaves m_in and m_out at -1.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return;
    if (pipe2(out, O_CLOEXEC) != 0)
    {
        close(in[0]);
        close(in[1]);
        return;
    }
    // The spawned command is "ip netns exec ns program args"; m_pid is the pid of that spawned ip
    // process, and Wait and Terminate act on it.
    std::vector<std::string> argv{"ip", "netns", "exec", ns, program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // cargv points into argv's strings, so argv must outlive the spawn call.
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // On a failed spawn m_pid is -1, so Wait, Terminate and the destructor leave it alone.
    if (posix_spawnp(&m_pid, "ip", &actions, nullptr, cargv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends so that reading m_out reaches end of file once the child
    // is gone.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
}

Test_CNetnsProcess::~Test_CNetnsProcess()
{
    // Closing input first lets a program that runs until its standard input ends stop by itself
    // before any signal.
    CloseInput();
    if (m_pid > 0 && !Wait(2000))
    {
        Terminate();
        if (!Wait(8000))
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    if (m_out >= 0)
        close(m_out);
}

std::string Test_CNetnsProcess::ReadLine(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        // Text read earlier may already hold a whole line; a partial line stays in m_buffer for
        // the next call, and the newline is not returned.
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
        // A closed pipe, a spent deadline, or a poll timeout or error give "", as does end of file
        // below; an empty line of output also comes back as "".
        if (m_out < 0 || left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
            return "";
        char buf[512];
        const ssize_t n = read(m_out, buf, sizeof buf);
        if (n <= 0)
            return "";
        m_buffer.append(buf, size_t(n));
    }
}

std::vector<std::string> Test_CNetnsProcess::ReadUntil(const std::string& last, int timeoutMs)
{
    std::vector<std::string> lines;
    // Each ReadLine gets the full timeoutMs; the loop ends on a line equal to last or on any ""
    // from ReadLine.
    for (std::string line; !(line = ReadLine(timeoutMs)).empty();)
    {
        lines.push_back(line);
        if (line == last)
            break;
    }
    return lines;
}

std::string Test_CNetnsProcess::ReadLineWith(const std::string& text, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        // The time left is recomputed before each read, so skipped lines count against one overall
        // timeoutMs.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return "";
        const std::string line = ReadLine(int(left.count()));
        if (line.empty() || line.find(text) != std::string::npos)
            return line;
    }
}

void Test_CNetnsProcess::CloseInput()
{
    if (m_in >= 0)
        close(m_in);
    m_in = -1;
}

void Test_CNetnsProcess::Terminate()
{
    if (m_pid > 0)
        kill(m_pid, SIGTERM);
}

bool Test_CNetnsProcess::Wait(int timeoutMs, int* exitCode)
{
    // Checks every 10 ms without blocking, so a timeoutMs of 0 still checks once; once reaped,
    // m_pid becomes -1.
    for (int waited = 0; waited <= timeoutMs; waited += 10)
    {
        int status = 0;
        if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_pid = -1;
            if (exitCode)
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        usleep(10000);
    }
    return false;
}

bool Test_RunInNetns(const std::string& ns, const std::function<void()>& fn)
{
    bool entered = false;
    // setns moves only the calling thread, so only this thread changes namespace; joining before
    // the return means entered is read only after the thread has set it.
    std::thread thread([&]() {
        // A thread's network namespace is its own; the test's other threads stay where they are.
        const int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0)
            close(fd);
        if (entered)
            fn();
    });
    thread.join();
    return entered;
}

// ---- the namespaces ----------------------------------------------------------------------------

void Test_CNetnsStar::RemoveStale(const std::string& tag)
{
    FILE* list = popen("ip netns list 2>/dev/null", "r");
    if (!list)
        return;
    char line[256];
    while (fgets(line, sizeof line, list))
    {
        // The namespace name is the line up to its first space or newline.
        const std::string ns = std::string(line).substr(0, std::string(line).find_first_of(" \n"));
        // Deletes only a name made of the tag, one letter, then only digits, whose pid has no live
        // process: with tag "abc", "abcm4242" goes once pid 4242 is gone, while "abcm" and
        // "abcmx1" stay.
        if (ns.size() > tag.size() + 1 && ns.compare(0, tag.size(), tag) == 0 &&
            ns.find_first_not_of("0123456789", tag.size() + 1) == std::string::npos &&
            kill(pid_t(std::atol(ns.c_str() + tag.size() + 1)), 0) != 0)
            Shell("ip netns del " + ns);
    }
    pclose(list);
}

int32_t Test_CNetnsStar::Make(const std::string& tag, int farCount, std::string& reason)
{
    RemoveStale(tag);
    const std::string pid = std::to_string(getpid());
    // Names carry this process's pid, which is what a later RemoveStale tests for liveness.
    m_hub = tag + "m" + pid;
    m_far.clear();
    for (int i = 0; i < farCount; ++i)
        m_far.push_back(tag + char('a' + i) + pid);
    std::vector<std::string> all{m_hub};
    all.insert(all.end(), m_far.begin(), m_far.end());
    for (const std::string& ns : all)
    {
        if (!Shell("ip netns add " + ns))
        {
            reason = "network namespaces cannot be made here (needs root and iproute2)";
            return TEST_NETNS_UNSUPPORTED;
        }
        // Recorded as soon as it exists, before any later step can fail, so the destructor removes
        // it either way.
        m_made.push_back(ns);
        // A host talks to itself over loopback, which a new namespace has down.
        if (!Shell("ip -n " + ns + " link set lo up"))
        {
            reason = "loopback of " + ns + " cannot be brought up";
            return TEST_NETNS_FAILED;
        }
    }
    for (int i = 0; i < farCount; ++i)
    {
        const std::string n = std::to_string(i + 1);
        // Link n joins hub adapter mn to far adapter pn, gives them 10.199.n.1 and 10.199.n.2 on a
        // /24, and switches both on; the first failing command stops the chain.
        if (!Shell("ip link add m" + n + " netns " + m_hub + " type veth peer name p" + n + " netns " +
                   m_far[i]) ||
            !Shell("ip -n " + m_hub + " addr add 10.199." + n + ".1/24 dev m" + n) ||
            !Shell("ip -n " + m_far[i] + " addr add 10.199." + n + ".2/24 dev p" + n) ||
            !Shell("ip -n " + m_hub + " link set m" + n + " up") ||
            !Shell("ip -n " + m_far[i] + " link set p" + n + " up"))
        {
            reason = "the veth link " + n + " cannot be made";
            return TEST_NETNS_FAILED;
        }
    }
    for (int i = 0; i < farCount; ++i)
    {
        const std::string n = std::to_string(i + 1);
        // Waiting starts only after every link is switched on, so their start-up times overlap.
        if (!WaitUp(m_hub, "m" + n) || !WaitUp(m_far[i], "p" + n))
        {
            reason = "the veth link " + n + " does not come up";
            return TEST_NETNS_FAILED;
        }
    }
    return TEST_NETNS_OK;
}

Test_CNetnsStar::~Test_CNetnsStar()
{
    for (const std::string& ns : m_made)
        Shell("ip netns del " + ns);
}

std::string Test_CNetnsStar::FarAddress(int i)
{
    return "10.199." + std::to_string(i + 1) + ".2";
}

std::string Test_CNetnsStar::FarAdapter(int i)
{
    return "p" + std::to_string(i + 1);
}

void Test_CNetnsTest::SetUp()
{
    std::string reason;
    const int32_t made = m_star.Make(m_pszTag, m_nFarCount, reason);
    if (made == TEST_NETNS_UNSUPPORTED)
        GTEST_SKIP() << reason;
    ASSERT_EQ(made, TEST_NETNS_OK) << reason;
}
