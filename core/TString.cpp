/*
 * Implements tstring, a UTF-16 text type derived from std::u16string, keeping its NUL-free rule at
 * each entry point. Counted sources are cut at their first NUL with Core_StrLenBounded, while
 * NUL-terminated ones already stop there. UTF-8 input and output go through the
 * Core_Utf8/Core_Utf16 conversion helpers. Formatting uses a fixed stack buffer with a growable
 * fallback. Search, prefix, suffix and wildcard tests pass c_str() to the Core_Str functions, and
 * case-insensitive work uses Core_ToLowerAscii and Core_ToUpperAscii.
 */
#include "core/TString.h"

#include "core/NumText.h"
#include "core/StrFunc.h"

#include <charconv>

// A tstring never holds a NUL: texts are cut at their first one (Core_StrLenBounded).

namespace
{
// Only space, tab and LF count as blanks for trimming; CR and other whitespace stay in the text.
inline bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// 33 chars hold any 64-bit decimal with its sign (at most 20 digits plus '-'). to_chars writes no
// terminator, so only [tmp, r.ptr) is copied, each digit widened to one UTF-16 unit.
template <class T> void AppendInteger(std::u16string& s, T v)
{
    char tmp[33];
    const auto r = std::to_chars(tmp, tmp + sizeof(tmp), v);
    for (const char* p = tmp; p < r.ptr; ++p)
        s.push_back(static_cast<char16_t>(*p));
}

// Each byte passes through unsigned char first, so a byte from 0x80 up becomes U+0080..U+00FF
// instead of a sign-extended value.
void AppendAscii(std::u16string& s, const std::string& a)
{
    for (char c : a)
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

// Formats into buf (FORMAT_BUFFER_SIZE + 1 units: one more than the cap for the terminator, so a
// text of exactly the cap is kept whole) and gives the text to store: the formatted one, or the
// error text when the format fails. A text longer than the buffer (a device's text inserted by
// %s can be of any length) is formatted again into longer, which then holds it. Formatting
// apart from the text keeps arguments that point into the text valid.
std::u16string_view FormatToBuffer(char16_t* buf, std::u16string& longer, const char16_t* fmt,
                                   const Core_FormatArgs& args)
{
    // A non-negative n is the formatted length in buf. It is still bounded at the first NUL, so a
    // NUL produced by formatting cannot enter the text.
    const int n = Core_FormatW(buf, tstring::FORMAT_BUFFER_SIZE + 1, fmt, args);
    if (n >= 0)
        return std::u16string_view(buf, Core_StrLenBounded(buf, static_cast<size_t>(n)));
    if (!Core_FormatStringW(longer, fmt, args))
        return tstring::FORMAT_ERROR_TEXT;
    return std::u16string_view(longer.data(), Core_StrLenBounded(longer.data(), longer.size()));
}

// Compares unit by unit after Core_ToLowerAscii. When one text is a prefix of the other, the
// shorter sorts first: "ab" against "ABC" gives -1, and "AB" against "ab" gives 0.
int CompareNoCaseImpl(const char16_t* a, size_t nA, const char16_t* b, size_t nB)
{
    const size_t n = nA < nB ? nA : nB;
    for (size_t i = 0; i < n; ++i)
    {
        const char16_t ca = Core_ToLowerAscii(a[i]);
        const char16_t cb = Core_ToLowerAscii(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return nA == nB ? 0 : (nA < nB ? -1 : 1);
}
} // namespace

tstring::tstring(const char16_t* psz)
{
    if (psz != nullptr)
        std::u16string::assign(psz);
}

tstring::tstring(const char16_t* p, size_t n)
{
    if (p != nullptr)
        std::u16string::assign(p, Core_StrLenBounded(p, n));
}

// Only the part before the first NUL is copied: a 5-unit string with a NUL at index 2 yields a
// 2-unit text.
tstring::tstring(const std::u16string& s) : std::u16string(s.data(), Core_StrLenBounded(s.data(), s.size()))
{
}

tstring::tstring(std::u16string&& s) : std::u16string(std::move(s))
{
    resize(Core_StrLenBounded(data(), size()));
}

tstring::tstring(std::u16string_view s) : std::u16string(s.data(), Core_StrLenBounded(s.data(), s.size())) {}

tstring::tstring(size_t n, char16_t ch) : std::u16string(n, ch) {}

tstring::tstring(const char* pszUtf8)
{
    if (pszUtf8 != nullptr)
        FromUTF8(pszUtf8, std::char_traits<char>::length(pszUtf8));
}

tstring::tstring(const std::string& utf8)
{
    FromUTF8(utf8.data(), utf8.size());
}

tstring& tstring::operator=(const tstring& s)
{
    // Self-assignment is skipped. The length needs no bounding, since a tstring source already
    // ends before any NUL.
    if (data() != s.data())
        std::u16string::assign(s.data(), s.size());
    return *this;
}

tstring& tstring::operator=(tstring&& s) noexcept
{
    std::u16string::operator=(std::move(static_cast<std::u16string&>(s)));
    return *this;
}

tstring& tstring::operator=(const std::u16string& s)
{
    if (data() != s.data())
        std::u16string::assign(s.data(), Core_StrLenBounded(s.data(), s.size()));
    return *this;
}

tstring& tstring::operator=(const char16_t* psz)
{
    // Null clears the text, and assigning the text's own data() changes nothing.
    if (psz == nullptr)
        clear();
    else if (psz != data())
        std::u16string::assign(psz);
    return *this;
}

tstring& tstring::operator=(const char* pszUtf8)
{
    return AssignUTF8(pszUtf8);
}

tstring& tstring::operator=(char16_t ch)
{
    // A NUL character gives the empty text rather than one NUL unit.
    if (ch == 0)
        clear();
    else
        std::u16string::assign(1, ch);
    return *this;
}

tstring& tstring::Assign(const char16_t* psz)
{
    return *this = psz;
}

tstring& tstring::SetString(const char16_t* p, size_t n)
{
    if (p == nullptr)
    {
        clear();
        return *this;
    }
    // assign() copes with a source inside this text's own buffer.
    std::u16string::assign(p, Core_StrLenBounded(p, n));
    return *this;
}

tstring& tstring::AssignUTF8(const char* pszUtf8)
{
    if (pszUtf8 == nullptr)
    {
        clear();
        return *this;
    }
    return FromUTF8(pszUtf8, std::char_traits<char>::length(pszUtf8));
}

tstring& tstring::operator+=(const char16_t* psz)
{
    if (psz != nullptr)
        std::u16string::append(psz);
    return *this;
}

tstring& tstring::operator+=(const tstring& s)
{
    std::u16string::append(s);
    return *this;
}

tstring& tstring::operator+=(const std::u16string& s)
{
    std::u16string::append(s.data(), Core_StrLenBounded(s.data(), s.size()));
    return *this;
}

tstring& tstring::operator+=(const char* pszUtf8)
{
    AppendUTF8(pszUtf8);
    return *this;
}

tstring& tstring::operator+=(char16_t ch)
{
    if (ch != 0)
        push_back(ch);
    return *this;
}

tstring operator+(const tstring& a, const char16_t* b)
{
    tstring r(a);
    r += b;
    return r;
}

tstring operator+(const char16_t* a, const tstring& b)
{
    tstring r(a);
    r += b;
    return r;
}

tstring operator+(const tstring& a, const tstring& b)
{
    tstring r(a);
    r += b;
    return r;
}

tstring operator+(const tstring& a, char16_t b)
{
    tstring r(a);
    r += b;
    return r;
}

bool tstring::operator==(const char16_t* psz) const
{
    return Compare(psz) == 0;
}

int tstring::Compare(const tstring& s) const
{
    // u16string::compare may return any int; it is folded to -1, 0 or 1.
    const int r = std::u16string::compare(s);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int tstring::Compare(const char16_t* psz) const
{
    const int r = std::u16string::compare(psz == nullptr ? u"" : psz);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int tstring::CompareNoCase(const tstring& s) const
{
    return CompareNoCaseImpl(data(), size(), s.data(), s.size());
}

int tstring::CompareNoCase(const char16_t* psz) const
{
    if (psz == nullptr)
        psz = u"";
    return CompareNoCaseImpl(data(), size(), psz, Core_StrLen(psz));
}

bool tstring::Equals(const tstring& s, bool bIgnoreCase) const
{
    return bIgnoreCase ? CompareNoCase(s) == 0 : Compare(s) == 0;
}

bool tstring::Equals(const char16_t* psz, bool bIgnoreCase) const
{
    return bIgnoreCase ? CompareNoCase(psz) == 0 : Compare(psz) == 0;
}

char16_t* tstring::GetBuffer(int n)
{
    // A negative n sizes the text to its whole current capacity, so the caller can fill everything
    // already allocated. The units added by resize are zero.
    resize(n < 0 ? capacity() : static_cast<size_t>(n));
    return data();
}

void tstring::ReleaseBuffer(int n)
{
    // A negative n cuts at the first NUL the caller left in the buffer. A count at or above the
    // size leaves the text as it is, so ReleaseBuffer never grows it.
    if (n < 0)
        resize(Core_StrLenBounded(data(), size()));
    else if (static_cast<size_t>(n) < size())
        resize(static_cast<size_t>(n));
}

tstring& tstring::FormatV(const char16_t* fmt, const Core_FormatArgs& args)
{
    // The returned view may point into buf or longer, both local to this frame, so it is copied
    // into the text before they go out of scope.
    char16_t buf[FORMAT_BUFFER_SIZE + 1];
    std::u16string longer;
    std::u16string::assign(FormatToBuffer(buf, longer, fmt, args));
    return *this;
}

tstring& tstring::AppendFormatV(const char16_t* fmt, const Core_FormatArgs& args)
{
    char16_t buf[FORMAT_BUFFER_SIZE + 1];
    std::u16string longer;
    std::u16string::append(FormatToBuffer(buf, longer, fmt, args));
    return *this;
}

tstring& tstring::FromULong(uint32_t n)
{
    // Each From form clears and then reuses the matching Append form, so both produce the same
    // digits.
    clear();
    return AppendULong(n);
}

tstring& tstring::FromLong(int32_t n)
{
    clear();
    return AppendLong(n);
}

tstring& tstring::FromUInt64(uint64_t n)
{
    clear();
    return AppendUInt64(n);
}

tstring& tstring::FromInt64(int64_t n)
{
    clear();
    return AppendInt64(n);
}

tstring& tstring::AppendULong(uint32_t n)
{
    AppendInteger(*this, n);
    return *this;
}

tstring& tstring::AppendLong(int32_t n)
{
    AppendInteger(*this, n);
    return *this;
}

tstring& tstring::AppendUInt64(uint64_t n)
{
    AppendInteger(*this, n);
    return *this;
}

tstring& tstring::AppendInt64(int64_t n)
{
    AppendInteger(*this, n);
    return *this;
}

tstring& tstring::FromDouble(double d)
{
    clear();
    return AppendDouble(d);
}

tstring& tstring::AppendDouble(double d)
{
    // The value becomes ASCII text through Core_GcvtText with 14 as its second argument (6 for
    // floats below), then each byte is widened.
    AppendAscii(*this, Core_GcvtText(d, 14));
    return *this;
}

tstring& tstring::FromFloat(float f)
{
    clear();
    return AppendFloat(f);
}

tstring& tstring::AppendFloat(float f)
{
    AppendAscii(*this, Core_GcvtText(static_cast<double>(f), 6));
    return *this;
}

tstring& tstring::TrimLeft()
{
    size_t i = 0;
    while (i < size() && IsBlank((*this)[i]))
        ++i;
    erase(0, i);
    return *this;
}

tstring& tstring::TrimRight()
{
    size_t n = size();
    while (n > 0 && IsBlank((*this)[n - 1]))
        --n;
    resize(n);
    return *this;
}

tstring& tstring::Trim()
{
    TrimRight();
    return TrimLeft();
}

tstring& tstring::MakeUpper()
{
    for (char16_t& c : *this)
        c = Core_ToUpperAscii(c);
    return *this;
}

tstring& tstring::MakeLower()
{
    for (char16_t& c : *this)
        c = Core_ToLowerAscii(c);
    return *this;
}

int tstring::Find(const char16_t* pszSub, bool bIgnoreCase) const
{
    size_t nPos = 0;
    // The Core_Str functions take a case-sensitivity flag, hence the negation. Any result other
    // than CORE_RESULT_OK, not found included, gives -1.
    if (Core_StrFind(c_str(), pszSub, &nPos, !bIgnoreCase) != CORE_RESULT_OK)
        return -1;
    return static_cast<int>(nPos);
}

int tstring::ReverseFind(const char16_t* pszSub, bool bIgnoreCase) const
{
    size_t nPos = 0;
    if (Core_StrReverseFind(c_str(), pszSub, &nPos, -1, !bIgnoreCase) != CORE_RESULT_OK)
        return -1;
    return static_cast<int>(nPos);
}

bool tstring::StartsWith(const char16_t* pszPrefix, bool bIgnoreCase) const
{
    return Core_StrStartsWith(c_str(), pszPrefix, !bIgnoreCase) == CORE_RESULT_OK;
}

bool tstring::EndsWith(const char16_t* pszSuffix, bool bIgnoreCase) const
{
    return Core_StrEndsWith(c_str(), pszSuffix, !bIgnoreCase) == CORE_RESULT_OK;
}

bool tstring::Matches(const char16_t* pszPattern) const
{
    return Core_WildcardMatch(pszPattern, c_str(), static_cast<ptrdiff_t>(size())) == CORE_RESULT_OK;
}

int tstring::Replace(const char16_t* pszFind, const char16_t* pszReplace)
{
    const size_t nFind = Core_StrLen(pszFind);
    // An empty search text would match at the same position endlessly, so it replaces nothing.
    if (nFind == 0)
        return 0;
    // Copies guard against arguments that point into this text.
    const std::u16string find(pszFind, nFind);
    const std::u16string repl(pszReplace == nullptr ? u"" : pszReplace);
    int nCount = 0;
    size_t nPos = 0;
    while ((nPos = std::u16string::find(find, nPos)) != npos)
    {
        std::u16string::replace(nPos, nFind, repl);
        // Searching resumes after the inserted text, so a replacement that contains the search
        // text is not matched again: replacing "a" by "aa" in "aa" gives "aaaa" and a count of 2.
        nPos += repl.size();
        ++nCount;
    }
    return nCount;
}

tstring& tstring::FromUTF8(const char* p, size_t nBytes)
{
    clear();
    if (p == nullptr || nBytes == 0)
        return *this;
    Core_Utf8AppendToUtf16(*this, p, nBytes);
    // The decoded text is cut at its first NUL, if the decoding produced one.
    resize(Core_StrLenBounded(data(), size()));
    return *this;
}

bool tstring::AppendUTF8(const char* p, size_t nBytes)
{
    if (p == nullptr)
        return false;
    const size_t nOld = size();
    Core_Utf8AppendToUtf16(*this, p, nBytes);
    // Only the newly appended part is bounded, starting at nOld, so the text that was already
    // there stays untouched.
    resize(nOld + Core_StrLenBounded(data() + nOld, size() - nOld));
    return true;
}

bool tstring::AppendUTF8(const char* psz)
{
    if (psz == nullptr)
        return false;
    return AppendUTF8(psz, std::char_traits<char>::length(psz));
}

bool tstring::ToUTF8(std::string& out) const
{
    out.clear();
    // An empty text yields an empty out and false, so false alone does not signal a conversion
    // error.
    if (empty())
        return false;
    // Sized from the text itself, so every text converts (three- and four-byte characters too).
    Core_Utf16AppendToUtf8(out, data(), size());
    return true;
}

std::string tstring::ToUTF8() const
{
    return Core_Utf16ToUtf8(data(), size());
}
