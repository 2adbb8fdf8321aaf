#pragma once
// tstring: the system's text type. UTF-16 code units on std::u16string, with formatting, number
// texts, trimming, ASCII-only case handling and UTF-8 conversion. It adds no data members and no
// virtual functions, so it can be passed wherever a std::u16string is expected.

#include "core/Format.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class tstring : public std::u16string
{
public:
    // Size of the formatting buffer; a formatted text longer than this is formatted again on the
    // heap, so Format holds a text of any length.
    static constexpr size_t FORMAT_BUFFER_SIZE = 4096;
    static constexpr const char16_t* FORMAT_ERROR_TEXT = u"#TSTRING FORMAT ERROR#";

    tstring() = default;
    tstring(const tstring&) = default;
    tstring(tstring&&) noexcept = default;
    tstring(const char16_t* psz);            // null gives the empty text
    tstring(const char16_t* p, size_t n);    // first n units (up to a NUL)
    tstring(const std::u16string& s);        // up to the first NUL
    tstring(std::u16string&& s);             // up to the first NUL
    explicit tstring(std::u16string_view s); // up to the first NUL
    tstring(size_t n, char16_t ch);
    tstring(const char* pszUtf8);     // decoded from UTF-8; null gives the empty text
    tstring(const std::string& utf8); // decoded from UTF-8

    tstring& operator=(const tstring& s);
    tstring& operator=(tstring&& s) noexcept;
    tstring& operator=(const std::u16string& s);
    tstring& operator=(const char16_t* psz); // null gives the empty text
    tstring& operator=(const char* pszUtf8); // decoded from UTF-8; null gives the empty text
    tstring& operator=(char16_t ch);

    // Replace the content with a zero-terminated wide string (must not be null).
    tstring& Assign(const char16_t* psz);
    // Replace the content with the first n units of p (p may point into this text).
    tstring& SetString(const char16_t* p, size_t n);
    // Replace the content with a zero-terminated UTF-8 string (null gives the empty text).
    tstring& AssignUTF8(const char* pszUtf8);

    tstring& operator+=(const char16_t* psz); // null appends nothing
    tstring& operator+=(const tstring& s);
    tstring& operator+=(const std::u16string& s);
    tstring& operator+=(const char* pszUtf8); // UTF-8; null appends nothing
    tstring& operator+=(char16_t ch);

    friend tstring operator+(const tstring& a, const char16_t* b);
    friend tstring operator+(const char16_t* a, const tstring& b);
    friend tstring operator+(const tstring& a, const tstring& b);
    friend tstring operator+(const tstring& a, char16_t b);

    bool operator==(const tstring& s) const { return Compare(s) == 0; }
    bool operator!=(const tstring& s) const { return Compare(s) != 0; }
    bool operator==(const char16_t* psz) const;
    bool operator!=(const char16_t* psz) const { return !(*this == psz); }
    bool operator<(const tstring& s) const { return Compare(s) < 0; }
    // A plain std::u16string on either side compares unit by unit, its NULs included: without
    // these, the member forms above and the base class's operators tie and the call is ambiguous.
    friend bool operator==(const tstring& a, const std::u16string& b) { return a.AsStdString() == b; }
    friend bool operator==(const std::u16string& a, const tstring& b) { return a == b.AsStdString(); }
    friend bool operator!=(const tstring& a, const std::u16string& b) { return a.AsStdString() != b; }
    friend bool operator!=(const std::u16string& a, const tstring& b) { return a != b.AsStdString(); }
    friend bool operator<(const tstring& a, const std::u16string& b) { return a.AsStdString() < b; }
    friend bool operator<(const std::u16string& a, const tstring& b) { return a < b.AsStdString(); }
    // Null is the empty text, as in Compare.
    friend bool operator<(const tstring& a, const char16_t* psz) { return a.Compare(psz) < 0; }
    friend bool operator<(const char16_t* psz, const tstring& b) { return b.Compare(psz) > 0; }

    // Three-way comparison: negative, 0 or positive. Exact, or folding only ASCII letters.
    int Compare(const tstring& s) const;
    int Compare(const char16_t* psz) const;
    int CompareNoCase(const tstring& s) const;
    int CompareNoCase(const char16_t* psz) const;
    bool Equals(const tstring& s, bool bIgnoreCase = false) const;
    bool Equals(const char16_t* psz, bool bIgnoreCase = false) const;
    bool IsEmpty() const { return empty(); }
    const char16_t* c_str() const { return std::u16string::c_str(); }
    int GetLength() const { return static_cast<int>(size()); }
    std::u16string& AsStdString() { return *this; }
    const std::u16string& AsStdString() const { return *this; }

    // Resizes to n units (negative: the current capacity) and returns the writable buffer.
    char16_t* GetBuffer(int n);
    // Sets the length after writing into the buffer; -1 means up to the first NUL.
    void ReleaseBuffer(int n = -1);

    // Windows wide-printf rules (core/Format.h); the result holds every argument whole, whatever
    // its length. On a failing format (a conversion that does not match its argument) the text
    // becomes FORMAT_ERROR_TEXT.
    template <class... A> tstring& Format(const char16_t* fmt, const A&... args)
    {
        return FormatV(fmt, Core_MakeFormatArgs(args...));
    }
    tstring& FormatV(const char16_t* fmt, const Core_FormatArgs& args);
    // Same, appended to the text.
    template <class... A> tstring& AppendFormat(const char16_t* fmt, const A&... args)
    {
        return AppendFormatV(fmt, Core_MakeFormatArgs(args...));
    }
    tstring& AppendFormatV(const char16_t* fmt, const Core_FormatArgs& args);

    tstring& FromULong(uint32_t n);
    tstring& FromLong(int32_t n);
    tstring& FromUInt64(uint64_t n);
    tstring& FromInt64(int64_t n);
    tstring& AppendULong(uint32_t n);
    tstring& AppendLong(int32_t n);
    tstring& AppendUInt64(uint64_t n);
    tstring& AppendInt64(int64_t n);
    // 14 significant digits (6 for float), general form, no trailing decimal point.
    tstring& FromDouble(double d);
    tstring& AppendDouble(double d);
    tstring& FromFloat(float f);
    tstring& AppendFloat(float f);

    // Blank characters are blank, tab and line feed (not carriage return).
    tstring& TrimLeft();
    tstring& TrimRight();
    tstring& Trim();
    tstring& MakeUpper();
    tstring& MakeLower();

    // Position of the first / last occurrence, or -1. An empty sub-text is found at 0 only with case.
    int Find(const char16_t* pszSub, bool bIgnoreCase = false) const;
    int Find(const tstring& sub, bool bIgnoreCase = false) const { return Find(sub.c_str(), bIgnoreCase); }
    int ReverseFind(const char16_t* pszSub, bool bIgnoreCase = false) const;
    int ReverseFind(const tstring& sub, bool bIgnoreCase = false) const
    {
        return ReverseFind(sub.c_str(), bIgnoreCase);
    }
    bool StartsWith(const char16_t* pszPrefix, bool bIgnoreCase = false) const;
    bool StartsWith(const tstring& prefix, bool bIgnoreCase = false) const
    {
        return StartsWith(prefix.c_str(), bIgnoreCase);
    }
    bool EndsWith(const char16_t* pszSuffix, bool bIgnoreCase = false) const;
    // Whole-text wildcard match ('*', '?', letters without case).
    bool Matches(const char16_t* pszPattern) const;
    // Replaces every occurrence; returns the number of replacements (0 for an empty search text).
    int Replace(const char16_t* pszFind, const char16_t* pszReplace);
    int Replace(const tstring& find, const tstring& replace)
    {
        return Replace(find.c_str(), replace.c_str());
    }

    // Replace the content with decoded UTF-8 (invalid sequences become U+FFFD).
    tstring& FromUTF8(const char* p, size_t nBytes);
    tstring& FromUTF8(const std::string& s) { return FromUTF8(s.data(), s.size()); }
    // Append decoded UTF-8; false for null.
    bool AppendUTF8(const char* p, size_t nBytes);
    bool AppendUTF8(const char* psz);
    // UTF-8 form of the text; false (and an empty string) for an empty text.
    bool ToUTF8(std::string& out) const;
    // UTF-8 form as a value (empty for an empty text).
    std::string ToUTF8() const;
};

tstring operator+(const tstring& a, const char16_t* b);
tstring operator+(const char16_t* a, const tstring& b);
tstring operator+(const tstring& a, const tstring& b);
tstring operator+(const tstring& a, char16_t b);

template <> struct std::hash<tstring>
{
    size_t operator()(const tstring& s) const noexcept { return std::hash<std::u16string>()(s); }
};
