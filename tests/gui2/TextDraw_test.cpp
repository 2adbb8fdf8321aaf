#include <gtest/gtest.h>
#include <pango/pango.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Gui2TestSupport.h"
#include "core/StrFunc.h"
#include "gui2/TextDraw.h"

using namespace GUI2;

namespace
{
class TextDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Test_PinFonts());
        m_pSurface = Test_NewSurface(400, 200, 0xFFFFFF);
        m_pCr = cairo_create(m_pSurface);
        cairo_set_source_rgb(m_pCr, 0, 0, 0);
        m_pFont = CreateFont(u"DejaVu Sans", 400, 16);
    }
    void TearDown() override
    {
        pango_font_description_free(m_pFont);
        cairo_destroy(m_pCr);
        cairo_surface_destroy(m_pSurface);
    }
    int LineHeight()
    {
        RECT rc{0, 0, 1000, 0};
        return DrawTextPlain(m_pCr, m_pFont, u"Ag", -1, &rc, DT_CALCRECT | DT_SINGLELINE);
    }
    // Rows of the surface with ink inside the columns of rc.
    std::vector<int> InkRows(const RECT& rc)
    {
        std::vector<int> rows;
        for (int y = 0; y < 200; ++y)
            if (Test_CountInkPixels(m_pSurface, MakeRect(rc.left, y, rc.right, y + 1), 0xFFFFFF))
                rows.push_back(y);
        return rows;
    }

    cairo_surface_t* m_pSurface = nullptr;
    cairo_t* m_pCr = nullptr;
    PangoFontDescription* m_pFont = nullptr;
};

const char16_t* const LONG_TEXT = u"The quick brown fox jumps over the lazy dog near the river bank every morning";
} // namespace

TEST_F(TextDrawTest, MeasuresWithoutWrapAndCountsUtf16Units)
{
    RECT rc{10, 20, 10, 20};
    const int nHeight = DrawTextPlain(m_pCr, m_pFont, u"Hello", -1, &rc, DT_CALCRECT);
    EXPECT_EQ(rc.left, 10);
    EXPECT_GT(rc.right - rc.left, 30);
    EXPECT_EQ(rc.bottom - rc.top, nHeight);
    EXPECT_EQ(nHeight, LineHeight());

    // A length in UTF-16 units: 3 of "Hello", and a cut inside a surrogate pair keeps the pair out.
    RECT rcHel{0, 0, 0, 0};
    DrawTextPlain(m_pCr, m_pFont, u"Hello", 3, &rcHel, DT_CALCRECT);
    RECT rcHel2{0, 0, 0, 0};
    DrawTextPlain(m_pCr, m_pFont, u"Hel", -1, &rcHel2, DT_CALCRECT);
    EXPECT_EQ(rcHel.right, rcHel2.right);
    RECT rcPair{0, 0, 0, 0};
    DrawTextPlain(m_pCr, m_pFont, u"ab\U0001F600", 3, &rcPair, DT_CALCRECT);
    RECT rcAb{0, 0, 0, 0};
    DrawTextPlain(m_pCr, m_pFont, u"ab", -1, &rcAb, DT_CALCRECT);
    EXPECT_EQ(rcPair.right, rcAb.right);

    // Two lines only at a line break.
    RECT rcTwo{0, 0, 1000, 0};
    EXPECT_EQ(DrawTextPlain(m_pCr, m_pFont, u"a\r\nb", -1, &rcTwo, DT_CALCRECT), 2 * LineHeight());

    RECT rcEmpty{5, 5, 100, 5};
    DrawTextFitted(m_pCr, m_pFont, u"", -1, &rcEmpty, DT_CALCRECT);
    EXPECT_EQ(rcEmpty.right, rcEmpty.left);
    EXPECT_EQ(DrawTextFitted(nullptr, m_pFont, u"x", -1, &rcEmpty, 0), -1);
}

TEST_F(TextDrawTest, FittedTextIsCentredVertically)
{
    const int nLine = LineHeight();
    // Two short lines in a box three lines high: the block starts half a line down.
    RECT rc{0, 0, 400, 3 * nLine};
    const int nHeight = DrawTextFitted(m_pCr, m_pFont, u"one\ntwo", -1, &rc, GUI2_DT_FITTED);
    EXPECT_EQ(nHeight, 2 * nLine);
    const std::vector<int> rows = InkRows(MakeRect(0, 0, 400, 200));
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.front(), nLine / 2);
    EXPECT_LE(rows.back(), nLine / 2 + 2 * nLine);
}

TEST_F(TextDrawTest, FittedTextIsCutToWholeLinesWithAnEllipsis)
{
    const int nLine = LineHeight();
    // A box 2.5 lines high: two whole lines, centred, nothing below them.
    const int nBox = nLine * 5 / 2;
    RECT rc{0, 0, 150, nBox};
    DrawTextFitted(m_pCr, m_pFont, LONG_TEXT, -1, &rc, GUI2_DT_FITTED);
    EXPECT_GT(rc.bottom - rc.top, nBox); // the measured rectangle is the whole wrapped text
    const std::vector<int> rows = InkRows(MakeRect(0, 0, 150, 200));
    ASSERT_FALSE(rows.empty());
    const int nTop = (nBox - 2 * nLine) / 2;
    EXPECT_GE(rows.front(), nTop);
    EXPECT_LT(rows.back(), nTop + 2 * nLine);
    // Nothing was drawn past the right edge either.
    EXPECT_EQ(Test_CountInkPixels(m_pSurface, MakeRect(150, 0, 400, 200), 0xFFFFFF), 0);

    // Plain text with an ellipsis ends inside the box.
    cairo_surface_t* pOther = Test_NewSurface(400, 200, 0xFFFFFF);
    cairo_t* pCr = cairo_create(pOther);
    RECT rcLine{0, 0, 120, nLine};
    DrawTextPlain(pCr, m_pFont, LONG_TEXT, -1, &rcLine, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_GT(Test_CountInkPixels(pOther, MakeRect(0, 0, 120, nLine), 0xFFFFFF), 0);
    EXPECT_EQ(Test_CountInkPixels(pOther, MakeRect(120, 0, 400, 200), 0xFFFFFF), 0);
    cairo_destroy(pCr);
    cairo_surface_destroy(pOther);
}

namespace
{
// Groups of consecutive rows, i.e. the text lines that left ink.
int CountBands(const std::vector<int>& rows)
{
    int nBands = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (i == 0 || rows[i] != rows[i - 1] + 1)
            ++nBands;
    return nBands;
}
} // namespace

TEST_F(TextDrawTest, FittedTextKeepsEveryLineThatFitsWhole)
{
    // Lines broken by the text, in a box exactly as high as the text and in one a pixel lower.
    // The line height must come from the wrapped lines: a one-line layout shows each break as a
    // glyph that can be taller than a line (at 16 px it is), which lost the last line.
    struct SCase
    {
        const char16_t* m_pszText;
        int m_nWeight;
        int m_nPixels;
    };
    const SCase cases[] = {
        {u"one\ntwo\nthree", 400, 16},
        {u"one\r\ntwo\r\nthree", 400, 16},
        {u"one\r\ntwo\r\nthree", 700, 14},
        // The bottom bar's page range in a reports view, in its theme font (10 pt bold).
        {u"2026-12-14\r\n-\r\n2026-12-01", 700, PointsToPixels(10)},
    };
    for (const SCase& c : cases)
    {
        std::string shown = tstring(c.m_pszText).ToUTF8();
        std::replace_if(shown.begin(), shown.end(), [](char ch) { return ch == '\r' || ch == '\n'; }, '|');
        SCOPED_TRACE(testing::Message() << c.m_nWeight << " " << c.m_nPixels << " px: " << shown);
        PangoFontDescription* pFont = CreateFont(u"DejaVu Sans", c.m_nWeight, c.m_nPixels);
        RECT rcMeasure{0, 0, 400, 0};
        const int nHeight = DrawTextFitted(m_pCr, pFont, c.m_pszText, -1, &rcMeasure, GUI2_DT_FITTED | DT_CALCRECT);
        EXPECT_GT(nHeight, 0);
        for (int nLess = 0; nLess < 2; ++nLess)
        {
            cairo_surface_t* pSurface = Test_NewSurface(400, 200, 0xFFFFFF);
            cairo_t* pCr = cairo_create(pSurface);
            cairo_set_source_rgb(pCr, 0, 0, 0);
            RECT rc{0, 0, 400, nHeight - nLess};
            DrawTextFitted(pCr, pFont, c.m_pszText, -1, &rc, GUI2_DT_FITTED);
            std::vector<int> rows;
            for (int y = 0; y < 200; ++y)
                if (Test_CountInkPixels(pSurface, MakeRect(0, y, 400, y + 1), 0xFFFFFF))
                    rows.push_back(y);
            EXPECT_EQ(CountBands(rows), 3 - nLess) << "box " << nHeight - nLess << " px";
            if (!rows.empty())
            {
                EXPECT_LT(rows.back(), nHeight - nLess);
            }
            cairo_destroy(pCr);
            cairo_surface_destroy(pSurface);
        }
        pango_font_description_free(pFont);
    }
}

TEST_F(TextDrawTest, ShrinkMakesALongTextFitOrStopsAfterFourSteps)
{
    const int nLine = LineHeight();
    // Fits at once: the same result with and without shrinking.
    RECT rcFits{0, 0, 400, 3 * nLine};
    RECT rcFits2 = rcFits;
    DrawTextFitted(m_pCr, m_pFont, u"short", -1, &rcFits, GUI2_DT_FITTED | GUI2_DT_SHRINK | DT_CALCRECT);
    DrawTextFitted(m_pCr, m_pFont, u"short", -1, &rcFits2, GUI2_DT_FITTED | DT_CALCRECT);
    EXPECT_EQ(rcFits, rcFits2);

    // Slightly too long for two lines: shrinking makes it fit.
    RECT rcBox{0, 0, 200, 2 * nLine};
    RECT rcPlain = rcBox;
    DrawTextFitted(m_pCr, m_pFont, LONG_TEXT, 56, &rcPlain, GUI2_DT_FITTED | DT_CALCRECT);
    RECT rcShrunk = rcBox;
    DrawTextFitted(m_pCr, m_pFont, LONG_TEXT, 56, &rcShrunk, GUI2_DT_FITTED | GUI2_DT_SHRINK | DT_CALCRECT);
    EXPECT_GT(rcPlain.bottom, rcBox.bottom);
    EXPECT_LT(rcShrunk.bottom, rcPlain.bottom);

    // Far too long: four reductions (to 65% of 16 px at most), then cut.
    RECT rcTiny{0, 0, 60, nLine};
    const int nHeight = DrawTextFitted(m_pCr, m_pFont, LONG_TEXT, -1, &rcTiny, GUI2_DT_FITTED | GUI2_DT_SHRINK);
    EXPECT_GT(nHeight, nLine);
    EXPECT_EQ(Test_CountInkPixels(m_pSurface, MakeRect(60, 0, 400, 200), 0xFFFFFF), 0);
}

// A line limit keeps the font's size: the text is cut to whole lines with an ellipsis instead of
// shrinking, and a box lower than the limit takes fewer lines.
TEST_F(TextDrawTest, ALineLimitCutsInsteadOfShrinking)
{
    const char16_t* pszLong = u"Maintenance note: the analyser was recalibrated with certified test gas. "
                              u"Report any drift above half a percent to the engineer on duty.";
    const int nLine = LineHeight();
    struct SCase
    {
        const char* m_pszCase;
        const char16_t* m_pszText;
        int m_nHeight;
        int m_nMaxLines;
        int m_nLines;
        bool m_bEllipsized;
        bool m_bShrunk;
    };
    const SCase cases[] = {
        {"ShortFitsOnOneLine", u"Sample point", 60, 2, 1, false, false},
        {"LongCutToTwoLines", pszLong, 60, 2, 2, true, false},
        {"LowBoxTakesOneLine", pszLong, nLine + nLine / 2, 2, 1, true, false},
        {"TallBoxStillTwoLines", pszLong, 190, 2, 2, true, false},
        {"WithoutLimitItShrinks", pszLong, 60, 0, 0, false, true},
    };
    for (const SCase& c : cases)
    {
        CPreparedText text;
        text.Prepare(m_pFont, c.m_pszText, -1, 200, c.m_nHeight, GUI2_DT_FITTED | GUI2_DT_SHRINK, c.m_nMaxLines);
        if (c.m_bShrunk)
        {
            EXPECT_LT(text.GetDrawnPixels(), 16) << c.m_pszCase;
            continue;
        }
        EXPECT_EQ(text.GetDrawnPixels(), 16) << c.m_pszCase;
        EXPECT_EQ(text.GetDrawnLineCount(), c.m_nLines) << c.m_pszCase;
        EXPECT_EQ(text.IsEllipsized(), c.m_bEllipsized) << c.m_pszCase;
    }
}

// ---- Texts of any length ----

namespace
{
enum ELongShape
{
    LONG_ONE_WORD,
    LONG_MANY_WORDS,
    LONG_MANY_LINES,
};

// nUnits units of text of the shape: one word without a blank, words of seven letters, or
// lines of 40 letters.
std::u16string LongText(ELongShape eShape, size_t nUnits)
{
    std::u16string s;
    s.reserve(nUnits);
    for (size_t i = 0; s.size() < nUnits; ++i)
    {
        if (eShape == LONG_MANY_WORDS && i % 8 == 7)
            s.push_back(u' ');
        else if (eShape == LONG_MANY_LINES && i % 41 == 40)
            s.push_back(u'\n');
        else
            s.push_back(static_cast<char16_t>(u'a' + i % 26));
    }
    return s;
}

struct SLongBox
{
    const char* m_pszName;
    int m_nWidth;
    int m_nHeight;
    uint32_t m_nFlags;
    int m_nMaxLines;
};

// The colours of two surfaces of one size are the same (the unused byte of RGB24 is not).
bool SamePixels(cairo_surface_t* pA, cairo_surface_t* pB)
{
    const int nStride = cairo_image_surface_get_stride(pA);
    const unsigned char* pDataA = cairo_image_surface_get_data(pA);
    const unsigned char* pDataB = cairo_image_surface_get_data(pB);
    for (int y = 0; y < cairo_image_surface_get_height(pA); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(pA); ++x)
        {
            uint32_t a = 0, b = 0;
            memcpy(&a, pDataA + y * nStride + x * 4, 4);
            memcpy(&b, pDataB + y * nStride + x * 4, 4);
            if ((a & 0xFFFFFF) != (b & 0xFFFFFF))
                return false;
        }
    return true;
}

// The ways the view lays texts out: a list row's fitted text (shrunk, or held to two lines), a
// text placed at the top without wrapping, a bottom single line, and a measurement without limit.
const SLongBox g_longBoxes[] = {
    {"FittedRow", 400, 60, GUI2_DT_FITTED | GUI2_DT_SHRINK, 0},
    {"FittedTwoLines", 300, 60, GUI2_DT_FITTED | GUI2_DT_SHRINK, 2},
    {"FittedPage", 1000, 700, GUI2_DT_FITTED | GUI2_DT_SHRINK, 0},
    {"TopNoWrap", 400, 60, GUI2_DT_SHRINK, 0},
    {"BottomLine", 400, 30, DT_SINGLELINE | DT_BOTTOM, 0},
    {"Measured", 1000000, 0, DT_CALCRECT, 0},
};
} // namespace

// However long a text is, laying it out costs what its box shows: a text ten times longer lays
// out exactly as much and looks the same, and one of 32,000 letters without a blank (whose
// wrapping took seconds, growing with the square of its length) is laid out in a moment.
TEST_F(TextDrawTest, ALongTextIsLaidOutAsFarAsItsBoxShows)
{
    for (ELongShape eShape : {LONG_ONE_WORD, LONG_MANY_WORDS, LONG_MANY_LINES})
        for (const SLongBox& box : g_longBoxes)
        {
            SCOPED_TRACE(testing::Message() << box.m_pszName << " shape " << eShape);
            const std::u16string sLong = LongText(eShape, 64000);
            const std::u16string sLonger = LongText(eShape, 640000);
            uint64_t nBytes[2] = {0, 0};
            cairo_surface_t* pSurfaces[2] = {nullptr, nullptr};
            for (int i = 0; i < 2; ++i)
            {
                const std::u16string& s = i == 0 ? sLong : sLonger;
                const STextLayoutCount before = GetTextLayoutCount();
                CPreparedText text;
                text.Prepare(m_pFont, s.c_str(), static_cast<int>(s.size()), box.m_nWidth, box.m_nHeight,
                             box.m_nFlags, box.m_nMaxLines);
                const STextLayoutCount after = GetTextLayoutCount();
                nBytes[i] = after.m_nBytes - before.m_nBytes;
                EXPECT_LE(after.m_nLayouts - before.m_nLayouts, 5u);
                pSurfaces[i] = Test_NewSurface(1000, 700, 0xFFFFFF);
                cairo_t* pCr = cairo_create(pSurfaces[i]);
                cairo_set_source_rgb(pCr, 0, 0, 0);
                text.Draw(pCr, 0, 0);
                cairo_destroy(pCr);
                cairo_surface_flush(pSurfaces[i]);
            }
            EXPECT_EQ(nBytes[0], nBytes[1]);
            // A few times what the box can hold at the smallest size, never the whole text.
            EXPECT_LT(nBytes[0], box.m_nHeight > 0 && box.m_nHeight < 100 ? 16000u : 400000u);
            EXPECT_TRUE(SamePixels(pSurfaces[0], pSurfaces[1]));
            cairo_surface_destroy(pSurfaces[0]);
            cairo_surface_destroy(pSurfaces[1]);
        }
}

// Marks take no room, so no box cuts them: a letter with 32,000 accents (shaped in time growing
// with the square of their number) is laid out with CORE_MAX_MARKS_PER_BASE of them, in every way
// the view lays texts out, also when a joiner or another invisible format character after every
// 30 accents keeps them on the letter for the shaper; the text after them is laid out too.
TEST_F(TextDrawTest, MarksOnALetterAreLaidOutBounded)
{
    for (const char16_t* pszBetween : {u"", u"\u2060", u"\u200D", u"\uFEFF"})
    {
        std::u16string sMarks;
        for (int i = 1; i <= 32000; ++i)
            sMarks += (i % 30 == 0) ? std::u16string(u"\u0301") + pszBetween : std::u16string(u"\u0301");
        const std::u16string sText = u"a" + sMarks + u" b" + sMarks + u" end";
        for (const SLongBox& box : g_longBoxes)
        {
            SCOPED_TRACE(testing::Message() << box.m_pszName << " joined by U+" << std::hex
                                            << static_cast<int>(pszBetween[0]));
            const STextLayoutCount before = GetTextLayoutCount();
            CPreparedText text;
            text.Prepare(m_pFont, sText.c_str(), static_cast<int>(sText.size()), box.m_nWidth, box.m_nHeight,
                         box.m_nFlags, box.m_nMaxLines);
            const STextLayoutCount after = GetTextLayoutCount();
            // Three words, two blanks, 60 marks of two UTF-8 bytes and an ellipsis or break at most,
            // per layout.
            EXPECT_LE(after.m_nBytes - before.m_nBytes, (after.m_nLayouts - before.m_nLayouts) * 145u);
            EXPECT_GT(after.m_nLayouts, before.m_nLayouts);
            if (PangoLayout* pLayout = text.GetLayout())
            {
                EXPECT_TRUE(g_str_has_suffix(pango_layout_get_text(pLayout), " end"));
            }
        }
    }
}

// What the cut keeps: a text the box can show whole stays as it is; a longer one ends in an
// ellipsis where no box of that size could show more; a cut never splits a surrogate pair; a
// word longer than a line gets break opportunities, shorter words none.
TEST(CutTextForBox, KeepsWhatTheBoxCanShow)
{
    const std::u16string sShort = u"Alarm with an undefined state bit 0x08";
    EXPECT_EQ(CutTextForBox(sShort.c_str(), -1, 200, 40, 10, true, false), sShort);
    EXPECT_EQ(CutTextForBox(nullptr, -1, 200, 40, 10, true, false), u"");

    bool bCut = false;
    const std::u16string sWords = LongText(LONG_MANY_WORDS, 100000);
    const std::u16string sCut = CutTextForBox(sWords.c_str(), -1, 200, 40, 10, true, false, 0, &bCut);
    EXPECT_TRUE(bCut);
    EXPECT_LT(sCut.size(), 2000u);
    EXPECT_EQ(sCut.back(), u'\u2026');
    EXPECT_EQ(sCut.compare(0, sCut.size() - 1, sWords, 0, sCut.size() - 1), 0);

    // Lines without wrapping: each is cut on its own, the lines below stay while the box shows them.
    const std::u16string sLines = std::u16string(5000, u'x') + u"\r\nsecond\r\nthird";
    const std::u16string sLinesCut = CutTextForBox(sLines.c_str(), -1, 200, 100, 10, false, false);
    EXPECT_LT(sLinesCut.size(), 1000u);
    EXPECT_NE(sLinesCut.find(u"\u2026\r\nsecond\r\nthird"), std::u16string::npos);

    // Pairs: U+1F6E2 again and again, cut between two pairs.
    std::u16string sPairs;
    for (int i = 0; i < 5000; ++i)
        sPairs += u"\U0001F6E2";
    const std::u16string sPairsCut = CutTextForBox(sPairs.c_str(), -1, 100, 20, 10, false, true);
    ASSERT_GE(sPairsCut.size(), 3u);
    EXPECT_EQ(sPairsCut.back(), u'\u2026');
    EXPECT_EQ((sPairsCut.size() - 1) % 2, 0u);
    EXPECT_TRUE(Core_IsLowSurrogate(sPairsCut[sPairsCut.size() - 2]));

    // A word of 300 letters in a box 200 pixels wide gets breaks; "Ereignisprotokoll" none.
    const std::u16string sWord = LongText(LONG_ONE_WORD, 300);
    const std::u16string sBroken = CutTextForBox(sWord.c_str(), -1, 200, 400, 10, true, false);
    EXPECT_NE(sBroken.find(u'\u200B'), std::u16string::npos);
    std::u16string sJoined;
    for (char16_t c : sBroken)
        if (c != u'\u200B')
            sJoined.push_back(c);
    EXPECT_EQ(sJoined, sWord);
    EXPECT_EQ(CutTextForBox(u"Ereignisprotokoll", -1, 200, 400, 10, true, false), u"Ereignisprotokoll");
}

// A word too long for its line is shrunk until it fits whole rather than broken at a letter
// ("Ereignisprotok-oll" on a folder tile); a word that no size fits is still broken, at the
// first size that fits at all; texts that fit keep their size.
TEST_F(TextDrawTest, AWordShrinksRatherThanBreakAtALetter)
{
    // A folder tile's caption box at the tile's 13 px.
    PangoFontDescription* pTileFont = CreateFont(u"DejaVu Sans", 400, 13);
    struct SCase
    {
        const char* m_pszCase;
        const char16_t* m_pszText;
        bool m_bShrunk;
        int m_nLines;
    };
    const SCase cases[] = {
        {"EventLog", u"Ereignisprotokoll", true, 1},
        {"ChangeLog", u"\u00C4nderungsprotokoll", true, 1},
        {"TwoWords", u"Meter runs", false, 1},
        {"ShortWord", u"Archive", false, 1},
        {"NoSizeFits", u"Ereignisprotokollverwaltungsdienstprogramm", true, 3},
    };
    for (const SCase& c : cases)
    {
        CPreparedText text;
        text.Prepare(pTileFont, c.m_pszText, -1, 104, 44, GUI2_DT_FITTED | GUI2_DT_SHRINK);
        EXPECT_EQ(text.GetDrawnPixels() < 13, c.m_bShrunk) << c.m_pszCase << " " << text.GetDrawnPixels();
        EXPECT_EQ(text.GetDrawnLineCount(), c.m_nLines) << c.m_pszCase;
    }
    pango_font_description_free(pTileFont);
}

// A character DejaVu does not have (U+1F6E2 in an alarm text) is drawn from the symbol font
// fontconfig falls back to, never as a box.
TEST_F(TextDrawTest, SymbolsAndEmojiHaveAGlyph)
{
    for (const char16_t* psz : {u"Tank \U0001F6E2 low", u"\u26A0 \u2699 \U0001F525"})
    {
        PangoLayout* pLayout = CreateTextLayout(m_pCr);
        pango_layout_set_font_description(pLayout, m_pFont);
        const std::string utf8 = Core_Utf16ToUtf8(std::u16string_view(psz));
        pango_layout_set_text(pLayout, utf8.data(), static_cast<int>(utf8.size()));
        EXPECT_EQ(pango_layout_get_unknown_glyphs_count(pLayout), 0) << utf8;
        g_object_unref(pLayout);
    }
}

TEST_F(TextDrawTest, FontSizesAndFaces)
{
    EXPECT_EQ(PointsToPixels(12), 16);
    EXPECT_EQ(PointsToPixels(9), 12);
    EXPECT_EQ(PointsToPixels(-1), PointsToPixels(GUI2_DEFAULT_FONT_POINTS));
    EXPECT_EQ(PointsToPixels(-20), PointsToPixels(GUI2_DEFAULT_FONT_POINTS));
    // An unknown face falls back and still measures like a usable font.
    PangoFontDescription* pUnknown = CreateFont(u"No Such Face At All", 400, 16);
    RECT rc{0, 0, 0, 0};
    EXPECT_GE(DrawTextPlain(m_pCr, pUnknown, u"Ag", -1, &rc, DT_CALCRECT), 16);
    pango_font_description_free(pUnknown);
}

TEST_F(TextDrawTest, ClippedLinesAndFills)
{
    CDrawContext dc(m_pCr, nullptr);
    const RECT clip{10, 0, 200, 100};
    dc.ClippedLine(0, 50, 500, 50, clip, 0x000000);
    const std::vector<int> none;
    int nLeft = 400, nRight = -1;
    for (int x = 0; x < 400; ++x)
        if (Test_GetPixel(m_pSurface, x, 50) != 0xFFFFFF)
        {
            nLeft = std::min(nLeft, x);
            nRight = std::max(nRight, x);
        }
    EXPECT_EQ(nLeft, 10);
    EXPECT_LE(nRight, 200);
    EXPECT_GE(nRight, 199);

    // A vertical line entirely above the clip is not drawn.
    cairo_surface_t* pOther = Test_NewSurface(400, 200, 0xFFFFFF);
    cairo_t* pCr = cairo_create(pOther);
    CDrawContext other(pCr, nullptr);
    other.ClippedLine(50, 0, 50, 20, MakeRect(0, 100, 400, 200), 0x000000);
    other.ClippedFill(MakeRect(0, 0, 10, 10), MakeRect(20, 20, 30, 30), 0x000000);
    EXPECT_EQ(Test_CountInkPixels(pOther, MakeRect(0, 0, 400, 200), 0xFFFFFF), 0);
    other.ClippedFill(MakeRect(0, 0, 25, 25), MakeRect(20, 20, 30, 30), 0x000000);
    EXPECT_EQ(Test_CountInkPixels(pOther, MakeRect(0, 0, 400, 200), 0xFFFFFF), 25);
    cairo_destroy(pCr);
    cairo_surface_destroy(pOther);
}
