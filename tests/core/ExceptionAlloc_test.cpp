// The report of a processor fault is built without touching the heap: the fault may have struck
// inside the allocator (its lock held, its lists broken). This executable replaces malloc,
// calloc and realloc with counting forwarders, so it has a file of its own.

#include "core/CallStack.h"
#include "core/Exception.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// A sanitizer runtime owns malloc: replacing it under ThreadSanitizer crashes the runtime before
// main, even when the program only lists its tests.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVO_ALLOC_COUNTING 0
#endif
#endif
#if !defined(TARVO_ALLOC_COUNTING) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#define TARVO_ALLOC_COUNTING 0
#endif
#if !defined(TARVO_ALLOC_COUNTING)
#define TARVO_ALLOC_COUNTING 1
#endif

namespace
{
std::atomic<bool> g_bCountAllocations{false};
std::atomic<int> g_nAllocations{0};
// Strict: the first allocation ends the process with code 42 (for paths that end it themselves).
std::atomic<bool> g_bAllocationIsFatal{false};

#if TARVO_ALLOC_COUNTING
void CountAllocation()
{
    if (!g_bCountAllocations.load(std::memory_order_relaxed))
        return;
    g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    if (g_bAllocationIsFatal.load(std::memory_order_relaxed))
    {
        static const char s_msg[] = "allocation after the fault\n";
        ssize_t n = write(2, s_msg, sizeof(s_msg) - 1);
        (void)n;
        _exit(42);
    }
}
#endif
} // namespace

#if TARVO_ALLOC_COUNTING
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

extern "C" void* malloc(size_t n)
{
    CountAllocation();
    return __libc_malloc(n);
}

extern "C" void* calloc(size_t n, size_t m)
{
    CountAllocation();
    return __libc_calloc(n, m);
}

extern "C" void* realloc(void* p, size_t n)
{
    CountAllocation();
    return __libc_realloc(p, n);
}
#endif

volatile uintptr_t g_nAllocTestBadAddress = 0x10;

namespace report_probe
{
// Non-static and never inlined, so the report can name it; in a namespace so that the name
// must be taken apart to read it.
__attribute__((noinline, no_sanitize("undefined", "address"))) uint32_t FaultWithoutHeap(void*)
{
    return static_cast<uint32_t>(*reinterpret_cast<volatile int*>(g_nAllocTestBadAddress));
}
} // namespace report_probe

namespace
{
char16_t g_szReport[1024];

// Counts from its first instruction: everything the guard and the report do after the fault.
void CountingCallback(Core_CExceptionInfo* pInfo, uintptr_t)
{
    g_nAllocations.store(0);
    g_bCountAllocations.store(true);
    const CORE_RESULT r = pInfo->WriteXmlFile(g_szReport);
    g_bCountAllocations.store(false);
    const int n = g_nAllocations.load();
    _exit(r != CORE_RESULT_OK ? 9 : n == 0 ? 0 : 10 + (n > 100 ? 100 : n));
}

std::string ReadAll(const std::string& sPath)
{
    std::string s;
    const int fd = open(sPath.c_str(), O_RDONLY);
    if (fd < 0)
        return s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        s.append(buf, static_cast<size_t>(n));
    close(fd);
    return s;
}
} // namespace

TEST(ExceptionReportDeathTest, FaultReportAllocatesNothingAndStillNamesTheFunction)
{
#if !TARVO_ALLOC_COUNTING
    GTEST_SKIP() << "the sanitizer runtime owns malloc, so allocations cannot be counted";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The re-executed child must find the parent's folder: it is handed down in the environment.
    std::string sDir;
    if (const char* p = getenv("TARVO_EXCALLOC_TEST_DIR"))
        sDir = p;
    else
    {
        sDir = Test_MakeTempDir("tarvo_excalloc_XXXXXX");
        ASSERT_FALSE(sDir.empty());
        setenv("TARVO_EXCALLOC_TEST_DIR", sDir.c_str(), 1);
    }
    const std::string sReport = sDir + "/report.xml";
    for (size_t i = 0; i <= sReport.size(); ++i)
        g_szReport[i] = static_cast<char16_t>(sReport.c_str()[i]);

    EXPECT_EXIT(
        {
            Core_SetExceptionCallback(CountingCallback, 0);
            Core_CallProtected(report_probe::FaultWithoutHeap, nullptr, u"alloc probe");
            _exit(7);
        },
        ::testing::ExitedWithCode(0), "");

    unsetenv("TARVO_EXCALLOC_TEST_DIR");
    const std::string sXml = ReadAll(sReport);
    EXPECT_NE(sXml.find("<callstack>"), std::string::npos) << sXml;
    // The first frame is the faulting function, its name taken apart without the heap.
    EXPECT_NE(sXml.find("sym=\"report_probe::FaultWithoutHeap"), std::string::npos) << sXml.substr(0, 3000);
    unlink(sReport.c_str());
    rmdir(sDir.c_str());
}

namespace
{
// A crash handler that gives up with a fatal error of its own, as an application's may.
void FatalErrorCallback(Core_CExceptionInfo*, uintptr_t)
{
    g_bAllocationIsFatal.store(true);
    g_bCountAllocations.store(true);
    Core_FatalError(CORE_EXCEPTION_ACCESS_VIOLATION, u"handler gave up \u00FC");
}
} // namespace

TEST(ExceptionReportDeathTest, FatalErrorInsideTheFaultCallbackAllocatesNothing)
{
#if !TARVO_ALLOC_COUNTING
    GTEST_SKIP() << "the sanitizer runtime owns malloc, so allocations cannot be counted";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text still reaches standard error (as UTF-8), and the process ends with code 1.
    EXPECT_EXIT(
        {
            Core_SetExceptionCallback(FatalErrorCallback, 0);
            Core_CallProtected(report_probe::FaultWithoutHeap, nullptr, u"alloc probe");
            _exit(7);
        },
        ::testing::ExitedWithCode(1), "handler gave up \xC3\xBC");
}
