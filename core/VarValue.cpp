/*
 * Holds one tagged value: a boolean, a signed or unsigned integer of 8 to 64 bits, a float or
 * double, an error code, a file time, an owned or borrowed UTF-16 text, or a counted reference to
 * a text key or a composed text. Every setter first calls SetType, which releases the old content
 * before the new payload is stored, and copying, moving and assigning go through CopyFrom or the
 * raw payload move. The getters convert between types only when the result is exact and report
 * failure otherwise; ChangeType pairs such a getter with the matching setter. Compare, IsEqual and
 * Hash order and identify values across types, and reduce numbers to a NumberView for exact
 * mixed-width comparison. The narrow and wide text forms share the TextForm template, and the byte
 * form is a type byte plus a little-endian payload that Deserialize reads back.
 */
#include "core/VarValue.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "core/Crc32.h"
#include "core/LanguageTexts.h"
#include "core/Lock.h"
#include "core/Map.h"
#include "core/NumText.h"
#include "core/NumberFormat.h"
#include "core/StrFunc.h"
#include "core/StreamWriter.h"

namespace
{
// Both bounds are exact powers of two, so comparing a double against them is exact. -2^63 is the
// lowest int64, and 2^63 and 2^64 lie one past the top of the int64 and uint64 ranges.
constexpr double TWO_POW_63 = 9223372036854775808.0;
constexpr double TWO_POW_64 = 18446744073709551616.0;

// True for the codes INT8 through DOUBLE and for ERROR. These are the types Compare and
// CompareText may order against each other numerically.
bool IsNumberOrError(int32_t t)
{
    return (t >= CORE_VARTYPE_INT8 && t <= CORE_VARTYPE_DOUBLE) || t == CORE_VARTYPE_ERROR;
}
// Both codes keep their units in m_Text, so every text path can read m_Text.p for either one.
bool IsTextType(int32_t t)
{
    return t == CORE_VARTYPE_TEXT || t == CORE_VARTYPE_TEXTREF;
}

// Capacity of an owned text: the smallest power of two strictly greater than length + 1.
uint32_t OwnedCapacity(size_t nLength)
{
    // The room needed is length plus a terminator. Length 0 gives 2, length 1 gives 4 (2 <= 2
    // doubles once), and length 5 gives 8 (2, then 4, then 8).
    uint32_t c = 2;
    while (c <= nLength + 1)
        c *= 2;
    return c;
}

size_t CountUnits(const char16_t* p)
{
    // Counts units up to the first zero unit and does not count the terminator itself.
    return std::char_traits<char16_t>::length(p);
}

// Ordinal three-way comparison of two counted UTF-16 texts; only A-Z/a-z fold when bNoCase.
int CompareUnits(const char16_t* a, size_t nA, const char16_t* b, size_t nB, bool bNoCase)
{
    // Only the shorter length is walked. When all shared units match, the shorter text orders
    // first, so "AB" < "ABC" and "ab" equals "AB" only when bNoCase is set.
    const size_t n = nA < nB ? nA : nB;
    for (size_t i = 0; i < n; ++i)
    {
        char16_t x = a[i], y = b[i];
        if (bNoCase)
        {
            x = Core_ToUpperAscii(x);
            y = Core_ToUpperAscii(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (nA == nB)
        return 0;
    return nA < nB ? -1 : 1;
}

int ToCompareResult(int c)
{
    // Turns a sign-style result into the class's COMPARE_* codes. The value 2 (unordered) must be
    // handled before this call, because it would read as GREATER.
    return c == 0 ? Core_CVarValue::COMPARE_EQUAL
                  : (c > 0 ? Core_CVarValue::COMPARE_GREATER : Core_CVarValue::COMPARE_LESS);
}

// A number reduced to one of three exact forms, for ordering across types and widths.
struct NumberView
{
    // Only the member that matches kind is meaningful. Callers zero-initialise the view, so the
    // other members are zero.
    enum Kind
    {
        Signed,
        Unsigned,
        Floating
    } kind;
    int64_t i;
    uint64_t u;
    double d;
};

int CompareSigned(int64_t a, int64_t b)
{
    return a == b ? 0 : (a < b ? -1 : 1);
}
int CompareUnsigned(uint64_t a, uint64_t b)
{
    return a == b ? 0 : (a < b ? -1 : 1);
}
// Exact ordering of a double against a signed 64-bit integer; 2 when the double is NaN.
int CompareDoubleSigned(double x, int64_t n)
{
    // Returns 2 instead of a sign, so CompareNumberViews can pass the unordered result on
    // unchanged.
    if (std::isnan(x))
        return 2;
    // A double below -2^63 is below every int64, and one at or above 2^63 is above every int64.
    // Inside that range the truncated value fits in int64, so the cast two lines down is defined.
    if (x < -TWO_POW_63)
        return -1;
    if (x >= TWO_POW_63)
        return 1;
    // Integer parts are compared first and the fraction decides ties. For x = 2.5, n = 2: t = 2
    // equals n and x > t, giving 1. For x = -2.5, n = -2: t = -2 equals n and x < t, giving -1.
    const double t = std::trunc(x);
    const int64_t ti = static_cast<int64_t>(t); // in range: checked above
    if (ti != n)
        return ti < n ? -1 : 1;
    if (x == t)
        return 0;
    return x > t ? 1 : -1;
}
int CompareDoubleUnsigned(double x, uint64_t n)
{
    if (std::isnan(x))
        return 2;
    // Any negative double, even -0.5, is below every unsigned value. Above 2^64 it is above every
    // one. In between, trunc(x) fits in uint64.
    if (x < 0)
        return -1;
    if (x >= TWO_POW_64)
        return 1;
    const double t = std::trunc(x);
    const uint64_t tu = static_cast<uint64_t>(t);
    if (tu != n)
        return tu < n ? -1 : 1;
    if (x == t)
        return 0;
    return x > t ? 1 : -1;
}
int CompareFileTimes(const FILETIME& a, const FILETIME& b)
{
    // Both times become 64-bit tick counts, so the high and low halves are compared as one number.
    return CompareUnsigned(Core_FileTimeToTicks(a), Core_FileTimeToTicks(b));
}
// -1, 0, 1, or 2 when the two cannot be ordered (NaN).
int CompareNumberViews(const NumberView& a, const NumberView& b)
{
    using K = NumberView;
    // When both sides are doubles, ordinary comparison is exact, and a NaN on either side makes
    // the pair unordered.
    if (a.kind == K::Floating && b.kind == K::Floating)
    {
        if (std::isnan(a.d) || std::isnan(b.d))
            return 2;
        return a.d == b.d ? 0 : (a.d < b.d ? -1 : 1);
    }
    if (a.kind == K::Floating)
        return b.kind == K::Signed ? CompareDoubleSigned(a.d, b.i) : CompareDoubleUnsigned(a.d, b.u);
    if (b.kind == K::Floating)
    {
        // The helpers take the double first, so with the double on the right the sign is negated.
        // The unordered result 2 must survive unnegated.
        const int c = a.kind == K::Signed ? CompareDoubleSigned(b.d, a.i) : CompareDoubleUnsigned(b.d, a.u);
        return c == 2 ? 2 : -c;
    }
    if (a.kind == K::Signed && b.kind == K::Signed)
        return CompareSigned(a.i, b.i);
    if (a.kind == K::Unsigned && b.kind == K::Unsigned)
        return CompareUnsigned(a.u, b.u);
    // Mixed signedness: a negative signed value is below every unsigned one, and otherwise both
    // fit in uint64. Example: -1 against 0u gives -1, and 5 against 3u gives 1.
    if (a.kind == K::Signed)
        return a.i < 0 ? -1 : CompareUnsigned(static_cast<uint64_t>(a.i), b.u);
    // Here a is unsigned and b is signed: the mirror of the previous case.
    return b.i < 0 ? 1 : CompareUnsigned(a.u, static_cast<uint64_t>(b.i));
}
// Compare's code for two number views: not comparable when either is NaN.
int NumberViewsResult(const NumberView& a, const NumberView& b)
{
    // Maps the unordered result 2 to COMPARE_INCOMPARABLE and any sign to the other COMPARE codes.
    const int c = CompareNumberViews(a, b);
    return c == 2 ? Core_CVarValue::COMPARE_INCOMPARABLE : ToCompareResult(c);
}

// Fixed texts of the text forms.
struct FixedText
{
    // The same ASCII text stored in both widths, so either text form can hand it back without
    // converting.
    const char* a;
    const char16_t* w;
};
constexpr FixedText TXT_EMPTY{"", u""};
constexpr FixedText TXT_TRUE{"1", u"1"};
constexpr FixedText TXT_FALSE{"0", u"0"};
constexpr FixedText TXT_INVALID_ARG{"INVALID ARG", u"INVALID ARG"};
constexpr FixedText TXT_UNKNOWN_TYPE{"UNKNOWN TYPE", u"UNKNOWN TYPE"};
constexpr FixedText TXT_BUFFER_TOO_SMALL{"BUFFER TOO SMALL", u"BUFFER TOO SMALL"};
constexpr FixedText TXT_INVALID_FILETIME{"INVALID FILETIME", u"INVALID FILETIME"};
constexpr FixedText TXT_INVALID_KEY{"INVALID KEY", u"INVALID KEY"};
constexpr FixedText TXT_INVALID_EXPRESSION{"INVALID EXPRESSION", u"INVALID EXPRESSION"};
constexpr FixedText TXT_INTERNAL_ERROR{"INTERNAL ERROR", u"INTERNAL ERROR"};
constexpr FixedText TXT_CONVERSION_ERROR{"CONVERSION ERROR", u"CONVERSION ERROR"};

template <class Ch> const Ch* Pick(const FixedText& t)
{
    // The width test runs at compile time, so each instantiation returns a pointer of its own
    // character type.
    if constexpr (sizeof(Ch) == 1)
        return t.a;
    else
        return t.w;
}

// Copies ASCII bytes into a buffer of either width; the caller checked the room.
template <class Ch> void CopyAscii(Ch* pDst, const char* pSrc, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        pDst[i] = static_cast<Ch>(static_cast<unsigned char>(pSrc[i]));
    pDst[n] = 0;
}

// "dd/mm/yyyy hh:mm:ss.xxx" of the FILETIME itself; false when it is no date.
bool FileTimeText(const FILETIME& ft, char* pBuf, size_t nSize, size_t& nLength)
{
    SYSTEMTIME st;
    if (!Core_FileTimeToSystemTime(ft, st))
        return false;
    // Day comes first, then month and a four-digit year, then the time with milliseconds.
    const int n = Core_SPrintfA(pBuf, nSize, "%02d/%02d/%04d %02d:%02d:%02d.%03d", st.wDay, st.wMonth,
                                st.wYear, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    // A negative print result becomes the marker size_t(-1) while the function still returns true.
    // TextForm turns that marker into BUFFER TOO SMALL, and a false return into INVALID FILETIME.
    nLength = n < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(n);
    return true;
}
// Bytes after the type byte in the byte form: fixed by the type, or -1 for the text-like types
// (their payload is counted) and for codes without a byte form.
int FixedPayloadSize(int32_t nType)
{
    // GetSerializedSize, Serialize and Deserialize all size the fixed payloads from this one
    // table, so the writer and the reader agree on every width.
    switch (nType)
    {
    case CORE_VARTYPE_EMPTY:
        return 0;
    case CORE_VARTYPE_BOOL:
    case CORE_VARTYPE_INT8:
    case CORE_VARTYPE_UINT8:
        return 1;
    case CORE_VARTYPE_INT16:
    case CORE_VARTYPE_UINT16:
        return 2;
    case CORE_VARTYPE_INT32:
    case CORE_VARTYPE_UINT32:
    case CORE_VARTYPE_FLOAT:
    case CORE_VARTYPE_ERROR:
        return 4;
    case CORE_VARTYPE_INT64:
    case CORE_VARTYPE_UINT64:
    case CORE_VARTYPE_DOUBLE:
    case CORE_VARTYPE_FILETIME:
        return 8;
    default:
        return -1;
    }
}
} // namespace

// ---- construction and assignment -----------------------------------------------------------------

Core_CVarValue::Core_CVarValue(const FILETIME& ft) : m_nType(CORE_VARTYPE_EMPTY)
{
    // The type is EMPTY before the setter runs, so SetType's release step finds nothing to free.
    // Writing m_u64 zeroes the 64-bit member of the payload.
    m_u64 = 0;
    SetFileTime(ft);
}

Core_CVarValue::Core_CVarValue(const char16_t* psz, bool bCopy) : m_nType(CORE_VARTYPE_EMPTY)
{
    m_u64 = 0;
    // A count of -1 means the text is zero-terminated. A copy is counted at once, while a borrowed
    // text has its length counted on first use.
    SetText(psz, -1, bCopy);
}

Core_CVarValue::Core_CVarValue(const char16_t* p, int nCount, bool bCopy) : m_nType(CORE_VARTYPE_EMPTY)
{
    m_u64 = 0;
    SetText(p, nCount, bCopy);
}

Core_CVarValue::Core_CVarValue(const tstring& text, bool bCopy) : m_nType(CORE_VARTYPE_EMPTY)
{
    m_u64 = 0;
    // The string's own length is passed, so the copy or borrow covers exactly its units.
    SetText(text.c_str(), text.GetLength(), bCopy);
}

Core_CVarValue::Core_CVarValue(const std::string& utf8) : m_nType(CORE_VARTYPE_EMPTY)
{
    m_u64 = 0;
    // The UTF-8 input is converted first, so the value always owns a UTF-16 copy of it.
    const std::u16string s = Core_Utf8ToUtf16(utf8);
    SetOwnedText(s.data(), s.size());
}

Core_CVarValue::Core_CVarValue(const char* pszUtf8) : m_nType(CORE_VARTYPE_EMPTY)
{
    m_u64 = 0;
    SetTextUTF8(pszUtf8, -1);
}

Core_CVarValue::Core_CVarValue(tagCORE_TEXTKEY* pKey) : m_nType(CORE_VARTYPE_EMPTY)
{
    m_u64 = 0;
    // SetTextKey takes its own reference. The caller's reference stays the caller's to release.
    SetTextKey(pKey);
}

Core_CVarValue::Core_CVarValue(tagCORE_COMPOSEDTEXT* pText) : m_nType(CORE_VARTYPE_EMPTY)
{
    m_u64 = 0;
    // SetComposedText adds a reference of its own, so the caller keeps and later releases the
    // reference it passed in.
    SetComposedText(pText);
}

Core_CVarValue::Core_CVarValue(const Core_CVarValue& other) : m_nType(CORE_VARTYPE_EMPTY)
{
    m_u64 = 0;
    // The plain copy constructor always copies deeply: a borrowed text in the source becomes an
    // owned text here.
    CopyFrom(other, true);
}

Core_CVarValue::Core_CVarValue(const Core_CVarValue& other, bool bCopy) : m_nType(CORE_VARTYPE_EMPTY)
{
    m_u64 = 0;
    // With bCopy false, a text is borrowed from the other value's buffer as TEXTREF, and that
    // buffer must outlive this value. Keys and composed texts still take their own reference.
    CopyFrom(other, bCopy);
}

Core_CVarValue::Core_CVarValue(Core_CVarValue&& other) noexcept : m_nType(other.m_nType)
{
    // The payload bytes move as they are, including an owned buffer pointer or a key reference.
    // The source is then reset to EMPTY, so it no longer owns what moved.
    std::memcpy(static_cast<void*>(&m_Text), static_cast<const void*>(&other.m_Text), sizeof m_Text);
    other.m_nType = CORE_VARTYPE_EMPTY;
    other.m_Text = {};
}

Core_CVarValue& Core_CVarValue::operator=(Core_CVarValue&& other) noexcept
{
    if (this != &other)
    {
        // This value's own buffer or reference is released before the other's bytes are taken
        // over.
        Clear();
        m_nType = other.m_nType;
        std::memcpy(static_cast<void*>(&m_Text), static_cast<const void*>(&other.m_Text), sizeof m_Text);
        other.m_nType = CORE_VARTYPE_EMPTY;
        other.m_Text = {};
    }
    return *this;
}

Core_CVarValue& Core_CVarValue::Assign(const Core_CVarValue& other, bool bCopy)
{
    if (this == &other)
        return *this;
    // Built aside first: the other value may borrow from this one's buffer.
    Core_CVarValue tmp(other, bCopy);
    *this = std::move(tmp);
    return *this;
}

// This value is empty on entry.
void Core_CVarValue::CopyFrom(const Core_CVarValue& other, bool bCopy)
{
    // Texts are copied or borrowed according to bCopy. Keys and composed texts gain a reference
    // through their setters, and every other type is a plain byte copy.
    switch (other.m_nType)
    {
    case CORE_VARTYPE_TEXT:
    case CORE_VARTYPE_TEXTREF:
        if (bCopy)
            SetOwnedText(other.m_Text.p, static_cast<size_t>(other.GetTextLength()));
        else
        {
            // A borrowed copy keeps the other value's capacity and cached length, but as TEXTREF
            // it never frees the pointer.
            m_nType = CORE_VARTYPE_TEXTREF;
            m_Text.p = other.m_Text.p;
            m_Text.nCapacity = other.m_Text.nCapacity;
            m_Text.nLength = other.m_Text.nLength;
        }
        break;
    case CORE_VARTYPE_TEXTKEY:
        SetTextKey(other.m_pKey);
        break;
    case CORE_VARTYPE_COMPOSEDTEXT:
        SetComposedText(other.m_pComposed);
        break;
    default:
        m_nType = other.m_nType;
        // Scalars and file times have no resources, so copying the payload bytes is a full copy.
        std::memcpy(static_cast<void*>(&m_Text), static_cast<const void*>(&other.m_Text), sizeof m_Text);
        break;
    }
}

// ---- setters ---------------------------------------------------------------------------------------

void Core_CVarValue::SetType(int32_t nType)
{
    // Release depends on the current type. An owned text is deleted, and keys and composed texts
    // are released. Borrowed texts and scalars own nothing.
    switch (m_nType)
    {
    case CORE_VARTYPE_TEXT:
        delete[] m_Text.p;
        break;
    case CORE_VARTYPE_TEXTKEY:
        Core_ReleaseTextKey(m_pKey);
        break;
    case CORE_VARTYPE_COMPOSEDTEXT:
        Core_ReleaseComposedText(m_pComposed);
        break;
    default:
        break;
    }
    // The type is EMPTY before the allocation below, so if that allocation throws, the value is
    // left EMPTY rather than pointing at freed memory.
    m_Text = {};
    m_nType = CORE_VARTYPE_EMPTY;
    // A text code always comes with a text: the empty one (an owned buffer, or a borrowed static
    // text), so no text form ever hands out a null pointer.
    if (nType == CORE_VARTYPE_TEXT)
    {
        // Two zeroed units are the capacity that OwnedCapacity gives for length 0: an empty text
        // plus its terminator.
        m_Text.p = new char16_t[2]();
        m_Text.nCapacity = 2;
    }
    else if (nType == CORE_VARTYPE_TEXTREF)
        m_Text.p = const_cast<char16_t*>(u"");
    m_nType = nType;
}

void Core_CVarValue::SetBool(bool b)
{
    // SetType releases any earlier text or reference first, then the matching member of the
    // payload is written. The setters below follow the same pattern.
    SetType(CORE_VARTYPE_BOOL);
    m_b = b;
}
void Core_CVarValue::SetInt8(int8_t n)
{
    SetType(CORE_VARTYPE_INT8);
    m_i8 = n;
}
void Core_CVarValue::SetUInt8(uint8_t n)
{
    SetType(CORE_VARTYPE_UINT8);
    m_u8 = n;
}
void Core_CVarValue::SetInt16(int16_t n)
{
    SetType(CORE_VARTYPE_INT16);
    m_i16 = n;
}
void Core_CVarValue::SetUInt16(uint16_t n)
{
    SetType(CORE_VARTYPE_UINT16);
    m_u16 = n;
}
void Core_CVarValue::SetInt32(int32_t n)
{
    SetType(CORE_VARTYPE_INT32);
    m_i32 = n;
}
void Core_CVarValue::SetUInt32(uint32_t n)
{
    SetType(CORE_VARTYPE_UINT32);
    m_u32 = n;
}
void Core_CVarValue::SetInt64(int64_t n)
{
    SetType(CORE_VARTYPE_INT64);
    m_i64 = n;
}
void Core_CVarValue::SetUInt64(uint64_t n)
{
    SetType(CORE_VARTYPE_UINT64);
    m_u64 = n;
}
void Core_CVarValue::SetFloat(float f)
{
    SetType(CORE_VARTYPE_FLOAT);
    m_f = f;
}
void Core_CVarValue::SetDouble(double d)
{
    SetType(CORE_VARTYPE_DOUBLE);
    m_d = d;
}
void Core_CVarValue::SetError(int32_t nError)
{
    SetType(CORE_VARTYPE_ERROR);
    // The error code sits in the int32 member, which is why the getters, IsEqual and Hash treat
    // ERROR like INT32.
    m_i32 = nError;
}
void Core_CVarValue::SetFileTime(const FILETIME& ft)
{
    SetType(CORE_VARTYPE_FILETIME);
    m_ft = ft;
}
void Core_CVarValue::SetSystemTime(const SYSTEMTIME& st)
{
    FILETIME ft;
    // A SYSTEMTIME that does not convert leaves the value EMPTY, not with its previous content.
    if (Core_SystemTimeToFileTime(st, ft))
        SetFileTime(ft);
    else
        Clear();
}

bool Core_CVarValue::SetOwnedText(const char16_t* p, size_t nCount)
{
    if (nCount > static_cast<size_t>(CORE_VARVALUE_MAX_TEXT))
    {
        // Only texts longer than CORE_VARVALUE_MAX_TEXT are cut. A high surrogate at the cut is
        // dropped with it, so the kept text ends one unit earlier.
        nCount = CORE_VARVALUE_MAX_TEXT;
        // Never leave half of a surrogate pair at the cut.
        if (Core_IsHighSurrogate(p[nCount - 1]))
            --nCount;
    }
    // An owned buffer is reused when it can hold the text and its terminator. memmove allows the
    // source to be this very buffer, for example a suffix of the current text.
    if (m_nType == CORE_VARTYPE_TEXT && m_Text.nCapacity >= nCount + 1)
    {
        // The buffer is reused; the source may lie inside it.
        std::memmove(m_Text.p, p, nCount * sizeof(char16_t));
        m_Text.p[nCount] = 0;
        m_Text.nLength = static_cast<int32_t>(nCount);
        return true;
    }
    // A fresh buffer is filled before Clear frees the old one, so a source inside the old buffer
    // is still readable during the copy. A length of 5 gives a capacity of 8.
    const uint32_t nCapacity = OwnedCapacity(nCount);
    char16_t* pBuf = new char16_t[nCapacity];
    // With a zero count, nothing is copied and only the terminator is written.
    if (nCount)
        std::memcpy(pBuf, p, nCount * sizeof(char16_t));
    pBuf[nCount] = 0;
    Clear();
    m_nType = CORE_VARTYPE_TEXT;
    m_Text.p = pBuf;
    m_Text.nCapacity = nCapacity;
    m_Text.nLength = static_cast<int32_t>(nCount);
    return true;
}

void Core_CVarValue::SetText(const char16_t* p, int nCount, bool bCopy)
{
    // A null pointer clears the value instead of storing an empty text.
    if (!p)
    {
        Clear();
        return;
    }
    if (bCopy)
    {
        SetOwnedText(p, nCount < 0 ? CountUnits(p) : static_cast<size_t>(nCount));
        return;
    }
    // Borrowing keeps the caller's pointer, so the caller's text must outlive this value and every
    // borrowed copy of it. A capacity of 0 and a length of -1 leave the counting to GetTextLength.
    Clear();
    m_nType = CORE_VARTYPE_TEXTREF;
    m_Text.p = const_cast<char16_t*>(p);
    m_Text.nCapacity = 0;
    m_Text.nLength = nCount < 0 ? -1 : nCount;
}

void Core_CVarValue::SetTextUTF8(const char* p, int nCount)
{
    if (!p)
    {
        Clear();
        return;
    }
    // A negative count means zero-terminated input. The converted UTF-16 is always stored as an
    // owned text.
    const size_t nBytes = nCount < 0 ? std::strlen(p) : static_cast<size_t>(nCount);
    const std::u16string s = Core_Utf8ToUtf16(p, nBytes);
    SetOwnedText(s.data(), s.size());
}

void Core_CVarValue::SetTextKey(tagCORE_TEXTKEY* pKey)
{
    tagCORE_TEXTKEY* pNew = nullptr;
    // The new reference is taken before SetType releases the old one, so passing this value's own
    // key keeps it alive. A null key or a failed add-ref leaves the value EMPTY.
    const bool bOk = pKey && Core_AddRefTextKey(pKey, &pNew) == CORE_RESULT_OK && pNew;
    SetType(CORE_VARTYPE_EMPTY); // gives up the old reference after the new one was taken
    if (bOk)
    {
        m_nType = CORE_VARTYPE_TEXTKEY;
        m_pKey = pNew;
    }
}

void Core_CVarValue::SetComposedText(tagCORE_COMPOSEDTEXT* pText)
{
    tagCORE_COMPOSEDTEXT* pNew = nullptr;
    // Same order as SetTextKey: add the reference first, then release. Any failure ends in EMPTY.
    const bool bOk = pText && Core_AddRefComposedText(pText, &pNew) == CORE_RESULT_OK && pNew;
    SetType(CORE_VARTYPE_EMPTY);
    if (bOk)
    {
        m_nType = CORE_VARTYPE_COMPOSEDTEXT;
        m_pComposed = pNew;
    }
}

void Core_CVarValue::SetTextKeyByName(const char16_t* pszName, int nLength)
{
    tagCORE_TEXTKEY* pKey = nullptr;
    // Any negative length is passed on as -1. The value is cleared whatever the outcome, so a
    // failed creation leaves it EMPTY rather than unchanged.
    const CORE_RESULT r = Core_CreateTextKey(pszName, &pKey, nLength < 0 ? -1 : nLength);
    Clear();
    if (r == CORE_RESULT_OK && pKey)
    {
        m_nType = CORE_VARTYPE_TEXTKEY;
        m_pKey = pKey; // the creation's reference becomes the value's
    }
}

void Core_CVarValue::SetComposedTextBySource(const char16_t* pszSource, int nLength)
{
    tagCORE_COMPOSEDTEXT* pText = nullptr;
    // Parsing happens before Clear, and a failure leaves the value EMPTY. On success the
    // creation's reference belongs to this value.
    const CORE_RESULT r = Core_CreateComposedText(pszSource, &pText, nLength < 0 ? -1 : nLength);
    Clear();
    if (r == CORE_RESULT_OK && pText)
    {
        m_nType = CORE_VARTYPE_COMPOSEDTEXT;
        m_pComposed = pText;
    }
}

void Core_CVarValue::SetTextExpression(const char16_t* pszExpression)
{
    if (!pszExpression)
    {
        Clear();
        return;
    }
    // A '%' anywhere in the text makes the whole expression a composed text. Without one, the text
    // is taken as a key name: "Total %1" becomes composed, and "Total" becomes a key.
    if (std::char_traits<char16_t>::find(pszExpression, CountUnits(pszExpression), u'%'))
        SetComposedTextBySource(pszExpression, -1);
    else
        SetTextKeyByName(pszExpression, -1);
}

// ---- queries ---------------------------------------------------------------------------------------

int Core_CVarValue::GetTextLength() const
{
    // Non-text values report length 0. Their m_Text bytes hold other data.
    if (!IsText())
        return 0;
    // A negative cached length marks a borrowed text given without a count. It is counted once and
    // stored in the cached field, so later calls are cheap.
    if (m_Text.nLength < 0)
    {
        const size_t n = CountUnits(m_Text.p);
        // Lengths beyond int32 are clamped to INT32_MAX, so the int return value never wraps.
        m_Text.nLength = n > static_cast<size_t>(std::numeric_limits<int32_t>::max())
                             ? std::numeric_limits<int32_t>::max()
                             : static_cast<int32_t>(n);
    }
    return m_Text.nLength;
}

bool Core_CVarValue::GetTextKey(tagCORE_TEXTKEY*& pKey) const
{
    if (m_nType != CORE_VARTYPE_TEXTKEY)
        return false;
    // Hands out the value's own pointer without adding a reference. It is valid only while this
    // value keeps that key.
    pKey = m_pKey;
    return true;
}

bool Core_CVarValue::GetComposedText(tagCORE_COMPOSEDTEXT*& pText) const
{
    if (m_nType != CORE_VARTYPE_COMPOSEDTEXT)
        return false;
    pText = m_pComposed;
    return true;
}

// ---- conversions out -------------------------------------------------------------------------------

template <class T> bool Core_CVarValue::GetSigned(T& n) const
{
    // The limits of T are widened to int64, so one range check at the end covers every source
    // type.
    constexpr int64_t kMin = std::numeric_limits<T>::min();
    constexpr int64_t kMax = std::numeric_limits<T>::max();
    int64_t v = 0;
    switch (m_nType)
    {
    case CORE_VARTYPE_EMPTY:
        v = 0;
        break;
    case CORE_VARTYPE_BOOL:
        v = m_b ? 1 : 0;
        break;
    case CORE_VARTYPE_INT8:
        v = m_i8;
        break;
    case CORE_VARTYPE_INT16:
        v = m_i16;
        break;
    case CORE_VARTYPE_INT32:
    case CORE_VARTYPE_ERROR:
        v = m_i32;
        break;
    case CORE_VARTYPE_INT64:
        v = m_i64;
        break;
    case CORE_VARTYPE_UINT8:
    case CORE_VARTYPE_UINT16:
    case CORE_VARTYPE_UINT32:
    case CORE_VARTYPE_UINT64: {
        // An unsigned source above T's maximum is rejected before the conversion to int64, so a
        // uint64 of 2^63 or more cannot wrap to a negative value.
        const uint64_t u = m_nType == CORE_VARTYPE_UINT8    ? m_u8
                           : m_nType == CORE_VARTYPE_UINT16 ? m_u16
                           : m_nType == CORE_VARTYPE_UINT32 ? m_u32
                                                            : m_u64;
        if (u > static_cast<uint64_t>(kMax))
            return false;
        v = static_cast<int64_t>(u);
        break;
    }
    case CORE_VARTYPE_FLOAT:
    case CORE_VARTYPE_DOUBLE: {
        // The test d >= min and d < -min spans [min, max + 1). For int8, -128.0 passes and 128.0
        // fails, and a NaN fails both comparisons.
        const double d = m_nType == CORE_VARTYPE_FLOAT ? static_cast<double>(m_f) : m_d;
        // Range-checked before the cast: an out-of-range cast is undefined behaviour.
        if (!(d >= static_cast<double>(kMin) && d < -static_cast<double>(kMin)))
            return false;
        // Only whole numbers convert: 3.0 gives 3, while 2.5 fails rather than rounding.
        if (std::trunc(d) != d)
            return false;
        v = static_cast<int64_t>(d);
        break;
    }
    case CORE_VARTYPE_TEXT:
    case CORE_VARTYPE_TEXTREF:
        // 64-bit targets parse with Core_TextToInt64, and narrower ones parse a 32-bit long that
        // the final check then narrows. For example, the text "300" parses but fails for int8.
        if constexpr (sizeof(T) == 8)
        {
            if (Core_TextToInt64(m_Text.p, &v) != CORE_RESULT_OK)
                return false;
        }
        else
        {
            int32_t l = 0;
            if (Core_TextToLong(m_Text.p, &l, false) != CORE_RESULT_OK)
                return false;
            v = l;
        }
        break;
    default:
        return false;
    }
    // This catches narrowing from any source: an INT32 of 200 read as int8 fails here. The output
    // n is written only on success.
    if (v < kMin || v > kMax)
        return false;
    n = static_cast<T>(v);
    return true;
}

template <class T> bool Core_CVarValue::GetUnsigned(T& n) const
{
    constexpr uint64_t kMax = std::numeric_limits<T>::max();
    uint64_t v = 0;
    switch (m_nType)
    {
    case CORE_VARTYPE_EMPTY:
        v = 0;
        break;
    case CORE_VARTYPE_BOOL:
        v = m_b ? 1 : 0;
        break;
    case CORE_VARTYPE_INT8:
    case CORE_VARTYPE_INT16:
    case CORE_VARTYPE_INT32:
    case CORE_VARTYPE_ERROR:
    case CORE_VARTYPE_INT64: {
        // ERROR falls through to the int32 member, just as INT32 does.
        const int64_t s = m_nType == CORE_VARTYPE_INT8    ? m_i8
                          : m_nType == CORE_VARTYPE_INT16 ? m_i16
                          : m_nType == CORE_VARTYPE_INT64 ? m_i64
                                                          : m_i32;
        // Negative values never convert to an unsigned type, not even by wrapping.
        if (s < 0)
            return false;
        v = static_cast<uint64_t>(s);
        break;
    }
    case CORE_VARTYPE_UINT8:
        v = m_u8;
        break;
    case CORE_VARTYPE_UINT16:
        v = m_u16;
        break;
    case CORE_VARTYPE_UINT32:
        v = m_u32;
        break;
    case CORE_VARTYPE_UINT64:
        v = m_u64;
        break;
    case CORE_VARTYPE_FLOAT:
    case CORE_VARTYPE_DOUBLE: {
        const double d = m_nType == CORE_VARTYPE_FLOAT ? static_cast<double>(m_f) : m_d;
        // The upper limit is max + 1, for example 256.0 for uint8. For 64-bit targets, 2^64 is
        // used directly because max + 1 cannot be formed in uint64.
        const double dLimit = sizeof(T) == 8 ? TWO_POW_64 : static_cast<double>(kMax) + 1.0;
        if (!(d >= 0.0 && d < dLimit))
            return false;
        if (std::trunc(d) != d)
            return false;
        v = static_cast<uint64_t>(d);
        break;
    }
    case CORE_VARTYPE_TEXT:
    case CORE_VARTYPE_TEXTREF:
        // Texts go through the shared text-to-number helpers. Narrower targets parse a 32-bit
        // unsigned long, and the final check against kMax then narrows the result.
        if constexpr (sizeof(T) == 8)
        {
            int64_t i = 0;
            if (Core_TextToInt64(m_Text.p, &i) != CORE_RESULT_OK)
                return false;
            v = static_cast<uint64_t>(i);
        }
        else
        {
            uint32_t ul = 0;
            if (Core_TextToULong(m_Text.p, &ul, false) != CORE_RESULT_OK)
                return false;
            v = ul;
        }
        break;
    default:
        return false;
    }
    // Narrowing check shared by all sources: a UINT32 of 70000 read as uint16 fails, and n stays
    // untouched.
    if (v > kMax)
        return false;
    n = static_cast<T>(v);
    return true;
}

bool Core_CVarValue::GetInt8(int8_t& n) const
{
    return GetSigned(n);
}
bool Core_CVarValue::GetUInt8(uint8_t& n) const
{
    return GetUnsigned(n);
}
bool Core_CVarValue::GetInt16(int16_t& n) const
{
    return GetSigned(n);
}
bool Core_CVarValue::GetUInt16(uint16_t& n) const
{
    return GetUnsigned(n);
}
bool Core_CVarValue::GetInt32(int32_t& n) const
{
    return GetSigned(n);
}
bool Core_CVarValue::GetUInt32(uint32_t& n) const
{
    return GetUnsigned(n);
}
bool Core_CVarValue::GetInt64(int64_t& n) const
{
    return GetSigned(n);
}
bool Core_CVarValue::GetUInt64(uint64_t& n) const
{
    return GetUnsigned(n);
}

bool Core_CVarValue::GetBool(bool& b) const
{
    // Any nonzero number reads as true. A text must parse as an integer: "0" gives false, "5"
    // gives true, and "yes" fails.
    switch (m_nType)
    {
    case CORE_VARTYPE_EMPTY:
        b = false;
        return true;
    case CORE_VARTYPE_BOOL:
        b = m_b;
        return true;
    case CORE_VARTYPE_INT8:
        b = m_i8 != 0;
        return true;
    case CORE_VARTYPE_UINT8:
        b = m_u8 != 0;
        return true;
    case CORE_VARTYPE_INT16:
        b = m_i16 != 0;
        return true;
    case CORE_VARTYPE_UINT16:
        b = m_u16 != 0;
        return true;
    case CORE_VARTYPE_INT32:
    case CORE_VARTYPE_ERROR:
        b = m_i32 != 0;
        return true;
    case CORE_VARTYPE_UINT32:
        b = m_u32 != 0;
        return true;
    case CORE_VARTYPE_INT64:
    case CORE_VARTYPE_UINT64:
        // INT64 and UINT64 share the 8-byte member, so one test covers both.
        b = m_u64 != 0;
        return true;
    case CORE_VARTYPE_FLOAT:
        b = m_f != 0.0f;
        return true;
    case CORE_VARTYPE_DOUBLE:
        b = m_d != 0.0;
        return true;
    case CORE_VARTYPE_TEXT:
    case CORE_VARTYPE_TEXTREF: {
        int32_t l = 0;
        if (Core_TextToLong(m_Text.p, &l, false) != CORE_RESULT_OK)
            return false;
        b = l != 0;
        return true;
    }
    default:
        return false;
    }
}

bool Core_CVarValue::GetDouble(double& d) const
{
    switch (m_nType)
    {
    case CORE_VARTYPE_EMPTY:
        d = 0.0;
        return true;
    case CORE_VARTYPE_BOOL:
        d = m_b ? 1.0 : 0.0;
        return true;
    case CORE_VARTYPE_INT8:
        d = m_i8;
        return true;
    case CORE_VARTYPE_UINT8:
        d = m_u8;
        return true;
    case CORE_VARTYPE_INT16:
        d = m_i16;
        return true;
    case CORE_VARTYPE_UINT16:
        d = m_u16;
        return true;
    case CORE_VARTYPE_INT32:
    case CORE_VARTYPE_ERROR:
        d = m_i32;
        return true;
    case CORE_VARTYPE_UINT32:
        d = m_u32;
        return true;
    case CORE_VARTYPE_INT64:
        d = static_cast<double>(m_i64);
        return true;
    case CORE_VARTYPE_UINT64:
        // A uint64 at or above 2^63 reports failure instead of converting.
        if (m_u64 >> 63)
            return false;
        d = static_cast<double>(m_u64);
        return true;
    case CORE_VARTYPE_FLOAT:
        d = m_f;
        return true;
    case CORE_VARTYPE_DOUBLE:
        d = m_d;
        return true;
    case CORE_VARTYPE_TEXT:
    case CORE_VARTYPE_TEXTREF: {
        double v = 0.0;
        if (Core_TextToDouble(m_Text.p, &v) != CORE_RESULT_OK)
            return false;
        d = v;
        return true;
    }
    case CORE_VARTYPE_FILETIME: {
        SYSTEMTIME st;
        double v = 0.0;
        // A file time becomes a variant date by way of SYSTEMTIME, and a failure at either step
        // fails the whole read.
        if (!Core_FileTimeToSystemTime(m_ft, st) || !Core_SystemTimeToVariantDate(st, v))
            return false;
        d = v;
        return true;
    }
    default:
        return false;
    }
}

bool Core_CVarValue::GetFloat(float& f) const
{
    // File times do not convert to float, even though GetDouble accepts them.
    if (m_nType == CORE_VARTYPE_FILETIME)
        return false;
    if (m_nType == CORE_VARTYPE_FLOAT)
    {
        f = m_f;
        return true;
    }
    double d = 0.0;
    if (!GetDouble(d))
        return false;
    // Beyond the float range the conversion is undefined behaviour: go to infinity ourselves.
    constexpr double kMax = std::numeric_limits<float>::max();
    // For example, a double of 1e39 becomes +infinity. Infinities and NaN are already
    // representable as float, so they take the plain cast.
    if (std::isfinite(d) && (d > kMax || d < -kMax))
        f = d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    else
        f = static_cast<float>(d);
    return true;
}

bool Core_CVarValue::GetSystemTime(SYSTEMTIME& st) const
{
    switch (m_nType)
    {
    // A double is read as a variant date, and a text is parsed with the default date-time format.
    // Integers, floats and every other type fail.
    case CORE_VARTYPE_DOUBLE:
        return Core_VariantDateToSystemTime(m_d, st);
    case CORE_VARTYPE_TEXT:
    case CORE_VARTYPE_TEXTREF:
        return Core_GetDefaultDateTimeFormat().Parse(m_Text.p, st, 1) == CORE_RESULT_OK;
    case CORE_VARTYPE_FILETIME:
        return Core_FileTimeToSystemTime(m_ft, st);
    default:
        return false;
    }
}

bool Core_CVarValue::GetFileTime(FILETIME& ft) const
{
    // A file time is returned as it is. Other types go through GetSystemTime, so only doubles and
    // date texts can succeed.
    if (m_nType == CORE_VARTYPE_FILETIME)
    {
        ft = m_ft;
        return true;
    }
    SYSTEMTIME st;
    if (!GetSystemTime(st))
        return false;
    return Core_SystemTimeToFileTime(st, ft);
}

namespace
{
// Reads the value through the getter and, when that is exact, stores the result with the setter.
template <class T, class Set>
bool ConvertThrough(const Core_CVarValue& from, bool (Core_CVarValue::*pGet)(T&) const, Core_CVarValue& to,
                    Set pSet)
{
    // The target is written only when the getter succeeded. On failure, ChangeType clears it
    // afterwards.
    T v;
    if (!(from.*pGet)(v))
        return false;
    (to.*pSet)(v);
    return true;
}
} // namespace

bool Core_CVarValue::ChangeType(Core_CVarValue& out, int32_t nType, bool bCopy) const
{
    // When out is this value, the conversion goes into a temporary with copying forced. That way
    // the result never borrows from the buffer that the final move replaces.
    if (&out == this)
    {
        Core_CVarValue tmp;
        const bool bOk = ChangeType(tmp, nType, true);
        out = std::move(tmp);
        return bOk;
    }
    bool bOk = false;
    if (IsTextType(nType))
    {
        // Text to text keeps the caller's choice of copying or borrowing.
        if (IsText())
        {
            out.Assign(*this, bCopy);
            return true;
        }
        // Every other source is rendered with GetString, and only a successful rendering is stored
        // as text.
        tstring text;
        bOk = GetString(text);
        if (bOk)
            out.SetText(text);
    }
    else
    {
        using V = Core_CVarValue;
        switch (nType)
        {
        case CORE_VARTYPE_BOOL:
            bOk = ConvertThrough(*this, &V::GetBool, out, &V::SetBool);
            break;
        case CORE_VARTYPE_INT8:
            bOk = ConvertThrough(*this, &V::GetInt8, out, &V::SetInt8);
            break;
        case CORE_VARTYPE_UINT8:
            bOk = ConvertThrough(*this, &V::GetUInt8, out, &V::SetUInt8);
            break;
        case CORE_VARTYPE_INT16:
            bOk = ConvertThrough(*this, &V::GetInt16, out, &V::SetInt16);
            break;
        case CORE_VARTYPE_UINT16:
            bOk = ConvertThrough(*this, &V::GetUInt16, out, &V::SetUInt16);
            break;
        case CORE_VARTYPE_INT32:
            bOk = ConvertThrough(*this, &V::GetInt32, out, &V::SetInt32);
            break;
        case CORE_VARTYPE_ERROR:
            // An error code converts through int32, so a double such as 5.0 becomes error 5, while
            // 5.5 fails.
            bOk = ConvertThrough(*this, &V::GetInt32, out, &V::SetError);
            break;
        case CORE_VARTYPE_UINT32:
            bOk = ConvertThrough(*this, &V::GetUInt32, out, &V::SetUInt32);
            break;
        case CORE_VARTYPE_INT64:
            bOk = ConvertThrough(*this, &V::GetInt64, out, &V::SetInt64);
            break;
        case CORE_VARTYPE_UINT64:
            bOk = ConvertThrough(*this, &V::GetUInt64, out, &V::SetUInt64);
            break;
        case CORE_VARTYPE_FLOAT:
            bOk = ConvertThrough(*this, &V::GetFloat, out, &V::SetFloat);
            break;
        case CORE_VARTYPE_DOUBLE:
            bOk = ConvertThrough(*this, &V::GetDouble, out, &V::SetDouble);
            break;
        case CORE_VARTYPE_FILETIME:
            bOk = ConvertThrough(*this, &V::GetFileTime, out, &V::SetFileTime);
            break;
        default: // empty, key, composed text, unknown
            bOk = false;
            break;
        }
    }
    // On any failure out ends EMPTY, so it never holds a partial result.
    if (!bOk)
        out.Clear();
    return bOk;
}

namespace
{
template <class T> T WrapAdd(T a, T b, bool bSubtract)
{
    using U = std::make_unsigned_t<T>;
    using W = std::conditional_t<(sizeof(U) < sizeof(unsigned)), unsigned, U>;
    const W r = bSubtract
                    ? static_cast<W>(static_cast<W>(static_cast<U>(a)) - static_cast<W>(static_cast<U>(b)))
                    : static_cast<W>(static_cast<W>(static_cast<U>(a)) + static_cast<W>(static_cast<U>(b)));
    return static_cast<T>(static_cast<U>(r)); // modular since C++20
}
} // namespace

static void Arithmetic(Core_CVarValue& self, const Core_CVarValue& other, bool bSubtract)
{
    // The result keeps self's type, and other is converted to that type. If either conversion
    // fails, self stays as it was, and types without a case here (empty, texts, keys) never
    // change.
    switch (self.GetType())
    {
    // For booleans, a true operand sets true for += and false for -=. A false operand, or one that
    // does not convert, leaves self unchanged.
    case CORE_VARTYPE_BOOL: {
        bool v;
        if (other.GetBool(v) && v)
            self.SetBool(!bSubtract);
        break;
    }
// For each integer width, both sides are read exactly in that width and combined with wrapping, so
// uint8 250 + 10 gives 4.
#define CORE_VARVALUE_ARITH(TYPE, T, GET, SET)                                                               \
    case TYPE: {                                                                                             \
        T a, b;                                                                                              \
        if (other.GET(b) && self.GET(a))                                                                     \
            self.SET(WrapAdd<T>(a, b, bSubtract));                                                           \
        break;                                                                                               \
    }
        CORE_VARVALUE_ARITH(CORE_VARTYPE_INT8, int8_t, GetInt8, SetInt8)
        CORE_VARVALUE_ARITH(CORE_VARTYPE_UINT8, uint8_t, GetUInt8, SetUInt8)
        CORE_VARVALUE_ARITH(CORE_VARTYPE_INT16, int16_t, GetInt16, SetInt16)
        CORE_VARVALUE_ARITH(CORE_VARTYPE_UINT16, uint16_t, GetUInt16, SetUInt16)
        CORE_VARVALUE_ARITH(CORE_VARTYPE_INT32, int32_t, GetInt32, SetInt32)
        CORE_VARVALUE_ARITH(CORE_VARTYPE_UINT32, uint32_t, GetUInt32, SetUInt32)
        CORE_VARVALUE_ARITH(CORE_VARTYPE_INT64, int64_t, GetInt64, SetInt64)
        CORE_VARVALUE_ARITH(CORE_VARTYPE_UINT64, uint64_t, GetUInt64, SetUInt64)
#undef CORE_VARVALUE_ARITH
    case CORE_VARTYPE_FLOAT: {
        float a, b;
        if (other.GetFloat(b) && self.GetFloat(a))
            self.SetFloat(bSubtract ? a - b : a + b);
        break;
    }
    case CORE_VARTYPE_DOUBLE: {
        double a, b;
        if (other.GetDouble(b) && self.GetDouble(a))
            self.SetDouble(bSubtract ? a - b : a + b);
        break;
    }
    case CORE_VARTYPE_FILETIME: {
        FILETIME a, b;
        if (other.GetFileTime(b) && self.GetFileTime(a))
        {
            // File times are added or subtracted as unsigned tick counts, so subtracting a later
            // time wraps.
            const uint64_t ta = Core_FileTimeToTicks(a), tb = Core_FileTimeToTicks(b);
            self.SetFileTime(Core_TicksToFileTime(bSubtract ? ta - tb : ta + tb));
        }
        break;
    }
    default:
        break;
    }
}

Core_CVarValue& Core_CVarValue::operator+=(const Core_CVarValue& other)
{
    Arithmetic(*this, other, false);
    return *this;
}

Core_CVarValue& Core_CVarValue::operator-=(const Core_CVarValue& other)
{
    Arithmetic(*this, other, true);
    return *this;
}

// ---- comparison and hashing ----------------------------------------------------------------------

bool Core_CVarValue::GetKeyOrSourceText(const char16_t*& p, size_t& n) const
{
    // The outputs are reset first, so callers see a null pointer and zero length whenever this
    // returns false.
    p = nullptr;
    n = 0;
    if (m_nType == CORE_VARTYPE_TEXTKEY)
        return Core_GetTextKeyName(m_pKey, &p, &n) == CORE_RESULT_OK && p;
    if (m_nType == CORE_VARTYPE_COMPOSEDTEXT)
        return Core_GetComposedTextSource(m_pComposed, &p, &n) == CORE_RESULT_OK && p;
    return false;
}

bool Core_CVarValue::IsEqual(const Core_CVarValue& other) const
{
    // Any two texts compare by length and units, whether each is owned or borrowed.
    if (IsText() && other.IsText())
    {
        const int n = GetTextLength();
        return n == other.GetTextLength() &&
               std::memcmp(m_Text.p, other.m_Text.p, static_cast<size_t>(n) * sizeof(char16_t)) == 0;
    }
    // Otherwise the types must match exactly: INT32 5 and INT64 5 are not equal here, unlike in
    // Compare.
    if (m_nType != other.m_nType)
        return false;
    switch (m_nType)
    {
    case CORE_VARTYPE_EMPTY:
        return true;
    case CORE_VARTYPE_BOOL:
        return m_b == other.m_b;
    // Signed and unsigned types of one width share a member, so their bit patterns are compared.
    case CORE_VARTYPE_INT8:
    case CORE_VARTYPE_UINT8:
        return m_u8 == other.m_u8;
    case CORE_VARTYPE_INT16:
    case CORE_VARTYPE_UINT16:
        return m_u16 == other.m_u16;
    case CORE_VARTYPE_INT32:
    case CORE_VARTYPE_UINT32:
    case CORE_VARTYPE_ERROR:
        return m_u32 == other.m_u32;
    case CORE_VARTYPE_INT64:
    case CORE_VARTYPE_UINT64:
        return m_u64 == other.m_u64;
    case CORE_VARTYPE_FLOAT:
        // Float equality: a NaN is unequal to itself, and -0 equals +0.
        return m_f == other.m_f;
    case CORE_VARTYPE_DOUBLE:
        return m_d == other.m_d;
    case CORE_VARTYPE_FILETIME:
        return Core_FileTimeToTicks(m_ft) == Core_FileTimeToTicks(other.m_ft);
    case CORE_VARTYPE_TEXTKEY:
    // Keys and composed texts are equal when their names or source texts match unit for unit. If
    // either text cannot be read, they count as unequal.
    case CORE_VARTYPE_COMPOSEDTEXT: {
        const char16_t *a, *b;
        size_t na, nb;
        if (!GetKeyOrSourceText(a, na) || !other.GetKeyOrSourceText(b, nb))
            return false;
        return na == nb && std::memcmp(a, b, na * sizeof(char16_t)) == 0;
    }
    default:
        return false;
    }
}

static bool GetNumberView(const Core_CVarValue& v, NumberView& nv)
{
    switch (v.GetType())
    {
    // The signed types and ERROR widen to int64, and the unsigned types widen to uint64, so these
    // reads cannot fail. Floats and doubles become doubles.
    case CORE_VARTYPE_INT8:
    case CORE_VARTYPE_INT16:
    case CORE_VARTYPE_INT32:
    case CORE_VARTYPE_ERROR:
    case CORE_VARTYPE_INT64:
        nv.kind = NumberView::Signed;
        return v.GetInt64(nv.i);
    case CORE_VARTYPE_UINT8:
    case CORE_VARTYPE_UINT16:
    case CORE_VARTYPE_UINT32:
    case CORE_VARTYPE_UINT64:
        nv.kind = NumberView::Unsigned;
        return v.GetUInt64(nv.u);
    case CORE_VARTYPE_FLOAT:
    case CORE_VARTYPE_DOUBLE:
        nv.kind = NumberView::Floating;
        return v.GetDouble(nv.d);
    default:
        return false;
    }
}

int Core_CVarValue::CompareNumber(const Core_CVarValue& other) const
{
    NumberView a{}, b{};
    // Both sides must be numbers or errors. Empty values, texts and file times make the pair
    // incomparable.
    if (!GetNumberView(*this, a) || !GetNumberView(other, b))
        return COMPARE_INCOMPARABLE;
    return NumberViewsResult(a, b);
}

int Core_CVarValue::CompareText(const Core_CVarValue& other, bool bStrict) const
{
    const char16_t* p = m_Text.p;
    const size_t n = static_cast<size_t>(GetTextLength());
    // Text against text is case-sensitive when strict. Otherwise the letters A to Z and a to z
    // fold.
    if (other.IsText())
        return ToCompareResult(
            CompareUnits(p, n, other.m_Text.p, static_cast<size_t>(other.GetTextLength()), !bStrict));
    // Strict mode orders texts only against texts.
    if (bStrict)
        return COMPARE_INCOMPARABLE;
    switch (other.m_nType)
    {
    case CORE_VARTYPE_FILETIME: {
        FILETIME ft;
        // This text must parse as a date. Then the two file times compare as ticks.
        if (!GetFileTime(ft))
            return COMPARE_INCOMPARABLE;
        return ToCompareResult(CompareFileTimes(ft, other.m_ft));
    }
    case CORE_VARTYPE_TEXTKEY:
    case CORE_VARTYPE_COMPOSEDTEXT: {
        const char16_t* q;
        size_t nq;
        // A key or composed text compares through its name or source text, always with ASCII case
        // folded.
        if (!other.GetKeyOrSourceText(q, nq))
            return COMPARE_INCOMPARABLE;
        return ToCompareResult(CompareUnits(p, n, q, nq, true));
    }
    case CORE_VARTYPE_EMPTY: {
        double d;
        // A text that reads as a number is greater than EMPTY. Any other text makes the pair
        // incomparable.
        return GetDouble(d) ? COMPARE_GREATER : COMPARE_INCOMPARABLE;
    }
    default:
        // The text is read as a double and compared exactly against the number. "10" against INT32
        // 9 is greater, and "abc" is incomparable.
        if (IsNumberOrError(other.m_nType))
        {
            NumberView a{}, b{};
            a.kind = NumberView::Floating;
            if (!GetDouble(a.d) || !GetNumberView(other, b))
                return COMPARE_INCOMPARABLE;
            return NumberViewsResult(a, b);
        }
        return COMPARE_INCOMPARABLE;
    }
}

int Core_CVarValue::Compare(const Core_CVarValue& other, bool bStrict) const
{
    switch (m_nType)
    {
    case CORE_VARTYPE_EMPTY:
        // EMPTY equals only EMPTY and is below every other value, whatever bStrict is.
        return other.IsEmpty() ? COMPARE_EQUAL : COMPARE_LESS;
    case CORE_VARTYPE_BOOL: {
        bool b;
        // A boolean compares with any value that GetBool accepts, whatever bStrict is. True ranks
        // above false.
        if (!other.GetBool(b))
            return COMPARE_INCOMPARABLE;
        return m_b == b ? COMPARE_EQUAL : (m_b ? COMPARE_GREATER : COMPARE_LESS);
    }
    case CORE_VARTYPE_TEXT:
    case CORE_VARTYPE_TEXTREF:
        return CompareText(other, bStrict);
    case CORE_VARTYPE_FILETIME: {
        if (other.m_nType == CORE_VARTYPE_FILETIME)
            return ToCompareResult(CompareFileTimes(m_ft, other.m_ft));
        if (bStrict)
            return COMPARE_INCOMPARABLE;
        // In non-strict mode, the text must parse as a date before the two times are compared.
        if (other.IsText())
        {
            FILETIME ft;
            if (!other.GetFileTime(ft))
                return COMPARE_INCOMPARABLE;
            return ToCompareResult(CompareFileTimes(m_ft, ft));
        }
        // The file time becomes a variant-date double. EMPTY counts as 0.0, and numbers compare
        // exactly against that double.
        if (other.IsEmpty() || IsNumberOrError(other.m_nType))
        {
            NumberView a{}, b{};
            a.kind = NumberView::Floating;
            if (!GetDouble(a.d))
                return COMPARE_INCOMPARABLE;
            if (other.IsEmpty())
            {
                b.kind = NumberView::Floating;
                b.d = 0.0;
            }
            else if (!GetNumberView(other, b))
                return COMPARE_INCOMPARABLE;
            return NumberViewsResult(a, b);
        }
        return COMPARE_INCOMPARABLE;
    }
    case CORE_VARTYPE_TEXTKEY:
    case CORE_VARTYPE_COMPOSEDTEXT: {
        const char16_t *a, *b = nullptr;
        size_t na, nb = 0;
        if (!GetKeyOrSourceText(a, na))
            return COMPARE_INCOMPARABLE;
        // The same kind compares by name or source text, and non-strict mode also accepts a plain
        // text. Any other pairing is incomparable.
        if (other.m_nType == m_nType)
        {
            if (!other.GetKeyOrSourceText(b, nb))
                return COMPARE_INCOMPARABLE;
        }
        else if (!bStrict && other.IsText())
        {
            b = other.m_Text.p;
            nb = static_cast<size_t>(other.GetTextLength());
        }
        else
            return COMPARE_INCOMPARABLE;
        return ToCompareResult(CompareUnits(a, na, b, nb, !bStrict));
    }
    default:
        // A number is greater than EMPTY and compares exactly with numbers and errors of any
        // width. Any other pairing is incomparable, such as against a text, a file time or a
        // boolean.
        if (IsNumberOrError(m_nType))
        {
            if (other.IsEmpty())
                return COMPARE_GREATER;
            if (IsNumberOrError(other.m_nType))
                return CompareNumber(other);
        }
        return COMPARE_INCOMPARABLE;
    }
}

uint32_t Core_CVarValue::Hash() const
{
    switch (m_nType)
    {
    case CORE_VARTYPE_EMPTY:
        return 0;
    case CORE_VARTYPE_BOOL:
        return m_b ? 1 : 0;
    case CORE_VARTYPE_INT8:
        // Signed 8- and 16-bit values are sign-extended, so -1 hashes the same as INT32 -1.
        return static_cast<uint32_t>(static_cast<int32_t>(m_i8));
    case CORE_VARTYPE_UINT8:
        return m_u8;
    case CORE_VARTYPE_INT16:
        return static_cast<uint32_t>(static_cast<int32_t>(m_i16));
    case CORE_VARTYPE_UINT16:
        return m_u16;
    case CORE_VARTYPE_INT32:
    case CORE_VARTYPE_UINT32:
    case CORE_VARTYPE_ERROR:
        return m_u32;
    case CORE_VARTYPE_INT64:
    case CORE_VARTYPE_UINT64:
        // The two 32-bit halves are XORed, so INT64 and UINT64 with the same bits hash alike.
        return static_cast<uint32_t>(m_u64) ^ static_cast<uint32_t>(m_u64 >> 32);
    case CORE_VARTYPE_FLOAT: {
        // -0 equals +0, so both must hash alike.
        const float f = m_f == 0.0f ? 0.0f : m_f;
        uint32_t reg = CORE_CRC32_START;
        Core_Crc32Update(&reg, f);
        return reg;
    }
    case CORE_VARTYPE_DOUBLE: {
        // As with floats, -0.0 is replaced by +0.0 so that values IsEqual accepts as equal also
        // hash equally.
        const double d = m_d == 0.0 ? 0.0 : m_d;
        uint32_t reg = CORE_CRC32_START;
        Core_Crc32Update(&reg, d);
        return reg;
    }
    case CORE_VARTYPE_TEXT:
    case CORE_VARTYPE_TEXTREF:
        // Texts hash over their counted units, whether owned or borrowed.
        return Core_HashText(m_Text.p, static_cast<size_t>(GetTextLength()));
    case CORE_VARTYPE_FILETIME: {
        uint32_t reg = CORE_CRC32_START;
        Core_Crc32Update(&reg, m_ft.dwLowDateTime);
        Core_Crc32Update(&reg, m_ft.dwHighDateTime);
        return reg;
    }
    case CORE_VARTYPE_TEXTKEY:
    case CORE_VARTYPE_COMPOSEDTEXT: {
        const char16_t* p;
        size_t n;
        // If the name or source text cannot be read, the CRC start value is returned as the hash.
        if (!GetKeyOrSourceText(p, n))
            return CORE_CRC32_START;
        return Core_HashText(p, n);
    }
    default:
        return 0;
    }
}

void Core_CVarValue::UpdateCrc(uint32_t* pReg) const
{
    // Feeds this value's content into the caller's running CRC register. The type itself is never
    // fed, and texts go in by counted length.
    switch (m_nType)
    {
    case CORE_VARTYPE_EMPTY:
        Core_Crc32Update(pReg, false);
        break;
    case CORE_VARTYPE_BOOL:
        Core_Crc32Update(pReg, m_b);
        break;
    case CORE_VARTYPE_INT8:
        Core_Crc32Update(pReg, m_i8);
        break;
    case CORE_VARTYPE_UINT8:
        Core_Crc32Update(pReg, m_u8);
        break;
    case CORE_VARTYPE_INT16:
        Core_Crc32Update(pReg, m_i16);
        break;
    case CORE_VARTYPE_UINT16:
        Core_Crc32Update(pReg, m_u16);
        break;
    case CORE_VARTYPE_INT32:
    case CORE_VARTYPE_ERROR:
        Core_Crc32Update(pReg, m_i32);
        break;
    case CORE_VARTYPE_UINT32:
        Core_Crc32Update(pReg, m_u32);
        break;
    case CORE_VARTYPE_INT64:
        Core_Crc32Update(pReg, m_i64);
        break;
    case CORE_VARTYPE_UINT64:
        Core_Crc32Update(pReg, m_u64);
        break;
    case CORE_VARTYPE_FLOAT:
        Core_Crc32Update(pReg, m_f);
        break;
    case CORE_VARTYPE_DOUBLE:
        Core_Crc32Update(pReg, m_d);
        break;
    case CORE_VARTYPE_TEXT:
    case CORE_VARTYPE_TEXTREF:
        Core_Crc32UpdateText(pReg, m_Text.p, GetTextLength());
        break;
    case CORE_VARTYPE_FILETIME:
        Core_Crc32Update(pReg, m_ft.dwLowDateTime);
        Core_Crc32Update(pReg, m_ft.dwHighDateTime);
        break;
    case CORE_VARTYPE_TEXTKEY:
        Core_Crc32UpdateTextKey(pReg, m_pKey);
        break;
    case CORE_VARTYPE_COMPOSEDTEXT:
        Core_Crc32UpdateComposedText(pReg, m_pComposed);
        break;
    default:
        break;
    }
}

int Core_CompareVarValues(const Core_CVarValue& a, const Core_CVarValue& b)
{
    // Strict comparison. Incomparable pairs count as equal, so a sort sees them as ties.
    switch (a.Compare(b, true))
    {
    case Core_CVarValue::COMPARE_GREATER:
        return 1;
    case Core_CVarValue::COMPARE_LESS:
        return -1;
    default:
        return 0;
    }
}

int Core_CompareVarValueRecordsDescending(const Core_CVarValue& a, const Core_CVarValue& b)
{
    // An empty a returns -1 against a non-empty b, and the reverse returns 1, so empty values come
    // first. The rest is ordered largest first.
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() == b.IsEmpty() ? 0 : (a.IsEmpty() ? -1 : 1);
    switch (a.Compare(b, true))
    {
    case Core_CVarValue::COMPARE_GREATER:
        return -1;
    case Core_CVarValue::COMPARE_LESS:
        return 1;
    default:
        return 0;
    }
}

// ---- text forms -------------------------------------------------------------------------------------

// The shared steps of the narrow and wide text forms. Returns the text (the caller's
// buffer, a fixed text, or the value's own text for the wide form of a text value when
// bCopyInto is false) and sets *pnResult; with bCopyInto every successful text ends up in
// the caller's buffer. *pnLength receives the length of a successful text.
template <class Ch>
const Ch* Core_CVarValue::TextForm(Ch* pBuf, size_t nSize, CORE_RESULT* pnResult, uint32_t nLanguage,
                                   bool bCopyInto, size_t* pnLength) const
{
    CORE_RESULT nDummy;
    // The result and length are bound to locals when the caller passes null, so the body can write
    // them on every path.
    CORE_RESULT& rResult = pnResult ? *pnResult : nDummy;
    rResult = CORE_RESULT_OK;
    size_t nLengthDummy;
    size_t& rLength = pnLength ? *pnLength : nLengthDummy;
    rLength = 0;
    // On failure, the error code is set, the caller's buffer is blanked when it has room, and the
    // fixed error text is returned in the caller's width.
    auto fail = [&](CORE_RESULT r, const FixedText& t) -> const Ch* {
        rResult = r;
        if (pBuf && nSize > 0)
            pBuf[0] = 0;
        return Pick<Ch>(t);
    };
    // The buffer must hold at least one character plus the terminator.
    if (!pBuf || nSize <= 1)
        return fail(CORE_RESULT_INVALID_ARG, TXT_INVALID_ARG);
    if (m_nType < 0 || m_nType > CORE_VARTYPE_LAST)
        return fail(CORE_RESULT_NOT_SUPPORTED, TXT_UNKNOWN_TYPE);

    // A fixed or ASCII text into the caller's buffer when asked (or needed).
    auto fixed = [&](const FixedText& t) -> const Ch* {
        // Without bCopyInto, the static text is returned and the caller's buffer is left
        // untouched. With it, the text is copied in, and a buffer that is too small fails.
        const size_t n = std::strlen(t.a);
        rLength = n;
        if (!bCopyInto)
            return Pick<Ch>(t);
        if (n + 1 > nSize)
            return fail(CORE_RESULT_BUFFER_TOO_SMALL, TXT_BUFFER_TOO_SMALL);
        CopyAscii(pBuf, t.a, n);
        return pBuf;
    };
    // UTF-16 units into the caller's buffer in its width.
    auto units = [&](const char16_t* p, size_t n) -> const Ch* {
        if constexpr (sizeof(Ch) == 1)
        {
            size_t nOut = 0;
            // The narrow form measures the UTF-8 length first and fails before converting when the
            // text and its terminator would not fit.
            const size_t nNeed = Core_Utf16ToUtf8Length(p, n);
            if (nNeed + 1 > nSize)
                return fail(CORE_RESULT_BUFFER_TOO_SMALL, TXT_BUFFER_TOO_SMALL);
            const std::string s = Core_Utf16ToUtf8(p, n);
            // The clamp keeps the copy inside the buffer even if the converted size differs from
            // the measured one.
            nOut = s.size() < nSize ? s.size() : nSize - 1;
            std::memcpy(pBuf, s.data(), nOut);
            pBuf[nOut] = 0;
            rLength = nOut;
        }
        else
        {
            if (n + 1 > nSize)
                return fail(CORE_RESULT_BUFFER_TOO_SMALL, TXT_BUFFER_TOO_SMALL);
            std::memcpy(pBuf, p, n * sizeof(char16_t));
            pBuf[n] = 0;
            rLength = n;
        }
        return pBuf;
    };
    auto ascii = [&](const char* p, size_t n) -> const Ch* {
        if (n + 1 > nSize)
            return fail(CORE_RESULT_BUFFER_TOO_SMALL, TXT_BUFFER_TOO_SMALL);
        CopyAscii(pBuf, p, n);
        rLength = n;
        return pBuf;
    };

    // A scratch area shared by the double, file-time and integer cases. Each case writes ASCII
    // that ascii() then copies into the caller's buffer.
    char work[352];
    switch (m_nType)
    {
    case CORE_VARTYPE_EMPTY:
        return fixed(TXT_EMPTY);
    case CORE_VARTYPE_BOOL:
        return fixed(m_b ? TXT_TRUE : TXT_FALSE);
    case CORE_VARTYPE_FLOAT: {
        // 6 significant digits, without a final decimal point.
        const std::string s = Core_GcvtText(m_f, 6);
        return ascii(s.data(), s.size());
    }
    case CORE_VARTYPE_DOUBLE: {
        size_t n = 0;
        // Any failure of the double conversion is reported as BUFFER TOO SMALL.
        if (Core_DoubleToText(m_d, work, sizeof work, &n) != CORE_RESULT_OK)
            return fail(CORE_RESULT_BUFFER_TOO_SMALL, TXT_BUFFER_TOO_SMALL);
        return ascii(work, n);
    }
    case CORE_VARTYPE_FILETIME: {
        size_t n = 0;
        if (!FileTimeText(m_ft, work, sizeof work, n))
            return fail(CORE_RESULT_CONVERSION_ERROR, TXT_INVALID_FILETIME);
        // This is the size_t(-1) marker that FileTimeText sets when printing fails.
        if (n == static_cast<size_t>(-1))
            return fail(CORE_RESULT_BUFFER_TOO_SMALL, TXT_BUFFER_TOO_SMALL);
        return ascii(work, n);
    }
    case CORE_VARTYPE_TEXT:
    case CORE_VARTYPE_TEXTREF: {
        const size_t n = static_cast<size_t>(GetTextLength());
        if constexpr (sizeof(Ch) == 2)
        {
            // The wide form without copying returns the value's own text. That pointer is valid
            // only while the value stays unchanged.
            if (!bCopyInto)
            {
                rLength = n;
                return m_Text.p;
            }
        }
        return units(m_Text.p, n);
    }
    case CORE_VARTYPE_TEXTKEY: {
        // The lock is held while the key's text pointer is read and copied.
        Core_CValueLock lock;
        const char16_t* p = nullptr;
        size_t n = 0;
        const CORE_RESULT r = Core_GetText(m_pKey, &p, &n, nLanguage, true);
        // A key with no text in this language reads as the empty text, not as an error.
        if (r == CORE_RESULT_DOES_NOT_EXIST)
            return fixed(TXT_EMPTY);
        if (r != CORE_RESULT_OK || !p)
            return fail(r != CORE_RESULT_OK ? r : CORE_RESULT_FAILED, TXT_INVALID_KEY);
        return units(p, n);
    }
    case CORE_VARTYPE_COMPOSEDTEXT: {
        if constexpr (sizeof(Ch) == 2)
        {
            size_t n = 0;
            // The wide form resolves directly into the caller's buffer, so a buffer that is too
            // small is reported as such.
            const CORE_RESULT r = Core_ResolveComposedText(m_pComposed, pBuf, nSize, &n, nLanguage);
            if (r == CORE_RESULT_DOES_NOT_EXIST)
                return fixed(TXT_EMPTY);
            if (r == CORE_RESULT_BUFFER_TOO_SMALL)
                return fail(r, TXT_BUFFER_TOO_SMALL);
            if (r != CORE_RESULT_OK)
                return fail(r, TXT_INVALID_EXPRESSION);
            rLength = n;
            return pBuf;
        }
        else
        {
            tstring text;
            const CORE_RESULT r = Core_ResolveComposedTextString(m_pComposed, text, nLanguage);
            if (r == CORE_RESULT_DOES_NOT_EXIST)
                return fixed(TXT_EMPTY);
            if (r == CORE_RESULT_BUFFER_TOO_SMALL)
                return fail(CORE_RESULT_FAILED, TXT_INTERNAL_ERROR);
            if (r != CORE_RESULT_OK)
                return fail(r, TXT_INVALID_EXPRESSION);
            return units(text.data(), text.size());
        }
    }
    default: {
        // Integers and error codes: always a buffer of more than 32 characters.
        if (nSize <= 32)
            return fail(CORE_RESULT_BUFFER_TOO_SMALL, TXT_BUFFER_TOO_SMALL);
        // Every integer reads as an int64 but a uint64 beyond that range.
        int64_t i = 0;
        // If neither read succeeds, n stays 0 and the result is the empty text with an OK code.
        uint64_t u = 0;
        size_t n = 0;
        if (GetInt64(i))
            Core_Int64ToText(i, work, sizeof work, &n);
        else if (GetUInt64(u))
            Core_UInt64ToText(u, work, sizeof work, &n);
        return ascii(work, n);
    }
    }
}

const char* Core_CVarValue::GetTextA(char* pBuf, size_t nSize, CORE_RESULT* pnResult,
                                     uint32_t nLanguage) const
{
    // Returns either the caller's buffer or a static text. Fixed texts are never copied, so
    // callers should use the returned pointer, not the buffer.
    return TextForm<char>(pBuf, nSize, pnResult, nLanguage, false, nullptr);
}

const char16_t* Core_CVarValue::GetTextW(char16_t* pBuf, size_t nSize, CORE_RESULT* pnResult,
                                         uint32_t nLanguage) const
{
    return TextForm<char16_t>(pBuf, nSize, pnResult, nLanguage, false, nullptr);
}

bool Core_CVarValue::ToTextA(char* pBuf, size_t nSize, size_t* pnLength, uint32_t nLanguage,
                             CORE_RESULT* pnResult) const
{
    CORE_RESULT r;
    // Every successful text ends up in the caller's buffer. The boolean is simply whether the
    // result code was OK.
    TextForm<char>(pBuf, nSize, &r, nLanguage, true, pnLength);
    if (pnResult)
        *pnResult = r;
    return r == CORE_RESULT_OK;
}

bool Core_CVarValue::ToTextW(char16_t* pBuf, size_t nSize, size_t* pnLength, uint32_t nLanguage,
                             CORE_RESULT* pnResult) const
{
    CORE_RESULT r;
    // The wide counterpart of ToTextA: the text is copied into pBuf, and true means an OK code.
    TextForm<char16_t>(pBuf, nSize, &r, nLanguage, true, pnLength);
    if (pnResult)
        *pnResult = r;
    return r == CORE_RESULT_OK;
}

const char16_t* Core_CVarValue::ToString(tstring& buffer, CORE_RESULT* pnResult, uint32_t nLanguage) const
{
    CORE_RESULT nDummy;
    CORE_RESULT& rResult = pnResult ? *pnResult : nDummy;
    rResult = CORE_RESULT_OK;
    // Returns a static text, the value's own text, or buffer's content. Only the last of these is
    // guaranteed to live in buffer.
    switch (m_nType)
    {
    case CORE_VARTYPE_EMPTY:
        return u"";
    case CORE_VARTYPE_BOOL:
        return m_b ? u"1" : u"0";
    case CORE_VARTYPE_TEXT:
    case CORE_VARTYPE_TEXTREF:
        // The value's own text is returned directly, so it is valid only while the value stays
        // unchanged.
        return m_Text.p;
    case CORE_VARTYPE_TEXTKEY: {
        Core_CValueLock lock;
        const char16_t* p = nullptr;
        size_t n = 0;
        const CORE_RESULT r = Core_GetText(m_pKey, &p, &n, nLanguage, true);
        if (r == CORE_RESULT_DOES_NOT_EXIST)
            return u"";
        if (r != CORE_RESULT_OK || !p)
        {
            rResult = r != CORE_RESULT_OK ? r : CORE_RESULT_FAILED;
            return TXT_INVALID_KEY.w;
        }
        buffer.SetString(p, n);
        return buffer.c_str();
    }
    case CORE_VARTYPE_COMPOSEDTEXT: {
        const CORE_RESULT r = Core_ResolveComposedTextString(m_pComposed, buffer, nLanguage);
        if (r == CORE_RESULT_DOES_NOT_EXIST)
            return u"";
        if (r != CORE_RESULT_OK)
        {
            rResult = r;
            return TXT_INVALID_EXPRESSION.w;
        }
        return buffer.c_str();
    }
    default: {
        if (m_nType < 0 || m_nType > CORE_VARTYPE_LAST)
        {
            rResult = CORE_RESULT_NOT_SUPPORTED;
            return TXT_UNKNOWN_TYPE.w;
        }
        const bool bFloating = m_nType == CORE_VARTYPE_FLOAT || m_nType == CORE_VARTYPE_DOUBLE;
        char16_t work[352];
        CORE_RESULT r = CORE_RESULT_OK;
        size_t n = 0;
        // Floats and doubles get the full 352 units. Every other type gets 33, just past the limit
        // of 32 that TextForm's integer case rejects.
        TextForm<char16_t>(work, bFloating ? 352 : 33, &r, nLanguage, true, &n);
        if (r == CORE_RESULT_OK)
        {
            buffer.SetString(work, n);
            return buffer.c_str();
        }
        // A file time that is not a valid date keeps its code. Every other failure is reported as
        // FAILED.
        if (r == CORE_RESULT_CONVERSION_ERROR)
        {
            rResult = r;
            return TXT_INVALID_FILETIME.w;
        }
        rResult = CORE_RESULT_FAILED;
        return TXT_CONVERSION_ERROR.w;
    }
    }
}

bool Core_CVarValue::GetString(tstring& text, CORE_RESULT* pnResult, uint32_t nLanguage) const
{
    CORE_RESULT r = CORE_RESULT_OK;
    // Texts are copied by length straight into the string, skipping ToString.
    if (IsText())
        text.SetString(m_Text.p, static_cast<size_t>(GetTextLength()));
    else
    {
        const char16_t* p = ToString(text, &r, nLanguage);
        // The copy is made only when ToString returned a pointer other than the string's own.
        if (p != text.c_str())
            text.Assign(p);
    }
    if (pnResult)
        *pnResult = r;
    return r == CORE_RESULT_OK;
}

tstring Core_CVarValue::ToString(uint32_t nLanguage) const
{
    tstring text;
    // Failures are ignored: the result holds the error text that ToString returned, such as
    // "INVALID KEY".
    GetString(text, nullptr, nLanguage);
    return text;
}

bool Core_CVarValue::ToXmlText(char* pBuf, size_t nSize, size_t* pnLength, uint32_t nLanguage) const
{
    if (!pBuf || nSize == 0)
        return false;
    tstring text;
    // A value that does not render gives an empty buffer and false. Otherwise the text is escaped
    // for XML into pBuf.
    if (!GetString(text, nullptr, nLanguage))
    {
        pBuf[0] = 0;
        return false;
    }
    return Core_XmlEscapeW(text.c_str(), pBuf, nSize, pnLength, true) == CORE_RESULT_OK;
}

void Core_CVarValue::Format(const char16_t* pszMask, tstring& text, uint32_t nLanguage) const
{
    const char16_t* pszMaskText = pszMask ? pszMask : u"";
    SYSTEMTIME st;
    // Unit texts such as "0.00 MWh" hold date letters too: only a value that is a date (a file
    // time, or a text that reads as one) takes the date path, never a plain number.
    const bool bDateValue = m_nType == CORE_VARTYPE_FILETIME || IsText();
    if (bDateValue && Core_IsDateTimeMask(pszMaskText) == CORE_RESULT_OK && GetSystemTime(st))
    {
        // The date path is taken only when the mask is a date mask and the value reads as a date.
        // A formatting failure leaves the text empty.
        Core_CDateTimeFormat format(pszMaskText);
        if (format.Format(st, text, nLanguage) != CORE_RESULT_OK)
            text.clear();
        return;
    }
    // Error codes ignore the mask and render as "ERROR: " followed by the code.
    if (m_nType == CORE_VARTYPE_ERROR)
    {
        text.Assign(u"ERROR: ");
        text.AppendLong(m_i32);
        return;
    }
    double d;
    // Numbers are formatted with the mask through the number format, and a failure leaves the text
    // empty.
    if (IsNumber() && GetDouble(d))
    {
        Core_CNumberFormat format(pszMaskText, 0);
        if (format.Format(d, text) != CORE_RESULT_OK)
            text.clear();
        return;
    }
    // Anything else, such as EMPTY, a boolean, a key or a text that is no date, falls back to the
    // plain string and ignores the mask.
    GetString(text, nullptr, 1);
}

// ---- byte form ---------------------------------------------------------------------------------------

size_t Core_CVarValue::GetSerializedSize() const
{
    switch (m_nType)
    {
    case CORE_VARTYPE_TEXT:
    case CORE_VARTYPE_TEXTREF: {
        const size_t n = static_cast<size_t>(GetTextLength());
        // The byte form of a text is the type byte, a 16-bit count and 2 bytes per unit: "abc"
        // needs 1 + 2 + 6 = 9. Texts over 0xFFFF units return 0, meaning there is no byte form.
        return n > 0xFFFF ? 0 : 2 * n + 3;
    }
    case CORE_VARTYPE_TEXTKEY:
    case CORE_VARTYPE_COMPOSEDTEXT: {
        const char16_t* p;
        size_t n;
        // Keys and composed texts are stored as their name or source text. If that cannot be read,
        // the size is 0.
        if (!GetKeyOrSourceText(p, n) || n > 0xFFFF)
            return 0;
        return 2 * n + 3;
    }
    default: {
        const int nPayload = FixedPayloadSize(m_nType);
        // Fixed types need the type byte plus their payload, so an INT32 needs 5 bytes. Codes with
        // no byte form return 0.
        return nPayload < 0 ? 0 : 1 + static_cast<size_t>(nPayload);
    }
    }
}

bool Core_CVarValue::Serialize(void* pBuffer, size_t nSize, size_t* pnNeeded) const
{
    // The needed size is reported even when writing fails, so a caller can size its buffer and
    // call again.
    const size_t nNeeded = GetSerializedSize();
    if (pnNeeded)
        *pnNeeded = nNeeded;
    if (nNeeded == 0 || !pBuffer || nSize < nNeeded)
        return false;
    uint8_t* p = static_cast<uint8_t*>(pBuffer);
    *p++ = static_cast<uint8_t>(m_nType);
    // Writes the low byte first, so the byte form is little-endian on every host.
    auto put = [&p](uint64_t v, size_t nBytes) {
        for (size_t i = 0; i < nBytes; ++i)
            *p++ = static_cast<uint8_t>(v >> (8 * i));
    };
    auto putText = [&](const char16_t* s, size_t n) {
        put(n, 2);
        for (size_t i = 0; i < n; ++i)
            put(s[i], 2);
    };
    switch (m_nType)
    {
    case CORE_VARTYPE_EMPTY:
        break;
    case CORE_VARTYPE_BOOL:
        put(m_b ? 1 : 0, 1);
        break;
    case CORE_VARTYPE_INT8:
    case CORE_VARTYPE_UINT8:
        put(m_u8, 1);
        break;
    case CORE_VARTYPE_INT16:
    case CORE_VARTYPE_UINT16:
        put(m_u16, 2);
        break;
    case CORE_VARTYPE_INT32:
    case CORE_VARTYPE_UINT32:
    case CORE_VARTYPE_ERROR:
        put(m_u32, 4);
        break;
    case CORE_VARTYPE_FLOAT: {
        uint32_t bits;
        // Floats and doubles are stored as their raw bit patterns, so NaN payloads and -0
        // round-trip unchanged.
        std::memcpy(&bits, &m_f, 4);
        put(bits, 4);
        break;
    }
    case CORE_VARTYPE_DOUBLE: {
        uint64_t bits;
        std::memcpy(&bits, &m_d, 8);
        put(bits, 8);
        break;
    }
    case CORE_VARTYPE_INT64:
    case CORE_VARTYPE_UINT64:
        put(m_u64, 8);
        break;
    case CORE_VARTYPE_FILETIME:
        // File times are stored as one 64-bit tick count.
        put(Core_FileTimeToTicks(m_ft), 8);
        break;
    case CORE_VARTYPE_TEXT:
    case CORE_VARTYPE_TEXTREF:
        putText(m_Text.p, static_cast<size_t>(GetTextLength()));
        break;
    default: {
        const char16_t* s;
        size_t n;
        // Only keys and composed texts reach this case, because GetSerializedSize returned
        // nonzero, which required the name or source text to be readable.
        GetKeyOrSourceText(s, n);
        putText(s, n);
        break;
    }
    }
    return true;
}

bool Core_CVarValue::Deserialize(const void* pData, size_t nSize, const uint8_t** ppEnd)
{
    const uint8_t* const pStart = static_cast<const uint8_t*>(pData);
    // The end pointer starts at the input, so every early failure leaves it there, except for an
    // unknown type code.
    if (ppEnd)
        *ppEnd = pStart;
    if (!pStart || nSize == 0)
        return false;
    const uint8_t nType = pStart[0];
    // An unknown type code consumes its one byte, so a caller can step past it.
    if (nType > CORE_VARTYPE_LAST)
    {
        if (ppEnd)
            *ppEnd = pStart + 1;
        return false;
    }
    // Reads nBytes little-endian bytes at nOffset, the reverse of Serialize's put.
    auto get = [pStart](size_t nOffset, size_t nBytes) {
        uint64_t v = 0;
        for (size_t i = 0; i < nBytes; ++i)
            v |= static_cast<uint64_t>(pStart[nOffset + i]) << (8 * i);
        return v;
    };
    const int nFixed = FixedPayloadSize(nType);
    size_t nPayload = static_cast<size_t>(nFixed);
    if (nFixed < 0)
    {
        // text-like: a 16-bit count, then the code units
        if (nSize < 3)
            return false;
        // The payload is the 2-byte count plus 2 bytes per unit: a count of 3 gives 8 payload
        // bytes, 9 in all.
        nPayload = 2 + 2 * static_cast<size_t>(get(1, 2));
    }
    // nSize is at least 1 here, so the subtraction cannot wrap. Truncated input leaves the value
    // unchanged and the end pointer at the start.
    if (nSize - 1 < nPayload)
        return false; // truncated: the value stays as it was
    // For text-like types the payload is not read as a number, so v stays 0.
    const uint64_t v = nFixed > 0 ? get(1, nPayload) : 0;
    bool bOk = true;
    switch (nType)
    {
    case CORE_VARTYPE_EMPTY:
        Clear();
        break;
    case CORE_VARTYPE_BOOL:
        SetBool(v != 0);
        break;
    case CORE_VARTYPE_INT8:
        SetInt8(static_cast<int8_t>(v));
        break;
    case CORE_VARTYPE_UINT8:
        SetUInt8(static_cast<uint8_t>(v));
        break;
    case CORE_VARTYPE_INT16:
        SetInt16(static_cast<int16_t>(v));
        break;
    case CORE_VARTYPE_UINT16:
        SetUInt16(static_cast<uint16_t>(v));
        break;
    case CORE_VARTYPE_INT32:
        SetInt32(static_cast<int32_t>(v));
        break;
    case CORE_VARTYPE_UINT32:
        SetUInt32(static_cast<uint32_t>(v));
        break;
    case CORE_VARTYPE_ERROR:
        SetError(static_cast<int32_t>(v));
        break;
    case CORE_VARTYPE_FLOAT: {
        const uint32_t bits = static_cast<uint32_t>(v);
        float f;
        std::memcpy(&f, &bits, 4);
        SetFloat(f);
        break;
    }
    case CORE_VARTYPE_DOUBLE: {
        double d;
        std::memcpy(&d, &v, 8);
        SetDouble(d);
        break;
    }
    case CORE_VARTYPE_INT64:
        SetInt64(static_cast<int64_t>(v));
        break;
    case CORE_VARTYPE_UINT64:
        SetUInt64(v);
        break;
    case CORE_VARTYPE_FILETIME:
        SetFileTime(Core_TicksToFileTime(v));
        break;
    default: {
        // The units may lie at an odd address: read them byte by byte.
        const size_t n = (nPayload - 2) / 2;
        std::u16string units(n, u'\0');
        for (size_t i = 0; i < n; ++i)
            units[i] = static_cast<char16_t>(get(3 + 2 * i, 2));
        if (nType == CORE_VARTYPE_TEXTKEY)
        {
            // A key is recreated by name. If creation fails, the value ends EMPTY and the call
            // returns false, but it still reports the bytes it consumed.
            SetTextKeyByName(units.c_str(), static_cast<int>(n));
            bOk = m_nType == CORE_VARTYPE_TEXTKEY;
        }
        else if (nType == CORE_VARTYPE_COMPOSEDTEXT)
        {
            SetComposedTextBySource(units.c_str(), static_cast<int>(n));
            bOk = m_nType == CORE_VARTYPE_COMPOSEDTEXT;
        }
        else
            SetOwnedText(units.data(), n);
        break;
    }
    }
    if (ppEnd)
        *ppEnd = pStart + 1 + nPayload;
    return bOk;
}
