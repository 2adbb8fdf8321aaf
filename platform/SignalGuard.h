#pragma once
// Process-wide handlers for the fatal processor signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT), run with SA_SIGINFO on a per-thread alternate stack so that a stack overflow can be
// reported too.

#include <cstddef>
#include <cstdint>

struct Platform_FaultInfo
{
    int m_nSignal;
    int m_nSigCode;            // si_code
    uintptr_t m_nFaultAddress; // si_addr; 0 for a signal that was sent
    bool m_bSent;              // sent by a process (kill, sigqueue, tgkill), not raised by a fault
    uint32_t m_nSenderPid;     // the sending process when m_bSent (si_pid)
    uintptr_t m_nPC;           // instruction pointer of the faulting frame
    bool m_bWrite;             // SIGSEGV: the access was a write
    bool m_bStackOverflow;     // SIGSEGV near the stack pointer or in the stack's guard area
    void* m_pContext;          // the ucontext_t delivered with the signal
};

// Called on the alternate stack of the faulting thread. When it returns, the handler restores the
// default action and lets the signal take it (the process then dies by that signal).
typedef void (*Platform_FaultHandler)(const Platform_FaultInfo* pFault);

// Installs (or, once installed, replaces the callee of) the handlers. Handlers installed before
// ours (a sanitizer's, say) are replaced. False when sigaction failed.
bool Platform_InstallFaultHandlers(Platform_FaultHandler pHandler);
// Gives the calling thread an alternate signal stack (once per thread; freed when the thread
// ends) and notes its stack bounds for the overflow test. False when it could not be set up.
bool Platform_PrepareThreadForFaults();
// Size of the alternate stack given to each thread.
size_t Platform_GetAltStackSize();
// The calling thread's stack as noted by Platform_PrepareThreadForFaults; false before that.
bool Platform_GetThreadStackBounds(uintptr_t* pLow, uintptr_t* pHigh);
// Registers of the interrupted code, read from the ucontext_t delivered with a signal; 0 on an
// architecture this does not know.
uintptr_t Platform_ContextPC(const void* pUContext);
uintptr_t Platform_ContextSP(const void* pUContext);
uintptr_t Platform_ContextFP(const void* pUContext);
