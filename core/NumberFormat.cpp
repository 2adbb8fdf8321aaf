/*
 * Formats doubles through digit masks and date-times through letter masks, and parses text back
 * into a date. Core_CFormatMask::SetText keeps the mask as given and an upper-case copy of the
 * same length, so tokens are found case-insensitively and replaced at the same positions in both.
 * Core_CNumberFormat::SetMask splits the mask once into integer, fraction and exponent submasks;
 * Format then builds the exponent, fraction and integer texts into fixed buffers and copies them
 * out in that order. Core_CDateTimeFormat walks the upper-case mask in runs of one letter for both
 * Format and Parse, holding the value lock while language texts are read. The tstring overloads
 * size their buffer from m_nOutputSize, which SetMask derives from the mask length.
 */
#include "core/NumberFormat.h"

#include "core/LanguageTexts.h"
#include "core/Lock.h"
#include "core/NumText.h"
#include "core/StrFunc.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Added to the mask length to give a number mask's output size; Format refuses any buffer below
// that size, even when the result would be shorter.
constexpr size_t NUMBER_OUTPUT_EXTRA = 352;
constexpr size_t DATE_OUTPUT_EXTRA = 256;

// A '0' place always writes a digit, padding with zero; a '#' place writes only when a digit is
// left for it.
bool IsPlace(char16_t c)
{
    return c == u'0' || c == u'#';
}

// The count lets the right-to-left walks know which place is the leftmost, the one that takes
// every remaining digit.
int CountPlaces(const char16_t* p, size_t n)
{
    int nPlaces = 0;
    for (size_t i = 0; i < n; ++i)
        nPlaces += IsPlace(p[i]) ? 1 : 0;
    return nPlaces;
}

// Replaces every token in the upper-case mask, and at the same places in the mask itself (the
// two have the same length); true when there was one.
bool ReplaceInMask(Core_CFormatMask::MaskText& upper, Core_CFormatMask::MaskText& text,
                   std::u16string_view token, std::u16string_view with)
{
    // The search resumes after the inserted text, so a replacement that contains the token is not
    // replaced again.
    bool bFound = false;
    for (size_t nPos = std::u16string_view(upper.data(), upper.size()).find(token);
         nPos != std::u16string_view::npos;
         nPos = std::u16string_view(upper.data(), upper.size()).find(token, nPos + with.size()))
    {
        bFound = true;
        // Both strings change at the same position by the same amount, which keeps them the same
        // length and aligned (for example "{CR}" of four units becomes two units in each).
        upper.replace(nPos, token.size(), with.data(), with.size());
        text.replace(nPos, token.size(), with.data(), with.size());
    }
    return bFound;
}

// One digit place of a mask, filled right to left from digits[0, nLeft): the leftmost place takes
// every digit left; a place without a digit shows a zero when it is a '0' place, else nothing.
template <size_t N>
void PutPlace(Core_CFixedBufferString<N>& reversed, char16_t c, bool bLeftmost, const char* digits,
              size_t& nLeft)
{
    // Digits are taken from the end of the digit string because the text is built reversed. For
    // "12345" in "#,##0", the places from the right take 5, 4 and 3, the comma is a literal, and
    // the leftmost '#' takes 2 then 1, giving "12,345" once reversed.
    if (bLeftmost)
    {
        if (nLeft == 0 && c == u'0')
            reversed.push_back(u'0');
        while (nLeft > 0)
            reversed.push_back(static_cast<char16_t>(digits[--nLeft]));
    }
    else if (nLeft > 0)
        reversed.push_back(static_cast<char16_t>(digits[--nLeft]));
    else if (c == u'0')
        reversed.push_back(u'0');
}

// A mask's buffer formatter into a text of the mask's output size, cut to the result (empty on
// failure).
template <class F> CORE_RESULT FormatToText(tstring& text, size_t nSize, F format)
{
    // The buffer gets the full output size, because the buffer formatters reject anything smaller
    // than that.
    text.assign(nSize, u'\0');
    size_t nLen = 0;
    const CORE_RESULT r = format(text.data(), text.size(), &nLen);
    if (r == CORE_RESULT_OK)
        text.resize(nLen);
    else
        text.clear();
    return r;
}

// Adds one to a decimal digit string that may hold one '.' ("1.99" -> "2.00", "9" -> "10").
void IncrementDecimal(std::string& s)
{
    // Carries run from the right, stepping over the point; a carry out of the first digit prepends
    // a '1'.
    for (size_t i = s.size(); i-- > 0;)
    {
        if (s[i] == '.')
            continue;
        if (s[i] != '9')
        {
            ++s[i];
            return;
        }
        s[i] = '0';
    }
    s.insert(s.begin(), '1');
}

// Whether |x| lies exactly half-way between two multiples of 10^-nDigits.
bool IsExactTie(double ax, int nDigits)
{
    // countr_zero(0) would be 64, so zero is handled first; zero is never a tie.
    if (ax == 0.0)
        return false;
    int nExp = 0;
    const double f = std::frexp(ax, &nExp); // ax = f * 2^nExp, f in [0.5, 1)
    // f has at most 53 significant bits, so scaling by 2^53 gives an exact integer mantissa.
    const uint64_t m = static_cast<uint64_t>(std::ldexp(f, 53));
    const int e2 = nExp - 53; // ax = m * 2^e2
    // 2 * ax * 10^n must be an odd integer: m * 5^n * 2^(e2 + n + 1) odd.
    return std::countr_zero(m) == -(e2 + nDigits + 1);
}

// The decimal digits of |x| rounded to nDigits fraction digits, halves away from zero (as the
// platform's fixed conversion does), split into the whole part ("0" when it is 0) and the fraction.
void RoundedDigits(double ax, int nDigits, std::string& intDigits, std::string& fracDigits)
{
    // Room for the whole digits of the largest double (309), the point, and nDigits plus one
    // fraction digits.
    std::string s(330 + static_cast<size_t>(nDigits) + 4, '\0');
    const bool bTie = IsExactTie(ax, nDigits);
    // An exact tie is printed with one more digit, which is then the exact '5'; dropping it and
    // adding one rounds half away from zero. Example: 0.125 at 2 digits prints "0.125", becomes
    // "0.12", then "0.13"; 2.5 at 0 digits prints "2.5", becomes "2", then "3". Other values are
    // already rounded correctly by to_chars.
    auto res =
        std::to_chars(s.data(), s.data() + s.size(), ax, std::chars_format::fixed, nDigits + (bTie ? 1 : 0));
    s.resize(static_cast<size_t>(res.ptr - s.data()));
    if (bTie)
    {
        s.pop_back(); // the exact '5'
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        IncrementDecimal(s);
    }
    const size_t nPoint = s.find('.');
    if (nPoint == std::string::npos)
    {
        intDigits = s;
        fracDigits.clear();
    }
    else
    {
        intDigits = s.substr(0, nPoint);
        fracDigits = s.substr(nPoint + 1);
    }
    // Callers can rely on at least one whole digit.
    if (intDigits.empty())
        intDigits.assign(1, '0');
}

template <size_t N> void AppendAscii(Core_CFixedBufferString<N>& out, const char* p)
{
    while (*p)
        out.push_back(static_cast<char16_t>(*p++));
}

// Appends n as a decimal number with at least nMinDigits digits.
template <size_t N> void AppendNumber(Core_CFixedBufferString<N>& out, unsigned n, int nMinDigits)
{
    // Sixteen chars hold any 32-bit unsigned number. Example: 7 with nMinDigits 2 gives "07".
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof(buf), n);
    for (int nLen = static_cast<int>(res.ptr - buf); nLen < nMinDigits; ++nLen)
        out.push_back(u'0');
    for (const char* p = buf; p < res.ptr; ++p)
        out.push_back(static_cast<char16_t>(*p));
}

// Weekday tables are indexed by wDayOfWeek with 0 as Sunday and month tables by wMonth - 1; the
// key tables give the names used in language text keys, the others the built-in texts.
const char* const s_pszWeekdayKeys[7] = {"sunday",   "monday", "tuesday", "wednesday",
                                         "thursday", "friday", "saturday"};
const char16_t* const s_pszWeekdayFull[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                             u"Thursday", u"Friday", u"Saturday"};
const char16_t* const s_pszWeekdayShort[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
const char* const s_pszMonthKeys[12] = {"january",   "february", "march",    "april",
                                        "may",       "june",     "july",     "august",
                                        "september", "october",  "november", "december"};
const char16_t* const s_pszMonthFull[12] = {u"January",   u"February", u"March",    u"April",
                                            u"May",       u"June",     u"July",     u"August",
                                            u"September", u"October",  u"November", u"December"};
const char16_t* const s_pszMonthShort[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                             u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// "weekday.<name>.short" / "month.<name>.full" ...
void BuildNameKey(char16_t* pKey, const char* pszKind, const char* pszName, bool bFull)
{
    // The longest key, "weekday.wednesday.short", has 23 units, within the 40-unit key buffers of
    // the callers.
    size_t n = 0;
    for (const char* p = pszKind; *p; ++p)
        pKey[n++] = static_cast<char16_t>(*p);
    pKey[n++] = u'.';
    for (const char* p = pszName; *p; ++p)
        pKey[n++] = static_cast<char16_t>(*p);
    for (const char* p = bFull ? ".full" : ".short"; *p; ++p)
        pKey[n++] = static_cast<char16_t>(*p);
    pKey[n] = 0;
}

// The language text of a name key (with fallback to language 1) or the built-in name. The caller
// holds the value lock.
template <size_t N>
void AppendName(Core_CFixedBufferString<N>& out, const char* pszKind, const char* pszName, bool bFull,
                const char16_t* pszBuiltIn, uint32_t nLanguage)
{
    char16_t key[40];
    BuildNameKey(key, pszKind, pszName, bFull);
    const char16_t* pText = nullptr;
    size_t nLen = 0;
    // Any failed lookup, or a null text, falls back to the built-in English name.
    if (Core_GetTextByName(key, &pText, &nLen, nLanguage, true) == CORE_RESULT_OK && pText)
        out.append(pText, nLen);
    else
        out.append(pszBuiltIn);
}

// Letters are compared after upper-casing, so a mask may use either case.
bool IsDateLetter(char16_t c)
{
    return c == u'D' || c == u'H' || c == u'M' || c == u'S' || c == u'X' || c == u'Y';
}

// The weekday comes from a round trip through FILETIME, so it follows from the date itself; fails
// when either conversion fails.
bool WeekdayOf(const SYSTEMTIME& st, unsigned& nWeekday)
{
    FILETIME ft;
    SYSTEMTIME check;
    if (!Core_SystemTimeToFileTime(st, ft) || !Core_FileTimeToSystemTime(ft, check))
        return false;
    nWeekday = check.wDayOfWeek;
    return true;
}
} // namespace

// ---- Core_CFormatMask --------------------------------------------------------------------------

void Core_CFormatMask::SetText(const char16_t* pszMask)
{
    m_text.Assign(pszMask);
    m_upper = m_text;
    for (char16_t& c : m_upper)
        c = Core_ToUpperAscii(c);
    // An empty mask or "General" in any case selects the general form, and then "{CR}" is left as
    // it stands.
    m_bGeneral = m_upper.empty() || m_upper.compare(u"GENERAL") == 0;
    if (!m_bGeneral)
        ReplaceInMask(m_upper, m_text, u"{CR}", u"\r\n");
}

// ---- Core_CNumberFormat ------------------------------------------------------------------------

Core_CNumberFormat::Core_CNumberFormat() : Core_CNumberFormat(nullptr) {}

Core_CNumberFormat::Core_CNumberFormat(const char16_t* pszMask, int nDecimals)
{
    SetMask(pszMask, nDecimals);
}

// Every derived field is reset first, so a format can be given a new mask any number of times.
void Core_CNumberFormat::SetMask(const char16_t* pszMask, int nDecimals)
{
    SetText(pszMask);
    m_nDecimals = nDecimals;
    m_nOutputSize = m_text.size() + NUMBER_OUTPUT_EXTRA;
    m_nPointPos = -1;
    m_intMask.clear();
    m_nIntPlaces = 0;
    m_bHasFraction = false;
    m_fracMask.clear();
    m_nFractionPlaces = 0;
    m_bHasExponent = false;
    m_expMask.clear();
    m_nExpPlaces = 0;

    const std::u16string_view upper(m_upper.data(), m_upper.size());
    // "E+" is looked for before "E-", so a mask holding both takes its exponent from the "E+". The
    // exponent mask runs from the 'E' to the end and keeps that 'E' as a literal.
    size_t nExp = upper.find(u"E+");
    if (nExp == std::u16string_view::npos)
        nExp = upper.find(u"E-");
    size_t nMantissa = m_text.size();
    if (nExp != std::u16string_view::npos)
    {
        m_bHasExponent = true;
        m_expMask.assign(m_text.data() + nExp, m_text.size() - nExp);
        m_nExpPlaces = CountPlaces(m_expMask.data(), m_expMask.size());
        nMantissa = nExp;
    }
    if (m_bGeneral)
        return;

    const size_t nPoint = upper.find(u'.');
    // A point at index 0 or inside the exponent part does not start a fraction and stays a literal
    // of the integer mask.
    if (nPoint != std::u16string_view::npos && nPoint > 0 && nPoint < nMantissa)
    {
        m_nPointPos = static_cast<ptrdiff_t>(nPoint);
        m_bHasFraction = true;
        m_fracMask.assign(m_text.data() + nPoint + 1, nMantissa - nPoint - 1);
        // A positive nDecimals sets how many fraction digits are rounded, in place of the count of
        // places in the fraction mask.
        m_nFractionPlaces = nDecimals > 0 ? nDecimals : CountPlaces(m_fracMask.data(), m_fracMask.size());
        m_intMask.assign(m_text.data(), nPoint);
    }
    else
        m_intMask.assign(m_text.data(), nMantissa);
    m_nIntPlaces = CountPlaces(m_intMask.data(), m_intMask.size());
}

// Example: "0.00E+00" with 12345.678 gives exponent 4 and mantissa 1.2345678, rounded to "1" and
// "23"; the exponent mask "E+00" becomes "E+04", so the result is "1.23E+04".
CORE_RESULT Core_CNumberFormat::Format(double dValue, char16_t* pBuf, size_t nSize, size_t* pnLen) const
{
    if (!pBuf)
        return CORE_RESULT_INVALID_ARG;
    if (nSize < m_nOutputSize)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    // NaN and infinities skip the mask and are written as fixed words.
    if (std::isnan(dValue))
        return Core_StrCopy(pBuf, nSize, u"NAN", -1, pnLen);
    if (std::isinf(dValue))
        return Core_StrCopy(pBuf, nSize, dValue < 0 ? u"INF-" : u"INF+", -1, pnLen);
    if (m_bGeneral)
        return Core_DoubleToText(dValue, pBuf, nSize, pnLen);

    // signbit also marks -0.0, but the sign is written only when the rounded digits are not all
    // zero, so -0.004 in "0.00" shows "0.00".
    const bool bNegative = std::signbit(dValue);
    double x = std::fabs(dValue);

    // Exponent part: the mantissa goes to [1, 10).
    Core_CFixedBufferString<64> expText;
    if (m_bHasExponent)
    {
        // The decimal exponent and the mantissa from the shortest decimal form that reads back as
        // the same double: dividing by a power of ten built step by step drifts far from 1 at large
        // exponents, and all seventeen digits would show 1e-6 (0.99999999999999995e-6) as 10.00E-07.
        int e = 0;
        if (x != 0.0)
        {
            char sci[40];
            auto sres = std::to_chars(sci, sci + sizeof(sci), x, std::chars_format::scientific);
            char* pE = std::find(sci, sres.ptr, 'e');
            // from_chars takes no leading '+', so it is stepped over. Example: 12345.678 prints as
            // "1.2345678e+04", giving e = 4, and x is read back from "1.2345678".
            std::from_chars(pE + 1 + (pE[1] == '+' ? 1 : 0), sres.ptr, e);
            std::from_chars(sci, pE, x);
        }
        char digits[16];
        // Only the exponent's magnitude becomes digits; a '+' in the mask always writes the sign,
        // while a '-' writes only a minus for negative exponents.
        auto res = std::to_chars(digits, digits + sizeof(digits), e < 0 ? -e : e);
        size_t nLeft = static_cast<size_t>(res.ptr - digits);
        int nPlacesSeen = 0;
        Core_CFixedBufferString<64> reversed;
        for (size_t i = m_expMask.size(); i-- > 0;)
        {
            const char16_t c = m_expMask[i];
            if (IsPlace(c))
                PutPlace(reversed, c, ++nPlacesSeen == m_nExpPlaces, digits, nLeft);
            else if (c == u'+')
                reversed.push_back(e < 0 ? u'-' : u'+');
            else if (c == u'-')
            {
                if (e < 0)
                    reversed.push_back(u'-');
            }
            else
                reversed.push_back(c);
        }
        for (size_t i = reversed.size(); i-- > 0;)
            expText.push_back(reversed[i]);
    }

    std::string intDigits, fracDigits;
    // A double has at most 1074 fraction digits; more are zeros, which are dropped below anyway.
    RoundedDigits(x, m_bHasFraction ? std::min(m_nFractionPlaces, 1100) : 0, intDigits, fracDigits);
    const bool bNonZero = intDigits.find_first_not_of('0') != std::string::npos ||
                          fracDigits.find_first_not_of('0') != std::string::npos;
    // Bits of the fraction that the loop below must pad back come from '0' places and from places
    // up to m_nDecimals. Example: 2.0 in "0.##" writes no fraction place, so no point either and
    // the result is "2", while "0.0#" gives "2.0".
    while (!fracDigits.empty() && fracDigits.back() == '0')
        fracDigits.pop_back();

    // Fraction part, left to right; the point goes in front of the first place that writes.
    Core_CFixedBufferString<64> fracText;
    if (m_bHasFraction)
    {
        size_t nDigit = 0;
        int nPlace = 0;
        bool bPointWritten = false;
        bool bPointAllowed = true;
        for (char16_t c : m_fracMask)
        {
            if (!IsPlace(c))
            {
                // A literal in front of every written place: no point at all.
                if (!bPointWritten)
                    bPointAllowed = false;
                fracText.push_back(c);
                continue;
            }
            ++nPlace;
            char16_t out = 0;
            if (nDigit < fracDigits.size())
                out = static_cast<char16_t>(fracDigits[nDigit++]);
            else if (c == u'0' || nPlace <= m_nDecimals)
                out = u'0';
            if (out)
            {
                if (!bPointWritten && bPointAllowed)
                    fracText.push_back(u'.');
                bPointWritten = true;
                fracText.push_back(out);
            }
        }
    }

    // Integer part, right to left; the leftmost place takes every digit left.
    Core_CFixedBufferString<64> reversed;
    size_t nLeft = intDigits.size();
    int nPlacesSeen = 0;
    size_t nSignPos = std::u16string::npos;
    for (size_t i = m_intMask.size(); i-- > 0;)
    {
        const char16_t c = m_intMask[i];
        if (!IsPlace(c))
        {
            reversed.push_back(c);
            continue;
        }
        ++nPlacesSeen;
        const size_t nBefore = reversed.size();
        PutPlace(reversed, c, nPlacesSeen == m_nIntPlaces, intDigits.data(), nLeft);
        if (reversed.size() != nBefore)
            nSignPos = reversed.size();
    }
    if (bNegative && bNonZero && nSignPos != std::u16string::npos)
        reversed.insert(nSignPos, 1, u'-');

    // The total can exceed the output size, since the leftmost integer place takes all whole
    // digits, so it is checked again.
    const size_t nTotal = reversed.size() + fracText.size() + expText.size();
    if (nTotal + 1 > nSize)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    char16_t* p = pBuf;
    for (size_t i = reversed.size(); i-- > 0;)
        *p++ = reversed[i];
    std::memcpy(p, fracText.data(), fracText.size() * sizeof(char16_t));
    p += fracText.size();
    std::memcpy(p, expText.data(), expText.size() * sizeof(char16_t));
    p += expText.size();
    *p = 0;
    if (pnLen)
        *pnLen = nTotal;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CNumberFormat::Format(double dValue, tstring& text) const
{
    return FormatToText(text, m_nOutputSize, [&](char16_t* pBuf, size_t nSize, size_t* pnLen) {
        return Format(dValue, pBuf, nSize, pnLen);
    });
}

// ---- Core_CDateTimeFormat ----------------------------------------------------------------------

Core_CDateTimeFormat::Core_CDateTimeFormat() : Core_CDateTimeFormat(nullptr) {}

Core_CDateTimeFormat::Core_CDateTimeFormat(const char16_t* pszMask)
{
    SetMask(pszMask);
}

void Core_CDateTimeFormat::SetMask(const char16_t* pszMask)
{
    SetText(pszMask);
    // The mask "AM/PM" in any case becomes "AM" in both copies and switches the hour to a 12-hour
    // clock; Format later turns "AM" into "PM" for afternoon hours.
    m_bAmPm = ReplaceInMask(m_upper, m_text, u"AM/PM", u"AM");
    m_nOutputSize = m_text.size() + DATE_OUTPUT_EXTRA;
}

CORE_RESULT Core_CDateTimeFormat::Format(const SYSTEMTIME& stIn, char16_t* pBuf, size_t nSize, size_t* pnLen,
                                         uint32_t nLanguage) const
{
    if (!pBuf || nSize == 0)
        return CORE_RESULT_INVALID_ARG;
    // The lock covers the language text reads in AppendName.
    Core_CValueLock lock;

    SYSTEMTIME st = stIn;
    if (st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30)
    {
        // The OLE zero date stands for "no date": shown as the start of 1900.
        const uint16_t nMs = st.wMilliseconds;
        // The fields are year, month, weekday, day, hour, minute, second and milliseconds; only
        // the milliseconds are kept from the given value.
        st = SYSTEMTIME{1900, 1, 0, 1, 0, 0, 0, nMs};
    }
    else if (st.wYear < 1900)
        return CORE_RESULT_CONVERSION_ERROR;
    if (st.wMonth < 1 || st.wMonth > 12)
        return CORE_RESULT_CONVERSION_ERROR;
    // A weekday above 6 is worked out from the date, since it indexes the name tables; a weekday
    // of 0 to 6 is used as given.
    unsigned nWeekday = st.wDayOfWeek;
    if (nWeekday > 6 && !WeekdayOf(st, nWeekday))
        return CORE_RESULT_CONVERSION_ERROR;

    unsigned nHour = st.wHour;
    if (m_bAmPm)
        nHour = nHour % 12 == 0 ? 12 : nHour % 12;

    Core_CFixedBufferString<64> out;
    const char16_t* u = m_upper.data();
    const size_t n = m_upper.size();
    bool bMinutes = false;
    // Mask literals are written from the upper-case copy, so they come out upper case.
    for (size_t i = 0; i < n;)
    {
        const char16_t c = u[i];
        if (!IsDateLetter(c))
        {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t nRun = 1;
        while (i + nRun < n && u[i + nRun] == c)
            ++nRun;
        // Any run of two or more letters pads numbers to two digits.
        const int nPad = nRun >= 2 ? 2 : 1;
        switch (c)
        {
        case u'D':
            if (nRun >= 4)
                AppendName(out, "weekday", s_pszWeekdayKeys[nWeekday], true, s_pszWeekdayFull[nWeekday],
                           nLanguage);
            else if (nRun == 3)
                AppendName(out, "weekday", s_pszWeekdayKeys[nWeekday], false, s_pszWeekdayShort[nWeekday],
                           nLanguage);
            else
                AppendNumber(out, st.wDay, nPad);
            bMinutes = false;
            break;
        case u'H':
            AppendNumber(out, nHour, nPad);
            // 'H', 'S' and 'X' make a following 'M' mean minutes, while 'D' and 'Y' make it mean
            // the month. In the default "dd/mm/yyyy hh:mm:ss.xxx" the first "mm" is the month and
            // the second is the minutes.
            bMinutes = true;
            break;
        case u'M':
            // A single 'M' after 'A' or 'P' is the letter of the AM marker and is written
            // unchanged.
            if (nRun == 1 && i > 0 && (u[i - 1] == u'A' || u[i - 1] == u'P'))
                out.push_back(u'M');
            else if (nRun >= 4)
                AppendName(out, "month", s_pszMonthKeys[st.wMonth - 1], true, s_pszMonthFull[st.wMonth - 1],
                           nLanguage);
            else if (nRun == 3)
                AppendName(out, "month", s_pszMonthKeys[st.wMonth - 1], false, s_pszMonthShort[st.wMonth - 1],
                           nLanguage);
            else
                AppendNumber(out, bMinutes ? st.wMinute : st.wMonth, nPad);
            break;
        case u'S':
            AppendNumber(out, st.wSecond, nPad);
            bMinutes = true;
            break;
        case u'X':
            // Three or more 'X' pad milliseconds to three digits, so 7 ms in "xxx" gives "007".
            AppendNumber(out, st.wMilliseconds, nRun >= 3 ? 3 : nPad);
            bMinutes = true;
            break;
        case u'Y':
            // "yyy" or longer writes the full year; "yy" writes the last two digits, so 2024 gives
            // "24".
            if (nRun >= 3)
                AppendNumber(out, st.wYear, 1);
            else
                AppendNumber(out, st.wYear % 100u, 2);
            bMinutes = false;
            break;
        }
        i += nRun;
    }

    // Every "AM" in the output becomes "PM", whatever produced it.
    if (m_bAmPm && st.wHour >= 12)
    {
        for (size_t nPos = std::u16string_view(out.data(), out.size()).find(u"AM");
             nPos != std::u16string_view::npos;
             nPos = std::u16string_view(out.data(), out.size()).find(u"AM", nPos + 2))
            out[nPos] = u'P';
    }

    if (out.size() + 1 > nSize)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    std::memcpy(pBuf, out.data(), out.size() * sizeof(char16_t));
    pBuf[out.size()] = 0;
    if (pnLen)
        *pnLen = out.size();
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CDateTimeFormat::Format(const FILETIME& ft, char16_t* pBuf, size_t nSize, size_t* pnLen,
                                         uint32_t nLanguage) const
{
    SYSTEMTIME st;
    // A FILETIME that cannot be converted counts as an invalid argument, not as a conversion
    // error.
    if (!Core_FileTimeToSystemTime(ft, st))
        return CORE_RESULT_INVALID_ARG;
    return Format(st, pBuf, nSize, pnLen, nLanguage);
}

CORE_RESULT Core_CDateTimeFormat::Format(const SYSTEMTIME& st, tstring& text, uint32_t nLanguage) const
{
    return FormatToText(text, m_nOutputSize, [&](char16_t* pBuf, size_t nSize, size_t* pnLen) {
        return Format(st, pBuf, nSize, pnLen, nLanguage);
    });
}

CORE_RESULT Core_CDateTimeFormat::Format(const FILETIME& ft, tstring& text, uint32_t nLanguage) const
{
    SYSTEMTIME st;
    if (!Core_FileTimeToSystemTime(ft, st))
    {
        text.clear();
        return CORE_RESULT_INVALID_ARG;
    }
    return Format(st, text, nLanguage);
}

CORE_RESULT Core_CDateTimeFormat::Parse(const char16_t* pszText, SYSTEMTIME& stOut, uint32_t nLanguage) const
{
    if (!pszText)
        return CORE_RESULT_INVALID_ARG;
    // The clock is read before the value lock is taken: a get-time hook runs under the time lock
    // and may itself read values (time lock, then value lock), so never the other way round.
    unsigned nCentury = 2000;
    {
        SYSTEMTIME now;
        if (Core_GetSystemTimeAsFileTime().ToLocal().ToSystemTime(now))
            nCentury = now.wYear - now.wYear % 100u;
    }
    Core_CValueLock lock;

    // Fields absent from the mask keep these defaults: 1 January 2000 at midnight. The weekday is
    // filled again at the end.
    SYSTEMTIME st{2000, 1, 6, 1, 0, 0, 0, 0};
    const std::u16string_view text(pszText);
    // "PM" is searched in the text as written, so only upper case marks the afternoon.
    const bool bAfternoon = m_bAmPm && text.find(u"PM") != std::u16string_view::npos;

    const char16_t* u = m_upper.data();
    const size_t n = m_upper.size();
    size_t nPos = 0;
    bool bMinutes = false;
    Core_CFixedBufferString<16> field;
    for (size_t i = 0; i < n;)
    {
        const char16_t c = u[i];
        if (!IsDateLetter(c))
        {
            ++i; // literals of the mask consume nothing by themselves
            continue;
        }
        size_t nRun = 1;
        while (i + nRun < n && u[i + nRun] == c)
            ++nRun;
        const char16_t next = i + nRun < n ? u[i + nRun] : 0;

        size_t nFieldLen;
        bool bSeparated = false;
        if (nPos > text.size())
            return CORE_RESULT_MISMATCH;
        // A field followed at once by another letter run takes exactly as many characters as its
        // run is long; the last field takes the rest of the text; otherwise the field ends at the
        // next occurrence of the literal that follows it in the mask. Only that first literal is
        // consumed.
        if (next && IsDateLetter(next))
        {
            if (text.size() - nPos < nRun)
                return CORE_RESULT_MISMATCH;
            nFieldLen = nRun;
        }
        else if (!next)
            nFieldLen = text.size() - nPos;
        else
        {
            const size_t nFound = text.find(next, nPos);
            if (nFound == std::u16string_view::npos)
                return CORE_RESULT_MISMATCH;
            nFieldLen = nFound - nPos;
            bSeparated = true;
        }
        // Overlong fields are rejected before they are copied.
        if (nFieldLen >= 128)
            return CORE_RESULT_MISMATCH;
        field.assign(text.data() + nPos, nFieldLen);
        // Fields that follow each other without a separator consume no separator.
        nPos += nFieldLen + (bSeparated ? 1 : 0);

        const bool bAmMarker = c == u'M' && nRun == 1 && i > 0 && (u[i - 1] == u'A' || u[i - 1] == u'P');
        // Weekday names and the AM/PM marker still take their field's text, but it is not checked.
        if ((c == u'D' && nRun >= 3) || bAmMarker)
        {
            // weekday names and the AM/PM marker carry nothing to read; a weekday is a day field
            // all the same and ends the minutes, as in formatting
            if (c == u'D')
                bMinutes = false;
        }
        else if (c == u'M' && nRun >= 3)
        {
            const bool bFull = nRun >= 4;
            const char16_t* names[12];
            size_t lengths[12];
            bool bAll = true;
            for (int m = 0; m < 12 && bAll; ++m)
            {
                char16_t key[40];
                BuildNameKey(key, "month", s_pszMonthKeys[m], bFull);
                // Language names are used only when all twelve exist in the requested language,
                // with no fallback; otherwise the built-in names are compared, and the match is
                // exact and case-sensitive.
                bAll = Core_GetTextByName(key, &names[m], &lengths[m], nLanguage, false) == CORE_RESULT_OK &&
                       names[m];
            }
            int nFound = -1;
            for (int m = 0; m < 12 && nFound < 0; ++m)
            {
                const std::u16string_view name =
                    bAll ? std::u16string_view(names[m], lengths[m])
                         : std::u16string_view(bFull ? s_pszMonthFull[m] : s_pszMonthShort[m]);
                if (name == std::u16string_view(field.data(), field.size()))
                    nFound = m;
            }
            if (nFound < 0)
                return CORE_RESULT_MISMATCH;
            st.wMonth = static_cast<uint16_t>(nFound + 1);
        }
        else
        {
            uint32_t v = 0;
            // Trailing characters in the field are allowed. Values above 65535 are rejected before
            // the 16-bit casts below; impossible dates such as 31 February are left to the final
            // conversion.
            if (Core_TextToULong(field.c_str(), &v, false) != CORE_RESULT_OK || v > 65535)
                return CORE_RESULT_MISMATCH;
            switch (c)
            {
            case u'D':
                if (v >= 32)
                    return CORE_RESULT_MISMATCH;
                st.wDay = static_cast<uint16_t>(v);
                bMinutes = false;
                break;
            case u'H':
                if (v >= 24)
                    return CORE_RESULT_MISMATCH;
                if (m_bAmPm)
                {
                    // 12 AM is midnight and 12 PM noon; an hour written 0 (as older texts show noon
                    // and midnight) reads like 12.
                    if (v == 12 || v == 0)
                        v = bAfternoon ? 12 : 0;
                    else if (bAfternoon && v < 12)
                        v += 12;
                }
                st.wHour = static_cast<uint16_t>(v);
                bMinutes = true;
                break;
            case u'M':
                if (bMinutes)
                {
                    if (v >= 60)
                        return CORE_RESULT_MISMATCH;
                    st.wMinute = static_cast<uint16_t>(v);
                }
                else
                {
                    if (v > 12)
                        return CORE_RESULT_MISMATCH;
                    st.wMonth = static_cast<uint16_t>(v);
                }
                break;
            case u'S':
                if (v >= 60)
                    return CORE_RESULT_MISMATCH;
                st.wSecond = static_cast<uint16_t>(v);
                bMinutes = true;
                break;
            case u'X':
                if (v >= 1000)
                    return CORE_RESULT_MISMATCH;
                st.wMilliseconds = static_cast<uint16_t>(v);
                bMinutes = true;
                break;
            case u'Y':
                if (nRun >= 3)
                {
                    if (v < 1600 || v > 30000)
                        return CORE_RESULT_MISMATCH;
                    st.wYear = static_cast<uint16_t>(v);
                }
                else
                {
                    if (v >= 100)
                        return CORE_RESULT_MISMATCH;
                    // Example: "07" in a mask year of 2024 gives 2007.
                    st.wYear = static_cast<uint16_t>(nCentury + v);
                }
                bMinutes = false;
                break;
            }
        }
        i += nRun;
    }

    FILETIME ft;
    SYSTEMTIME withWeekday;
    // The round trip checks that the date exists and supplies the weekday in the result; stOut is
    // written only on success.
    if (!Core_SystemTimeToFileTime(st, ft) || !Core_FileTimeToSystemTime(ft, withWeekday))
        return CORE_RESULT_MISMATCH;
    stOut = withWeekday;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CDateTimeFormat::Parse(const char16_t* pszText, FILETIME& ft, uint32_t nLanguage) const
{
    // The FILETIME is zeroed first, so it holds zero on every failure.
    ft = FILETIME{0, 0};
    SYSTEMTIME st;
    const CORE_RESULT r = Parse(pszText, st, nLanguage);
    if (r != CORE_RESULT_OK)
        return r;
    return Core_SystemTimeToFileTime(st, ft) ? CORE_RESULT_OK : CORE_RESULT_CONVERSION_ERROR;
}

const Core_CDateTimeFormat& Core_GetDefaultDateTimeFormat()
{
    // Never destroyed: it may be read by threads that run while statics are torn down.
    static const Core_CDateTimeFormat* s_pFormat = new Core_CDateTimeFormat(u"dd/mm/yyyy hh:mm:ss.xxx");
    return *s_pFormat;
}

// Any date letter in either case makes the text count as a date mask, so even "Hello" passes
// through its 'H'.
CORE_RESULT Core_IsDateTimeMask(const char16_t* pszText)
{
    if (!pszText)
        return CORE_RESULT_INVALID_ARG;
    for (const char16_t* p = pszText; *p; ++p)
        if (IsDateLetter(Core_ToUpperAscii(*p)))
            return CORE_RESULT_OK;
    return CORE_RESULT_MISMATCH;
}
