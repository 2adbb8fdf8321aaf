/*
 * Converts integers, doubles and bools to and from narrow or char16_t text, reporting CORE_RESULT
 * codes. Output is built as narrow ASCII first: to_chars for integers, and a _gcvt-style formatter
 * with 14 significant digits for doubles. CopyOut then widens each byte to one unit, writes the
 * terminator and reports the length. Integer input goes through one base-10 scanner that saturates
 * at 2^63, then narrows with range checks for each target type. Double input is copied to ASCII
 * and read with strtod_l under a private C locale. Every public function is a thin wrapper over
 * one of these templates.
 */
#include "core/NumText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <type_traits>

namespace
{
// Exponent form of _gcvt: mantissa with trailing zeros of the fraction removed (a whole mantissa
// keeps its point), then e, the sign and at least three exponent digits.
int GcvtImpl(double dValue, int nDigits, char* out, size_t cap)
{
    char tmp[400];
    size_t n = 0;
    // nDigits is the count of significant digits, held to 1..17; 17 digits are enough to tell any
    // two doubles apart.
    if (nDigits < 1)
        nDigits = 1;
    if (nDigits > 17)
        nDigits = 17;
    if (std::isnan(dValue))
    {
        std::memcpy(tmp, "nan", 3);
        n = 3;
    }
    else if (std::isinf(dValue))
    {
        const char* p = dValue < 0 ? "-inf" : "inf";
        n = std::strlen(p);
        std::memcpy(tmp, p, n);
    }
    else if (dValue == 0)
    {
        // Zero, and negative zero, which compares equal to it, is written as "0." with no sign.
        std::memcpy(tmp, "0.", 2);
        n = 2;
    }
    else
    {
        char sci[64];
        // Scientific output with nDigits - 1 fraction digits rounds to nDigits significant digits.
        // Reading the exponent from it after rounding picks the right form when rounding carries:
        // 9.99 with 2 digits becomes "1.0e+01", exponent 1.
        auto r = std::to_chars(sci, sci + sizeof(sci), dValue, std::chars_format::scientific, nDigits - 1);
        const size_t nSci = static_cast<size_t>(r.ptr - sci);
        const char* e = static_cast<const char*>(std::memchr(sci, 'e', nSci));
        int nExp = 0;
        // from_chars takes no plus sign, so it is skipped; a minus sign is read as part of the
        // number.
        std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, nExp);
        // The exponent form is used below 0.1, or when the integer part would need more than
        // nDigits digits. With 14 digits, 0.5 (exponent -1) stays fixed and 0.05 (exponent -2)
        // does not.
        if (nExp < -1 || nExp > nDigits - 1)
        {
            size_t nMant = static_cast<size_t>(e - sci);
            std::memcpy(tmp, sci, nMant);
            n = nMant;
            // A one-digit mantissa such as "1" gets a point, and the point also stops the
            // zero-stripping loop below from eating into the integer digits.
            if (std::memchr(tmp, '.', n) == nullptr)
                tmp[n++] = '.';
            while (tmp[n - 1] == '0')
                --n;
            tmp[n++] = 'e';
            tmp[n++] = nExp < 0 ? '-' : '+';
            const int nAbs = nExp < 0 ? -nExp : nExp;
            char digits[8];
            auto rd = std::to_chars(digits, digits + sizeof(digits), nAbs);
            const size_t nd = static_cast<size_t>(rd.ptr - digits);
            // Pads to three exponent digits: exponent 5 becomes "005", while 308 keeps its three.
            for (size_t i = nd; i < 3; ++i)
                tmp[n++] = '0';
            std::memcpy(tmp + n, digits, nd);
            n += nd;
        }
        else
        {
            // nDigits - 1 - nExp fraction digits keep nDigits significant digits. 123456 with 14
            // digits (exponent 5) gets 8, giving "123456.00000000", stripped to "123456."; 9.99
            // with 2 digits gets 0 and gives "10.".
            auto rf =
                std::to_chars(tmp, tmp + sizeof(tmp), dValue, std::chars_format::fixed, nDigits - 1 - nExp);
            n = static_cast<size_t>(rf.ptr - tmp);
            if (std::memchr(tmp, '.', n) == nullptr)
                tmp[n++] = '.';
            while (tmp[n - 1] == '0')
                --n;
        }
    }
    // The result needs room for its terminator; a null or short buffer gives -1 and out is not
    // written.
    if (out == nullptr || n >= cap)
        return -1;
    std::memcpy(out, tmp, n);
    out[n] = 0;
    return static_cast<int>(n);
}

template <class C>
CORE_RESULT CopyOut(const char* p, size_t n, C* pBuf, size_t nSize, size_t* pnLen, bool bTruncate)
{
    // The length is zeroed first, so it reads 0 after every failure that writes nothing.
    if (pnLen != nullptr)
        *pnLen = 0;
    if (pBuf == nullptr || nSize == 0)
        return CORE_RESULT_INVALID_ARG;
    // When the text does not fit with its terminator and truncation is off, the buffer is left as
    // it was. With truncation on, the first nSize - 1 units are kept: "-12345" into 4 units gives
    // "-12" and length 3, still reported as CORE_RESULT_BUFFER_TOO_SMALL.
    if (n >= nSize)
    {
        if (!bTruncate)
            return CORE_RESULT_BUFFER_TOO_SMALL;
        for (size_t i = 0; i + 1 < nSize; ++i)
            pBuf[i] = static_cast<C>(static_cast<unsigned char>(p[i]));
        pBuf[nSize - 1] = 0;
        if (pnLen != nullptr)
            *pnLen = nSize - 1;
        return CORE_RESULT_BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < n; ++i)
        pBuf[i] = static_cast<C>(static_cast<unsigned char>(p[i]));
    pBuf[n] = 0;
    if (pnLen != nullptr)
        *pnLen = n;
    return CORE_RESULT_OK;
}

template <class C, class T> CORE_RESULT IntToText(T v, C* pBuf, size_t nSize, size_t* pnLen)
{
    char tmp[24]; // 20 digits and a sign: to_chars cannot fail
    const auto r = std::to_chars(tmp, tmp + sizeof(tmp), v);
    // Integers are truncated to fit, so a caller with a short buffer still gets the leading
    // digits.
    return CopyOut(tmp, static_cast<size_t>(r.ptr - tmp), pBuf, nSize, pnLen, true);
}

template <class C> CORE_RESULT DoubleToTextT(double d, C* pBuf, size_t nSize, size_t* pnLen)
{
    if (pnLen != nullptr)
        *pnLen = 0;
    if (pBuf == nullptr || nSize == 0)
        return CORE_RESULT_INVALID_ARG;
    char tmp[352];
    // 14 significant digits are used. The longest result is well under 40 units, so the 352-unit
    // buffer always fits it.
    int n = GcvtImpl(d, 14, tmp, sizeof(tmp));
    if (n < 0)
        return CORE_RESULT_UNKNOWN_ERROR;
    // The bare trailing point is dropped: "123456." becomes "123456" and "0." becomes "0".
    if (n > 0 && tmp[n - 1] == '.')
        tmp[--n] = 0;
    // No truncation here: a cut number would read as a different value, so a short buffer gets
    // nothing.
    return CopyOut(tmp, static_cast<size_t>(n), pBuf, nSize, pnLen, false);
}

template <class C> CORE_RESULT BoolToTextT(bool b, C* pBuf, size_t nSize, size_t* pnLen)
{
    if (pnLen != nullptr)
        *pnLen = 0;
    if (pBuf == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // A bool always needs two units: one digit and the terminator.
    if (nSize < 2)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    pBuf[0] = b ? C('1') : C('0');
    pBuf[1] = 0;
    if (pnLen != nullptr)
        *pnLen = 1;
    return CORE_RESULT_OK;
}

template <class C> bool IsCSpace(C c)
{
    // Tests the six C-locale white-space characters directly, so the result depends neither on the
    // process locale nor on the unit type.
    return c == C(' ') || c == C('\t') || c == C('\n') || c == C('\v') || c == C('\f') || c == C('\r');
}

template <class C> bool IsDecimalDigit(C c)
{
    return c >= C('0') && c <= C('9');
}

// Every reader scans with the 64-bit limit: the 32-bit readers judge their range by that reading.
constexpr uint64_t MAGNITUDE_LIMIT = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;

// Reads like the C library's base-10 integer readers: leading white space, an optional sign and
// digits. Returns the number of units consumed (0 when there is no number), the magnitude
// saturated at MAGNITUDE_LIMIT and the sign.
template <class C> size_t ScanDecimal(const C* p, uint64_t& nMag, bool& bNeg)
{
    nMag = 0;
    bNeg = false;
    const C* s = p;
    while (IsCSpace(*s))
        ++s;
    if (*s == C('+') || *s == C('-'))
    {
        bNeg = *s == C('-');
        ++s;
    }
    // A sign or white space without digits consumes nothing: "  -" returns 0.
    if (!IsDecimalDigit(*s))
        return 0;
    while (IsDecimalDigit(*s))
    {
        const uint64_t d = static_cast<uint64_t>(*s - C('0'));
        // The test keeps nMag * 10 + d within 2^63, so the multiply cannot overflow; once
        // saturated, the magnitude stays at the limit however many digits follow.
        nMag = nMag > (MAGNITUDE_LIMIT - d) / 10 ? MAGNITUDE_LIMIT : nMag * 10 + d;
        ++s;
    }
    // The count spans white space, sign and digits, so p[n] is the first unit after the number.
    return static_cast<size_t>(s - p);
}

// A scanned magnitude and sign as a 64-bit value, saturated at the int64 bounds.
int64_t SaturatedInt64(uint64_t nMag, bool bNeg)
{
    constexpr uint64_t nMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // A magnitude of exactly 2^63 is INT64_MIN when negative, and a positive one clamps to
    // INT64_MAX.
    if (bNeg)
        return nMag > nMax ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(nMag);
    return nMag > nMax ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(nMag);
}

template <class C> CORE_RESULT TextToInt64T(const C* psz, int64_t* pnValue)
{
    if (psz == nullptr || pnValue == nullptr)
        return CORE_RESULT_INVALID_ARG;
    uint64_t nMag;
    bool bNeg;
    // Trailing text is ignored, and out-of-range values saturate with CORE_RESULT_OK:
    // "9999999999999999999" gives INT64_MAX.
    if (ScanDecimal(psz, nMag, bNeg) == 0)
        return CORE_RESULT_CONVERSION_ERROR;
    *pnValue = SaturatedInt64(nMag, bNeg);
    return CORE_RESULT_OK;
}

// The 32-bit strtoul (T = uint32_t: the magnitude saturates at ULONG_MAX, a minus sign negates
// modulo 2^32) or strtol (T = int32_t: saturates at LONG_MAX / LONG_MIN). A value on a bound is
// out of range when the 64-bit reading lies outside the type.
template <class T, class C> CORE_RESULT TextTo32BitT(const C* psz, T* pnValue, bool bStrict)
{
    if (psz == nullptr || pnValue == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // Both bounds are held as int64_t so they compare with the 64-bit reading for either T.
    constexpr int64_t nMin = std::numeric_limits<T>::min();
    constexpr int64_t nMax = std::numeric_limits<T>::max();
    uint64_t nMag;
    bool bNeg;
    const size_t n = ScanDecimal(psz, nMag, bNeg);
    // n64 is the reading clamped to the int64 range; the signed branch below clamps it further to
    // the int32 range.
    const int64_t n64 = SaturatedInt64(nMag, bNeg);
    T v;
    if constexpr (std::is_unsigned_v<T>)
    {
        // Above UINT32_MAX the unsigned result saturates; a minus sign on a smaller magnitude
        // wraps modulo 2^32.
        if (nMag > static_cast<uint64_t>(nMax))
            v = static_cast<T>(nMax);
        else
            v = bNeg ? static_cast<T>(0u - static_cast<T>(nMag)) : static_cast<T>(nMag);
    }
    else
        v = static_cast<T>(n64 < nMin ? nMin : (n64 > nMax ? nMax : n64));
    *pnValue = v;
    // The value was stored before any error return, so the caller gets the saturated value even
    // with a range error, and 0 when no number was found.
    if (n == 0)
        return CORE_RESULT_CONVERSION_ERROR;
    // For uint32_t, "4294967296" saturates to 4294967295 and its 64-bit reading lies above the
    // type, so it fails here. "4294967295" itself sits on the bound but reads inside the type, so
    // it passes.
    if ((v == nMin || v == nMax) && (n64 < nMin || n64 > nMax))
        return CORE_RESULT_OUF_OF_BOUNDS;
    // The range check comes first, so an overflowing number followed by junk reports
    // CORE_RESULT_OUF_OF_BOUNDS. Strict mode rejects any unit after the digits, white space
    // included.
    if (bStrict && psz[n] != 0)
        return CORE_RESULT_CONVERSION_ERROR;
    return CORE_RESULT_OK;
}

locale_t CLocale()
{
    // A private "C" locale: reading never depends on what the process set with setlocale.
    static const locale_t s_loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // The locale is created on first use and kept for the process; if newlocale fails, the null
    // value comes back and ReadDouble falls back to strtod.
    return s_loc;
}

// Reads a double from an ASCII copy; returns the units consumed (0: no number).
size_t ReadDouble(const char* p, double& d)
{
    char* pEnd = nullptr;
    const locale_t loc = CLocale();
    // strtod_l with the C locale always takes '.' as the decimal point; the plain strtod fallback
    // follows the global locale.
    d = loc != static_cast<locale_t>(0) ? strtod_l(p, &pEnd, loc) : std::strtod(p, &pEnd);
    // strtod leaves pEnd at p when nothing converts, so 0 means no number.
    return static_cast<size_t>(pEnd - p);
}

template <class C> CORE_RESULT TextToDoubleT(const C* psz, double* pdValue)
{
    if (psz == nullptr || pdValue == nullptr)
        return CORE_RESULT_INVALID_ARG;
    const C* s = psz;
    // Only spaces and tabs are skipped here and after the number; blank text is an invalid
    // argument rather than a conversion error.
    while (*s == C(' ') || *s == C('\t'))
        ++s;
    if (*s == 0)
        return CORE_RESULT_INVALID_ARG;
    size_t nLen = 0;
    while (s[nLen] != 0)
        ++nLen;
    // The reader sees ASCII only: any other unit ends the number (each unit maps to one byte, so
    // positions carry over).
    char local[128];
    std::string big;
    char* a = local;
    // Texts of 128 units or more use a heap copy.
    if (nLen + 1 > sizeof(local))
    {
        big.resize(nLen + 1);
        a = big.data();
    }
    for (size_t i = 0; i < nLen; ++i)
    {
        const auto u = static_cast<std::make_unsigned_t<C>>(s[i]);
        // Units of 0x80 and above become 0x01, which strtod does not accept, so the number ends
        // there.
        a[i] = (u > 0 && u < 0x80) ? static_cast<char>(u) : '\x01';
    }
    a[nLen] = 0;
    double d = 0.0;
    const size_t nUsed = ReadDouble(a, d);
    *pdValue = nUsed == 0 ? 0.0 : d;
    // After a conversion error the output is 0.0; with trailing junk it still holds the number
    // read.
    if (nUsed == 0)
        return CORE_RESULT_CONVERSION_ERROR;
    size_t i = nUsed;
    while (s[i] == C(' ') || s[i] == C('\t'))
        ++i;
    // " 1.5 " passes and "1.5x" fails. Forms strtod accepts, such as "inf", "nan" and hexadecimal,
    // pass the same way.
    return s[i] == 0 ? CORE_RESULT_OK : CORE_RESULT_CONVERSION_ERROR;
}
} // namespace

// Keeps _gcvt's trailing point ("123.") and returns -1 when buf is null or shorter than the text
// plus its terminator.
int Core_Gcvt(double dValue, int nDigits, char* buf, size_t cap)
{
    return GcvtImpl(dValue, nDigits, buf, cap);
}

// Returns the empty string on failure and drops a trailing point, so 100.0 with 3 digits gives
// "100".
std::string Core_GcvtText(double dValue, int nDigits)
{
    char tmp[400];
    int n = GcvtImpl(dValue, nDigits, tmp, sizeof(tmp));
    if (n < 0)
        return std::string();
    if (n > 0 && tmp[n - 1] == '.')
        --n;
    return std::string(tmp, static_cast<size_t>(n));
}

CORE_RESULT Core_DoubleToText(double dValue, char* pBuf, size_t nSize, size_t* pnLen)
{
    return DoubleToTextT(dValue, pBuf, nSize, pnLen);
}

CORE_RESULT Core_DoubleToText(double dValue, char16_t* pBuf, size_t nSize, size_t* pnLen)
{
    return DoubleToTextT(dValue, pBuf, nSize, pnLen);
}

// The integer writers truncate to fit and still report CORE_RESULT_BUFFER_TOO_SMALL.
CORE_RESULT Core_LongToText(int32_t nValue, char* pBuf, size_t nSize, size_t* pnLen)
{
    return IntToText(nValue, pBuf, nSize, pnLen);
}

CORE_RESULT Core_LongToText(int32_t nValue, char16_t* pBuf, size_t nSize, size_t* pnLen)
{
    return IntToText(nValue, pBuf, nSize, pnLen);
}

CORE_RESULT Core_ULongToText(uint32_t nValue, char* pBuf, size_t nSize, size_t* pnLen)
{
    return IntToText(nValue, pBuf, nSize, pnLen);
}

CORE_RESULT Core_ULongToText(uint32_t nValue, char16_t* pBuf, size_t nSize, size_t* pnLen)
{
    return IntToText(nValue, pBuf, nSize, pnLen);
}

CORE_RESULT Core_ShortToText(int16_t nValue, char16_t* pBuf, size_t nSize, size_t* pnLen)
{
    return IntToText(nValue, pBuf, nSize, pnLen);
}

CORE_RESULT Core_UShortToText(uint16_t nValue, char16_t* pBuf, size_t nSize, size_t* pnLen)
{
    return IntToText(nValue, pBuf, nSize, pnLen);
}

CORE_RESULT Core_Int64ToText(int64_t nValue, char* pBuf, size_t nSize, size_t* pnLen)
{
    return IntToText(nValue, pBuf, nSize, pnLen);
}

CORE_RESULT Core_Int64ToText(int64_t nValue, char16_t* pBuf, size_t nSize, size_t* pnLen)
{
    return IntToText(nValue, pBuf, nSize, pnLen);
}

CORE_RESULT Core_UInt64ToText(uint64_t nValue, char* pBuf, size_t nSize, size_t* pnLen)
{
    return IntToText(nValue, pBuf, nSize, pnLen);
}

CORE_RESULT Core_UInt64ToText(uint64_t nValue, char16_t* pBuf, size_t nSize, size_t* pnLen)
{
    return IntToText(nValue, pBuf, nSize, pnLen);
}

CORE_RESULT Core_BoolToText(bool bValue, char* pBuf, size_t nSize, size_t* pnLen)
{
    return BoolToTextT(bValue, pBuf, nSize, pnLen);
}

CORE_RESULT Core_BoolToText(bool bValue, char16_t* pBuf, size_t nSize, size_t* pnLen)
{
    return BoolToTextT(bValue, pBuf, nSize, pnLen);
}

CORE_RESULT Core_TextToDouble(const char* psz, double* pdValue)
{
    return TextToDoubleT(psz, pdValue);
}

CORE_RESULT Core_TextToDouble(const char16_t* psz, double* pdValue)
{
    return TextToDoubleT(psz, pdValue);
}

// bStrict decides whether text after the number is an error; the value is stored either way.
CORE_RESULT Core_TextToULong(const char* psz, uint32_t* pnValue, bool bStrict)
{
    return TextTo32BitT(psz, pnValue, bStrict);
}

CORE_RESULT Core_TextToULong(const char16_t* psz, uint32_t* pnValue, bool bStrict)
{
    return TextTo32BitT(psz, pnValue, bStrict);
}

CORE_RESULT Core_TextToLong(const char* psz, int32_t* pnValue, bool bStrict)
{
    return TextTo32BitT(psz, pnValue, bStrict);
}

CORE_RESULT Core_TextToLong(const char16_t* psz, int32_t* pnValue, bool bStrict)
{
    return TextTo32BitT(psz, pnValue, bStrict);
}

// Trailing text is accepted, and out-of-range input saturates without an error.
CORE_RESULT Core_TextToInt64(const char* psz, int64_t* pnValue)
{
    return TextToInt64T(psz, pnValue);
}

CORE_RESULT Core_TextToInt64(const char16_t* psz, int64_t* pnValue)
{
    return TextToInt64T(psz, pnValue);
}
