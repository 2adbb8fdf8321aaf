// Painting cost of the element tree against a bare cairo + pango loop that draws the same
// rectangles and texts, and the area a one-value update repaints.
//
// The tree is a 1024 x 768 tags page of 20 rows of name, value and unit. It is built from
// themes/default (its landscape layout, the tags display, 20 clones of its row template placed
// as the item view places them); without that theme, from a small page in the same look. The
// bare loop is given the
// rectangles and texts the tree drew, so the difference is the tree's own overhead (walking,
// region tests, clipping, part lookups). The one-value benchmark changes one value, takes the
// dirty region and repaints it; its counters show how many pixels were painted against the
// area of that value's rectangle. The render case runs the same change on the window's paint
// road: the view's renderer paints the window's rectangle into its own back buffer.
//
// The report preview's cases render a page of a report into the preview's bitmap, take one pan
// step (a short drag and the repaint of the sheet) and one drag move (the thumbnail), beside the
// bare cairo copy of the visible part of the page bitmap that a pan step cannot go below.
//
// Where the build has the display tests' live program, one more case runs the real tags
// display of the whole program against the simulator: the simulator's clock moves by one
// second, the display polls, and the counters show what the repaint of that change covers:
// the rows whose value text changed, the bar clock, the blinking alarm button, and anything
// else (which should be 0), and how many frames the window presented per 500 ms tick (1: the
// answers, the clock and the blink of a tick period go out together).
#include <benchmark/benchmark.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "gui2/AppView.h"
#include "gui2/Builder.h"
#include "gui2/ReportPreview.h"
#include "gui2/TextDraw.h"
#include "gui2/Theme.h"
#include "report/Instance.h"
#ifdef TARVO_PAINT_BENCH_LIVE
#include <chrono>

#include "FakeWindowSystem.h"
#include "gui2/DevicePeer.h"
#include "gui2/History.h"
#include "gui2/LiveProgram.h"
#include "gui2/UpdateRegion.h"
#endif

using namespace GUI2;

namespace
{

constexpr int VIEW_WIDTH = 1024;
constexpr int VIEW_HEIGHT = 768;
constexpr int ROWS = 20;

std::string PageXml()
{
    std::string rows;
    for (int i = 0; i < ROWS; ++i)
    {
        const std::string n = std::to_string(i);
        rows += "<area template='tpl.row'><area dock='bottom' height='1' backcolor='#c8ccd0'/>"
                "<area name='tag.text' dock='left' width='50%' text='Meter run " + n + " gross volume flow rate'/>"
                "<area name='tag.unit." + n + "' dock='right' width='96' textcolor='#5b6470' text='m3/h'/>"
                "<area name='tag.value." + n + "' dock='fill' texthalign='right' fontface='DejaVu Sans Mono' text='" +
                std::to_string(1000 + i * 37) + ".25'/></area>";
    }
    return "<theme name='bench'><layout name='Default'>"
           "<area name='screen' dock='fill' backcolor='#eef1f4' fontface='DejaVu Sans' fontsize='12' textcolor='#1b2430'>"
           "<area name='titlebar' dock='top' height='48' backcolor='#2b3440' textcolor='#ffffff'>"
           "<area dock='left' width='12'/><area name='clock.text' dock='right' width='80' text='12:45'/>"
           "<area name='location.short' dock='fill' fontsize='14' fontweight='700' text='Meter run 1'/></area>"
           "<area name='toolbar' dock='left' width='72' backcolor='#2b3440'/>"
           "<area name='locationbar' dock='top' height='32' backcolor='#dfe4ea' fontsize='10'>"
           "<area dock='left' width='12'/><area name='location.range' dock='right' width='96' text='1 of 3'/>"
           "<area name='location.path' dock='fill' textcolor='#5b6470' text='Station / Meter runs'/></area>"
           "<area name='rows' dock='fill'>" +
           rows +
           "</area></area></layout><layout name='GlobalTemplate'><area>"
           "<area name='tpl.row' dock='top' height='32' backcolor='#ffffff' textvalign='center'/>"
           "</area></layout></theme>";
}

tstring DefaultThemeFolder()
{
    // The build's own source folder: __FILE__ is relative where the compiler launcher rewrites paths.
    tstring sFolder;
    sFolder.FromUTF8((std::string(TARVO_SOURCE_DIR) + "/themes/default").c_str());
    return sFolder;
}

tstring Number(int n)
{
    tstring s;
    s.FromLong(n);
    return s;
}

// The tags display of the default theme with 20 rows, as the item view would show them; false
// when the theme or its tags display is missing.
bool BuildFromDefaultTheme(std::unique_ptr<CTheme>& pTheme, CAppView& view)
{
    const tstring sFolder = DefaultThemeFolder();
    pTheme.reset(CThemeParser::ParseFolder(nullptr, sFolder));
    if (!pTheme || !view.BuildFromTheme(pTheme->ChooseLayout(true), pTheme->GetTemplateLayout(), sFolder))
        return false;
    cairo_t* pMeasure = view.GetMeasureContext();
    view.SetStateByName(u"display.current", u"tags", false);
    view.SetVisibleByName(u"toolbar", true, false);
    view.Layout(pMeasure);
    CElement* pCurrent = view.FindByName(u"display.current");
    CElement* pDisplay = nullptr;
    for (CElement* p = pCurrent ? pCurrent->GetFirstChild() : nullptr; p; p = p->GetNextSibling())
        if (p->IsVisible())
            pDisplay = p;
    CElement* pItems = pDisplay ? pDisplay->FindByName(u"view.items") : nullptr;
    CElement* pTemplate = pItems ? pItems->FindByName(u"view.item") : nullptr;
    if (!pTemplate || pTemplate == pItems)
        return false;
    pTemplate->SetVisible(false);
    if (CElement* pHeader = pItems->FindByName(u"view.headeritem"))
        pHeader->SetVisible(false);
    const int nRowHeight = pTemplate->GetPreferredHeight(pMeasure, true);
    for (int i = 0; i < ROWS; ++i)
    {
        CElement* pRow = pTemplate->Clone();
        pRow->SetVisible(true);
        pRow->SetWidth(pItems->GetComputedWidth(), GUI2_SIZE_PIXELS);
        pRow->SetHeight(nRowHeight, GUI2_SIZE_PIXELS);
        pRow->SetDock(GUI2_DOCK_NONE);
        pRow->SetHAlign(GUI2_ALIGN_NOTSET);
        pRow->SetVAlign(GUI2_ALIGN_NOTSET);
        pRow->SetOffsetX(0);
        pRow->SetOffsetY(i * nRowHeight);
        pItems->AddChild(pRow);
        pRow->SetStateByName(u"view.item.tag.value", u"number", false);
        pRow->SetVisibleByName(u"view.item.tag.value", true, false);
        pRow->SetStateByName(u"view.item.tag.edit", u"editable", false);
        pRow->SetTextByName(u"view.item.tag.text", tstring(u"Meter run ") + Number(i) + u" gross volume flow rate", 0);
        pRow->SetTextByName(u"view.item.tag.value.text", Number(1000 + i * 37) + u".25", 0);
        pRow->SetTextByName(u"view.item.tag.unit.text", u"m3/h", 0);
        pRow->SetName(tstring(u"row.") + Number(i));
    }
    view.SetTextByName(u"location.short", u"Meter run 1", 0);
    view.SetTextByName(u"location.path", u"Station / Meter runs", 0);
    view.SetTextByName(u"clock.text", u"12:45", 0);
    view.Layout(pMeasure);
    return true;
}

// The element whose text the one-value benchmark changes.
CElement* FindValue(CAppView& view)
{
    if (CElement* pRow = view.FindByName(u"row.7"))
        return pRow->FindByName(u"view.item.tag.value.text");
    return view.FindByName(u"tag.value.7");
}

// The view and a surface to paint it into.
struct Page
{
    Page()
    {
        m_pView = std::make_unique<CAppView>(nullptr, nullptr, VIEW_WIDTH, VIEW_HEIGHT);
        m_bDefaultTheme = BuildFromDefaultTheme(m_pTheme, *m_pView);
        if (!m_bDefaultTheme)
        {
            const std::string xml = PageXml();
            CThemeParser parser(nullptr, u"");
            Core_CMemStream stream;
            stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
            m_pTheme.reset(parser.ParseStream(&stream));
            m_pView->BuildFromTheme(m_pTheme->ChooseLayout(true), m_pTheme->GetTemplateLayout(), u"");
        }
        m_pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, VIEW_WIDTH, VIEW_HEIGHT);
        m_pCr = cairo_create(m_pSurface);
        m_full.SetFromRect(MakeRect(0, 0, VIEW_WIDTH, VIEW_HEIGHT));
        CUpdateRegion dirty;
        m_pView->TakeDirtyRegion(dirty);
    }
    ~Page()
    {
        cairo_destroy(m_pCr);
        cairo_surface_destroy(m_pSurface);
    }

    std::unique_ptr<CTheme> m_pTheme;
    std::unique_ptr<CAppView> m_pView;
    bool m_bDefaultTheme = false;
    cairo_surface_t* m_pSurface;
    cairo_t* m_pCr;
    CUpdateRegion m_full;
};

// What the tree draws, flattened for the bare loop.
struct Fill
{
    RECT m_rc;
    cairo_pattern_t* m_pPattern;
};
struct Text
{
    RECT m_rc;
    std::string m_utf8;
    const PangoFontDescription* m_pFont;
    uint32_t m_crColor;
    PangoAlignment m_align;
};

void Collect(CElement* p, std::vector<Fill>& fills, std::vector<Text>& texts)
{
    if (!p->IsVisible())
        return;
    if (CBackgroundPart* pBack = p->GetBackgroundPart())
        fills.push_back({p->GetRect(), pBack->GetPattern()});
    if (CTextPart* pText = p->GetTextPart(); pText && !pText->GetText().IsEmpty())
    {
        pText->Realise();
        const PangoAlignment align = pText->GetHAlign() == GUI2_HALIGN_RIGHT    ? PANGO_ALIGN_RIGHT
                                     : pText->GetHAlign() == GUI2_HALIGN_CENTER ? PANGO_ALIGN_CENTER
                                                                                : PANGO_ALIGN_LEFT;
        texts.push_back({p->GetRect(), pText->GetText().ToUTF8(), pText->GetFont(), pText->GetResolvedColor(), align});
    }
    for (CElement* c = p->GetFirstChild(); c; c = c->GetNextSibling())
        Collect(c, fills, texts);
}

void BM_PaintTreeFull(benchmark::State& state)
{
    Page page;
    for (auto _ : state)
    {
        page.m_pView->PaintView(page.m_pCr, page.m_full);
        cairo_surface_flush(page.m_pSurface);
    }
    state.counters["pixels"] = VIEW_WIDTH * VIEW_HEIGHT;
    state.counters["default_theme"] = page.m_bDefaultTheme ? 1 : 0;
}
BENCHMARK(BM_PaintTreeFull)->Unit(benchmark::kMicrosecond);

// The same fills and texts with cairo and pango directly: a layout per text, wrapped and
// ellipsized in its rectangle, centred vertically.
void BM_PaintBareLoop(benchmark::State& state)
{
    Page page;
    std::vector<Fill> fills;
    std::vector<Text> texts;
    Collect(page.m_pView.get(), fills, texts);
    cairo_t* pCr = page.m_pCr;
    for (auto _ : state)
    {
        for (const Fill& f : fills)
        {
            cairo_set_source(pCr, f.m_pPattern);
            cairo_rectangle(pCr, f.m_rc.left, f.m_rc.top, f.m_rc.right - f.m_rc.left, f.m_rc.bottom - f.m_rc.top);
            cairo_fill(pCr);
        }
        for (const Text& t : texts)
        {
            PangoLayout* pLayout = pango_cairo_create_layout(pCr);
            pango_layout_set_font_description(pLayout, t.m_pFont);
            pango_layout_set_text(pLayout, t.m_utf8.data(), static_cast<int>(t.m_utf8.size()));
            pango_layout_set_width(pLayout, (t.m_rc.right - t.m_rc.left) * PANGO_SCALE);
            pango_layout_set_wrap(pLayout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_ellipsize(pLayout, PANGO_ELLIPSIZE_END);
            pango_layout_set_height(pLayout, (t.m_rc.bottom - t.m_rc.top) * PANGO_SCALE);
            pango_layout_set_alignment(pLayout, t.m_align);
            int w = 0, h = 0;
            pango_layout_get_pixel_size(pLayout, &w, &h);
            cairo_save(pCr);
            cairo_rectangle(pCr, t.m_rc.left, t.m_rc.top, t.m_rc.right - t.m_rc.left, t.m_rc.bottom - t.m_rc.top);
            cairo_clip(pCr);
            SetSourceColor(pCr, t.m_crColor);
            cairo_move_to(pCr, t.m_rc.left, t.m_rc.top + (t.m_rc.bottom - t.m_rc.top - h) / 2);
            pango_cairo_show_layout(pCr, pLayout);
            cairo_restore(pCr);
            g_object_unref(pLayout);
        }
        cairo_surface_flush(page.m_pSurface);
    }
    state.counters["fills"] = static_cast<double>(fills.size());
    state.counters["texts"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_PaintBareLoop)->Unit(benchmark::kMicrosecond);

// One value changes: the dirty region is that value's rectangle, and only it is painted.
void BM_PaintOneValue(benchmark::State& state)
{
    Page page;
    page.m_pView->PaintView(page.m_pCr, page.m_full);
    CElement* pValue = FindValue(*page.m_pView);
    if (!pValue)
    {
        state.SkipWithError("no value element");
        return;
    }
    const RECT rcValue = pValue->GetRect();

    // Painted pixels, counted once: repaint over a sentinel colour and count what changed.
    cairo_surface_t* pProbe = cairo_image_surface_create(CAIRO_FORMAT_RGB24, VIEW_WIDTH, VIEW_HEIGHT);
    cairo_t* pProbeCr = cairo_create(pProbe);
    cairo_set_source_rgb(pProbeCr, 1, 0, 1);
    cairo_paint(pProbeCr);
    pValue->SetTextByName(pValue->GetName(), u"4711.00", 1);
    CUpdateRegion dirty;
    page.m_pView->TakeDirtyRegion(dirty);
    page.m_pView->PaintView(pProbeCr, dirty);
    cairo_surface_flush(pProbe);
    long nPainted = 0;
    const unsigned char* pData = cairo_image_surface_get_data(pProbe);
    const int nStride = cairo_image_surface_get_stride(pProbe);
    for (int y = 0; y < VIEW_HEIGHT; ++y)
        for (int x = 0; x < VIEW_WIDTH; ++x)
            if ((*reinterpret_cast<const uint32_t*>(pData + y * nStride + x * 4) & 0xFFFFFF) != 0xFF00FF)
            {
                ++nPainted;
                if (x < rcValue.left || x >= rcValue.right || y < rcValue.top || y >= rcValue.bottom)
                {
                    state.SkipWithError("a pixel outside the value's rectangle was painted");
                    y = VIEW_HEIGHT;
                    break;
                }
            }
    cairo_destroy(pProbeCr);
    cairo_surface_destroy(pProbe);

    bool bFlip = false;
    for (auto _ : state)
    {
        pValue->SetTextByName(pValue->GetName(), bFlip ? u"4711.00" : u"4712.50", 1);
        bFlip = !bFlip;
        page.m_pView->TakeDirtyRegion(dirty);
        page.m_pView->PaintView(page.m_pCr, dirty);
        cairo_surface_flush(page.m_pSurface);
    }
    state.counters["painted_pixels"] = static_cast<double>(nPainted);
    state.counters["value_rect_pixels"] =
        static_cast<double>((rcValue.right - rcValue.left) * (rcValue.bottom - rcValue.top));
    state.counters["view_pixels"] = VIEW_WIDTH * VIEW_HEIGHT;
}
BENCHMARK(BM_PaintOneValue)->Unit(benchmark::kMicrosecond);

// The same change on the window's paint road: the view marks the value dirty, the window hands
// over that rectangle, and the view's renderer paints it into its own back buffer and names
// what the controller presents.
void BM_RenderOneValue(benchmark::State& state)
{
    Page page;
    CElement* pValue = FindValue(*page.m_pView);
    if (!pValue)
    {
        state.SkipWithError("no value element");
        return;
    }
    const RECT rcValue = pValue->GetRect();
    Platform_Rect rcWindow;
    rcWindow.nLeft = rcValue.left;
    rcWindow.nTop = rcValue.top;
    rcWindow.nRight = rcValue.right;
    rcWindow.nBottom = rcValue.bottom;
    const std::vector<Platform_Rect> region{rcWindow};
    Platform_Rect rcAll;
    rcAll.nRight = VIEW_WIDTH;
    rcAll.nBottom = VIEW_HEIGHT;
    page.m_pView->Render(rcAll, {}); // the first paint makes the buffer
    bool bFlip = false;
    for (auto _ : state)
    {
        pValue->SetTextByName(pValue->GetName(), bFlip ? u"4711.00" : u"4712.50", 1);
        bFlip = !bFlip;
        page.m_pView->Render(rcWindow, region);
    }
    long nPresented = 0;
    for (const Platform_Rect& rc : page.m_pView->GetRenderer().GetPaintedRects())
        nPresented += static_cast<long>(rc.Width()) * rc.Height();
    state.counters["presented_pixels"] = static_cast<double>(nPresented);
    state.counters["value_rect_pixels"] =
        static_cast<double>((rcValue.right - rcValue.left) * (rcValue.bottom - rcValue.top));
}
BENCHMARK(BM_RenderOneValue)->Unit(benchmark::kMicrosecond);

// ---- The report preview ----
// The daily report of the report engine's tests (A4 portrait) in a preview filling a 1024 x 768
// screen below a 48-pixel bar. A render draws the page into the preview's 16-bit bitmap; a pan
// step is a short drag (press, move, release) and the repaint of what it marked dirty, the
// sheet copied from the bitmap; a drag move repaints the thumbnail. The bare figure is the
// copy alone: the same visible part of a 5-6-5 bitmap painted into the screen with cairo.
std::shared_ptr<const Report_CInstance> LoadDailyReport()
{
    // The build's own source folder: __FILE__ is relative where the compiler launcher rewrites paths.
    const std::string folder = std::string(TARVO_SOURCE_DIR) + "/tests/report/data/";
    std::ifstream file(folder + "daily.xml", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string xml = text.str();
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
    tstring sFolder;
    sFolder.FromUTF8(folder.c_str());
    return std::shared_ptr<const Report_CInstance>(Report_ParseInstance(&stream, sFolder));
}

struct PreviewScreen
{
    PreviewScreen()
    {
        RegisterViewClasses();
        const std::string xml = "<theme><layout name='Default'><area name='screen' dock='fill' backcolor='#eef1f4'>"
                                "<area dock='top' height='48' backcolor='#2b3440'/>"
                                "<area name='preview' class='reportpreview' dock='fill' backcolor='#8d97a3'/>"
                                "</area></layout><layout name='GlobalTemplate'><area/></layout></theme>";
        CThemeParser parser(nullptr, u"");
        Core_CMemStream stream;
        stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
        m_pTheme.reset(parser.ParseStream(&stream));
        m_pView = std::make_unique<CAppView>(nullptr, nullptr, VIEW_WIDTH, VIEW_HEIGHT);
        if (m_pTheme)
            m_pView->BuildFromTheme(m_pTheme->FindLayout(u"Default"), m_pTheme->GetTemplateLayout(), u"");
        m_pPreview = dynamic_cast<CReportPreview*>(m_pView->FindByName(u"preview"));
        m_pReport = LoadDailyReport();
        if (m_pPreview && m_pReport)
            m_pPreview->SetReportInstance(m_pReport);
        m_pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, VIEW_WIDTH, VIEW_HEIGHT);
        m_pCr = cairo_create(m_pSurface);
        CUpdateRegion full;
        full.SetFromRect(MakeRect(0, 0, VIEW_WIDTH, VIEW_HEIGHT));
        m_pView->PaintView(m_pCr, full);
        CUpdateRegion dirty;
        m_pView->TakeDirtyRegion(dirty);
    }
    ~PreviewScreen()
    {
        // The factory is process-wide: the tags cases build plain elements, whatever ran before.
        ResetElementClasses();
        cairo_destroy(m_pCr);
        cairo_surface_destroy(m_pSurface);
    }
    bool IsReady() const { return m_pPreview && m_pPreview->IsRendered(); }
    void Pointer(int32_t nType, int x, int y)
    {
        SPointerEvent event(nType, x, y);
        m_pView->DispatchEvent(event);
    }
    // Paints what the last events marked dirty; the painted area in pixels.
    long PaintDirty()
    {
        CUpdateRegion dirty;
        if (!m_pView->TakeDirtyRegion(dirty))
            return 0;
        m_pView->PaintView(m_pCr, dirty);
        cairo_surface_flush(m_pSurface);
        const RECT& rc = dirty.GetBounds();
        return static_cast<long>(rc.right - rc.left) * (rc.bottom - rc.top);
    }

    std::unique_ptr<CTheme> m_pTheme;
    std::unique_ptr<CAppView> m_pView;
    CReportPreview* m_pPreview = nullptr;
    std::shared_ptr<const Report_CInstance> m_pReport;
    cairo_surface_t* m_pSurface;
    cairo_t* m_pCr;
};

void BM_PreviewRenderPage(benchmark::State& state)
{
    PreviewScreen screen;
    if (!screen.IsReady())
    {
        state.SkipWithError("the preview did not render the daily report");
        return;
    }
    for (auto _ : state)
        screen.m_pPreview->Render(true);
    state.counters["page_pixels"] =
        static_cast<double>(screen.m_pPreview->GetPageWidth()) * screen.m_pPreview->GetPageHeight();
}
BENCHMARK(BM_PreviewRenderPage)->Unit(benchmark::kMicrosecond);

void BM_PreviewPanStep(benchmark::State& state)
{
    PreviewScreen screen;
    if (!screen.IsReady())
    {
        state.SkipWithError("the preview did not render the daily report");
        return;
    }
    const RECT rc = screen.m_pPreview->GetRect();
    const int x = (rc.left + rc.right) / 2;
    const int y = (rc.top + rc.bottom) / 2;
    long nPainted = 0;
    bool bFlip = false;
    for (auto _ : state)
    {
        const int d = bFlip ? 40 : -40;
        bFlip = !bFlip;
        screen.Pointer(GUI2_EVENT_POINTER_DOWN, x, y);
        screen.Pointer(GUI2_EVENT_POINTER_MOVE, x, y + d);
        screen.Pointer(GUI2_EVENT_POINTER_UP, x, y + d);
        screen.PaintDirty(); // the release's sheet; the press and move marked the same rectangle
        nPainted = static_cast<long>(rc.right - rc.left) * (rc.bottom - rc.top);
    }
    state.counters["painted_pixels"] = static_cast<double>(nPainted);
    state.counters["view_pixels"] = VIEW_WIDTH * VIEW_HEIGHT;
}
BENCHMARK(BM_PreviewPanStep)->Unit(benchmark::kMicrosecond);

void BM_PreviewDragMove(benchmark::State& state)
{
    PreviewScreen screen;
    if (!screen.IsReady())
    {
        state.SkipWithError("the preview did not render the daily report");
        return;
    }
    const RECT rc = screen.m_pPreview->GetRect();
    const int x = (rc.left + rc.right) / 2;
    const int y = (rc.top + rc.bottom) / 2;
    screen.Pointer(GUI2_EVENT_POINTER_DOWN, x, y);
    bool bFlip = false;
    long nPainted = 0;
    for (auto _ : state)
    {
        screen.Pointer(GUI2_EVENT_POINTER_MOVE, x, bFlip ? y + 40 : y - 40);
        bFlip = !bFlip;
        nPainted = screen.PaintDirty();
    }
    screen.Pointer(GUI2_EVENT_POINTER_UP, x, y);
    state.counters["painted_pixels"] = static_cast<double>(nPainted);
}
BENCHMARK(BM_PreviewDragMove)->Unit(benchmark::kMicrosecond);

// The floor of a pan step: the visible part of a 5-6-5 page bitmap of the same size copied
// into the screen, nothing else.
void BM_PreviewBareCopy(benchmark::State& state)
{
    PreviewScreen screen;
    if (!screen.IsReady())
    {
        state.SkipWithError("the preview did not render the daily report");
        return;
    }
    const RECT rc = screen.m_pPreview->GetRect();
    const int nPageWidth = screen.m_pPreview->GetPageWidth();
    cairo_surface_t* pPage =
        cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, nPageWidth, screen.m_pPreview->GetPageHeight());
    cairo_t* pCr = screen.m_pCr;
    bool bFlip = false;
    for (auto _ : state)
    {
        const int nPanY = bFlip ? 100 : 140;
        bFlip = !bFlip;
        cairo_save(pCr);
        // The page's visible part only: SOURCE outside the bitmap would clear, the slow way.
        cairo_rectangle(pCr, rc.left + 20, rc.top, std::min(nPageWidth, rc.right - rc.left - 20),
                        rc.bottom - rc.top);
        cairo_clip(pCr);
        cairo_set_operator(pCr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(pCr, pPage, rc.left + 20, rc.top - nPanY);
        cairo_pattern_set_filter(cairo_get_source(pCr), CAIRO_FILTER_NEAREST);
        cairo_paint(pCr);
        cairo_restore(pCr);
        cairo_surface_flush(screen.m_pSurface);
    }
    cairo_surface_destroy(pPage);
}
BENCHMARK(BM_PreviewBareCopy)->Unit(benchmark::kMicrosecond);

#ifdef TARVO_PAINT_BENCH_LIVE
bool Inside(const RECT& rc, int x, int y)
{
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

// The visible tag rows: their rectangles and value texts.
struct Row
{
    RECT m_rc;
    tstring m_sValue;
};
std::vector<Row> VisibleRows(Test_CLiveProgram& program)
{
    std::vector<Row> rows;
    for (Core_POSITION pos = program.View().FindAllByName(u"view.item"); pos;)
    {
        CElement* p = program.View().NextFound(pos);
        bool bShown = true;
        for (const CElement* a = p; a && bShown; a = a->GetParent())
            bShown = a->IsVisible();
        if (!bShown)
            continue;
        if (const CElement* pValue = p->FindByName(u"view.item.tag.value.text"))
            rows.push_back({p->GetRect(), pValue->GetText()});
    }
    return rows;
}

// A one-second change of the device's values on the real tags display: what its repaint covers,
// and the time to repaint that region.
void BM_PaintLiveTagsSecond(benchmark::State& state)
{
    Test_CLiveProgram program;
    if (!program.Start(VIEW_WIDTH, VIEW_HEIGHT) || !program.Navigate(GUI2_DISPLAY_TAGS, u"11") || !program.Tick(2))
    {
        state.SkipWithError("the program did not reach the tags page");
        return;
    }
    std::vector<Row> before = VisibleRows(program);
    CElement* pClock = program.FindVisible(u"clock.text");
    CElement* pAlarm = program.FindVisible(u"alarmbutton");
    if (before.empty() || !program.View().GetCurrentPage())
    {
        state.SkipWithError("no tag rows shown (no tags display?)");
        return;
    }
    CUpdateRegion dirty;
    cairo_surface_t* pSurface = program.Paint();
    program.View().TakeDirtyRegion(dirty);

    // From here on the window paints as the message loop does; the page is past its first
    // second, so the changes of a tick period wait for the tick and go out in one frame.
    program.PaintLikeTheLoop(true);
    program.Tick(3);
    Test_CFakeWindow& window = program.Window();
    const int nPresentsBefore = window.m_nPresents;
    const size_t nRectsBefore = window.m_Presented.size();
    constexpr int TICKS = 2;
    program.Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + 1);
    program.Tick(TICKS);
    const std::vector<Row> after = VisibleRows(program);
    // What those frames presented is the area measured below.
    cairo_region_t* pPresented = cairo_region_create();
    for (size_t i = nRectsBefore; i < window.m_Presented.size(); ++i)
    {
        const Platform_Rect& r = window.m_Presented[i];
        const cairo_rectangle_int_t rc{r.nLeft, r.nTop, r.Width(), r.Height()};
        cairo_region_union_rectangle(pPresented, &rc);
    }
    const bool bAny = !cairo_region_is_empty(pPresented);
    if (bAny && !dirty.SetFromRegion(pPresented))
    {
        cairo_rectangle_int_t extents;
        cairo_region_get_extents(pPresented, &extents);
        dirty.SetFromRect(MakeRect(extents.x, extents.y, extents.x + extents.width, extents.y + extents.height));
    }
    cairo_region_destroy(pPresented);
    const int nFrames = window.m_nPresents - nPresentsBefore;
    if (!bAny)
    {
        state.SkipWithError("nothing presented after a second");
        cairo_surface_destroy(pSurface);
        return;
    }
    std::vector<RECT> changed;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i].m_sValue != after[i].m_sValue)
            changed.push_back(after[i].m_rc);
    if (changed.empty())
    {
        state.SkipWithError("no tag value changed in a second");
        cairo_surface_destroy(pSurface);
        return;
    }

    // Repaint over a sentinel colour and sort the pixels that changed.
    cairo_t* pCr = cairo_create(pSurface);
    cairo_set_source_rgb(pCr, 1, 0, 1);
    cairo_paint(pCr);
    program.View().PaintView(pCr, dirty);
    cairo_surface_flush(pSurface);
    long nRows = 0, nClock = 0, nAlarm = 0, nOther = 0, nChangedArea = 0;
    const unsigned char* pData = cairo_image_surface_get_data(pSurface);
    const int nStride = cairo_image_surface_get_stride(pSurface);
    const RECT rcClock = pClock ? pClock->GetRect() : MakeRect(0, 0, 0, 0);
    const RECT rcAlarm = pAlarm ? pAlarm->GetRect() : MakeRect(0, 0, 0, 0);
    for (int y = 0; y < VIEW_HEIGHT; ++y)
        for (int x = 0; x < VIEW_WIDTH; ++x)
        {
            if ((*reinterpret_cast<const uint32_t*>(pData + y * nStride + x * 4) & 0xFFFFFF) == 0xFF00FF)
                continue;
            bool bRow = false;
            for (const RECT& rc : changed)
                bRow = bRow || Inside(rc, x, y);
            if (bRow)
                ++nRows;
            else if (Inside(rcClock, x, y))
                ++nClock;
            else if (Inside(rcAlarm, x, y))
                ++nAlarm;
            else
                ++nOther;
        }
    for (const RECT& rc : changed)
        nChangedArea += (rc.right - rc.left) * (rc.bottom - rc.top);

    for (auto _ : state)
    {
        program.View().PaintView(pCr, dirty);
        cairo_surface_flush(pSurface);
    }
    cairo_destroy(pCr);
    cairo_surface_destroy(pSurface);
    state.counters["rows_shown"] = static_cast<double>(after.size());
    state.counters["rows_changed"] = static_cast<double>(changed.size());
    state.counters["changed_rows_pixels"] = static_cast<double>(nChangedArea);
    state.counters["painted_in_changed_rows"] = static_cast<double>(nRows);
    state.counters["painted_clock"] = static_cast<double>(nClock);
    state.counters["painted_alarm_button"] = static_cast<double>(nAlarm);
    state.counters["painted_elsewhere"] = static_cast<double>(nOther);
    state.counters["view_pixels"] = VIEW_WIDTH * VIEW_HEIGHT;    state.counters["frames_per_tick"] = static_cast<double>(nFrames) / TICKS;
}
BENCHMARK(BM_PaintLiveTagsSecond)->Unit(benchmark::kMicrosecond);

// Alarms whose text is one letter followed by state.range(0) combining accents (U+0301), with
// nothing between them (state.range(1) 0), a word joiner (U+2060, 1) or a zero-width joiner
// (U+200D, 2) after every 30: the interface thread's longest stretch, the program's start on
// the alarms page (the answer taken in) and its first paint, each timed; the shaper's time grew
// with the square of the marks on one letter, and joiners kept them on it. Counts the alarms
// shown and the UTF-8 bytes handed to pango.
void BM_PaintAlarmsWithCombiningMarks(benchmark::State& state)
{
    const char* const pszBetween[] = {"", "\xE2\x81\xA0", "\xE2\x80\x8D"};
    std::string sText = "a";
    for (int64_t i = 1; i <= state.range(0); ++i)
    {
        sText += "\xCC\x81";
        if (i % 30 == 0)
            sText += pszBetween[state.range(1)];
    }
    double dLongest = 0;
    double nRows = 0;
    uint64_t nBytes = 0;
    for (auto _ : state)
    {
        DevSim_SOptions options;
        options.m_nPort = 0;
        options.m_device.m_nEventPeriodS = 0;
        Test_CLiveProgram program(options);
        Test_CDevicePeer peer(program.Sim());
        if (!peer.Start() || !program.SetDevicePort(peer.Port()))
        {
            state.SkipWithError("no device peer");
            return;
        }
        peer.SetBodyRewrite("/alarms", [&sText](const std::string&, std::string& sBody) {
            const std::string sName = " text=\"";
            for (size_t nAt = sBody.find("<alarm "); nAt != std::string::npos;
                 nAt = sBody.find("<alarm ", nAt + 1))
            {
                const size_t nValue = sBody.find(sName, nAt);
                if (nValue == std::string::npos || nValue > sBody.find('>', nAt))
                    continue;
                const size_t nStart = nValue + sName.size();
                sBody.replace(nStart, sBody.find('"', nStart) - nStart, sText);
            }
        });
        const STextLayoutCount before = GetTextLayoutCount();
        auto start = std::chrono::steady_clock::now();
        const bool bStarted = program.StartOn(u"/20/");
        const double dStart = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!bStarted)
        {
            state.SkipWithError("the program did not reach the alarms page");
            return;
        }
        start = std::chrono::steady_clock::now();
        cairo_surface_destroy(program.Paint());
        const double dPaint = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        dLongest = std::max({dLongest, dStart, dPaint});
        state.SetIterationTime(std::max(dStart, dPaint));
        nBytes = GetTextLayoutCount().m_nBytes - before.m_nBytes;
        nRows = 0;
        for (Core_POSITION pos = program.View().FindAllByName(u"view.item.alarm.text"); pos;)
        {
            const CElement* p = program.View().NextFound(pos);
            bool bShown = true;
            for (const CElement* a = p; a && bShown; a = a->GetParent())
                bShown = a->IsVisible();
            nRows += bShown ? 1 : 0;
        }
    }
    state.counters["longest_stretch_ms"] = dLongest * 1000;
    state.counters["alarms_shown"] = nRows;
    state.counters["bytes_laid_out"] = static_cast<double>(nBytes);
}
BENCHMARK(BM_PaintAlarmsWithCombiningMarks)
    ->ArgNames({"marks", "joiner"})
    ->Args({2000, 0})
    ->Args({8000, 0})
    ->Args({32000, 0})
    ->Args({8000, 1})
    ->Args({32000, 1})
    ->Args({32000, 2})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif

} // namespace
