#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "core/CombiningMarks.h"
#include "core/TestRepeat.h"

namespace
{
const std::u16string ACUTE = u"\u0301";
// U+1D167 MUSICAL SYMBOL COMBINING TREMOLO-1: a mark outside the basic plane.
const std::u16string TREMOLO = u"\U0001D167";
const std::u16string ZWJ = u"\u200D";
const std::u16string ZWNJ = u"\u200C";
const std::u16string WORD_JOINER = u"\u2060";
// U+E0020 TAG SPACE: a format character outside the basic plane.
const std::u16string TAG_SPACE = u"\U000E0020";
} // namespace

// Each base keeps at most 30 marks, counted from the base; a mark beyond is left out, pairs
// stay whole, marks before any base are bounded as if they had one, and whatever is no mark
// (a letter, a blank, a line break, a lone surrogate) starts counting again.
TEST(CombiningMarks, BoundsTheMarksEachBaseCarries)
{
    struct SCase
    {
        const char* m_pszCase;
        std::u16string m_sText;
        std::u16string m_sBounded;
    } cases[] = {
        {"no marks", u"Tank 3 level", u"Tank 3 level"},
        {"empty", u"", u""},
        {"30 marks", u"a" + Test_Repeat(ACUTE, 30), u"a" + Test_Repeat(ACUTE, 30)},
        {"31 marks", u"a" + Test_Repeat(ACUTE, 31), u"a" + Test_Repeat(ACUTE, 30)},
        {"32000 marks", u"a" + Test_Repeat(ACUTE, 32000) + u"b", u"a" + Test_Repeat(ACUTE, 30) + u"b"},
        {"several bases", u"x" + Test_Repeat(ACUTE, 40) + u"y" + Test_Repeat(ACUTE, 2) + u" " + Test_Repeat(ACUTE, 31),
         u"x" + Test_Repeat(ACUTE, 30) + u"y" + Test_Repeat(ACUTE, 2) + u" " + Test_Repeat(ACUTE, 30)},
        {"line break is a base", u"a" + Test_Repeat(ACUTE, 31) + u"\n" + Test_Repeat(ACUTE, 31),
         u"a" + Test_Repeat(ACUTE, 30) + u"\n" + Test_Repeat(ACUTE, 30)},
        {"marks with no base", Test_Repeat(ACUTE, 100) + u"a", Test_Repeat(ACUTE, 30) + u"a"},
        {"surrogate-pair marks", u"e" + Test_Repeat(TREMOLO, 35) + u"f", u"e" + Test_Repeat(TREMOLO, 30) + u"f"},
        {"mixed marks", u"e" + Test_Repeat(ACUTE + TREMOLO, 20), u"e" + Test_Repeat(ACUTE + TREMOLO, 15)},
        {"pair base", u"\U0001F6E2" + Test_Repeat(ACUTE, 31), u"\U0001F6E2" + Test_Repeat(ACUTE, 30)},
        {"lone surrogate base", Test_Repeat(ACUTE, 30) + u"\xD800" + Test_Repeat(ACUTE, 31),
         Test_Repeat(ACUTE, 30) + u"\xD800" + Test_Repeat(ACUTE, 30)},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszCase);
        const std::u16string sBounded = Core_BoundCombiningMarks(c.m_sText.data(), c.m_sText.size());
        EXPECT_EQ(sBounded.size(), c.m_sBounded.size());
        EXPECT_TRUE(sBounded == c.m_sBounded);
    }
    EXPECT_TRUE(Core_BoundCombiningMarks(nullptr, 5).empty());
    EXPECT_EQ(Core_BoundCombiningMarks(u"a\u0301\u0301\u0301", 4, 0), u"a");
}

// Invisible format characters keep a run of marks on its letter for the shaper, so they count
// with the marks and start no base of their own: "A" and 32,000 accents with a word joiner after
// every 30 is one letter with 30 things on it, whatever joiner or format character it is, and
// the text after the run stays.
TEST(CombiningMarks, FormatCharactersBetweenMarksCountWithThem)
{
    const std::u16string sThirty = Test_Repeat(ACUTE, 30);
    struct SCase
    {
        const char* m_pszCase;
        std::u16string m_sBetween; // after every 30 marks
    } cases[] = {
        {"word joiner", WORD_JOINER},
        {"zero-width joiner", ZWJ},
        {"zero-width non-joiner", ZWNJ},
        {"zero-width space", u"\u200B"},
        {"byte order mark", u"\uFEFF"},
        {"soft hyphen", u"\u00AD"},
        {"left-to-right mark", u"\u200E"},
        {"directional isolate", u"\u2066"},
        {"unassigned ignorable", u"\u2065"},
        {"tag outside the basic plane", TAG_SPACE},
        {"two of them", ZWJ + WORD_JOINER},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszCase);
        const std::u16string sText = u"A" + Test_Repeat(sThirty + c.m_sBetween, 32000 / 30) + u" of 1";
        const std::u16string sBounded = Core_BoundCombiningMarks(sText.data(), sText.size());
        EXPECT_EQ(sBounded.size(), 36u);
        EXPECT_TRUE(sBounded == u"A" + sThirty + u" of 1");
    }
    // Marks and format characters share the bound; what is left out is what comes last.
    const std::u16string sMixed = u"a" + Test_Repeat(ACUTE, 20) + ZWJ + Test_Repeat(ACUTE, 20) + u"b";
    EXPECT_TRUE(Core_BoundCombiningMarks(sMixed.data(), sMixed.size()) ==
                u"a" + Test_Repeat(ACUTE, 20) + ZWJ + Test_Repeat(ACUTE, 9) + u"b");
    const std::u16string sTags = u"x" + Test_Repeat(TAG_SPACE, 31) + u"y";
    EXPECT_TRUE(Core_BoundCombiningMarks(sTags.data(), sTags.size()) == u"x" + Test_Repeat(TAG_SPACE, 30) + u"y");
    for (uint32_t c : {0x0301u, 0x200Du, 0x2060u, 0xFEFFu, 0x2065u, 0xFE0Fu, 0xE0020u, 0xE01EFu})
        EXPECT_TRUE(Core_ExtendsCluster(c)) << std::hex << c;
    // Letters, blanks and visible symbols are no part of what rides on a letter.
    for (uint32_t c : {uint32_t(u'a'), uint32_t(u' '), uint32_t(0x1100), uint32_t(0x3164), uint32_t(0x1F468),
                       uint32_t(0x1F1E9), uint32_t(0x1F3FD), uint32_t(0x2028)})
        EXPECT_FALSE(Core_ExtendsCluster(c)) << std::hex << c;
}

// What real scripts and emoji carry on one character is far below the bound: these are laid
// out exactly as they are.
TEST(CombiningMarks, RealTextIsLaidOutAsItIs)
{
    const char16_t* const texts[] = {
        // an emoji family; a kiss with skin tones; two flags; a flag spelt in tags
        u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
        u"\U0001F469\U0001F3FB\u200D\u2764\uFE0F\u200D\U0001F48B\u200D\U0001F468\U0001F3FC",
        u"\U0001F1E9\U0001F1EA \U0001F1EB\U0001F1F7",
        u"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",
        // a skin tone, a keycap, a variation selector
        u"\U0001F44D\U0001F3FD 1\uFE0F\u20E3 \u2764\uFE0F",
        // Hangul syllables and jamo; Devanagari conjuncts, one with a joiner; a Malayalam chillu
        // and a non-joiner; Arabic with harakat; Thai; a Tibetan stack
        u"\uD55C\uAD6D\uC5B4 \u1112\u1161\u11AB\u1100\u116E\u11A8",
        u"\u0915\u094D\u0937 \u0915\u094D\u200D\u0937 \u0936\u094D\u0930\u0940",
        u"\u0D28\u0D4D\u200D \u0D15\u0D4D\u200C\u0D15",
        u"\u0628\u0651\u064E \u0645\u0650\u0646\u0652",
        u"\u0E19\u0E49\u0E33 \u0F56\u0F66\u0F92\u0FB2\u0F74\u0F56\u0F66",
        // a soft hyphen, direction embedding and marks
        u"Ereignis\u00ADprotokoll \u202BRTL\u202C \u200F",
    };
    for (size_t i = 0; i < std::size(texts); ++i)
    {
        const std::u16string s(texts[i]);
        EXPECT_TRUE(Core_BoundCombiningMarks(s.data(), s.size()) == s) << "text " << i;
    }
}

// A text cut to a length for laying out loses the excess on its letters first, so a long run
// of marks never pushes out what follows it ("1 of 1" with 1,000 marks on the "of" keeps " of 1"),
// then its end, never half a pair.
TEST(CombiningMarks, ACutKeepsTheTextAfterARunOfMarks)
{
    struct SCase
    {
        const char* m_pszCase;
        std::u16string m_sText;
        size_t m_nMax;
        std::u16string m_sCut;
    } cases[] = {
        {"short", u"1 of 1", 255, u"1 of 1"},
        {"plain cut", u"abcdef", 4, u"abcd"},
        {"marks before the word", u"1 " + Test_Repeat(ACUTE, 1000) + u"of 1", 255,
         u"1 " + Test_Repeat(ACUTE, 30) + u"of 1"},
        {"joined marks before the word", u"1 " + Test_Repeat(Test_Repeat(ACUTE, 30) + WORD_JOINER, 40) + u"of 1", 255,
         u"1 " + Test_Repeat(ACUTE, 30) + u"of 1"},
        {"cut after the bound", u"a" + Test_Repeat(ACUTE, 100) + u"bcdef", 33, u"a" + Test_Repeat(ACUTE, 30) + u"bc"},
        {"pair at the cut", u"ab\U0001F6E2", 3, u"ab"},
        {"nothing", u"abc", 0, u""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszCase);
        std::u16string s = c.m_sText;
        Core_CutForLayout(s, c.m_nMax);
        EXPECT_TRUE(s == c.m_sCut) << s.size();
    }
}

// On a grid of characters a letter takes one column with all it carries; marks and format
// characters take none, before the first letter too; a surrogate pair, an unpaired surrogate, a
// blank and a control character take one. A cut to k columns keeps the marks of the last letter
// and never splits a pair.
TEST(CombiningMarks, ColumnsOfAText)
{
    struct SCase
    {
        const char* m_pszCase;
        std::u16string m_sText;
        size_t m_nColumns;
        size_t m_nCut;            // cut to this many columns ...
        std::u16string m_sCut;    // ... gives this
    } cases[] = {
        {"empty", u"", 0, 3, u""},
        {"plain", u"Tank 3", 6, 4, u"Tank"},
        {"decomposed", u"U\u0308bergabe", 8, 1, u"U\u0308"},
        {"precomposed", u"\u00DCbergabe", 8, 1, u"\u00DC"},
        {"two marks", u"Nhie\u0323\u0302t", 5, 4, u"Nhie\u0323\u0302"},
        {"marks past the bound", u"A" + Test_Repeat(ACUTE, 300) + u" tail", 6, 2, u"A" + Test_Repeat(ACUTE, 300) + u" "},
        {"joined marks", u"A" + Test_Repeat(ACUTE + ZWJ, 20) + WORD_JOINER + u"b", 2, 1,
         u"A" + Test_Repeat(ACUTE + ZWJ, 20) + WORD_JOINER},
        {"format characters", u"a\u200Bb\u00AD\uFEFF\u200Ec" + TAG_SPACE, 3, 2, u"a\u200Bb\u00AD\uFEFF\u200E"},
        {"marks before the first letter", ACUTE + ZWJ + u"ab", 2, 0, ACUTE + ZWJ},
        {"only marks", Test_Repeat(ACUTE, 5), 0, 1, Test_Repeat(ACUTE, 5)},
        {"pairs", u"\U0001F6E2\U00020B9F" + TREMOLO + u"x", 3, 2, u"\U0001F6E2\U00020B9F" + TREMOLO},
        {"unpaired surrogates", u"\xD800" + ACUTE + u"\xDC00x", 3, 1, u"\xD800" + ACUTE},
        {"controls and blanks", u"a\tb\r\n ", 6, 3, u"a\tb"},
        {"wide letters", u"\u4E2D\u6587\uAC00", 3, 2, u"\u4E2D\u6587"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszCase);
        EXPECT_EQ(Core_CountColumns(c.m_sText.data(), c.m_sText.size()), c.m_nColumns);
        const size_t nCut = Core_ColumnOffset(c.m_sText.data(), c.m_sText.size(), c.m_nCut);
        EXPECT_TRUE(c.m_sText.substr(0, nCut) == c.m_sCut) << nCut;
        // Past the last column: the whole text.
        EXPECT_EQ(Core_ColumnOffset(c.m_sText.data(), c.m_sText.size(), c.m_nColumns), c.m_sText.size());
    }
    // Only the given units count: a pair cut in half by the count is an unpaired surrogate.
    const std::u16string sPair = u"a\U0001F6E2";
    EXPECT_EQ(Core_CountColumns(sPair.data(), 2), 2u);
    EXPECT_EQ(Core_ColumnOffset(sPair.data(), 2, 1), 1u);
    EXPECT_EQ(Core_CountColumns(nullptr, 4), 0u);
    EXPECT_EQ(Core_ColumnOffset(nullptr, 4, 1), 0u);
}
