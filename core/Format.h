#pragma once
// The project's one printf-style formatter. It follows the Windows printf rules that every format
// text of the system is written for:
//  - in a wide format (Core_FormatW) %s takes a wide (UTF-16) string and %S a narrow (UTF-8) one;
//    in a narrow format (Core_FormatA) it is the other way round; %hs is always narrow, %ls/%ws wide;
//  - %c takes a character of the format's own width, %C one of the other width;
//  - integer size prefixes: h (16 bit), hh (8 bit), l (32 bit, as on Windows), ll, I64 (64 bit),
//    I32 (32 bit), I, z, t, j (64 bit here); no prefix means 32 bit;
//  - %d %i %u %x %X %o, %f %F %e %E %g %G %a %A (always with '.', never locale dependent), %p, %%;
//  - flags - + # 0 blank, width and precision, each also as '*' (taken from an int argument).
// Arguments are type-safe: a variadic template turns them into an array of Core_FormatArg. A
// conversion meets an argument of another kind sensibly where there is a clear meaning (an integer
// for %f, a double for %d, any string for %s or %S, a pointer for %x); otherwise (a string for %d,
// a missing argument, %n, an unknown conversion) the whole format fails. Because the argument
// carries its type, a string is always read as what it is (UTF-16 or UTF-8) whatever the letter
// says, and an integer is cut to the width its size prefix names (%d of 0x100000001 gives 1).
// Floating texts follow the C99 forms ("1.5e+00", "inf", "nan"). A null string gives "(null)";
// %p writes 16 upper-case hex digits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// One argument of a format, type-erased. Holds pointers into the caller's objects: it lives no
// longer than the call that it is made for.
class Core_FormatArg
{
public:
    enum class Kind : uint8_t
    {
        None,   // no argument (placeholder)
        Signed, // signed integer; m_nBytes gives its width
        Unsigned,
        Bool,
        Double,
        Char16,  // one UTF-16 unit
        Char8,   // one narrow character
        WideStr, // UTF-16 string (m_nLen == npos: zero-terminated)
        NarrowStr,
        Pointer,
    };

    constexpr Core_FormatArg() : m_kind(Kind::None), m_nBytes(0), m_u(0), m_nLen(0) {}

    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
             !std::is_same_v<T, char16_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, wchar_t> &&
             !std::is_same_v<T, char32_t>) constexpr Core_FormatArg(T v)
        : m_kind(std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned), m_nBytes(sizeof(T)), m_nLen(0)
    {
        if constexpr (std::is_signed_v<T>)
            m_i = static_cast<int64_t>(v);
        else
            m_u = static_cast<uint64_t>(v);
    }
    template <class T>
    requires std::is_enum_v<T>
    constexpr Core_FormatArg(T v) : Core_FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    constexpr Core_FormatArg(bool v) : m_kind(Kind::Bool), m_nBytes(1), m_u(v ? 1 : 0), m_nLen(0) {}
    constexpr Core_FormatArg(char32_t v) : m_kind(Kind::Unsigned), m_nBytes(4), m_u(v), m_nLen(0) {}
    constexpr Core_FormatArg(double v) : m_kind(Kind::Double), m_nBytes(8), m_d(v), m_nLen(0) {}
    constexpr Core_FormatArg(float v) : m_kind(Kind::Double), m_nBytes(8), m_d(v), m_nLen(0) {}
    constexpr Core_FormatArg(long double v)
        : m_kind(Kind::Double), m_nBytes(8), m_d(static_cast<double>(v)), m_nLen(0)
    {
    }
    constexpr Core_FormatArg(char16_t v) : m_kind(Kind::Char16), m_nBytes(2), m_u(v), m_nLen(0) {}
    constexpr Core_FormatArg(char v)
        : m_kind(Kind::Char8), m_nBytes(1), m_u(static_cast<unsigned char>(v)), m_nLen(0)
    {
    }
    constexpr Core_FormatArg(const char16_t* p) : m_kind(Kind::WideStr), m_nBytes(0), m_pw(p), m_nLen(npos) {}
    constexpr Core_FormatArg(const char* p) : m_kind(Kind::NarrowStr), m_nBytes(0), m_pn(p), m_nLen(npos) {}
    Core_FormatArg(const char8_t* p)
        : m_kind(Kind::NarrowStr), m_nBytes(0), m_pn(reinterpret_cast<const char*>(p)), m_nLen(npos)
    {
    }
    Core_FormatArg(const std::u16string& s)
        : m_kind(Kind::WideStr), m_nBytes(0), m_pw(s.data()), m_nLen(s.size())
    {
    }
    Core_FormatArg(std::u16string_view s)
        : m_kind(Kind::WideStr), m_nBytes(0), m_pw(s.data()), m_nLen(s.size())
    {
    }
    Core_FormatArg(const std::string& s)
        : m_kind(Kind::NarrowStr), m_nBytes(0), m_pn(s.data()), m_nLen(s.size())
    {
    }
    Core_FormatArg(std::string_view s)
        : m_kind(Kind::NarrowStr), m_nBytes(0), m_pn(s.data()), m_nLen(s.size())
    {
    }
    constexpr Core_FormatArg(std::nullptr_t)
        : m_kind(Kind::Pointer), m_nBytes(sizeof(void*)), m_p(nullptr), m_nLen(0)
    {
    }
    template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, char16_t> &&
             !std::is_same_v<std::remove_cv_t<T>, char8_t>) constexpr Core_FormatArg(T* p)
        : m_kind(Kind::Pointer), m_nBytes(sizeof(void*)), m_p(p), m_nLen(0)
    {
    }

    static constexpr size_t npos = static_cast<size_t>(-1);

    Kind m_kind;
    uint8_t m_nBytes; // width of the original integer type in bytes
    union {
        int64_t m_i;
        uint64_t m_u;
        double m_d;
        const char16_t* m_pw;
        const char* m_pn;
        const void* m_p;
    };
    size_t m_nLen; // string length in units, npos for zero-terminated
};

// A view over an array of arguments; what the argument-list forms take.
struct Core_FormatArgs
{
    const Core_FormatArg* m_pArgs = nullptr;
    size_t m_nCount = 0;

    constexpr Core_FormatArgs() = default;
    constexpr Core_FormatArgs(const Core_FormatArg* pArgs, size_t nCount) : m_pArgs(pArgs), m_nCount(nCount)
    {
    }
    constexpr size_t size() const { return m_nCount; }
    constexpr const Core_FormatArg& operator[](size_t i) const { return m_pArgs[i]; }
};

// Holds the arguments of one call as an array; converts to Core_FormatArgs. Use it in a variadic
// function that forwards to an argument-list form:
//   template <class... A> void Log(const char16_t* f, const A&... a) { LogV(f, Core_MakeFormatArgs(a...)); }
template <size_t N> struct Core_FormatArgArray
{
    Core_FormatArg m_args[N + 1];
    operator Core_FormatArgs() const { return Core_FormatArgs(m_args, N); }
};
template <class... A> Core_FormatArgArray<sizeof...(A)> Core_MakeFormatArgs(const A&... args)
{
    return Core_FormatArgArray<sizeof...(A)>{{Core_FormatArg(args)..., Core_FormatArg()}};
}

// Formats into buf (cap units including the terminator). Returns the number of units written
// without the terminator, or -1 when the text does not fit or the format fails; buf is then left
// terminated (empty when cap > 0) .
int Core_FormatW(char16_t* buf, size_t cap, const char16_t* fmt, const Core_FormatArgs& args);
int Core_FormatA(char* buf, size_t cap, const char* fmt, const Core_FormatArgs& args);

// Unbounded forms: replace out with the formatted text; false (out empty) when the format fails.
bool Core_FormatStringW(std::u16string& out, const char16_t* fmt, const Core_FormatArgs& args);
bool Core_FormatStringA(std::string& out, const char* fmt, const Core_FormatArgs& args);

template <class... A> int Core_SPrintfW(char16_t* buf, size_t cap, const char16_t* fmt, const A&... args)
{
    return Core_FormatW(buf, cap, fmt, Core_MakeFormatArgs(args...));
}
template <class... A> int Core_SPrintfA(char* buf, size_t cap, const char* fmt, const A&... args)
{
    return Core_FormatA(buf, cap, fmt, Core_MakeFormatArgs(args...));
}
template <class... A> std::u16string Core_FormatToStringW(const char16_t* fmt, const A&... args)
{
    std::u16string s;
    Core_FormatStringW(s, fmt, Core_MakeFormatArgs(args...));
    return s;
}
template <class... A> std::string Core_FormatToStringA(const char* fmt, const A&... args)
{
    std::string s;
    Core_FormatStringA(s, fmt, Core_MakeFormatArgs(args...));
    return s;
}
