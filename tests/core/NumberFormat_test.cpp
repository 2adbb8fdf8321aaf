/*
 * Exercises the mask-driven number and date formatters, the date parser, the placeholder expander,
 * and the inline-buffer string and allocator, mostly through tables of cases. Small helpers build
 * a fresh formatter for each call and turn either the result code or the narrowed text into a
 * std::string, so every expectation compares plain strings and a failure shows up as "result N".
 * Date tests run under a fixture that resets the text and language tables before and after each
 * test, leaving English as the only language. One test installs a clock hook that probes the value
 * lock from a second thread while a parse runs.
 */
#include "core/NumberFormat.h"

#include "core/LanguageTexts.h"
#include "core/VarValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Keeps code units below 0x80 and writes '?' for every other unit, so expectations can be plain
// char strings and any non-ASCII output shows as question marks instead of matching by accident.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Building the formatter here makes each case depend only on its own mask and decimal count. A
// non-OK result becomes the text "result N", so it fails the comparison with the code visible in
// the message.
std::string FormatNumber(double d, const char16_t* pszMask, int nDecimals = 0)
{
    Core_CNumberFormat format(pszMask, nDecimals);
    tstring text;
    const CORE_RESULT r = format.Format(d, text);
    if (r != CORE_RESULT_OK)
        return "result " + std::to_string(r);
    return Narrow(text);
}

// Sends the fields through a FILETIME and back so the weekday gets computed. If that conversion
// fails, as it can for dates before the formatter's range, the fields come back unchanged with
// weekday 0, and the refusal tests rely on this to reach the formatter.
SYSTEMTIME MakeDate(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0,
                    uint16_t ms = 0)
{
    SYSTEMTIME st{y, mo, 0, d, h, mi, s, ms};
    FILETIME ft;
    if (Core_SystemTimeToFileTime(st, ft))
        Core_FileTimeToSystemTime(ft, st); // fills the weekday
    return st;
}

// Language 1 is the default, which is the English language that the fixture adds first.
std::string FormatDate(const SYSTEMTIME& st, const char16_t* pszMask, uint32_t nLanguage = 1)
{
    Core_CDateTimeFormat format(pszMask);
    tstring text;
    const CORE_RESULT r = format.Format(st, text, nLanguage);
    if (r != CORE_RESULT_OK)
        return "result " + std::to_string(r);
    return Narrow(text);
}

// Prints every field except the weekday in fixed widths, so parse results and round trips compare
// as one string. Seven 16-bit fields of at most five digits, plus six separators, need 41
// characters, which fits the 64-byte buffer.
std::string DateFields(const SYSTEMTIME& st)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return buf;
}

// Starts from a zeroed SYSTEMTIME. The time-only rows then show which date the parser fills in by
// itself.
std::string ParseDate(const char16_t* pszText, const char16_t* pszMask, uint32_t nLanguage = 1)
{
    Core_CDateTimeFormat format(pszMask);
    SYSTEMTIME st{};
    const CORE_RESULT r = format.Parse(pszText, st, nLanguage);
    if (r != CORE_RESULT_OK)
        return "result " + std::to_string(r);
    return DateFields(st);
}

// A clean language table: English only, no texts.
class WithCleanTexts : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Clears the texts before the languages and then adds English back. Each test therefore starts
    // with only language 1 and no texts, and languages or texts added by one test are gone before
    // the next.
    static void Reset()
    {
        Core_ClearTexts();
        Core_ClearLanguages();
        Core_AddLanguage(u"English");
    }
};
} // namespace

// ---- Number masks ------------------------------------------------------------------------------

TEST(NumberMask, FormatsThroughTheMask)
{
    struct Case
    {
        double d;
        const char16_t* pszMask;
        int nDecimals;
        const char* pszExpected;
    };
    // Each row gives the value, the mask, the decimal count and the expected text. A nonzero count
    // shows zeros only in '#' places the mask already has and never adds places, as the 0.### row
    // with count 2 and the two-billion row show.
    const Case cases[] = {
        {3.14159, u"0.00", 0, "3.14"},
        {-0.5, u"0.00", 0, "-0.50"},
        {0.999, u"0.00", 0, "1.00"},
        {1234.5, u"0.00", 0, "1234.50"},
        {-0.001, u"0.00", 0, "0.00"}, // no sign when nothing but zeros is left
        {0.25, u"#.00", 0, "0.25"},
        {1.5, u"0.##", 0, "1.5"},
        {1.0, u"0.##", 0, "1"},
        {1.0, u"0.#0", 0, "1.0"},
        {5, u"000", 0, "005"},
        {-5, u"000", 0, "-005"},
        {12345, u"000", 0, "12345"}, // never cut
        {-5, u"$0.00", 0, "$-5.00"}, // the sign goes after a literal on the left
        {1.5, u"0.00 kg", 0, "1.50 kg"},
        {12.5, u"0.00 MWh", 0, "12.50 MWh"},
        {5, u"0{CR}kg", 0, "5\r\nkg"},
        {5, u"0{cr}kg", 0, "5\r\nkg"},
        {1e20, u"0", 0, "100000000000000000000"},
        {1.0, u"0.###", 2, "1.00"}, // the given decimal count shows zeros
        {1.5, u"0.0", 2000000000, "1.5"},
        {1.25, u"0.0", 1, "1.3"},
        // Halves are rounded away from zero, as the platform's fixed conversion does.
        {2.5, u"0", 0, "3"},
        {-2.5, u"0", 0, "-3"},
        {0.125, u"0.00", 0, "0.13"},
        {0.5, u"#", 0, "1"},
    };
    // The mask and the value go into the failure message because the rows carry no names.
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.d, c.pszMask, c.nDecimals), c.pszExpected)
            << Narrow(c.pszMask) << " " << c.d;
}

TEST(NumberMask, ExponentForm)
{
    struct Case
    {
        double d;
        const char16_t* pszMask;
        const char* pszExpected;
    };
    // Mantissa digits follow the mask's places around the point. The exponent is padded to the
    // number of zeros after E. '+' always writes a sign, while '-' writes one only for a negative
    // exponent, as the 0.0E-0 rows show.
    const Case cases[] = {
        {1234.5, u"0.00E+00", "1.23E+03"},
        {0.00012, u"0.00E+00", "1.20E-04"},
        {0, u"0.00E+00", "0.00E+00"},
        {-1234.5, u"0.00E+00", "-1.23E+03"},
        {1234.5, u"0.0E-0", "1.2E3"},
        {0.00012, u"0.0E-0", "1.2E-4"},
        {1234.5, u"0.00e+00", "1.23e+03"}, // the exponent keeps its case
        {1e-300, u"0.0E+000", "1.0E-300"},
        {1000, u"0.0E+0", "1.0E+3"},
        {0.001, u"0.0E+0", "1.0E-3"},
        {1.5e300, u"0.0E+0", "1.5E+300"},
        {12345, u"0E+0", "1E+4"},
        // Powers of ten that a double holds just below their value.
        {1e-6, u"0.00E+00", "1.00E-06"},
        {1e-7, u"0.0E-0", "1.0E-7"},
        {1e23, u"0.00E+00", "1.00E+23"},
        {-1e-12, u"0.00E+00", "-1.00E-12"},
        {1e-320, u"0.0E+000", "1.0E-320"}, // a subnormal keeps its digits
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.d, c.pszMask), c.pszExpected) << Narrow(c.pszMask) << " " << c.d;
}

// Pins three current behaviours, so any change to them fails here first.
TEST(NumberMask, KeptQuirks)
{
    // ',' is a literal: there is no digit grouping, and the leftmost place takes every digit left.
    EXPECT_EQ(FormatNumber(1234567, u"#,##0"), "1234,567");
    // The mantissa is rounded after scaling, so it can reach 10.
    EXPECT_EQ(FormatNumber(9.999, u"0.00E+00"), "10.00E+00");
    // A point at the start of the mask is a literal.
    EXPECT_EQ(FormatNumber(7, u".00"), ".07");
}

TEST(NumberMask, GeneralAndSpecialValues)
{
    EXPECT_EQ(FormatNumber(16.0, u"GENERAL"), "16");
    EXPECT_EQ(FormatNumber(16.0, u"general"), "16");
    // An empty mask and a null mask both fall back to the general form, the same as the GENERAL
    // keyword in either case.
    EXPECT_EQ(FormatNumber(16.0, u""), "16");
    EXPECT_EQ(FormatNumber(0.1, nullptr), "0.1");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Special values ignore the mask: NaN and both infinities give the same fixed words under
    // fixed, general and exponent masks.
    for (const char16_t* pszMask : {u"0.00", u"GENERAL", u"0.0E+00"})
    {
        EXPECT_EQ(FormatNumber(nan, pszMask), "NAN");
        EXPECT_EQ(FormatNumber(inf, pszMask), "INF+");
        EXPECT_EQ(FormatNumber(-inf, pszMask), "INF-");
    }
    Core_CNumberFormat general;
    EXPECT_TRUE(general.IsGeneral());
    // A default-built formatter is general, and its output size is the base that a mask's own
    // length is added to, as the next test checks.
    EXPECT_EQ(general.GetOutputSize(), 352u);
}

TEST(NumberMask, BufferMustHoldTheOutputSize)
{
    Core_CNumberFormat format(u"0.00");
    // The output size is the general size plus the four characters of "0.00".
    ASSERT_EQ(format.GetOutputSize(), 4u + 352u);
    std::u16string buf(400, u'x');
    size_t nLen = 0;
    // One unit short of the output size is refused before anything is written, even though "1.50"
    // would fit. Callers must size buffers by GetOutputSize, not by the text they expect.
    EXPECT_EQ(format.Format(1.5, buf.data(), 355, &nLen), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(buf[0], u'x'); // nothing written
    EXPECT_EQ(format.Format(1.5, buf.data(), 356, &nLen), CORE_RESULT_OK);
    // The returned length excludes the terminator.
    EXPECT_EQ(nLen, 4u);
    EXPECT_EQ(std::u16string(buf.c_str()), u"1.50");
    // A null buffer is an invalid argument even when the size given is large enough.
    EXPECT_EQ(format.Format(1.5, nullptr, 356, &nLen), CORE_RESULT_INVALID_ARG);
    // The widest double fits the output size.
    EXPECT_EQ(format.Format(-std::numeric_limits<double>::max(), buf.data(), 356, &nLen), CORE_RESULT_OK);
    // -DBL_MAX prints its 309 integer digits after the sign, then the point and two decimals: 313
    // units, within the 356 allowed.
    EXPECT_EQ(nLen, 1u + 309u + 3u);
}

TEST(NumberMask, MaskTextsStayInline)
{
    Core_CNumberFormat format(u"0.000 m3/h");
    // Formatting with the copy's mask text checks that copying a formatter carries its mask along.
    Core_CNumberFormat copy(format);
    EXPECT_EQ(FormatNumber(2.0, copy.GetText()), "2.000 m3/h");
    // A string with a 64-unit fixed buffer holds short text in its own storage. The copy gets
    // inline storage of its own rather than the source's pointer.
    Core_CFixedBufferString<64> text(u"short");
    EXPECT_TRUE(text.IsInline());
    Core_CFixedBufferString<64> copied(text);
    EXPECT_TRUE(copied.IsInline());
    EXPECT_NE(copied.data(), text.data());
    text.append(100, u'x'); // past the inline buffer: heap, still correct
    EXPECT_FALSE(text.IsInline());
    EXPECT_EQ(text.size(), 105u);
    // After growing onto the heap, assigning short text must still give exactly that text.
    text = u"again short";
    EXPECT_EQ(std::u16string(text.c_str()), u"again short");

    // Masks kept in a growing container are copied, never left pointing into a moved-from buffer.
    std::vector<Core_CNumberFormat> formats;
    std::vector<Core_CDateTimeFormat> dates;
    // Forty emplace_back calls make both vectors reallocate several times, which moves every
    // formatter. Odd indexes take the kg mask and even ones the three-zero mask, and the next loop
    // checks that each element still formats with its own mask.
    for (int i = 0; i < 40; ++i)
    {
        formats.emplace_back(i % 2 ? u"0.00 kg" : u"000");
        dates.emplace_back(u"dd/mm/yyyy");
    }
    for (size_t i = 0; i < formats.size(); ++i)
    {
        tstring out;
        ASSERT_EQ(formats[i].Format(5.0, out), CORE_RESULT_OK);
        EXPECT_EQ(out, i % 2 ? u"5.00 kg" : u"005");
        // The same string is reused for both calls, so this also shows that Format replaces the
        // text rather than appending to it.
        ASSERT_EQ(dates[i].Format(MakeDate(2013, 9, 9), out, 1), CORE_RESULT_OK);
        EXPECT_EQ(out, u"09/09/2013");
    }
}

TEST(FixedBufferAllocator, InlineBufferOnceThenHeap)
{
    // The 16-unit inline buffer serves one allocation at a time. Any other request, and any
    // request larger than 16 units, goes to the heap.
    Core_CFixedBufferAllocator<char16_t, 16> alloc;
    char16_t* p1 = alloc.allocate(16);
    EXPECT_TRUE(alloc.IsInlineBusy());
    char16_t* p2 = alloc.allocate(4); // inline buffer busy: heap
    EXPECT_NE(p1, p2);
    {
        // A copy never shares the buffer: it has a free one of its own.
        Core_CFixedBufferAllocator<char16_t, 16> copy(alloc);
        EXPECT_FALSE(copy.IsInlineBusy());
        // Copies compare unequal, so memory taken from one must not be handed back through the
        // other.
        EXPECT_FALSE(copy == alloc);
        char16_t* p3 = copy.allocate(4);
        EXPECT_NE(p3, p1);
        EXPECT_TRUE(copy.IsInlineBusy());
        copy.deallocate(p3, 4);
    }
    alloc.deallocate(p2, 4);
    // Freeing the heap block leaves the inline buffer busy; only freeing p1 releases it.
    EXPECT_TRUE(alloc.IsInlineBusy());
    alloc.deallocate(p1, 16);
    EXPECT_FALSE(alloc.IsInlineBusy());
    char16_t* p4 = alloc.allocate(17); // too big for the buffer
    EXPECT_FALSE(alloc.IsInlineBusy());
    alloc.deallocate(p4, 17);
    // Once released, the next request that fits gets the inline buffer back at the same address.
    // It is freed with size 8 to match this request.
    EXPECT_EQ(alloc.allocate(8), p1); // free again
    alloc.deallocate(p1, 8);
}

// ---- Date masks --------------------------------------------------------------------------------

TEST_F(WithCleanTexts, DateMaskFormats)
{
    struct Case
    {
        SYSTEMTIME st;
        const char16_t* pszMask;
        const char* pszExpected;
    };
    // Lower-case mask letters are fields: day or weekday names by count of d, m as month, minutes
    // or month name by count and context, y or yy for two digits and yyyy for four, and x to xxx
    // for milliseconds padded to the count but never cut. Any other letter prints in upper case.
    const Case cases[] = {
        {MakeDate(2013, 9, 9, 14, 5, 6, 7), u"dd/mm/yyyy hh:mm:ss.xxx", "09/09/2013 14:05:06.007"},
        {MakeDate(2013, 8, 5), u"dddd d mmmm yy", "Monday 5 August 13"},
        {MakeDate(2013, 8, 5, 14, 5), u"yyyy-mm-ddthh:mm", "2013-08-05T14:05"},
        {MakeDate(2013, 8, 5), u"ddd, d mmm yyyy", "Mon, 5 Aug 2013"},
        {MakeDate(2013, 8, 5, 9, 5, 3), u"h:m:s", "9:5:3"},
        {MakeDate(2013, 8, 5, 9, 5, 3), u"hh:mm dd/mm", "09:05 05/08"}, // a day field ends the minutes
        {MakeDate(2013, 8, 5, 14, 5), u"hh:mm ddd mm", "14:05 Mon 08"}, // a weekday name as well
        {MakeDate(2013, 8, 5, 0, 0, 0, 7), u"x|xx|xxx", "7|07|007"},
        {MakeDate(2013, 8, 5, 0, 0, 0, 123), u"xx", "123"},
        {MakeDate(2013, 8, 5), u"y", "13"},
        {MakeDate(2005, 8, 5), u"yy", "05"},
        {MakeDate(2013, 8, 5), u"at: d", "AT: 5"}, // literal letters come out in upper case
        {MakeDate(2013, 8, 5), u"d{CR}m", "5\r\n8"},
        // 12-hour clock: midnight and noon are 12.
        {MakeDate(2013, 8, 5, 14, 5), u"hh:mm AM/PM", "02:05 PM"},
        {MakeDate(2013, 8, 5, 12, 30), u"hh:mm AM/PM", "12:30 PM"},
        {MakeDate(2013, 8, 5, 0, 30), u"hh:mm AM/PM", "12:30 AM"},
        {MakeDate(2013, 8, 5, 9, 15), u"hh:mm am/pm", "09:15 AM"},
        {MakeDate(2013, 8, 5, 23, 59), u"h:mm AM/PM", "11:59 PM"},
        // The OLE zero date stands for "no date".
        {MakeDate(1899, 12, 30, 10, 0, 0, 250), u"yyyy-mm-dd hh:mm:ss.xxx dddd",
         "1900-01-01 00:00:00.250 Sunday"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDate(c.st, c.pszMask), c.pszExpected) << Narrow(c.pszMask);
}

TEST_F(WithCleanTexts, DateMaskRefusals)
{
    // 1899-12-29, one day before the OLE zero date, and a year as early as 1600 both give result
    // 5, as does month 13 with a month-name field.
    EXPECT_EQ(FormatDate(MakeDate(1899, 12, 29), u"dd"), "result 5");
    EXPECT_EQ(FormatDate(MakeDate(1600, 1, 1), u"dd"), "result 5");
    SYSTEMTIME st = MakeDate(2013, 8, 5);
    st.wMonth = 13;
    EXPECT_EQ(FormatDate(st, u"mmm"), "result 5");

    // The weekday field is used as given; one out of range is taken from the date.
    st = MakeDate(2013, 8, 5);
    st.wDayOfWeek = 3;
    EXPECT_EQ(FormatDate(st, u"ddd"), "Wed");
    st.wDayOfWeek = 9;
    EXPECT_EQ(FormatDate(st, u"dddd"), "Monday");

    Core_CDateTimeFormat format(u"dd/mm/yyyy");
    char16_t buf[11];
    size_t nLen = 0;
    // The buffer size counts the terminator: ten characters need 11 units. Unlike the number
    // formatter, the limit here is the text length, not GetOutputSize.
    EXPECT_EQ(format.Format(MakeDate(2013, 8, 5), buf, 10, &nLen, 1), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(format.Format(MakeDate(2013, 8, 5), buf, 11, &nLen, 1), CORE_RESULT_OK);
    EXPECT_EQ(nLen, 10u);
    EXPECT_EQ(format.Format(MakeDate(2013, 8, 5), nullptr, 11, &nLen, 1), CORE_RESULT_INVALID_ARG);
    // An all-ones FILETIME cannot become a date, so the FILETIME overload refuses it as an invalid
    // argument.
    EXPECT_EQ(format.Format(FILETIME{0xFFFFFFFF, 0xFFFFFFFF}, buf, 11, &nLen, 1), CORE_RESULT_INVALID_ARG);
    // The ten mask characters plus 256.
    EXPECT_EQ(format.GetOutputSize(), 10u + 256u);
}

TEST_F(WithCleanTexts, NamesComeFromTheLanguageTexts)
{
    uint32_t nGerman = 0;
    ASSERT_EQ(Core_AddLanguage(u"Deutsch", &nGerman), CORE_RESULT_OK);
    // The full August name is set only for language 1, and the short Monday name only for the new
    // language.
    ASSERT_EQ(Core_SetTextByName(u"month.august.full", u"Augustus", 1), CORE_RESULT_OK);
    ASSERT_EQ(Core_SetTextByName(u"weekday.monday.short", u"Mo", nGerman), CORE_RESULT_OK);
    const SYSTEMTIME st = MakeDate(2013, 8, 5);
    EXPECT_EQ(FormatDate(st, u"ddd mmmm", nGerman), "Mo Augustus"); // August falls back to language 1
    EXPECT_EQ(FormatDate(st, u"ddd mmmm", 1), "Mon Augustus");
    EXPECT_EQ(FormatDate(st, u"ddd mmm", 99), "Mon Aug"); // no such language: built-in names
}

TEST_F(WithCleanTexts, DateMaskParses)
{
    SYSTEMTIME now{};
    ASSERT_TRUE(Core_GetSystemTimeAsFileTime().ToLocal().ToSystemTime(now));
    // Two-digit years take the century of the local clock. The expected text for "9/9/13" is built
    // from it, so a clock year of 2024 gives 2000 + 13.
    const unsigned nCentury = now.wYear - now.wYear % 100u;
    char twoDigit[32];
    std::snprintf(twoDigit, sizeof(twoDigit), "%04u-09-09 00:00:00.000", nCentury + 13);

    struct Case
    {
        const char16_t* pszText;
        const char16_t* pszMask;
        std::string expected;
    };
    // Time-only masks come back on 2000-01-01, and a mask without a year gives year 2000 with the
    // parsed month. In the 12-hour rows, an hour already above 12 is kept whatever the suffix
    // says.
    const Case cases[] = {
        {u"09/09/2013 14:05:06.007", u"dd/mm/yyyy hh:mm:ss.xxx", "2013-09-09 14:05:06.007"},
        {u"9/9/13", u"d/m/yy", twoDigit},
        {u"20130909", u"yyyymmdd", "2013-09-09 00:00:00.000"}, // fields without separators
        {u"5 August 2013", u"d mmmm yyyy", "2013-08-05 00:00:00.000"},
        {u"Mon 5 Aug 2013", u"ddd d mmm yyyy", "2013-08-05 00:00:00.000"},
        {u"14:05", u"hh:mm", "2000-01-01 14:05:00.000"},
        {u"2013-08-05T14:05", u"yyyy-mm-ddthh:mm", "2013-08-05 14:05:00.000"},
        {u"14:05 Mon 08", u"hh:mm ddd mm", "2000-08-01 14:05:00.000"}, // read as it is written
        {u" 7/ 8/2013", u"d/m/yyyy", "2013-08-07 00:00:00.000"},       // numbers read leniently
        // 12-hour clock.
        {u"02:05 PM", u"hh:mm AM/PM", "2000-01-01 14:05:00.000"},
        {u"09:15 AM", u"hh:mm AM/PM", "2000-01-01 09:15:00.000"},
        {u"12:30 PM", u"hh:mm AM/PM", "2000-01-01 12:30:00.000"},
        {u"12:30 AM", u"hh:mm AM/PM", "2000-01-01 00:30:00.000"},
        {u"00:30 PM", u"hh:mm AM/PM", "2000-01-01 12:30:00.000"}, // as older texts show noon
        {u"14:05 PM", u"hh:mm AM/PM", "2000-01-01 14:05:00.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDate(c.pszText, c.pszMask), c.expected)
            << Narrow(c.pszText) << " / " << Narrow(c.pszMask);
}

TEST_F(WithCleanTexts, DateMaskParseRefusals)
{
    // A day field of 131 digits, a 1 followed by 130 zeros, far beyond any integer type.
    const std::u16string longField = u"1" + std::u16string(130, u'0') + u"/1/2013";
    struct Case
    {
        const char16_t* pszText;
        const char16_t* pszMask;
    };
    const Case cases[] = {
        {u"31/02/2013 00:00:00.000", u"dd/mm/yyyy hh:mm:ss.xxx"}, // no such day
        {u"09-09-2013", u"dd/mm/yyyy"},                           // separator missing
        {u"xx/09/2013", u"dd/mm/yyyy"},
        {u"09/13/2013", u"dd/mm/yyyy"},
        {u"32/01/2013", u"dd/mm/yyyy"},
        {u"01/01/1599", u"dd/mm/yyyy"},
        {u"01/01/30001", u"dd/mm/yyyy"},
        {u"01/01/100", u"dd/mm/yy"},
        {u"24:00", u"hh:mm"},
        {u"10:60", u"hh:mm"},
        {u"10:10:60", u"hh:mm:ss"},
        {u"10:10:10.1000", u"hh:mm:ss.xxx"},
        {u"5 august 2013", u"d mmmm yyyy"}, // names match exactly
        {u"5 Augu", u"d mmmm"},
        {u"2013090", u"yyyymmdd"},
        {u"70000/1/2013", u"d/m/yyyy"},
        {u"-1/1/2013", u"d/m/yyyy"},
        {longField.c_str(), u"d/m/yyyy"},
    };
    // Every malformed text gives result 11, the same code the FILETIME parse below reports as
    // CORE_RESULT_MISMATCH.
    for (const Case& c : cases)
        EXPECT_EQ(ParseDate(c.pszText, c.pszMask), "result 11")
            << Narrow(c.pszText) << " / " << Narrow(c.pszMask);

    Core_CDateTimeFormat format(u"dd/mm/yyyy");
    SYSTEMTIME st{};
    EXPECT_EQ(format.Parse(static_cast<const char16_t*>(nullptr), st, 1), CORE_RESULT_INVALID_ARG);
    // Starts nonzero, so the check after the failed parse shows the output is cleared.
    FILETIME ft{1, 1};
    EXPECT_EQ(format.Parse(u"31/02/2013", ft, 1), CORE_RESULT_MISMATCH);
    EXPECT_TRUE(Core_IsFileTimeEmpty(ft)); // zeroed first
    ASSERT_EQ(format.Parse(u"09/09/2013", ft, 1), CORE_RESULT_OK);
    ASSERT_TRUE(Core_FileTimeToSystemTime(ft, st));
    EXPECT_EQ(DateFields(st), "2013-09-09 00:00:00.000");
    // The FILETIME path yields a weekday. 2013-09-09 was a Monday, which is 1 in SYSTEMTIME's
    // count from Sunday = 0.
    EXPECT_EQ(st.wDayOfWeek, 1);
}

namespace
{
// Written by the hook and by the probe thread and read by the test, so both counters are atomic.
std::atomic<int> g_nClockReads{0};
std::atomic<int> g_nValueLockBusy{0};

// A device clock: while it is read (under the time lock) another thread must be able to take the
// value lock, or a hook that reads values would deadlock against a parse.
bool ProbingClockHook(SYSTEMTIME* pst, void*)
{
    ++g_nClockReads;
    // The probe runs on its own thread, so TryEnter reports whether any other thread holds the
    // value lock at that moment. Joining keeps the parse waiting until the probe has finished.
    std::thread probe([] {
        if (Core_GetValueLock().TryEnter())
            Core_GetValueLock().Leave();
        else
            ++g_nValueLockBusy;
    });
    probe.join();
    *pst = SYSTEMTIME{2013, 9, 1, 9, 12, 0, 0, 0};
    return true;
}
} // namespace

TEST_F(WithCleanTexts, ParsingReadsTheClockOutsideTheValueLock)
{
    g_nClockReads = 0;
    g_nValueLockBusy = 0;
    Core_SetGetTimeHook(&ProbingClockHook, nullptr);
    const std::string parsed = ParseDate(u"9/9/13", u"d/m/yy");
    // The hook is removed right after the parse, so later tests read the real clock.
    Core_SetGetTimeHook(nullptr, nullptr);
    EXPECT_EQ(parsed, "2013-09-09 00:00:00.000"); // the century of the hooked clock
    EXPECT_GT(g_nClockReads.load(), 0);
    EXPECT_EQ(g_nValueLockBusy.load(), 0);
}

TEST_F(WithCleanTexts, MonthNamesOfTheLanguageWhenAllTwelveExist)
{
    uint32_t nSwedish = 0;
    ASSERT_EQ(Core_AddLanguage(u"Svenska", &nSwedish), CORE_RESULT_OK);
    const char16_t* const names[12] = {u"januari",   u"februari", u"mars",     u"april",
                                       u"maj",       u"juni",     u"juli",     u"augusti",
                                       u"september", u"oktober",  u"november", u"december"};
    const char16_t* const keys[12] = {u"month.january.full", u"month.february.full", u"month.march.full",
                                      u"month.april.full",   u"month.may.full",      u"month.june.full",
                                      u"month.july.full",    u"month.august.full",   u"month.september.full",
                                      u"month.october.full", u"month.november.full", u"month.december.full"};
    // Only eleven of the twelve names are set at first. The parser uses a language's month names
    // only when all twelve exist, and the built-in names otherwise.
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(Core_SetTextByName(keys[i], names[i], nSwedish), CORE_RESULT_OK);
    // One name missing: the built-in names are read.
    EXPECT_EQ(ParseDate(u"5 August 2013", u"d mmmm yyyy", nSwedish), "2013-08-05 00:00:00.000");
    EXPECT_EQ(ParseDate(u"5 augusti 2013", u"d mmmm yyyy", nSwedish), "result 11");
    ASSERT_EQ(Core_SetTextByName(keys[11], names[11], nSwedish), CORE_RESULT_OK);
    EXPECT_EQ(ParseDate(u"5 augusti 2013", u"d mmmm yyyy", nSwedish), "2013-08-05 00:00:00.000");
    // Once the set is complete, the built-in English name no longer matches for this language.
    EXPECT_EQ(ParseDate(u"5 August 2013", u"d mmmm yyyy", nSwedish), "result 11");
    // Formatting and parsing agree.
    Core_CDateTimeFormat format(u"d mmmm yyyy");
    tstring text;
    ASSERT_EQ(format.Format(MakeDate(2013, 12, 24), text, nSwedish), CORE_RESULT_OK);
    EXPECT_EQ(text, u"24 december 2013");
}

TEST_F(WithCleanTexts, DefaultMaskRoundTrips)
{
    const Core_CDateTimeFormat& format = Core_GetDefaultDateTimeFormat();
    EXPECT_EQ(std::u16string(format.GetText()), u"dd/mm/yyyy hh:mm:ss.xxx");
    // The samples span 1900 to 9999 and include a leap day and the last millisecond of 1999. Each
    // must come back field for field, weekday included.
    const SYSTEMTIME samples[] = {MakeDate(1900, 1, 1), MakeDate(1999, 12, 31, 23, 59, 59, 999),
                                  MakeDate(2000, 2, 29, 12), MakeDate(2013, 9, 9, 14, 5, 6, 7),
                                  MakeDate(9999, 12, 31, 1, 2, 3, 4)};
    for (const SYSTEMTIME& st : samples)
    {
        tstring text;
        ASSERT_EQ(format.Format(st, text, 1), CORE_RESULT_OK);
        SYSTEMTIME back{};
        ASSERT_EQ(format.Parse(text.c_str(), back, 1), CORE_RESULT_OK) << Narrow(text);
        EXPECT_EQ(DateFields(back), DateFields(st));
        EXPECT_EQ(back.wDayOfWeek, st.wDayOfWeek);
    }
}

TEST(DateMaskDetection, AnyDateLetterInEitherCase)
{
    // Any of the letters d, h, m, s, x or y in either case marks a date mask, even inside a unit
    // such as "MWh". The E of an exponent and the letters of "kg" do not.
    for (const char16_t* psz : {u"dd", u"H", u"m", u"0.00 S", u"x", u"Y", u"0.00 MWh"})
        EXPECT_EQ(Core_IsDateTimeMask(psz), CORE_RESULT_OK) << Narrow(psz);
    for (const char16_t* psz : {u"", u"0.00", u"#,##0 kg", u"0.0E+00"})
        EXPECT_EQ(Core_IsDateTimeMask(psz), CORE_RESULT_MISMATCH) << Narrow(psz);
    EXPECT_EQ(Core_IsDateTimeMask(nullptr), CORE_RESULT_INVALID_ARG);
}

// ---- Placeholders ------------------------------------------------------------------------------

TEST(Placeholders, ValuesByNumberAndTheDefault)
{
    const Core_CVarValue one(static_cast<int32_t>(7));
    const Core_CVarValue two(u"ab");
    const Core_CVarValue* values[] = {&one, &two};
    char16_t buf[64];
    size_t nLen = 0;

    // %1 and %2 pick values counting from one, and %% writes one percent sign. The length excludes
    // the terminator.
    EXPECT_EQ(Core_FormatPlaceholders(u"a%1b%%c%2", values, 2, buf, 64, &nLen), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"a7b%cab");
    EXPECT_EQ(nLen, 7u);

    // %3 is past the two values, so it fails unless a fallback value is passed, which is then
    // written in its place.
    EXPECT_EQ(Core_FormatPlaceholders(u"a%1b%%c%3", values, 2, buf, 64, &nLen), CORE_RESULT_OUF_OF_BOUNDS);
    const Core_CVarValue fallback(u"?");
    EXPECT_EQ(Core_FormatPlaceholders(u"a%1b%%c%3", values, 2, buf, 64, &nLen, &fallback), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"a7b%c?");

    // '%' with any other character writes neither; one at the very end writes nothing.
    EXPECT_EQ(Core_FormatPlaceholders(u"x%ay%0z%", values, 2, buf, 64, &nLen), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"xyz");
    EXPECT_EQ(nLen, 3u);

    // On a short buffer the text is cut to fit with a terminator, so four units hold "abc". A
    // value that does not fit fails the same way.
    EXPECT_EQ(Core_FormatPlaceholders(u"abcdef", values, 2, buf, 4, &nLen), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::u16string(buf), u"abc");
    EXPECT_EQ(Core_FormatPlaceholders(u"ab%2", values, 2, buf, 4, &nLen), CORE_RESULT_BUFFER_TOO_SMALL);

    EXPECT_EQ(Core_FormatPlaceholders(nullptr, values, 2, buf, 64, &nLen), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_FormatPlaceholders(u"a", values, 2, nullptr, 64, &nLen), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_FormatPlaceholders(u"a%1", nullptr, 1, buf, 64, &nLen), CORE_RESULT_INVALID_ARG);
    // A null value array is accepted when the count is zero and the text has no placeholders.
    EXPECT_EQ(Core_FormatPlaceholders(u"plain", nullptr, 0, buf, 64, &nLen), CORE_RESULT_OK);
}
