#include <gtest/gtest.h>

#include <string>

#include "core/CombiningMarks.h"

namespace
{
std::u16string Repeat(const std::u16string& s, size_t n)
{
    std::u16string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

const std::u16string ACUTE = u"\u0301";
// U+1D167 MUSICAL SYMBOL COMBINING TREMOLO-1: a mark outside the basic plane.
const std::u16string TREMOLO = u"\U0001D167";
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
        {"30 marks", u"a" + Repeat(ACUTE, 30), u"a" + Repeat(ACUTE, 30)},
        {"31 marks", u"a" + Repeat(ACUTE, 31), u"a" + Repeat(ACUTE, 30)},
        {"32000 marks", u"a" + Repeat(ACUTE, 32000) + u"b", u"a" + Repeat(ACUTE, 30) + u"b"},
        {"several bases", u"x" + Repeat(ACUTE, 40) + u"y" + Repeat(ACUTE, 2) + u" " + Repeat(ACUTE, 31),
         u"x" + Repeat(ACUTE, 30) + u"y" + Repeat(ACUTE, 2) + u" " + Repeat(ACUTE, 30)},
        {"line break is a base", u"a" + Repeat(ACUTE, 31) + u"\n" + Repeat(ACUTE, 31),
         u"a" + Repeat(ACUTE, 30) + u"\n" + Repeat(ACUTE, 30)},
        {"marks with no base", Repeat(ACUTE, 100) + u"a", Repeat(ACUTE, 30) + u"a"},
        {"surrogate-pair marks", u"e" + Repeat(TREMOLO, 35) + u"f", u"e" + Repeat(TREMOLO, 30) + u"f"},
        {"mixed marks", u"e" + Repeat(ACUTE + TREMOLO, 20), u"e" + Repeat(ACUTE + TREMOLO, 15)},
        {"pair base", u"\U0001F6E2" + Repeat(ACUTE, 31), u"\U0001F6E2" + Repeat(ACUTE, 30)},
        {"lone surrogate base", Repeat(ACUTE, 30) + u"\xD800" + Repeat(ACUTE, 31),
         Repeat(ACUTE, 30) + u"\xD800" + Repeat(ACUTE, 30)},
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
