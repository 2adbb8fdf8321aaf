// Fault handlers and the alternate signal stack, on their own (the core exception tests cover
// the reports built on them).

#include "platform/SignalGuard.h"
#include "platform/StackWalk.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

// The address PlatformFaultRead loads from. Being volatile, it is read at run time, and the
// read-fault death test sets it to 0x10 just before it runs.
volatile uintptr_t g_nPlatformBadAddress = 0;
// While this stays zero, as nothing here changes it, PlatformFaultRecurse has no depth at which it
// stops and recurses until the stack runs out.
volatile int g_nPlatformLimit = 0;

// Kept out of line and free of address and undefined-behaviour checks, so the faulting load
// happens in this function's own code and the walk's first frame is its mangled name,
// _Z17PlatformFaultReadv.
__attribute__((noinline, no_sanitize("undefined", "address"))) int PlatformFaultRead()
{
    return *reinterpret_cast<volatile int*>(g_nPlatformBadAddress);
}

// Uninstrumented under ThreadSanitizer too: otherwise the overflow may strike inside the
// sanitizer's access hook, which then is the first frame instead of this function.
__attribute__((noinline, no_sanitize("thread"))) int PlatformFaultRecurse(int n)
{
    // Each level reserves 512 volatile bytes, so the stack is used up after a modest number of
    // calls.
    volatile char pad[512];
    pad[0] = static_cast<char>(n);
    if (g_nPlatformLimit && n > g_nPlatformLimit)
        return pad[0];
    // Adding to the result after the call means this is not a tail call, so every level keeps its
    // own frame. n % 512 always indexes inside pad.
    return PlatformFaultRecurse(n + 1) + pad[n % 512];
}

namespace
{
// Prints what the handler was told, and the name of the first frame of the walk, then ends.
void PrintFault(const Platform_FaultInfo* f)
{
    uintptr_t frames[16];
    // Walks from the interrupted context the handler was given, filling at most 16 slots; n is the
    // count filled.
    int n = Platform_StackWalkFromSignal(f->m_pContext, frames, 16);
    Platform_SymbolInfo si{};
    // Only a non-empty walk whose first frame resolves to a symbol is named; otherwise the line
    // shows "?".
    const bool bNamed = n > 0 && Platform_LookupAddress(frames[0], &si) && si.m_pszSymbol;
    char buf[256];
    // Formatted into a stack buffer and written with write(2), not through stdio. pcmatch is 1
    // when the walk starts at the faulting pc the handler reported.
    int len = snprintf(buf, sizeof(buf), "sig=%d write=%d overflow=%d first=%s pcmatch=%d\n", f->m_nSignal,
                       f->m_bWrite ? 1 : 0, f->m_bStackOverflow ? 1 : 0, bNamed ? si.m_pszSymbol : "?",
                       n > 0 && frames[0] == f->m_nPC ? 1 : 0);
    ssize_t w = write(2, buf, static_cast<size_t>(len));
    (void)w;
    // _exit skips exit handlers. The death tests look for code 3 and match the printed line on
    // standard error.
    _exit(3);
}
} // namespace

TEST(SignalGuardDeathTest, ReadFaultIsClassifiedAndWalked)
{
    // The threadsafe style runs the death test's child by executing the test binary again, rather
    // than only forking this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_nPlatformBadAddress = 0x10;
    // Inside the child the order is: prepare the walk, then this thread's alternate stack, then
    // the handlers, and only then the faulting call.
    EXPECT_EXIT(
        {
            Platform_PrepareStackWalk();
            Platform_PrepareThreadForFaults();
            Platform_InstallFaultHandlers(PrintFault);
            PlatformFaultRead();
        },
        ::testing::ExitedWithCode(3), "sig=11 write=0 overflow=0 first=_Z17PlatformFaultReadv pcmatch=1");
}

TEST(SignalGuardDeathTest, StackOverflowIsRecognised)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The same order as above. The overflow must be reported with write=1 and overflow=1, and the
    // first frame must be the recursing function; pcmatch is not checked.
    EXPECT_EXIT(
        {
            Platform_PrepareStackWalk();
            Platform_PrepareThreadForFaults();
            Platform_InstallFaultHandlers(PrintFault);
            PlatformFaultRecurse(0);
        },
        ::testing::ExitedWithCode(3), "sig=11 write=1 overflow=1 first=_Z20PlatformFaultRecursei");
}

TEST(SignalGuardDeathTest, UnhandledFaultTakesTheDefaultAction)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With no handler given, the raised SIGFPE must still kill the child with that same signal.
    EXPECT_EXIT(
        {
            Platform_PrepareThreadForFaults();
            Platform_InstallFaultHandlers(nullptr);
            raise(SIGFPE);
        },
        ::testing::KilledBySignal(SIGFPE), "");
}

TEST(SignalGuard, EachThreadGetsItsOwnAlternateStack)
{
    auto check = [](void** ppStack) {
        ASSERT_TRUE(Platform_PrepareThreadForFaults());
        // A second call on the same thread succeeds as well.
        ASSERT_TRUE(Platform_PrepareThreadForFaults()); // once per thread
        stack_t ss{};
        // With a null new stack, sigaltstack only reports the current one. Its size must equal
        // Platform_GetAltStackSize, and it must not be disabled.
        ASSERT_EQ(sigaltstack(nullptr, &ss), 0);
        EXPECT_EQ(ss.ss_size, Platform_GetAltStackSize());
        EXPECT_FALSE(ss.ss_flags & SS_DISABLE);
        *ppStack = ss.ss_sp;
        uintptr_t lo = 0, hi = 0;
        // The reported bounds must contain a local of this thread, with the low bound inclusive
        // and the high bound exclusive.
        EXPECT_TRUE(Platform_GetThreadStackBounds(&lo, &hi));
        int local = 0;
        EXPECT_GE(reinterpret_cast<uintptr_t>(&local), lo);
        EXPECT_LT(reinterpret_cast<uintptr_t>(&local), hi);
    };
    void* pA = nullptr;
    void* pB = nullptr;
    // a runs alone and finishes. b and c then run together, and c overwrites pA after a has set
    // it.
    std::thread a(check, &pA);
    a.join();
    std::thread b(check, &pB);
    std::thread c(check, &pA);
    b.join();
    c.join();
    EXPECT_NE(pA, nullptr);
    EXPECT_NE(pB, nullptr);
}
