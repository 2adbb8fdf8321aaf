/*
 * Checks how CAppView lays out, measures, invalidates and paints trees of CElement. Each test
 * builds its own view of a fixed size and calls Layout with the view's measure context before it
 * reads any rectangles. ApplySize turns the theme-style size texts into SetWidth and SetHeight
 * calls, so docking cases can be written as data in ChildSpec and SShownAgain. CLayoutRecorder
 * becomes the view's window through SetWindow and keeps every rectangle passed to InvalidateRect.
 * Tests clear it after the first layout, so only the repaints caused by the step under test are
 * counted. CUpdateRegion is checked on its own, and then as the clip that PaintView keeps to.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Gui2TestSupport.h"
#include "gui2/AppView.h"
#include "gui2/Element.h"

using namespace GUI2;

namespace
{
// A child description for the docking table: dock, width and height as theme texts
// ("" not set, "40" pixels, "50%" percent), visibility, and the rectangle expected.
struct ChildSpec
{
    int32_t m_nDock;
    const char* m_pszWidth;
    const char* m_pszHeight;
    bool m_bVisible;
    RECT m_rcExpected;
    // Alignment and offsets default to zero, so docked rows in the table give only the first five
    // values.
    int32_t m_nHAlign = 0;
    int32_t m_nVAlign = 0;
    int32_t m_nOffsetX = 0;
    int32_t m_nOffsetY = 0;
};

// An empty text leaves the size unset. A trailing '%' selects percent, so "50%" becomes
// SetWidth(50, GUI2_SIZE_PERCENT) and "40" becomes 40 pixels. std::stoi throws on a text with no
// leading number, which fails the test instead of setting a size.
void ApplySize(CElement* p, const char* pszSize, bool bWidth)
{
    const std::string s(pszSize);
    if (s.empty())
        return;
    const bool bPercent = s.back() == '%';
    const int n = std::stoi(bPercent ? s.substr(0, s.size() - 1) : s);
    if (bWidth)
        p->SetWidth(n, bPercent ? GUI2_SIZE_PERCENT : GUI2_SIZE_PIXELS);
    else
        p->SetHeight(n, bPercent ? GUI2_SIZE_PERCENT : GUI2_SIZE_PIXELS);
}

class CLayoutRecorder : public CInvalidateTarget
{
public:
    // Appends every rectangle, duplicates included, so tests can assert both how many repaints
    // were asked for and which area each one covered.
    void InvalidateRect(const RECT& rc) override { m_rects.push_back(rc); }
    std::vector<RECT> m_rects;
};
} // namespace

TEST(Layout, DockingTable)
{
    Test_PinFonts();
    struct Case
    {
        const char* m_pszName;
        std::vector<ChildSpec> m_children;
    };
    const RECT hidden{}; // hidden docked children take no space
    // Each case lays out in a 150 by 200 view, and docked children take space in the order they
    // were added. A second left child asking for 80 gets only the 50 left after 100, so the fill
    // after it gets width zero. Bars of 40 and 30 leave rows 40 to 170 for the right child and the
    // fill. Percent sizes count from the whole parent, so 50% of 200 is 100. Undocked, a centred
    // 20 by 10 child lands at (150 - 20) / 2 + 2 = 67 across and (200 - 10) / 2 = 95 down.
    const std::vector<Case> cases = {
        {"left children are cut to the space left, a later fill gets nothing",
         {{GUI2_DOCK_LEFT, "100", "", true, {0, 0, 100, 200}},
          {GUI2_DOCK_LEFT, "80", "", true, {100, 0, 150, 200}},
          {GUI2_DOCK_FILL, "", "", true, {150, 0, 150, 200}}}},
        {"bars around a fill",
         {{GUI2_DOCK_TOP, "", "40", true, {0, 0, 150, 40}},
          {GUI2_DOCK_BOTTOM, "", "30", true, {0, 170, 150, 200}},
          {GUI2_DOCK_RIGHT, "50", "", true, {100, 40, 150, 170}},
          {GUI2_DOCK_FILL, "", "", true, {0, 40, 100, 170}}}},
        {"percent sizes are of the parent's full size",
         {{GUI2_DOCK_TOP, "", "50%", true, {0, 0, 150, 100}},
          {GUI2_DOCK_LEFT, "100%", "", true, {0, 100, 150, 200}}}},
        {"hidden children take no space in any dock",
         {{GUI2_DOCK_TOP, "", "50%", false, hidden},
          {GUI2_DOCK_LEFT, "40", "", false, {0, 0, 0, 0}},
          {GUI2_DOCK_FILL, "", "", false, hidden},
          {GUI2_DOCK_FILL, "", "", true, {0, 0, 150, 200}}}},
        {"undocked: offsets and alignment",
         {{GUI2_DOCK_NONE, "20", "10", true, {5, 6, 25, 16}, 0, 0, 5, 6},
          {GUI2_DOCK_NONE, "20", "10", true, {67, 95, 87, 105}, GUI2_HALIGN_CENTER, GUI2_VALIGN_CENTER, 2, 0},
          {GUI2_DOCK_NONE, "58", "10", true, {92, 190, 150, 200}, GUI2_HALIGN_RIGHT, GUI2_VALIGN_BOTTOM, 58, 10},
          {GUI2_DOCK_NONE, "50%", "100%", true, {0, 0, 75, 200}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        // A new view for each case means no earlier case's children take space here.
        CAppView view(nullptr, nullptr, 150, 200);
        std::vector<CElement*> children;
        for (const ChildSpec& spec : c.m_children)
        {
            CElement* p = new CElement(nullptr);
            p->SetDock(spec.m_nDock);
            ApplySize(p, spec.m_pszWidth, true);
            ApplySize(p, spec.m_pszHeight, false);
            p->SetVisible(spec.m_bVisible);
            p->SetHAlign(spec.m_nHAlign);
            p->SetVAlign(spec.m_nVAlign);
            p->SetOffsetX(spec.m_nOffsetX);
            p->SetOffsetY(spec.m_nOffsetY);
            view.AddChild(p);
            children.push_back(p);
        }
        view.Layout(view.GetMeasureContext());
        for (size_t i = 0; i < children.size(); ++i)
        {
            SCOPED_TRACE(i);
            const RECT rc = children[i]->GetRect();
            const RECT& e = c.m_children[i].m_rcExpected;
            EXPECT_EQ(rc.left, e.left);
            EXPECT_EQ(rc.top, e.top);
            EXPECT_EQ(rc.right, e.right);
            EXPECT_EQ(rc.bottom, e.bottom);
        }
    }
}

TEST(Layout, PreferredSizes)
{
    Test_PinFonts();
    CAppView view(nullptr, nullptr, 400, 300);
    cairo_t* pMeasure = view.GetMeasureContext();
    // Neither size, picture nor text: the children side by side and stacked.
    CElement* box = new CElement(nullptr);
    view.AddChild(box);
    for (int i = 0; i < 2; ++i)
    {
        CElement* c = new CElement(nullptr);
        c->SetWidth(30);
        c->SetHeight(20);
        c->SetDock(GUI2_DOCK_TOP);
        box->AddChild(c);
    }
    EXPECT_EQ(box->GetPreferredWidth(pMeasure), 60);
    EXPECT_EQ(box->GetPreferredHeight(pMeasure), 40);
    // Hiding one child drops its 30 from the width. Passing true measures a hidden element as if
    // it were visible. That holds for the child here and, below, for the box itself, whose own
    // hidden state otherwise yields 0.
    box->GetFirstChild()->SetVisible(false);
    EXPECT_EQ(box->GetPreferredWidth(pMeasure), 30);
    EXPECT_EQ(box->GetPreferredWidth(pMeasure, true), 60); // forced: measured as if visible
    box->SetVisible(false);
    EXPECT_EQ(box->GetPreferredHeight(pMeasure), 0);
    EXPECT_EQ(box->GetPreferredHeight(pMeasure, true), 40);

    // A text: its measured extent, the larger of picture and text.
    CElement* label = new CElement(nullptr);
    view.AddChild(label);
    label->GetTextPart(true)->SetSize(12);
    label->GetTextPart()->SetText(u"Flow rate");
    // The text width is only bounded, not fixed, because it comes from measuring the text with the
    // pinned fonts.
    const int nTextWidth = label->GetPreferredWidth(pMeasure);
    const int nTextHeight = label->GetPreferredHeight(pMeasure);
    EXPECT_GT(nTextWidth, 40);
    EXPECT_LT(nTextWidth, 100);
    EXPECT_GE(nTextHeight, 16); // 12 pt at 96 dpi is 16 px
    EXPECT_LT(nTextHeight, 24);
    // With a picture 50 high, taller than the text, the preferred height is the larger of the two:
    // 50.
    label->GetImagePart(true)->m_nHeight = 50;
    EXPECT_EQ(label->GetPreferredHeight(pMeasure), 50);

    // Fill under fixed ancestors: the size comes from above.
    CElement* fill = new CElement(nullptr);
    fill->SetDock(GUI2_DOCK_FILL);
    view.AddChild(fill);
    view.Layout(pMeasure);
    // A fill's preferred width reports the width that layout gave it, not a measurement of its
    // content.
    EXPECT_EQ(fill->GetPreferredWidth(pMeasure), fill->GetComputedWidth());
}

TEST(Layout, InvalidationRelaysOutWhereTheSizeSettles)
{
    Test_PinFonts();
    CLayoutRecorder window;
    CAppView view(nullptr, nullptr, 300, 200);
    view.SetWindow(&window);
    CElement* bar = new CElement(nullptr); // sized by its text
    bar->SetDock(GUI2_DOCK_TOP);
    bar->SetName(u"bar");
    view.AddChild(bar);
    CElement* fixed = new CElement(nullptr);
    fixed->SetDock(GUI2_DOCK_TOP);
    fixed->SetHeight(30);
    fixed->SetName(u"fixed");
    view.AddChild(fixed);
    CElement* value = new CElement(nullptr);
    value->SetDock(GUI2_DOCK_FILL);
    value->SetName(u"value");
    fixed->AddChild(value);
    CElement* hiddenBox = new CElement(nullptr);
    hiddenBox->SetWidth(10);
    hiddenBox->SetHeight(10);
    hiddenBox->SetVisible(false);
    view.AddChild(hiddenBox);
    view.SetTextByName(u"bar", u"Title", 0);
    view.Layout(view.GetMeasureContext());
    // Clearing after the first layout keeps only the rectangles marked by the changes below.
    window.m_rects.clear();

    // A value in a fixed place repaints only itself.
    view.SetTextByName(u"value", u"12.5", 1);
    // The value fills an element of fixed height 30. Its new text therefore cannot move anything,
    // and exactly one rectangle, its own, is marked.
    ASSERT_EQ(window.m_rects.size(), 1u);
    EXPECT_EQ(window.m_rects[0], value->GetRect());

    // A text that changes its element's height moves what follows: the view repaints.
    window.m_rects.clear();
    // Growing the bar's text changes its computed height. After the relayout the fixed element
    // starts right below the bar, and the whole view rectangle is the single mark.
    bar->GetTextPart()->SetSize(30);
    bar->Invalidate();
    ASSERT_EQ(window.m_rects.size(), 1u);
    EXPECT_EQ(window.m_rects[0], view.GetRect());
    EXPECT_EQ(fixed->GetY(), bar->GetComputedHeight());

    // A value in a pixel-sized row placed undocked (as an item view places its rows) repaints
    // only itself, not the row.
    CElement* row = new CElement(nullptr);
    row->SetWidth(200);
    row->SetHeight(40);
    row->SetOffsetY(100);
    view.AddChild(row);
    CElement* cell = new CElement(nullptr);
    cell->SetDock(GUI2_DOCK_FILL);
    cell->SetName(u"cell");
    row->AddChild(cell);
    view.Layout(view.GetMeasureContext());
    window.m_rects.clear();
    // The row has a pixel width and height, so the cell's text cannot change the row's size, and
    // the mark stays on the cell.
    view.SetTextByName(u"cell", u"7", 1);
    ASSERT_EQ(window.m_rects.size(), 1u);
    EXPECT_EQ(window.m_rects[0], cell->GetRect());

    // An invisible element whose size is unchanged marks nothing.
    window.m_rects.clear();
    // Setting the hidden box's computed size to the 0 by 0 it already has leaves nothing to
    // repaint.
    hiddenBox->SetComputedSize(0, 0);
    hiddenBox->Invalidate();
    EXPECT_TRUE(window.m_rects.empty());
}

TEST(Layout, ShowingAHiddenBarMakesRoomForIt)
{
    Test_PinFonts();
    CLayoutRecorder window;
    CAppView view(nullptr, nullptr, 300, 200);
    view.SetWindow(&window);
    CElement* screen = new CElement(nullptr);
    screen->SetDock(GUI2_DOCK_FILL);
    view.AddChild(screen);
    CElement* bar = new CElement(nullptr);
    bar->SetName(u"systeminfo");
    bar->SetDock(GUI2_DOCK_TOP);
    // 25% of the 200-pixel-high screen is 50, which is the room the bar takes once it is shown.
    bar->SetHeight(25, GUI2_SIZE_PERCENT);
    bar->SetVisible(false);
    screen->AddChild(bar);
    CElement* content = new CElement(nullptr);
    content->SetDock(GUI2_DOCK_FILL);
    screen->AddChild(content);
    view.Layout(view.GetMeasureContext());
    EXPECT_EQ(content->GetRect(), MakeRect(0, 0, 300, 200));
    window.m_rects.clear();

    // Showing returns 1 here, and 0 when the element is already visible, as the parameterised test
    // checks. The last marked rectangle is the whole screen, because content moved down by 50.
    EXPECT_EQ(view.SetVisibleByName(u"systeminfo", true, true), 1);
    EXPECT_EQ(bar->GetRect(), MakeRect(0, 0, 300, 50));
    EXPECT_EQ(content->GetRect(), MakeRect(0, 50, 300, 200));
    ASSERT_FALSE(window.m_rects.empty());
    EXPECT_EQ(window.m_rects.back(), screen->GetRect());

    // Hiding the bar again gives the whole 300 by 200 back to content.
    view.SetVisibleByName(u"systeminfo", false, true);
    EXPECT_EQ(content->GetRect(), MakeRect(0, 0, 300, 200));
}

// An element laid out while hidden, shown again: it gets its room back and is in the update
// region, whichever way its size comes from its parent (a fill or a bar across takes the size
// its parent gave it, which was nothing while it was hidden).
struct SShownAgain
{
    const char* m_pszName;
    int32_t m_nDock;
    const char* m_pszWidth;
    const char* m_pszHeight;
    // The rectangle of the shown element, expected both after the first layout and after it is
    // shown again.
    RECT m_rcExpected;
};
// The case as gtest and ctest name it.
void PrintTo(const SShownAgain& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

// AddDocked applies dock and sizes before adding the element, the same way the docking table
// builds its children.
class LayoutShownAgain : public ::testing::TestWithParam<SShownAgain>
{
protected:
    // A new child of pParent with that dock and sizes (as ApplySize reads them).
    static CElement* AddDocked(CElement* pParent, int32_t nDock, const char* pszWidth, const char* pszHeight)
    {
        CElement* p = new CElement(nullptr);
        p->SetDock(nDock);
        ApplySize(p, pszWidth, true);
        ApplySize(p, pszHeight, false);
        pParent->AddChild(p);
        return p;
    }
};

TEST_P(LayoutShownAgain, GetsItsRoomAndIsRepainted)
{
    const SShownAgain& c = GetParam();
    Test_PinFonts();
    CLayoutRecorder window;
    CAppView view(nullptr, nullptr, 300, 200);
    view.SetWindow(&window);
    // A tool bar as the themes have it: fixed buttons docked at its ends, the rest for one more.
    CElement* bar = AddDocked(&view, GUI2_DOCK_TOP, "", "60");
    AddDocked(bar, GUI2_DOCK_LEFT, "50", "");
    CElement* shown = AddDocked(bar, c.m_nDock, c.m_pszWidth, c.m_pszHeight);
    shown->SetName(u"shown");
    CElement* inner = AddDocked(shown, GUI2_DOCK_FILL, "", "");
    view.Layout(view.GetMeasureContext());
    ASSERT_EQ(shown->GetRect(), c.m_rcExpected);

    // Hidden, and the bar laid out again while it is (another display came and went).
    EXPECT_EQ(view.SetVisibleByName(u"shown", false, true), 1);
    // Laying out while the element is hidden gives it no size, which is the state that showing it
    // must recover from.
    view.Layout(view.GetMeasureContext());
    window.m_rects.clear();

    EXPECT_EQ(view.SetVisibleByName(u"shown", true, true), 1);
    EXPECT_EQ(shown->GetRect(), c.m_rcExpected);
    EXPECT_EQ(inner->GetRect(), c.m_rcExpected);
    // Covered means that some single marked rectangle contains the whole expected rectangle, found
    // by intersecting the two and comparing the result with it.
    bool bCovered = false;
    for (const RECT& rc : window.m_rects)
    {
        RECT rcInside;
        if (IntersectRect(rcInside, rc, c.m_rcExpected) && rcInside == c.m_rcExpected)
            bCovered = true;
    }
    EXPECT_TRUE(bCovered) << window.m_rects.size() << " rectangles marked";
    CUpdateRegion region;
    // The view's own dirty region is checked as well, not only the marks sent to the window.
    ASSERT_TRUE(view.TakeDirtyRegion(region));
    EXPECT_TRUE(region.Intersects(shown->GetRect()));

    // Shown while already shown: nothing to do again.
    window.m_rects.clear();
    EXPECT_EQ(view.SetVisibleByName(u"shown", true, true), 0);
    EXPECT_TRUE(window.m_rects.empty());
}

// A fill ignores its pixel width and takes 50 to 300. A top bar spans the width with height 20.
// 40% of the bar's 300 is 120, so a right dock starts at 180. Undocked 100% by 100% covers the bar
// from its origin, over the button. The lambda names each instance after m_pszName, which gtest
// requires to hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Docking, LayoutShownAgain,
    ::testing::Values(SShownAgain{"Fill", GUI2_DOCK_FILL, "", "", MakeRect(50, 0, 300, 60)},
                      SShownAgain{"FillOfPixelWidth", GUI2_DOCK_FILL, "80", "", MakeRect(50, 0, 300, 60)},
                      SShownAgain{"TopAcross", GUI2_DOCK_TOP, "", "20", MakeRect(50, 0, 300, 20)},
                      SShownAgain{"RightOfPercentWidth", GUI2_DOCK_RIGHT, "40%", "", MakeRect(180, 0, 300, 60)},
                      SShownAgain{"UndockedFullSize", GUI2_DOCK_NONE, "100%", "100%", MakeRect(0, 0, 300, 60)}),
    [](const ::testing::TestParamInfo<SShownAgain>& info) { return std::string(info.param.m_pszName); });

TEST(UpdateRegion, RectanglesAndLimits)
{
    CUpdateRegion region;
    // An empty region intersects nothing, and a null cairo region is refused.
    EXPECT_FALSE(region.Intersects(MakeRect(0, 0, 10, 10)));
    EXPECT_FALSE(region.SetFromRegion(nullptr));

    cairo_region_t* pRegion = cairo_region_create();
    const cairo_rectangle_int_t a{0, 0, 10, 10};
    const cairo_rectangle_int_t b{50, 50, 10, 10};
    cairo_region_union_rectangle(pRegion, &a);
    cairo_region_union_rectangle(pRegion, &b);
    ASSERT_TRUE(region.SetFromRegion(pRegion));
    EXPECT_EQ(region.GetRectCount(), 2);
    EXPECT_EQ(region.GetBounds(), MakeRect(0, 0, 60, 60));
    EXPECT_TRUE(region.Intersects(MakeRect(5, 5, 6, 6)));
    // Intersects tests each rectangle, not the bounds. Rectangles are half-open, so one starting
    // at x 10 does not meet one ending there.
    EXPECT_FALSE(region.Intersects(MakeRect(20, 20, 40, 40))); // inside the bounds, between the rectangles
    EXPECT_FALSE(region.Intersects(MakeRect(10, 0, 20, 10)));  // touching the right edge

    // More than 62 rectangles: refused, the region stays as it was.
    cairo_region_t* pMany = cairo_region_create();
    // Squares 2 wide, placed every 4 pixels along a diagonal, never merge, so cairo keeps 63
    // rectangles: one more than the 62 allowed.
    for (int i = 0; i < 63; ++i)
    {
        const cairo_rectangle_int_t r{i * 4, i * 4, 2, 2};
        cairo_region_union_rectangle(pMany, &r);
    }
    EXPECT_FALSE(region.SetFromRegion(pMany));
    EXPECT_EQ(region.GetRectCount(), 2);
    cairo_region_destroy(pMany);
    cairo_region_destroy(pRegion);
}

TEST(Painting, OnlyTheUpdateRegionIsTouched)
{
    Test_PinFonts();
    CAppView view(nullptr, nullptr, 100, 100);
    CElement* back = new CElement(nullptr);
    back->SetDock(GUI2_DOCK_FILL);
    // SetColor and Test_GetPixel use opposite byte orders: the 0x0000FF set here reads back as
    // 0xFF0000.
    back->GetBackgroundPart(true)->SetColor(0x0000FF); // red
    view.AddChild(back);
    // A child poking out of a parent that misses the region is not painted.
    CElement* small = new CElement(nullptr);
    small->SetWidth(10);
    small->SetHeight(10);
    small->SetOffsetX(80);
    small->SetOffsetY(80);
    back->AddChild(small);
    CElement* poke = new CElement(nullptr);
    poke->SetWidth(30);
    poke->SetHeight(30);
    // An offset of -40 from small at 80 puts poke at 40 to 70, across the second update rectangle,
    // while small itself lies outside both rectangles.
    poke->SetOffsetX(-40);
    poke->SetOffsetY(-40);
    poke->GetBackgroundPart(true)->SetColor(0xFF0000); // blue
    small->AddChild(poke);
    view.Layout(view.GetMeasureContext());

    cairo_surface_t* pSurface = Test_NewSurface(100, 100, 0xFFFFFF);
    cairo_t* pCr = cairo_create(pSurface);
    cairo_region_t* pRegion = cairo_region_create();
    const cairo_rectangle_int_t a{0, 0, 20, 20};
    const cairo_rectangle_int_t b{40, 40, 20, 20};
    cairo_region_union_rectangle(pRegion, &a);
    cairo_region_union_rectangle(pRegion, &b);
    CUpdateRegion region;
    ASSERT_TRUE(region.SetFromRegion(pRegion));
    view.PaintView(pCr, region);
    EXPECT_EQ(Test_GetPixel(pSurface, 5, 5), 0xFF0000u);   // red (0x00rrggbb)
    EXPECT_EQ(Test_GetPixel(pSurface, 45, 45), 0xFF0000u); // the poking child's parent missed: no blue
    EXPECT_EQ(Test_GetPixel(pSurface, 30, 30), 0xFFFFFFu); // between the update rectangles
    // Only the two 20 by 20 update rectangles get ink: 2 × 400 = 800 pixels.
    EXPECT_EQ(Test_CountInkPixels(pSurface, MakeRect(0, 0, 100, 100), 0xFFFFFF), 800);
    cairo_region_destroy(pRegion);
    cairo_destroy(pCr);
    cairo_surface_destroy(pSurface);
}

TEST(Painting, TilesFillTheElementAndATileOfZeroDrawsNothing)
{
    Test_PinFonts();
    CAppView view(nullptr, nullptr, 40, 40);
    // A 4 by 4 green tile repeats ten times each way to fill the 40 by 40 element, so all 1600
    // pixels are inked.
    cairo_surface_t* pTile = Test_NewSurface(4, 4, 0x00FF00);
    CResources::Image* pImage = new CResources::Image(pTile);
    CElement* tiled = new CElement(nullptr);
    tiled->SetDock(GUI2_DOCK_FILL);
    view.AddChild(tiled);
    CImagePart* pPart = tiled->GetImagePart(true);
    pPart->SetImage(pImage);
    pPart->m_nFill = GUI2_IMAGEFILL_TILE;
    view.Layout(view.GetMeasureContext());
    CUpdateRegion region;
    region.SetFromRect(MakeRect(0, 0, 40, 40));

    cairo_surface_t* pSurface = Test_NewSurface(40, 40, 0xFFFFFF);
    cairo_t* pCr = cairo_create(pSurface);
    view.PaintView(pCr, region);
    EXPECT_EQ(Test_CountInkPixels(pSurface, MakeRect(0, 0, 40, 40), 0xFFFFFF), 1600);

    // A new white surface lets the zero-width paint be counted on its own.
    cairo_surface_t* pEmpty = Test_NewSurface(40, 40, 0xFFFFFF);
    cairo_t* pCrEmpty = cairo_create(pEmpty);
    pPart->m_nWidth = 0;
    view.PaintView(pCrEmpty, region);
    EXPECT_EQ(Test_CountInkPixels(pEmpty, MakeRect(0, 0, 40, 40), 0xFFFFFF), 0);

    cairo_destroy(pCrEmpty);
    cairo_surface_destroy(pEmpty);
    cairo_destroy(pCr);
    cairo_surface_destroy(pSurface);
    // The children are removed first, so the image is deleted only after the element that used it.
    view.RemoveAllChildren(true);
    delete pImage;
}
