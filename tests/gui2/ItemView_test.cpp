#include "WidgetTestSupport.h"

#include <pango/pango.h>

#include <ostream>
#include <string>
#include <vector>

#include "DevicePeer.h"
#include "LiveProgram.h"
#include "gui2/Display.h"
#include "gui2/ItemView.h"
#include "gui2/TextDraw.h"

using namespace GUI2;

namespace
{

struct SRect
{
    int32_t m_nLeft, m_nTop, m_nRight, m_nBottom;
};

class ItemViewTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        RegisterDisplayClasses();
    }

    // An item view of 350 x 240 at the top left holding the templates given, plus a child of
    // its own ("view.note") that is neither a template nor a clone.
    bool Rebuild(const std::string& sTemplates)
    {
        if (!Build("<area name='box' dock='left' width='350'><area name='view.items' class='itemview' dock='top' "
                   "height='240'>" +
                   sTemplates + "<area name='view.note' width='10' height='10'/></area></area>"))
            return false;
        m_pView = dynamic_cast<CItemView*>(Find(u"view.items"));
        return m_pView != nullptr;
    }
    void Layout() { m_pView->LayoutItems(m_view.GetMeasureContext()); }
    SRect RectOf(uint32_t nPage, uint32_t nPosition)
    {
        CElement* p = nullptr;
        EXPECT_TRUE(m_pView->GetPageEntry(nPage, nPosition, nullptr, &p));
        if (!p)
            return {-1, -1, -1, -1};
        return {p->GetOffsetX(), p->GetOffsetY(), p->GetOffsetX() + p->GetWidth(), p->GetOffsetY() + p->GetHeight()};
    }
    uint32_t ItemAt(uint32_t nPage, uint32_t nPosition)
    {
        uint32_t n = 9999;
        EXPECT_TRUE(m_pView->GetPageEntry(nPage, nPosition, &n, nullptr));
        return n;
    }
    int CountChildrenNamed(const char16_t* pszName)
    {
        int n = 0;
        for (CElement* p = m_pView->GetFirstChild(); p; p = p->GetNextSibling())
            if (p->GetName().Equals(pszName, true))
                ++n;
        return n;
    }

    CItemView* m_pView = nullptr;
};

const char* const kTile = "<area name='view.item' width='112' height='115'><area name='view.item.text'/></area>";
const char* const kRowsWithHeader = "<area name='view.headeritem' width='350' height='30'/>"
                                    "<area name='view.item' width='350' height='50'/>";

} // namespace

TEST_F(ItemViewTest, InitFindsAndHidesTheTemplates)
{
    ASSERT_TRUE(Rebuild(kRowsWithHeader));
    ASSERT_NE(m_pView->GetItemTemplate(), nullptr);
    ASSERT_NE(m_pView->GetHeaderTemplate(), nullptr);
    EXPECT_FALSE(m_pView->GetItemTemplate()->IsVisible());
    EXPECT_FALSE(m_pView->GetHeaderTemplate()->IsVisible());
    EXPECT_EQ(m_pView->GetTemplateWidth(m_view.GetMeasureContext()), 350);
    EXPECT_EQ(m_pView->GetTemplateHeight(m_view.GetMeasureContext()), 50);
}

TEST_F(ItemViewTest, WithoutTemplatesNothingIsAddedOrMade)
{
    ASSERT_TRUE(Rebuild(""));
    EXPECT_EQ(m_pView->AddItem(1), -1);
    EXPECT_EQ(m_pView->AddHeader(1), -1);
    Layout();
    m_pView->MaterialiseItemPage();
    EXPECT_EQ(m_pView->GetPageCount(), 0u);
    EXPECT_EQ(m_view.FindByName(u"view.note")->GetParent(), m_pView);

    ASSERT_TRUE(Rebuild(kTile));
    EXPECT_EQ(m_pView->AddHeader(1), -1) << "no header template";
    EXPECT_EQ(m_pView->AddItem(7), 0);
    EXPECT_EQ(m_pView->GetItemData(0), 7u);
    EXPECT_EQ(m_pView->GetItemData(1), 0u);
}

TEST_F(ItemViewTest, TilesFlowIntoRowsAndPages)
{
    ASSERT_TRUE(Rebuild(kTile));
    ASSERT_EQ(m_pView->GetComputedWidth(), 350);
    ASSERT_EQ(m_pView->GetComputedHeight(), 240);
    for (uintptr_t i = 0; i < 9; ++i)
        m_pView->AddItem(100 + i);
    Layout();
    ASSERT_EQ(m_pView->GetPageCount(), 2u);
    EXPECT_EQ(m_pView->GetPageEntryCount(0), 6u);
    EXPECT_EQ(m_pView->GetPageEntryCount(1), 3u);
    EXPECT_EQ(m_pView->GetPageEntryCount(2), 0u);
    EXPECT_FALSE(m_pView->GetPageEntry(0, 6, nullptr, nullptr));
    EXPECT_FALSE(m_pView->GetPageEntry(2, 0, nullptr, nullptr));

    m_pView->MaterialiseItemPage();
    const struct
    {
        uint32_t m_nPosition;
        SRect m_rect;
    } page0[] = {{0, {0, 0, 112, 115}},     {1, {112, 0, 224, 115}},   {2, {224, 0, 336, 115}},
                 {3, {0, 115, 112, 230}},   {4, {112, 115, 224, 230}}, {5, {224, 115, 336, 230}}};
    for (const auto& c : page0)
    {
        const SRect r = RectOf(0, c.m_nPosition);
        EXPECT_EQ(r.m_nLeft, c.m_rect.m_nLeft) << c.m_nPosition;
        EXPECT_EQ(r.m_nTop, c.m_rect.m_nTop) << c.m_nPosition;
        EXPECT_EQ(r.m_nRight, c.m_rect.m_nRight) << c.m_nPosition;
        EXPECT_EQ(r.m_nBottom, c.m_rect.m_nBottom) << c.m_nPosition;
        CElement* p = nullptr;
        m_pView->GetPageEntry(0, c.m_nPosition, nullptr, &p);
        EXPECT_EQ(p->GetUserData(), 100 + c.m_nPosition);
        EXPECT_TRUE(p->IsVisible());
        EXPECT_EQ(p->GetParent(), m_pView);
    }

    ASSERT_TRUE(m_pView->SetCurrentPage(1));
    EXPECT_FALSE(m_pView->SetCurrentPage(2));
    EXPECT_EQ(m_pView->GetCurrentPage(), 1u);
    m_pView->MaterialiseItemPage();
    EXPECT_EQ(CountChildrenNamed(u"view.item"), 1 + 3) << "the template and the three clones of page 1";
    const SRect r = RectOf(1, 2);
    EXPECT_EQ(r.m_nLeft, 224);
    EXPECT_EQ(r.m_nTop, 0);
    // The clones sit where the layout puts them inside the view.
    m_view.Layout(m_view.GetMeasureContext());
    CElement* p = nullptr;
    m_pView->GetPageEntry(1, 2, nullptr, &p);
    const RECT rc = p->GetRect(m_pView);
    EXPECT_EQ(rc.left, 224);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 336);
    EXPECT_EQ(rc.bottom, 115);
}

TEST_F(ItemViewTest, HeadersStartRowsAndRepeatOnLaterPages)
{
    ASSERT_TRUE(Rebuild(kRowsWithHeader));
    // H1, six rows, H2, six rows: 30 + 4 x 50 fill a page of 240.
    const int32_t nFirst = m_pView->AddHeader(1);
    for (int i = 0; i < 6; ++i)
        m_pView->AddItem(10 + i);
    const int32_t nSecond = m_pView->AddHeader(2);
    for (int i = 0; i < 6; ++i)
        m_pView->AddItem(20 + i);
    Layout();
    ASSERT_EQ(m_pView->GetPageCount(), 4u);

    // Page 0: H1 and four rows below it.
    ASSERT_EQ(m_pView->GetPageEntryCount(0), 5u);
    EXPECT_EQ(ItemAt(0, 0), static_cast<uint32_t>(nFirst));
    // Page 1: H1 repeated at (0, 0), two rows, H2 on a row of its own, one row.
    ASSERT_EQ(m_pView->GetPageEntryCount(1), 5u);
    EXPECT_EQ(ItemAt(1, 0), static_cast<uint32_t>(nFirst));
    EXPECT_EQ(ItemAt(1, 3), static_cast<uint32_t>(nSecond));
    m_pView->SetCurrentPage(1);
    m_pView->MaterialiseItemPage();
    const SRect h = RectOf(1, 0);
    EXPECT_EQ(h.m_nTop, 0);
    EXPECT_EQ(h.m_nBottom, 30);
    EXPECT_EQ(RectOf(1, 1).m_nTop, 30) << "rows start below the repeated header";
    EXPECT_EQ(RectOf(1, 3).m_nTop, 130);
    EXPECT_EQ(RectOf(1, 3).m_nLeft, 0);
    EXPECT_EQ(RectOf(1, 4).m_nTop, 160);
    // Pages 2 and 3 repeat the second header, not the first.
    EXPECT_EQ(ItemAt(2, 0), static_cast<uint32_t>(nSecond));
    EXPECT_EQ(ItemAt(3, 0), static_cast<uint32_t>(nSecond));
    EXPECT_EQ(m_pView->GetItemData(ItemAt(2, 1)), 21u);
}

TEST_F(ItemViewTest, LayoutAgainKeepsThePageWhileItExists)
{
    ASSERT_TRUE(Rebuild(kTile));
    for (uintptr_t i = 0; i < 9; ++i)
        m_pView->AddItem(i);
    Layout();
    ASSERT_TRUE(m_pView->SetCurrentPage(1));
    Layout();
    EXPECT_EQ(m_pView->GetCurrentPage(), 1u) << "same entries, page still there";

    m_pView->Clear();
    EXPECT_EQ(m_pView->GetCurrentPage(), 0u);
    EXPECT_EQ(m_pView->GetPageCount(), 0u);
    EXPECT_EQ(m_pView->GetItemCount(), 0u);

    for (uintptr_t i = 0; i < 9; ++i)
        m_pView->AddItem(i);
    Layout();
    ASSERT_TRUE(m_pView->SetCurrentPage(1));
    // Fewer entries: page 1 is gone, so the view returns to page 0.
    m_pView->Clear();
    for (uintptr_t i = 0; i < 3; ++i)
        m_pView->AddItem(i);
    m_pView->SetCurrentPage(0);
    Layout();
    EXPECT_EQ(m_pView->GetCurrentPage(), 0u);
}

TEST_F(ItemViewTest, MaterialiseDeletesOnlyItsOwnClones)
{
    ASSERT_TRUE(Rebuild(kTile));
    CElement* pNote = Find(u"view.note");
    ASSERT_NE(pNote, nullptr);
    for (uintptr_t i = 0; i < 9; ++i)
        m_pView->AddItem(i);
    Layout();
    m_pView->MaterialiseItemPage();
    EXPECT_EQ(CountChildrenNamed(u"view.item"), 7);

    // Another owner adds a child named like an item under the same parent: not ours to delete.
    CElement* pForeign = new CElement(nullptr);
    pForeign->SetName(u"view.item");
    m_pView->AddChild(pForeign);

    m_pView->MaterialiseItemPage();
    EXPECT_EQ(CountChildrenNamed(u"view.item"), 8) << "template, six new clones and the foreign child";
    EXPECT_EQ(pNote->GetParent(), m_pView);
    EXPECT_EQ(pForeign->GetParent(), m_pView);

    // After Clear the old clones go and none are made.
    m_pView->Clear();
    m_pView->MaterialiseItemPage();
    EXPECT_EQ(CountChildrenNamed(u"view.item"), 2) << "the template and the foreign child";
    EXPECT_EQ(pNote->GetParent(), m_pView);
    EXPECT_FALSE(m_pView->GetItemTemplate()->IsVisible());
}

TEST_F(ItemViewTest, PercentTemplateFillsTheWidth)
{
    ASSERT_TRUE(Rebuild("<area name='view.item' width='100%' height='40'/>"));
    for (uintptr_t i = 0; i < 7; ++i)
        m_pView->AddItem(i);
    EXPECT_EQ(m_pView->GetTemplateWidth(m_view.GetMeasureContext()), 350);
    Layout();
    ASSERT_EQ(m_pView->GetPageCount(), 2u) << "six rows of 40 in 240";
    EXPECT_EQ(m_pView->GetPageEntryCount(0), 6u);
    m_pView->MaterialiseItemPage();
    for (uint32_t i = 0; i < 6; ++i)
    {
        const SRect r = RectOf(0, i);
        EXPECT_EQ(r.m_nLeft, 0);
        EXPECT_EQ(r.m_nRight, 350);
        EXPECT_EQ(r.m_nTop, static_cast<int32_t>(i * 40));
    }
}

TEST_F(ItemViewTest, AnEntryTallerThanTheViewStillGetsAPage)
{
    ASSERT_TRUE(Rebuild("<area name='view.item' width='350' height='300'/>"));
    m_pView->AddItem(1);
    m_pView->AddItem(2);
    Layout();
    ASSERT_EQ(m_pView->GetPageCount(), 2u);
    EXPECT_EQ(m_pView->GetPageEntryCount(0), 1u);
    EXPECT_EQ(m_pView->GetPageEntryCount(1), 1u);
}

// ---- Device texts of any length on the list displays ----

namespace
{

enum ELongListShape
{
    LONGLIST_ONE_WORD,
    LONGLIST_MANY_WORDS,
    LONGLIST_MANY_LINES,
    LONGLIST_MARKS_WORD_JOINED,
    LONGLIST_MARKS_ZWJ_JOINED,
};

// 32,000 letters as an XML attribute value: one word, words of seven letters, or lines of 40;
// or "A" and 32,000 accents (U+0301) with a word joiner (U+2060) or a zero-width joiner (U+200D)
// after every 30.
std::string LongAttribute(ELongListShape eShape)
{
    if (eShape == LONGLIST_MARKS_WORD_JOINED || eShape == LONGLIST_MARKS_ZWJ_JOINED)
    {
        std::string s = "A";
        for (int i = 1; i <= 32000; ++i)
        {
            s += "\xCC\x81";
            if (i % 30 == 0)
                s += eShape == LONGLIST_MARKS_WORD_JOINED ? "\xE2\x81\xA0" : "\xE2\x80\x8D";
        }
        return s;
    }
    std::string s;
    for (int i = 0; i < 32000; ++i)
    {
        if (eShape == LONGLIST_MANY_WORDS && i % 8 == 7)
            s += ' ';
        else if (eShape == LONGLIST_MANY_LINES && i % 41 == 40)
            s += "&#10;";
        else
            s += static_cast<char>('a' + i % 26);
    }
    return s;
}

// Every attribute sAttribute of every element sElement of the document gets the value.
void ReplaceAttributes(std::string& sBody, const std::string& sElement, const std::string& sAttribute,
                       const std::string& sValue)
{
    const std::string sOpen = "<" + sElement + " ";
    const std::string sName = " " + sAttribute + "=\"";
    for (size_t nTag = sBody.find(sOpen); nTag != std::string::npos; nTag = sBody.find(sOpen, nTag + 1))
    {
        const size_t nTagEnd = sBody.find('>', nTag);
        const size_t nAt = sBody.find(sName, nTag);
        if (nAt == std::string::npos || nAt > nTagEnd)
            continue;
        const size_t nValue = nAt + sName.size();
        const size_t nValueEnd = sBody.find('"', nValue);
        sBody.replace(nValue, nValueEnd - nValue, sValue);
    }
}

struct SLongListCase
{
    const char* m_pszName;
    const char16_t* m_pszPage;
    const char* m_pszRequest;
    const char* m_pszElement;
    const char* m_pszAttribute;
    ELongListShape m_eShape;
};

const SLongListCase g_longListCases[] = {
    {"AlarmsOneWord", u"/20/", "/alarms", "alarm", "text", LONGLIST_ONE_WORD},
    {"AlarmsManyWords", u"/20/", "/alarms", "alarm", "text", LONGLIST_MANY_WORDS},
    {"AlarmsManyLines", u"/20/", "/alarms", "alarm", "text", LONGLIST_MANY_LINES},
    {"AlarmsMarksWordJoined", u"/20/", "/alarms", "alarm", "text", LONGLIST_MARKS_WORD_JOINED},
    {"AlarmsMarksZwjJoined", u"/20/", "/alarms", "alarm", "text", LONGLIST_MARKS_ZWJ_JOINED},
    {"EventLogOneWord", u"/30/31/", "/logs", "log", "text", LONGLIST_ONE_WORD},
    {"EventLogManyLines", u"/30/31/", "/logs", "log", "text", LONGLIST_MANY_LINES},
    {"ArchiveIdsOneWord", u"/40/41/", "/archive", "snapshot", "id", LONGLIST_ONE_WORD},
    {"ArchiveIdsManyWords", u"/40/41/", "/archive", "snapshot", "id", LONGLIST_MANY_WORDS},
};

void PrintTo(const SLongListCase& c, std::ostream* pOut) { *pOut << c.m_pszName; }

class LongListTexts : public testing::TestWithParam<SLongListCase>
{
};

// The glyphs shaped for what a prepared text draws.
int ShapedGlyphs(const CPreparedText& text)
{
    PangoLayout* pLayout = text.GetLayout();
    if (!pLayout)
        return 0;
    int nGlyphs = 0;
    PangoLayoutIter* pIter = pango_layout_get_iter(pLayout);
    do
    {
        if (const PangoLayoutRun* pRun = pango_layout_iter_get_run_readonly(pIter))
            nGlyphs += pRun->glyphs->num_glyphs;
    } while (pango_layout_iter_next_run(pIter));
    pango_layout_iter_free(pIter);
    return nGlyphs;
}

} // namespace

// A page full of rows whose device text is 32,000 letters is painted at the cost of what it
// shows: each row lays out what its box shows, not the text (one such alarm took 7.6 s, growing with
// the square of a word's length), and painting the idle page again lays nothing out again. So is
// one of a letter with 32,000 accents and a joiner after every 30, which kept all the accents
// on the letter for the shaper (a page of them took over a minute).
TEST_P(LongListTexts, ARowLaysOutWhatItShows)
{
    const SLongListCase& c = GetParam();
    DevSim_SOptions options;
    options.m_nPort = 0;
    options.m_device.m_nEventPeriodS = 0;
    Test_CLiveProgram program(options);
    Test_CDevicePeer peer(program.Sim());
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(program.SetDevicePort(peer.Port()));
    const std::string sLong = LongAttribute(c.m_eShape);
    peer.SetBodyRewrite(c.m_pszRequest, [&c, sLong](const std::string&, std::string& sBody) {
        ReplaceAttributes(sBody, c.m_pszElement, c.m_pszAttribute, sLong);
    });
    ASSERT_TRUE(program.StartOn(c.m_pszPage));
    CItemsDisplay* pDisplay = nullptr;
    for (CElement* p = program.FindVisible(u"view.items"); p && !pDisplay; p = p->GetParent())
        pDisplay = dynamic_cast<CItemsDisplay*>(p);
    ASSERT_NE(pDisplay, nullptr);
    const std::vector<CElement*> rows = Test_PageElements(pDisplay->GetItemView());
    ASSERT_GE(rows.size(), 3u);

    const STextLayoutCount before = GetTextLayoutCount();
    cairo_surface_t* pSurface = program.Paint();
    cairo_surface_destroy(pSurface);
    const STextLayoutCount after = GetTextLayoutCount();
    // A row's box shows some hundred letters; even five layouts of four times that for each row
    // are far below one row's whole text.
    EXPECT_LT(after.m_nBytes - before.m_nBytes, rows.size() * 20000u);
    if (std::string(c.m_pszRequest) == "/alarms")
    {
        for (CElement* pRow : rows)
        {
            CElement* pText = pRow->FindByName(u"view.item.alarm.text");
            ASSERT_NE(pText, nullptr);
            const CPreparedText& painted = pText->GetTextPart(false)->GetPainted();
            // Two lines of a row at most, each letter with at most its bounded marks: the
            // 32,000 accents on "A" were all shaped when joiners kept them on it.
            EXPECT_LE(ShapedGlyphs(painted), 400);
            EXPECT_GT(ShapedGlyphs(painted), 0);
        }
        // An alarm text longer than its row keeps the row's size and ends in an ellipsis (the row
        // opens the alarm's details, where it is whole); one accented letter fits its row.
        const bool bLetters =
            c.m_eShape != LONGLIST_MARKS_WORD_JOINED && c.m_eShape != LONGLIST_MARKS_ZWJ_JOINED;
        const CPreparedText& painted =
            rows[0]->FindByName(u"view.item.alarm.text")->GetTextPart(false)->GetPainted();
        EXPECT_EQ(painted.IsEllipsized(), bLetters);
        EXPECT_EQ(painted.GetDrawnPixels(), PointsToPixels(GUI2_DEFAULT_FONT_POINTS));
        EXPECT_LE(painted.GetDrawnLineCount(), 2);
    }

    ASSERT_TRUE(program.Tick(1));
    pSurface = program.Paint();
    cairo_surface_destroy(pSurface);
    EXPECT_EQ(GetTextLayoutCount().m_nLayouts, after.m_nLayouts);
}

INSTANTIATE_TEST_SUITE_P(DefaultTheme, LongListTexts, testing::ValuesIn(g_longListCases),
                         [](const testing::TestParamInfo<SLongListCase>& info) { return info.param.m_pszName; });
