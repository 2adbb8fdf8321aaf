/*
 * Exercises the printf-style formatter behind Core_FormatStringW/A, Core_SPrintfW/A and
 * tstring::FormatV. It pins down Windows-style size prefixes and %s/%S width rules, flags, star
 * arguments, locale-free floating output, bounded-buffer return values, and which mismatched
 * arguments are converted and which are rejected. The helpers in the anonymous namespace wrap each
 * call: W and N format into a fresh string and record a test failure when formatting reports an
 * error. Fails checks the bounded form's failure contract, which is a -1 return and an emptied,
 * terminated buffer.
 */
#include "core/Format.h"
#include "core/TString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace
{
// Returns whatever the string holds even when formatting fails, so a failed case shows both as
// this EXPECT and as a mismatch in the caller's comparison.
template <class... A> std::u16string W(const char16_t* fmt, const A&... args)
{
    std::u16string s;
    EXPECT_TRUE(Core_FormatStringW(s, fmt, Core_MakeFormatArgs(args...))) << "format failed";
    return s;
}

template <class... A> std::string N(const char* fmt, const A&... args)
{
    std::string s;
    EXPECT_TRUE(Core_FormatStringA(s, fmt, Core_MakeFormatArgs(args...))) << "format failed: " << fmt;
    return s;
}

// The 64-unit buffer is ample for the short outputs these cases would produce, so a -1 here points
// at the format or arguments rather than at lack of room.
template <class... A> bool Fails(const char16_t* fmt, const A&... args)
{
    char16_t buf[64];
    return Core_SPrintfW(buf, 64, fmt, args...) == -1 && buf[0] == 0;
}
} // namespace

TEST(Format, WideFormatStringWidthsFollowWindowsRules)
{
    const std::string narrow = "n\xC3\xA9"; // "né" in UTF-8
    const tstring wide = u"w\u00E9";
    // In a wide format %s takes wide text and %S narrow text; the UTF-8 bytes of the narrow
    // argument are decoded to one UTF-16 unit per character.
    EXPECT_EQ(W(u"[%s|%S]", wide, narrow), u"[w\u00E9|n\u00E9]");
    EXPECT_EQ(W(u"[%s|%S]", u"lit", "lit8"), u"[lit|lit8]");
    // h forces a narrow argument and l or w a wide one, whatever the format's own width.
    EXPECT_EQ(W(u"%hs/%ls/%ws", "a", u"b", u"c"), u"a/b/c");
    // In a narrow format the roles swap: %s narrow, %S wide (written as UTF-8).
    EXPECT_EQ(N("[%s|%S]", narrow, wide), "[n\xC3\xA9|w\xC3\xA9]");
    // An argument of the other width is still written as the text it is.
    EXPECT_EQ(W(u"%s", narrow), u"n\u00E9");
    EXPECT_EQ(N("%s", wide), "w\xC3\xA9");
}

TEST(Format, NonBmpTextCrossesWidthsAsOneCharacter)
{
    // The same non-BMP character as a four-byte UTF-8 sequence and as a UTF-16 surrogate pair.
    const std::string smile8 = "\xF0\x9F\x98\x80";
    const std::u16string smile16 = u"\U0001F600";
    EXPECT_EQ(W(u"%S", smile8), smile16);
    EXPECT_EQ(N("%S", smile16), smile8);
    // A precision never splits a surrogate pair or a UTF-8 sequence when converting.
    EXPECT_EQ(W(u"%.1S|", smile8), u"|");
    EXPECT_EQ(N("%.3S|", smile16), "|");
    EXPECT_EQ(N("%.4S|", smile16), smile8 + "|");
}

TEST(Format, IntegerSizePrefixes)
{
    struct Case
    {
        const char16_t* fmt;
        int64_t value;
        const char16_t* expected;
    };
    // Values are cut to the prefix's width before printing. For example, %hd of 70000 keeps 70000
    // - 65536 = 4464, %I32d of 0x180000000 keeps the low 32 bits 0x80000000, and %hhu of 257
    // leaves 1.
    const Case cases[] = {
        {u"%d", -5, u"-5"},
        {u"%I64d", INT64_MIN, u"-9223372036854775808"},
        {u"%I64u", -1, u"18446744073709551615"},
        {u"%lld", INT64_MAX, u"9223372036854775807"},
        {u"%ld", 0x1FFFFFFFFLL, u"-1"}, // l is 32 bits, as on Windows
        {u"%lu", -1, u"4294967295"},
        {u"%I32d", 0x180000000LL, u"-2147483648"},
        {u"%u", -1, u"4294967295"},
        {u"%d", 0x100000001LL, u"1"},
        {u"%hd", 70000, u"4464"},
        {u"%hu", -1, u"65535"},
        {u"%hhu", 257, u"1"},
        {u"%zu", -1, u"18446744073709551615"},
        {u"%Iu", -1, u"18446744073709551615"},
        {u"%x", 255, u"ff"},
        {u"%X", 0xABCDEF, u"ABCDEF"},
        {u"%I64X", -1, u"FFFFFFFFFFFFFFFF"},
        {u"%o", 8, u"10"},
        {u"%i", 42, u"42"},
    };
    // The format is attached to a failure so the failing row can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(W(c.fmt, c.value), c.expected) << tstring(c.fmt).ToUTF8();
}

TEST(Format, IntegerFlagsWidthAndPrecision)
{
    struct Case
    {
        const char* fmt;
        int value;
        const char* expected;
    };
    // These follow C rules: a precision turns off the 0 flag (so %06.3d pads with spaces),
    // precision 0 prints nothing for the value 0, and # adds no prefix to 0 in hex and no second
    // leading zero in octal.
    const Case cases[] = {
        {"%5d", 42, "   42"},    {"%-5d|", 42, "42   |"},
        {"%05d", -42, "-0042"},  {"%+d", 42, "+42"},
        {"% d", 42, " 42"},      {"%+d", -42, "-42"},
        {"%.3d", 7, "007"},      {"%6.3d", -7, "  -007"},
        {"%06.3d", 7, "   007"}, {"%.0d|", 0, "|"},
        {"%#x", 255, "0xff"},    {"%#X", 255, "0XFF"},
        {"%#x", 0, "0"},         {"%#o", 8, "010"},
        {"%#o", 0, "0"},         {"%#010x", 255, "0x000000ff"},
        {"%-+5d|", 3, "+3   |"}, {"%x", -1, "ffffffff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(c.fmt, c.value), c.expected) << c.fmt;
}

TEST(Format, FormatsTheSystemWritesWith)
{
    // %8.8X zero-pads to eight digits through its precision, and %0.2lf shows that l is accepted
    // on a floating conversion.
    EXPECT_EQ(W(u"(error: 0x%8.8X)", 0x2Au), u"(error: 0x0000002A)");
    EXPECT_EQ(W(u"%0.2lf KB", 1536.0 / 1024), u"1.50 KB");
    EXPECT_EQ(W(u"%02hu:%02d:%04d", uint16_t(7), 5, 2026), u"07:05:2026");
    EXPECT_EQ(W(u"#%06x", 0xFF00u), u"#00ff00");
    EXPECT_EQ(W(u"%d FAILED (UserData: %ld, Time: %g s)", 12, 3, 0.125),
              u"12 FAILED (UserData: 3, Time: 0.125 s)");
    EXPECT_EQ(W(u"%i bytes", 1023), u"1023 bytes");
}

TEST(Format, StarWidthAndPrecisionComeFromArguments)
{
    EXPECT_EQ(N("%*d|", 5, 42), "   42|");
    EXPECT_EQ(N("%*d|", -5, 42), "42   |"); // negative width means left-aligned
    EXPECT_EQ(N("%.*f", 2, 3.14159), "3.14");
    EXPECT_EQ(N("%.*s|", 3, "abcdef"), "abc|");
    EXPECT_EQ(N("%.*d", -1, 5), "5"); // negative precision counts as none
    EXPECT_EQ(W(u"%*.*s|", 6, 2, u"abcdef"), u"    ab|");
}

TEST(Format, FloatingFormsAreLocaleFree)
{
    struct Case
    {
        const char* fmt;
        double value;
        const char* expected;
    };
    // %.0f of 2.5 giving 2 shows ties rounding to even. %g drops trailing zeros unless # is given,
    // and it switches to exponent form once the exponent reaches the precision (1e+06 at the
    // default 6) or drops below -4 (1e-05).
    const Case cases[] = {
        {"%f", 3.5, "3.500000"},
        {"%.2f", 2.675, "2.67"}, // 2.675 is stored as 2.67499999...
        {"%.0f", 2.5, "2"},
        {"%#.0f", 3.0, "3."},
        {"%10.3f|", -1.5, "    -1.500|"},
        {"%010.3f", -1.5, "-00001.500"},
        {"%+.1f", 1.0, "+1.0"},
        {"%e", 12345.678, "1.234568e+04"},
        {"%E", 0.00012, "1.200000E-04"},
        {"%.0e", 5.0, "5e+00"},
        {"%#.0e", 5.0, "5.e+00"},
        {"%g", 100000.0, "100000"},
        {"%g", 1000000.0, "1e+06"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 0.00001, "1e-05"},
        {"%g", 3.14159265, "3.14159"},
        {"%G", 1e-10, "1E-10"},
        {"%.3g", 2.0, "2"},
        {"%#.3g", 2.0, "2.00"},
        {"%g", 0.0, "0"},
        {"%g", 9.9999999, "10"},
        {"%.14g", 0.1, "0.1"},
        {"%f", -0.0, "-0.000000"},
        {"%f", 1e20, "100000000000000000000.000000"},
        {"%a", 1.0, "0x1p+0"},
        {"%F", INFINITY, "INF"},
        {"%f", -INFINITY, "-inf"},
        {"%5.1f|", NAN, "  nan|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(c.fmt, c.value), c.expected) << c.fmt;
    // 1.005f is stored just below 1.005, so two decimals round down.
    EXPECT_EQ(W(u"%.2f", 1.005f), u"1.00");
}

TEST(Format, HugeFloatBodiesGoOutWhole)
{
    // 1e300 has 301 integer digits, so %.300f yields 301 + 1 (point) + 300 characters and %f
    // yields 301 + 7; the body is not cut at any internal buffer size.
    const std::string s = N("%.300f", 1e300);
    ASSERT_EQ(s.size(), 301u + 1u + 300u);
    EXPECT_EQ(s.substr(0, 2), "10");
    EXPECT_EQ(W(u"%f", 1e300).size(), 301u + 7u);
}

TEST(Format, CharactersPercentAndPointers)
{
    // %c and %C accept either character width, and an integer argument is taken as a code point.
    EXPECT_EQ(W(u"%c%C%c", u'a', 'b', 0x00E9), u"ab\u00E9");
    EXPECT_EQ(N("%c%C", 'a', u'\u00E9'), "a\xC3\xA9");
    EXPECT_EQ(W(u"%3c|%-3c|", u'x', u'y'), u"  x|y  |");
    EXPECT_EQ(W(u"100%%"), u"100%");
    // %p prints 16 uppercase hex digits, zero-padded.
    EXPECT_EQ(W(u"%p", reinterpret_cast<void*>(0x1234ABCD)), u"000000001234ABCD");
    EXPECT_EQ(W(u"%s|%S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)),
              u"(null)|(null)");
    // bool prints as 1, and the enumerator prints as its numeric value, 11.
    EXPECT_EQ(W(u"%d %u", true, CORE_RESULT_MISMATCH), u"1 11");
}

TEST(Format, MismatchedArgumentsFormatSensiblyOrFail)
{
    // Clear meanings are honoured.
    EXPECT_EQ(W(u"%f", 2), u"2.000000");
    EXPECT_EQ(W(u"%d", 2.9), u"2");
    EXPECT_EQ(W(u"%d", -1e30), u"-2147483648"); // saturated, then 32 bits
    EXPECT_EQ(W(u"%s", u'x'), u"x");
    // No sensible meaning, a missing argument, or an unsupported conversion: the format fails and
    // the buffer is left empty and terminated.
    EXPECT_TRUE(Fails(u"%d", u"text"));
    EXPECT_TRUE(Fails(u"%s", 5));
    EXPECT_TRUE(Fails(u"%f", "text"));
    EXPECT_TRUE(Fails(u"%c", 1.5));
    EXPECT_TRUE(Fails(u"%d %d", 1));
    EXPECT_TRUE(Fails(u"%n", 1));
    EXPECT_TRUE(Fails(u"%k", 1));
    EXPECT_TRUE(Fails(u"50%"));
    EXPECT_TRUE(Fails(u"%*d", u"x", 1));
    // Absurd widths fail even in the unbounded form instead of padding gigabytes.
    std::u16string big;
    // The unbounded form returns false for these sizes and writes nothing, so big stays empty.
    EXPECT_FALSE(Core_FormatStringW(big, u"%*d", Core_MakeFormatArgs(INT32_MAX, 1)));
    EXPECT_FALSE(Core_FormatStringW(big, u"%.*f", Core_MakeFormatArgs(2000000000, 1.0)));
    EXPECT_FALSE(Core_FormatStringW(big, u"%999999d", Core_MakeFormatArgs(1)));
    EXPECT_TRUE(big.empty());
    // Extra arguments are ignored.
    EXPECT_EQ(W(u"%d", 1, 2, 3), u"1");
}

TEST(Format, BufferFormsReportFitExactly)
{
    char16_t buf[6];
    // The return value is the number of units written without the terminator. A capacity of 6 fits
    // 5 digits plus the terminator; 123456 needs 7, so it fails and buf is cleared.
    EXPECT_EQ(Core_SPrintfW(buf, 6, u"%d", 12345), 5);
    EXPECT_EQ(std::u16string(buf), u"12345");
    EXPECT_EQ(Core_SPrintfW(buf, 6, u"%d", 123456), -1);
    EXPECT_EQ(buf[0], u'\0');
    // Capacity 1 holds only the terminator, which is enough for an empty result. Capacity 0 has no
    // room even for that, and a null format always fails.
    EXPECT_EQ(Core_SPrintfW(buf, 1, u""), 0);
    EXPECT_EQ(Core_SPrintfW(buf, 0, u"x"), -1);
    EXPECT_EQ(Core_SPrintfW(buf, 6, nullptr), -1);

    char nbuf[4];
    EXPECT_EQ(Core_SPrintfA(nbuf, 4, "%s", "abc"), 3);
    EXPECT_STREQ(nbuf, "abc");
    EXPECT_EQ(Core_SPrintfA(nbuf, 4, "%s", "abcd"), -1);
    EXPECT_STREQ(nbuf, "");
}

TEST(Format, ArgumentListFormForwardsThroughVariadicWrappers)
{
    // Passing a pack through Core_MakeFormatArgs into FormatV is how a variadic wrapper hands its
    // arguments on.
    auto wrapper = [](const char16_t* fmt, const auto&... args) {
        tstring s;
        s.FormatV(fmt, Core_MakeFormatArgs(args...));
        return s;
    };
    EXPECT_EQ(wrapper(u"%s=%d", tstring(u"k"), 7), u"k=7");
    EXPECT_EQ(Core_FormatToStringW(u"%I64d", int64_t(-3)), u"-3");
    // %S in a narrow format converts the UTF-16 argument to UTF-8.
    EXPECT_EQ(Core_FormatToStringA("%S", std::u16string(u"x")), "x");
}
