// The report preview: a page rendered into its bitmap and painted as a sheet on the desk, the
// pan and its limits, dragging with the thumbnail through the view's pointer routing, what a
// pan step repaints, the memory check and the log lines, and the preview in the real theme.
#include <gtest/gtest.h>

#include <cairo.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "DefaultTheme.h"
#include "Gui2TestSupport.h"
#include "LiveProgram.h"
#include "core/Stream.h"
#include "core/TestTempDir.h"
#include "gui2/AppView.h"
#include "gui2/Builder.h"
#include "gui2/DocumentCache.h"
#include "gui2/ReportPreview.h"
#include "report/DeviceContext.h"
#include "report/Instance.h"
#include "report/PrintTo.h"

using namespace GUI2;

namespace
{

using CReport = std::shared_ptr<const Report_CInstance>;

// The desk colour of the test screen and of the default theme (#8d97a3).
constexpr uint32_t DESK_RGB = 0x8d97a3;
constexpr uint32_t WHITE_RGB = 0xFFFFFF;
constexpr uint32_t FRAME_RGB = 0x606060;
constexpr uint32_t SHADOW_RGB = 0x808080;
constexpr uint32_t VIEWPORT_RGB = 0xE4E4E4;

CReport ParseReport(const std::string& xml, const std::string& bitmapFolder = "/nonexistent/")
{
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
    tstring sFolder;
    sFolder.FromUTF8(bitmapFolder.c_str());
    return CReport(Report_ParseInstance(&stream, sFolder));
}

// A report of the engine's tests: the daily report on A4 portrait (one page).
CReport LoadDailyReport()
{
    const std::string folder = Test_SourceDir() + "/tests/report/data/";
    std::ifstream file(folder + "daily.xml", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return ParseReport(text.str(), folder);
}

// A small paper (nWidthTenths x nLengthTenths of mm) with nRows rows of 5 mm: several pages
// when the rows do not fit on one.
CReport SmallReport(int nRows = 2, int nWidthTenths = 600, int nLengthTenths = 400)
{
    std::string rows;
    for (int i = 0; i < nRows; ++i)
        rows += "<row height='50'><cell text='Line " + std::to_string(i + 1) + "'/><cell text='12.5'/></row>";
    return ParseReport("<report colwidth='250'><font size='9'/>"
                       "<pagesetup paperwidth='" +
                       std::to_string(nWidthTenths) + "' paperlength='" + std::to_string(nLengthTenths) +
                       "' margintop='50' marginbottom='50' marginleft='50' marginright='50'/>"
                       "<rows>" +
                       rows + "</rows></report>");
}

int PaperPixels(int nTenths) { return Report_TenthsMmToDevice(nTenths, GUI2_PREVIEW_DPI); }

// The controller's log, kept as text.
class CLogHost : public CAppViewHost
{
public:
    Core_CLogStream* GetLogger() override { return &m_log; }
    std::string LogText() const { return m_log.GetText().ToUTF8(); }

    Core_CStringLogStream m_log{CORE_LOGFORMAT_SOURCE | CORE_LOGFORMAT_LEVEL, u"\n"};
};

int CountColor(cairo_surface_t* pSurface, const RECT& rc, uint32_t nColor)
{
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            if (Test_GetPixel(pSurface, x, y) == nColor)
                ++n;
    return n;
}

// A 400 x 300 screen: a 100-pixel strip on the left, the preview filling the rest (300 x 300
// at x 100).
class ReportPreviewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Test_PinFonts()) << "fonts-dejavu-core is needed";
        RegisterViewClasses();
        const std::string xml =
            "<theme><layout name='Default'><area name='root' width='100%' height='100%' backcolor='#ffffff'>"
            "<area name='side' dock='left' width='100' backcolor='#204060'/>"
            "<area name='preview' class='reportpreview' dock='fill' backcolor='#8d97a3'/>"
            "</area></layout><layout name='GlobalTemplate'><area/></layout></theme>";
        CThemeParser parser(nullptr, u"");
        Core_CMemStream stream;
        stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
        m_pTheme.reset(parser.ParseStream(&stream));
        ASSERT_TRUE(m_pTheme);
        ASSERT_TRUE(m_view.BuildFromTheme(m_pTheme->FindLayout(u"Default"), m_pTheme->GetTemplateLayout(), u""));
        m_view.SendEvent(GUI2_EVENT_INIT, nullptr);
        m_pPreview = dynamic_cast<CReportPreview*>(m_view.FindByName(u"preview"));
        ASSERT_NE(m_pPreview, nullptr) << "reportpreview is not registered";
        ASSERT_EQ(m_pPreview->GetRect(), MakeRect(100, 0, 400, 300));
    }
    void TearDown() override
    {
        if (m_pSurface)
            cairo_surface_destroy(m_pSurface);
        ResetElementClasses();
    }

    // The view painted (limited to rc; empty: all of it) over magenta, which no part uses.
    cairo_surface_t* Paint(const RECT& rc = RECT{})
    {
        if (m_pSurface)
            cairo_surface_destroy(m_pSurface);
        m_pSurface = Test_NewSurface(400, 300, 0xFF00FF);
        cairo_t* pCr = cairo_create(m_pSurface);
        CUpdateRegion region;
        region.SetFromRect(IsRectEmpty(rc) ? MakeRect(0, 0, 400, 300) : rc);
        m_view.PaintView(pCr, region);
        cairo_destroy(pCr);
        cairo_surface_flush(m_pSurface);
        return m_pSurface;
    }
    uint32_t Pixel(int x, int y) { return Test_GetPixel(m_pSurface, x, y); }

    bool Pointer(int32_t nType, int x, int y)
    {
        SPointerEvent event(nType, x, y);
        return m_view.DispatchEvent(event);
    }
    bool Down(int x, int y) { return Pointer(GUI2_EVENT_POINTER_DOWN, x, y); }
    bool Move(int x, int y) { return Pointer(GUI2_EVENT_POINTER_MOVE, x, y); }
    bool Up(int x, int y) { return Pointer(GUI2_EVENT_POINTER_UP, x, y); }
    void Drag(int x1, int y1, int x2, int y2)
    {
        Down(x1, y1);
        Move(x2, y2);
        Up(x2, y2);
    }
    // The dirty rectangles' bounds since the last call; empty when nothing is dirty.
    RECT TakeDirty()
    {
        CUpdateRegion region;
        return m_view.TakeDirtyRegion(region) ? region.GetBounds() : RECT{};
    }

    CLogHost m_host;
    CAppView m_view{&m_host, nullptr, 400, 300};
    std::unique_ptr<CTheme> m_pTheme;
    CReportPreview* m_pPreview = nullptr;
    cairo_surface_t* m_pSurface = nullptr;
};

} // namespace

// ---- Rendering and painting ----

TEST_F(ReportPreviewTest, RendersThePageIntoA16BitBitmapOfThePaperSize)
{
    CReport pReport = LoadDailyReport();
    ASSERT_TRUE(pReport);
    m_pPreview->SetReportInstance(pReport);

    EXPECT_TRUE(m_pPreview->IsRendered());
    EXPECT_EQ(m_pPreview->GetPage(), 1);
    EXPECT_EQ(m_pPreview->GetPageCount(), 1);
    EXPECT_EQ(m_pPreview->GetMargin(), GUI2_PREVIEW_MARGIN);
    // A4 at 96 dpi.
    EXPECT_EQ(m_pPreview->GetPageWidth(), PaperPixels(2100));
    EXPECT_EQ(m_pPreview->GetPageHeight(), PaperPixels(2970));
    cairo_surface_t* pPage = m_pPreview->GetPageSurface();
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(cairo_image_surface_get_format(pPage), CAIRO_FORMAT_RGB16_565);
    EXPECT_EQ(cairo_image_surface_get_width(pPage), PaperPixels(2100));
    EXPECT_EQ(cairo_image_surface_get_height(pPage), PaperPixels(2970));
    // A page larger than the element starts at its top-left corner, the margin and the gap
    // before it.
    EXPECT_EQ(m_pPreview->GetPanX(), -20);
    EXPECT_EQ(m_pPreview->GetPanY(), -20);

    Paint();
    // Desk in the gap, the frame at the sheet's edge, white margin, then the page with the
    // report's title on it.
    EXPECT_EQ(Pixel(105, 150), DESK_RGB);
    EXPECT_EQ(Pixel(110, 150), FRAME_RGB);
    EXPECT_EQ(Pixel(115, 150), WHITE_RGB);
    EXPECT_EQ(Pixel(150, 5), DESK_RGB);
    EXPECT_EQ(Pixel(150, 10), FRAME_RGB);
    EXPECT_GT(Test_CountInkPixels(m_pSurface, MakeRect(120, 20, 400, 300), WHITE_RGB), 500);
    EXPECT_EQ(CountColor(m_pSurface, MakeRect(0, 0, 400, 300), 0xFF00FF), 0) << "left unpainted";
}

TEST_F(ReportPreviewTest, SmallPageIsCentredWithFrameAndShadow)
{
    m_pPreview->SetReportInstance(SmallReport());
    const int w = PaperPixels(600);
    const int h = PaperPixels(400);
    ASSERT_EQ(m_pPreview->GetPageWidth(), w);
    ASSERT_EQ(m_pPreview->GetPageHeight(), h);
    EXPECT_EQ(m_pPreview->GetPanX(), -((300 - w - 40) / 2 + 20));
    EXPECT_EQ(m_pPreview->GetPanY(), -((300 - h - 40) / 2 + 20));
    const RECT rcSheet = m_pPreview->GetSheetRect();
    EXPECT_EQ(rcSheet.right - rcSheet.left, w + 20);
    EXPECT_EQ(rcSheet.bottom - rcSheet.top, h + 20);

    Paint();
    const int yMid = (rcSheet.top + rcSheet.bottom) / 2;
    const int xMid = (rcSheet.left + rcSheet.right) / 2;
    EXPECT_EQ(Pixel(rcSheet.left - 1, yMid), DESK_RGB);
    EXPECT_EQ(Pixel(rcSheet.left, yMid), FRAME_RGB);
    EXPECT_EQ(Pixel(rcSheet.left + 5, yMid), WHITE_RGB);
    EXPECT_EQ(Pixel(rcSheet.right - 1, yMid), FRAME_RGB);
    EXPECT_EQ(Pixel(rcSheet.right + 2, yMid), SHADOW_RGB);
    EXPECT_EQ(Pixel(rcSheet.right + GUI2_PREVIEW_SHADOW, yMid), DESK_RGB);
    EXPECT_EQ(Pixel(rcSheet.right + 2, rcSheet.top + 2), DESK_RGB) << "the shadow starts lower";
    EXPECT_EQ(Pixel(xMid, rcSheet.bottom + 2), SHADOW_RGB);
    EXPECT_EQ(Pixel(rcSheet.left + 2, rcSheet.bottom + 2), DESK_RGB) << "the shadow starts further right";
    EXPECT_GT(Test_CountInkPixels(m_pSurface, MakeRect(rcSheet.left + 10, rcSheet.top + 10, rcSheet.right - 10,
                                                       rcSheet.bottom - 10),
                                  WHITE_RGB),
              50)
        << "the rows' texts";

    // It cannot be dragged away from the centre.
    const int nPanX = m_pPreview->GetPanX();
    const int nPanY = m_pPreview->GetPanY();
    Drag(250, 150, 120, 20);
    EXPECT_EQ(m_pPreview->GetPanX(), nPanX);
    EXPECT_EQ(m_pPreview->GetPanY(), nPanY);
}

TEST_F(ReportPreviewTest, PaintsOnlyWhatTheUpdateRegionTouches)
{
    m_pPreview->SetReportInstance(LoadDailyReport());
    const RECT rc = MakeRect(200, 100, 260, 140);
    Paint(rc);
    EXPECT_EQ(CountColor(m_pSurface, MakeRect(0, 0, 400, 300), 0xFF00FF), 400 * 300 - 60 * 40);
}

TEST_F(ReportPreviewTest, WithoutReportShowsTheMessageOnTheDesk)
{
    // Every opening of a report shows no report while it is fetched: that logs no error (it
    // logged "Unable to setup preview DC" at error level each time). A render asked for
    // without a report still says why nothing was drawn.
    m_pPreview->SetReportInstance(nullptr);
    EXPECT_FALSE(m_pPreview->IsRendered());
    EXPECT_EQ(m_host.LogText().find("ERR"), std::string::npos) << m_host.LogText();
    m_pPreview->Render(true);
    EXPECT_FALSE(m_pPreview->IsRendered());
    const std::string log = m_host.LogText();
    EXPECT_NE(log.find("ERR - ReportPreview - Unable to setup preview DC (m_pReportInstance = NULL)"),
              std::string::npos)
        << log;

    Paint();
    EXPECT_EQ(CountColor(m_pSurface, MakeRect(100, 0, 400, 300), DESK_RGB), 300 * 300);
    m_pPreview->SetMessage(u"No report");
    Paint();
    EXPECT_GT(Test_CountInkPixels(m_pSurface, MakeRect(100, 0, 400, 300), DESK_RGB), 50);
}

TEST_F(ReportPreviewTest, FactoryAndCloneMakePreviews)
{
    CElement* pMade = CreateElementByClass(&m_host, u"reportpreview", nullptr);
    EXPECT_NE(dynamic_cast<CReportPreview*>(pMade), nullptr);
    CElement::DeleteElement(pMade);
    CElement* pClone = m_pPreview->Clone();
    EXPECT_NE(dynamic_cast<CReportPreview*>(pClone), nullptr);
    CElement::DeleteElement(pClone);
}

// A preview filled before it is laid out (the full-screen copy) takes its pan from the size it
// is shown at.
TEST_F(ReportPreviewTest, PanFollowsTheSizeTheElementIsShownAt)
{
    CReportPreview* pLoose = new CReportPreview(&m_host);
    pLoose->SetReportInstance(SmallReport());
    ASSERT_TRUE(pLoose->IsRendered());
    pLoose->SetPosition(0, 0);
    pLoose->SetComputedSize(400, 300);
    cairo_surface_t* pSurface = Test_NewSurface(400, 300, 0xFF00FF);
    cairo_t* pCr = cairo_create(pSurface);
    CUpdateRegion region;
    region.SetFromRect(MakeRect(0, 0, 400, 300));
    pLoose->Paint(pCr, region);
    cairo_destroy(pCr);
    EXPECT_EQ(pLoose->GetPanX(), CReportPreview::InitialPan(pLoose->GetPageWidth(), GUI2_PREVIEW_MARGIN, 400));
    EXPECT_EQ(pLoose->GetPanY(), CReportPreview::InitialPan(pLoose->GetPageHeight(), GUI2_PREVIEW_MARGIN, 300));
    cairo_surface_destroy(pSurface);
    CElement::DeleteElement(pLoose);
}

// ---- Pan ----

TEST(ReportPreviewPan, LimitsAndCentring)
{
    struct Case
    {
        int64_t m_nPan;
        int m_nPage;
        int m_nMargin;
        int m_nElement;
        int m_nExpected;
    };
    const Case cases[] = {
        // A page 2000 wide in an element 800 wide pans from -20 to 1220.
        {-1000, 2000, 10, 800, -20},
        {-20, 2000, 10, 800, -20},
        {600, 2000, 10, 800, 600},
        {1220, 2000, 10, 800, 1220},
        {5000, 2000, 10, 800, 1220},
        // Sheet and gaps exactly as wide as the element: one position.
        {300, 760, 10, 800, -20},
        {-300, 760, 10, 800, -20},
        // One pixel wider: two positions.
        {300, 761, 10, 800, -19},
        {-300, 761, 10, 800, -20},
        // Narrower: centred whatever the pan (integer halves).
        {0, 300, 10, 800, -250},
        {5000, 300, 10, 800, -250},
        {-5000, 301, 10, 800, -249},
        // Before a page is drawn (no margin, no page).
        {0, 0, 0, 300, -150},
        // Far beyond the int range, as a lost touch's coordinates can give.
        {int64_t(INT32_MAX) * 4, 2000, 10, 800, 1220},
        {int64_t(INT32_MIN) * 4, 2000, 10, 800, -20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pan " << c.m_nPan << ", page " << c.m_nPage << ", margin " << c.m_nMargin
                                        << ", element " << c.m_nElement);
        EXPECT_EQ(CReportPreview::ClampPan(c.m_nPan, c.m_nPage, c.m_nMargin, c.m_nElement), c.m_nExpected);
    }
    EXPECT_EQ(CReportPreview::InitialPan(2000, 10, 800), -20);
    EXPECT_EQ(CReportPreview::InitialPan(300, 10, 800), -250);
    EXPECT_EQ(CReportPreview::InitialPan(760, 10, 800), -20);
}

// The sheet follows the finger and stops GUI2_PREVIEW_GAP pixels inside the element's edges.
TEST_F(ReportPreviewTest, DragMovesTheSheetWithinItsLimits)
{
    m_pPreview->SetReportInstance(LoadDailyReport());
    const int nMaxX = PaperPixels(2100) + 10 - 300 + 10;
    const int nMaxY = PaperPixels(2970) + 10 - 300 + 10;
    struct Step
    {
        int x1, y1, x2, y2;
        int m_nPanX, m_nPanY;
    };
    const Step steps[] = {
        {390, 290, 110, 10, 260, 260},        // finger up and left: the page moves with it
        {110, 10, 150, 60, 220, 210},         // and back a little
        {390, 290, -9000, -9000, nMaxX, nMaxY}, // far past the end
        {110, 10, 9000, 9000, -20, -20},      // far past the start
    };
    for (const Step& s : steps)
    {
        Drag(s.x1, s.y1, s.x2, s.y2);
        EXPECT_FALSE(m_pPreview->IsDragging());
        EXPECT_EQ(m_pPreview->GetPanX(), s.m_nPanX);
        EXPECT_EQ(m_pPreview->GetPanY(), s.m_nPanY);
    }
}

TEST_F(ReportPreviewTest, ThePreviewKeepsThePointerUntilRelease)
{
    m_pPreview->SetReportInstance(LoadDailyReport());
    EXPECT_FALSE(Down(50, 150)) << "a press beside the preview starts no drag";
    EXPECT_FALSE(m_pPreview->IsDragging());
    Up(50, 150);

    EXPECT_TRUE(Down(300, 200));
    EXPECT_TRUE(m_pPreview->IsDragging());
    EXPECT_EQ(m_view.GetPointerCapture(), m_pPreview);
    // Over the strip beside it, and off the screen: the moves still drive the drag.
    EXPECT_TRUE(Move(50, 150));
    EXPECT_EQ(m_pPreview->GetProspectivePanX(), -20 + 250);
    EXPECT_EQ(m_pPreview->GetProspectivePanY(), -20 + 50);
    EXPECT_TRUE(Move(-40, 120));
    // Released outside: the drag ends with the pan of the last move.
    EXPECT_TRUE(Up(-40, 120));
    EXPECT_FALSE(m_pPreview->IsDragging());
    EXPECT_EQ(m_view.GetPointerCapture(), nullptr);
    EXPECT_EQ(m_pPreview->GetPanX(), -20 + 340);
    EXPECT_EQ(m_pPreview->GetPanY(), -20 + 80);

    // A lost release: the next press releases the holder from far outside first.
    EXPECT_TRUE(Down(300, 200));
    EXPECT_TRUE(Move(290, 190));
    Down(50, 50);
    EXPECT_FALSE(m_pPreview->IsDragging());
    EXPECT_EQ(m_pPreview->GetPanX(), 320 + 10);
    EXPECT_EQ(m_pPreview->GetPanY(), 60 + 10);
    Up(50, 50);

    // Hidden mid-drag: the view routes the rest from far outside; the last real move counts.
    EXPECT_TRUE(Down(300, 200));
    EXPECT_TRUE(Move(280, 200));
    m_pPreview->SetVisible(false);
    Move(100, 100);
    Up(100, 100);
    m_pPreview->SetVisible(true);
    EXPECT_FALSE(m_pPreview->IsDragging());
    EXPECT_EQ(m_view.GetPointerCapture(), nullptr);
    EXPECT_EQ(m_pPreview->GetPanX(), 330 + 20);
    EXPECT_EQ(m_pPreview->GetPanY(), 70);
}

// A drag whose pointer the view dropped (its holder's tree changed) does not stick: the next
// press starts a new one.
TEST_F(ReportPreviewTest, ADragThatLostThePointerGivesWayToTheNextPress)
{
    m_pPreview->SetReportInstance(LoadDailyReport());
    Down(300, 200);
    Move(250, 150);
    m_view.ReleasePointerCapture(nullptr);
    EXPECT_TRUE(m_pPreview->IsDragging());
    EXPECT_TRUE(Down(300, 200));
    EXPECT_EQ(m_view.GetPointerCapture(), m_pPreview);
    Move(290, 200);
    Up(290, 200);
    EXPECT_FALSE(m_pPreview->IsDragging());
    EXPECT_EQ(m_pPreview->GetPanX(), -20 + 10);
    EXPECT_EQ(m_pPreview->GetPanY(), -20);
}

TEST_F(ReportPreviewTest, ThumbnailWhileDraggingAndSheetAgainAfterRelease)
{
    m_pPreview->SetReportInstance(LoadDailyReport());
    Paint();
    const RECT rcPreview = m_pPreview->GetRect();
    EXPECT_EQ(CountColor(m_pSurface, rcPreview, VIEWPORT_RGB), 0);
    const int nPageInk = Test_CountInkPixels(m_pSurface, MakeRect(200, 150, 400, 300), WHITE_RGB);
    EXPECT_GT(nPageInk, 100);

    Down(300, 200);
    Move(200, 100);
    Paint();
    // The thumbnail: a tenth of the page, 20 pixels inside the corner, with the visible part
    // marked at a tenth of the prospective pan.
    const int nThumbW = PaperPixels(2100) / 10;
    const int nThumbH = PaperPixels(2970) / 10;
    EXPECT_EQ(Pixel(120 + nThumbW / 2, 20 + nThumbH - 2), WHITE_RGB);
    EXPECT_EQ(Pixel(120 + nThumbW + 1, 20 + nThumbH / 2), SHADOW_RGB);
    const int nViewLeft = 120 + 80 / 10; // pan -20 + 100
    const int nViewTop = 20 + 80 / 10;
    EXPECT_EQ(Pixel(nViewLeft + 3, nViewTop + 3), VIEWPORT_RGB);
    EXPECT_EQ(Pixel(nViewLeft, nViewTop + 3), 0xC4C4C4) << "the viewport's outline";
    EXPECT_EQ(CountColor(m_pSurface, MakeRect(nViewLeft + 1, nViewTop + 1, nViewLeft + 29, nViewTop + 29),
                         VIEWPORT_RGB),
              28 * 28);
    // Nothing of the page outside the thumbnail.
    EXPECT_EQ(CountColor(m_pSurface, MakeRect(120 + nThumbW + 5, 0, 400, 300), DESK_RGB),
              (400 - 120 - nThumbW - 5) * 300);

    Up(200, 100);
    Paint();
    EXPECT_EQ(CountColor(m_pSurface, rcPreview, VIEWPORT_RGB), 0);
    EXPECT_GT(Test_CountInkPixels(m_pSurface, MakeRect(120, 20, 400, 300), WHITE_RGB), 100);
    EXPECT_EQ(m_pPreview->GetPanX(), 80);
}

TEST_F(ReportPreviewTest, APanStepRepaintsOnlyThePreview)
{
    m_pPreview->SetReportInstance(LoadDailyReport());
    Paint();
    TakeDirty();
    const RECT rcPreview = m_pPreview->GetRect();
    Down(300, 200);
    EXPECT_EQ(TakeDirty(), rcPreview);
    Move(280, 180);
    EXPECT_EQ(TakeDirty(), rcPreview);
    Move(260, 160);
    EXPECT_EQ(TakeDirty(), rcPreview);
    Up(50, 50);
    EXPECT_EQ(TakeDirty(), rcPreview);
    // A press beside it repaints nothing of it.
    Down(50, 50);
    Up(50, 50);
    EXPECT_TRUE(IsRectEmpty(TakeDirty()));
}

// ---- Faults mended ----

// A cache that drops the instance (expiry, reset of the display) leaves the preview's share.
TEST_F(ReportPreviewTest, SharesOwnershipOfTheInstance)
{
    CDocumentCache<Report_CInstance> cache([] { return uint32_t(0); });
    cache.Add(u"daily", LoadDailyReport());
    std::weak_ptr<const Report_CInstance> pWeak = cache.Find(u"daily");
    m_pPreview->SetReportInstance(cache.Find(u"daily"));
    cache.Clear();
    ASSERT_FALSE(pWeak.expired());
    EXPECT_EQ(m_pPreview->GetReportInstance(), pWeak.lock());

    // Still drawn from the live instance (the sanitizer build watches the memory).
    m_pPreview->Render(true);
    EXPECT_TRUE(m_pPreview->IsRendered());
    Paint();
    EXPECT_GT(Test_CountInkPixels(m_pSurface, MakeRect(120, 20, 400, 300), WHITE_RGB), 100);

    m_pPreview->SetReportInstance(nullptr);
    EXPECT_TRUE(pWeak.expired());
}

// The decoded pictures go with the report shown: a report the preview stops showing lets them
// go, though a display's cache keeps the report itself.
TEST_F(ReportPreviewTest, AReportNoLongerShownLetsItsPicturesGo)
{
    const std::string folder = Test_MakeTempDir("tarvo-preview-pictures-XXXXXX");
    ASSERT_FALSE(folder.empty());
    cairo_surface_t* pPicture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
    ASSERT_EQ(cairo_surface_write_to_png(pPicture, (folder + "/logo.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(pPicture);
    constexpr size_t PICTURE_BYTES = 64 * 64 * 4;
    CDocumentCache<Report_CInstance> cache([] { return uint32_t(0); });
    cache.Add(u"pictures",
              ParseReport("<report><rows><row><cell><line><bitmap name='logo.png' width='40' height='40'/>"
                          "</line></cell></row></rows></report>",
                          folder + "/"));
    const CReport pPictures = cache.Find(u"pictures");
    ASSERT_NE(pPictures, nullptr);
    const size_t nBare = pPictures->GetMemoryBytes();

    m_pPreview->SetReportInstance(pPictures);
    ASSERT_TRUE(m_pPreview->IsRendered());
    const size_t nShown = pPictures->GetMemoryBytes();
    EXPECT_GE(nShown, nBare + PICTURE_BYTES);
    m_pPreview->SetReportInstance(SmallReport());
    EXPECT_LE(pPictures->GetMemoryBytes(), nShown - PICTURE_BYTES);

    // Shown again, it is drawn again; a preview that goes lets them go too.
    CReportPreview* pLoose = new CReportPreview(&m_host);
    pLoose->SetReportInstance(pPictures);
    EXPECT_EQ(pPictures->GetMemoryBytes(), nShown);
    CElement::DeleteElement(pLoose);
    EXPECT_LE(pPictures->GetMemoryBytes(), nShown - PICTURE_BYTES);
    std::filesystem::remove_all(folder);
}

// At the far end of the pan the copy stops at the bitmap's last column and row: the margin,
// frame and shadow beyond it stay as drawn.
TEST_F(ReportPreviewTest, CopyAtAPositivePanStopsAtTheBitmapsEnd)
{
    m_pPreview->SetReportInstance(LoadDailyReport());
    Drag(390, 290, -9000, -9000);
    const int nPanX = m_pPreview->GetPanX();
    const int nPanY = m_pPreview->GetPanY();
    ASSERT_GT(nPanX, 0);
    ASSERT_GT(nPanY, 0);
    Paint();
    const int nPageRight = 100 + PaperPixels(2100) - nPanX; // 10 + 10 before the element's edge
    const int nPageBottom = PaperPixels(2970) - nPanY;
    ASSERT_EQ(nPageRight, 380);
    ASSERT_EQ(nPageBottom, 280);
    for (int y : {40, 150, 260})
    {
        SCOPED_TRACE(y);
        EXPECT_EQ(Pixel(nPageRight + 2, y), WHITE_RGB);
        EXPECT_EQ(Pixel(nPageRight + 9, y), FRAME_RGB);
        EXPECT_EQ(Pixel(nPageRight + 12, y), SHADOW_RGB);
        EXPECT_EQ(Pixel(nPageRight + 17, y), DESK_RGB);
    }
    for (int x : {140, 250, 360})
    {
        SCOPED_TRACE(x);
        EXPECT_EQ(Pixel(x, nPageBottom + 2), WHITE_RGB);
        EXPECT_EQ(Pixel(x, nPageBottom + 9), FRAME_RGB);
        EXPECT_EQ(Pixel(x, nPageBottom + 12), SHADOW_RGB);
        EXPECT_EQ(Pixel(x, nPageBottom + 17), DESK_RGB);
    }
    // Nothing from past the bitmap's end (black) beside or below the page; the page's own text
    // may hold black pixels.
    const RECT rc = m_pPreview->GetRect();
    EXPECT_EQ(CountColor(m_pSurface, MakeRect(nPageRight, rc.top, rc.right, rc.bottom), 0x000000), 0);
    EXPECT_EQ(CountColor(m_pSurface, MakeRect(rc.left, nPageBottom, rc.right, rc.bottom), 0x000000), 0);
}

// A failed allocation leaves no size behind: the next render makes the bitmap, even of the
// same paper size.
TEST_F(ReportPreviewTest, RenderAfterAFailedAllocationTriesAgain)
{
    uint64_t nFree = 1000000;
    m_pPreview->SetAvailableMemoryQuery([&nFree] { return nFree; });
    CReport pReport = SmallReport();
    m_pPreview->SetReportInstance(pReport);
    EXPECT_FALSE(m_pPreview->IsRendered());
    EXPECT_EQ(m_pPreview->GetPageSurface(), nullptr);
    EXPECT_EQ(m_pPreview->GetPageWidth(), 0);
    const int64_t nRequired = int64_t(PaperPixels(600)) * PaperPixels(400) * 2;
    const std::string log = m_host.LogText();
    EXPECT_NE(log.find("ERR - ReportPreview - Not enough memory available for CreateDIBSection (required: " + std::to_string(nRequired) +
                       ", free: 1000000)"),
              std::string::npos)
        << log;
    // The operator sees why, on the desk.
    Paint();
    EXPECT_GT(Test_CountInkPixels(m_pSurface, m_pPreview->GetRect(), DESK_RGB), 200);
    EXPECT_EQ(Test_GetPixel(m_pSurface, 102, 2), DESK_RGB);

    nFree = 4000000000ull;
    m_pPreview->Render(true);
    EXPECT_TRUE(m_pPreview->IsRendered());
    ASSERT_NE(m_pPreview->GetPageSurface(), nullptr);
    EXPECT_EQ(m_pPreview->GetPageWidth(), PaperPixels(600));

    // A larger paper that cannot be had, then can: the old bitmap is not drawn into meanwhile.
    nFree = 1000000;
    m_pPreview->SetReportInstance(LoadDailyReport());
    EXPECT_FALSE(m_pPreview->IsRendered());
    EXPECT_EQ(m_pPreview->GetPageSurface(), nullptr);
    nFree = 4000000000ull;
    m_pPreview->Render(true);
    EXPECT_TRUE(m_pPreview->IsRendered());
    EXPECT_EQ(m_pPreview->GetPageWidth(), PaperPixels(2100));
    EXPECT_EQ(m_pPreview->GetPageHeight(), PaperPixels(2970));
}

TEST_F(ReportPreviewTest, MemoryCheckKeepsTheReserveFree)
{
    const uint64_t nRequired = uint64_t(PaperPixels(600)) * PaperPixels(400) * 2;
    struct Case
    {
        uint64_t m_nFree;
        bool m_bMade;
    };
    const Case cases[] = {
        {0, false},
        {GUI2_PREVIEW_RESERVE_BYTES, false},
        {nRequired + GUI2_PREVIEW_RESERVE_BYTES, false},
        {nRequired + GUI2_PREVIEW_RESERVE_BYTES + 1, true},
        {UINT64_MAX, true}, // unknown
    };
    CReport pReport = SmallReport();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_nFree);
        CReportPreview preview(&m_host);
        preview.SetAvailableMemoryQuery([&c] { return c.m_nFree; });
        preview.SetReportInstance(pReport);
        EXPECT_EQ(preview.IsRendered(), c.m_bMade);
        EXPECT_EQ(preview.GetPageSurface() != nullptr, c.m_bMade);
    }
}

TEST_F(ReportPreviewTest, SetPageBelowOneIsOneAndOthersOutsideRenderNothing)
{
    m_pPreview->SetReportInstance(SmallReport(20));
    ASSERT_EQ(m_pPreview->GetPageCount(), 4) << "rows of 5 mm on 40 mm less 10 mm of margins";
    struct Case
    {
        int m_nFrom;
        int m_nAsked;
        int m_nPage;
        bool m_bRenders;
    };
    const Case cases[] = {
        {2, 0, 1, true},   {2, -7, 1, true},  {2, INT_MIN, 1, true}, {1, 0, 1, false}, {1, 1, 1, false},
        {1, 4, 4, true},   {4, 5, 4, false},  {4, INT_MAX, 4, false}, {3, 2, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.m_nFrom << " asked " << c.m_nAsked);
        m_pPreview->SetPage(c.m_nFrom);
        ASSERT_EQ(m_pPreview->GetPage(), c.m_nFrom);
        // A render resets the pan: a moved sheet tells whether one happened.
        const int nRestX = m_pPreview->GetPanX();
        m_pPreview->SetComputedSize(100, 100); // small enough to pan
        Drag(150, 50, 110, 10);
        ASSERT_NE(m_pPreview->GetPanX(), nRestX);
        const int nMovedX = m_pPreview->GetPanX();
        m_pPreview->SetPage(c.m_nAsked);
        EXPECT_EQ(m_pPreview->GetPage(), c.m_nPage);
        EXPECT_EQ(m_pPreview->GetPanX() != nMovedX, c.m_bRenders);
        m_pPreview->SetComputedSize(300, 300);
    }
}

TEST_F(ReportPreviewTest, PagesShowTheirOwnRows)
{
    m_pPreview->SetReportInstance(SmallReport(20));
    Paint();
    cairo_surface_t* pFirst = cairo_surface_reference(m_pSurface);
    m_pPreview->SetPage(2);
    Paint();
    EXPECT_GT(Test_CountDifferentPixels(pFirst, m_pSurface), 50);
    m_pPreview->SetPage(1);
    Paint();
    EXPECT_EQ(Test_CountDifferentPixels(pFirst, m_pSurface), 0);
    cairo_surface_destroy(pFirst);
}

TEST_F(ReportPreviewTest, ShowsThePagesOfThePrintedReport)
{
    // Rows whose page breaks once depended on the resolution: the preview's "1 of n" and its
    // "$(NumPages)" are the printed PDF's, page for page.
    std::ifstream file(Test_SourceDir() + "/tests/report/fixtures/pagebreaks.xml", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    CReport pShown = ParseReport(text.str());
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(text.str().data()), static_cast<uint32_t>(text.str().size()));
    std::unique_ptr<Report_CInstance> pPrinted(Report_ParseInstance(&stream, u"/nonexistent/"));
    ASSERT_TRUE(pShown && pPrinted);
    std::string pdf;
    int nPrinted = 0;
    ASSERT_TRUE(Report_RenderPdf(*pPrinted, pdf, &nPrinted));
    m_pPreview->SetReportInstance(pShown);
    EXPECT_GT(nPrinted, 1);
    EXPECT_EQ(m_pPreview->GetPageCount(), nPrinted);
    for (int nPage = 1; nPage <= std::min(nPrinted, pShown->GetPageCount()); ++nPage)
        EXPECT_EQ(pPrinted->GetPages()[size_t(nPage - 1)]->GetChildren().size(),
                  pShown->GetPages()[size_t(nPage - 1)]->GetChildren().size())
            << "page " << nPage;
}

// ---- The preview in the default theme ----

namespace
{

// The report display of the default theme with the daily report in its preview, as the
// report display will show it; with bNoMemory the machine seems to have 2 MB free.
CReportPreview* ShowDailyReport(CAppView& view, const CReport& pReport, bool bNoMemory)
{
    view.SetStateByName(u"display.current", u"report", false);
    for (const char16_t* psz : {u"toolbar", u"titlebar", u"locationbar"})
        view.SetVisibleByName(psz, true, false);
    view.SetVisibleByName(u"device", true, false);
    view.SetTextByName(u"device.text", u"North Station", 0);
    view.SetTextByName(u"clock.text", u"14:22", 0);
    view.SetTextByName(u"location.path", u"Reports /", 0);
    view.SetTextByName(u"location.short", u"Daily report", 0);
    view.SetTextByName(u"location.range", u"", 0);
    for (const char16_t* psz : {u"home", u"up", u"back", u"login", u"button.devices", u"close", u"button.print",
                                u"button.fullscreen"})
        view.SetStateByName(psz, u"normal", false);
    for (const char16_t* psz : {u"forward", u"page.start", u"page.previous", u"page.next", u"page.end"})
        view.SetStateByName(psz, u"disabled", false);
    view.SetStateByName(u"user.state", u"loggedout", false);
    view.SetStateByName(u"alarmbuttonstate", u"green_normal", false);
    view.SetTextByName(u"page.range", u"1 of 1", 0);
    CElement* pCurrent = view.FindByName(u"display.current");
    CElement* pDisplay = nullptr;
    for (CElement* p = pCurrent ? pCurrent->GetFirstChild() : nullptr; p; p = p->GetNextSibling())
        if (p->GetStateWord().CompareNoCase(u"report") == 0)
            pDisplay = p;
    auto* pPreview = pDisplay ? dynamic_cast<CReportPreview*>(pDisplay->FindByName(u"view.report")) : nullptr;
    if (pPreview && bNoMemory)
        pPreview->SetAvailableMemoryQuery([] { return uint64_t(2000000); });
    if (pPreview)
        pPreview->SetReportInstance(pReport);
    return pPreview;
}

} // namespace

TEST(ReportPreviewScreenshot, DailyReportOnTheDesk)
{
    ASSERT_TRUE(Test_PinFonts()) << "fonts-dejavu-core is needed";
    RegisterViewClasses();
    CReport pReport = LoadDailyReport();
    ASSERT_TRUE(pReport);
    const struct
    {
        const char* m_pszName;
        int m_nWidth;
        int m_nHeight;
        bool m_bToEnd;     // dragged to the page's bottom-right end
        bool m_bNoMemory;  // the bitmap refused for memory
    } screens[] = {{"preview-portrait-daily", 480, 800, false, false},
                   {"preview-landscape-daily", 1024, 768, false, false},
                   {"preview-landscape-daily-end", 1024, 768, true, false},
                   {"preview-portrait-nomemory", 480, 800, false, true}};
    for (const auto& screen : screens)
    {
        SCOPED_TRACE(screen.m_pszName);
        Test_CDefaultThemeView tv(screen.m_nWidth, screen.m_nHeight);
        ASSERT_TRUE(tv.m_bBuilt) << tv.m_log.GetText().ToUTF8();
        tv.m_pView->SetViewSize(screen.m_nWidth, screen.m_nHeight);
        CReportPreview* pPreview = ShowDailyReport(*tv.m_pView, pReport, screen.m_bNoMemory);
        ASSERT_NE(pPreview, nullptr);
        tv.m_pView->SetViewSize(screen.m_nWidth, screen.m_nHeight);
        ASSERT_EQ(pPreview->IsRendered(), !screen.m_bNoMemory);
        // The page at its real size: a 9-point text of the report is 12 pixels high.
        const RECT rc = pPreview->GetRect();
        EXPECT_GE(rc.right - rc.left, 400);
        if (screen.m_bToEnd)
        {
            for (int32_t nType : {GUI2_EVENT_POINTER_DOWN, GUI2_EVENT_POINTER_MOVE, GUI2_EVENT_POINTER_UP})
            {
                const bool bDown = nType == GUI2_EVENT_POINTER_DOWN;
                SPointerEvent event(nType, bDown ? rc.right - 1 : -5000, bDown ? rc.bottom - 1 : -5000);
                tv.m_pView->DispatchEvent(event);
            }
            EXPECT_GT(pPreview->GetPanY(), 0);
        }

        cairo_surface_t* pActual = Test_NewSurface(screen.m_nWidth, screen.m_nHeight, 0xFF00FF);
        cairo_t* pCr = cairo_create(pActual);
        CUpdateRegion full;
        full.SetFromRect(MakeRect(0, 0, screen.m_nWidth, screen.m_nHeight));
        tv.m_pView->PaintView(pCr, full);
        cairo_destroy(pCr);
        cairo_surface_flush(pActual);
        const std::string failure = Test_MatchReference(pActual, screen.m_pszName);
        if (!failure.empty())
            ADD_FAILURE() << failure;
        cairo_surface_destroy(pActual);
    }
    ResetElementClasses();
}
