/*
 * Tests printing a report: filling a REPORT_DEVMODE from its page setup, rendering it to PDF with
 * Report_RenderPdf, and sending it with PrintTo to a private CUPS scheduler from CCupsTestServer.
 * Rendered PDFs are checked by counting their page objects and reading their media boxes. PDFs
 * that went through CUPS's own filter are read with poppler's pdfinfo, run as a child process.
 * Every test pins the report fonts first, and tests that need the scheduler or pdfinfo skip when
 * it cannot be started.
 */
#include "report/PrintTo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "CupsTestServer.h"
#include "ReportTestSupport.h"
#include "core/TestTempDir.h"
#include "report/PrintJob.h"

namespace
{

// Five rows of 10 cm: two to an A4 page, so three pages.
const char* kFivePages = R"X(<report colwidth="500">
    <pagesetup landscape="0" scale="90" printquality="-4"/>
    <pageheader><center text="Page $(PageNum) of $(NumPages)"/></pageheader>
    <rows><row height="1000"><cell text="one"/></row><row height="1000"><cell text="two"/></row>
    <row height="1000"><cell text="three"/></row><row height="1000"><cell text="four"/></row>
    <row height="1000"><cell text="five"/></row></rows></report>)X";

// The page sizes of a PDF's media boxes, as "WxH" in whole points.
std::vector<std::string> MediaBoxes(const std::string& pdf)
{
    // Only media boxes with origin 0 0 match, capturing width and height; a box with any other
    // origin is not listed.
    static const std::regex s_box("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]");
    std::vector<std::string> boxes;
    // Each side is rounded to the nearest point, so A4's 595.28 by 841.89 reads 595x842.
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), s_box); it != std::sregex_iterator(); ++it)
        boxes.push_back(std::to_string(int(std::stod((*it)[1]) + 0.5)) + "x" +
                        std::to_string(int(std::stod((*it)[2]) + 0.5)));
    return boxes;
}

// What poppler's pdfinfo tells of each page of the PDF: "WxH rot R" in whole points; empty
// when pdfinfo cannot be run.
std::vector<std::string> PageShapes(const std::string& pdf)
{
    // pdfinfo is given a path, so the PDF is first written to a file in a fresh temporary
    // directory.
    const std::string dir = Test_MakeTempDir("printto_XXXXXX");
    const std::string path = dir + "/out.pdf";
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (pFile == nullptr)
        return {};
    std::fwrite(pdf.data(), 1, pdf.size(), pFile);
    std::fclose(pFile);
    std::vector<std::string> shapes;
    // Pages 1 to 99 are listed with a size line and a rot line each; errors are discarded, so a
    // failed run yields no shapes.
    FILE* pInfo = ::popen(("pdfinfo -f 1 -l 99 " + path + " 2>/dev/null").c_str(), "r");
    if (pInfo == nullptr)
        return {};
    static const std::regex s_size("^Page +[0-9]+ size: +([0-9.]+) x ([0-9.]+) pts");
    static const std::regex s_rot("^Page +[0-9]+ rot: +([0-9]+)");
    char line[512];
    // A rot line is appended to the size read last, giving "595x842 rot 0"; a rot line before any
    // size is ignored.
    while (std::fgets(line, sizeof(line), pInfo) != nullptr)
    {
        std::cmatch match;
        if (std::regex_search(line, match, s_size))
            shapes.push_back(std::to_string(int(std::stod(match[1]) + 0.5)) + "x" +
                             std::to_string(int(std::stod(match[2]) + 0.5)));
        else if (std::regex_search(line, match, s_rot) && !shapes.empty())
            shapes.back() += " rot " + std::string(match[1]);
    }
    ::pclose(pInfo);
    return shapes;
}

class PrintTo : public testing::Test
{
protected:
    // Test_PinReportFonts must succeed before each test; the ASSERT ends the test here if it does
    // not.
    void SetUp() override { ASSERT_TRUE(Test_PinReportFonts()); }
};

} // namespace

TEST_F(PrintTo, FillDevModeSetsTheReportsFieldsOnly)
{
    auto report = Test_ParseReport(
        R"(<report><pagesetup landscape="1" paperlength="2794" paperwidth="2159" scale="75" printquality="600"/></report>)");
    ASSERT_TRUE(report);
    REPORT_DEVMODE dm;
    // A bit outside the report's fields and a device name are set first, to show that FillDevMode
    // ORs in its bits and leaves the name alone.
    dm.dmFields = 0x80000000u;
    dm.dmDeviceName[0] = u'q';
    report->GetPageSetup().FillDevMode(dm);
    // The five set fields give 0x41D and the default page setup below gives 0x1D, so the extra
    // 0x400 comes with the print quality being set.
    EXPECT_EQ(dm.dmFields, 0x80000000u | 0x41Du);
    EXPECT_EQ(dm.dmSize, sizeof(REPORT_DEVMODE));
    EXPECT_EQ(dm.dmOrientation, REPORT_DMORIENT_LANDSCAPE);
    EXPECT_EQ(dm.dmPaperLength, 2794);
    EXPECT_EQ(dm.dmPaperWidth, 2159);
    EXPECT_EQ(dm.dmScale, 75);
    EXPECT_EQ(dm.dmPrintQuality, 600);
    EXPECT_EQ(dm.dmDeviceName[0], u'q');

    auto portrait = Test_ParseReport("<report/>");
    REPORT_DEVMODE dm2;
    portrait->GetPageSetup().FillDevMode(dm2);
    EXPECT_EQ(dm2.dmOrientation, REPORT_DMORIENT_PORTRAIT);
    // With no page setup the paper is A4 portrait, 2970 by 2100 tenths of a millimetre.
    EXPECT_EQ(dm2.dmPaperLength, 2970);
    EXPECT_EQ(dm2.dmPaperWidth, 2100);
    EXPECT_EQ(dm2.dmPrintQuality, -1);
    // The default quality is the printer's: not asked for (it read as draft).
    EXPECT_EQ(dm2.dmFields, 0x1Du);
    // Scale is in the mask with 100, so natural-scaling=100 is sent, while print-quality is left
    // out.
    EXPECT_TRUE(Report_GetCupsJobOptions(dm2) == (std::vector<std::pair<std::string, std::string>>{
                                                     {"orientation-requested", "3"},
                                                     {"media", "Custom.210x297mm"},
                                                     {"natural-scaling", "100"}}));
}

TEST_F(PrintTo, PdfHoldsEveryPageInThePapersOrientation)
{
    auto report = Test_ParseReport(kFivePages);
    ASSERT_TRUE(report);
    std::string pdf;
    int nPages = 0;
    // Two 10 cm rows fit on a page, so five rows make three pages. The count Report_RenderPdf
    // returns must match the page objects in the PDF.
    ASSERT_TRUE(Report_RenderPdf(*report, pdf, &nPages));
    EXPECT_EQ(nPages, 3);
    EXPECT_EQ(Test_CountPdfPages(pdf), 3);
    // A4 portrait in points.
    EXPECT_EQ(MediaBoxes(pdf), (std::vector<std::string>{"595x842", "595x842", "595x842"}));

    // Turning the page setup to landscape swaps the media box to 842 by 595.
    report->GetPageSetup().m_bLandscape = true;
    ASSERT_TRUE(Report_RenderPdf(*report, pdf, &nPages));
    EXPECT_EQ(Test_CountPdfPages(pdf), nPages);
    ASSERT_FALSE(MediaBoxes(pdf).empty());
    EXPECT_EQ(MediaBoxes(pdf)[0], "842x595");

    // A header and footer taller than the paper: nothing to print.
    auto full = Test_ParseReport(
        "<report><pagesetup paperlength=\"600\"/><pageheader><rows><row height=\"400\"><cell text=\"h\"/></row>"
        "</rows></pageheader><pagefooter><rows><row height=\"400\"><cell text=\"f\"/></row></rows></pagefooter>"
        "<rows><row><cell text=\"x\"/></row></rows></report>");
    ASSERT_TRUE(full);
    // 400 plus 400 leaves no room on paper 600 long, so rendering fails and the output string is
    // emptied, though it still held the previous PDF.
    EXPECT_FALSE(Report_RenderPdf(*full, pdf, &nPages));
    EXPECT_TRUE(pdf.empty());

    // A report with no rows still renders as one page.
    auto empty = Test_ParseReport("<report/>");
    ASSERT_TRUE(Report_RenderPdf(*empty, pdf, &nPages));
    EXPECT_EQ(nPages, 1);
    EXPECT_EQ(Test_CountPdfPages(pdf), 1);
}

TEST_F(PrintTo, EveryPageReachesTheCupsQueue)
{
    CCupsTestServer server;
    std::string why;
    if (!server.Start(why))
        GTEST_SKIP() << "no private CUPS scheduler: " << why;
    auto report = Test_ParseReport(kFivePages);
    ASSERT_TRUE(report);
    // PrintTo goes through the server's socket, and the PDF is then awaited separately from the
    // scheduler.
    ASSERT_TRUE(report->PrintTo(tstring(CCupsTestServer::QUEUE), tstring(), tstring(server.GetSocketPath())));
    const std::string pdf = server.WaitForPdf(20000);
    ASSERT_FALSE(pdf.empty()) << server.ReadLog();
    EXPECT_EQ(Test_CountPdfPages(pdf), 3);
    const std::string log = server.ReadLog();
    // The pages carry their orientation; none is asked for.
    EXPECT_EQ(log.find("orientation-requested"), std::string::npos);
    // The page setup's scale 90 and quality -4 arrive as natural-scaling=90 and print-quality=5,
    // as Report_GetCupsJobOptions maps them.
    EXPECT_NE(log.find("media=Custom.210x297mm"), std::string::npos);
    EXPECT_NE(log.find("natural-scaling=90"), std::string::npos);
    EXPECT_NE(log.find("print-quality=5"), std::string::npos);
}

TEST_F(PrintTo, ThroughCupsFilterEveryPageComesOutOnceTurned)
{
    // Through CUPS's own PDF filter, as a real queue prints: a portrait report stays portrait,
    // and a landscape report's landscape pages come out on the portrait A4 sheet as it was
    // asked for, turned once. Asked for landscape on top of its landscape pages, the filter
    // turned them a second time (a landscape sheet, rotated by 270).
    if (std::system("pdfinfo -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no pdfinfo (poppler-utils)";
    for (bool bLandscape : {false, true})
    {
        CCupsTestServer server;
        std::string why;
        // The second argument asks for CUPS's PDF filter, as the skip message says; a new server
        // is started for each orientation.
        if (!server.Start(why, true))
            GTEST_SKIP() << "no private CUPS scheduler with CUPS's PDF filter: " << why;
        auto report = Test_ParseReport(kFivePages);
        ASSERT_TRUE(report);
        report->GetPageSetup().m_bLandscape = bLandscape;
        ASSERT_TRUE(report->PrintTo(tstring(CCupsTestServer::QUEUE), tstring(), tstring(server.GetSocketPath())));
        const std::string pdf = server.WaitForPdf(30000);
        ASSERT_FALSE(pdf.empty()) << server.ReadLog();
        const std::vector<std::string> shapes = PageShapes(pdf);
        ASSERT_FALSE(shapes.empty());
        // Both orientations must come out as portrait A4 pages with no rotation.
        for (const std::string& shape : shapes)
            EXPECT_EQ(shape, "595x842 rot 0") << (bLandscape ? "landscape" : "portrait");
    }
}

TEST_F(PrintTo, UnknownOrOverlongQueuesPrintNothing)
{
    CCupsTestServer server;
    std::string why;
    if (!server.Start(why))
        GTEST_SKIP() << "no private CUPS scheduler: " << why;
    auto report = Test_ParseReport(kFivePages);
    ASSERT_TRUE(report);
    const tstring socket(server.GetSocketPath());
    // Neither an unknown queue name nor an empty one may print.
    EXPECT_FALSE(report->PrintTo(tstring(u"nosuchqueue"), tstring(), socket));
    EXPECT_FALSE(report->PrintTo(tstring(), tstring(), socket));
    // 32 characters: cut to 31 it would name another queue.
    EXPECT_FALSE(report->PrintTo(tstring(std::u16string(u"tarvotest") + std::u16string(23, u'x')), tstring(), socket));
    // No PDF reaching the server within the short wait shows that none of the three calls sent a
    // job.
    EXPECT_TRUE(server.WaitForPdf(500).empty());
}
