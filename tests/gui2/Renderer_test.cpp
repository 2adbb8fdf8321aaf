#include "gui2/Renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "Gui2TestSupport.h"
#include "gui2/AppView.h"
#include "gui2/Element.h"
#include "gui2/TextDraw.h"

using namespace GUI2;

namespace
{
constexpr int W = 100;
constexpr int H = 80;
constexpr uint32_t RED = 0x0000FF;  // COLORREF 0x00bbggrr
constexpr uint32_t BLUE = 0xFF0000;

class CRendererRecorder : public CInvalidateTarget
{
public:
    void InvalidateRect(const RECT& rc) override { m_rects.push_back(rc); }
    std::vector<RECT> m_rects;
};

Platform_Rect Rect(int32_t l, int32_t t, int32_t r, int32_t b)
{
    Platform_Rect rc;
    rc.nLeft = l;
    rc.nTop = t;
    rc.nRight = r;
    rc.nBottom = b;
    return rc;
}

// A red view with a blue square at (60, 40)-(80, 60), rendered through its renderer.
class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Test_PinFonts();
        m_pBack = new CElement(nullptr);
        m_pBack->SetDock(GUI2_DOCK_FILL);
        m_pBack->GetBackgroundPart(true)->SetColor(RED);
        m_view.AddChild(m_pBack);
        m_pSquare = new CElement(nullptr);
        m_pSquare->SetWidth(20);
        m_pSquare->SetHeight(20);
        m_pSquare->SetOffsetX(60);
        m_pSquare->SetOffsetY(40);
        m_pSquare->GetBackgroundPart(true)->SetColor(BLUE);
        m_pBack->AddChild(m_pSquare);
        m_view.Layout(m_view.GetMeasureContext());
        m_view.SetWindow(&m_window);
    }

    // Pixel of the back buffer as 0x00rrggbb.
    uint32_t Pixel(int x, int y) const
    {
        const CRenderer& renderer = m_view.GetRenderer();
        return renderer.GetPixels()[y * (renderer.GetStride() / 4) + x] & 0xFFFFFF;
    }
    int CountNot(uint32_t nColor) const
    {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                n += Pixel(x, y) != nColor;
        return n;
    }

    CAppView m_view{nullptr, nullptr, W, H};
    CRendererRecorder m_window;
    CElement* m_pBack = nullptr;
    CElement* m_pSquare = nullptr;
};
} // namespace

TEST_F(RendererTest, PaintsTheWindowsRectanglesAndTheDirtyRegionOnlyAndNamesThem)
{
    EXPECT_EQ(m_view.GetRenderer().GetPixels(), nullptr); // no buffer before the first paint
    m_view.InvalidateRect(MakeRect(60, 40, 80, 60));
    ASSERT_EQ(m_window.m_rects.size(), 1u); // the window learns of it, to schedule a paint
    EXPECT_TRUE(m_view.IsDirty());

    // The window adds an exposed strip the view never marked, overlapping itself.
    const std::vector<Platform_Rect> window = {Rect(0, 0, 10, 10), Rect(5, 0, 10, 20)};
    ASSERT_TRUE(m_view.Render(Rect(0, 0, 10, 20), window));
    EXPECT_FALSE(m_view.IsDirty());
    EXPECT_EQ(Pixel(65, 45), 0x0000FFu); // the dirty square, blue
    EXPECT_EQ(Pixel(2, 2), 0xFF0000u);   // the window's rectangles, red
    EXPECT_EQ(Pixel(7, 15), 0xFF0000u);
    EXPECT_EQ(Pixel(2, 15), CRenderer::BACKGROUND_RGB); // between them: never painted
    EXPECT_EQ(Pixel(50, 50), CRenderer::BACKGROUND_RGB);
    EXPECT_EQ(CountNot(CRenderer::BACKGROUND_RGB), 20 * 20 + 10 * 10 + 5 * 10);

    // What is named for presenting covers exactly what was painted, each pixel once.
    int nArea = 0;
    for (const Platform_Rect& rc : m_view.GetRenderer().GetPaintedRects())
        nArea += rc.Width() * rc.Height();
    EXPECT_EQ(nArea, 20 * 20 + 10 * 10 + 5 * 10);

    // Nothing dirty and nothing from the window: nothing to paint or present.
    EXPECT_FALSE(m_view.Render(Platform_Rect{}, {}));
    EXPECT_TRUE(m_view.GetRenderer().GetPaintedRects().empty());
}

TEST_F(RendererTest, PaintRectangleStandsInForAnEmptyListAndIsClippedToTheBuffer)
{
    ASSERT_TRUE(m_view.Render(Rect(90, 70, 200, 200), {Rect(0, 0, 0, 0)}));
    ASSERT_EQ(m_view.GetRenderer().GetPaintedRects().size(), 1u);
    EXPECT_EQ(m_view.GetRenderer().GetPaintedRects()[0], Rect(90, 70, W, H));
    EXPECT_EQ(CountNot(CRenderer::BACKGROUND_RGB), 10 * 10);
}

// A paint of more rectangles than an update region holds used to paint nothing while the
// window presented them all: the stale buffer reached the screen. Their bounds are painted now.
TEST_F(RendererTest, ManyRectanglesPaintTheirBoundsAndPresentWhatWasPainted)
{
    std::vector<Platform_Rect> many;
    for (int i = 0; i < CUpdateRegion::MAX_RECTS + 8; ++i)
        many.push_back(Rect(i, i, i + 1, i + 1)); // a diagonal of single pixels
    ASSERT_TRUE(m_view.Render(Platform_Rect{}, many));
    const int n = CUpdateRegion::MAX_RECTS + 8;
    for (int i = 0; i < n; ++i)
        EXPECT_NE(Pixel(i, i), CRenderer::BACKGROUND_RGB) << i;
    EXPECT_EQ(Pixel(n - 1, 0), 0xFF0000u); // inside the bounds, off the diagonal
    ASSERT_EQ(m_view.GetRenderer().GetPaintedRects().size(), 1u);
    EXPECT_EQ(m_view.GetRenderer().GetPaintedRects()[0], Rect(0, 0, n, n));
}

TEST_F(RendererTest, BufferHoldsTheSamePixelsAsAPaintOfTheTree)
{
    ASSERT_TRUE(m_view.Render(Rect(0, 0, W, H), {}));
    cairo_surface_t* pSurface = Test_NewSurface(W, H, 0x123456);
    cairo_t* pCr = cairo_create(pSurface);
    CUpdateRegion all;
    all.SetFromRect(MakeRect(0, 0, W, H));
    m_view.PaintView(pCr, all);
    cairo_destroy(pCr);
    cairo_surface_flush(pSurface);
    int nDifferent = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            nDifferent += Test_GetPixel(pSurface, x, y) != Pixel(x, y);
    EXPECT_EQ(nDifferent, 0);
    cairo_surface_destroy(pSurface);

    // A later change repaints only its own rectangle over what the buffer holds.
    m_pSquare->GetBackgroundPart(true)->SetColor(RED);
    m_pSquare->Invalidate();
    ASSERT_TRUE(m_view.Render(Platform_Rect{}, {}));
    EXPECT_EQ(CountNot(0xFF0000), 0);
}

TEST_F(RendererTest, ANewViewSizeMakesANewBuffer)
{
    ASSERT_TRUE(m_view.Render(Rect(0, 0, W, H), {}));
    m_view.SetViewSize(40, 30);
    EXPECT_EQ(m_view.GetRenderer().GetWidth(), 40);
    EXPECT_EQ(m_view.GetRenderer().GetHeight(), 30);
    EXPECT_EQ(m_view.GetRenderer().GetStride(), 160);
    // The resize marked the whole view dirty: the next paint covers the new buffer.
    ASSERT_TRUE(m_view.Render(Platform_Rect{}, {}));
    ASSERT_EQ(m_view.GetRenderer().GetPaintedRects().size(), 1u);
    EXPECT_EQ(m_view.GetRenderer().GetPaintedRects()[0], Rect(0, 0, 40, 30));
    EXPECT_EQ(m_view.GetRenderer().GetPixels()[39 + 29 * 40] & 0xFFFFFF, 0xFF0000u);
}

// Given the window's frame buffer, the renderer draws straight into it and keeps no buffer of
// its own; a new buffer (another generation) is cleared and painted whole, one of another size
// is not used.
TEST_F(RendererTest, DrawsIntoTheWindowsFrameBufferWithoutABufferOfItsOwn)
{
    const int32_t nStride = (W + 3) * 4; // rows wider than the view, as a screen's may be
    std::vector<uint32_t> screen(static_cast<size_t>(nStride / 4) * H, 0x123456);
    Platform_FrameBuffer target;
    target.pPixels = screen.data();
    target.nWidth = W;
    target.nHeight = H;
    target.nStride = nStride;
    target.nGeneration = 1;
    auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * (nStride / 4) + x] & 0xFFFFFF; };

    // The first paint of a new buffer covers everything, whatever was asked.
    ASSERT_TRUE(m_view.Render(Rect(0, 0, 10, 10), {}, &target));
    const CRenderer& renderer = m_view.GetRenderer();
    EXPECT_TRUE(renderer.DrewIntoTarget());
    EXPECT_EQ(renderer.GetPixels(), nullptr);
    EXPECT_EQ(at(65, 45), 0x0000FFu);
    EXPECT_EQ(at(2, 2), 0xFF0000u);
    EXPECT_EQ(at(W - 1, H - 1), 0xFF0000u);
    EXPECT_EQ(screen[static_cast<size_t>(W)], 0x123456u); // past the row's end: untouched

    // Then only what is asked; the rest of the screen keeps what it shows.
    m_pSquare->GetBackgroundPart(true)->SetColor(RED);
    screen[0] = 0x00FF00;
    m_view.InvalidateRect(MakeRect(60, 40, 80, 60));
    ASSERT_TRUE(m_view.Render(Platform_Rect{}, {}, &target));
    EXPECT_EQ(at(65, 45), 0xFF0000u);
    EXPECT_EQ(at(0, 0), 0x00FF00u);
    ASSERT_EQ(renderer.GetPaintedRects().size(), 1u);
    EXPECT_EQ(renderer.GetPaintedRects()[0], Rect(60, 40, 80, 60));

    // The screen made its buffer anew: all of it again.
    target.nGeneration = 2;
    m_view.InvalidateRect(MakeRect(0, 0, 1, 1));
    ASSERT_TRUE(m_view.Render(Platform_Rect{}, {}, &target));
    EXPECT_EQ(at(0, 0), 0xFF0000u);
    EXPECT_EQ(renderer.GetPaintedRects().size(), 1u);
    EXPECT_EQ(renderer.GetPaintedRects()[0], Rect(0, 0, W, H));

    // A buffer of another size (a resize on its way) is not drawn into: the renderer's own is.
    target.nWidth = W - 1;
    screen[0] = 0x00FF00;
    m_view.InvalidateRect(MakeRect(0, 0, 1, 1));
    ASSERT_TRUE(m_view.Render(Platform_Rect{}, {}, &target));
    EXPECT_FALSE(renderer.DrewIntoTarget());
    EXPECT_EQ(at(0, 0), 0x00FF00u);
    ASSERT_NE(renderer.GetPixels(), nullptr);
    EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
}
