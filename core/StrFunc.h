#pragma once
// Functions on zero-terminated narrow (UTF-8) and wide (UTF-16) strings, reporting CORE_RESULT
// codes; code-page conversion and the project's UTF-8 / UTF-16 codec.
//
// Conventions: case-insensitive work folds only the ASCII letters A-Z; a "case-sensitive" flag set
// means exact. Counts are units (bytes for narrow, UTF-16 units for wide); a negative count means
// "up to the terminator". Output buffers are always left terminated; CORE_RESULT_BUFFER_TOO_SMALL
// reports a cut or refused output. Out-positions and out-counts are set to 0 before any test.

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Code pages. Linux has no "ANSI" code page: the system's narrow text is UTF-8, so CP_ACP (and
// CP_OEMCP, CP_THREAD_ACP) mean UTF-8. 1252 is Windows Western European, 28591 ISO-8859-1.
inline constexpr uint32_t CORE_CP_ACP = 0;
inline constexpr uint32_t CORE_CP_OEMCP = 1;
inline constexpr uint32_t CORE_CP_THREAD_ACP = 3;
inline constexpr uint32_t CORE_CP_1252 = 1252;
inline constexpr uint32_t CORE_CP_LATIN1 = 28591;
inline constexpr uint32_t CORE_CP_UTF8 = 65001;
#ifndef CP_ACP
inline constexpr uint32_t CP_ACP = CORE_CP_ACP;
#endif
#ifndef CP_UTF8
inline constexpr uint32_t CP_UTF8 = CORE_CP_UTF8;
#endif

// ---- UTF-8 / UTF-16 codec ----------------------------------------------------------------------
// Decoding: every invalid, overlong, surrogate-encoding or truncated sequence becomes U+FFFD;
// code points above U+FFFF become a surrogate pair. Encoding: a surrogate pair becomes one 4-byte
// sequence; a lone surrogate becomes U+FFFD (EF BF BD).
std::u16string Core_Utf8ToUtf16(const char* p, size_t nBytes);
std::u16string Core_Utf8ToUtf16(std::string_view s);
std::string Core_Utf16ToUtf8(const char16_t* p, size_t nUnits);
std::string Core_Utf16ToUtf8(std::u16string_view s);
// Appending forms (no clearing of out).
void Core_Utf8AppendToUtf16(std::u16string& out, const char* p, size_t nBytes);
void Core_Utf16AppendToUtf8(std::string& out, const char16_t* p, size_t nUnits);
// Exact sizes of the converted forms, in units of the output.
size_t Core_Utf8ToUtf16Length(const char* p, size_t nBytes);
size_t Core_Utf16ToUtf8Length(const char16_t* p, size_t nUnits);

// ---- Small helpers -------------------------------------------------------------------------------
size_t Core_StrLen(const char16_t* psz); // 0 for null
size_t Core_StrLen(const char* psz);     // 0 for null
// Units before the first NUL, reading no more than nMax of them (nMax when none of those is NUL):
// for counted buffers that may lack a terminator and for lengths that must stop at a limit.
template <class C> constexpr size_t Core_StrLenBounded(const C* p, size_t nMax)
{
    size_t n = 0;
    while (n < nMax && p[n] != C(0))
        ++n;
    return n;
}
inline constexpr char16_t Core_ToLowerAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
inline constexpr char16_t Core_ToUpperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}
inline constexpr char Core_ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}
inline constexpr char Core_ToUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}
// Three-way comparison folding only ASCII letters (negative, 0, positive); null sorts first.
int Core_StrCompareNoCase(const char16_t* a, const char16_t* b);
int Core_StrCompareNoCase(const char* a, const char* b);

// ---- UTF-8 code points --------------------------------------------------------------------------
// UTF-16 surrogates: a high unit followed by a low one stands for one code point from U+10000 on;
// either alone is no character. Plain arithmetic, so the fault report may use them too.
inline constexpr bool Core_IsHighSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
inline constexpr bool Core_IsLowSurrogate(uint32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
inline constexpr bool Core_IsSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}
inline constexpr uint32_t Core_CombineSurrogates(uint32_t high, uint32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Bytes of one code point in UTF-8 (1 to 4).
inline constexpr size_t Core_Utf8EncodedLength(uint32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}
// Writes one code point as UTF-8 into out (room for 4 bytes) and returns the count. Neither
// allocates nor locks, so the fault report may use it too; the caller has already replaced
// surrogates and values past U+10FFFF.
inline size_t Core_EncodeUtf8(uint32_t cp, char* out)
{
    if (cp < 0x80)
    {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// ---- Wildcards and equality -----------------------------------------------------------------------
// 0 when the text holds '*' or '?'; 11 when not; 4 for null.
CORE_RESULT Core_HasWildcards(const char* psz);
CORE_RESULT Core_HasWildcards(const char16_t* psz);
// Whole-text match: '*' any run, '?' one character, other characters equal without case.
// 0 match; 11 no match; 4 for a null pointer or a length below -1.
CORE_RESULT Core_WildcardMatch(const char16_t* pszPattern, const char16_t* pszText, ptrdiff_t nTextLen = -1);
// 0 equal, 11 not.
CORE_RESULT Core_CharEqual(char16_t a, char16_t b, bool bCaseSensitive);
CORE_RESULT Core_CharEqual(char a, char b, bool bCaseSensitive);
// 11 when the lengths differ, else 0 when the counted characters are equal, else 11.
CORE_RESULT Core_StrEqualN(const char* a, size_t nLenA, const char* b, size_t nLenB, bool bCaseSensitive);
CORE_RESULT Core_StrEqualN(const char16_t* a, size_t nLenA, const char16_t* b, size_t nLenB,
                           bool bCaseSensitive);
// 0 yes; 11 no (also when the text is shorter); 4 for null.
CORE_RESULT Core_StrStartsWith(const char* pszText, const char* pszPrefix, bool bCaseSensitive);
CORE_RESULT Core_StrStartsWith(const char16_t* pszText, const char16_t* pszPrefix, bool bCaseSensitive);
CORE_RESULT Core_StrEndsWith(const char* pszText, const char* pszSuffix, bool bCaseSensitive);
CORE_RESULT Core_StrEndsWith(const char16_t* pszText, const char16_t* pszSuffix, bool bCaseSensitive);

// ---- Searches (0 and the position; 11 not found; 4 for null) --------------------------------------
CORE_RESULT Core_StrFind(const char* pszText, const char* pszSub, size_t* pnPos, bool bCaseSensitive);
CORE_RESULT Core_StrFind(const char16_t* pszText, const char16_t* pszSub, size_t* pnPos, bool bCaseSensitive);
// Last occurrence that ends within the first nSearchLen units (negative: the whole text; a length
// beyond the text is taken as the text's length).
CORE_RESULT Core_StrReverseFind(const char* pszText, const char* pszSub, size_t* pnPos, ptrdiff_t nSearchLen,
                                bool bCaseSensitive);
CORE_RESULT Core_StrReverseFind(const char16_t* pszText, const char16_t* pszSub, size_t* pnPos,
                                ptrdiff_t nSearchLen, bool bCaseSensitive);
// Searching for NUL (case-sensitive) finds the terminator's position.
CORE_RESULT Core_StrFindChar(const char* pszText, char ch, size_t* pnPos, bool bCaseSensitive);
CORE_RESULT Core_StrFindChar(const char16_t* pszText, char16_t ch, size_t* pnPos, bool bCaseSensitive);
CORE_RESULT Core_StrReverseFindChar(const char* pszText, char ch, size_t* pnPos, ptrdiff_t nLen,
                                    bool bCaseSensitive);
CORE_RESULT Core_StrReverseFindChar(const char16_t* pszText, char16_t ch, size_t* pnPos, ptrdiff_t nLen,
                                    bool bCaseSensitive);

// ---- Bounded copy ----------------------------------------------------------------------------------
// 0; 2 truncated (size - 1 units copied); 4 for null or a size of 0. Always terminated.
CORE_RESULT Core_StrCopy(char16_t* pDest, size_t nDestSize, const char16_t* pSrc, ptrdiff_t nSrcCount = -1,
                         size_t* pnCopied = nullptr);
CORE_RESULT Core_StrCopy(char* pDest, size_t nDestSize, const char* pSrc, ptrdiff_t nSrcCount = -1,
                         size_t* pnCopied = nullptr);

// ---- Code pages ------------------------------------------------------------------------------------
// 0; 2 (destination emptied, out count 0) when the size is below 2 or the converted text does not
// fit in size - 1 units; 4 for null or size 0. The required size is not reported. An empty source
// gives 0 and an empty destination. Unmappable characters become '?' (U+FFFD when decoding).
CORE_RESULT Core_WideToMultiByte(char* pDest, size_t nDestSize, const char16_t* pSrc, ptrdiff_t nSrcCount,
                                 size_t* pnWritten, uint32_t nCodePage);
CORE_RESULT Core_MultiByteToWide(char16_t* pDest, size_t nDestSize, const char* pSrc, ptrdiff_t nSrcCount,
                                 size_t* pnWritten, uint32_t nCodePage);
// Re-encodes bytes from one code page into another (a plain bounded copy when both are equal).
CORE_RESULT Core_ConvertCodePage(char* pDest, size_t nDestSize, const char* pSrc, ptrdiff_t nSrcCount,
                                 size_t* pnWritten, uint32_t nDestCodePage, uint32_t nSrcCodePage);
// The whole wide text in the destination code page (nSrcCodePage is accepted for symmetry and not
// used: the source is UTF-16). 4 for null.
CORE_RESULT Core_WideToMultiByteString(std::string& out, const char16_t* pSrc, ptrdiff_t nSrcCount,
                                       uint32_t nDestCodePage, uint32_t nSrcCodePage = CORE_CP_UTF8);
// Whole-string conversions with any supported code page (unsupported: treated as UTF-8).
std::u16string Core_MultiByteToWideString(std::string_view s, uint32_t nCodePage);
// True for the code pages that the conversions support.
bool Core_IsSupportedCodePage(uint32_t nCodePage);

// ---- Removal and insertion in a fixed wide buffer --------------------------------------------------
// 0; 15 index or index + count beyond the text length; 4 for null.
CORE_RESULT Core_StrRemoveN(char16_t* pBuf, size_t nTextLen, size_t nIndex, size_t nCount);
CORE_RESULT Core_StrRemove(char16_t* pBuf, size_t nIndex, size_t nCount);
// 0; 2 (unchanged) when the result and its terminator do not fit; 15 index beyond the text; 4 for
// null or a size of 0. The source may lie inside the buffer.
CORE_RESULT Core_StrInsertN(char16_t* pBuf, size_t nBufSize, size_t nIndex, const char16_t* pSrc,
                            size_t nSrcCount);
CORE_RESULT Core_StrInsert(char16_t* pBuf, size_t nBufSize, size_t nIndex, const char16_t* pszSrc);
