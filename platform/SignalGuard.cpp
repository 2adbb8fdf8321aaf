#include "platform/SignalGuard.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
std::atomic<Platform_FaultHandler> g_pHandler{nullptr};
std::atomic<bool> g_bInstalled{false};

// Room for the report work that runs on it: the unwinder, dladdr, the demangler and the frame
// list of the call stack.
constexpr size_t ALT_STACK_SIZE = 256 * 1024;

// Plain thread-locals only: the handler reads them, and a thread_local with a constructor or a
// destructor would be initialised lazily on first touch, which must not happen inside a handler.
thread_local void* t_pAltStack = nullptr;
thread_local uintptr_t t_nStackLow = 0;
thread_local uintptr_t t_nStackHigh = 0;
thread_local uintptr_t t_nGuardSize = 0;
thread_local bool t_bInHandler = false;

// Gives the thread's alternate stack back when the thread ends, restoring whatever stack was
// set before ours (a sanitizer runtime frees its own at thread end).
struct AltStackRelease
{
    stack_t m_Previous{};
    bool m_bArmed = false;
    ~AltStackRelease()
    {
        if (!m_bArmed || !t_pAltStack)
            return;
        if (m_Previous.ss_sp && !(m_Previous.ss_flags & SS_DISABLE))
        {
            stack_t prev = m_Previous;
            prev.ss_flags = 0;
            sigaltstack(&prev, nullptr);
        }
        else
        {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(t_pAltStack, ALT_STACK_SIZE);
        t_pAltStack = nullptr;
    }
};
thread_local AltStackRelease t_Release;

bool ContextIsWrite(const ucontext_t* uc)
{
#if defined(__x86_64__)
    // Page-fault error code: bit 1 set for a write access.
    return (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
    (void)uc;
    return false;
#endif
}

// SI_USER (kill), SI_QUEUE (sigqueue), SI_TKILL (tgkill, raise) and the other codes only a
// process gives are all 0 or below; the kernel's own (a fault, SI_KERNEL) are above.
bool IsSentSignal(int nCode)
{
    return nCode <= SI_USER;
}

void OnSignal(int nSignal, siginfo_t* pInfo, void* pContext)
{
    // A fault while this thread is already handling one (in the report or in the callback):
    // nothing more can be trusted, end at once.
    if (t_bInHandler)
        _exit(1);
    t_bInHandler = true;

    const ucontext_t* uc = static_cast<const ucontext_t*>(pContext);
    Platform_FaultInfo fault{};
    fault.m_nSignal = nSignal;
    fault.m_nSigCode = pInfo ? pInfo->si_code : 0;
    // A sent signal carries the sender in the place of the address (si_pid shares its storage
    // with si_addr): reading it as an address would report the sender's process id as one.
    fault.m_bSent = pInfo && IsSentSignal(pInfo->si_code);
    if (fault.m_bSent)
        fault.m_nSenderPid = static_cast<uint32_t>(pInfo->si_pid);
    else
        fault.m_nFaultAddress = pInfo ? reinterpret_cast<uintptr_t>(pInfo->si_addr) : 0;
    fault.m_nPC = uc ? Platform_ContextPC(uc) : 0;
    fault.m_pContext = pContext;
    if (nSignal == SIGSEGV && uc && !fault.m_bSent)
    {
        fault.m_bWrite = ContextIsWrite(uc);
        const uintptr_t sp = Platform_ContextSP(uc);
        const uintptr_t addr = fault.m_nFaultAddress;
        // A push or call that ran off the stack faults just below the stack pointer; a large frame
        // may touch further below, but always within the guard area under the stack.
        const bool bNearSP = addr <= sp + 256 && addr + 64 * 1024 >= sp;
        const bool bInGuard =
            t_nStackLow != 0 && addr < t_nStackLow + 4096 && addr + t_nGuardSize + 64 * 1024 >= t_nStackLow;
        fault.m_bStackOverflow = bNearSP || bInGuard;
    }

    Platform_FaultHandler pHandler = g_pHandler.load(std::memory_order_acquire);
    if (pHandler)
        pHandler(&fault);

    // Not handled: the default action. A fault re-executes the instruction and meets it; a
    // signal that was sent (abort, kill) must be raised again.
    struct sigaction dfl
    {
    };
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(nSignal, &dfl, nullptr);
    t_bInHandler = false;
    if (!pInfo || pInfo->si_code <= 0)
        raise(nSignal);
}
} // namespace

bool Platform_InstallFaultHandlers(Platform_FaultHandler pHandler)
{
    g_pHandler.store(pHandler, std::memory_order_release);
    static const int s_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    struct sigaction sa
    {
    };
    sa.sa_sigaction = OnSignal;
    // NODEFER lets a second fault inside the handler reach it, so it can end the process itself.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    bool bOk = true;
    for (int nSignal : s_signals)
    {
        if (sigaction(nSignal, &sa, nullptr) != 0)
            bOk = false;
    }
    g_bInstalled.store(bOk, std::memory_order_release);
    return bOk;
}

bool Platform_PrepareThreadForFaults()
{
    if (t_pAltStack)
        return true;
    void* p =
        mmap(nullptr, ALT_STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (p == MAP_FAILED)
        return false;
    stack_t ss{};
    ss.ss_sp = p;
    ss.ss_size = ALT_STACK_SIZE;
    ss.ss_flags = 0;
    stack_t prev{};
    if (sigaltstack(&ss, &prev) != 0)
    {
        munmap(p, ALT_STACK_SIZE);
        return false;
    }
    t_pAltStack = p;
    t_Release.m_Previous = prev;
    t_Release.m_bArmed = true;

    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0)
    {
        void* pStack = nullptr;
        size_t nSize = 0;
        size_t nGuard = 0;
        if (pthread_attr_getstack(&attr, &pStack, &nSize) == 0)
        {
            t_nStackLow = reinterpret_cast<uintptr_t>(pStack);
            t_nStackHigh = t_nStackLow + nSize;
        }
        if (pthread_attr_getguardsize(&attr, &nGuard) == 0)
            t_nGuardSize = nGuard;
        pthread_attr_destroy(&attr);
    }
    return true;
}

size_t Platform_GetAltStackSize()
{
    return ALT_STACK_SIZE;
}

uintptr_t Platform_ContextPC(const void* pUContext)
{
#if defined(__x86_64__)
    return static_cast<uintptr_t>(static_cast<const ucontext_t*>(pUContext)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(static_cast<const ucontext_t*>(pUContext)->uc_mcontext.pc);
#else
    (void)pUContext;
    return 0;
#endif
}

uintptr_t Platform_ContextSP(const void* pUContext)
{
#if defined(__x86_64__)
    return static_cast<uintptr_t>(static_cast<const ucontext_t*>(pUContext)->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(static_cast<const ucontext_t*>(pUContext)->uc_mcontext.sp);
#else
    (void)pUContext;
    return 0;
#endif
}

uintptr_t Platform_ContextFP(const void* pUContext)
{
#if defined(__x86_64__)
    return static_cast<uintptr_t>(static_cast<const ucontext_t*>(pUContext)->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(static_cast<const ucontext_t*>(pUContext)->uc_mcontext.regs[29]);
#else
    (void)pUContext;
    return 0;
#endif
}

// Used by the stack walk to check frame pointers against the thread's stack.
bool Platform_GetThreadStackBounds(uintptr_t* pLow, uintptr_t* pHigh)
{
    if (!t_nStackLow)
        return false;
    *pLow = t_nStackLow;
    *pHigh = t_nStackHigh;
    return true;
}
