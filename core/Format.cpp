/*
 * Implements a printf-style formatter for narrow (char) and UTF-16 (char16_t) format strings whose
 * arguments arrive as a typed Core_FormatArgs list. Run walks the format, copies literal text,
 * parses flags, width, precision and size prefix into a Spec, takes the next argument and
 * dispatches to the integer, float, pointer, string or character formatter. Those build an ASCII
 * or text body and hand it to PutNumber or PutPadded, which add padding and write through a sink.
 * BufferSink fills a fixed caller buffer and records overflow, while StringSink appends to a
 * string. FormatBuffer and the string FormatString wrap Run and leave empty text on any failure.
 */
#include "core/Format.h"

#include "core/StrFunc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using Kind = Core_FormatArg::Kind;

// Widths and precisions beyond this fail the format: no text of the system comes near it, and an
// unbounded value would let a bad argument demand gigabytes of padding.
constexpr int kMaxWidth = 100000;

// Output into a caller's buffer of fixed capacity, keeping one unit for the terminator.
template <class C> class BufferSink
{
public:
    // cap counts the terminator: every put keeps m_n below cap, so FormatBuffer can always write
    // buf[Size()] = 0 once cap is at least 1.
    BufferSink(C* buf, size_t cap) : m_buf(buf), m_cap(cap) {}
    void Put(C c)
    {
        // With cap 4, three units fit and the fourth only sets the overflow flag.
        if (m_n + 1 < m_cap)
            m_buf[m_n++] = c;
        else
            m_bOver = true;
    }
    // All or nothing: a run that does not fit whole writes none of its units and flags overflow; a
    // zero-length run is never flagged.
    void Put(const C* p, size_t n)
    {
        if (n > 0 && m_n + n < m_cap)
        {
            std::memcpy(m_buf + m_n, p, n * sizeof(C));
            m_n += n;
        }
        else if (n > 0)
            m_bOver = true;
    }
    // Same all-or-nothing rule as the run put; with n = 0 nothing happens, because m_n is already
    // below cap.
    void Fill(C c, size_t n)
    {
        if (m_n + n < m_cap)
        {
            for (size_t i = 0; i < n; ++i)
                m_buf[m_n++] = c;
        }
        else if (n > 0)
            m_bOver = true;
    }
    // The flag never clears, so a later put that does fit cannot hide an earlier loss; Run checks
    // it and reports failure.
    bool Over() const { return m_bOver; }
    size_t Size() const { return m_n; }

private:
    C* m_buf;
    size_t m_cap;
    // Units written so far, always below m_cap.
    size_t m_n = 0;
    bool m_bOver = false;
};

// Output into a growing string.
template <class C> class StringSink
{
public:
    // Never overflows: Over is always false, so with this sink Run fails only on format or
    // argument errors.
    explicit StringSink(std::basic_string<C>& s) : m_s(s) {}
    void Put(C c) { m_s.push_back(c); }
    void Put(const C* p, size_t n) { m_s.append(p, n); }
    void Fill(C c, size_t n) { m_s.append(n, c); }
    bool Over() const { return false; }
    size_t Size() const { return m_s.size(); }

private:
    std::basic_string<C>& m_s;
};

// One parsed conversion; the defaults apply when the format gives no flag, width, precision or
// size prefix, so a bare %d reads the low 32 bits of its argument.
struct Spec
{
    bool bLeft = false;
    bool bPlus = false;
    bool bSpace = false;
    bool bAlt = false;
    bool bZero = false;
    int nWidth = 0;
    int nPrecision = -1; // -1: none
    int nBits = 32;      // integer size from the prefix
    int nCharWidth = 0;  // 0 none, 1 narrow (h), 2 wide (l, w)
};

// Pads to the width around prefix, zeros and body. A body of another unit type (the ASCII digits,
// exponent ... of a number) is widened to C on the way out, in chunks, so that a long %f body needs
// no second buffer.
template <class C, class B, class Sink>
void PutPadded(Sink& sink, const Spec& spec, const char* pPrefix, size_t nPrefix, size_t nZeros,
               const B* pBody, size_t nBody)
{
    // nTotal counts everything but padding: width 8 with prefix "-" and digits "42" gives 5
    // spaces.
    const size_t nTotal = nPrefix + nZeros + nBody;
    const size_t nPad =
        spec.nWidth > 0 && static_cast<size_t>(spec.nWidth) > nTotal ? spec.nWidth - nTotal : 0;
    // Right-aligned by default, so spaces come before the sign and any zeros stay between sign and
    // digits.
    if (!spec.bLeft)
        sink.Fill(C(' '), nPad);
    for (size_t i = 0; i < nPrefix; ++i)
        sink.Put(C(static_cast<unsigned char>(pPrefix[i])));
    sink.Fill(C('0'), nZeros);
    // A body of the sink's own unit type goes out as a single run.
    if constexpr (std::is_same_v<B, C>)
        sink.Put(pBody, nBody);
    else
    {
        // Only reached for ASCII char bodies into a char16_t sink: each byte becomes one UTF-16
        // unit, 64 at a time.
        C chunk[64];
        for (size_t nDone = 0; nDone < nBody;)
        {
            const size_t k = std::min(nBody - nDone, std::size(chunk));
            for (size_t i = 0; i < k; ++i)
                chunk[i] = C(static_cast<unsigned char>(pBody[nDone + i]));
            // With a BufferSink, a chunk that does not fit is dropped whole and overflow is
            // flagged.
            sink.Put(chunk, k);
            nDone += k;
        }
    }
    if (spec.bLeft)
        sink.Fill(C(' '), nPad);
}

// A numeric body given as ASCII (digits, exponent ...).
template <class C, class Sink>
void PutNumber(Sink& sink, const Spec& spec, const char* pPrefix, size_t nPrefix, size_t nPrecisionZeros,
               const char* pDigits, size_t nDigits, bool bZeroPadAllowed)
{
    // The '0' flag turns width padding into zeros after the prefix, unless left-aligned, width 0,
    // or the caller forbids it: %08d of -42 gives prefix "-", 5 zeros and "42", i.e. "-0000042".
    size_t nZeros = nPrecisionZeros;
    if (bZeroPadAllowed && spec.bZero && !spec.bLeft && spec.nWidth > 0)
    {
        const size_t nUsed = nPrefix + nZeros + nDigits;
        if (static_cast<size_t>(spec.nWidth) > nUsed)
            nZeros += spec.nWidth - nUsed;
    }
    PutPadded<C>(sink, spec, pPrefix, nPrefix, nZeros, pDigits, nDigits);
}

// Integer kinds keep their raw bits: a negative Signed value stays two's complement, so
// FormatInteger's mask can take its low nBits. Pointers give their address. Doubles and strings
// fail here; FormatInteger handles doubles itself.
bool ArgToInteger(const Core_FormatArg& a, uint64_t& v)
{
    switch (a.m_kind)
    {
    case Kind::Signed:
        v = static_cast<uint64_t>(a.m_i);
        return true;
    case Kind::Unsigned:
    case Kind::Bool:
    case Kind::Char16:
    case Kind::Char8:
        v = a.m_u;
        return true;
    case Kind::Pointer:
        v = reinterpret_cast<uintptr_t>(a.m_p);
        return true;
    default:
        return false;
    }
}

// Accepts doubles and the integer kinds except chars and pointers, which fail a floating
// conversion.
bool ArgToDouble(const Core_FormatArg& a, double& d)
{
    switch (a.m_kind)
    {
    case Kind::Double:
        d = a.m_d;
        return true;
    case Kind::Signed:
        d = static_cast<double>(a.m_i);
        return true;
    case Kind::Unsigned:
    case Kind::Bool:
        d = static_cast<double>(a.m_u);
        return true;
    default:
        return false;
    }
}

// Reads a '*' value: only Signed or Unsigned, within plus or minus INT_MAX. Leaving out INT_MIN
// keeps the later negation of a negative width defined.
bool ArgToInt(const Core_FormatArg& a, int& n)
{
    if (a.m_kind != Kind::Signed && a.m_kind != Kind::Unsigned)
        return false;
    const int64_t v = a.m_kind == Kind::Signed ? a.m_i : static_cast<int64_t>(a.m_u);
    if (v > std::numeric_limits<int>::max() || v < -std::numeric_limits<int>::max())
        return false;
    n = static_cast<int>(v);
    return true;
}

// Handles d, i (signed) and u, x, X, o (unsigned); the value is cut to spec.nBits and
// sign-extended before the digits are built.
template <class C, class Sink>
bool FormatInteger(Sink& sink, const Spec& spec, char conv, const Core_FormatArg& a)
{
    const int nBits = spec.nBits;
    const bool bSigned = conv == 'd' || conv == 'i';
    uint64_t raw = 0;
    if (a.m_kind == Kind::Double)
    {
        // A double where an integer is expected: its whole part, saturated at the conversion's range
        // (NaN gives 0).
        if (!std::isnan(a.m_d))
        {
            // Saturation bounds in double: for %hhd (8 bits) they are -128 and 127, so 300.7 gives
            // 127 and -3.9 truncates to -3.
            const double dMax = bSigned ? std::ldexp(1.0, nBits - 1) - 1 : std::ldexp(1.0, nBits) - 1;
            const double dMin = bSigned ? -std::ldexp(1.0, nBits - 1) : 0.0;
            const double d = std::trunc(a.m_d);
            if (d >= dMax)
                raw = bSigned ? (uint64_t(1) << (nBits - 1)) - 1
                              : (nBits >= 64 ? ~uint64_t(0) : (uint64_t(1) << nBits) - 1);
            else if (d <= dMin)
                raw = bSigned ? uint64_t(0) - (uint64_t(1) << (nBits - 1)) : 0;
            else if (d < 0)
                raw = static_cast<uint64_t>(static_cast<int64_t>(d));
            else
                raw = static_cast<uint64_t>(d);
        }
    }
    else if (!ArgToInteger(a, raw))
        return false;
    // Masking then sign-extending: -1 under %hd gives 0xFFFF, whose top bit extends it back to -1
    // and prints "-1"; under %hu it prints 65535.
    const uint64_t mask = nBits >= 64 ? ~uint64_t(0) : ((uint64_t(1) << nBits) - 1);
    uint64_t mag = raw & mask;
    bool bNeg = false;
    if (bSigned && nBits < 64 && (mag >> (nBits - 1)) != 0)
        mag |= ~mask; // sign-extend
    if (bSigned && static_cast<int64_t>(mag) < 0)
    {
        bNeg = true;
        // Negating in unsigned arithmetic also handles INT64_MIN, whose magnitude 2^63 is printed
        // correctly.
        mag = uint64_t(0) - mag;
    }
    // 32 bytes hold any 64-bit value; octal, the longest form, needs 22 digits.
    char digits[32];
    size_t nDigits = 0;
    const int base = conv == 'x' || conv == 'X' ? 16 : conv == 'o' ? 8 : 10;
    // Zero with precision 0 prints no digits at all, so "%.0d" of 0 gives only padding.
    if (!(mag == 0 && spec.nPrecision == 0))
    {
        auto res = std::to_chars(digits, digits + sizeof(digits), mag, base);
        nDigits = static_cast<size_t>(res.ptr - digits);
        if (conv == 'X')
            for (size_t i = 0; i < nDigits; ++i)
                digits[i] = Core_ToUpperAscii(digits[i]);
    }
    // Signed conversions get a sign or space; hex gets "0x" or "0X" (the conversion letter itself)
    // only under '#' and only for a nonzero value.
    char prefix[3];
    size_t nPrefix = 0;
    if (bSigned)
    {
        if (bNeg)
            prefix[nPrefix++] = '-';
        else if (spec.bPlus)
            prefix[nPrefix++] = '+';
        else if (spec.bSpace)
            prefix[nPrefix++] = ' ';
    }
    else if (spec.bAlt && base == 16 && mag != 0)
    {
        prefix[nPrefix++] = '0';
        prefix[nPrefix++] = conv;
    }
    size_t nPrecZeros = 0;
    // Precision is a minimum digit count: %.5d of 42 gives "00042".
    if (spec.nPrecision > 0 && static_cast<size_t>(spec.nPrecision) > nDigits)
        nPrecZeros = spec.nPrecision - nDigits;
    // %#o must start with 0: one zero is added unless precision or the digits already supply it,
    // so 8 gives "010" and 0 stays "0".
    if (spec.bAlt && base == 8 && nPrecZeros == 0 && (nDigits == 0 || digits[0] != '0'))
        nPrecZeros = 1;
    // The '0' flag counts only without a precision, so %08.3d pads with spaces.
    PutNumber<C>(sink, spec, prefix, nPrefix, nPrecZeros, digits, nDigits, spec.nPrecision < 0);
    return true;
}

// Any integer kind is accepted; the value is printed as exactly 2 x sizeof(void*) uppercase hex
// digits, with no "0x" and no '0' flag padding: 0x1A with 8-byte pointers gives
// "000000000000001A".
template <class C, class Sink> bool FormatPointer(Sink& sink, const Spec& spec, const Core_FormatArg& a)
{
    uint64_t v;
    if (!ArgToInteger(a, v))
        return false;
    char digits[2 * sizeof(void*)];
    const size_t n = sizeof(digits);
    for (size_t i = 0; i < n; ++i)
        digits[n - 1 - i] = "0123456789ABCDEF"[(v >> (4 * i)) & 0xF];
    PutNumber<C>(sink, spec, "", 0, 0, digits, n, false);
    return true;
}

// Floating conversions; every form is written by to_chars, which never looks at the locale.
template <class C, class Sink>
bool FormatFloat(Sink& sink, const Spec& spec, char conv, const Core_FormatArg& a)
{
    double d;
    if (!ArgToDouble(a, d))
        return false;
    // The case of the conversion letter picks the case of the output; the lowercase letter picks
    // the form.
    const bool bUpper = conv == 'E' || conv == 'G' || conv == 'F' || conv == 'A';
    const char lower = static_cast<char>(Core_ToLowerAscii(conv));
    char prefix[3];
    size_t nPrefix = 0;
    // signbit lets -0.0 print as "-0"; a NaN's sign is never shown. d is made non-negative so
    // to_chars never writes a '-'.
    if (std::signbit(d) && !std::isnan(d))
    {
        prefix[nPrefix++] = '-';
        d = -d;
    }
    else if (spec.bPlus)
        prefix[nPrefix++] = '+';
    else if (spec.bSpace)
        prefix[nPrefix++] = ' ';

    // Infinity and NaN ignore precision and get spaces only, never zeros.
    if (!std::isfinite(d))
    {
        const char* p = std::isnan(d) ? (bUpper ? "NAN" : "nan") : (bUpper ? "INF" : "inf");
        PutNumber<C>(sink, spec, prefix, nPrefix, 0, p, 3, false);
        return true;
    }

    int nPrec = spec.nPrecision < 0 ? 6 : spec.nPrecision;
    std::vector<char> work;
    char local[400];
    char* buf = local;
    size_t cap = sizeof(local);
    // The largest finite double written fixed has 309 digits before the point, so precision + 340
    // covers those digits, the point, the decimals and the one unit added by '#'; the 400-byte
    // array serves precisions up to 60.
    const size_t need = static_cast<size_t>(nPrec) + 340;
    if (need > cap)
    {
        work.resize(need);
        buf = work.data();
        cap = need;
    }
    size_t n = 0;
    if (lower == 'f')
    {
        auto r = std::to_chars(buf, buf + cap, d, std::chars_format::fixed, nPrec);
        n = static_cast<size_t>(r.ptr - buf);
        // '#' with precision 0 keeps the point: %#.0f of 3 gives "3.".
        if (spec.bAlt && nPrec == 0)
            buf[n++] = '.';
    }
    else if (lower == 'e')
    {
        auto r = std::to_chars(buf, buf + cap, d, std::chars_format::scientific, nPrec);
        n = static_cast<size_t>(r.ptr - buf);
        if (spec.bAlt && nPrec == 0)
        {
            // The point goes before the exponent: "2e+00" becomes "2.e+00"; the buffer is larger
            // than n, so the move has room.
            char* e = static_cast<char*>(std::memchr(buf, 'e', n));
            if (e != nullptr)
            {
                std::memmove(e + 1, e, static_cast<size_t>(buf + n - e));
                *e = '.';
                ++n;
            }
        }
    }
    else if (lower == 'g')
    {
        // P significant digits; X is the exponent of the scientific form. Fixed form is used when
        // P > X >= -4: 1234.5 at P 6 reads "1.23450e+03", X is 3, so it is rewritten fixed with 2
        // decimals, "1234.50".
        const int P = nPrec == 0 ? 1 : nPrec;
        auto r = std::to_chars(buf, buf + cap, d, std::chars_format::scientific, P - 1);
        const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<size_t>(r.ptr - buf)));
        int X = 0;
        if (e != nullptr)
            std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, X);
        if (P > X && X >= -4)
            r = std::to_chars(buf, buf + cap, d, std::chars_format::fixed, P - 1 - X);
        n = static_cast<size_t>(r.ptr - buf);
        size_t nMant = n;
        if (const char* pe = static_cast<const char*>(std::memchr(buf, 'e', n)))
            nMant = static_cast<size_t>(pe - buf);
        const bool bHasPoint = std::memchr(buf, '.', nMant) != nullptr;
        // Without '#' trailing zeros and then a bare point are removed from the mantissa only:
        // "1234.50" becomes "1234.5", "1.00000e-05" becomes "1e-05".
        if (!spec.bAlt)
        {
            if (bHasPoint)
            {
                size_t k = nMant;
                while (k > 0 && buf[k - 1] == '0')
                    --k;
                if (k > 0 && buf[k - 1] == '.')
                    --k;
                std::memmove(buf + k, buf + nMant, n - nMant);
                n -= nMant - k;
            }
        }
        else if (!bHasPoint)
        {
            // With '#' the point is kept, and added when the digits lack one.
            std::memmove(buf + nMant + 1, buf + nMant, n - nMant);
            buf[nMant] = '.';
            ++n;
        }
    }
    else // 'a'
    {
        // to_chars writes no "0x", so it goes into the prefix after the sign: 1.0 gives "1p+0",
        // printed "0x1p+0".
        std::to_chars_result r;
        if (spec.nPrecision < 0)
            r = std::to_chars(buf, buf + cap, d, std::chars_format::hex);
        else
            r = std::to_chars(buf, buf + cap, d, std::chars_format::hex, nPrec);
        n = static_cast<size_t>(r.ptr - buf);
        prefix[nPrefix++] = '0';
        prefix[nPrefix++] = 'x';
    }
    // Upper case covers body and prefix, e.g. "0X1P+0" or "1.5E+00".
    if (bUpper)
    {
        for (size_t i = 0; i < n; ++i)
            buf[i] = Core_ToUpperAscii(buf[i]);
        for (size_t i = 0; i < nPrefix; ++i)
            prefix[i] = Core_ToUpperAscii(prefix[i]);
    }
    // Zero padding is allowed here and lands between the sign or "0x" and the digits.
    PutNumber<C>(sink, spec, prefix, nPrefix, 0, buf, n, true);
    return true;
}

// Cut lengths that keep whole characters when a converted string is limited by a precision.
size_t CutUtf16(const char16_t* p, size_t n, size_t nMax)
{
    if (n <= nMax)
        return n;
    if (nMax > 0 && Core_IsHighSurrogate(p[nMax - 1]))
        return nMax - 1;
    return nMax;
}
// Precision counts bytes; the cut backs up over continuation bytes so it starts a character: "aé"
// (61 C3 A9) cut to 2 keeps only "a". p[nMax] is readable because n > nMax.
size_t CutUtf8(const char* p, size_t n, size_t nMax)
{
    if (n <= nMax)
        return n;
    size_t k = nMax;
    while (k > 0 && (static_cast<unsigned char>(p[k]) & 0xC0) == 0x80)
        --k;
    return k;
}

template <class C, class Sink> void PutText(Sink& sink, const Spec& spec, const C* p, size_t n)
{
    // Text takes the padding path with no prefix and no zeros, so the '0' flag never zero-pads a
    // string.
    PutPadded<C>(sink, spec, "", 0, 0, p, n);
}

// One character: a UTF-16 unit (bWideChar) or a narrow byte, converted when the format's width differs.
template <class C, class Sink> void PutChar(Sink& sink, const Spec& spec, bool bWideChar, uint64_t v)
{
    // The low 16 bits form a UTF-16 unit, or the low 8 bits a byte, converted when the sink's unit
    // width differs.
    if (bWideChar)
    {
        const char16_t c = static_cast<char16_t>(v & 0xFFFF);
        if constexpr (std::is_same_v<C, char16_t>)
            PutText<C>(sink, spec, &c, 1);
        else
        {
            const std::string s = Core_Utf16ToUtf8(&c, 1);
            PutText<C>(sink, spec, s.data(), s.size());
        }
    }
    else
    {
        const char c = static_cast<char>(v & 0xFF);
        if constexpr (std::is_same_v<C, char>)
            PutText<C>(sink, spec, &c, 1);
        else
        {
            const std::u16string w = Core_Utf8ToUtf16(&c, 1);
            PutText<C>(sink, spec, w.data(), w.size());
        }
    }
}

// Precision caps the output length. A null string, or a null Pointer argument, prints "(null)" cut
// to the precision. Same-width strings are measured with a bounded length, so a precision stops
// the reading; other widths are converted whole and then cut on a character boundary.
template <class C, class Sink> bool FormatString(Sink& sink, const Spec& spec, const Core_FormatArg& a)
{
    const size_t nMax =
        spec.nPrecision < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(spec.nPrecision);
    if (a.m_kind == Kind::WideStr || a.m_kind == Kind::NarrowStr ||
        (a.m_kind == Kind::Pointer && a.m_p == nullptr))
    {
        const bool bWide = a.m_kind == Kind::WideStr;
        if (a.m_kind == Kind::Pointer || (bWide ? a.m_pw == nullptr : a.m_pn == nullptr))
        {
            // Built from single units so the text already has the sink's unit type.
            static const C s_null[] = {'(', 'n', 'u', 'l', 'l', ')'};
            PutText<C>(sink, spec, s_null, std::min<size_t>(6, nMax));
            return true;
        }
        if constexpr (std::is_same_v<C, char16_t>)
        {
            if (bWide)
            {
                const size_t n = a.m_nLen == Core_FormatArg::npos ? Core_StrLenBounded(a.m_pw, nMax)
                                                                  : std::min(a.m_nLen, nMax);
                PutText<C>(sink, spec, a.m_pw, n);
            }
            else
            {
                const size_t nSrc = a.m_nLen == Core_FormatArg::npos ? std::strlen(a.m_pn) : a.m_nLen;
                const std::u16string w = Core_Utf8ToUtf16(a.m_pn, nSrc);
                PutText<C>(sink, spec, w.data(), CutUtf16(w.data(), w.size(), nMax));
            }
        }
        else
        {
            if (!bWide)
            {
                const size_t n = a.m_nLen == Core_FormatArg::npos ? Core_StrLenBounded(a.m_pn, nMax)
                                                                  : std::min(a.m_nLen, nMax);
                PutText<C>(sink, spec, a.m_pn, n);
            }
            else
            {
                const size_t nSrc = a.m_nLen == Core_FormatArg::npos ? Core_StrLen(a.m_pw) : a.m_nLen;
                const std::string s = Core_Utf16ToUtf8(a.m_pw, nSrc);
                PutText<C>(sink, spec, s.data(), CutUtf8(s.data(), s.size(), nMax));
            }
        }
        return true;
    }
    // A single character passed where a string is expected reads as a one-character string.
    if (a.m_kind == Kind::Char16 || a.m_kind == Kind::Char8)
    {
        if (nMax == 0)
            PutText<C>(sink, spec, static_cast<const C*>(nullptr), 0);
        else
            PutChar<C>(sink, spec, a.m_kind == Kind::Char16, a.m_u);
        return true;
    }
    // Numbers and non-null pointers fail a %s conversion.
    return false;
}

// %c / %C: bWideChar tells whether the conversion takes a UTF-16 unit or a narrow byte.
template <class C, class Sink>
bool FormatChar(Sink& sink, const Spec& spec, bool bWideChar, const Core_FormatArg& a)
{
    uint64_t v;
    // A character argument's own kind wins over the conversion: a Char16 is always a UTF-16 unit.
    if (a.m_kind == Kind::Char16)
        bWideChar = true;
    else if (a.m_kind == Kind::Char8)
        bWideChar = false;
    // Other integer kinds are accepted and their low bits used; pointers fail.
    if (a.m_kind == Kind::Pointer || !ArgToInteger(a, v))
        return false;
    PutChar<C>(sink, spec, bWideChar, v);
    return true;
}

template <class C> bool IsDigit(C c)
{
    return c >= C('0') && c <= C('9');
}

// Runs the format; false when it fails (bad conversion, missing or unusable argument).
template <class C, class Sink> bool Run(Sink& sink, const C* fmt, const Core_FormatArgs& args)
{
    // Decides what %c and %C mean: %c takes the format's own unit width, %C the other one.
    constexpr bool bWideFormat = std::is_same_v<C, char16_t>;
    size_t nArg = 0;
    // Arguments are consumed strictly in order, '*' values included; running out fails the format,
    // while extra arguments are ignored.
    auto next = [&]() -> const Core_FormatArg* { return nArg < args.size() ? &args[nArg++] : nullptr; };
    const C* p = fmt;
    // A width or precision at p: digits, or '*' taking an int argument (which may be negative).
    // False for a missing or unusable argument or a value beyond kMaxWidth.
    auto readCount = [&](int& n) -> bool {
        n = 0;
        if (*p == C('*'))
        {
            ++p;
            const Core_FormatArg* a = next();
            return a != nullptr && ArgToInt(*a, n) && n <= kMaxWidth;
        }
        // The digit loop stops as soon as the value passes kMaxWidth, so a long digit run cannot
        // overflow the int.
        for (; IsDigit(*p); ++p)
        {
            n = n * 10 + (*p - C('0'));
            if (n > kMaxWidth)
                return false;
        }
        return true;
    };
    while (*p)
    {
        // After an overflow the rest of the format is not run.
        if (sink.Over())
            return false;
        const C* q = p;
        while (*q && *q != C('%'))
            ++q;
        // The literal run up to the next '%' goes out as one block.
        sink.Put(p, static_cast<size_t>(q - p));
        p = q;
        if (!*p)
            break;
        ++p; // '%'
        if (*p == C('%'))
        {
            sink.Put(C('%'));
            ++p;
            continue;
        }
        Spec spec;
        // Flags may come in any order and repeat.
        for (;; ++p)
        {
            if (*p == C('-'))
                spec.bLeft = true;
            else if (*p == C('+'))
                spec.bPlus = true;
            else if (*p == C(' '))
                spec.bSpace = true;
            else if (*p == C('#'))
                spec.bAlt = true;
            else if (*p == C('0'))
                spec.bZero = true;
            else
                break;
        }
        // Width: a negative '*' value means left-aligned.
        int nWidth;
        if (!readCount(nWidth))
            return false;
        // "%*d" with -5 means left-aligned width 5. A negative value passes readCount's upper
        // bound, so its magnitude is checked here.
        if (nWidth < 0)
        {
            spec.bLeft = true;
            nWidth = -nWidth;
            if (nWidth > kMaxWidth)
                return false;
        }
        spec.nWidth = nWidth;
        // Precision: a negative '*' value means none.
        if (*p == C('.'))
        {
            ++p;
            int nPrecision;
            // A point with no digits, as in "%.f", reads as precision 0.
            if (!readCount(nPrecision))
                return false;
            spec.nPrecision = nPrecision < 0 ? -1 : nPrecision;
        }
        // Size prefixes.
        if (*p == C('h'))
        {
            ++p;
            spec.nCharWidth = 1;
            spec.nBits = 16;
            if (*p == C('h'))
            {
                ++p;
                spec.nBits = 8;
            }
        }
        else if (*p == C('l'))
        {
            ++p;
            spec.nCharWidth = 2;
            spec.nBits = 32;
            if (*p == C('l'))
            {
                ++p;
                spec.nBits = 64;
            }
        }
        else if (*p == C('w'))
        {
            // w changes only the character width, not the integer size.
            ++p;
            spec.nCharWidth = 2;
        }
        else if (*p == C('L') || *p == C('j') || *p == C('z') || *p == C('t') || *p == C('q'))
        {
            spec.nBits = 64;
            ++p;
        }
        else if (*p == C('I'))
        {
            ++p;
            if (p[0] == C('6') && p[1] == C('4'))
            {
                p += 2;
                spec.nBits = 64;
            }
            else if (p[0] == C('3') && p[1] == C('2'))
            {
                p += 2;
                spec.nBits = 32;
            }
            else
                spec.nBits = 64; // pointer size
        }
        const C conv = *p;
        // A format ending after '%' or a prefix fails.
        if (!conv)
            return false;
        ++p;
        const Core_FormatArg* a = nullptr;
        switch (conv)
        {
        case C('d'):
        case C('i'):
        case C('u'):
        case C('x'):
        case C('X'):
        case C('o'):
            if ((a = next()) == nullptr || !FormatInteger<C>(sink, spec, static_cast<char>(conv), *a))
                return false;
            break;
        case C('f'):
        case C('F'):
        case C('e'):
        case C('E'):
        case C('g'):
        case C('G'):
        case C('a'):
        case C('A'):
            if ((a = next()) == nullptr || !FormatFloat<C>(sink, spec, static_cast<char>(conv), *a))
                return false;
            break;
        case C('p'):
            if ((a = next()) == nullptr || !FormatPointer<C>(sink, spec, *a))
                return false;
            break;
        case C('s'):
        case C('S'):
            if ((a = next()) == nullptr || !FormatString<C>(sink, spec, *a))
                return false;
            break;
        case C('c'):
        case C('C'): {
            // The character width: the format's own for %c, the other one for %C; h / l override.
            bool bWideChar = (conv == C('c')) == bWideFormat;
            // An explicit h, l or w replaces the width chosen by the conversion letter.
            if (spec.nCharWidth != 0)
                bWideChar = spec.nCharWidth == 2;
            if ((a = next()) == nullptr || !FormatChar<C>(sink, spec, bWideChar, *a))
                return false;
            break;
        }
        default:
            return false; // unknown conversions and %n
        }
    }
    // The last put may have overflowed after the loop's own check.
    return !sink.Over();
}

// Returns -1 with nothing written for a null buffer or cap 0. Otherwise the text is terminated and
// its length returned, or -1 with empty text on failure: cap 6 takes "hello" (5) but not "hello!".
template <class C> int FormatBuffer(C* buf, size_t cap, const C* fmt, const Core_FormatArgs& args)
{
    if (buf == nullptr || cap == 0)
        return -1;
    if (fmt == nullptr)
    {
        buf[0] = 0;
        return -1;
    }
    BufferSink<C> sink(buf, cap);
    if (!Run<C>(sink, fmt, args))
    {
        buf[0] = 0;
        return -1;
    }
    buf[sink.Size()] = 0;
    return static_cast<int>(sink.Size());
}

// out is cleared first and left empty on a null format or any failure.
template <class C> bool FormatString(std::basic_string<C>& out, const C* fmt, const Core_FormatArgs& args)
{
    out.clear();
    if (fmt == nullptr)
        return false;
    StringSink<C> sink(out);
    if (!Run<C>(sink, fmt, args))
    {
        out.clear();
        return false;
    }
    return true;
}
} // namespace

// UTF-16 form of the fixed-buffer formatter.
int Core_FormatW(char16_t* buf, size_t cap, const char16_t* fmt, const Core_FormatArgs& args)
{
    return FormatBuffer<char16_t>(buf, cap, fmt, args);
}

// Narrow form of the fixed-buffer formatter.
int Core_FormatA(char* buf, size_t cap, const char* fmt, const Core_FormatArgs& args)
{
    return FormatBuffer<char>(buf, cap, fmt, args);
}

// UTF-16 form of the growing-string formatter.
bool Core_FormatStringW(std::u16string& out, const char16_t* fmt, const Core_FormatArgs& args)
{
    return FormatString<char16_t>(out, fmt, args);
}

// Narrow form of the growing-string formatter.
bool Core_FormatStringA(std::string& out, const char* fmt, const Core_FormatArgs& args)
{
    return FormatString<char>(out, fmt, args);
}
