/*
 * Tests the running-app registry: windows are created under a name, found by name across
 * processes, described by pid, data and title, and sent numbered commands with a byte payload that
 * the owner's callback answers. A fixture points XDG_RUNTIME_DIR at a fresh temporary folder, so
 * the sockets land under its tarvo-gui folder and every test starts with no windows. Cross-process
 * tests fork a peer that registers, signals readiness over a pipe and serves from its own poll
 * loop; the parent then finds it and sends commands. Global counters record callback runs and are
 * reset in SetUp.
 */
#include "core/RunningApp.h"

#include "platform/LocalSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestTempDir.h"

namespace fs = std::filesystem;

namespace
{

// kInstance only has to be a non-null address: creating a window with a null instance is refused
// as an invalid argument.
const int kModule = 0; // stands for the module instance the caller owns
const void* const kInstance = &kModule;

// Record the last call into Recorder; g_calls is reset in SetUp, the other two are read only right
// after a call that sets them.
std::atomic<int> g_calls{0};
std::vector<uint8_t> g_lastData;
uint32_t g_lastCommand = 0;

// Answers 0 for command 3 and size + 1 otherwise, so every other command gets a non-zero answer
// even with an empty payload; the tests read 0 as failure. For example, size 3 answers 4, and
// command 3 answers 0.
int32_t Recorder(const Core_HRUNNINGAPP&, uint32_t command, const void* data, uint32_t size)
{
    ++g_calls;
    g_lastCommand = command;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    g_lastData.assign(p, p + size);
    return command == 3 ? 0 : static_cast<int32_t>(size + 1);
}

// Large payloads carry this pattern; the peer checks it byte by byte.
uint8_t PatternAt(size_t i)
{
    // Example: i = 0 gives 7, i = 1 gives 38, and i = 9 gives 286 & 0xFF = 30; the sender fills
    // its buffer with the same function.
    return static_cast<uint8_t>((i * 31 + 7) & 0xFF);
}

// Set by command 1 inside the peer process; RunPeer's loop ends on it.
std::atomic<bool> g_quit{false};

// Runs in the forked peer. Each case answers 1 only when the payload is exactly what the parent
// sends for that command; any other command answers 0, which the sender sees as a failure.
int32_t PeerCallback(const Core_HRUNNINGAPP&, uint32_t command, const void* data, uint32_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    switch (command)
    {
    case 1:
        g_quit = true;
        return 1;
    case 2: // exact bytes, an embedded zero included
        return size == 11 && memcmp(p, "hello\0world", 11) == 0 ? 1 : 0;
    case 4:
        for (uint32_t i = 0; i < size; ++i)
            if (p[i] != PatternAt(i))
                return 0;
        // The size is checked after the loop, so a short payload whose bytes all match is still
        // refused: only 1 << 20 = 1048576 bytes pass.
        return size == (1u << 20) ? 1 : 0;
    default:
        return 0;
    }
}

// The other program: registers, says so on the pipe, and serves from its own loop until told
// to quit. Never returns.
[[noreturn]] void RunPeer(int readyFd, bool serve)
{
    Core_HRUNNINGAPP w;
    if (Core_CreateRunningAppWindow(u"Test.Peer", kInstance, w, PeerCallback) != CORE_RESULT_OK ||
        Core_SetRunningAppWindowData(w, 77, u"ready") != CORE_RESULT_OK)
        _exit(2);
    char c = 'r';
    // The byte is written only after the window and its data exist, so the parent's read in
    // StartPeer returns only when the window can be found.
    if (write(readyFd, &c, 1) != 1)
        _exit(3);
    // The 60-second cap ends an orphaned peer even if command 1 never arrives.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!g_quit && std::chrono::steady_clock::now() < until)
    {
        // A non-serving peer stays registered but never runs its callbacks, so senders wait until
        // their time-out.
        if (!serve)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // Services only when the registry's descriptor is readable, and wakes at least every 200
        // ms to re-check g_quit and the deadline.
        pollfd p = {Core_GetRunningAppPollFd(), POLLIN, 0};
        if (poll(&p, 1, 200) > 0)
            Core_ServiceRunningAppWindows(0);
    }
    // Exits 0 only after command 1 and a successful destroy; the parent's checks that the window
    // and its file are gone rely on this destroy.
    _exit(g_quit && Core_DestroyRunningAppWindow(w) == CORE_RESULT_OK ? 0 : 4);
}

class RunningAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty result is treated as failure.
        std::string templ = Test_MakeTempDir("tarvo-run-XXXXXX");
        ASSERT_FALSE(templ.empty());
        m_dir = templ;
        // The overwrite flag 1 replaces any inherited value, so the registry and each forked peer,
        // which inherits the environment, use only this test's folder.
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        g_calls = 0;
        g_quit = false;
    }
    void TearDown() override
    {
        // Children are killed and reaped before the folder is removed, so no peer still holds a
        // socket in it. Pids still listed here have not been reaped, so no other process can have
        // reused them.
        for (pid_t pid : m_children)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // Destroying a window that a test already destroyed just fails, so tests need not remove
        // handles from m_windows.
        for (auto& w : m_windows)
            Core_DestroyRunningAppWindow(w);
        unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Uses EXPECT rather than ASSERT, so the handle is still returned and recorded for TearDown
    // when creation fails.
    Core_HRUNNINGAPP Create(const char16_t* name, Core_RunningAppCallback cb = Recorder)
    {
        Core_HRUNNINGAPP w;
        EXPECT_EQ(Core_CreateRunningAppWindow(name, kInstance, w, cb), CORE_RESULT_OK);
        m_windows.push_back(w);
        return w;
    }
    pid_t StartPeer(bool serve)
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0)
        {
            close(fds[0]);
            // RunPeer never returns, so the child cannot fall through into the parent's code
            // below.
            RunPeer(fds[1], serve);
        }
        // With the parent's write end closed, a child that dies before writing makes the read
        // below see end of file and return 0 instead of blocking.
        close(fds[1]);
        // The child is recorded before the read, so TearDown kills it even when the ready byte
        // never arrives.
        m_children.push_back(pid);
        char c = 0;
        EXPECT_EQ(read(fds[0], &c, 1), 1) << "the peer did not start";
        close(fds[0]);
        return pid;
    }
    // Returns the exit code, or -1 when the child ended by a signal; the pid leaves m_children so
    // that TearDown does not kill or wait for it again.
    int WaitExit(pid_t pid)
    {
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        m_children.erase(std::find(m_children.begin(), m_children.end(), pid));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Only non-folder entries are collected, so an empty result means every socket file is gone
    // while the tarvo-gui folder may remain.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(m_dir))
            if (!e.is_directory())
                out.push_back(e.path().filename().string());
        return out;
    }

    std::string m_dir;
    std::vector<Core_HRUNNINGAPP> m_windows;
    std::vector<pid_t> m_children;
};

TEST_F(RunningAppTest, WindowsOfThisProcessAreFoundByNameWithoutCase)
{
    // Two windows may share a name, and the search returns both in creation order. Only whole
    // names match, regardless of case, so the prefix below finds none.
    Core_HRUNNINGAPP a = Create(u"GUI.RunningApp");
    Core_HRUNNINGAPP b = Create(u"GUI.RunningApp");
    Core_HRUNNINGAPP other = Create(u"Coordinator");
    std::vector<Core_HRUNNINGAPP> found;
    ASSERT_EQ(Core_FindRunningAppWindows(u"gui.runningapp", found), CORE_RESULT_OK);
    EXPECT_EQ(found, (std::vector<Core_HRUNNINGAPP>{a, b}));
    ASSERT_EQ(Core_FindRunningAppWindows(u"GUI.RunningAp", found), CORE_RESULT_OK);
    EXPECT_TRUE(found.empty());

    // data starts at 9, so reading back 0 proves that the field was written.
    uint32_t pid = 0, data = 9;
    tstring title;
    ASSERT_EQ(Core_GetRunningAppWindowInfo(a, &pid, &data, &title), CORE_RESULT_OK);
    EXPECT_EQ(pid, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(data, 0u);
    // Until it is set, the title equals the window's name and the data is 0.
    EXPECT_EQ(title, u"GUI.RunningApp");
    // A 300-character title reads back cut to 255 characters.
    ASSERT_EQ(Core_SetRunningAppWindowData(other, 0xDEADBEEF, std::u16string(300, u't').c_str()),
              CORE_RESULT_OK);
    ASSERT_EQ(Core_GetRunningAppWindowInfo(other, nullptr, &data, &title), CORE_RESULT_OK);
    EXPECT_EQ(data, 0xDEADBEEFu);
    EXPECT_EQ(title.size(), 255u);

    // The sockets are in a folder of our own that nobody else may enter.
    struct stat st;
    ASSERT_EQ(stat((m_dir + "/tarvo-gui").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_EQ(Core_DestroyRunningAppWindow(a), CORE_RESULT_OK);
    // A second destroy of the same handle fails and the handle no longer answers queries, while
    // the other window of that name stays findable.
    EXPECT_EQ(Core_DestroyRunningAppWindow(a), CORE_RESULT_FAILED);
    ASSERT_EQ(Core_FindRunningAppWindows(u"GUI.RUNNINGAPP", found), CORE_RESULT_OK);
    EXPECT_EQ(found, (std::vector<Core_HRUNNINGAPP>{b}));
    EXPECT_EQ(Core_GetRunningAppWindowInfo(a, &pid, nullptr, nullptr), CORE_RESULT_FAILED);
}

TEST_F(RunningAppTest, ArgumentsAndCommandsToThisProcess)
{
    Core_HRUNNINGAPP w;
    // Null name and null instance are both refused, and w is then false.
    EXPECT_EQ(Core_CreateRunningAppWindow(nullptr, kInstance, w, Recorder), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_CreateRunningAppWindow(u"X", nullptr, w, Recorder), CORE_RESULT_INVALID_ARG);
    EXPECT_FALSE(w);
    std::vector<Core_HRUNNINGAPP> found;
    EXPECT_EQ(Core_FindRunningAppWindows(nullptr, found), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_DestroyRunningAppWindow(nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_GetRunningAppWindowInfo(nullptr, nullptr, nullptr, nullptr), CORE_RESULT_INVALID_ARG);

    w = Create(u"Self");
    // A null title, and a non-zero size with null data, are refused before any callback runs, as
    // g_calls staying 0 shows; size 0 with null data is accepted below.
    EXPECT_EQ(Core_SetRunningAppWindowData(w, 1, nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_SendRunningAppMessage(w, 2, 4, nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_SendRunningAppMessage(nullptr, 2, 0, nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(g_calls, 0);

    // A command to our own window is answered at once, without waiting for our own loop.
    EXPECT_EQ(Core_SendRunningAppMessage(w, 2, 3, "abc"), CORE_RESULT_OK);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_lastCommand, 2u);
    EXPECT_EQ(g_lastData, (std::vector<uint8_t>{'a', 'b', 'c'}));
    // An answer of 0 is a failure although the callback ran.
    EXPECT_EQ(Core_SendRunningAppMessage(w, 3, 0, nullptr), CORE_RESULT_FAILED);
    EXPECT_EQ(g_calls, 2);

    // A window created without a callback cannot answer, so any command to it fails.
    Core_HRUNNINGAPP silent = Create(u"Silent", nullptr);
    EXPECT_EQ(Core_SendRunningAppMessage(silent, 2, 0, nullptr), CORE_RESULT_FAILED);

    ASSERT_EQ(Core_DestroyRunningAppWindow(w), CORE_RESULT_OK);
    // After destroy, sends and data changes fail without reaching the callback, so g_calls stays
    // at 2.
    EXPECT_EQ(Core_SendRunningAppMessage(w, 2, 0, nullptr), CORE_RESULT_FAILED);
    EXPECT_EQ(Core_SetRunningAppWindowData(w, 1, u"x"), CORE_RESULT_FAILED);
    EXPECT_EQ(g_calls, 2);
}

TEST_F(RunningAppTest, TwoProcessesExchangeCommands)
{
    pid_t peer = StartPeer(true);
    std::vector<Core_HRUNNINGAPP> found;
    ASSERT_EQ(Core_FindRunningAppWindows(u"test.PEER", found), CORE_RESULT_OK);
    ASSERT_EQ(found.size(), 1u);
    uint32_t pid = 0, data = 0;
    tstring title;
    ASSERT_EQ(Core_GetRunningAppWindowInfo(found[0], &pid, &data, &title), CORE_RESULT_OK);
    EXPECT_EQ(pid, static_cast<uint32_t>(peer));
    EXPECT_EQ(data, 77u);
    EXPECT_EQ(title, u"ready");
    // Another program's window is not ours to change.
    EXPECT_EQ(Core_SetRunningAppWindowData(found[0], 1, u"x"), CORE_RESULT_FAILED);

    // The size argument bounds the payload, not a terminator: the 11 bytes with the embedded zero
    // pass, while the first 5 alone make the peer answer 0.
    EXPECT_EQ(Core_SendRunningAppMessage(found[0], 2, 11, "hello\0world"), CORE_RESULT_OK);
    EXPECT_EQ(Core_SendRunningAppMessage(found[0], 2, 5, "hello"), CORE_RESULT_FAILED);
    // The peer checks each byte of this 1 MiB payload against PatternAt, and also its exact size.
    std::vector<uint8_t> big(1u << 20);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = PatternAt(i);
    EXPECT_EQ(Core_SendRunningAppMessage(found[0], 4, static_cast<uint32_t>(big.size()), big.data()),
              CORE_RESULT_OK);
    // Unknown commands hit the peer's default case and answer 0.
    EXPECT_EQ(Core_SendRunningAppMessage(found[0], 99, 0, nullptr), CORE_RESULT_FAILED);

    // Command 1 ends the peer, which removes its window on the way out.
    EXPECT_EQ(Core_SendRunningAppMessage(found[0], 1, 0, nullptr), CORE_RESULT_OK);
    EXPECT_EQ(WaitExit(peer), 0);
    ASSERT_EQ(Core_FindRunningAppWindows(u"Test.Peer", found), CORE_RESULT_OK);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(Files().empty());
}

TEST_F(RunningAppTest, AProgramThatDiedIsSkippedAndItsSocketRemoved)
{
    pid_t peer = StartPeer(true);
    std::vector<Core_HRUNNINGAPP> found;
    ASSERT_EQ(Core_FindRunningAppWindows(u"Test.Peer", found), CORE_RESULT_OK);
    ASSERT_EQ(found.size(), 1u);
    // SIGKILL gives the peer no chance to destroy its window, so its socket file stays, as Files
    // shows.
    kill(peer, SIGKILL);
    WaitExit(peer);
    EXPECT_FALSE(Files().empty());

    // The last argument, 1000, limits the wait. Both the send and the info query fail for a dead
    // owner.
    EXPECT_EQ(Core_SendRunningAppMessage(found[0], 2, 0, nullptr, 1000), CORE_RESULT_FAILED);
    EXPECT_EQ(Core_GetRunningAppWindowInfo(found[0], nullptr, nullptr, nullptr), CORE_RESULT_FAILED);
    std::vector<Core_HRUNNINGAPP> again;
    // A new search skips the dead window and removes its leftover socket file.
    ASSERT_EQ(Core_FindRunningAppWindows(u"Test.Peer", again), CORE_RESULT_OK);
    EXPECT_TRUE(again.empty());
    EXPECT_TRUE(Files().empty());
}

TEST_F(RunningAppTest, AReceiverThatNeverAnswersTimesOut)
{
    StartPeer(false);
    std::vector<Core_HRUNNINGAPP> found;
    ASSERT_EQ(Core_FindRunningAppWindows(u"Test.Peer", found), CORE_RESULT_OK);
    ASSERT_EQ(found.size(), 1u);
    // The peer was started without serving, so nothing answers and the limit of 300 ends the send
    // with CORE_RESULT_TIMEOUT.
    EXPECT_EQ(Core_SendRunningAppMessage(found[0], 2, 11, "hello\0world", 300), CORE_RESULT_TIMEOUT);
}

TEST(RunningAppPeerCheck, OnlyTheSameUserOrTheSuperuserMayCommand)
{
    struct Case
    {
        // peer is the connecting side's user id, own the receiver's, and allowed the expected
        // answer.
        uint32_t peer, own;
        bool allowed;
    } cases[] = {
        {1000, 1000, true}, {0, 1000, true}, {1001, 1000, false}, {1000, 0, false}, {65534, 1000, false},
    };
    // The rows encode the rule: allowed when both ids match or the peer is 0. A receiver running
    // as 0 still refuses peer 1000.
    for (const auto& c : cases)
        EXPECT_EQ(LocalSocket_IsPeerAllowed(c.peer, c.own), c.allowed) << c.peer << " -> " << c.own;
}

TEST_F(RunningAppTest, ACommandFromAnotherUserIsRefusedUnread)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs the superuser; the check itself is tested above";
    Core_HRUNNINGAPP w = Create(u"Guarded");
    std::vector<Core_HRUNNINGAPP> found;
    ASSERT_EQ(Core_FindRunningAppWindows(u"Guarded", found), CORE_RESULT_OK);
    ASSERT_EQ(found.size(), 1u);
    // Let the other user reach the socket at all, so that only the peer check stands in the way.
    fs::permissions(m_dir, fs::perms::all);
    // The test folder gets mode 0777 and tarvo-gui gets 0701, enough for other users to pass
    // through to a known socket path without listing the folder.
    fs::permissions(m_dir + "/tarvo-gui", fs::perms::owner_all | fs::perms::others_exec);
    std::string socketPath;
    for (auto& e : fs::directory_iterator(m_dir + "/tarvo-gui"))
    {
        fs::permissions(e.path(), fs::perms::all);
        // Opens every entry to all users and keeps the path of the one ending in .sock.
        if (e.path().extension() == ".sock")
            socketPath = e.path().string();
    }
    ASSERT_FALSE(socketPath.empty());

    for (bool foreign : {false, true})
    {
        SCOPED_TRACE(foreign ? "foreign user" : "same user");
        g_calls = 0;
        // The child exits with the CORE_RESULT of its send, which the parent compares below. The
        // group is changed before the user, because after setuid to a non-zero id the process can
        // no longer change its group.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            if (foreign && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(100);
            // The socket itself is reachable: only the receiver's peer check can refuse.
            int fd = -1;
            // A plain connect that succeeds shows the socket is reachable for this user, so a
            // later refusal can only come from the receiver's check; 101 marks the case where it
            // is not reachable.
            if (LocalSocket_Connect(socketPath, 1000, fd) != LOCALSOCKET_OK)
                _exit(101);
            close(fd);
            // found[0] is, in this child, another process's window.
            _exit(Core_SendRunningAppMessage(found[0], 2, 3, "abc", 5000));
        }
        m_children.push_back(pid);
        int status = 0;
        bool done = false;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The parent keeps servicing its own windows while it waits, because the child's send is
        // answered only from the parent's loop. waitpid with WNOHANG checks for the exit between
        // 50 ms service rounds.
        while (!done && std::chrono::steady_clock::now() < until)
        {
            done = waitpid(pid, &status, WNOHANG) == pid;
            if (!done)
                Core_ServiceRunningAppWindows(50);
        }
        ASSERT_TRUE(done);
        m_children.pop_back();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), foreign ? CORE_RESULT_FAILED : CORE_RESULT_OK);
        // g_calls counts callback runs in this process; a refused command never reaches the
        // callback.
        EXPECT_EQ(g_calls, foreign ? 0 : 1);
    }
    (void)w;
}

} // namespace
