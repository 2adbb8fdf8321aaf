/*
 * Pins down tstring, a char16_t text type: construction and assignment that stop at the first NUL,
 * self-assignment, appending from wide and UTF-8 narrow texts, and comparison, both exact and
 * ASCII-only case-insensitive. It also covers buffer access, printf-style formatting, number
 * texts, trimming, case change, search, replace and UTF-8 conversion. Several cases pass the
 * string's own text, or pointers into it, as arguments. Their expected results hold only if the
 * source is read before the buffer changes. Table cases report the failing row through a streamed
 * name or SCOPED_TRACE.
 */
#include "core/TString.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <unordered_set>

TEST(TString, ConstructionTakesTextUpToFirstNul)
{
    EXPECT_TRUE(tstring(static_cast<const char16_t*>(nullptr)).IsEmpty());
    // A length of 5 does not keep units past the NUL at index 2; the result is "ab".
    EXPECT_EQ(tstring(std::u16string(u"ab\0cd", 5)), u"ab");
    EXPECT_EQ(tstring(u"ab\0cd", 5).size(), 2u);
    EXPECT_EQ(tstring(3, u'x'), u"xxx");
    EXPECT_EQ(tstring("gr\xC3\xBC\xC3\x9F"), u"gr\u00FC\u00DF"); // UTF-8 narrow source
    // A narrow std::string stops at its first NUL the same way.
    EXPECT_EQ(tstring(std::string("a\0b", 3)), u"a");
    EXPECT_TRUE(tstring(static_cast<const char*>(nullptr)).IsEmpty());

    tstring s(u"abc");
    // Assignment follows the same first-NUL rule as construction, and a null pointer empties the
    // string.
    s = std::u16string(u"x\0y", 3);
    EXPECT_EQ(s, u"x");
    s = static_cast<const char16_t*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(TString, SelfAssignmentKeepsTheText)
{
    tstring s(u"hello world");
    s = s;
    EXPECT_EQ(s, u"hello world");
    // Assigning its own c_str must copy the text before replacing the buffer it points into.
    s = s.c_str();
    EXPECT_EQ(s, u"hello world");
    // The source starts 6 units into the string's own buffer and "world" must survive the
    // overwrite. The next call shrinks the string to a prefix of itself.
    s.SetString(s.c_str() + 6, 5);
    EXPECT_EQ(s, u"world");
    s.SetString(s.c_str(), 2);
    EXPECT_EQ(s, u"wo");
}

TEST(TString, AppendingAndConcatenation)
{
    tstring s(u"a");
    // Null pointers of either width append nothing.
    s += static_cast<const char16_t*>(nullptr);
    s += u"b";
    s += tstring(u"c");
    s += "\xC3\xA9"; // UTF-8
    s += static_cast<const char*>(nullptr);
    EXPECT_EQ(s, u"abc\u00E9");
    // Each operand mix of operator+ gives the same concatenation.
    EXPECT_EQ(tstring(u"x") + u"y", u"xy");
    EXPECT_EQ(u"x" + tstring(u"y"), u"xy");
    EXPECT_EQ(tstring(u"x") + tstring(u"y"), u"xy");
}

TEST(TString, ComparisonsFoldOnlyAsciiLetters)
{
    const tstring a(u"Stra\u00DFe"), b(u"STRA\u00DFE");
    // The texts differ only in ASCII case; U+00DF is identical in both, so exact comparison
    // differs while case-insensitive comparison is 0.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.CompareNoCase(b), 0);
    // A true second argument makes Equals case-insensitive.
    EXPECT_TRUE(a.Equals(b, true));
    EXPECT_FALSE(a.Equals(b, false));
    // Non-ASCII letters never fold: U+00E9 and U+00C9 stay different.
    EXPECT_NE(tstring(u"\u00E9").CompareNoCase(u"\u00C9"), 0);
    EXPECT_LT(tstring(u"abc").Compare(u"abd"), 0);
    EXPECT_GT(tstring(u"abc").Compare(u"ab"), 0);
    EXPECT_LT(tstring(u"ab").CompareNoCase(u"ABC"), 0);
    EXPECT_LT(tstring(u"Z"), tstring(u"a")); // ordinal
    // '_' (0x5F) lies between 'Z' and 'a': letters fold to lower case, so both cases sort after it.
    EXPECT_GT(tstring(u"a").CompareNoCase(u"_"), 0);
    EXPECT_GT(tstring(u"A").CompareNoCase(u"_"), 0);

    // The ordering works as a std::map key and a hash exists for std::unordered_set.
    std::map<tstring, int> m{{u"b", 2}, {u"a", 1}};
    EXPECT_EQ(m.begin()->first, u"a");
    std::unordered_set<tstring> set{u"x"};
    EXPECT_EQ(set.count(u"x"), 1u);
}

// Mixed comparisons with a plain std::u16string (either side) compare every unit; a NUL inside
// the plain string is not the end of it.
TEST(TString, MixedComparisonsWithPlainStrings)
{
    struct Case
    {
        std::u16string left;
        std::u16string right;
        bool equal;
        bool less;
    };
    // In the last row the right side has four units, a NUL among them, so "ab" is a strict prefix
    // and compares less.
    const Case cases[] = {
        {u"abc", u"abc", true, false},
        {u"abc", u"abd", false, true},
        {u"abd", u"abc", false, false},
        {u"ab", u"abc", false, true},
        {u"", u"", true, false},
        {u"Abc", u"abc", false, true}, // exact, ordinal
        {u"ab", std::u16string(u"ab\0c", 4), false, true},
    };
    for (const Case& c : cases)
    {
        // Each unit is narrowed to char, which keeps the trace readable only for ASCII texts like
        // these.
        SCOPED_TRACE(std::string(c.left.begin(), c.left.end()) + " / " + std::string(c.right.begin(), c.right.end()));
        const tstring t(c.left);
        const std::u16string& plain = c.right;
        EXPECT_EQ(t == plain, c.equal);
        EXPECT_EQ(plain == t, c.equal);
        EXPECT_EQ(t != plain, !c.equal);
        EXPECT_EQ(plain != t, !c.equal);
        EXPECT_EQ(t < plain, c.less);
        // plain < t holds exactly when the texts differ and t is not less.
        EXPECT_EQ(plain < t, !c.equal && !c.less);
    }

    // A tstring that was given a NUL through the base class keeps comparing all of it.
    tstring withNul(u"ab");
    // push_back stores the NUL as a real fourth unit, which then takes part in every comparison.
    withNul.push_back(u'\0');
    EXPECT_TRUE(withNul == std::u16string(u"ab\0", 3));
    EXPECT_FALSE(withNul == std::u16string(u"ab"));

    // Pointers: null is the empty text on either side of '<'.
    const char16_t* none = nullptr;
    EXPECT_TRUE(tstring(u"a") < u"b");
    EXPECT_TRUE(u"a" < tstring(u"b"));
    EXPECT_FALSE(tstring(u"b") < u"a");
    // Null compares as the empty text: not greater than an empty tstring, and equal to it.
    EXPECT_FALSE(tstring() < none);
    EXPECT_TRUE(none < tstring(u"a"));
    EXPECT_TRUE(tstring() == none);
}

TEST(TString, BufferAccess)
{
    tstring s;
    // ReleaseBuffer without a length takes the text up to the first NUL written, giving "hi".
    char16_t* p = s.GetBuffer(10);
    p[0] = u'h';
    p[1] = u'i';
    p[2] = 0;
    s.ReleaseBuffer();
    EXPECT_EQ(s, u"hi");
    s.GetBuffer(5)[4] = u'!';
    // An explicit length of 3 wins over anything written beyond it, such as the '!' at index 4.
    s.ReleaseBuffer(3);
    EXPECT_EQ(s.size(), 3u);
    tstring t(u"abc");
    t.reserve(40);
    // GetBuffer(-1) returns the existing storage, and afterwards the length has grown to fill the
    // 40 reserved units.
    EXPECT_EQ(t.GetBuffer(-1), t.data());
    EXPECT_GE(t.size(), 40u);
}

// A text argument is data and never turns into the error text: a formatted text longer than the
// formatting buffer (a device name of a megabyte) holds it whole. Only a failing format gives
// the error text.
TEST(TString, FormatHoldsTextsLongerThanItsBuffer)
{
    // 1 << 20 is 1048576 units.
    const tstring sMegabyte(1 << 20, u'n');
    struct SCase
    {
        const char* m_pszName;
        std::function<void(tstring&)> m_format;
        tstring m_sExpected;
    };
    // The first two rows sit on either side of 4096 units. The last two pass a text where %d wants
    // a number, which yields the fixed error text even when the text is long.
    const SCase cases[] = {
        {"Exact", [](tstring& s) { s.Format(u"%s", tstring(4096, u'x')); }, tstring(4096, u'x')},
        {"OneOver", [](tstring& s) { s.Format(u"%s", tstring(4097, u'x')); }, tstring(4097, u'x')},
        {"TextAndNumber", [](tstring& s) { s.Format(u"%s%d", tstring(4095, u'x'), 12); },
         tstring(4095, u'x') + u"12"},
        {"DeviceTile", [&](tstring& s) { s.Format(u"%s (%s)", sMegabyte, u"127.0.0.2"); },
         sMegabyte + u" (127.0.0.2)"},
        {"Appended",
         [&](tstring& s) {
             s = u"Name: ";
             s.AppendFormat(u"%s.", sMegabyte);
         },
         u"Name: " + sMegabyte + u"."},
        {"OwnTextAsArgument",
         [&](tstring& s) {
             s = sMegabyte;
             // The argument is the target itself, so its megabyte must be read before s is
             // overwritten.
             s.Format(u"[%s]", s);
         },
         u"[" + sMegabyte + u"]"},
        {"FailingFormat", [](tstring& s) { s.Format(u"%d", u"not a number"); }, u"#TSTRING FORMAT ERROR#"},
        {"FailingLongFormat", [&](tstring& s) { s.Format(u"%s%d", sMegabyte, u"not a number"); },
         u"#TSTRING FORMAT ERROR#"},
    };
    for (const SCase& c : cases)
    {
        tstring s;
        c.m_format(s);
        // Comparing sizes first, and using EXPECT_TRUE for the text, keeps a failure from printing
        // a megabyte of text.
        EXPECT_EQ(s.size(), c.m_sExpected.size()) << c.m_pszName;
        EXPECT_TRUE(s == c.m_sExpected) << c.m_pszName;
    }
}

TEST(TString, FormatMayUseItsOwnTextAsArgument)
{
    tstring s(u"abc");
    s.Format(u"[%s]", s);
    EXPECT_EQ(s, u"[abc]");
    // Used as its own format, the text has no % sign and comes back unchanged.
    s.Format(s.c_str());
    EXPECT_EQ(s, u"[abc]");
    s.AppendFormat(u"%d", 5);
    EXPECT_EQ(s, u"[abc]5");
}

TEST(TString, TypicalFormats)
{
    tstring s;
    // %S takes the narrow std::string, %I64d the 64-bit value, %hu the 16-bit value, and %ld and
    // %lu plain int and unsigned.
    s.Format(u"%s/%S/%I64d/%ld/%lu/%hu", tstring(u"w"), std::string("n"), int64_t(-9000000000LL), -1,
             4000000000u, uint16_t(65535));
    EXPECT_EQ(s, u"w/n/-9000000000/-1/4000000000/65535");
}

TEST(TString, IntegerTexts)
{
    tstring s;
    EXPECT_EQ(s.FromLong(INT32_MIN), u"-2147483648");
    EXPECT_EQ(s.FromULong(UINT32_MAX), u"4294967295");
    EXPECT_EQ(s.FromInt64(INT64_MIN), u"-9223372036854775808");
    EXPECT_EQ(s.FromUInt64(UINT64_MAX), u"18446744073709551615");
    // FromX replaces the text and AppendX extends it, each returning the string so calls chain.
    // Here -1, 2, -3 and 4 are added to the UINT64_MAX text left by the line before.
    EXPECT_EQ(s.AppendLong(-1).AppendULong(2).AppendInt64(-3).AppendUInt64(4), u"18446744073709551615-12-34");
}

TEST(TString, FloatingTextsUseGeneralFormWithoutTrailingPoint)
{
    struct Case
    {
        double value;
        const char16_t* expected;
    };
    // Doubles keep up to 14 significant digits, so 12345678901234 stays plain while
    // 123456789012345 switches to a three-digit exponent. A trailing point stays before an
    // exponent, as in 5.e-002, and is dropped otherwise.
    const Case doubles[] = {
        {100.0, u"100"},
        {0.25, u"0.25"},
        {12.0, u"12"},
        {0.5, u"0.5"},
        {-3.25, u"-3.25"},
        {0.0, u"0"},
        {0.1, u"0.1"},
        {1.0 / 3.0, u"0.33333333333333"},
        {2.0 / 3.0, u"0.66666666666667"},
        {12345678901234.0, u"12345678901234"},
        {123456789012345.0, u"1.2345678901234e+014"},
        {0.05, u"5.e-002"},
        {1e20, u"1.e+020"},
        {-1.5e-7, u"-1.5e-007"},
        {1e300, u"1.e+300"},
    };
    tstring s;
    for (const Case& c : doubles)
        EXPECT_EQ(s.FromDouble(c.value), c.expected) << c.value;
    // Floats keep 6 significant digits: 3.14159265f becomes 3.14159 and 1234567 becomes
    // 1.23457e+006.
    EXPECT_EQ(s.FromFloat(0.1f), u"0.1");
    EXPECT_EQ(s.FromFloat(3.14159265f), u"3.14159");
    EXPECT_EQ(s.FromFloat(1234567.0f), u"1.23457e+006");
    EXPECT_EQ(s.FromFloat(100.0f), u"100");
    s = u"x=";
    // 2.5 and 1.0f append as "2.5" and "1".
    EXPECT_EQ(s.AppendDouble(2.5).AppendFloat(1.0f), u"x=2.51");
}

TEST(TString, TrimRemovesBlankTabAndLineFeedOnly)
{
    tstring s(u"\r\n  ab \t\n");
    EXPECT_EQ(s.Trim(), u"\r\n  ab"); // the carriage return stops the left trim
    EXPECT_EQ(tstring(u" \t\n").Trim(), u"");
    EXPECT_EQ(tstring(u"  x  ").TrimLeft(), u"x  ");
    EXPECT_EQ(tstring(u"  x  ").TrimRight(), u"  x");
    // A carriage return is not trimmed on the right either.
    EXPECT_EQ(tstring(u"x\r").TrimRight(), u"x\r");
}

TEST(TString, CaseChangeTouchesOnlyAsciiLetters)
{
    // Only a to z and A to Z change; U+00E9, U+00C9, '[', '@' and digits stay as they are.
    EXPECT_EQ(tstring(u"aZ\u00E9\u00C9[1").MakeUpper(), u"AZ\u00E9\u00C9[1");
    EXPECT_EQ(tstring(u"aZ\u00E9\u00C9@").MakeLower(), u"az\u00E9\u00C9@");
}

TEST(TString, SearchesWithInvertedCaseFlag)
{
    const tstring s(u"abcABCabc");
    EXPECT_EQ(s.Find(u"ABC"), 3);
    // With true the search ignores case and finds the lower-case copy at 0. Without it only the
    // exact "ABC" at 3 matches.
    EXPECT_EQ(s.Find(u"ABC", true), 0);
    EXPECT_EQ(s.Find(u"xyz"), -1);
    // An empty pattern is found at 0 by the exact search but gives -1 with the flag.
    EXPECT_EQ(s.Find(u""), 0);
    EXPECT_EQ(s.Find(u"", true), -1);
    EXPECT_EQ(s.ReverseFind(u"abc"), 6);
    EXPECT_EQ(s.ReverseFind(u"ABC"), 3);
    EXPECT_EQ(s.ReverseFind(u"ABC", true), 6);
    EXPECT_TRUE(s.StartsWith(u"abc"));
    EXPECT_FALSE(s.StartsWith(u"ABC"));
    EXPECT_TRUE(s.StartsWith(u"ABC", true));
    EXPECT_TRUE(s.EndsWith(u"BC", true));
    // Wildcard matching ignores case here and must cover the whole text, so "xmlx" does not match.
    EXPECT_TRUE(tstring(u"report.XML").Matches(u"*.xml"));
    EXPECT_FALSE(tstring(u"report.xmlx").Matches(u"*.xml"));
}

TEST(TString, ReplaceNeverRescansInsertedText)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* find;
        const char16_t* repl;
        const char16_t* expected;
        int count;
    };
    // Scanning resumes after each inserted text: "aXa" gains two units and no more. "aaa" with
    // "aa" replaces only the first, non-overlapping match. An empty search text replaces nothing.
    const Case cases[] = {
        {u"aXa", u"a", u"aa", u"aaXaa", 2},
        {u"aaa", u"aa", u"b", u"ba", 1},
        {u"abc", u"", u"x", u"abc", 0},
        {u"abc", u"b", u"", u"ac", 1},
        {u"abab", u"ab", u"abab", u"abababab", 2},
        {u"xyz", u"q", u"r", u"xyz", 0},
    };
    for (const Case& c : cases)
    {
        tstring s(c.text);
        EXPECT_EQ(s.Replace(c.find, c.repl), c.count);
        EXPECT_EQ(s, c.expected);
    }
    // Search and replacement texts may point into the text itself.
    tstring s(u"a-b-b");
    // Both pointers aim into s, and "a-b-b" becomes "a" + "b-b" + "b-b". The result is correct
    // only if both texts are read before s changes.
    EXPECT_EQ(s.Replace(s.c_str() + 3, s.c_str() + 2), 2); // "-b" by "b-b"
    EXPECT_EQ(s, u"ab-bb-b");
    // s is now "ab-bb-b", so the offset-5 text is "-b", and both matches become "+".
    EXPECT_EQ(s.Replace(s.c_str() + 5, u"+"), 2); // "-b"
    EXPECT_EQ(s, u"ab+b+");
}

TEST(TString, Utf8RoundTripsIncludingNonBmp)
{
    const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // A é € 😀
    tstring s;
    // The four-byte sequence becomes a surrogate pair, and converting back gives the same bytes.
    s.FromUTF8(utf8);
    EXPECT_EQ(s, u"A\u00E9\u20AC\U0001F600");
    std::string back;
    EXPECT_TRUE(s.ToUTF8(back));
    EXPECT_EQ(back, utf8);
}

TEST(TString, ToUtf8SizesForEveryText)
{
    // A lone two-byte character and texts of three-byte characters need more than twice the
    // length in bytes; they must convert whole.
    const std::u16string texts[] = {u"\u00E9", u"\u20AC", u"\u20AC\u20AC\u20AC", u"\u65E5\u672C\u8A9E",
                                    u"\U0001F600"};
    for (const auto& t : texts)
    {
        std::string out;
        EXPECT_TRUE(tstring(t).ToUTF8(out));
        EXPECT_EQ(tstring(out), t);
    }
    std::string out = "stale";
    // An empty string returns false yet still clears the output, so "stale" does not survive.
    EXPECT_FALSE(tstring().ToUTF8(out));
    EXPECT_TRUE(out.empty());
    out.clear();
    EXPECT_TRUE(tstring(u"ab").ToUTF8(out));
    EXPECT_EQ(out, "ab");
}

TEST(TString, FromAndAppendUtf8Errors)
{
    tstring s(u"keep");
    // A length of 0 empties the string, whatever it held.
    EXPECT_TRUE(s.FromUTF8("abc", 0).IsEmpty());
    s = u"x";
    // A null source returns false in both forms.
    EXPECT_FALSE(s.AppendUTF8(nullptr, 3));
    EXPECT_FALSE(s.AppendUTF8(nullptr));
    // Length 1 takes only "y".
    EXPECT_TRUE(s.AppendUTF8("yz", 1));
    EXPECT_EQ(s, u"xy");
    // An invalid byte still returns true and becomes U+FFFD.
    EXPECT_TRUE(s.AppendUTF8("\xFF"));
    EXPECT_EQ(s, u"xy\uFFFD");
    // A narrow length of 3 still stops at the embedded NUL.
    s.FromUTF8("a\0b", 3);
    EXPECT_EQ(s, u"a");
    // A null source for AssignUTF8 leaves the string empty.
    s.AssignUTF8(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}
