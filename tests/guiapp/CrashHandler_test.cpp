// The crash handler. The fatal cases run this test program again as a child that installs the
// handler and its watcher and then fails; the parent reads the child's output to its end (the
// watcher and any restarted program hold it too, so the end means they are done), then looks at
// the reports and at what a restarted program was given. A replacement watcher is this test
// program started again with the watcher's hand-over, which the hook below takes first.

#include "gui/app/CrashHandler.h"

#include "FakeWindowSystem.h"
#include "core/StrFunc.h"
#include "core/TestTempDir.h"
#include "core/Thread.h"
#include "gui/app/Main.h"
#include "gui/app/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <expat.h>
#include <map>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Started as a replacement crash watcher, this program is one and runs no test.
static const bool s_bNotAWatcher = (GUI::RunCrashWatcherIfAsked(), true);

// ---- Faulting routines ---------------------------------------------------------------------------

volatile uintptr_t g_nBadAddress = 0;

__attribute__((noinline, no_sanitize("undefined", "address"))) uint32_t FaultWriteNull(void*)
{
    volatile int* p = reinterpret_cast<volatile int*>(g_nBadAddress);
    *p = 1;
    return 0;
}

std::atomic<bool> g_bGo{false};

// Two threads that fail at the same moment.
__attribute__((noinline)) uint32_t FaultTogether(void* p)
{
    while (!g_bGo.load())
    {
    }
    return FaultWriteNull(p);
}

__attribute__((noinline)) uint32_t ExitInsideMain(void*)
{
    exit(3);
}

// Tells the parent that it is inside the guard, then waits for the signal the parent sends.
__attribute__((noinline)) uint32_t WaitForASignal(void*)
{
    const char szReady[] = "ready for the signal\n";
    (void)!write(1, szReady, sizeof(szReady) - 1);
    for (;;)
        pause();
}

namespace
{
// A box nobody answers: the window system's call never returns.
class CUnansweredBoxSystem : public Test_CFakeWindowSystem
{
public:
    void MessageBox(Platform_CWindow*, const char16_t*, const char16_t*, uint32_t) override
    {
        for (;;)
            pause();
    }
};

// A box that stays up until the crashed program's main thread has said what the test reads:
// the worker's crash ends the process once its box is closed, which could otherwise come before
// the main thread's line on a loaded machine. The box runs in the watcher's box process, which
// inherits the pipe; the box time-out still bounds it should the line never come.
class CBoxHeldForTheMainThread : public Test_CFakeWindowSystem
{
public:
    bool Open() { return pipe(m_nFds) == 0; }
    // Called by the main thread once its line is out.
    void Release()
    {
        const char c = 1;
        (void)!write(m_nFds[1], &c, 1);
    }
    void MessageBox(Platform_CWindow*, const char16_t*, const char16_t*, uint32_t) override
    {
        close(m_nFds[1]);
        char c;
        while (read(m_nFds[0], &c, 1) < 0 && errno == EINTR)
        {
        }
    }

private:
    int m_nFds[2] = {-1, -1};
};

// "GUI_exception_" YYYY "_" MM "_" DD "_" hhmmss "_1.6.2.3178", then "_<n>" for a second report
// of the same second, then ".xml".
bool IsReportName(const std::string& s)
{
    const std::string sHead = "GUI_exception_";
    const std::string sVersion = "_1.6.2.3178";
    const char* pszShape = "dddd_dd_dd_dddddd";
    size_t i = 0;
    if (s.compare(0, sHead.size(), sHead) != 0)
        return false;
    i = sHead.size();
    for (const char* p = pszShape; *p; ++p, ++i)
        if (i >= s.size() || (*p == 'd' ? !isdigit(static_cast<unsigned char>(s[i])) : s[i] != *p))
            return false;
    if (s.compare(i, sVersion.size(), sVersion) != 0)
        return false;
    i += sVersion.size();
    if (i < s.size() && s[i] == '_')
    {
        const size_t nDigits = i + 1;
        for (++i; i < s.size() && isdigit(static_cast<unsigned char>(s[i])); ++i)
        {
        }
        if (i == nDigits)
            return false;
    }
    return s.compare(i, std::string::npos, ".xml") == 0;
}

// ---- The child -------------------------------------------------------------------------------------

// Runs only as the child the death tests start (TARVO_CRASH_CHILD names how it fails). A child
// that finds the first run's marker is the restarted program: it writes down its command line
// and what it was handed, and ends.
TEST(CrashChild, Run)
{
    const char* pszMode = getenv("TARVO_CRASH_CHILD");
    const char* pszDir = getenv("TARVO_CRASH_DIR");
    if (!pszMode || !pszDir)
        GTEST_SKIP() << "runs only as the child of the crash tests";
    const std::string sDir = pszDir;
    std::vector<tstring> args;
    const std::vector<std::string> argvs = ::testing::internal::GetArgvs();
    for (size_t i = 1; i < argvs.size(); ++i)
        args.push_back(Core_Utf8ToUtf16(argvs[i]));
    const bool bInherited = GUI::TakeInheritedArguments(args);

    if (std::filesystem::exists(sDir + "/first-run"))
    {
        std::string sCommandLine = Test_ReadFile("/proc/self/cmdline");
        std::replace(sCommandLine.begin(), sCommandLine.end(), '\0', '\n');
        std::ofstream out(sDir + "/restarted.txt");
        out << sCommandLine << "--inherited " << (bInherited ? "ok" : "failed") << "--\n";
        for (const tstring& s : args)
            out << Core_Utf16ToUtf8(s) << "\n";
        out << "--variable " << (getenv(GUI::GUI_SECRET_FD_VARIABLE) ? "set" : "unset") << "--\n";
        out.close();
        _exit(0);
    }
    std::ofstream(sDir + "/first-run") << "x";

    // The watcher forked at the start keeps the window system it was given.
    static CUnansweredBoxSystem s_UnansweredBoxes;
    if (getenv("TARVO_CRASH_BOX_UNANSWERED"))
        GUI::SetFatalMessageSystem(&s_UnansweredBoxes);
    static CBoxHeldForTheMainThread s_HeldBox;
    const std::string sMode = pszMode;
    if (sMode == "worker-quit")
    {
        ASSERT_TRUE(s_HeldBox.Open());
        GUI::SetFatalMessageSystem(&s_HeldBox);
    }
    ASSERT_TRUE(GUI::StartCrashWatcher(args));
    GUI::InstallCrashHandler(nullptr);
    GUI::CSettings settings;
    settings.ParseArguments(args, nullptr);
    ASSERT_TRUE(GUI::CreateExceptionsDirectory(&settings, nullptr));

    g_nBadAddress = 0;
    if (sMode == "main")
    {
        Core_RegisterMainThread();
        Core_CallProtected(FaultWriteNull, nullptr, u"main");
    }
    else if (sMode == "watcher-killed")
    {
        const uint32_t nFirst = GUI::GetCrashWatcherProcessId();
        ASSERT_NE(nFirst, 0u);
        ASSERT_EQ(kill(static_cast<pid_t>(nFirst), SIGKILL), 0);
        // As the main window's tick would, until the replacement stands (bounded).
        Core_CStdoutLogStream log(CORE_LOGFORMAT_LEVEL);
        for (int i = 0; i < 200 && GUI::GetCrashWatcherProcessId() == nFirst; ++i)
        {
            GUI::CheckCrashWatcher(&log);
            usleep(25000);
        }
        const uint32_t nReplacement = GUI::GetCrashWatcherProcessId();
        ASSERT_NE(nReplacement, nFirst);
        EXPECT_TRUE(GUI::CheckCrashWatcher(&log)); // it stands: nothing more happens
        EXPECT_EQ(GUI::GetCrashWatcherProcessId(), nReplacement);
        // The replacement names itself once it runs its own program: until then (fork, exec) its
        // command line is empty or the parent's. Bounded, so a loaded machine is no failure.
        std::string sCommandLine;
        for (int i = 0; i < 500; ++i)
        {
            sCommandLine = Test_ReadFile("/proc/" + std::to_string(nReplacement) + "/cmdline");
            std::replace(sCommandLine.begin(), sCommandLine.end(), '\0', ' ');
            if (sCommandLine.rfind("tarvo-watcher", 0) == 0)
                break;
            usleep(10000);
        }
        printf("replacement command line: %s\n", sCommandLine.c_str());
        fflush(stdout);
        Core_RegisterMainThread();
        Core_CallProtected(FaultWriteNull, nullptr, u"main");
    }
    else if (sMode == "wait-for-signal")
    {
        Core_RegisterMainThread();
        Core_CallProtected(WaitForASignal, nullptr, u"main");
    }
    else if (sMode == "worker")
    {
        Core_HTHREAD h = Core_CreateThread(nullptr, 0, FaultWriteNull, nullptr, 0, nullptr, u"GUI_WebRequests",
                                           CORE_THREAD_PRIORITY_NORMAL);
        ASSERT_NE(h, nullptr);
        Core_WaitForThread(h, CORE_INFINITE);
    }
    else if (sMode == "worker-quit")
    {
        // The main loop goes on while a worker's crash is being shown: a "/kill" arriving then
        // must not be taken as a quit, or the crashed program would end as a normal one. The
        // crash's box stays up until the answer is out; the wait for the crash is bounded (20 s)
        // and so is the box (its time-out).
        Core_HTHREAD h = Core_CreateThread(nullptr, 0, FaultWriteNull, nullptr, 0, nullptr, u"GUI_WebRequests",
                                           CORE_THREAD_PRIORITY_NORMAL);
        ASSERT_NE(h, nullptr);
        for (int i = 0; i < 2000 && !GUI::IsCrashing(); ++i)
            usleep(10000);
        Core_HRUNNINGAPP none;
        printf("quit answer while crashing: %d\n", static_cast<int>(GUI::OnRunningAppCommand(none, 1, nullptr, 0)));
        fflush(stdout);
        s_HeldBox.Release();
        Core_WaitForThread(h, CORE_INFINITE);
    }
    else if (sMode == "two-workers")
    {
        Core_HTHREAD h[2];
        for (Core_HTHREAD& hThread : h)
        {
            hThread = Core_CreateThread(nullptr, 0, FaultTogether, nullptr, 0, nullptr, u"Worker",
                                        CORE_THREAD_PRIORITY_NORMAL);
            ASSERT_NE(hThread, nullptr);
        }
        g_bGo.store(true);
        Core_WaitForThread(h[0], CORE_INFINITE);
    }
    else if (sMode == "after-shutdown")
    {
        Core_RegisterMainThread();
        GUI::BeginShutdown();
        Core_CallProtected(FaultWriteNull, nullptr, u"main");
    }
    else if (sMode == "exit")
    {
        Core_RegisterMainThread();
        Core_CallProtected(ExitInsideMain, nullptr, u"main");
    }
    _exit(42); // never reached when the failure was reported
}

// ---- The parent ------------------------------------------------------------------------------------

struct ChildResult
{
    int nStatus = -1;
    std::string sOutput;
};

// Sees the output so far (with the child's process id) each time more arrived.
typedef std::function<void(pid_t, const std::string&)> OutputWatch;

// Starts this program as the failing child and reads its output until every holder closed it.
// extraEnv adds "NAME=value" entries to the child's environment.
ChildResult RunChild(const std::string& sDir, const char* pszMode, const std::vector<std::string>& extraArgs,
                     const std::vector<std::string>& extraEnv = {}, const OutputWatch& watch = {})
{
    std::vector<std::string> args{"/proc/self/exe", "--gtest_filter=CrashChild.Run"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p)
    {
        const std::string s = *p;
        if (s.rfind("DISPLAY=", 0) == 0 || s.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            s.rfind("SDL_VIDEODRIVER=", 0) == 0 || s.rfind("XDG_STATE_HOME=", 0) == 0 ||
            s.rfind("TARVO_REGISTRY_DIR=", 0) == 0 || s.rfind("GTEST_", 0) == 0 ||
            s.rfind("TARVO_GUI_", 0) == 0)
            continue;
        env.push_back(s);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    env.push_back(std::string("TARVO_CRASH_CHILD=") + pszMode);
    env.push_back("TARVO_CRASH_DIR=" + sDir);
    env.push_back("XDG_STATE_HOME=" + sDir + "/state");
    env.push_back("TARVO_REGISTRY_DIR=" + sDir + "/reg");
    env.push_back("SDL_VIDEODRIVER=offscreen");

    std::vector<char*> argv;
    for (std::string& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    ChildResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (r != 0)
    {
        close(fds[0]);
        return result;
    }
    // A bound for a child that hangs, so the suite ends either way.
    const time_t tEnd = time(nullptr) + 60;
    char buf[4096];
    for (;;)
    {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 1000) < 0 && errno != EINTR)
            break;
        if (p.revents)
        {
            const ssize_t n = read(fds[0], buf, sizeof(buf));
            if (n <= 0)
                break;
            result.sOutput.append(buf, static_cast<size_t>(n));
            if (watch)
                watch(pid, result.sOutput);
        }
        if (time(nullptr) > tEnd)
        {
            ADD_FAILURE() << "the child or its watcher did not end";
            kill(pid, SIGKILL);
            break;
        }
    }
    close(fds[0]);
    waitpid(pid, &result.nStatus, 0);
    return result;
}

std::vector<std::string> ReportsIn(const std::string& sFolder)
{
    std::vector<std::string> names;
    if (std::filesystem::is_directory(sFolder))
        for (const auto& e : std::filesystem::directory_iterator(sFolder))
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

uint32_t ModeOf(const std::string& sPath)
{
    struct stat st;
    return stat(sPath.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFFFFFu;
}

struct ParsedRoot
{
    bool bWellFormed = false;
    std::string sRoot;
    std::map<std::string, std::string> attrs;
};

ParsedRoot ParseReport(const std::string& sXml)
{
    ParsedRoot r;
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &r);
    XML_SetStartElementHandler(p, [](void* pData, const XML_Char* pszName, const XML_Char** ppAttrs) {
        auto* pRoot = static_cast<ParsedRoot*>(pData);
        if (!pRoot->sRoot.empty())
            return;
        pRoot->sRoot = pszName;
        for (int i = 0; ppAttrs[i]; i += 2)
            pRoot->attrs[ppAttrs[i]] = ppAttrs[i + 1];
    });
    r.bWellFormed = XML_Parse(p, sXml.data(), static_cast<int>(sXml.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(p);
    return r;
}

// The child ended with exit code 1 and left one well-formed report, whose root is handed out.
::testing::AssertionResult OneReportLeft(const ChildResult& r, const std::string& sFolder, ParsedRoot& report)
{
    if (!WIFEXITED(r.nStatus) || WEXITSTATUS(r.nStatus) != 1)
        return ::testing::AssertionFailure() << "status " << r.nStatus << "\n" << r.sOutput;
    const std::vector<std::string> reports = ReportsIn(sFolder);
    if (reports.size() != 1)
        return ::testing::AssertionFailure() << reports.size() << " reports\n" << r.sOutput;
    report = ParseReport(Test_ReadFile(sFolder + "/" + reports[0]));
    if (!report.bWellFormed || !report.attrs.count("additional_info") || !report.attrs.count("code"))
        return ::testing::AssertionFailure() << "a broken report\n" << r.sOutput;
    return ::testing::AssertionSuccess();
}

// The child ran with "/user:John Smith" and "/password:hunter2": the restarted program got the
// first on its command line and the second handed over beside it, never on it, and the output
// never showed the secret. What the restarted program wrote down, for further checks.
std::string ExpectRestartedWithTheSecretsBeside(const std::string& sDir, const std::string& sOutput)
{
    const std::string sRestarted = Test_ReadFile(sDir + "/restarted.txt");
    if (sRestarted.empty())
    {
        ADD_FAILURE() << "not restarted\n" << sOutput;
        return sRestarted;
    }
    const std::string sCommandLine = sRestarted.substr(0, sRestarted.find("--inherited"));
    EXPECT_NE(sCommandLine.find("\n/user:John Smith\n"), std::string::npos) << sRestarted;
    EXPECT_EQ(sCommandLine.find("hunter2"), std::string::npos) << sRestarted;
    EXPECT_NE(sRestarted.find("--inherited ok--\n"), std::string::npos) << sRestarted;
    EXPECT_NE(sRestarted.find("\n/password:hunter2\n"), std::string::npos) << sRestarted;
    EXPECT_NE(sRestarted.find("--variable unset--"), std::string::npos) << sRestarted;
    EXPECT_EQ(sOutput.find("hunter2"), std::string::npos);
    return sRestarted;
}

class CrashHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(m_sDir.empty()); }
    void TearDown() override { std::filesystem::remove_all(m_sDir); }
    std::string Exceptions() const { return m_sDir + "/state/tarvo-gui/exceptions"; }

    std::string m_sDir = Test_MakeTempDir("crash-XXXXXX");
};

TEST_F(CrashHandlerTest, AFaultInTheMainThreadIsReportedShownAndRestartedWithoutSecrets)
{
    const ChildResult r =
        RunChild(m_sDir, "main", {"/fullscreen:0", "/user:John Smith", "/password:hunter2", "/KioskPin:4711"});
    ASSERT_TRUE(WIFEXITED(r.nStatus)) << r.sOutput;
    EXPECT_EQ(WEXITSTATUS(r.nStatus), 1) << r.sOutput;

    const std::vector<std::string> reports = ReportsIn(Exceptions());
    ASSERT_EQ(reports.size(), 1u) << r.sOutput;
    EXPECT_TRUE(IsReportName(reports[0])) << reports[0];
    const std::string sPath = Exceptions() + "/" + reports[0];
    const ParsedRoot report = ParseReport(Test_ReadFile(sPath));
    EXPECT_TRUE(report.bWellFormed);
    EXPECT_EQ(report.sRoot, "exception_info");
    EXPECT_EQ(report.attrs.at("code"), "0xc0000005");
    EXPECT_NE(report.attrs.at("thread_descr").find("main"), std::string::npos);
    // What the program held is the user's alone.
    EXPECT_EQ(ModeOf(sPath), 0600u);
    EXPECT_EQ(ModeOf(Exceptions()), 0700u);

    // Told on standard output, and by the watcher with the report's text.
    EXPECT_NE(r.sOutput.find("Exception in Tarvo GUI occurred, logging to file: " + sPath + "\n"), std::string::npos)
        << r.sOutput;
    EXPECT_NE(r.sOutput.find("An unexpected error has occurred in the Tarvo GUI.\r\n\r\nException-log has been "
                             "saved in:\r\n" + sPath + "\r\n\r\n<exception_info"),
              std::string::npos)
        << r.sOutput;

    const std::string sRestarted = ExpectRestartedWithTheSecretsBeside(m_sDir, r.sOutput);
    const std::string sCommandLine = sRestarted.substr(0, sRestarted.find("--inherited"));
    EXPECT_NE(sCommandLine.find("\n/fullscreen:0\n"), std::string::npos) << sRestarted;
    EXPECT_EQ(sCommandLine.find("4711"), std::string::npos) << sRestarted;
    EXPECT_NE(sRestarted.find("\n/KioskPin:4711\n"), std::string::npos) << sRestarted;
}

// Local-time report names for the seconds around now, as the handler would choose them.
std::vector<std::string> NamesAroundNow(int nSeconds)
{
    std::vector<std::string> names;
    const time_t now = time(nullptr);
    for (int i = -1; i <= nSeconds; ++i)
    {
        const time_t t = now + i;
        struct tm tmLocal;
        localtime_r(&t, &tmLocal);
        SYSTEMTIME st{};
        st.wYear = static_cast<uint16_t>(tmLocal.tm_year + 1900);
        st.wMonth = static_cast<uint16_t>(tmLocal.tm_mon + 1);
        st.wDay = static_cast<uint16_t>(tmLocal.tm_mday);
        st.wHour = static_cast<uint16_t>(tmLocal.tm_hour);
        st.wMinute = static_cast<uint16_t>(tmLocal.tm_min);
        st.wSecond = static_cast<uint16_t>(tmLocal.tm_sec);
        names.push_back(Core_Utf16ToUtf8(GUI::FormatExceptionReportName(st)));
    }
    return names;
}

TEST_F(CrashHandlerTest, AFaultInAWorkerIsReportedBesideAnEarlierReportAndNotRestartedWhenOff)
{
    // An earlier report of this very second (another instance, or the last run) stays as it was.
    std::filesystem::create_directories(Exceptions());
    const std::vector<std::string> earlier = NamesAroundNow(20);
    for (const std::string& s : earlier)
        std::ofstream(Exceptions() + "/" + s) << "earlier";

    const ChildResult r = RunChild(m_sDir, "worker", {"/autorestart:0", "/password:hunter2"});
    ASSERT_TRUE(WIFEXITED(r.nStatus)) << r.sOutput;
    EXPECT_EQ(WEXITSTATUS(r.nStatus), 1) << r.sOutput;

    for (const std::string& s : earlier)
        EXPECT_EQ(Test_ReadFile(Exceptions() + "/" + s), "earlier") << s;
    std::vector<std::string> fresh;
    for (const std::string& s : ReportsIn(Exceptions()))
        if (std::find(earlier.begin(), earlier.end(), s) == earlier.end())
            fresh.push_back(s);
    ASSERT_EQ(fresh.size(), 1u) << r.sOutput;
    EXPECT_TRUE(IsReportName(fresh[0])) << fresh[0];
    EXPECT_NE(fresh[0].find(".3178_2.xml"), std::string::npos) << fresh[0];
    const ParsedRoot report = ParseReport(Test_ReadFile(Exceptions() + "/" + fresh[0]));
    EXPECT_TRUE(report.bWellFormed);
    EXPECT_NE(report.attrs.at("thread_descr").find("GUI_WebRequests"), std::string::npos);
    EXPECT_NE(r.sOutput.find("An unexpected error has occurred in the Tarvo GUI."), std::string::npos);

    EXPECT_FALSE(std::filesystem::exists(m_sDir + "/restarted.txt"));
}

TEST_F(CrashHandlerTest, AQuitCommandDuringAWorkersCrashIsNotTaken)
{
    const ChildResult r = RunChild(m_sDir, "worker-quit", {"/autorestart:0"});
    EXPECT_NE(r.sOutput.find("quit answer while crashing: 0"), std::string::npos) << r.sOutput;
    ASSERT_TRUE(WIFEXITED(r.nStatus)) << r.sOutput;
    EXPECT_EQ(WEXITSTATUS(r.nStatus), 1) << r.sOutput;
}

TEST_F(CrashHandlerTest, AnExitInsideTheMainProcedureIsAnUnexpectedExit)
{
    const ChildResult r = RunChild(m_sDir, "exit", {"/autorestart:0"});
    ParsedRoot report;
    ASSERT_TRUE(OneReportLeft(r, Exceptions(), report));
    EXPECT_EQ(report.attrs.at("additional_info"), "Unexpected exit");
    EXPECT_EQ(report.attrs.at("code"), "0xc0000025");
    EXPECT_FALSE(std::filesystem::exists(m_sDir + "/restarted.txt"));
}

TEST_F(CrashHandlerTest, TwoThreadsFailingTogetherGiveOneReport)
{
    const ChildResult r = RunChild(m_sDir, "two-workers", {"/autorestart:0"});
    ASSERT_TRUE(WIFEXITED(r.nStatus)) << r.sOutput;
    EXPECT_EQ(WEXITSTATUS(r.nStatus), 1) << r.sOutput;
    EXPECT_EQ(ReportsIn(Exceptions()).size(), 1u) << r.sOutput;
    size_t nMessages = 0;
    for (size_t i = r.sOutput.find("Exception in Tarvo GUI occurred"); i != std::string::npos;
         i = r.sOutput.find("Exception in Tarvo GUI occurred", i + 1))
        ++nMessages;
    EXPECT_EQ(nMessages, 1u) << r.sOutput;
}

TEST_F(CrashHandlerTest, NoRestartOnceTheNormalShutdownHasBegun)
{
    const ChildResult r = RunChild(m_sDir, "after-shutdown", {});
    ASSERT_TRUE(WIFEXITED(r.nStatus)) << r.sOutput;
    EXPECT_EQ(WEXITSTATUS(r.nStatus), 1) << r.sOutput;
    EXPECT_EQ(ReportsIn(Exceptions()).size(), 1u) << r.sOutput;
    EXPECT_FALSE(std::filesystem::exists(m_sDir + "/restarted.txt"));
}

// ---- Nobody at the panel ---------------------------------------------------------------------------

TEST_F(CrashHandlerTest, AnUnansweredCrashBoxClosesItselfAndTheRestartFollows)
{
    const ChildResult r = RunChild(
        m_sDir, "main", {"/user:John Smith", "/password:hunter2"},
        {"TARVO_CRASH_BOX_UNANSWERED=1", std::string(GUI::GUI_CRASH_BOX_TIMEOUT_VARIABLE) + "=1000"});
    ASSERT_TRUE(WIFEXITED(r.nStatus)) << r.sOutput;
    EXPECT_EQ(WEXITSTATUS(r.nStatus), 1) << r.sOutput;
    EXPECT_EQ(ReportsIn(Exceptions()).size(), 1u) << r.sOutput;
    EXPECT_NE(r.sOutput.find("The message was closed after 1 s without an answer.\n"), std::string::npos)
        << r.sOutput;
    ExpectRestartedWithTheSecretsBeside(m_sDir, r.sOutput);
}

TEST_F(CrashHandlerTest, ACrashedProgramEndedWhileItsBoxIsUpIsNotRestarted)
{
    bool bSent = false;
    const ChildResult r = RunChild(
        m_sDir, "main", {},
        {"TARVO_CRASH_BOX_UNANSWERED=1", std::string(GUI::GUI_CRASH_BOX_TIMEOUT_VARIABLE) + "=20000"},
        [&bSent](pid_t pid, const std::string& sOutput) {
            // The watcher prints the message as it puts the box up: "/kill" ends the process now.
            if (!bSent &&
                sOutput.find("An unexpected error has occurred in the Tarvo GUI.") != std::string::npos)
                bSent = kill(pid, SIGTERM) == 0;
        });
    ASSERT_TRUE(bSent) << r.sOutput;
    ASSERT_TRUE(WIFSIGNALED(r.nStatus)) << r.sOutput;
    EXPECT_EQ(WTERMSIG(r.nStatus), SIGTERM);
    EXPECT_NE(
        r.sOutput.find("Tarvo GUI was ended while its crash message was shown; it is not started again."),
        std::string::npos)
        << r.sOutput;
    EXPECT_EQ(r.sOutput.find("without an answer"), std::string::npos) << r.sOutput;
    EXPECT_FALSE(std::filesystem::exists(m_sDir + "/restarted.txt"));
}

TEST_F(CrashHandlerTest, AKilledWatcherIsReplacedAndTheNextCrashStillRestarts)
{
    const ChildResult r = RunChild(m_sDir, "watcher-killed", {"/user:John Smith", "/password:hunter2"});
    ASSERT_TRUE(WIFEXITED(r.nStatus)) << r.sOutput;
    EXPECT_EQ(WEXITSTATUS(r.nStatus), 1) << r.sOutput;
    EXPECT_NE(r.sOutput.find("WRN - The crash watcher (process "), std::string::npos) << r.sOutput;
    EXPECT_NE(r.sOutput.find(") has ended; a new one was started (process "), std::string::npos) << r.sOutput;
    // The replacement holds the arguments in memory only.
    EXPECT_NE(r.sOutput.find("replacement command line: tarvo-watcher \n"), std::string::npos) << r.sOutput;
    EXPECT_EQ(ReportsIn(Exceptions()).size(), 1u) << r.sOutput;
    EXPECT_NE(r.sOutput.find("Exception-log has been saved in:"), std::string::npos) << r.sOutput;
    ExpectRestartedWithTheSecretsBeside(m_sDir, r.sOutput);
}

TEST_F(CrashHandlerTest, ASignalSentByAnotherProcessIsReportedWithItsSenderNotAnAddress)
{
    bool bSent = false;
    const ChildResult r = RunChild(
        m_sDir, "wait-for-signal", {"/autorestart:0"}, {}, [&bSent](pid_t pid, const std::string& sOutput) {
            if (!bSent && sOutput.find("ready for the signal\n") != std::string::npos)
                bSent = kill(pid, SIGSEGV) == 0;
        });
    ASSERT_TRUE(bSent) << r.sOutput;
    ParsedRoot report;
    ASSERT_TRUE(OneReportLeft(r, Exceptions(), report));
    EXPECT_EQ(report.attrs.at("additional_info"), "SIGSEGV sent by process " + std::to_string(getpid()));
    EXPECT_EQ(report.attrs.at("code"), "0xe0000001");
    EXPECT_EQ(report.attrs.at("code_descr"), "SIGNAL_SENT");
    EXPECT_EQ(report.attrs.at("address"), "0x0000000000000000");
}

// ---- In-process parts --------------------------------------------------------------------------------

TEST(CrashHandlerNames, TheReportNameCarriesLocalDateTimeAndVersion)
{
    SYSTEMTIME st{};
    st.wYear = 2013;
    st.wMonth = 3;
    st.wDay = 3;
    st.wHour = 7;
    st.wMinute = 5;
    st.wSecond = 9;
    EXPECT_EQ(GUI::FormatExceptionReportName(st), u"GUI_exception_2013_03_03_070509_1.6.2.3178.xml");
    EXPECT_TRUE(IsReportName("GUI_exception_2013_03_03_070509_1.6.2.3178.xml"));
    EXPECT_TRUE(IsReportName("GUI_exception_2013_03_03_070509_1.6.2.3178_2.xml"));
    EXPECT_FALSE(IsReportName("GUI_exception_2013_03_03_07059_1.6.2.3178.xml"));
    EXPECT_FALSE(IsReportName("GUI_exception_2013_03_03_070509_1.6.2.3178_.xml"));
    st = SYSTEMTIME{};
    st.wYear = 987;
    st.wMonth = 12;
    st.wDay = 31;
    st.wHour = 23;
    st.wMinute = 59;
    st.wSecond = 58;
    EXPECT_EQ(GUI::FormatExceptionReportName(st), u"GUI_exception_0987_12_31_235958_1.6.2.3178.xml");
}

TEST(CrashHandlerArguments, SecretArgumentsAreTheTwoSecretSwitches)
{
    const struct
    {
        const char16_t* pszArg;
        bool bSecret;
    } cases[] = {
        {u"/password:x", true},     {u"/PASSWORD:x y", true}, {u"/kioskpin:1", true}, {u"/KioskPin", true},
        {u"/user:password", false}, {u"password:x", false},   {u"/passwordx:1", false}, {u"/", false},
        {u"10.0.0.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GUI::IsSecretArgument(c.pszArg), c.bSecret) << Core_Utf16ToUtf8(c.pszArg);
}

TEST(CrashHandlerArguments, InheritedArgumentsAreReadOnceAndForgotten)
{
    std::vector<tstring> args{u"/user:a"};
    unsetenv(GUI::GUI_SECRET_FD_VARIABLE);
    EXPECT_TRUE(GUI::TakeInheritedArguments(args));
    EXPECT_EQ(args.size(), 1u);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char bytes[] = "/password:a b\0/kioskpin:\xC3\xA9\0";
    ASSERT_EQ(write(fds[1], bytes, sizeof(bytes) - 1), static_cast<ssize_t>(sizeof(bytes) - 1));
    close(fds[1]);
    setenv(GUI::GUI_SECRET_FD_VARIABLE, std::to_string(fds[0]).c_str(), 1);
    EXPECT_TRUE(GUI::TakeInheritedArguments(args));
    EXPECT_EQ(args, (std::vector<tstring>{u"/user:a", u"/password:a b", u"/kioskpin:\u00E9"}));
    EXPECT_EQ(getenv(GUI::GUI_SECRET_FD_VARIABLE), nullptr);
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1); // closed

    for (const char* pszBad : {"x", "1", "99999", "12abc"})
    {
        setenv(GUI::GUI_SECRET_FD_VARIABLE, pszBad, 1);
        EXPECT_FALSE(GUI::TakeInheritedArguments(args)) << pszBad;
        EXPECT_EQ(args.size(), 3u);
    }
}

TEST_F(CrashHandlerTest, TheExceptionsFolderIsMadeWhereTheSettingsSay)
{
    const mode_t nUmask = umask(022);
    setenv("XDG_STATE_HOME", (m_sDir + "/state").c_str(), 1);
    GUI::InstallCrashHandler(nullptr);
    EXPECT_EQ(Core_Utf16ToUtf8(GUI::GetExceptionsDirectory()), Exceptions());
    Core_CStringLogStream log(0, u"");
    GUI::CSettings settings;
    EXPECT_TRUE(GUI::CreateExceptionsDirectory(&settings, &log));
    EXPECT_TRUE(std::filesystem::is_directory(Exceptions()));
    EXPECT_EQ(ModeOf(Exceptions()), 0700u);
    EXPECT_EQ(ModeOf(m_sDir + "/state/tarvo-gui"), 0700u);
    // The default folder left open by an earlier version is closed at the next start.
    ASSERT_EQ(chmod(Exceptions().c_str(), 0755), 0);
    GUI::InstallCrashHandler(nullptr);
    EXPECT_EQ(ModeOf(Exceptions()), 0700u);

    settings.ParseArguments({Core_Utf8ToUtf16("/exceptionsdir:" + m_sDir + "/a/b")}, nullptr);
    EXPECT_TRUE(GUI::CreateExceptionsDirectory(&settings, &log));
    EXPECT_TRUE(std::filesystem::is_directory(m_sDir + "/a/b"));
    EXPECT_EQ(ModeOf(m_sDir + "/a"), 0700u);
    EXPECT_EQ(ModeOf(m_sDir + "/a/b"), 0700u);
    // A folder the operator chose and made is left as it is.
    ASSERT_EQ(mkdir((m_sDir + "/chosen").c_str(), 0750), 0);
    settings.ParseArguments({Core_Utf8ToUtf16("/exceptionsdir:" + m_sDir + "/chosen")}, nullptr);
    EXPECT_TRUE(GUI::CreateExceptionsDirectory(&settings, &log));
    EXPECT_EQ(ModeOf(m_sDir + "/chosen"), 0750u);
    settings.ParseArguments({Core_Utf8ToUtf16("/exceptionsdir:" + m_sDir + "/a/b")}, nullptr);
    EXPECT_TRUE(GUI::CreateExceptionsDirectory(&settings, &log));
    umask(nUmask);
    EXPECT_EQ(Core_Utf16ToUtf8(GUI::GetExceptionsDirectory()), m_sDir + "/a/b");
    EXPECT_TRUE(log.GetText().empty());

    // A folder that cannot be made is an error and leaves the folder as it was.
    std::ofstream(m_sDir + "/file") << "x";
    settings.ParseArguments({Core_Utf8ToUtf16("/exceptionsdir:" + m_sDir + "/file/sub")}, nullptr);
    EXPECT_FALSE(GUI::CreateExceptionsDirectory(&settings, &log));
    EXPECT_EQ(log.GetText().find(u"Unable to create exceptions-directory (error: "), 0u);
    EXPECT_EQ(Core_Utf16ToUtf8(GUI::GetExceptionsDirectory()), m_sDir + "/a/b");
    GUI::LeaveMain();
}
} // namespace
