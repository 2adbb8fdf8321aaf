/*
 * Implements the string functions declared alongside. A UTF-8 decoder and a UTF-16 walker drive
 * every conversion through small emit callbacks, so one pass can count units, append to a
 * std::string or fill a fixed buffer. Code pages reduce to three kinds (UTF-8, Windows-1252 and
 * Latin-1), and byte conversions decode to UTF-16 or encode from it one code point at a time.
 * Fixed-buffer conversions go through ConvertIntoBuffer, which either writes the whole result or
 * leaves the destination empty. The search, compare, copy, remove and insert functions are char
 * and char16_t wrappers over templates in the anonymous namespace, and no state is shared between
 * calls.
 */
#include "core/StrFunc.h"

#include <functional>
#include <memory>

namespace
{
// The unit written for every undecodable input; encoding it to a single-byte page falls through to
// '?' in both kinds.
constexpr char16_t kReplacement = 0xFFFD;

// Decodes UTF-8, calling emit(char16_t) for every output unit. Each maximal invalid subsequence
// becomes one U+FFFD (the usual recommendation), so the output never depends on what follows an
// error and never swallows a valid character.
template <class Emit> void DecodeUtf8(const unsigned char* p, size_t n, Emit&& emit)
{
    size_t i = 0;
    while (i < n)
    {
        const unsigned char b = p[i];
        if (b < 0x80)
        {
            emit(static_cast<char16_t>(b));
            ++i;
            continue;
        }
        size_t nMore;
        uint32_t cp;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the first continuation byte
        // Lead bytes C2..DF start two-byte sequences; C0 and C1 could only encode values below
        // 0x80, so they drop to the replacement branch below.
        if (b >= 0xC2 && b <= 0xDF)
        {
            nMore = 1;
            cp = b & 0x1F;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            nMore = 2;
            cp = b & 0x0F;
            // E0 needs a second byte from A0 so three-byte forms cannot re-encode values below
            // 0x800, and ED narrows its second byte to stop at 9F.
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F; // no encoded surrogates
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            nMore = 3;
            cp = b & 0x07;
            // F0 needs a second byte from 90 so four-byte forms cannot re-encode values below
            // 0x10000; F4 up to 8F keeps the result at or below U+10FFFF.
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        }
        else
        {
            // Continuation bytes 80..BF, C0, C1 and F5..FF cannot start a sequence: each consumes
            // one byte and yields one U+FFFD.
            emit(kReplacement);
            ++i;
            continue;
        }
        // k counts the bytes accepted so far, lead included, and each valid continuation shifts
        // six more bits in. For E2 82 AC, cp starts at 0x02, becomes 0x82 and then 0x20AC.
        size_t k = 1;
        for (; k <= nMore; ++k)
        {
            // Running out of input stops the scan as a bad byte would, so a truncated sequence at
            // the end still yields one replacement.
            if (i + k >= n)
                break;
            const unsigned char c = p[i + k];
            const unsigned char l = (k == 1) ? lo : 0x80;
            const unsigned char h = (k == 1) ? hi : 0xBF;
            if (c < l || c > h)
                break;
            cp = (cp << 6) | (c & 0x3F);
        }
        // A short sequence consumes the lead and the continuations that were valid, leaving the
        // offending byte to be decoded afresh. For E2 82 41 the break comes at k = 2, so i
        // advances by 2, one U+FFFD is emitted, and 0x41 decodes on the next pass as an ASCII
        // unit.
        if (k <= nMore)
        {
            emit(kReplacement);
            i += k;
            continue;
        }
        i += nMore + 1;
        // Code points from U+10000 split into a surrogate pair. For F0 9F 98 80, cp is 0x1F600,
        // minus 0x10000 gives 0xF600, so the units are 0xD800 + 0x3D and 0xDC00 + 0x200.
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            emit(static_cast<char16_t>(0xD800 + (cp >> 10)));
            emit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
            emit(static_cast<char16_t>(cp));
    }
}

// Encodes UTF-16, calling emit(uint32_t codePoint) for every code point; lone surrogates become U+FFFD.
template <class Emit> void WalkUtf16(const char16_t* p, size_t n, Emit&& emit)
{
    for (size_t i = 0; i < n; ++i)
    {
        const char16_t c = p[i];
        // A pair needs its low unit to lie within n: D83D DE00 combines to 0x1F600. A high unit at
        // the very end, or one followed by anything else, falls to the next branch.
        if (Core_IsHighSurrogate(c) && i + 1 < n && Core_IsLowSurrogate(p[i + 1]))
        {
            emit(Core_CombineSurrogates(c, p[i + 1]));
            ++i;
        }
        else if (Core_IsSurrogate(c))
            emit(static_cast<uint32_t>(kReplacement));
        else
            emit(static_cast<uint32_t>(c));
    }
}

// Windows-1252: the bytes 0x80..0x9F; the five unassigned ones map to the C1 control of the same value.
const char16_t s_cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The three behaviours the byte conversions tell apart; KindOf reduces every code page number to
// one of them.
enum class CodePageKind
{
    Utf8,
    Cp1252,
    Latin1,
};

// Only 1252 and 28591 get a single-byte kind; every other number, including those
// Core_IsSupportedCodePage rejects, is handled as UTF-8.
CodePageKind KindOf(uint32_t nCodePage)
{
    switch (nCodePage)
    {
    case CORE_CP_1252:
        return CodePageKind::Cp1252;
    case CORE_CP_LATIN1:
        return CodePageKind::Latin1;
    default:
        return CodePageKind::Utf8;
    }
}

// Emits UTF-16 units through emit. The single-byte kinds emit exactly one unit per byte: Latin-1
// uses the byte value as the code point, and so does Windows-1252, except that 0x80..0x9F are
// looked up in s_cp1252High at index b - 0x80.
template <class Emit> void DecodeBytes(CodePageKind kind, const char* p, size_t n, Emit&& emit)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    if (kind == CodePageKind::Utf8)
    {
        DecodeUtf8(u, n, emit);
        return;
    }
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char b = u[i];
        if (kind == CodePageKind::Cp1252 && b >= 0x80 && b <= 0x9F)
            emit(s_cp1252High[b - 0x80]);
        else
            emit(static_cast<char16_t>(b));
    }
}

// Maps one code point to a byte of a single-byte kind, or to '?' when the page has no byte for it.
// In Windows-1252, values 0xA0..0xFF keep their byte and any other value above 0x7F is searched in
// the 32-entry table, so only the listed values reach 0x80..0x9F. Latin-1 takes any value up to
// 0xFF directly.
unsigned char EncodeSingleByte(CodePageKind kind, uint32_t cp)
{
    if (cp < 0x80)
        return static_cast<unsigned char>(cp);
    if (kind == CodePageKind::Cp1252)
    {
        if (cp >= 0xA0 && cp <= 0xFF)
            return static_cast<unsigned char>(cp);
        for (int i = 0; i < 32; ++i)
            if (s_cp1252High[i] == cp)
                return static_cast<unsigned char>(0x80 + i);
        return '?';
    }
    return cp <= 0xFF ? static_cast<unsigned char>(cp) : '?';
}

// Encodes UTF-16 into the code page, calling emit(const char*, size_t) for every character.
template <class Emit> void EncodeBytes(CodePageKind kind, const char16_t* p, size_t n, Emit&& emit)
{
    // Each code point is handed on as one complete piece, so a sink that refuses a piece never
    // splits a multi-byte UTF-8 character.
    WalkUtf16(p, n, [&](uint32_t cp) {
        // Four bytes hold the longest form Core_EncodeUtf8 writes.
        char tmp[4];
        if (kind == CodePageKind::Utf8)
        {
            const size_t k = Core_EncodeUtf8(cp, tmp);
            emit(tmp, k);
        }
        else
        {
            tmp[0] = static_cast<char>(EncodeSingleByte(kind, cp));
            emit(tmp, 1);
        }
    });
}

// Length up to the terminator, with null counted as 0, so callers can measure before they check
// pointers.
template <class C> size_t StrLenT(const C* p)
{
    if (p == nullptr)
        return 0;
    return std::char_traits<C>::length(p);
}

// Converts the whole source into pDest or nothing at all, like the system conversions: a text that
// does not fit leaves the destination empty. convert(pSrc, nSrc, put) hands every converted piece
// to put(const D*, size_t).
template <class D, class S, class Convert>
CORE_RESULT ConvertIntoBuffer(D* pDest, size_t nDestSize, const S* pSrc, ptrdiff_t nSrcCount,
                              size_t* pnWritten, Convert&& convert)
{
    // The out-count is cleared before any check, so every failure path reports 0.
    if (pnWritten != nullptr)
        *pnWritten = 0;
    if (pDest == nullptr || pSrc == nullptr || nDestSize == 0)
        return CORE_RESULT_INVALID_ARG;
    // An explicit count is taken as given and is not cut short by a terminator inside it.
    const size_t nSrc = nSrcCount < 0 ? StrLenT(pSrc) : static_cast<size_t>(nSrcCount);
    // The destination is terminated up front, so it stays terminated when the source is empty or
    // does not fit.
    pDest[0] = 0;
    if (nSrc == 0)
        return CORE_RESULT_OK;
    // A size of 1 holds only the terminator, so any non-empty source fails here.
    if (nDestSize < 2)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    // nRoom leaves one unit for the terminator. With nDestSize 4, nRoom is 3: pieces of 1 and 2
    // units fit, and any further piece clears bFits.
    const size_t nRoom = nDestSize - 1;
    size_t n = 0;
    bool bFits = true;
    // After the first piece that does not fit, later pieces are dropped even when small, so the
    // text is never copied with a gap in it; the converter still walks the rest of the source.
    convert(pSrc, nSrc, [&](const D* p, size_t k) {
        if (!bFits || n + k > nRoom)
        {
            bFits = false;
            return;
        }
        std::char_traits<D>::copy(pDest + n, p, k);
        n += k;
    });
    if (!bFits)
    {
        pDest[0] = 0;
        return CORE_RESULT_BUFFER_TOO_SMALL;
    }
    // On success the terminator goes right after the n units written, and the reported count
    // excludes it.
    pDest[n] = 0;
    if (pnWritten != nullptr)
        *pnWritten = n;
    return CORE_RESULT_OK;
}

// Compares n units. Without case only A-Z are folded, so every other unit, accented letters
// included, must match exactly.
template <class C> bool EqualAt(const C* a, const C* b, size_t n, bool bCaseSensitive)
{
    if (bCaseSensitive)
        return std::char_traits<C>::compare(a, b, n) == 0;
    for (size_t i = 0; i < n; ++i)
        if (Core_ToLowerAscii(a[i]) != Core_ToLowerAscii(b[i]))
            return false;
    return true;
}

// Scans up to the terminator: the first '*' or '?' gives CORE_RESULT_OK, and reaching the end
// gives CORE_RESULT_MISMATCH.
template <class C> CORE_RESULT HasWildcardsT(const C* p)
{
    if (p == nullptr)
        return CORE_RESULT_INVALID_ARG;
    for (; *p; ++p)
        if (*p == C('*') || *p == C('?'))
            return CORE_RESULT_OK;
    return CORE_RESULT_MISMATCH;
}

// Lengths are compared before pointers, so different lengths report a mismatch even for a null
// pointer, and two zero lengths are equal whatever the pointers are.
template <class C> CORE_RESULT StrEqualNT(const C* a, size_t nA, const C* b, size_t nB, bool bCaseSensitive)
{
    if (nA != nB)
        return CORE_RESULT_MISMATCH;
    if (nA == 0)
        return CORE_RESULT_OK;
    if (a == nullptr || b == nullptr)
        return CORE_RESULT_INVALID_ARG;
    return EqualAt(a, b, nA, bCaseSensitive) ? CORE_RESULT_OK : CORE_RESULT_MISMATCH;
}

template <class C> CORE_RESULT StartsWithT(const C* pText, const C* pPrefix, bool bCaseSensitive)
{
    if (pText == nullptr || pPrefix == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // Core_StrLenBounded reads at most nPrefix units of the text, so a long text is not measured
    // in full, and a shorter text gives a smaller count. An empty prefix matches any text.
    const size_t nPrefix = StrLenT(pPrefix);
    if (Core_StrLenBounded(pText, nPrefix) < nPrefix)
        return CORE_RESULT_MISMATCH;
    return EqualAt(pText, pPrefix, nPrefix, bCaseSensitive) ? CORE_RESULT_OK : CORE_RESULT_MISMATCH;
}

template <class C> CORE_RESULT EndsWithT(const C* pText, const C* pSuffix, bool bCaseSensitive)
{
    if (pText == nullptr || pSuffix == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // Both lengths are needed to place the suffix at the text's end: for "file.txt" and ".TXT" the
    // comparison starts at 8 - 4 = 4.
    const size_t nText = StrLenT(pText);
    const size_t nSuffix = StrLenT(pSuffix);
    if (nText < nSuffix)
        return CORE_RESULT_MISMATCH;
    return EqualAt(pText + nText - nSuffix, pSuffix, nSuffix, bCaseSensitive) ? CORE_RESULT_OK
                                                                              : CORE_RESULT_MISMATCH;
}

template <class C> CORE_RESULT FindT(const C* pText, const C* pSub, size_t* pnPos, bool bCaseSensitive)
{
    if (pnPos != nullptr)
        *pnPos = 0;
    if (pText == nullptr || pSub == nullptr || pnPos == nullptr)
        return CORE_RESULT_INVALID_ARG;
    const size_t nSub = StrLenT(pSub);
    const size_t nText = StrLenT(pText);
    // The case-sensitive path relies on std::basic_string_view::find, and an empty substring is
    // found at position 0 here.
    if (bCaseSensitive)
    {
        if (nSub == 0)
            return CORE_RESULT_OK;
        const std::basic_string_view<C> text(pText, nText);
        const size_t nPos = text.find(std::basic_string_view<C>(pSub, nSub));
        if (nPos == std::basic_string_view<C>::npos)
            return CORE_RESULT_MISMATCH;
        *pnPos = nPos;
        return CORE_RESULT_OK;
    }
    // Without case, an empty substring, an empty text or a substring longer than the text reports
    // no match.
    if (nSub == 0 || nText == 0 || nText < nSub)
        return CORE_RESULT_MISMATCH;
    const C first = Core_ToLowerAscii(pSub[0]);
    // Candidate starts run from 0 to nText - nSub; the folded first unit is tested before EqualAt
    // compares the whole substring.
    for (size_t i = 0; i + nSub <= nText; ++i)
    {
        if (Core_ToLowerAscii(pText[i]) == first && EqualAt(pText + i, pSub, nSub, false))
        {
            *pnPos = i;
            return CORE_RESULT_OK;
        }
    }
    return CORE_RESULT_MISMATCH;
}

template <class C>
CORE_RESULT ReverseFindT(const C* pText, const C* pSub, size_t* pnPos, ptrdiff_t nSearchLen,
                         bool bCaseSensitive)
{
    if (pnPos != nullptr)
        *pnPos = 0;
    if (pText == nullptr || pSub == nullptr || pnPos == nullptr)
        return CORE_RESULT_INVALID_ARG;
    const size_t nSub = StrLenT(pSub);
    // A search length beyond the text would read past its terminator: the text's end bounds it.
    const size_t nLen =
        nSearchLen < 0 ? StrLenT(pText) : Core_StrLenBounded(pText, static_cast<size_t>(nSearchLen));
    // An empty substring, an empty search range or a substring longer than the range reports no
    // match.
    if (nSub == 0 || nLen == 0 || nLen < nSub)
        return CORE_RESULT_MISMATCH;
    const C first = bCaseSensitive ? pSub[0] : Core_ToLowerAscii(pSub[0]);
    // i starts one past the last candidate and is decremented before use, so the first start tried
    // is nLen - nSub and the last is 0. With nLen 5 and nSub 2, starts 3, 2, 1 and 0 are tried, so
    // every match ends within the range.
    for (size_t i = nLen - nSub + 1; i-- > 0;)
    {
        const C c = bCaseSensitive ? pText[i] : Core_ToLowerAscii(pText[i]);
        if (c == first && EqualAt(pText + i, pSub, nSub, bCaseSensitive))
        {
            *pnPos = i;
            return CORE_RESULT_OK;
        }
    }
    return CORE_RESULT_MISMATCH;
}

template <class C> CORE_RESULT FindCharT(const C* pText, C ch, size_t* pnPos, bool bCaseSensitive)
{
    if (pnPos != nullptr)
        *pnPos = 0;
    if (pText == nullptr || pnPos == nullptr)
        return CORE_RESULT_INVALID_ARG;
    const size_t nText = StrLenT(pText);
    if (bCaseSensitive)
    {
        // A NUL searched case-sensitively reports the terminator's index, which equals the text
        // length.
        if (ch == 0)
        {
            *pnPos = nText;
            return CORE_RESULT_OK;
        }
        for (size_t i = 0; i < nText; ++i)
            if (pText[i] == ch)
            {
                *pnPos = i;
                return CORE_RESULT_OK;
            }
        return CORE_RESULT_MISMATCH;
    }
    // Without case, a NUL is never found, since the loop stops before the terminator.
    const C wanted = Core_ToLowerAscii(ch);
    for (size_t i = 0; i < nText; ++i)
        if (Core_ToLowerAscii(pText[i]) == wanted)
        {
            *pnPos = i;
            return CORE_RESULT_OK;
        }
    return CORE_RESULT_MISMATCH;
}

template <class C>
CORE_RESULT ReverseFindCharT(const C* pText, C ch, size_t* pnPos, ptrdiff_t nLength, bool bCaseSensitive)
{
    if (pnPos != nullptr)
        *pnPos = 0;
    if (pText == nullptr || pnPos == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // The range is bounded the same way as in the reverse substring search, so a count past the
    // terminator stops there.
    const size_t nLen =
        nLength < 0 ? StrLenT(pText) : Core_StrLenBounded(pText, static_cast<size_t>(nLength));
    if (nLen == 0)
        return CORE_RESULT_MISMATCH;
    const C wanted = bCaseSensitive ? ch : Core_ToLowerAscii(ch);
    // Walks from nLen - 1 down to 0 and returns the last match; the terminator is never a
    // candidate.
    for (size_t i = nLen; i-- > 0;)
    {
        const C c = bCaseSensitive ? pText[i] : Core_ToLowerAscii(pText[i]);
        if (c == wanted)
        {
            *pnPos = i;
            return CORE_RESULT_OK;
        }
    }
    return CORE_RESULT_MISMATCH;
}

template <class C>
CORE_RESULT StrCopyT(C* pDest, size_t nDestSize, const C* pSrc, ptrdiff_t nSrcCount, size_t* pnCopied)
{
    if (pnCopied != nullptr)
        *pnCopied = 0;
    if (pDest == nullptr || pSrc == nullptr || nDestSize == 0)
        return CORE_RESULT_INVALID_ARG;
    // A count is an upper bound: the copy never runs past the source's terminator.
    const size_t nSrc =
        nSrcCount < 0 ? StrLenT(pSrc) : Core_StrLenBounded(pSrc, static_cast<size_t>(nSrcCount));
    // A source shorter than the destination fits together with its terminator; char_traits::move
    // copes with overlapping ranges.
    if (nSrc < nDestSize)
    {
        std::char_traits<C>::move(pDest, pSrc, nSrc);
        pDest[nSrc] = 0;
        if (pnCopied != nullptr)
            *pnCopied = nSrc;
        return CORE_RESULT_OK;
    }
    // Otherwise the first nDestSize - 1 units are kept. With nDestSize 4 and source "hello", the
    // destination holds "hel", the count is 3 and the result is CORE_RESULT_BUFFER_TOO_SMALL.
    std::char_traits<C>::move(pDest, pSrc, nDestSize - 1);
    pDest[nDestSize - 1] = 0;
    if (pnCopied != nullptr)
        *pnCopied = nDestSize - 1;
    return CORE_RESULT_BUFFER_TOO_SMALL;
}
} // namespace

// ---- Codec ---------------------------------------------------------------------------------------

void Core_Utf8AppendToUtf16(std::u16string& out, const char* p, size_t nBytes)
{
    if (p == nullptr || nBytes == 0)
        return;
    // Each byte yields at most one unit, so reserving nBytes more avoids regrowth while decoding.
    out.reserve(out.size() + nBytes);
    DecodeUtf8(reinterpret_cast<const unsigned char*>(p), nBytes, [&](char16_t c) { out.push_back(c); });
}

void Core_Utf16AppendToUtf8(std::string& out, const char16_t* p, size_t nUnits)
{
    if (p == nullptr || nUnits == 0)
        return;
    const size_t nOld = out.size();
    // A first walk computes the exact UTF-8 size and the string grows once; a second walk then
    // writes into the new space. Both walks replace lone surrogates the same way, so the bytes
    // written equal the space added.
    out.resize(nOld + Core_Utf16ToUtf8Length(p, nUnits));
    char* pOut = out.data() + nOld;
    WalkUtf16(p, nUnits, [&](uint32_t cp) { pOut += Core_EncodeUtf8(cp, pOut); });
}

std::u16string Core_Utf8ToUtf16(const char* p, size_t nBytes)
{
    std::u16string s;
    Core_Utf8AppendToUtf16(s, p, nBytes);
    return s;
}

std::u16string Core_Utf8ToUtf16(std::string_view s)
{
    return Core_Utf8ToUtf16(s.data(), s.size());
}

std::string Core_Utf16ToUtf8(const char16_t* p, size_t nUnits)
{
    std::string s;
    Core_Utf16AppendToUtf8(s, p, nUnits);
    return s;
}

std::string Core_Utf16ToUtf8(std::u16string_view s)
{
    return Core_Utf16ToUtf8(s.data(), s.size());
}

size_t Core_Utf8ToUtf16Length(const char* p, size_t nBytes)
{
    if (p == nullptr)
        return 0;
    size_t n = 0;
    // Counts emitted units, so a four-byte sequence counts 2 and each replacement counts 1.
    DecodeUtf8(reinterpret_cast<const unsigned char*>(p), nBytes, [&](char16_t) { ++n; });
    return n;
}

size_t Core_Utf16ToUtf8Length(const char16_t* p, size_t nUnits)
{
    if (p == nullptr)
        return 0;
    size_t n = 0;
    // A lone surrogate counts the 3 bytes of U+FFFD, the same as what Core_Utf16AppendToUtf8
    // writes for it.
    WalkUtf16(p, nUnits, [&](uint32_t cp) { n += Core_Utf8EncodedLength(cp); });
    return n;
}

// ---- Helpers -------------------------------------------------------------------------------------

size_t Core_StrLen(const char16_t* psz)
{
    return StrLenT(psz);
}

size_t Core_StrLen(const char* psz)
{
    return StrLenT(psz);
}

namespace
{
template <class C> int CompareNoCaseT(const C* a, const C* b)
{
    // Both null gives 0, a null a alone gives -1, and a null b alone gives 1.
    if (a == nullptr || b == nullptr)
        return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
    for (;; ++a, ++b)
    {
        using U = std::make_unsigned_t<C>;
        const U ca = static_cast<U>(Core_ToLowerAscii(*a));
        const U cb = static_cast<U>(Core_ToLowerAscii(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Equal units that are both 0 mean both strings ended together.
        if (ca == 0)
            return 0;
    }
}
} // namespace

int Core_StrCompareNoCase(const char16_t* a, const char16_t* b)
{
    return CompareNoCaseT(a, b);
}

int Core_StrCompareNoCase(const char* a, const char* b)
{
    return CompareNoCaseT(a, b);
}

// ---- Wildcards and equality ----------------------------------------------------------------------

CORE_RESULT Core_HasWildcards(const char* psz)
{
    return HasWildcardsT(psz);
}

CORE_RESULT Core_HasWildcards(const char16_t* psz)
{
    return HasWildcardsT(psz);
}

CORE_RESULT Core_WildcardMatch(const char16_t* pszPattern, const char16_t* pszText, ptrdiff_t nTextLen)
{
    // A length of -1 means measure up to the terminator; any lower value is refused.
    if (pszPattern == nullptr || pszText == nullptr || nTextLen < -1)
        return CORE_RESULT_INVALID_ARG;
    const size_t nText = nTextLen < 0 ? StrLenT(pszText) : static_cast<size_t>(nTextLen);
    const size_t nPat = StrLenT(pszPattern);
    // Greedy matching with a single back-track point: only the most recent '*' ever needs to
    // absorb one more character, which keeps the work linear in pattern x text.
    size_t p = 0, t = 0;
    // nStarPat holds the position of the last '*', with all bits set meaning none seen yet;
    // nStarText is where that star's current run ends in the text.
    size_t nStarPat = static_cast<size_t>(-1), nStarText = 0;
    // For pattern "a*c" and text "abbc": 'a' matches, '*' records p 1 and t 1, 'c' then fails on
    // 'b' twice, each time letting the star take one more unit, and finally 'c' matches at t 3,
    // which uses up the pattern.
    while (t < nText)
    {
        if (p < nPat && pszPattern[p] == u'*')
        {
            nStarPat = p++;
            nStarText = t;
        }
        else if (p < nPat &&
                 (pszPattern[p] == u'?' || Core_ToLowerAscii(pszPattern[p]) == Core_ToLowerAscii(pszText[t])))
        {
            ++p;
            ++t;
        }
        else if (nStarPat != static_cast<size_t>(-1))
        {
            // Back-track: restart just after the star and let it cover one more text unit.
            p = nStarPat + 1;
            t = ++nStarText;
        }
        else
            return CORE_RESULT_MISMATCH;
    }
    // Once the text is used up, only trailing stars may remain, since each can match an empty run.
    while (p < nPat && pszPattern[p] == u'*')
        ++p;
    return p == nPat ? CORE_RESULT_OK : CORE_RESULT_MISMATCH;
}

CORE_RESULT Core_CharEqual(char16_t a, char16_t b, bool bCaseSensitive)
{
    // A one-unit EqualAt, so only A-Z are folded.
    return EqualAt(&a, &b, 1, bCaseSensitive) ? CORE_RESULT_OK : CORE_RESULT_MISMATCH;
}

CORE_RESULT Core_CharEqual(char a, char b, bool bCaseSensitive)
{
    return EqualAt(&a, &b, 1, bCaseSensitive) ? CORE_RESULT_OK : CORE_RESULT_MISMATCH;
}

CORE_RESULT Core_StrEqualN(const char* a, size_t nLenA, const char* b, size_t nLenB, bool bCaseSensitive)
{
    return StrEqualNT(a, nLenA, b, nLenB, bCaseSensitive);
}

CORE_RESULT Core_StrEqualN(const char16_t* a, size_t nLenA, const char16_t* b, size_t nLenB,
                           bool bCaseSensitive)
{
    return StrEqualNT(a, nLenA, b, nLenB, bCaseSensitive);
}

CORE_RESULT Core_StrStartsWith(const char* pszText, const char* pszPrefix, bool bCaseSensitive)
{
    return StartsWithT(pszText, pszPrefix, bCaseSensitive);
}

CORE_RESULT Core_StrStartsWith(const char16_t* pszText, const char16_t* pszPrefix, bool bCaseSensitive)
{
    return StartsWithT(pszText, pszPrefix, bCaseSensitive);
}

CORE_RESULT Core_StrEndsWith(const char* pszText, const char* pszSuffix, bool bCaseSensitive)
{
    return EndsWithT(pszText, pszSuffix, bCaseSensitive);
}

CORE_RESULT Core_StrEndsWith(const char16_t* pszText, const char16_t* pszSuffix, bool bCaseSensitive)
{
    return EndsWithT(pszText, pszSuffix, bCaseSensitive);
}

// ---- Searches ------------------------------------------------------------------------------------

CORE_RESULT Core_StrFind(const char* pszText, const char* pszSub, size_t* pnPos, bool bCaseSensitive)
{
    return FindT(pszText, pszSub, pnPos, bCaseSensitive);
}

CORE_RESULT Core_StrFind(const char16_t* pszText, const char16_t* pszSub, size_t* pnPos, bool bCaseSensitive)
{
    return FindT(pszText, pszSub, pnPos, bCaseSensitive);
}

CORE_RESULT Core_StrReverseFind(const char* pszText, const char* pszSub, size_t* pnPos, ptrdiff_t nSearchLen,
                                bool bCaseSensitive)
{
    return ReverseFindT(pszText, pszSub, pnPos, nSearchLen, bCaseSensitive);
}

CORE_RESULT Core_StrReverseFind(const char16_t* pszText, const char16_t* pszSub, size_t* pnPos,
                                ptrdiff_t nSearchLen, bool bCaseSensitive)
{
    return ReverseFindT(pszText, pszSub, pnPos, nSearchLen, bCaseSensitive);
}

CORE_RESULT Core_StrFindChar(const char* pszText, char ch, size_t* pnPos, bool bCaseSensitive)
{
    return FindCharT(pszText, ch, pnPos, bCaseSensitive);
}

CORE_RESULT Core_StrFindChar(const char16_t* pszText, char16_t ch, size_t* pnPos, bool bCaseSensitive)
{
    return FindCharT(pszText, ch, pnPos, bCaseSensitive);
}

CORE_RESULT Core_StrReverseFindChar(const char* pszText, char ch, size_t* pnPos, ptrdiff_t nLen,
                                    bool bCaseSensitive)
{
    return ReverseFindCharT(pszText, ch, pnPos, nLen, bCaseSensitive);
}

CORE_RESULT Core_StrReverseFindChar(const char16_t* pszText, char16_t ch, size_t* pnPos, ptrdiff_t nLen,
                                    bool bCaseSensitive)
{
    return ReverseFindCharT(pszText, ch, pnPos, nLen, bCaseSensitive);
}

// ---- Bounded copy --------------------------------------------------------------------------------

CORE_RESULT Core_StrCopy(char16_t* pDest, size_t nDestSize, const char16_t* pSrc, ptrdiff_t nSrcCount,
                         size_t* pnCopied)
{
    return StrCopyT(pDest, nDestSize, pSrc, nSrcCount, pnCopied);
}

CORE_RESULT Core_StrCopy(char* pDest, size_t nDestSize, const char* pSrc, ptrdiff_t nSrcCount,
                         size_t* pnCopied)
{
    return StrCopyT(pDest, nDestSize, pSrc, nSrcCount, pnCopied);
}

// ---- Code pages ----------------------------------------------------------------------------------

bool Core_IsSupportedCodePage(uint32_t nCodePage)
{
    // CORE_CP_ACP, CORE_CP_OEMCP, CORE_CP_THREAD_ACP and CORE_CP_UTF8 all reach KindOf's UTF-8
    // default.
    switch (nCodePage)
    {
    case CORE_CP_ACP:
    case CORE_CP_OEMCP:
    case CORE_CP_THREAD_ACP:
    case CORE_CP_1252:
    case CORE_CP_LATIN1:
    case CORE_CP_UTF8:
        return true;
    default:
        return false;
    }
}

CORE_RESULT Core_WideToMultiByte(char* pDest, size_t nDestSize, const char16_t* pSrc, ptrdiff_t nSrcCount,
                                 size_t* pnWritten, uint32_t nCodePage)
{
    const CodePageKind kind = KindOf(nCodePage);
    // The lambda adapts EncodeBytes to the convert(pSrc, nSrc, put) shape ConvertIntoBuffer
    // expects, with put receiving each encoded character.
    return ConvertIntoBuffer(
        pDest, nDestSize, pSrc, nSrcCount, pnWritten,
        [kind](const char16_t* p, size_t n, auto&& put) { EncodeBytes(kind, p, n, put); });
}

CORE_RESULT Core_MultiByteToWide(char16_t* pDest, size_t nDestSize, const char* pSrc, ptrdiff_t nSrcCount,
                                 size_t* pnWritten, uint32_t nCodePage)
{
    const CodePageKind kind = KindOf(nCodePage);
    return ConvertIntoBuffer(pDest, nDestSize, pSrc, nSrcCount, pnWritten,
                             [kind](const char* p, size_t n, auto&& put) {
                                 // Each decoded unit goes to the sink as its own one-unit piece.
                                 DecodeBytes(kind, p, n, [&](char16_t c) { put(&c, 1); });
                             });
}

CORE_RESULT Core_ConvertCodePage(char* pDest, size_t nDestSize, const char* pSrc, ptrdiff_t nSrcCount,
                                 size_t* pnWritten, uint32_t nDestCodePage, uint32_t nSrcCodePage)
{
    // Arguments are checked here too, because the equal-page branch and the buffer allocation both
    // come before ConvertIntoBuffer.
    if (pnWritten != nullptr)
        *pnWritten = 0;
    if (pDest == nullptr || pSrc == nullptr || nDestSize == 0)
        return CORE_RESULT_INVALID_ARG;
    // Equal code pages skip re-encoding and go through Core_StrCopy, whose overflow keeps a cut
    // prefix and reports CORE_RESULT_BUFFER_TOO_SMALL.
    if (nDestCodePage == nSrcCodePage)
        return Core_StrCopy(pDest, nDestSize, pSrc, nSrcCount, pnWritten);

    // Decoding never yields more UTF-16 units than it reads bytes: a buffer of the source's length
    // takes the whole text in one pass.
    const size_t nSrc = nSrcCount < 0 ? StrLenT(pSrc) : static_cast<size_t>(nSrcCount);
    // Sources of up to 128 bytes decode into the stack; longer ones use a heap buffer that
    // unique_ptr releases on every return.
    char16_t shortBuf[128];
    std::unique_ptr<char16_t[]> heapBuf;
    char16_t* pWide = shortBuf;
    if (nSrc > std::size(shortBuf))
    {
        // The nothrow form lets a failed allocation return CORE_RESULT_NO_MEMORY instead of
        // throwing.
        heapBuf.reset(new (std::nothrow) char16_t[nSrc]);
        if (!heapBuf)
            return CORE_RESULT_NO_MEMORY;
        pWide = heapBuf.get();
    }
    size_t nWide = 0;
    DecodeBytes(KindOf(nSrcCodePage), pSrc, nSrc, [&](char16_t c) { pWide[nWide++] = c; });
    // The decoded UTF-16 goes through Core_WideToMultiByte, which applies the all-or-nothing fit
    // rule and sets the count.
    return Core_WideToMultiByte(pDest, nDestSize, pWide, static_cast<ptrdiff_t>(nWide), pnWritten,
                                nDestCodePage);
}

CORE_RESULT Core_WideToMultiByteString(std::string& out, const char16_t* pSrc, ptrdiff_t nSrcCount,
                                       uint32_t nDestCodePage, uint32_t /*nSrcCodePage*/)
{
    // out is cleared first, so a null source also leaves it empty.
    out.clear();
    if (pSrc == nullptr)
        return CORE_RESULT_INVALID_ARG;
    const size_t nSrc = nSrcCount < 0 ? StrLenT(pSrc) : static_cast<size_t>(nSrcCount);
    const CodePageKind kind = KindOf(nDestCodePage);
    // UTF-8 output reuses the exactly sized append. The single-byte kinds write one byte per code
    // point, which is at most nSrc bytes and is what the reserve covers.
    if (kind == CodePageKind::Utf8)
    {
        Core_Utf16AppendToUtf8(out, pSrc, nSrc);
        return CORE_RESULT_OK;
    }
    out.reserve(nSrc);
    EncodeBytes(kind, pSrc, nSrc, [&](const char* p, size_t k) { out.append(p, k); });
    return CORE_RESULT_OK;
}

std::u16string Core_MultiByteToWideString(std::string_view s, uint32_t nCodePage)
{
    std::u16string out;
    // Single-byte kinds give one unit per byte and UTF-8 at most one, so s.size() covers the
    // result.
    out.reserve(s.size());
    DecodeBytes(KindOf(nCodePage), s.data(), s.size(), [&](char16_t c) { out.push_back(c); });
    return out;
}

// ---- Removal and insertion -----------------------------------------------------------------------

CORE_RESULT Core_StrRemoveN(char16_t* pBuf, size_t nTextLen, size_t nIndex, size_t nCount)
{
    if (pBuf == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // An index of 0 with a count of 0 returns OK before the index check.
    if (nIndex == 0 && nCount == 0)
        return CORE_RESULT_OK;
    if (nIndex > nTextLen)
        return CORE_RESULT_OUF_OF_BOUNDS;
    if (nCount == 0)
        return CORE_RESULT_OK;
    // Tested as a difference rather than as nIndex + nCount; once nIndex <= nTextLen is known, the
    // difference cannot wrap.
    if (nCount > nTextLen - nIndex)
        return CORE_RESULT_OUF_OF_BOUNDS;
    // Removing the whole tail needs only a new terminator.
    if (nIndex + nCount == nTextLen)
    {
        pBuf[nIndex] = 0;
        return CORE_RESULT_OK;
    }
    // Moves the rest, terminator included, down over the gap. For "abcdef" with index 1 and count
    // 2, four units ("def" and the terminator) move to index 1, leaving "adef".
    std::char_traits<char16_t>::move(pBuf + nIndex, pBuf + nIndex + nCount, nTextLen - nIndex - nCount + 1);
    return CORE_RESULT_OK;
}

CORE_RESULT Core_StrRemove(char16_t* pBuf, size_t nIndex, size_t nCount)
{
    if (pBuf == nullptr)
        return CORE_RESULT_INVALID_ARG;
    return Core_StrRemoveN(pBuf, StrLenT(pBuf), nIndex, nCount);
}

CORE_RESULT Core_StrInsertN(char16_t* pBuf, size_t nBufSize, size_t nIndex, const char16_t* pSrc,
                            size_t nSrcCount)
{
    if (pBuf == nullptr || nBufSize == 0 || pSrc == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // The length is bounded by nBufSize, so a buffer without a terminator gives nLen == nBufSize
    // and is refused below.
    const size_t nLen = Core_StrLenBounded(pBuf, nBufSize);
    if (nIndex > nLen)
        return CORE_RESULT_OUF_OF_BOUNDS;
    if (nSrcCount == 0)
        return CORE_RESULT_OK;
    // Room is nBufSize - nLen - 1 units, kept as a subtraction so a large count cannot wrap. With
    // nBufSize 8 and text "abc", at most 4 units can be inserted.
    if (nLen >= nBufSize || nSrcCount > nBufSize - nLen - 1)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    // The source may be part of the buffer itself: moving the tail would overwrite it, so such a
    // source is copied aside first.
    std::u16string aside;
    // std::less gives a total order even for pointers into different arrays, which the built-in <
    // does not promise. A source that ends exactly at pBuf is treated as touching and is copied
    // aside too.
    const std::less<const char16_t*> before;
    if (!before(pSrc + nSrcCount, pBuf) && before(pSrc, pBuf + nBufSize))
    {
        aside.assign(pSrc, nSrcCount);
        pSrc = aside.data();
    }
    // The tail moves right first, terminator included, to open the gap, and move copes with the
    // overlap. Only then is the source copied into the gap.
    std::char_traits<char16_t>::move(pBuf + nIndex + nSrcCount, pBuf + nIndex, nLen - nIndex + 1);
    std::char_traits<char16_t>::copy(pBuf + nIndex, pSrc, nSrcCount);
    return CORE_RESULT_OK;
}

CORE_RESULT Core_StrInsert(char16_t* pBuf, size_t nBufSize, size_t nIndex, const char16_t* pszSrc)
{
    if (pBuf == nullptr || pszSrc == nullptr)
        return CORE_RESULT_INVALID_ARG;
    return Core_StrInsertN(pBuf, nBufSize, nIndex, pszSrc, StrLenT(pszSrc));
}
