#pragma once
// Stack walking and symbol lookup for the exception reports: glibc backtrace, dladdr and the C++
// demangler. Platform_PrepareStackWalk loads the unwinder ahead of any fault.

#include <cstddef>
#include <cstdint>

// Walks the calling thread's stack; frames[0] is the caller of this function after nSkip frames
// are skipped. Returns the number of frames stored.
int Platform_StackWalkHere(uintptr_t* pFrames, int nMax, int nSkip);
// Walks from inside a signal handler: the frames of the interrupted code, starting with the
// faulting instruction pointer nPC (read from the signal's context by the caller). When the
// unwinder cannot pass the signal frame, the frame-pointer chain from the context is used.
int Platform_StackWalkFromSignal(const void* pUContext, uintptr_t* pFrames, int nMax);
// Calls the unwinder once so that libgcc is loaded before any fault.
void Platform_PrepareStackWalk();

struct Platform_SymbolInfo
{
    const char* m_pszModulePath; // dli_fname, or null (points into the loader's data)
    const char* m_pszSymbol;     // dli_sname (mangled), or null
    uintptr_t m_nSymbolAddress;
    uintptr_t m_nModuleBase;
};
// dladdr. False when the address lies in no known module.
bool Platform_LookupAddress(uintptr_t nAddress, Platform_SymbolInfo* pInfo);
// Demangles into the caller's buffer; false (buffer holds the input, cut) when it is not a C++
// name or demangling fails. Allocates through the C++ runtime: not for use when the heap may
// be broken.
bool Platform_Demangle(const char* pszMangled, char* pBuffer, size_t nCapacity);
// Takes a decorated name apart into its qualified name alone ("ns::Class::Function", no
// parameters), without allocating or locking, for the fault handler. Covers plain and nested
// names with constructors and destructors; for anything else (templates, operators,
// substitutions, local entities) false is answered and the buffer holds the input, cut.
bool Platform_DemangleNameNoAlloc(const char* pszMangled, char* pBuffer, size_t nCapacity);
