/*
 * Collects the return addresses of the current or an interrupted call stack and turns addresses
 * into module, symbol and readable names, with paths meant for a fault handler.
 * Platform_PrepareStackWalk runs once beforehand so that backtrace loads nothing inside a handler.
 * Platform_StackWalkFromSignal trims the unwinder's frames to begin at the faulting instruction,
 * else walks frame pointers within the stack noted by Platform_PrepareThreadForFaults.
 * Platform_Demangle uses the C++ ABI demangler, which allocates; Platform_DemangleNameNoAlloc
 * decodes only simple names into the caller's buffer and copies the raw name when it cannot.
 */
#include "platform/StackWalk.h"

#include "platform/SignalGuard.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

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
    // backtrace's first entry is this function; nSkip more are dropped, and with no more frames
    // than that nothing of the caller's stack is left, so 0 is returned.
    const int nDrop = nSkip + 1; // this function
    if (n <= nDrop)
        return 0;
    memmove(pFrames, pFrames + nDrop, static_cast<size_t>(n - nDrop) * sizeof(uintptr_t));
    return n - nDrop;
}

namespace
{
// The frame-pointer chain, for when the unwinder cannot pass the signal frame. Every frame
// pointer is checked against the thread's stack before it is read.
int WalkFramePointers(const void* pUContext, uintptr_t* pFrames, int nMax)
{
    int n = 0;
    // The interrupted PC comes first even when the stack bounds are unknown, so the walk always
    // yields at least one frame.
    pFrames[n++] = Platform_ContextPC(pUContext);
    uintptr_t lo = 0, hi = 0;
    if (!Platform_GetThreadStackBounds(&lo, &hi))
        return n;
    uintptr_t sp = Platform_ContextSP(pUContext);
    uintptr_t fp = Platform_ContextFP(pUContext);
    // Live frames lie above the stack pointer, so a frame pointer below it cannot belong to a
    // caller.
    if (sp > lo)
        lo = sp;
    // The frame pointer must be aligned and both of its words (saved frame pointer, return
    // address) inside the stack before they are read.
    while (n < nMax && fp >= lo && fp + 2 * sizeof(uintptr_t) <= hi && (fp % sizeof(uintptr_t)) == 0)
    {
        const uintptr_t* frame = reinterpret_cast<const uintptr_t*>(fp);
        uintptr_t next = frame[0];
        uintptr_t ret = frame[1];
        // A zero return address ends the chain at the outermost frame.
        if (ret == 0)
            break;
        pFrames[n++] = ret;
        // The chain must climb strictly; a saved pointer at or below the current one ends the
        // walk, which also rules out a loop.
        if (next <= fp)
            break;
        fp = next;
    }
    return n;
}

// The text, cut to the buffer.
void CopyCut(char* pBuffer, size_t nCapacity, const char* psz)
{
    size_t n = strlen(psz);
    // The callers check that nCapacity is non-zero; with capacity 4, "abcdef" becomes "abc".
    if (n >= nCapacity)
        n = nCapacity - 1;
    memcpy(pBuffer, psz, n);
    pBuffer[n] = 0;
}
} // namespace

int Platform_StackWalkFromSignal(const void* pUContext, uintptr_t* pFrames, int nMax)
{
    if (!pUContext || !pFrames || nMax <= 0)
        return 0;
    const uintptr_t pc = Platform_ContextPC(pUContext);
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
    // No frame matched the PC: the unwinder did not get past the signal frame.
    return WalkFramePointers(pUContext, pFrames, nMax);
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
    // When dladdr finds the module but no symbol, the symbol fields stay as zeroed above.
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
    // Only names beginning with _Z go to the demangler; any other is copied as it is and false
    // returned.
    if (pszMangled[0] == '_' && pszMangled[1] == 'Z')
        p = abi::__cxa_demangle(pszMangled, nullptr, nullptr, &status);
    CopyCut(pBuffer, nCapacity, (p && status == 0) ? p : pszMangled);
    const bool bDone = p && status == 0;
    free(p);
    return bDone;
}

namespace
{
// Appends to a fixed buffer; false once it is full.
struct NameOut
{
    char* m_p;
    size_t m_nCap;
    size_t m_nLen;
    bool Put(const char* p, size_t n)
    {
        // One byte is kept for the terminator, and a piece that does not fit is not written at
        // all.
        if (m_nLen + n >= m_nCap)
            return false;
        memcpy(m_p + m_nLen, p, n);
        m_nLen += n;
        m_p[m_nLen] = 0;
        return true;
    }
};

// <source-name> ::= <positive length number> <identifier>; advances p.
bool SourceName(const char*& p, const char** ppName, size_t* pnLen)
{
    size_t n = 0;
    if (*p < '1' || *p > '9')
        return false;
    while (*p >= '0' && *p <= '9')
    {
        n = n * 10 + static_cast<size_t>(*p++ - '0');
        // The cap keeps a long run of digits from overflowing n.
        if (n > 4096)
            return false;
    }
    // Each byte of the name must come before the terminator, so a length beyond the string fails
    // instead of reading past its end.
    for (size_t i = 0; i < n; ++i)
        if (!p[i])
            return false;
    *ppName = p;
    *pnLen = n;
    p += n;
    return true;
}
} // namespace

bool Platform_DemangleNameNoAlloc(const char* pszMangled, char* pBuffer, size_t nCapacity)
{
    if (!pBuffer || nCapacity == 0)
        return false;
    pBuffer[0] = 0;
    if (!pszMangled)
        return false;
    NameOut out{pBuffer, nCapacity, 0};
    const char* p = pszMangled;
    bool bOk = p[0] == '_' && p[1] == 'Z';
    if (bOk)
    {
        p += 2;
        if (*p == 'L') // internal linkage
            ++p;
        const char* pLast = nullptr;
        size_t nLast = 0;
        if (*p == 'N')
        {
            ++p;
            // Qualifiers of a member function come before its components and are skipped.
            while (*p == 'r' || *p == 'V' || *p == 'K' || *p == 'R' || *p == 'O')
                ++p;
            bool bFirst = true;
            while (bOk && *p != 'E')
            {
                if (!bFirst && !out.Put("::", 2))
                    bOk = false;
                else if (p[0] == 'S' && p[1] == 't' && bFirst)
                {
                    p += 2;
                    bOk = out.Put("std", 3);
                    // Cleared so that a constructor or destructor right after "St" has no name to
                    // repeat and fails.
                    pLast = nullptr;
                }
                else if ((p[0] == 'C' && p[1] >= '1' && p[1] <= '3') ||
                         (p[0] == 'D' && p[1] >= '0' && p[1] <= '2'))
                {
                    // A constructor or destructor repeats the previous component: _ZN3FooC1Ev
                    // gives Foo::Foo and _ZN3FooD1Ev gives Foo::~Foo.
                    bOk = pLast != nullptr && (p[0] == 'C' || out.Put("~", 1)) && out.Put(pLast, nLast);
                    p += 2;
                }
                else
                {
                    const char* pName;
                    size_t nName;
                    bOk = SourceName(p, &pName, &nName) && out.Put(pName, nName);
                    pLast = pName;
                    nLast = nName;
                }
                bFirst = false;
            }
            if (bOk)
                ++p; // the 'E'
        }
        else if (p[0] == 'S' && p[1] == 't')
        {
            p += 2;
            const char* pName;
            size_t nName;
            bOk = out.Put("std::", 5) && SourceName(p, &pName, &nName) && out.Put(pName, nName);
        }
        else
        {
            const char* pName;
            size_t nName;
            bOk = SourceName(p, &pName, &nName) && out.Put(pName, nName);
        }
        // What follows is the parameter list, which is left out, and perhaps a clone suffix
        // (".cold", ".constprop.0"), which is kept; a template argument list is not taken apart.
        if (bOk && *p == 'I')
            bOk = false;
        // Example: _Z3barv.cold gives bar.cold, since the search for the dot passes over the
        // parameter list "v".
        if (bOk)
        {
            const char* pDot = strchr(p, '.');
            if (pDot && !out.Put(pDot, strlen(pDot)))
                bOk = false;
        }
    }
    // On any failure the raw mangled name replaces whatever part was written.
    if (!bOk)
        CopyCut(pBuffer, nCapacity, pszMangled);
    return bOk;
}
