/*
 * Exercises the string helpers from core/StrFunc.h: UTF-8 and UTF-16 conversion with U+FFFD
 * replacement, wildcard matching, case-aware predicates and searches, bounded copy, code-page
 * conversion, and in-place remove and insert. Most tests walk a table of cases and check both the
 * result code and the produced text, and each length-only helper is compared with the size of the
 * string the converting call actually produced. ReferenceMatch and AllStrings in the anonymous
 * namespace serve one test, which cross-checks Core_WildcardMatch against plain recursion over
 * every short pattern and text.
 */
#include "core/StrFunc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The matching rules written out as plain recursion, to check the iterative matcher against.
bool ReferenceMatch(const std::u16string& pat, size_t p, const std::u16string& text, size_t t)
{
    // An exhausted pattern matches only an exhausted text, so pattern "" against "a" is false, as
    // the table below also expects.
    if (p == pat.size())
        return t == text.size();
    // A star tries every split point from t up to and including the end, so it may take nothing:
    // "a**b" against "ab" succeeds with both stars empty. Each star multiplies the work, which
    // keeps the strings fed to this function at four characters.
    if (pat[p] == u'*')
    {
        for (size_t k = t; k <= text.size(); ++k)
            if (ReferenceMatch(pat, p + 1, text, k))
                return true;
        return false;
    }
    // Every non-star pattern character needs one text character, so "*?" against "" fails here
    // after the star takes nothing.
    if (t == text.size())
        return false;
    // A question mark takes any single character; other characters are compared after
    // Core_ToLowerAscii, so 'B' in a pattern meets 'b' in a text.
    if (pat[p] == u'?' || Core_ToLowerAscii(pat[p]) == Core_ToLowerAscii(text[t]))
        return ReferenceMatch(pat, p + 1, text, t + 1);
    return false;
}

// Appends every string over the alphabet with length 0 to maxLen, each string followed by its
// extensions in alphabet order. Four symbols with maxLen 4 give 1+4+16+64+256 = 341 strings; three
// symbols give 1+3+9+27+81 = 121.
void AllStrings(const std::u16string& alphabet, size_t maxLen, std::vector<std::u16string>& out)
{
    // A std::function is used so the lambda can call itself through the captured reference; s is
    // taken by value so each branch extends its own copy.
    std::function<void(std::u16string)> rec = [&](std::u16string s) {
        out.push_back(s);
        if (s.size() == maxLen)
            return;
        for (char16_t c : alphabet)
            rec(s + c);
    };
    rec(u"");
}
} // namespace

// An ill-formed byte sequence is replaced by U+FFFD as the table pins it. A truncated prefix that
// was valid so far gives a single replacement, as with E2 82 before 'A'. Bytes that can never
// start a sequence (C0, FE, FF) give one each. A sequence refused right after its lead byte
// (overlong E0 80, surrogate ED A0, F4 90 above U+10FFFF) gives one per byte.
TEST(StrFunc, Utf8DecodingReplacesEachInvalidSequence)
{
    struct Case
    {
        std::string in;
        std::u16string out;
    };
    // The last case builds both strings with an explicit length so the embedded NUL survives; the
    // decoder must carry it through rather than stop at it.
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\x80", u"\uFFFD"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},           // overlong three-byte
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\xE2\x82", u"\uFFFD"},                           // truncated at the end
        {"\xE2\x82"
         "A",
         u"\uFFFDA"}, // truncated before a valid character
        {"\xF0\x9F\x98"
         "\xC3\xA9",
         u"\uFFFD\u00E9"},
        {"\xFF\xFE", u"\uFFFD\uFFFD"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Core_Utf8ToUtf16(c.in), c.out) << c.in;
        // The length-only function must count the replacement characters too, since callers size
        // buffers from it before converting.
        EXPECT_EQ(Core_Utf8ToUtf16Length(c.in.data(), c.in.size()), c.out.size());
    }
}

// A high surrogate followed by a low one joins into one four-byte sequence. A lone surrogate of
// either kind, a reversed pair, or a high surrogate followed by an ordinary unit each becomes EF
// BF BD, the UTF-8 form of U+FFFD.
TEST(StrFunc, Utf16EncodingJoinsPairsAndReplacesLoneSurrogates)
{
    struct Case
    {
        std::u16string in;
        std::string out;
    };
    // U+07FF and U+0800 sit on either side of the two-byte/three-byte boundary, giving 2 + 3 = 5
    // bytes.
    const Case cases[] = {
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
        {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xD83D), u'x'}, "\xEF\xBF\xBDx"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Core_Utf16ToUtf8(c.in), c.out);
        EXPECT_EQ(Core_Utf16ToUtf8Length(c.in.data(), c.in.size()), c.out.size());
    }
}

// Matching is anchored at both ends and returns a CORE_RESULT, not a bool. So "a*" fails on "ba",
// '?' needs exactly one character ("a?c" fails on "ac"), and ASCII case is folded while é and É
// stay different.
TEST(StrFunc, WildcardMatchCases)
{
    struct Case
    {
        const char16_t* pattern;
        const char16_t* text;
        CORE_RESULT expected;
    };
    const Case cases[] = {
        {u"a*c", u"abc", CORE_RESULT_OK},
        {u"a*c", u"ac", CORE_RESULT_OK},
        {u"a*c", u"ABBC", CORE_RESULT_OK},
        {u"a?c", u"ac", CORE_RESULT_MISMATCH},
        {u"*", u"", CORE_RESULT_OK},
        {u"*?", u"", CORE_RESULT_MISMATCH},
        {u"a*", u"ba", CORE_RESULT_MISMATCH},
        {u"", u"", CORE_RESULT_OK},
        {u"", u"a", CORE_RESULT_MISMATCH},
        {u"*.txt", u"a.b.txt", CORE_RESULT_OK},
        {u"*b*", u"aaa", CORE_RESULT_MISMATCH},
        {u"a**b", u"ab", CORE_RESULT_OK},
        {u"\u00E9", u"\u00C9", CORE_RESULT_MISMATCH},
    };
    // The UTF-16 pattern and text are turned into UTF-8 only so a failure message can print them.
    for (const Case& c : cases)
        EXPECT_EQ(Core_WildcardMatch(c.pattern, c.text), c.expected)
            << std::string(Core_Utf16ToUtf8(c.pattern)) << " / " << Core_Utf16ToUtf8(c.text);
    EXPECT_EQ(Core_WildcardMatch(u"ab", u"abc", 2), CORE_RESULT_OK); // the length bounds the text
    // A null pattern or null text is refused before any matching, as is a text length of -2.
    EXPECT_EQ(Core_WildcardMatch(nullptr, u"a"), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_WildcardMatch(u"a", nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_WildcardMatch(u"a", u"a", -2), CORE_RESULT_INVALID_ARG);
}

// Every pattern over a, B, * and ? up to four characters is tried against every text over a, b and
// A up to four characters, 341 × 121 = 41,261 pairs. The mixed case makes folding part of each
// comparison. ASSERT_EQ stops at the first disagreement instead of flooding the log.
TEST(StrFunc, WildcardMatchAgreesWithTheRecursiveRules)
{
    std::vector<std::u16string> patterns, texts;
    AllStrings(u"aB*?", 4, patterns);
    AllStrings(u"abA", 4, texts);
    for (const auto& p : patterns)
        for (const auto& t : texts)
        {
            const CORE_RESULT expected = ReferenceMatch(p, 0, t, 0) ? CORE_RESULT_OK : CORE_RESULT_MISMATCH;
            ASSERT_EQ(Core_WildcardMatch(p.c_str(), t.c_str()), expected)
                << Core_Utf16ToUtf8(p) << " / " << Core_Utf16ToUtf8(t);
        }
}

TEST(StrFunc, WildcardMatchFinishesOnBacktrackingPatterns)
{
    // With naive recursion these take on the order of 10^20 steps; the matcher must answer
    // (the suite's time-out catches a regression; no timing is asserted here).
    const std::u16string text(300, u'a');
    // The text holds no 'b', so the result must be MISMATCH. A matcher that backtracks over every
    // star placement would not finish.
    const std::u16string pattern = u"*a*a*a*a*a*a*a*a*a*a*a*a*b";
    EXPECT_EQ(Core_WildcardMatch(pattern.c_str(), text.c_str()), CORE_RESULT_MISMATCH);
    // Dropping the trailing 'b' leaves a pattern ending in 'a', which the all-'a' text satisfies.
    EXPECT_EQ(Core_WildcardMatch((pattern.substr(0, pattern.size() - 1)).c_str(), text.c_str()),
              CORE_RESULT_OK);
}

TEST(StrFunc, PredicatesOnNarrowAndWideText)
{
    // Core_HasWildcards is overloaded for char16_t and char text and answers OK when a '*' or '?'
    // is present.
    EXPECT_EQ(Core_HasWildcards(u"a*"), CORE_RESULT_OK);
    EXPECT_EQ(Core_HasWildcards("a?"), CORE_RESULT_OK);
    EXPECT_EQ(Core_HasWildcards(u"abc"), CORE_RESULT_MISMATCH);
    // The cast picks the narrow overload; a bare nullptr would be ambiguous between the two
    // pointer types.
    EXPECT_EQ(Core_HasWildcards(static_cast<const char*>(nullptr)), CORE_RESULT_INVALID_ARG);

    // The third argument is the case-sensitive flag; false folds 'a'/'A' but not é/É.
    EXPECT_EQ(Core_CharEqual(u'a', u'A', false), CORE_RESULT_OK);
    EXPECT_EQ(Core_CharEqual(u'a', u'A', true), CORE_RESULT_MISMATCH);
    EXPECT_EQ(Core_CharEqual(u'\u00E9', u'\u00C9', false), CORE_RESULT_MISMATCH);

    // Core_StrEqualN compares only up to the given counts. "abc" and "abx" with counts 2 and 2 are
    // equal, while counts 3 and 2 differ even though the shared prefix agrees.
    EXPECT_EQ(Core_StrEqualN("abc", 3, "ABC", 3, false), CORE_RESULT_OK);
    EXPECT_EQ(Core_StrEqualN("abc", 3, "ABC", 3, true), CORE_RESULT_MISMATCH);
    EXPECT_EQ(Core_StrEqualN(u"abc", 2, u"abx", 2, true), CORE_RESULT_OK);
    EXPECT_EQ(Core_StrEqualN(u"abc", 3, u"ab", 2, false), CORE_RESULT_MISMATCH);

    struct Case
    {
        const char* text;
        const char* affix;
        bool cs;
        CORE_RESULT starts;
        CORE_RESULT ends;
    };
    // cs means case-sensitive. An empty affix is both a prefix and a suffix, and an affix longer
    // than the text never matches.
    const Case cases[] = {
        {"Hello", "he", false, CORE_RESULT_OK, CORE_RESULT_MISMATCH},
        {"Hello", "he", true, CORE_RESULT_MISMATCH, CORE_RESULT_MISMATCH},
        {"Hello", "LLO", false, CORE_RESULT_MISMATCH, CORE_RESULT_OK},
        {"Hi", "Hi!", true, CORE_RESULT_MISMATCH, CORE_RESULT_MISMATCH},
        {"Hi", "", true, CORE_RESULT_OK, CORE_RESULT_OK},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Core_StrStartsWith(c.text, c.affix, c.cs), c.starts) << c.text << "/" << c.affix;
        EXPECT_EQ(Core_StrEndsWith(c.text, c.affix, c.cs), c.ends) << c.text << "/" << c.affix;
        // Each narrow case is repeated on its UTF-16 form, so both overloads must give the same
        // answers.
        const std::u16string wt = Core_Utf8ToUtf16(c.text), wa = Core_Utf8ToUtf16(c.affix);
        EXPECT_EQ(Core_StrStartsWith(wt.c_str(), wa.c_str(), c.cs), c.starts);
        EXPECT_EQ(Core_StrEndsWith(wt.c_str(), wa.c_str(), c.cs), c.ends);
    }
    // A null text or a null affix is refused before any comparison.
    EXPECT_EQ(Core_StrStartsWith(u"a", nullptr, true), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_StrEndsWith(nullptr, "a", true), CORE_RESULT_INVALID_ARG);
}

TEST(StrFunc, Searches)
{
    size_t pos = 99;
    // With an empty needle the answer depends on the flag: OK at position 0 when case-sensitive,
    // MISMATCH when not.
    EXPECT_EQ(Core_StrFind(u"abc", u"", &pos, true), CORE_RESULT_OK);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(Core_StrFind(u"abc", u"", &pos, false), CORE_RESULT_MISMATCH);
    EXPECT_EQ(Core_StrFind(u"", u"a", &pos, false), CORE_RESULT_MISMATCH);
    // Case-insensitively "AB" at 2 is found first; case-sensitively the search passes it and finds
    // "ab" at 5.
    EXPECT_EQ(Core_StrFind("xxABcab", "ab", &pos, false), CORE_RESULT_OK);
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(Core_StrFind("xxABcab", "ab", &pos, true), CORE_RESULT_OK);
    EXPECT_EQ(pos, 5u);
    pos = 7;
    EXPECT_EQ(Core_StrFind(u"abc", u"x", &pos, true), CORE_RESULT_MISMATCH);
    EXPECT_EQ(pos, 0u); // reset before the search
    EXPECT_EQ(Core_StrFind(u"abc", nullptr, &pos, true), CORE_RESULT_INVALID_ARG);

    // The fourth argument is a search length: only the first n characters are searched, from the
    // back, and -1 means the whole string. With 4 the window "abca" holds "ab" only at 0, -1 finds
    // the last one at 3, and windows of 0 or 1 are too short.
    EXPECT_EQ(Core_StrReverseFind(u"abcab", u"ab", &pos, 4, true), CORE_RESULT_OK);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(Core_StrReverseFind(u"abcab", u"ab", &pos, -1, true), CORE_RESULT_OK);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(Core_StrReverseFind("abcAB", "ab", &pos, -1, false), CORE_RESULT_OK);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(Core_StrReverseFind(u"abcab", u"ab", &pos, 0, true), CORE_RESULT_MISMATCH);
    EXPECT_EQ(Core_StrReverseFind(u"abcab", u"ab", &pos, 1, true), CORE_RESULT_MISMATCH);
    // Unlike the forward case-sensitive search, an empty needle is a MISMATCH here.
    EXPECT_EQ(Core_StrReverseFind(u"abcab", u"", &pos, -1, true), CORE_RESULT_MISMATCH);

    EXPECT_EQ(Core_StrFindChar(u"abcb", u'b', &pos, true), CORE_RESULT_OK);
    EXPECT_EQ(pos, 1u);
    // Searching for the NUL character finds the terminator itself, at index 3, the string's
    // length.
    EXPECT_EQ(Core_StrFindChar(u"abc", u'\0', &pos, true), CORE_RESULT_OK);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(Core_StrFindChar("aBc", 'b', &pos, false), CORE_RESULT_OK);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(Core_StrFindChar("", 'b', &pos, false), CORE_RESULT_MISMATCH);
    // With -1 the last 'b' in the whole string, at 3, is found case-insensitively; with length 3
    // only "abc" is searched, giving 1; with 0 nothing is searched.
    EXPECT_EQ(Core_StrReverseFindChar(u"abcb", u'B', &pos, -1, false), CORE_RESULT_OK);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(Core_StrReverseFindChar(u"abcb", u'b', &pos, 3, true), CORE_RESULT_OK);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(Core_StrReverseFindChar(u"abcb", u'b', &pos, 0, true), CORE_RESULT_MISMATCH);
}

TEST(StrFunc, ReverseSearchesStopAtTheTerminator)
{
    // Data after the terminator must never be seen, whatever search length the caller passes.
    const char16_t wide[] = u"abc\0ab";
    const char narrow[] = "abc\0ab";
    size_t pos = 99;
    // Length 6 reaches past the NUL at index 3 into the second "ab", yet the answer is the "ab" at
    // 0.
    EXPECT_EQ(Core_StrReverseFind(wide, u"ab", &pos, 6, true), CORE_RESULT_OK);
    EXPECT_EQ(pos, 0u);
    // A length of 100 is longer than the array itself; the search still stops at the terminator.
    EXPECT_EQ(Core_StrReverseFind(narrow, "AB", &pos, 100, false), CORE_RESULT_OK);
    EXPECT_EQ(pos, 0u);
    // 'c' at 2 is the last character before the terminator, not a match in the hidden tail.
    EXPECT_EQ(Core_StrReverseFind(wide, u"c", &pos, 6, true), CORE_RESULT_OK);
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(Core_StrReverseFindChar(wide, u'b', &pos, 6, true), CORE_RESULT_OK);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(Core_StrReverseFindChar(narrow, 'B', &pos, 6, false), CORE_RESULT_OK);
    EXPECT_EQ(pos, 1u);
    const char16_t shortText[] = u"x\0ab";
    // Only "x" comes before the terminator, so the "ab" stored after it must not be found.
    EXPECT_EQ(Core_StrReverseFind(shortText, u"ab", &pos, 4, true), CORE_RESULT_MISMATCH);
}

TEST(StrFunc, BoundedCopy)
{
    char16_t buf[4];
    size_t n = 99;
    // Capacity 4 holds three characters plus the terminator. "abcd" is cut to "abc",
    // BUFFER_TOO_SMALL is returned, and n still reports the 3 characters copied.
    EXPECT_EQ(Core_StrCopy(buf, 4, u"abcd", -1, &n), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::u16string(buf), u"abc");
    EXPECT_EQ(n, 3u);
    // A count of 2 copies only "ab", and that fits.
    EXPECT_EQ(Core_StrCopy(buf, 4, u"abcd", 2, &n), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"ab");
    EXPECT_EQ(n, 2u);
    // Three characters plus the terminator exactly fill capacity 4.
    EXPECT_EQ(Core_StrCopy(buf, 4, u"abc", 3, &n), CORE_RESULT_OK);
    EXPECT_EQ(Core_StrCopy(buf, 4, u"x", 10, &n), CORE_RESULT_OK); // never past the source's end
    EXPECT_EQ(n, 1u);
    // A zero capacity, a null destination or a null source is refused.
    EXPECT_EQ(Core_StrCopy(buf, 0, u"x"), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_StrCopy(nullptr, 4, u"x"), CORE_RESULT_INVALID_ARG);
    // The cast selects the char16_t overload for the null source.
    EXPECT_EQ(Core_StrCopy(buf, 4, static_cast<const char16_t*>(nullptr)), CORE_RESULT_INVALID_ARG);
    char nb[2];
    // Capacity 1 has room only for the terminator, so "ab" is too small, but the buffer is still
    // terminated.
    EXPECT_EQ(Core_StrCopy(nb, 1, "ab"), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(nb[0], '\0');
}

TEST(StrFunc, WideToMultiByte)
{
    char buf[8];
    size_t n = 99;
    buf[0] = 'x';
    // Capacity 1 suffices for an empty source: the buffer is set to '\0' and n is 0.
    EXPECT_EQ(Core_WideToMultiByte(buf, 1, u"", -1, &n, CORE_CP_UTF8), CORE_RESULT_OK);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(n, 0u);
    // "a" needs two bytes with its terminator, one more than the capacity.
    EXPECT_EQ(Core_WideToMultiByte(buf, 1, u"a", -1, &n, CORE_CP_UTF8), CORE_RESULT_BUFFER_TOO_SMALL);
    // The euro sign encodes to three UTF-8 bytes, so n is 1 + 3 = 4 and five bytes are used with
    // the terminator.
    EXPECT_EQ(Core_WideToMultiByte(buf, 8, u"a\u20AC", -1, &n, CORE_CP_UTF8), CORE_RESULT_OK);
    EXPECT_STREQ(buf, "a\xE2\x82\xAC");
    EXPECT_EQ(n, 4u);
    // Room for 4 bytes only: nothing is written rather than a cut character.
    EXPECT_EQ(Core_WideToMultiByte(buf, 5, u"ab\u20AC", -1, &n, CORE_CP_UTF8), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(n, 0u);
    // A source length of 2 limits conversion to "ab" of "abcdef".
    EXPECT_EQ(Core_WideToMultiByte(buf, 8, u"abcdef", 2, &n, CORE_CP_ACP), CORE_RESULT_OK);
    EXPECT_STREQ(buf, "ab");
    // In CORE_CP_1252 the euro becomes byte 0x80 and é becomes 0xE9; U+4E00 has no byte there and
    // becomes '?'.
    EXPECT_EQ(Core_WideToMultiByte(buf, 8, u"\u20AC\u00E9\u4E00", -1, &n, CORE_CP_1252), CORE_RESULT_OK);
    EXPECT_STREQ(buf, "\x80\xE9?");
    // In CORE_CP_LATIN1 é keeps 0xE9, but the euro has no byte and becomes '?'.
    EXPECT_EQ(Core_WideToMultiByte(buf, 8, u"\u20AC\u00E9", -1, &n, CORE_CP_LATIN1), CORE_RESULT_OK);
    EXPECT_STREQ(buf, "?\xE9");
    // A null destination or a zero capacity is refused.
    EXPECT_EQ(Core_WideToMultiByte(nullptr, 8, u"a", -1, &n, CORE_CP_UTF8), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_WideToMultiByte(buf, 0, u"a", -1, &n, CORE_CP_UTF8), CORE_RESULT_INVALID_ARG);
}

TEST(StrFunc, MultiByteToWide)
{
    char16_t buf[8];
    size_t n = 99;
    // An empty source fits capacity 1, giving just the terminator and n = 0.
    EXPECT_EQ(Core_MultiByteToWide(buf, 1, "", -1, &n, CORE_CP_UTF8), CORE_RESULT_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(Core_MultiByteToWide(buf, 1, "a", -1, &n, CORE_CP_UTF8), CORE_RESULT_BUFFER_TOO_SMALL);
    // A four-byte UTF-8 character becomes a surrogate pair: capacity 3 holds both units plus the
    // terminator, and n is 2.
    EXPECT_EQ(Core_MultiByteToWide(buf, 3, "\xF0\x9F\x98\x80", -1, &n, CORE_CP_UTF8), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"\U0001F600");
    EXPECT_EQ(n, 2u);
    // Capacity 2 cannot hold both halves and the terminator. No half pair is left behind: buf[0]
    // is the terminator.
    EXPECT_EQ(Core_MultiByteToWide(buf, 2, "\xF0\x9F\x98\x80", -1, &n, CORE_CP_UTF8),
              CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(buf[0], u'\0');
    // In CORE_CP_1252 byte 0x80 maps to the euro, 0x81 passes through as U+0081, and 0xE9 becomes
    // é.
    EXPECT_EQ(Core_MultiByteToWide(buf, 8, "\x80\x81\xE9", -1, &n, CORE_CP_1252), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"\u20AC\u0081\u00E9");
    // CORE_CP_LATIN1 maps each byte to the code point of the same value.
    EXPECT_EQ(Core_MultiByteToWide(buf, 8, "\x80", -1, &n, CORE_CP_LATIN1), CORE_RESULT_OK);
    EXPECT_EQ(buf[0], u'\u0080');
}

// Argument order as used here: destination, capacity, source, source length, &n, target code page,
// then source code page.
TEST(StrFunc, ConvertCodePage)
{
    char buf[8];
    size_t n = 99;
    EXPECT_EQ(Core_ConvertCodePage(buf, 8, "abc", -1, &n, CORE_CP_UTF8, CORE_CP_UTF8), CORE_RESULT_OK);
    EXPECT_STREQ(buf, "abc");
    // With capacity 3 the result is cut to "ab" and terminated; each character is one byte, so no
    // character is split.
    EXPECT_EQ(Core_ConvertCodePage(buf, 3, "abc", -1, &n, CORE_CP_UTF8, CORE_CP_UTF8),
              CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_STREQ(buf, "ab");
    // The CORE_CP_1252 byte 0x80 becomes the three-byte UTF-8 euro, so "\x80a" gives n = 4.
    EXPECT_EQ(Core_ConvertCodePage(buf, 8,
                                   "\x80"
                                   "a",
                                   -1, &n, CORE_CP_UTF8, CORE_CP_1252),
              CORE_RESULT_OK);
    EXPECT_STREQ(buf, "\xE2\x82\xAC"
                      "a");
    EXPECT_EQ(n, 4u);
    // A source length of 0 gives an empty, terminated result and OK.
    EXPECT_EQ(Core_ConvertCodePage(buf, 8, "abc", 0, &n, CORE_CP_1252, CORE_CP_UTF8), CORE_RESULT_OK);
    EXPECT_STREQ(buf, "");

    // Texts of more than 128 bytes are decoded into a buffer from the heap.
    std::string latin(300, '\xE9');
    // 300 bytes of 0xE9 become 300 é, two UTF-8 bytes each: 600 bytes plus the terminator fit in
    // 700.
    std::vector<char> big(700);
    EXPECT_EQ(Core_ConvertCodePage(big.data(), big.size(), latin.c_str(), -1, &n, CORE_CP_UTF8, CORE_CP_1252),
              CORE_RESULT_OK);
    EXPECT_EQ(n, 600u);
    EXPECT_EQ(Core_Utf8ToUtf16(std::string(big.data(), n)), std::u16string(300, u'\u00E9'));
    // At capacity 600 the terminator has no room, so the same text is too small.
    EXPECT_EQ(Core_ConvertCodePage(big.data(), 600, latin.c_str(), 300, &n, CORE_CP_UTF8, CORE_CP_1252),
              CORE_RESULT_BUFFER_TOO_SMALL);
    // A null destination is refused.
    EXPECT_EQ(Core_ConvertCodePage(nullptr, 8, "a", -1, &n, CORE_CP_UTF8, CORE_CP_1252),
              CORE_RESULT_INVALID_ARG);
}

// The string is replaced, not appended to: "old" disappears, and the size is exactly the converted
// bytes with no stored terminator.
TEST(StrFunc, WideToMultiByteStringHoldsExactlyTheConvertedBytes)
{
    std::string s = "old";
    // The euro takes 3 bytes, U+1F600 takes 4 from its surrogate pair, and x takes 1, so 8 bytes.
    EXPECT_EQ(Core_WideToMultiByteString(s, u"\u20AC\U0001F600x", -1, CORE_CP_UTF8), CORE_RESULT_OK);
    EXPECT_EQ(s, "\xE2\x82\xAC\xF0\x9F\x98\x80x");
    // A source length of 2 converts only "ab" of "abc".
    EXPECT_EQ(Core_WideToMultiByteString(s, u"abc", 2, CORE_CP_1252), CORE_RESULT_OK);
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(Core_WideToMultiByteString(s, u"", -1, CORE_CP_UTF8), CORE_RESULT_OK);
    EXPECT_EQ(s, "");
    // A null source is refused.
    EXPECT_EQ(Core_WideToMultiByteString(s, nullptr, -1, CORE_CP_UTF8), CORE_RESULT_INVALID_ARG);
}

TEST(StrFunc, RemoveN)
{
    struct Case
    {
        size_t index, count;
        CORE_RESULT result;
        const char16_t* after;
    };
    // An index may equal the length 6 only with count 0. Index 7, or a range past the end such as
    // 4 + 3 > 6, is CORE_RESULT_OUF_OF_BOUNDS and leaves the text unchanged.
    const Case cases[] = {
        {0, 0, CORE_RESULT_OK, u"abcdef"},
        {7, 0, CORE_RESULT_OUF_OF_BOUNDS, u"abcdef"},
        {6, 0, CORE_RESULT_OK, u"abcdef"},
        {2, 0, CORE_RESULT_OK, u"abcdef"},
        {4, 3, CORE_RESULT_OUF_OF_BOUNDS, u"abcdef"},
        {4, 2, CORE_RESULT_OK, u"abcd"},
        {1, 2, CORE_RESULT_OK, u"adef"},
        {0, 6, CORE_RESULT_OK, u""},
    };
    for (const Case& c : cases)
    {
        char16_t buf[10] = u"abcdef";
        // 6 is the length of "abcdef" here; the buffer itself has room for 10.
        EXPECT_EQ(Core_StrRemoveN(buf, 6, c.index, c.count), c.result) << c.index << "," << c.count;
        EXPECT_EQ(std::u16string(buf), c.after) << c.index << "," << c.count;
    }
    char16_t buf[10] = u"abcdef";
    // Core_StrRemove needs no length argument; it removes the one character at index 1.
    EXPECT_EQ(Core_StrRemove(buf, 1, 1), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"acdef");
    // A null buffer is refused.
    EXPECT_EQ(Core_StrRemove(nullptr, 0, 0), CORE_RESULT_INVALID_ARG);
}

TEST(StrFunc, InsertNRefusesWhatDoesNotFit)
{
    // Inserting five characters into eight needs 8 + 5 + 1 = 14 units against a capacity of 10. So
    // every index from 0 to 8 is refused, and the buffer must be left whole.
    for (size_t index = 0; index <= 8; ++index)
    {
        char16_t buf[10] = u"abcdefgh";
        EXPECT_EQ(Core_StrInsertN(buf, 10, index, u"12345", 5), CORE_RESULT_BUFFER_TOO_SMALL);
        EXPECT_EQ(std::u16string(buf), u"abcdefgh");
    }
    char16_t buf[10] = u"abcdefgh";
    // Index 9 lies past the end of the eight-character text.
    EXPECT_EQ(Core_StrInsertN(buf, 10, 9, u"1", 1), CORE_RESULT_OUF_OF_BOUNDS);
    EXPECT_EQ(Core_StrInsertN(buf, 10, 8, u"1", 1), CORE_RESULT_OK); // exactly fills the buffer
    EXPECT_EQ(std::u16string(buf), u"abcdefgh1");
    // A count of 0 inserts nothing and succeeds.
    EXPECT_EQ(Core_StrInsertN(buf, 10, 0, u"1", 0), CORE_RESULT_OK);
    // A zero capacity or a null source is refused.
    EXPECT_EQ(Core_StrInsertN(buf, 0, 0, u"1", 1), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_StrInsertN(buf, 10, 0, nullptr, 1), CORE_RESULT_INVALID_ARG);
    char16_t small[10] = u"ad";
    // Core_StrInsert reads the source up to its terminator, here "bc" placed at index 1.
    EXPECT_EQ(Core_StrInsert(small, 10, 1, u"bc"), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(small), u"abcd");
}

TEST(StrFunc, InsertNFromTheSameBuffer)
{
    struct Case
    {
        size_t srcOffset, count, index;
        const char16_t* expected;
    };
    // Each expected string inserts the slice as it stood before the call, even when the tail shift
    // moves it. For example, offset 2, count 4 is "cdef"; placed at 4 it gives "abcd" + "cdef" +
    // "ef".
    const Case cases[] = {
        {1, 3, 0, u"bcdabcdef"}, // source moves with the tail
        {0, 3, 3, u"abcabcdef"}, // source before the insertion point
        {2, 4, 4, u"abcdcdefef"},
        {4, 2, 5, u"abcdeeff"}, // source straddles the insertion point
    };
    for (const Case& c : cases)
    {
        char16_t buf[20] = u"abcdef";
        EXPECT_EQ(Core_StrInsertN(buf, 20, c.index, buf + c.srcOffset, c.count), CORE_RESULT_OK);
        EXPECT_EQ(std::u16string(buf), c.expected) << c.srcOffset << "," << c.count << "," << c.index;
    }
}

TEST(StrFunc, CompareNoCaseFoldsAsciiOnly)
{
    // Only ASCII case is folded: "ABC" equals "abc", a longer string with an equal prefix compares
    // greater, é and É differ, and a null string compares below "".
    EXPECT_EQ(Core_StrCompareNoCase(u"ABC", u"abc"), 0);
    EXPECT_LT(Core_StrCompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(Core_StrCompareNoCase("abcd", "ABC"), 0);
    EXPECT_NE(Core_StrCompareNoCase(u"\u00E9", u"\u00C9"), 0);
    EXPECT_LT(Core_StrCompareNoCase(static_cast<const char*>(nullptr), ""), 0);
}
