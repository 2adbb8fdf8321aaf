// The report engine's cost: parsing a stored report, laying out and drawing a 20-page daily
// report (A4 portrait, 96 dpi, as the preview draws it) and the one page the preview shows per
// page change, a report whose cells carry thousands of combining marks, and the text file of a
// character printer's largest page in a code page. The daily report is made here: page header
// with column headings, footer with page variables, 60 rows a page of six cells, some bold and
// coloured.
//
// Text is measured with the report tests' pinned fonts (tests/report/fonts.conf), so figures
// from different machines compare.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/Stream.h"
#include "report/Instance.h"
#include "report/PrintTextVisitor.h"

namespace
{

constexpr int BENCH_DPI = 96;
constexpr int ROWS = 1080; // about 20 pages

// The source tree's tests/report/fonts.conf, from the build's own source folder: __FILE__ is
// relative where the compiler launcher rewrites paths.
std::string PinnedFonts()
{
    return std::string(TARVO_SOURCE_DIR) + "/tests/report/fonts.conf";
}

std::string MakeReport()
{
    std::string xml = "<report colwidth=\"300\"><font size=\"9\"/><column width=\"380\"/><column/><column/><column/>"
                      "<column/><column width=\"280\"/><pagesetup margintop=\"150\" marginbottom=\"120\" "
                      "marginleft=\"150\" marginright=\"150\"/><pageheader><left><line text=\"North Station\" "
                      "bold=\"1\"/><line text=\"Meter run 1\"/></left><center text=\"Daily report\" size=\"14\" "
                      "bold=\"1\"/><right text=\"$(PrintTime:dd/mm/yyyy hh:mm)\"/><rows><row height=\"55\">"
                      "<cell text=\"Hour\" bold=\"1\"/><cell halign=\"2\" text=\"Volume m\xC2\xB3\" bold=\"1\"/>"
                      "<cell halign=\"2\" text=\"Energy GJ\" bold=\"1\"/><cell halign=\"2\" text=\"Pressure bar\" "
                      "bold=\"1\"/><cell halign=\"2\" text=\"Temperature\" bold=\"1\"/><cell halign=\"1\" "
                      "text=\"Status\" bold=\"1\"/></row></rows></pageheader><pagefooter><center "
                      "text=\"Page $(PageNum) of $(NumPages)\" size=\"8\"/></pagefooter><rows>";
    for (int i = 0; i < ROWS; ++i)
    {
        const bool bAlarm = i % 17 == 5;
        xml += "<row height=\"45\"><cell text=\"" + std::to_string(i % 24) + ":00\"/><cell halign=\"2\" text=\"" +
               std::to_string(850 + i % 40) + "\"/><cell halign=\"2\" text=\"32." + std::to_string(100 + i % 900) +
               "\"/><cell halign=\"2\" text=\"42." + std::to_string(100 + i % 800) +
               "\"/><cell halign=\"2\" text=\"11." + std::to_string(i % 10) + "\"" +
               (bAlarm ? " color=\"#0000FF\" bold=\"1\"" : "") + "/><cell halign=\"1\" text=\"" +
               (bAlarm ? "T high" : "OK") + "\"/></row>";
    }
    return xml + "</rows></report>";
}

const std::string& ReportText()
{
    static const std::string text = [] {
        setenv("FONTCONFIG_FILE", PinnedFonts().c_str(), 1);
        return MakeReport();
    }();
    return text;
}

std::unique_ptr<Report_CInstance> Parse(const std::string& xml = ReportText())
{
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
    return std::unique_ptr<Report_CInstance>(Report_ParseInstance(&stream, u"/nonexistent/"));
}

// An A4 page at the bench's resolution.
struct SCanvas
{
    SCanvas()
        : m_pSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 793, 1122)), m_pCairo(cairo_create(m_pSurface))
    {
    }
    ~SCanvas()
    {
        cairo_destroy(m_pCairo);
        cairo_surface_destroy(m_pSurface);
    }
    cairo_surface_t* m_pSurface;
    cairo_t* m_pCairo;
};

void BM_ParseReport(benchmark::State& state)
{
    const std::string& xml = ReportText();
    for (auto _ : state)
        benchmark::DoNotOptimize(Parse());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_ParseReport)->Unit(benchmark::kMillisecond);

// Layout and every page drawn, each on a cleared page: what printing or a PDF costs.
void BM_LayoutAndRenderAllPages(benchmark::State& state)
{
    auto pInstance = Parse();
    SCanvas canvas;
    int nPages = 0;
    for (auto _ : state)
    {
        CDeviceContext dc(canvas.m_pCairo, BENCH_DPI, BENCH_DPI, REPORT_QUALITY_CLEARTYPE);
        pInstance->Layout(dc);
        nPages = pInstance->GetPageCount();
        for (int nPage = 1; nPage <= nPages; ++nPage)
        {
            cairo_set_source_rgb(canvas.m_pCairo, 1, 1, 1);
            cairo_paint(canvas.m_pCairo);
            pInstance->Print(dc, &nPage, nullptr, false);
        }
    }
    state.counters["pages"] = nPages;
    // Seconds per page (shown with an SI prefix: 5m is 5 ms).
    state.counters["per_page"] =
        benchmark::Counter(double(nPages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LayoutAndRenderAllPages)->Unit(benchmark::kMillisecond);

// What the preview does at a page change: a new layout and one page drawn.
void BM_RenderOnePage(benchmark::State& state)
{
    auto pInstance = Parse();
    SCanvas canvas;
    CDeviceContext dc(canvas.m_pCairo, BENCH_DPI, BENCH_DPI, REPORT_QUALITY_CLEARTYPE);
    // The whole page, in the context's units.
    const REPORT_RECT paper = pInstance->GetPageSetup().GetPaperRect(dc);
    int nCount = 0;
    for (auto _ : state)
        pInstance->RenderPage(dc, paper, 4, &nCount, true);
    state.counters["pages"] = nCount;
}
BENCHMARK(BM_RenderOnePage)->Unit(benchmark::kMillisecond);

// One page drawn on a laid-out report (turning pages without a new layout).
void BM_DrawOnePage(benchmark::State& state)
{
    auto pInstance = Parse();
    SCanvas canvas;
    CDeviceContext dc(canvas.m_pCairo, BENCH_DPI, BENCH_DPI, REPORT_QUALITY_CLEARTYPE);
    pInstance->Layout(dc);
    const int nPage = 5;
    for (auto _ : state)
        pInstance->Print(dc, &nPage, nullptr, false);
}
BENCHMARK(BM_DrawOnePage)->Unit(benchmark::kMillisecond);

// A report of one row whose two cells carry "A" with state.range(0) combining accents (U+0301)
// and a word after them, with nothing (state.range(1) 0) or a word joiner (U+2060, 1) after
// every 30 accents: parsed, laid out and its page drawn, as a fetched report is. The shaper's
// time grew with the square of the accents on one letter, and joiners kept them on it.
void BM_ReportWithCombiningMarks(benchmark::State& state)
{
    std::string text = "A";
    for (int64_t i = 1; i <= state.range(0); ++i)
    {
        text += "\xCC\x81";
        if (state.range(1) != 0 && i % 30 == 0)
            text += "\xE2\x81\xA0";
    }
    text += " Total";
    ReportText(); // pins the fonts
    const std::string xml =
        "<report><rows><row><cell text=\"" + text + "\"/><cell text=\"" + text + "\"/></row></rows></report>";
    SCanvas canvas;
    for (auto _ : state)
    {
        auto pInstance = Parse(xml);
        CDeviceContext dc(canvas.m_pCairo, BENCH_DPI, BENCH_DPI, REPORT_QUALITY_CLEARTYPE);
        pInstance->Layout(dc);
        const int nPage = 1;
        pInstance->Print(dc, &nPage, nullptr, false);
    }
}
BENCHMARK(BM_ReportWithCombiningMarks)
    ->ArgNames({"marks", "joiner"})
    ->Args({16000, 0})
    ->Args({16000, 1})
    ->Args({32000, 1})
    ->Unit(benchmark::kMillisecond);

// The text file of a character printer's largest page, 400 lines of 400 characters, in the code
// page state.range(0): Cyrillic words, which UTF-8 holds, 866 holds and 1252 and 437 lack (each
// column is then fitted to the code page: composed, or its marks left out), and a decomposed
// Latin line with a mark on every other letter.
void BM_TextGridInACodePage(benchmark::State& state)
{
    std::string cyrillic;
    std::string latin;
    while (cyrillic.size() < 800)
        cyrillic += "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 ";
    while (latin.size() < 600)
        latin += "U\xCC\x88" "be";
    std::string xml = "<report charwidth=\"10\" charheight=\"10\" colwidth=\"4000\"><pagesetup paperwidth=\"4000\" "
                      "paperlength=\"4000\" marginleft=\"0\" marginright=\"0\" margintop=\"0\" marginbottom=\"0\"/><rows>";
    for (int i = 0; i < 399; ++i)
        xml += "<row><cell text=\"" + (i % 2 ? cyrillic : latin) + "\"/></row>";
    xml += "</rows></report>";
    auto pInstance = Parse(xml);
    for (auto _ : state)
    {
        Core_CMemStream stream;
        if (!Report_WriteTextGrid(*pInstance, stream, static_cast<uint32_t>(state.range(0))))
            state.SkipWithError("the text grid was not written");
    }
}
BENCHMARK(BM_TextGridInACodePage)->ArgName("codepage")->Arg(65001)->Arg(866)->Arg(1252)->Arg(437)->Unit(
    benchmark::kMillisecond);

} // namespace
