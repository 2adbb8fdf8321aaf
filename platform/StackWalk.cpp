#include "platform/StackWalk.h"

#include "platform/SignalGuard.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <ucontext.h>

static_assert(sizeof(void*) == sizeof(uintptr_t), "frames are stored as uintptr_t");

void Platform_PrepareStackWalk()
{
    // The first call loads libgcc's unwinder (dlopen, malloc); later calls in a handler do not.
    void* frames[4];
    backtrace(frames, 4);
}

int Platform_StackWalkHere(uintptr_t* pFrames, int nMax, int nSkip)
{
    if (!pFrames || nMax <= 0)
        return 0;
    void** p = reinterpret_cast<void**>(pFrames);
    int n = backtrace(p, nMax);
    const int nDrop = nSkip + 1; // this function
    if (n <= nDrop)
        return 0;
    memmove(pFrames, pFrames + nDrop, static_cast<size_t>(n - nDrop) * sizeof(uintptr_t));
    return n - nDrop;
}

namespace
{
uintptr_t ContextReg(const ucontext_t* uc, int which)
{
#if defined(__x86_64__)
    static const int regs[3] = {REG_RIP, REG_RBP, REG_RSP};
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[regs[which]]);
#elif defined(__aarch64__)
    if (which == 0)
        return static_cast<uintptr_t>(uc->uc_mcontext.pc);
    if (which == 1)
        return static_cast<uintptr_t>(uc->uc_mcontext.regs[29]);
    return static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
    (void)uc;
    (void)which;
    return 0;
#endif
}

// The frame-pointer chain, for when the unwinder cannot pass the signal frame. Every frame
// pointer is checked against the thread's stack before it is read.
int WalkFramePointers(const ucontext_t* uc, uintptr_t* pFrames, int nMax)
{
    int n = 0;
    pFrames[n++] = ContextReg(uc, 0);
    uintptr_t lo = 0, hi = 0;
    if (!Platform_GetThreadStackBounds(&lo, &hi))
        return n;
    uintptr_t sp = ContextReg(uc, 2);
    uintptr_t fp = ContextReg(uc, 1);
    if (sp > lo)
        lo = sp;
    while (n < nMax && fp >= lo && fp + 2 * sizeof(uintptr_t) <= hi && (fp % sizeof(uintptr_t)) == 0)
    {
        const uintptr_t* frame = reinterpret_cast<const uintptr_t*>(fp);
        uintptr_t next = frame[0];
        uintptr_t ret = frame[1];
        if (ret == 0)
            break;
        pFrames[n++] = ret;
        if (next <= fp)
            break;
        fp = next;
    }
    return n;
}
} // namespace

int Platform_StackWalkFromSignal(const void* pUContext, uintptr_t* pFrames, int nMax)
{
    if (!pUContext || !pFrames || nMax <= 0)
        return 0;
    const ucontext_t* uc = static_cast<const ucontext_t*>(pUContext);
    const uintptr_t pc = ContextReg(uc, 0);
    int n = backtrace(reinterpret_cast<void**>(pFrames), nMax);
    // The unwinder passes through the handler and the signal trampoline; the interrupted code
    // begins at the frame whose address is the faulting instruction itself.
    for (int i = 0; i < n; ++i)
    {
        if (pFrames[i] == pc)
        {
            memmove(pFrames, pFrames + i, static_cast<size_t>(n - i) * sizeof(uintptr_t));
            return n - i;
        }
    }
    return WalkFramePointers(uc, pFrames, nMax);
}

bool Platform_LookupAddress(uintptr_t nAddress, Platform_SymbolInfo* pInfo)
{
    if (!pInfo)
        return false;
    *pInfo = Platform_SymbolInfo{};
    Dl_info info{};
    if (nAddress == 0 || dladdr(reinterpret_cast<void*>(nAddress), &info) == 0)
        return false;
    pInfo->m_pszModulePath = info.dli_fname;
    pInfo->m_nModuleBase = reinterpret_cast<uintptr_t>(info.dli_fbase);
    if (info.dli_sname && info.dli_saddr)
    {
        pInfo->m_pszSymbol = info.dli_sname;
        pInfo->m_nSymbolAddress = reinterpret_cast<uintptr_t>(info.dli_saddr);
    }
    return true;
}

bool Platform_Demangle(const char* pszMangled, char* pBuffer, size_t nCapacity)
{
    if (!pBuffer || nCapacity == 0)
        return false;
    pBuffer[0] = 0;
    if (!pszMangled)
        return false;
    int status = -1;
    char* p = nullptr;
    if (pszMangled[0] == '_' && pszMangled[1] == 'Z')
        p = abi::__cxa_demangle(pszMangled, nullptr, nullptr, &status);
    const char* src = (p && status == 0) ? p : pszMangled;
    size_t n = strlen(src);
    if (n >= nCapacity)
        n = nCapacity - 1;
    memcpy(pBuffer, src, n);
    pBuffer[n] = 0;
    const bool bDone = p && status == 0;
    free(p);
    return bDone;
}
