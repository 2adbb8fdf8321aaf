#include "platform/ThrowSite.h"

#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <typeinfo>

namespace
{
constexpr int MAX_FRAMES = 256;

struct ThrowSite
{
    const void* m_pObject = nullptr; // the thrown object, to tell this throw from a later one
    int m_nFrames = 0;
    uintptr_t m_frames[MAX_FRAMES];
};
thread_local ThrowSite t_site;

using CxaThrowFn = void (*)(void*, std::type_info*, void (*)(void*));

CxaThrowFn RealCxaThrow()
{
    static const CxaThrowFn s_pReal = reinterpret_cast<CxaThrowFn>(dlsym(RTLD_NEXT, "__cxa_throw"));
    return s_pReal;
}

// libstdc++'s exception_ptr is one pointer to the thrown object; that is what identifies it.
const void* CurrentExceptionObject()
{
    static_assert(sizeof(std::exception_ptr) == sizeof(void*), "exception_ptr holds the object pointer");
    std::exception_ptr p = std::current_exception();
    const void* pObject = nullptr;
    std::memcpy(&pObject, static_cast<const void*>(&p), sizeof(pObject));
    return pObject;
}
} // namespace

// Every throw of the program passes here first: the stack is noted, then the C++ runtime's own
// throw runs as usual. The cost is one stack walk per throw, and this program throws rarely.
extern "C" [[noreturn]] void __cxa_throw(void* pObject, std::type_info* pType, void (*pDestroy)(void*))
{
    ThrowSite& site = t_site;
    void* frames[MAX_FRAMES];
    const int n = backtrace(frames, MAX_FRAMES);
    // Keep the frames from the thrower on: the walk starts inside this function (and, under a
    // sanitizer, inside its interceptor).
    const void* pThrower = __builtin_return_address(0);
    int nFirst = 0;
    while (nFirst < n && frames[nFirst] != pThrower)
        ++nFirst;
    if (nFirst == n)
        nFirst = n > 0 ? 1 : 0;
    site.m_nFrames = n - nFirst;
    for (int i = 0; i < site.m_nFrames; ++i)
        site.m_frames[i] = reinterpret_cast<uintptr_t>(frames[nFirst + i]);
    site.m_pObject = pObject;

    if (CxaThrowFn pReal = RealCxaThrow())
        pReal(pObject, pType, pDestroy);
    // No runtime to throw with cannot happen with a shared C++ runtime; end as an uncaught throw.
    std::terminate();
}

int Platform_GetThrowSite(const uintptr_t** ppFrames)
{
    const ThrowSite& site = t_site;
    if (!ppFrames || site.m_nFrames == 0 || site.m_pObject == nullptr ||
        site.m_pObject != CurrentExceptionObject())
        return 0;
    *ppFrames = site.m_frames;
    return site.m_nFrames;
}
