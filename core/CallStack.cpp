#include "core/CallStack.h"

#include "core/StrFunc.h"
#include "core/StreamWriter.h"
#include "platform/StackWalk.h"

#include <cstring>
#include <memory>

// ---- Core_CReportText ----------------------------------------------------------------------------
// Kept free of the library's other text helpers on purpose: everything here must stay usable in a
// fault handler (no allocation, no locks).

void Core_CReportText::Put(const char* p, size_t n)
{
    if (m_bOverflow || m_nLen + n + m_nReserve > m_nCap)
    {
        m_bOverflow = true;
        return;
    }
    memcpy(m_pBuf + m_nLen, p, n);
    m_nLen += n;
}

void Core_CReportText::Put(const char* psz)
{
    Put(psz, strlen(psz));
}

void Core_CReportText::PutHex(uint64_t nValue, int nDigits, bool bUpper)
{
    const char* digits = bUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[16];
    int n = 0;
    do
    {
        tmp[n++] = digits[nValue & 0xF];
        nValue >>= 4;
    } while (nValue && n < 16);
    while (n < nDigits && n < 16)
        tmp[n++] = '0';
    char out[16];
    for (int i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    Put(out, static_cast<size_t>(n));
}

void Core_CReportText::PutDec(uint64_t nValue)
{
    char tmp[20];
    int n = 0;
    do
    {
        tmp[n++] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue);
    char out[20];
    for (int i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    Put(out, static_cast<size_t>(n));
}

void Core_CReportText::PutDecSigned(int64_t nValue)
{
    if (nValue < 0)
    {
        PutChar('-');
        PutDec(static_cast<uint64_t>(0) - static_cast<uint64_t>(nValue));
    }
    else
        PutDec(static_cast<uint64_t>(nValue));
}

void Core_CReportText::PutCodePoint(uint32_t c, bool bEscape)
{
    if (bEscape)
    {
        switch (c)
        {
        case '&':
            Put("&amp;", 5);
            return;
        case '<':
            Put("&lt;", 4);
            return;
        case '>':
            Put("&gt;", 4);
            return;
        case '"':
            Put("&quot;", 6);
            return;
        case '\'':
            Put("&#39;", 5);
            return;
        case '\t':
            Put("&#9;", 4);
            return;
        case '\n':
            Put("&#10;", 5);
            return;
        case '\r':
            Put("&#13;", 5);
            return;
        default:
            break;
        }
        // Characters XML 1.0 cannot carry at all.
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || Core_IsSurrogate(c) || c > 0x10FFFF)
            c = 0xFFFD;
    }
    char b[4];
    const size_t n = Core_EncodeUtf8(c, b);
    Put(b, n);
}

void Core_CReportText::PutEscaped(const char* psz, size_t nMax)
{
    if (!psz)
        return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(psz);
    size_t i = 0;
    while (i < nMax && p[i])
    {
        const unsigned char b = p[i];
        uint32_t c;
        size_t nLen;
        if (b < 0x80)
        {
            c = b;
            nLen = 1;
        }
        else if ((b & 0xE0) == 0xC0)
        {
            c = b & 0x1F;
            nLen = 2;
        }
        else if ((b & 0xF0) == 0xE0)
        {
            c = b & 0x0F;
            nLen = 3;
        }
        else if ((b & 0xF8) == 0xF0)
        {
            c = b & 0x07;
            nLen = 4;
        }
        else
        {
            PutCodePoint(0xFFFD, true);
            ++i;
            continue;
        }
        bool bOk = true;
        for (size_t k = 1; k < nLen; ++k)
        {
            if (i + k >= nMax || (p[i + k] & 0xC0) != 0x80)
            {
                bOk = false;
                break;
            }
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        static const uint32_t s_min[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!bOk || c < s_min[nLen])
        {
            PutCodePoint(0xFFFD, true);
            ++i;
            continue;
        }
        PutCodePoint(c, true);
        i += nLen;
    }
}

void Core_CReportText::PutUtf16Units(const char16_t* psz, size_t nMaxUnits, bool bEscape)
{
    if (!psz)
        return;
    for (size_t i = 0; i < nMaxUnits && psz[i];)
    {
        uint32_t c = psz[i];
        if (Core_IsHighSurrogate(c) && i + 1 < nMaxUnits && Core_IsLowSurrogate(psz[i + 1]))
        {
            c = Core_CombineSurrogates(c, psz[i + 1]);
            i += 2;
        }
        else
        {
            if (Core_IsSurrogate(c))
                c = 0xFFFD;
            ++i;
        }
        PutCodePoint(c, bEscape);
    }
}

void Core_CReportText::PutEscapedW(const char16_t* psz, size_t nMaxUnits)
{
    PutUtf16Units(psz, nMaxUnits, true);
}

void Core_CReportText::PutUtf16(const char16_t* psz)
{
    PutUtf16Units(psz, static_cast<size_t>(-1), false);
}

// ---- Symbols -------------------------------------------------------------------------------------

namespace
{
size_t CopyCut(char* pDest, size_t nCapacity, const char* pSrc, size_t nLen)
{
    if (nLen >= nCapacity)
        nLen = nCapacity - 1;
    // Never end inside a UTF-8 sequence.
    while (nLen > 0 && (static_cast<unsigned char>(pSrc[nLen]) & 0xC0) == 0x80)
        --nLen;
    memcpy(pDest, pSrc, nLen);
    pDest[nLen] = 0;
    return nLen;
}

// How a symbol is named: decorated as found, taken apart in full (allocates), or its qualified name
// taken apart without the heap (for a fault, which may have struck inside the allocator).
enum DemangleMode
{
    DEMANGLE_NONE,
    DEMANGLE_FULL,
    DEMANGLE_NO_ALLOC,
};
} // namespace

namespace
{
// Names nAddress, looking it up at nLookup. A return address is looked up one byte back, so that a
// call at the very end of a function is not named after the next one.
void FillSymbol(uintptr_t nAddress, uintptr_t nLookup, DemangleMode eDemangle, tagCORE_ADDRESSSYMBOL* pSymbol)
{
    pSymbol->m_nAddress = nAddress;
    pSymbol->m_nDisplacement = 0;
    Platform_SymbolInfo si;
    if (!Platform_LookupAddress(nLookup, &si) || !si.m_pszModulePath || !si.m_pszModulePath[0])
    {
        strcpy(pSymbol->m_szModule, "<no module>");
        strcpy(pSymbol->m_szSymbol, "<no symbol>");
        return;
    }
    // The module's path; a path too long for the field is replaced by its file name.
    const char* pszPath = si.m_pszModulePath;
    size_t nPath = strlen(pszPath);
    if (nPath > sizeof(pSymbol->m_szModule) - 3)
    {
        const char* pSlash = strrchr(pszPath, '/');
        if (pSlash)
        {
            pszPath = pSlash + 1;
            nPath = strlen(pszPath);
        }
    }
    size_t n = CopyCut(pSymbol->m_szModule, sizeof(pSymbol->m_szModule), pszPath, nPath);
    if (n + 2 < sizeof(pSymbol->m_szModule))
    {
        pSymbol->m_szModule[n] = '!';
        pSymbol->m_szModule[n + 1] = ' ';
        pSymbol->m_szModule[n + 2] = 0;
    }

    if (!si.m_pszSymbol)
    {
        strcpy(pSymbol->m_szSymbol, "<no symbol>");
        return;
    }
    char szName[256];
    if (eDemangle == DEMANGLE_FULL)
        Platform_Demangle(si.m_pszSymbol, szName, sizeof(szName));
    else if (eDemangle == DEMANGLE_NO_ALLOC)
        Platform_DemangleNameNoAlloc(si.m_pszSymbol, szName, sizeof(szName));
    else
        CopyCut(szName, sizeof(szName), si.m_pszSymbol, strlen(si.m_pszSymbol));
    const intptr_t nDisp = static_cast<intptr_t>(nAddress - si.m_nSymbolAddress);
    pSymbol->m_nDisplacement = nDisp;
    // The displacement survives a long name: the name is cut, not the suffix.
    char szSuffix[40];
    Core_CReportText suffix(szSuffix, sizeof(szSuffix));
    if (nDisp)
    {
        suffix.Put(" + ");
        suffix.PutDecSigned(nDisp);
        suffix.Put(" bytes");
    }
    const size_t nRoom = sizeof(pSymbol->m_szSymbol) - 1 - suffix.Length();
    n = CopyCut(pSymbol->m_szSymbol, nRoom + 1, szName, strlen(szName));
    memcpy(pSymbol->m_szSymbol + n, szSuffix, suffix.Length());
    pSymbol->m_szSymbol[n + suffix.Length()] = 0;
}
} // namespace

void Core_GetAddressSymbol(uintptr_t nAddress, tagCORE_ADDRESSSYMBOL* pSymbol, bool bDemangle)
{
    if (pSymbol)
        FillSymbol(nAddress, nAddress, bDemangle ? DEMANGLE_FULL : DEMANGLE_NONE, pSymbol);
}

// ---- The callstack element -----------------------------------------------------------------------

namespace
{
// Writes the callstack element for frames already walked. bFaultFrame: frames[0] is a faulting
// instruction rather than a return address.
size_t WriteCallStackXml(const uintptr_t* frames, int n, bool bFaultFrame, DemangleMode eDemangle,
                         char* pBuffer, size_t nCapacity)
{
    static const char s_close[] = "</callstack>\r\n";
    const size_t nClose = sizeof(s_close) - 1;
    Core_CReportText out(pBuffer, nCapacity);
    out.SetReserve(nClose);
    out.Put("<callstack>\r\n");
    if (out.Overflowed())
        return 0;
    if (n > CORE_CALLSTACK_MAX_FRAMES)
        n = CORE_CALLSTACK_MAX_FRAMES;

    for (int i = 0; i < n; ++i)
    {
        tagCORE_ADDRESSSYMBOL sym;
        // The first frame of a fault is the faulting instruction; all others are return addresses.
        const bool bReturn = !(bFaultFrame && i == 0) && frames[i] != 0;
        FillSymbol(frames[i], bReturn ? frames[i] - 1 : frames[i], eDemangle, &sym);
        const size_t nMark = out.Length();
        out.Put("<addr val=\"0x");
        out.PutHex(frames[i], 16, true);
        out.Put("\" mod=\"");
        out.PutEscaped(sym.m_szModule);
        out.Put("\" sym=\"");
        out.PutEscaped(sym.m_szSymbol);
        out.Put("\" />\r\n");
        if (out.Overflowed())
        {
            out.Truncate(nMark);
            break;
        }
    }
    out.SetReserve(0);
    // Overflowed only blocked frames; the closing tag always has its reserved room.
    Core_CReportText tail(pBuffer + out.Length(), nCapacity - out.Length());
    tail.Put(s_close, nClose);
    return out.Length() + tail.Length();
}
} // namespace

size_t Core_BuildCallStackXml(const CORE_CONTEXT* pContext, char* pBuffer, size_t nCapacity, bool bDemangle,
                              int nSkipFrames)
{
    // Room for the frames that are skipped or belong to the handler, so that a deep stack still
    // gives the full count.
    constexpr int SPARE = 64;
    uintptr_t frames[CORE_CALLSTACK_MAX_FRAMES + SPARE];
    if (nSkipFrames < 0 || nSkipFrames > SPARE - 2)
        nSkipFrames = 0;
    const int n = pContext
                      ? Platform_StackWalkFromSignal(pContext, frames, CORE_CALLSTACK_MAX_FRAMES + SPARE)
                      : Platform_StackWalkHere(frames, CORE_CALLSTACK_MAX_FRAMES + SPARE, nSkipFrames + 1);
    // The full demangler allocates: after a fault only the allocation-free one is used.
    const DemangleMode eDemangle = !bDemangle ? DEMANGLE_NONE : pContext ? DEMANGLE_NO_ALLOC : DEMANGLE_FULL;
    return WriteCallStackXml(frames, n, pContext != nullptr, eDemangle, pBuffer, nCapacity);
}

size_t Core_BuildCallStackXmlFromFrames(const uintptr_t* pFrames, int nFrames, char* pBuffer,
                                        size_t nCapacity)
{
    if (!pFrames || nFrames < 0)
        nFrames = 0;
    return WriteCallStackXml(pFrames, nFrames, false, DEMANGLE_FULL, pBuffer, nCapacity);
}

CORE_RESULT Core_WriteCallStack(const CORE_CONTEXT* pContext, Core_CStreamWriter& writer)
{
    if (!pContext)
        return CORE_RESULT_INVALID_ARG;
    static constexpr size_t CAP = 512 * 1024;
    std::unique_ptr<char[]> buf(new char[CAP]);
    const size_t n = Core_BuildCallStackXml(pContext, buf.get(), CAP, true, 0);
    if (!n)
        return CORE_RESULT_FAILED;
    return writer.Write(buf.get(), static_cast<uint32_t>(n));
}

CORE_RESULT Core_WriteCurrentCallStack(Core_CStreamWriter& writer)
{
    static constexpr size_t CAP = 512 * 1024;
    std::unique_ptr<char[]> buf(new char[CAP]);
    const size_t n = Core_BuildCallStackXml(nullptr, buf.get(), CAP, true, 1);
    if (!n)
        return CORE_RESULT_FAILED;
    return writer.Write(buf.get(), static_cast<uint32_t>(n));
}
