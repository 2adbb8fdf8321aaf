// The exception guard and its reports. The fatal cases run in a forked, re-executed child
// (death tests); the parent then reads the report the child's callback wrote.

#include "core/CallStack.h"
#include "core/Exception.h"
#include "core/Stream.h"
#include "core/Thread.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <stdexcept>
#include <sys/mman.h>
#include <string>
#include <unistd.h>
#include <vector>

// ---- Faulting routines: non-static and never inlined, so the report can name them -------------

volatile uintptr_t g_nBadAddress = 0;
volatile int g_nZero = 0;
volatile int g_nRecursionLimit = 0; // 0: no limit

__attribute__((noinline, no_sanitize("undefined", "address"))) uint32_t FaultNullDereference(void*)
{
    volatile int* p = reinterpret_cast<volatile int*>(g_nBadAddress);
    return static_cast<uint32_t>(*p);
}

__attribute__((noinline, no_sanitize("undefined", "address"))) uint32_t FaultWriteAddress(void*)
{
    volatile int* p = reinterpret_cast<volatile int*>(g_nBadAddress);
    *p = 1;
    return 0;
}

__attribute__((noinline, no_sanitize("undefined"))) uint32_t FaultDivideByZero(void*)
{
    return static_cast<uint32_t>(100 / g_nZero);
}

__attribute__((noinline)) uint32_t FaultRecurse(void* pDepth)
{
    volatile char pad[512];
    const uintptr_t nDepth = reinterpret_cast<uintptr_t>(pDepth);
    pad[0] = static_cast<char>(nDepth);
    if (g_nRecursionLimit && nDepth > static_cast<uintptr_t>(g_nRecursionLimit))
        return pad[0];
    return FaultRecurse(reinterpret_cast<void*>(nDepth + 1)) + pad[nDepth % 512];
}

__attribute__((noinline)) uint32_t FaultThrow(void*)
{
    throw std::runtime_error("bad \"input\" & <more>");
}

__attribute__((noinline)) uint32_t FaultThrowOther(void*)
{
    throw 42;
}

__attribute__((noinline)) uint32_t FaultAbort(void*)
{
    abort();
}

__attribute__((noinline, no_sanitize("undefined", "address"))) uint32_t FaultBusError(void*)
{
    // A page of a file that has no byte there.
    const int fd = memfd_create("empty", 0);
    void* p = fd >= 0 ? mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (p == MAP_FAILED)
        _exit(9);
    return static_cast<uint32_t>(*static_cast<volatile char*>(p));
}

__attribute__((noinline)) uint32_t FaultIllegalInstruction(void*)
{
    __builtin_trap();
}

// The signal the routines below send.
volatile int g_nSendSignal = 0;

// Another process sends the signal (kill) and the routine waits for it.
// The sender waits until this process is past its fork: a signal taken inside fork finds
// ThreadSanitizer's fork wrapper holding the sanitizer's own locks, and the handler's exit,
// which under the sanitizer takes one of them, then waits for ever.
__attribute__((noinline)) uint32_t SendSignalFromAnotherProcess(void*)
{
    const pid_t self = getpid();
    int go[2];
    if (pipe(go) != 0)
        _exit(9);
    const pid_t sender = fork();
    if (sender < 0)
        _exit(9);
    if (sender == 0)
    {
        // Raw system calls: in the child of a fork the sanitizers' wrappers of kill and _exit may
        // wait on a lock that one of their threads held at the fork and that never comes along
        // (seen under ThreadSanitizer on a busy machine: the sender hung, and the test with it).
        syscall(SYS_close, go[1]);
        char c = 0;
        // Nothing read: the parent has ended without a word, and there is nobody to signal.
        if (syscall(SYS_read, go[0], &c, 1) == 1)
            syscall(SYS_kill, self, g_nSendSignal);
        syscall(SYS_exit_group, 0);
    }
    close(go[0]);
    const char c = 'g';
    if (write(go[1], &c, 1) != 1)
        _exit(9);
    for (;;)
        pause();
}

// The thread sends the signal to itself (raise, a tgkill).
__attribute__((noinline)) uint32_t RaiseSignal(void*)
{
    raise(g_nSendSignal);
    for (;;)
        pause();
}

namespace
{
// ---- expat, loaded at run time (the core tests do not link it) ---------------------------------

struct Expat
{
    typedef void* (*Create)(const char*);
    typedef int (*Parse)(void*, const char*, int, int);
    typedef void (*Free)(void*);
    typedef void (*SetUserData)(void*, void*);
    typedef void (*StartHandler)(void*, const char*, const char**);
    typedef void (*EndHandler)(void*, const char*);
    typedef void (*SetElementHandler)(void*, StartHandler, EndHandler);

    void* m_hLib = dlopen("libexpat.so.1", RTLD_NOW);
    Create m_pCreate = m_hLib ? reinterpret_cast<Create>(dlsym(m_hLib, "XML_ParserCreate")) : nullptr;
    Parse m_pParse = m_hLib ? reinterpret_cast<Parse>(dlsym(m_hLib, "XML_Parse")) : nullptr;
    Free m_pFree = m_hLib ? reinterpret_cast<Free>(dlsym(m_hLib, "XML_ParserFree")) : nullptr;
    SetUserData m_pSetUserData =
        m_hLib ? reinterpret_cast<SetUserData>(dlsym(m_hLib, "XML_SetUserData")) : nullptr;
    SetElementHandler m_pSetHandler =
        m_hLib ? reinterpret_cast<SetElementHandler>(dlsym(m_hLib, "XML_SetElementHandler")) : nullptr;
};

struct ParsedReport
{
    bool m_bWellFormed = false;
    std::string m_sRoot;
    std::map<std::string, std::string> m_RootAttrs;
    int m_nCallstacks = 0;
    std::vector<std::map<std::string, std::string>> m_Frames;
};

void OnStart(void* pUser, const char* pszName, const char** ppAttrs)
{
    ParsedReport* r = static_cast<ParsedReport*>(pUser);
    std::map<std::string, std::string> attrs;
    for (int i = 0; ppAttrs[i]; i += 2)
        attrs[ppAttrs[i]] = ppAttrs[i + 1];
    if (r->m_sRoot.empty())
    {
        r->m_sRoot = pszName;
        r->m_RootAttrs = attrs;
    }
    else if (strcmp(pszName, "callstack") == 0)
        ++r->m_nCallstacks;
    else if (strcmp(pszName, "addr") == 0)
        r->m_Frames.push_back(attrs);
}
void OnEnd(void*, const char*) {}

ParsedReport ParseReport(const std::string& sXml)
{
    static Expat expat;
    ParsedReport r;
    if (!expat.m_pCreate || !expat.m_pParse || !expat.m_pFree || !expat.m_pSetHandler ||
        !expat.m_pSetUserData)
    {
        ADD_FAILURE() << "libexpat.so.1 could not be loaded";
        return r;
    }
    void* p = expat.m_pCreate(nullptr);
    expat.m_pSetUserData(p, &r);
    expat.m_pSetHandler(p, OnStart, OnEnd);
    r.m_bWellFormed = expat.m_pParse(p, sXml.data(), static_cast<int>(sXml.size()), 1) == 1;
    expat.m_pFree(p);
    return r;
}

bool AnyFrameNames(const ParsedReport& r, const char* pszName)
{
    for (const auto& f : r.m_Frames)
    {
        auto it = f.find("sym");
        if (it != f.end() && it->second.find(pszName) != std::string::npos)
            return true;
    }
    return false;
}

// ---- A folder shared by the parent and its re-executed death-test child ------------------------

std::string SharedTempFolder()
{
    // The child re-runs the test body from the start: it must find the parent's folder, which
    // the parent hands down in the environment.
    if (const char* p = getenv("TARVO_EXCEPTION_TEST_DIR"))
        return p;
    const std::string sDir = Test_MakeTempDir("tarvo_exc_XXXXXX");
    if (!sDir.empty())
        setenv("TARVO_EXCEPTION_TEST_DIR", sDir.c_str(), 1);
    return sDir;
}

struct CrashPaths
{
    char16_t m_szReport[1024];
    char m_szMarker[1024];
};
CrashPaths g_Paths;

// The test callback: write the report and note each call in the marker file. It returns, so the
// guard itself must end the process.
void WriteReportCallback(Core_CExceptionInfo* pInfo, uintptr_t nContext)
{
    CrashPaths* p = reinterpret_cast<CrashPaths*>(nContext);
    pInfo->WriteXmlFile(p->m_szReport);
    int fd = open(p->m_szMarker, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0)
    {
        ssize_t n = write(fd, "x", 1);
        (void)n;
        close(fd);
    }
}

class ExceptionDeathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_sDir = SharedTempFolder();
        ASSERT_FALSE(m_sDir.empty());
        m_sReport = m_sDir + "/report.xml";
        m_sMarker = m_sDir + "/marker";
        std::u16string w(m_sReport.begin(), m_sReport.end());
        memcpy(g_Paths.m_szReport, w.c_str(), (w.size() + 1) * sizeof(char16_t));
        strcpy(g_Paths.m_szMarker, m_sMarker.c_str());
    }
    void TearDown() override
    {
        unsetenv("TARVO_EXCEPTION_TEST_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_sDir, ec);
    }
    // Runs the routine guarded in a child and checks the common outcome: the callback ran once,
    // the process ended with code 1, and the report is well-formed XML.
    ParsedReport RunChild(Core_ProtectedRoutine pRoutine, void* pParam)
    {
        EXPECT_EXIT(
            {
                Core_SetExceptionCallback(WriteReportCallback, reinterpret_cast<uintptr_t>(&g_Paths));
                Core_CallProtected(pRoutine, pParam, u"worker \"A\" & <B>");
                _exit(7); // not reached
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(Test_ReadFile(m_sMarker), "x") << "the callback must run exactly once";
        const std::string sXml = Test_ReadFile(m_sReport);
        ParsedReport r = ParseReport(sXml);
        EXPECT_TRUE(r.m_bWellFormed) << sXml;
        EXPECT_EQ(r.m_sRoot, "exception_info");
        EXPECT_EQ(r.m_nCallstacks, 1) << sXml;
        EXPECT_EQ(r.m_RootAttrs["thread_descr"], "worker \"A\" & <B>");
        m_sXml = sXml;
        return r;
    }

    std::string m_sDir, m_sReport, m_sMarker, m_sXml;
};

TEST_F(ExceptionDeathTest, NullDereferenceIsAnAccessViolationNamingTheFunction)
{
    g_nBadAddress = 0x10;
    ParsedReport r = RunChild(FaultNullDereference, nullptr);
    EXPECT_EQ(r.m_RootAttrs["code"], "0xc0000005");
    EXPECT_EQ(r.m_RootAttrs["code_descr"], "ACCESS_VIOLATION");
    EXPECT_EQ(r.m_RootAttrs["additional_info"], "reading at address 0x0000000000000010");
    ASSERT_FALSE(r.m_Frames.empty());
    EXPECT_NE(r.m_Frames[0]["sym"].find("FaultNullDereference"), std::string::npos) << m_sXml;
    // The faulting pc is the report's address and the first frame.
    EXPECT_EQ(r.m_RootAttrs["address"].size(), 18u);
    EXPECT_EQ(r.m_Frames[0]["val"].size(), 18u);
}

TEST_F(ExceptionDeathTest, WriteToBadAddressSaysWriting)
{
    g_nBadAddress = 0x10;
    ParsedReport r = RunChild(FaultWriteAddress, nullptr);
    EXPECT_EQ(r.m_RootAttrs["additional_info"], "writing at address 0x0000000000000010");
    EXPECT_TRUE(AnyFrameNames(r, "FaultWriteAddress")) << m_sXml;
}

TEST_F(ExceptionDeathTest, DivisionByZero)
{
    ParsedReport r = RunChild(FaultDivideByZero, nullptr);
    EXPECT_EQ(r.m_RootAttrs["code"], "0xc0000094");
    EXPECT_EQ(r.m_RootAttrs["code_descr"], "INT_DIVIDE_BY_ZERO");
    EXPECT_EQ(r.m_RootAttrs["additional_info"], "");
    ASSERT_FALSE(r.m_Frames.empty());
    EXPECT_NE(r.m_Frames[0]["sym"].find("FaultDivideByZero"), std::string::npos) << m_sXml;
}

TEST_F(ExceptionDeathTest, StackOverflowIsReportedFromTheAlternateStack)
{
    g_nRecursionLimit = 0;
    ParsedReport r = RunChild(FaultRecurse, nullptr);
    EXPECT_EQ(r.m_RootAttrs["code"], "0xc00000fd");
    EXPECT_EQ(r.m_RootAttrs["code_descr"], "STACK_OVERFLOW");
    ASSERT_FALSE(r.m_Frames.empty());
    // The overflow strikes in the recursion, or, in a sanitizer's build, in the sanitizer's
    // check of one of its stores: the recursion is then the frame below.
    size_t nFirst = 0;
    while (nFirst + 1 < r.m_Frames.size() && r.m_Frames[nFirst]["sym"].rfind("__tsan_", 0) == 0)
        ++nFirst;
    EXPECT_NE(r.m_Frames[nFirst]["sym"].find("FaultRecurse"), std::string::npos) << m_sXml.substr(0, 2000);
    EXPECT_LE(r.m_Frames.size(), static_cast<size_t>(CORE_CALLSTACK_MAX_FRAMES));
}

TEST_F(ExceptionDeathTest, UncaughtStdExceptionBecomesCppExceptionReport)
{
    ParsedReport r = RunChild(FaultThrow, nullptr);
    EXPECT_EQ(r.m_RootAttrs["code"], "0xe06d7363");
    EXPECT_EQ(r.m_RootAttrs["code_descr"], "C++ exception");
    EXPECT_EQ(r.m_RootAttrs["additional_info"], "bad \"input\" & <more>");
    EXPECT_EQ(r.m_RootAttrs["address"], "0x0000000000000000");
    // The stack is the one the exception was thrown with: the thrower first, then the guard that
    // ran it, although both frames are unwound by the time the guard catches.
    ASSERT_FALSE(r.m_Frames.empty()) << m_sXml;
    EXPECT_NE(r.m_Frames[0]["sym"].find("FaultThrow"), std::string::npos) << m_sXml;
    EXPECT_TRUE(AnyFrameNames(r, "Core_CallProtected")) << m_sXml;
}

TEST_F(ExceptionDeathTest, NonStdExceptionIsReportedToo)
{
    ParsedReport r = RunChild(FaultThrowOther, nullptr);
    EXPECT_EQ(r.m_RootAttrs["code"], "0xe06d7363");
    ASSERT_FALSE(r.m_Frames.empty()) << m_sXml;
    EXPECT_NE(r.m_Frames[0]["sym"].find("FaultThrowOther"), std::string::npos) << m_sXml;
}

TEST_F(ExceptionDeathTest, AbortIsReported)
{
    ParsedReport r = RunChild(FaultAbort, nullptr);
    EXPECT_EQ(r.m_RootAttrs["code"], "0xc0000409");
    EXPECT_EQ(r.m_RootAttrs["code_descr"], "ABORT");
    EXPECT_EQ(r.m_RootAttrs["additional_info"], "The process aborted (SIGABRT)");
    EXPECT_TRUE(AnyFrameNames(r, "FaultAbort")) << m_sXml;
}

// A fault signal is reported as what it was: raised by a fault, the fault's code and the
// faulting instruction; sent by another process (kill) or by the program itself (raise,
// tgkill), a sent signal with its sender and no address, whatever the signal's si_code would
// mean for a fault.
TEST_F(ExceptionDeathTest, AFaultSignalIsReportedAsTheFaultOrAsSentWithItsSender)
{
    const struct
    {
        int m_nSignal;
        const char* m_pszName;
        Core_ProtectedRoutine m_pFault;
        const char* m_pszFaultCode;
        const char* m_pszFaultName;
    } signals[] = {
        {SIGSEGV, "SIGSEGV", FaultNullDereference, "0xc0000005", "ACCESS_VIOLATION"},
        {SIGBUS, "SIGBUS", FaultBusError, "0xc0000006", "IN_PAGE_ERROR"},
        {SIGFPE, "SIGFPE", FaultDivideByZero, "0xc0000094", "INT_DIVIDE_BY_ZERO"},
        {SIGILL, "SIGILL", FaultIllegalInstruction, "0xc000001d", "ILLEGAL_INSTRUCTION"},
    };
    enum
    {
        FAULT,
        KILL,
        RAISE
    };
    const char* const ways[] = {"raised by a fault", "sent by another process", "sent by the thread itself"};
    const std::string sNoAddress = "0x0000000000000000";
    for (const auto& sig : signals)
    {
        for (int nWay : {FAULT, KILL, RAISE})
        {
            SCOPED_TRACE(std::string(sig.m_pszName) + " " + ways[nWay]);
#if !defined(__x86_64__) && !defined(__i386__)
            // Elsewhere a trap instruction raises SIGTRAP, not SIGILL.
            if (sig.m_nSignal == SIGILL && nWay == FAULT)
                continue;
#endif
            std::remove(m_sMarker.c_str());
            std::remove(m_sReport.c_str());
            g_nBadAddress = 0x10;
            g_nSendSignal = sig.m_nSignal;
            const ParsedReport r = RunChild(nWay == FAULT  ? sig.m_pFault
                                            : nWay == KILL ? SendSignalFromAnotherProcess
                                                           : RaiseSignal,
                                            nullptr);
            auto attr = [&](const char* pszName) {
                const auto it = r.m_RootAttrs.find(pszName);
                return it == r.m_RootAttrs.end() ? std::string() : it->second;
            };
            const std::string sInfo = attr("additional_info");
            if (nWay == FAULT)
            {
                EXPECT_EQ(attr("code"), sig.m_pszFaultCode) << m_sXml;
                EXPECT_EQ(attr("code_descr"), sig.m_pszFaultName) << m_sXml;
                EXPECT_NE(attr("address"), sNoAddress) << m_sXml;
                EXPECT_EQ(sInfo.find(sig.m_pszName), std::string::npos) << m_sXml;
                continue;
            }
            EXPECT_EQ(attr("code"), "0xe0000001") << m_sXml;
            EXPECT_EQ(attr("code_descr"), "SIGNAL_SENT") << m_sXml;
            EXPECT_EQ(attr("address"), sNoAddress) << m_sXml;
            if (nWay == RAISE)
                EXPECT_EQ(sInfo, std::string(sig.m_pszName) + " raised by the process itself") << m_sXml;
            else
            {
                // No ASSERT in this loop: the death test's child runs the cases before its own
                // again, and an early return there would end it with the expected exit code.
                const std::string sPrefix = std::string(sig.m_pszName) + " sent by process ";
                EXPECT_EQ(sInfo.rfind(sPrefix, 0), 0u) << m_sXml;
                const std::string sPid = sInfo.size() > sPrefix.size() ? sInfo.substr(sPrefix.size()) : "";
                EXPECT_TRUE(!sPid.empty() && sPid.find_first_not_of("0123456789") == std::string::npos) << m_sXml;
                EXPECT_NE(sPid, std::to_string(getpid())) << m_sXml;
            }
        }
    }
}

// A fault inside the callback must not recurse into it: the process ends at once with code 1.
void CrashingCallback(Core_CExceptionInfo* pInfo, uintptr_t nContext)
{
    WriteReportCallback(pInfo, nContext);
    FaultNullDereference(nullptr);
}

TEST_F(ExceptionDeathTest, FaultInsideTheCallbackEndsTheProcess)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's signal handling takes the second fault and kills the child with SIGSEGV "
                    "before the guard can end it";
#endif
    g_nBadAddress = 0x20;
    EXPECT_EXIT(
        {
            Core_SetExceptionCallback(CrashingCallback, reinterpret_cast<uintptr_t>(&g_Paths));
            Core_CallProtected(FaultNullDereference, nullptr, u"x");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(Test_ReadFile(m_sMarker), "x");
}

// A fatal error raised from the callback does not call it again.
void FatalInCallback(Core_CExceptionInfo* pInfo, uintptr_t nContext)
{
    WriteReportCallback(pInfo, nContext);
    Core_FatalError(CORE_EXCEPTION_NONCONTINUABLE, u"again");
}

TEST_F(ExceptionDeathTest, FatalErrorReportsOnceAndExitsWithOne)
{
    EXPECT_EXIT(
        {
            Core_RegisterMainThread();
            Core_SetCurrentThreadDescription(u"busy");
            Core_SetExceptionCallback(FatalInCallback, reinterpret_cast<uintptr_t>(&g_Paths));
            Core_FatalError(CORE_EXCEPTION_NONCONTINUABLE, u"Unexpected exit");
        },
        ::testing::ExitedWithCode(1), "again");
    EXPECT_EQ(Test_ReadFile(m_sMarker), "x");
    ParsedReport r = ParseReport(Test_ReadFile(m_sReport));
    EXPECT_TRUE(r.m_bWellFormed);
    EXPECT_EQ(r.m_RootAttrs["thread_descr"], "main - busy");
    EXPECT_EQ(r.m_RootAttrs["code"], "0xc0000025");
    EXPECT_EQ(r.m_RootAttrs["additional_info"], "Unexpected exit");
    EXPECT_EQ(r.m_nCallstacks, 1);
}

// A fault in the callback of a fatal error, and a fatal error in the callback of a fault: one
// report each, and the process ends with 1 at once instead of waiting for itself.
void FaultingCallback(Core_CExceptionInfo* pInfo, uintptr_t nContext)
{
    WriteReportCallback(pInfo, nContext);
    g_nBadAddress = 0x30;
    FaultNullDereference(nullptr);
}

TEST_F(ExceptionDeathTest, SecondFailureWhileReportingEndsAtOnce)
{
    EXPECT_EXIT(
        {
            Core_SetExceptionCallback(FaultingCallback, reinterpret_cast<uintptr_t>(&g_Paths));
            Core_CallProtected(FaultThrow, nullptr, u"x");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(Test_ReadFile(m_sMarker), "x");
    std::filesystem::remove(m_sMarker);

    g_nBadAddress = 0x10;
    EXPECT_EXIT(
        {
            Core_SetExceptionCallback(FatalInCallback, reinterpret_cast<uintptr_t>(&g_Paths));
            Core_CallProtected(FaultNullDereference, nullptr, u"x");
        },
        ::testing::ExitedWithCode(1), "again");
    EXPECT_EQ(Test_ReadFile(m_sMarker), "x");
}

// The thread's description is only a mark: a description that happens to begin with the mark
// does not silence the report.
TEST_F(ExceptionDeathTest, DescriptionMarkDoesNotSilenceTheReport)
{
    EXPECT_EXIT(
        {
            Core_RegisterMainThread();
            Core_SetCurrentThreadDescription(u"EXCEPTION: earlier");
            Core_SetExceptionCallback(WriteReportCallback, reinterpret_cast<uintptr_t>(&g_Paths));
            Core_FatalError(CORE_EXCEPTION_NONCONTINUABLE, u"now");
        },
        ::testing::ExitedWithCode(1), "now");
    EXPECT_EQ(Test_ReadFile(m_sMarker), "x");
    ParsedReport r = ParseReport(Test_ReadFile(m_sReport));
    EXPECT_EQ(r.m_RootAttrs["thread_descr"], "main - EXCEPTION: earlier");
}

TEST_F(ExceptionDeathTest, TerminateOutsideAGuardIsReported)
{
    EXPECT_EXIT(
        {
            Core_InstallExceptionHandlers();
            Core_SetExceptionCallback(WriteReportCallback, reinterpret_cast<uintptr_t>(&g_Paths));
            std::terminate();
        },
        ::testing::ExitedWithCode(1), "Terminate called");
    EXPECT_EQ(Test_ReadFile(m_sMarker), "x");
    ParsedReport r = ParseReport(Test_ReadFile(m_sReport));
    EXPECT_TRUE(r.m_bWellFormed);
    EXPECT_EQ(r.m_RootAttrs["code"], "0xe06d7363");
}

TEST_F(ExceptionDeathTest, FaultOnANamedThreadCarriesItsName)
{
    g_nBadAddress = 0x10;
    EXPECT_EXIT(
        {
            Core_SetExceptionCallback(WriteReportCallback, reinterpret_cast<uintptr_t>(&g_Paths));
            Core_HTHREAD h =
                Core_CreateThread(nullptr, 0, FaultNullDereference, nullptr, 0, nullptr, u"Crasher", 0);
            Core_WaitForThread(h, CORE_INFINITE);
            _exit(7);
        },
        ::testing::ExitedWithCode(1), "");
    ParsedReport r = ParseReport(Test_ReadFile(m_sReport));
    EXPECT_TRUE(r.m_bWellFormed);
    EXPECT_EQ(r.m_RootAttrs["thread_descr"], "Crasher");
    EXPECT_TRUE(AnyFrameNames(r, "FaultNullDereference"));
}

// Threads started without the program's thread layer, as a library starts its own.
void* LibraryThreadWaiting(void*)
{
    pthread_setname_np(pthread_self(), "lib worker");
    for (;;)
        pause();
}

void* LibraryThreadFaulting(void*)
{
    pthread_setname_np(pthread_self(), "lib worker");
    FaultNullDereference(nullptr);
    return nullptr;
}

// A thread a library started (the font matcher's, the window system's) runs no guard. A fault
// there, or a signal sent to the process that the kernel hands to it, died by the signal's
// default action: no report, and no restart of a panel nobody watches.
TEST_F(ExceptionDeathTest, AThreadTheProgramDidNotStartIsReportedByItsName)
{
    const struct
    {
        const char* m_pszName;
        bool m_bSent;
        const char* m_pszInfo;
    } cases[] = {
        {"fault", false, "reading at address 0x0000000000000010"},
        {"signal sent to the thread", true, "SIGSEGV raised by the process itself"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        std::remove(m_sMarker.c_str());
        g_nBadAddress = 0x10;
        const bool bSent = c.m_bSent;
        EXPECT_EXIT(
            {
                Core_InstallExceptionHandlers();
                Core_SetExceptionCallback(WriteReportCallback, reinterpret_cast<uintptr_t>(&g_Paths));
                pthread_t thread;
                const int nCreated = pthread_create(&thread, nullptr, bSent ? LibraryThreadWaiting : LibraryThreadFaulting,
                                                    nullptr);
                if (nCreated != 0)
                    _exit(8);
                if (bSent)
                {
                    // Let it name itself first.
                    usleep(50 * 1000);
                    pthread_kill(thread, SIGSEGV);
                }
                pthread_join(thread, nullptr);
                _exit(7);
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(Test_ReadFile(m_sMarker), "x");
        const std::string sXml = Test_ReadFile(m_sReport);
        ParsedReport r = ParseReport(sXml);
        EXPECT_TRUE(r.m_bWellFormed) << sXml;
        EXPECT_EQ(r.m_RootAttrs["thread_descr"], "lib worker");
        EXPECT_EQ(r.m_RootAttrs["additional_info"].rfind(c.m_pszInfo, 0), 0u) << sXml;
    }
}

TEST_F(ExceptionDeathTest, WithoutCallbackTheFaultKillsByItsSignal)
{
    g_nBadAddress = 0x10;
    EXPECT_EXIT(
        {
            Core_ClearExceptionCallback();
            Core_CallProtected(FaultNullDereference, nullptr, u"x");
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

// ---- In-process behaviour ----------------------------------------------------------------------

TEST(ExceptionCodeNames, Table)
{
    const struct
    {
        uint32_t code;
        const char16_t* name;
    } cases[] = {
        {0xC0000005u, u"ACCESS_VIOLATION"},
        {0xC00000FDu, u"STACK_OVERFLOW"},
        {0xE06D7363u, u"C++ exception"},
        {0x80000001u, u"CORRUPT_MEMORY"},
        {0xC0000096u, u"PRIV_INSTRUCTION"},
        {0xE0000001u, u"SIGNAL_SENT"},
        {0xC0000409u, u"ABORT"},
        {0x12345678u, u"(unknown)"},
        {0u, u"(unknown)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(Core_GetExceptionCodeName(c.code)), c.name) << std::hex << c.code;
}

uint32_t ReturnParam(void* p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

TEST(CallProtected, ReturnsTheRoutinesResult)
{
    EXPECT_EQ(Core_CallProtected(ReturnParam, reinterpret_cast<void*>(1234), nullptr), 1234u);
}

TEST(ExceptionInfo, DescriptionIsCutAndDefaults)
{
    EXPECT_EQ(std::u16string(Core_CExceptionInfo(nullptr).GetDescription()), u"(unknown)");
    std::u16string sLong(400, u'd');
    EXPECT_EQ(std::u16string(Core_CExceptionInfo(sLong.c_str()).GetDescription()).size(), 255u);
}

TEST(ExceptionInfo, AdditionalInfoOfAccessViolation)
{
    tagCORE_EXCEPTION_RECORD rec{};
    rec.ExceptionCode = CORE_EXCEPTION_ACCESS_VIOLATION;
    rec.NumberParameters = 2;
    rec.ExceptionInformation[1] = 0x10;
    tagCORE_EXCEPTION_POINTERS ptrs{&rec, nullptr};
    Core_CExceptionInfo info(u"t");
    info.SetException(&ptrs, nullptr);
    tstring s;
    EXPECT_EQ(info.GetAdditionalInfo(s), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(s), u"reading at address 0x0000000000000010");
    rec.ExceptionInformation[0] = 1;
    info.SetException(&ptrs, nullptr);
    info.GetAdditionalInfo(s);
    EXPECT_EQ(std::u16string(s), u"writing at address 0x0000000000000010");
    info.SetException(&ptrs, u"given");
    info.GetAdditionalInfo(s);
    EXPECT_EQ(std::u16string(s), u"given");

    rec.ExceptionCode = CORE_EXCEPTION_INT_DIVIDE_BY_ZERO;
    info.SetException(&ptrs, nullptr);
    EXPECT_EQ(info.GetAdditionalInfo(s), CORE_RESULT_DOES_NOT_EXIST);
}

TEST(ExceptionInfo, LongAdditionalTextKeepsTheReportWellFormed)
{
    // A huge message full of characters that need escaping, a lone surrogate and a control byte.
    std::u16string sText;
    for (int i = 0; i < 20000; ++i)
        sText += u"<&\">";
    sText += char16_t(0xD800);
    sText += char16_t(0x0001);
    tagCORE_EXCEPTION_RECORD rec{};
    rec.ExceptionCode = CORE_EXCEPTION_CPP;
    tagCORE_EXCEPTION_POINTERS ptrs{&rec, nullptr};
    Core_CExceptionInfo info(u"a\x01"
                             u"b");
    info.SetException(&ptrs, sText.c_str());

    Core_CMemStream stream;
    ASSERT_EQ(info.WriteXml(&stream), CORE_RESULT_OK);
    stream.Rewind();
    std::string sXml;
    uint8_t chunk[4096];
    for (;;)
    {
        uint32_t n = 0;
        bool bEnd = false;
        stream.Read(chunk, sizeof(chunk), n, bEnd);
        sXml.append(reinterpret_cast<char*>(chunk), n);
        if (bEnd || n == 0)
            break;
    }
    ParsedReport r = ParseReport(sXml);
    EXPECT_TRUE(r.m_bWellFormed);
    EXPECT_EQ(r.m_nCallstacks, 1);
    EXPECT_LT(r.m_RootAttrs["additional_info"].size(), sText.size()) << "the text is capped";
    EXPECT_EQ(sXml.compare(sXml.size() - 19, 19, "</exception_info>\r\n"), 0);
    EXPECT_EQ(r.m_RootAttrs["thread_descr"], "a\xEF\xBF\xBD"
                                             "b");
}

TEST(ExceptionInfo, TinyBufferGivesNothingRatherThanBrokenXml)
{
    Core_CExceptionInfo info(u"t");
    char buf[64];
    EXPECT_EQ(info.BuildXml(buf, sizeof(buf)), 0u);
    // Without the call stack, the head and the closing tag fit in a modest buffer.
    char big[2048];
    size_t n = info.BuildXml(big, sizeof(big), false);
    ASSERT_GT(n, 0u);
    ParsedReport r = ParseReport(std::string(big, n));
    EXPECT_TRUE(r.m_bWellFormed);
    EXPECT_EQ(r.m_nCallstacks, 0);
}

TEST(ExceptionInfo, WriteXmlFileAndReportFolder)
{
    std::string sDir = SharedTempFolder();
    unsetenv("TARVO_EXCEPTION_TEST_DIR");
    ASSERT_FALSE(sDir.empty());
    Core_CExceptionInfo info(u"t");
    tagCORE_EXCEPTION_RECORD rec{};
    rec.ExceptionCode = CORE_EXCEPTION_BREAKPOINT;
    tagCORE_EXCEPTION_POINTERS ptrs{&rec, nullptr};
    info.SetException(&ptrs, nullptr);

    std::u16string sPath(sDir.begin(), sDir.end());
    sPath += u"/direct.xml";
    EXPECT_EQ(info.WriteXmlFile(sPath.c_str()), CORE_RESULT_OK);
    EXPECT_TRUE(ParseReport(Test_ReadFile(sDir + "/direct.xml")).m_bWellFormed);
    EXPECT_EQ(info.WriteXmlFile(u"/nonexistent-folder/x.xml"), CORE_RESULT_CANNOT_OPEN);
    // Either separator, as in every path of the system.
    std::u16string sBack = sPath.substr(0, sPath.size() - 11) + u"\\back.xml";
    for (char16_t& c : sBack)
        if (c == u'/')
            c = u'\\';
    EXPECT_EQ(info.WriteXmlFile(sBack.c_str()), CORE_RESULT_OK);
    EXPECT_TRUE(ParseReport(Test_ReadFile(sDir + "/back.xml")).m_bWellFormed);

    EXPECT_EQ(info.WriteXmlFileInReportFolder(u"x.xml"), CORE_RESULT_NOT_INITIALIZED);
    std::u16string sDirW(sDir.begin(), sDir.end());
    ASSERT_EQ(Core_SetExceptionReportFolder(sDirW.c_str()), CORE_RESULT_OK);
    EXPECT_EQ(info.WriteXmlFileInReportFolder(u"folder.xml"), CORE_RESULT_OK);
    EXPECT_TRUE(ParseReport(Test_ReadFile(sDir + "/folder.xml")).m_bWellFormed);
    // A name, not a path: the folder is fixed when it is prepared.
    EXPECT_EQ(info.WriteXmlFileInReportFolder(u"../escape.xml"), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(info.WriteXmlFileInReportFolder(u".."), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(info.WriteXmlFileInReportFolder(u"..\\escape.xml"), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_SetExceptionReportFolder(nullptr), CORE_RESULT_OK);

    // The plain-text form, appended twice.
    std::u16string sText(sDir.begin(), sDir.end());
    sText += u"/report.txt";
    EXPECT_EQ(info.WriteText(sText.c_str(), false), CORE_RESULT_OK);
    EXPECT_EQ(info.WriteText(sText.c_str(), true), CORE_RESULT_OK);
    const std::string s = Test_ReadFile(sDir + "/report.txt");
    EXPECT_NE(s.find("Exception code  : 0x80000003 (BREAKPOINT)\r\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Thread descr    : t\r\n"), std::string::npos);
    EXPECT_EQ(s.find("Additional info"), std::string::npos);
    EXPECT_NE(s.find("====", 10), std::string::npos);

    std::error_code ec;
    std::filesystem::remove_all(sDir, ec);
}

TEST(ExtMem, ReserveEnableAllocOwnsFree)
{
    tagCORE_EXTMEM_STATS st{};
    EXPECT_TRUE(Core_ExtMemGetStats(&st));
    if (st.m_nTotal != 0)
        GTEST_SKIP() << "the arena lasts for the process and was reserved by an earlier run";
    EXPECT_EQ(Core_ExtMemEnable(true), CORE_RESULT_NOT_INITIALIZED);
    ASSERT_EQ(Core_ExtMemReserve(4096), CORE_RESULT_OK);
    EXPECT_EQ(Core_ExtMemReserve(4096), CORE_RESULT_ALREADY_INITIALIZED);
    void* p = nullptr;
    EXPECT_FALSE(Core_ExtMemAlloc(&p, 5)) << "off until enabled";
    ASSERT_EQ(Core_ExtMemEnable(true), CORE_RESULT_OK);
    ASSERT_TRUE(Core_ExtMemAlloc(&p, 5));
    void* q = nullptr;
    ASSERT_TRUE(Core_ExtMemAlloc(&q, 4));
    EXPECT_EQ(static_cast<char*>(q) - static_cast<char*>(p), 8) << "5 bytes use 8";
    EXPECT_FALSE(Core_ExtMemAlloc(&q, 8192));
    Core_ExtMemGetStats(&st);
    EXPECT_EQ(st.m_nUsed, 12u);
    EXPECT_EQ(st.m_nTotal, 4096u);
    EXPECT_EQ(st.m_nAllocCount, 2u);
    EXPECT_EQ(st.m_nAllocBytes, 12u);
    EXPECT_TRUE(Core_ExtMemOwns(p));
    int local = 0;
    EXPECT_FALSE(Core_ExtMemOwns(&local));
    uint32_t nSize = 99;
    EXPECT_TRUE(Core_ExtMemFree(p, &nSize));
    EXPECT_EQ(nSize, 0u);
    EXPECT_FALSE(Core_ExtMemFree(&local, &nSize));
    Core_ExtMemGetStats(&st);
    EXPECT_EQ(st.m_nOwnsHits, 1u);

    // The report states the arena's free space.
    Core_CExceptionInfo info(u"t");
    char buf[2048];
    size_t n = info.BuildXml(buf, sizeof(buf), false);
    EXPECT_NE(std::string(buf, n).find("extmem_avail=\"4084\""), std::string::npos);
}
} // namespace
