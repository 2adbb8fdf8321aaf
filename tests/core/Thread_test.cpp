// Named threads: registry, kernel names, waiting, detaching and priorities.

#include "core/LogStream.h"
#include "core/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace
{
// Reads a thread's kernel name from /proc/self/task/<id>/comm; an id that is no thread of this
// process gives the empty string, because getline then reads nothing.
std::string KernelName(uint32_t nThreadId)
{
    std::ifstream f("/proc/self/task/" + std::to_string(nThreadId) + "/comm");
    std::string s;
    std::getline(f, s);
    return s;
}

// What a thread saw of itself while it ran.
struct Seen
{
    uint32_t m_nId = 0;
    bool m_bRegistered = false;
    // 128 units, so a name comes back cut to at most 127 units plus the terminator.
    char16_t m_szName[128] = {};
    std::string m_sKernelName;
    int m_nNice = 0;
};

// The thread routine: records the thread's own id, its registry entry, its kernel name and its
// nice value, then returns 77 so that the creator can check the exit code is passed through.
uint32_t Observe(void* p)
{
    Seen* s = static_cast<Seen*>(p);
    s->m_nId = Core_GetCurrentThreadId();
    s->m_bRegistered = Core_GetThreadInfo(s->m_nId, s->m_szName, 128, nullptr, 0);
    s->m_sKernelName = KernelName(s->m_nId);
    errno = 0;
    // On Linux, PRIO_PROCESS with a thread id reads the nice value of that single thread, which is
    // where a thread priority shows.
    s->m_nNice = getpriority(PRIO_PROCESS, s->m_nId);
    return 77;
}

// Runs one named thread to its end and checks what every thread owes: a handle, a finished wait,
// exit code 77, the creator's id equal to the thread's own, and no registry entry afterwards.
Seen RunNamed(const char16_t* pszName, int32_t nPriority = 0)
{
    Seen s;
    uint32_t nId = 0;
    Core_HTHREAD h = Core_CreateThread(nullptr, 0, Observe, &s, 0, &nId, pszName, nPriority);
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(Core_WaitForThread(h, CORE_INFINITE), CORE_RESULT_OK);
    uint32_t nExit = 0;
    EXPECT_TRUE(Core_GetThreadExitCode(h, &nExit));
    EXPECT_EQ(nExit, 77u);
    EXPECT_EQ(nId, s.m_nId) << "the id given to the creator is the thread's own";
    // After the routine the entry is gone.
    char16_t szName[8] = u"keep";
    EXPECT_FALSE(Core_GetThreadInfo(nId, szName, 8, nullptr, 0));
    EXPECT_EQ(std::u16string(szName), u"keep");
    Core_CloseThreadHandle(h);
    return s;
}

TEST(Thread, RunsRegisteredUnderItsNameAndReturnsTheExitCode)
{
    Seen s = RunNamed(u"GUI_WebRequests");
    EXPECT_TRUE(s.m_bRegistered);
    EXPECT_EQ(std::u16string(s.m_szName), u"GUI_WebRequests");
    EXPECT_EQ(s.m_sKernelName, "GUI_WebRequests");
}

TEST(Thread, NullNameRunsWithAnEmptyName)
{
    Seen s = RunNamed(nullptr);
    EXPECT_TRUE(s.m_bRegistered);
    EXPECT_EQ(std::u16string(s.m_szName), u"");
}

TEST(Thread, LongNameIsCutIn127Units)
{
    // 200 units is more than both the 127-unit registry limit and the kernel's 15 bytes.
    std::u16string sName(200, u'n');
    Seen s = RunNamed(sName.c_str());
    EXPECT_EQ(std::u16string(s.m_szName), std::u16string(127, u'n'));
    EXPECT_EQ(s.m_sKernelName, std::string(15, 'n'));
}

TEST(Thread, KernelNameIsCutAtACharacterBoundary)
{
    const struct
    {
        const char16_t* name;
        const char* kernel;
    } cases[] = {
        {u"AsyncLogStream", "AsyncLogStream"},
        {u"PhysComm receiver", "PhysComm receiv"},
        {u"\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4",
         "\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4"},                    // 2-byte
        {u"a\u20AC\u20AC\u20AC\u20AC\u20AC", "a\u20AC\u20AC\u20AC\u20AC"}, // 3-byte
        {u"abcdefghijkl\U0001F600", "abcdefghijkl"}, // a 4-byte character does not fit after 12 bytes
    };
    // Cuts at 15 bytes: eight 2-byte letters make 16 bytes, so seven (14 bytes) stay; "a" and five
    // 3-byte euro signs make 16, so four signs (13 bytes) stay; twelve letters and a 4-byte
    // character make 16, so the character goes whole.
    for (const auto& c : cases)
        EXPECT_EQ(RunNamed(c.name).m_sKernelName, c.kernel);
}

TEST(Thread, PriorityBelowNormalLowersTheThread)
{
    Seen s = RunNamed(u"low", CORE_THREAD_PRIORITY_BELOW_NORMAL);
    // The below-normal level shows as a positive nice value, a lower scheduling priority.
    EXPECT_GT(s.m_nNice, 0);
}

TEST(ThreadRegistry, InfoOfUnknownThreadAndDescriptions)
{
    char16_t szName[16] = u"untouched";
    char16_t szDescr[16] = u"untouched";
    // An id far above any thread made here stands for an unknown thread; neither out buffer may be
    // touched.
    EXPECT_FALSE(Core_GetThreadInfo(0x7FFFFFF0u, szName, 16, szDescr, 16));
    EXPECT_EQ(std::u16string(szName), u"untouched");
    EXPECT_EQ(std::u16string(szDescr), u"untouched");
    EXPECT_FALSE(Core_SetThreadInfo(0x7FFFFFF0u, u"x", u"y"));

    // Enters the calling test thread into the registry under the name "main", which the lookups
    // below read back.
    Core_RegisterMainThread();
    const uint32_t nMe = Core_GetCurrentThreadId();
    EXPECT_EQ(Core_SetCurrentThreadDescription(nullptr), CORE_RESULT_INVALID_ARG);
    std::u16string sLong(300, u'd');
    EXPECT_EQ(Core_SetCurrentThreadDescription(sLong.c_str()), CORE_RESULT_OK);
    char16_t szN[128], szD[256];
    ASSERT_TRUE(Core_GetThreadInfo(nMe, szN, 128, szD, 256));
    EXPECT_EQ(std::u16string(szN), u"main");
    // Registering changes only the registry name; the kernel name of the main thread stays the
    // process's name.
    EXPECT_NE(KernelName(nMe), "main") << "the process keeps its name";
    // A 300-unit description is stored cut to 255 units, one less than the 256-unit buffer read
    // here.
    EXPECT_EQ(std::u16string(szD), std::u16string(255, u'd'));
    // A small buffer gets capacity - 1 units.
    char16_t szSmall[3];
    ASSERT_TRUE(Core_GetThreadInfo(nMe, szSmall, 3, nullptr, 0));
    // Capacity 3 leaves room for 2 units and the terminator, so "main" comes back as "ma".
    EXPECT_EQ(std::u16string(szSmall), u"ma");

    EXPECT_EQ(Core_GetThreadDetails(nMe, nullptr, 0, nullptr, nullptr, 0), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_GetThreadDetails(0x7FFFFFF0u, szN, 128, nullptr, nullptr, 0), CORE_RESULT_FAILED);
    uintptr_t ip = 0;
    EXPECT_EQ(Core_GetThreadDetails(nMe, szN, 128, &ip, szD, 256), CORE_RESULT_OK);
    EXPECT_NE(ip, 0u);
    // With no name buffer but the ip asked for, an id other than the caller's gives NOT_SUPPORTED
    // instead of the INVALID_ARG from the first call.
    EXPECT_EQ(Core_GetThreadDetails(nMe + 100000, nullptr, 0, &ip, nullptr, 0), CORE_RESULT_NOT_SUPPORTED);
    // Clears the description, so later tests in the same process see none on the main thread.
    Core_SetCurrentThreadDescription(u"");
}

// A worker that blocks until released: stands for a worker stuck in a slow call.
struct Gate
{
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // The flag is set under the mutex and the notify follows its release; the waiter's predicate
    // reads the flag under the same mutex, so an Open that comes before the wait starts is not
    // lost.
    void Open()
    {
        {
            std::lock_guard<std::mutex> l(m);
            open = true;
        }
        cv.notify_all();
    }
};

uint32_t WaitAtGate(void* p)
{
    Gate* g = static_cast<Gate*>(p);
    std::unique_lock<std::mutex> l(g->m);
    // The predicate also covers spurious wake-ups and a gate opened before the thread arrives, as
    // the "quick" gate below is.
    g->cv.wait(l, [&] { return g->open; });
    return 5;
}

TEST(Thread, WaitTimesOutThenSucceeds)
{
    Gate gate;
    Core_HTHREAD h = Core_CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr, u"gate", 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Core_WaitForThread(h, 20), CORE_RESULT_TIMEOUT);
    uint32_t nExit = 0;
    // The thread still runs, so it has no exit code yet and the call fails.
    EXPECT_FALSE(Core_GetThreadExitCode(h, &nExit));
    gate.Open();
    EXPECT_EQ(Core_WaitForThread(h, CORE_INFINITE), CORE_RESULT_OK);
    EXPECT_TRUE(Core_GetThreadExitCode(h, &nExit));
    EXPECT_EQ(nExit, 5u);
    Core_CloseThreadHandle(h);
    EXPECT_EQ(Core_WaitForThread(nullptr, 0), CORE_RESULT_INVALID_ARG);
}

// The detached worker shares its gate, so the gate outlives the test if need be.
uint32_t WaitAtSharedGate(void* p)
{
    // Takes ownership of the heap copy of the shared pointer, so the worker's reference drops when
    // the routine returns and the Gate lives until both the test and the worker have let go of it.
    std::unique_ptr<std::shared_ptr<Gate>> pGate(static_cast<std::shared_ptr<Gate>*>(p));
    return WaitAtGate(pGate->get());
}

TEST(Thread, StopThatTimesOutDetachesAndLogs)
{
    auto pGate = std::make_shared<Gate>();
    Gate& gate = *pGate;
    Core_HTHREAD h = Core_CreateThread(nullptr, 0, WaitAtSharedGate, new std::shared_ptr<Gate>(pGate), 0,
                                       nullptr, u"stuck", 0);
    ASSERT_NE(h, nullptr);
    Core_CStringLogStream log(0, u"");
    // The worker is held at the gate, so the 20 ms stop times out, detaches the thread instead of
    // waiting, and writes the name and "detached" to the log stream.
    EXPECT_FALSE(Core_StopThread(h, 20, u"stuck", &log));
    // The handle is passed by reference and set to null whether the stop joined the thread or
    // detached it.
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(log.GetText().find(u"stuck"), std::u16string::npos);
    EXPECT_NE(log.GetText().find(u"detached"), std::u16string::npos);
    gate.Open(); // the detached thread ends on its own and frees what it shares

    Gate quick;
    quick.Open();
    Core_HTHREAD h2 = Core_CreateThread(nullptr, 0, WaitAtGate, &quick, 0, nullptr, u"quick", 0);
    EXPECT_TRUE(Core_StopThread(h2, CORE_INFINITE, u"quick"));
    EXPECT_EQ(h2, nullptr);
}

// Stands for a library's per-thread state (the TLS library's error queue is one) that is freed by a
// thread-local destructor after the routine has returned.
std::atomic<bool> g_bThreadStateFreed{false};
struct SlowThreadState
{
    ~SlowThreadState()
    {
        // The sleep widens the gap between the routine's return and the end of the thread's
        // teardown, so a wait that returned at routine end would still see the flag false.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        g_bThreadStateFreed = true;
    }
};

uint32_t UseThreadState(void*)
{
    // A function-local thread_local is built on the first pass through here, so its destructor
    // runs at this thread's exit, after the routine has returned.
    static thread_local SlowThreadState s_State;
    (void)&s_State;
    return 0;
}

TEST(Thread, AnEndedThreadHasFreedItsThreadLocalStateWhenTheWaitReturns)
{
    using Stop = bool (*)(Core_HTHREAD&);
    // Both ways of ending a thread must cover the teardown: Core_StopThread, and a plain wait
    // followed by closing the handle.
    const Stop stops[] = {
        [](Core_HTHREAD& h) { return Core_StopThread(h, CORE_INFINITE, u"state"); },
        [](Core_HTHREAD& h) {
            // 30 s is only a bound against a hang; the worker itself ends after about 200 ms in
            // the destructor.
            const bool ok = Core_WaitForThread(h, 30000) == CORE_RESULT_OK;
            Core_CloseThreadHandle(h);
            h = nullptr;
            return ok;
        },
    };
    for (Stop stop : stops)
    {
        g_bThreadStateFreed = false;
        Core_HTHREAD h = Core_CreateThread(nullptr, 0, UseThreadState, nullptr, 0, nullptr, u"state", 0);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(stop(h));
        // True only if the wait covered the thread-local destructor and not just the routine.
        EXPECT_TRUE(g_bThreadStateFreed);
    }
}

TEST(Thread, NullRoutineIsRefused)
{
    uint32_t nId = 12345;
    // A null routine yields no handle, and the id out parameter keeps its earlier 12345.
    EXPECT_EQ(Core_CreateThread(nullptr, 0, nullptr, nullptr, 0, &nId, u"x", 0), nullptr);
    EXPECT_EQ(nId, 12345u);
}
} // namespace
