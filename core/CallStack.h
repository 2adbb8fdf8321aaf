#pragma once
// The call stack of an exception report: one addr element per frame with the program counter,
// the module and the symbol, inside a callstack element.

#include <cstddef>
#include <cstdint>

#include "core/Exception.h"
#include "core/Result.h"

class Core_CStreamWriter;

// Builds report text into a caller's buffer without allocating or locking, so it can run in a
// fault handler. Text that does not fit is dropped and Overflowed() turns true; Reserve keeps room
// at the end for what must still follow (closing tags).
class Core_CReportText
{
public:
    Core_CReportText(char* pBuffer, size_t nCapacity) : m_pBuf(pBuffer), m_nCap(nCapacity) {}

    void Put(const char* p, size_t n);
    void Put(const char* psz);
    void PutChar(char c) { Put(&c, 1); }
    // Hexadecimal with nDigits digits at least.
    void PutHex(uint64_t nValue, int nDigits, bool bUpper);
    void PutDec(uint64_t nValue);
    void PutDecSigned(int64_t nValue);
    // UTF-8 text, XML-escaped for an attribute value (the five entities, TAB/LF/CR as references,
    // other control characters and broken sequences as U+FFFD).
    void PutEscaped(const char* psz, size_t nMax = static_cast<size_t>(-1));
    // UTF-16 text as UTF-8, escaped alike; lone surrogates become U+FFFD. At most nMaxUnits units.
    void PutEscapedW(const char16_t* psz, size_t nMaxUnits = static_cast<size_t>(-1));
    // UTF-16 text as plain UTF-8 (no escaping); for paths.
    void PutUtf16(const char16_t* psz);

    size_t Length() const { return m_nLen; }
    bool Overflowed() const { return m_bOverflow; }
    // Capacity kept free at the end; Put fails (all or nothing) once it would be needed.
    void SetReserve(size_t n) { m_nReserve = n; }
    char* Data() const { return m_pBuf; }
    // Truncates to a length reached before (to drop a partly written element).
    void Truncate(size_t n)
    {
        if (n < m_nLen)
            m_nLen = n;
    }
    void Terminate()
    {
        if (m_nCap)
            m_pBuf[m_nLen < m_nCap ? m_nLen : m_nCap - 1] = 0;
    }

private:
    void PutCodePoint(uint32_t c, bool bEscape);
    void PutUtf16Units(const char16_t* psz, size_t nMaxUnits, bool bEscape);
    char* m_pBuf;
    size_t m_nCap;
    size_t m_nLen = 0;
    size_t m_nReserve = 0;
    bool m_bOverflow = false;
};

// At most this many frames are written.
inline constexpr int CORE_CALLSTACK_MAX_FRAMES = 1024;

// Module and symbol of a code address (narrow UTF-8 texts).
struct tagCORE_ADDRESSSYMBOL
{
    uintptr_t m_nAddress;
    intptr_t m_nDisplacement; // from the start of the symbol; 0 when there is no symbol
    char m_szModule[64];      // the module path followed by "! ", or "<no module>"
    char m_szSymbol[128];     // "name" or "name + N bytes", or "<no symbol>"
};

// Fills pSymbol for the address. Signal-safe except for demangling, which is skipped when
// bDemangle is false (the mangled name is given then).
void Core_GetAddressSymbol(uintptr_t nAddress, tagCORE_ADDRESSSYMBOL* pSymbol, bool bDemangle = true);

// The callstack element from a fault context (the faulting frame first). CORE_RESULT_INVALID_ARG
// for a null context.
CORE_RESULT Core_WriteCallStack(const CORE_CONTEXT* pContext, Core_CStreamWriter& writer);
// The callstack element of the calling thread, starting at the caller.
CORE_RESULT Core_WriteCurrentCallStack(Core_CStreamWriter& writer);

// Builds the callstack element into the caller's buffer without allocating; frames that do not
// fit are left out (the element is always closed). With pContext null the calling thread's stack
// is walked. The length in bytes, or 0 when not even an empty element fits. With a context (a
// fault) names are taken apart without allocating: qualified names only, no parameter lists.
size_t Core_BuildCallStackXml(const CORE_CONTEXT* pContext, char* pBuffer, size_t nCapacity,
                              bool bDemangle = true, int nSkipFrames = 0);
// The same element for frames walked before (return addresses, innermost first), fully demangled.
size_t Core_BuildCallStackXmlFromFrames(const uintptr_t* pFrames, int nFrames, char* pBuffer,
                                        size_t nCapacity);
