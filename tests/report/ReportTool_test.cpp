// The report renderer run as a program: text-grid output, template input, and pictures and PDFs
// in which no glyph is cut.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

#include "ReportTestSupport.h"
#include "core/CombiningMarks.h"
#include "core/StrFunc.h"
#include "core/TestTempDir.h"

namespace
{

// Runs tarvo-report with the arguments; the exit code (-1 when it did not end normally) and
// what it wrote to its standard error.
int RunTool(const std::string& arguments, std::string* pErrors = nullptr)
{
    const std::string dir = Test_MakeTempDir("reporttool_XXXXXX");
    const std::string errors = dir + "/stderr";
    const std::string command = std::string(TARVO_REPORT_PROGRAM) + " " + arguments + " >/dev/null 2>" + errors;
    const int status = std::system(command.c_str());
    if (pErrors != nullptr)
        *pErrors = Test_ReadFile(errors);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text without the lines holding the word (a print time may differ between two runs).
std::string WithoutLines(const std::string& text, const std::string& word)
{
    std::string result;
    size_t nStart = 0;
    while (nStart < text.size())
    {
        size_t nEnd = text.find('\n', nStart);
        nEnd = nEnd == std::string::npos ? text.size() : nEnd + 1;
        const std::string line = text.substr(nStart, nEnd - nStart);
        if (line.find(word) == std::string::npos)
            result += line;
        nStart = nEnd;
    }
    return result;
}

std::string Source(const std::string& path)
{
    return Test_ReportSourceDir() + "/" + path;
}

} // namespace

TEST(ReportTool, TemplateWithTheRecordsBesideItAsText)
{
    const std::string out = Test_MakeTempDir("reporttool_XXXXXX") + "/runs.txt";
    ASSERT_EQ(RunTool(Source("tools/report/samples/runs.xml") + " " + out), 0);
    const std::string text = Test_ReadFile(out);
    // The variable, the nested sections with their filter, counts and fields, CR LF line ends.
    EXPECT_NE(text.find("North metering station"), std::string::npos) << text;
    EXPECT_NE(text.find("Meter A\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("2 run(s)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1 run(s)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("2480.0\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\f'), std::string::npos);
    EXPECT_EQ(text.find("$("), std::string::npos) << text;

    // A record file that cannot be read is an error, not an empty report.
    std::string errors;
    EXPECT_EQ(RunTool(Source("tools/report/samples/runs.xml") + " " + out + " --records /nonexistent.xml", &errors), 1);
    EXPECT_NE(errors.find("no record file"), std::string::npos) << errors;
}

TEST(ReportTool, TextPagesInACodePageJoinedByFormFeeds)
{
    const std::string dir = Test_MakeTempDir("reporttool_XXXXXX");
    const std::string input = Source("tests/report/fixtures/simulator-batch.xml");
    ASSERT_EQ(RunTool("--codepage 1252 " + input + " " + dir + "/batch.txt"), 0);
    const std::string text = Test_ReadFile(dir + "/batch.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1); // two pages
    EXPECT_NE(text.find("Volumen m\xB3"), std::string::npos);
    EXPECT_NE(text.find("Temp. \xB0" "C"), std::string::npos);

    ASSERT_EQ(RunTool("--page 2 --codepage 1252 " + input + " " + dir + "/page2.txt"), 0);
    const std::string page2 = Test_ReadFile(dir + "/page2.txt");
    EXPECT_EQ(page2.find('\f'), std::string::npos);
    ASSERT_NE(text.find('\f'), std::string::npos);
    // The second page of the whole, as it stands.
    EXPECT_EQ(WithoutLines(page2, "Gedruckt"), WithoutLines(text.substr(text.find('\f') + 1), "Gedruckt"));

    std::string errors;
    EXPECT_EQ(RunTool("--codepage 4242 " + input + " " + dir + "/x.txt", &errors), 2);
    EXPECT_NE(errors.find("--codepage 4242 is not known"), std::string::npos) << errors;
    EXPECT_EQ(RunTool("--page 3 " + input + " " + dir + "/x.txt", &errors), 1);
    EXPECT_NE(errors.find("no page 3"), std::string::npos) << errors;
}

// The text file of a character printer counts what the printer prints: a letter with its marks
// is one column in UTF-8 and in a code page without the marks, so the second column of every
// row starts where its precomposed twin's does, and the text after a run of marks is printed.
TEST(ReportTool, TheSecondColumnStandsWhereThePrinterPutsIt)
{
    const std::string dir = Test_MakeTempDir("reporttool_XXXXXX");
    const std::string acute = "\xCC\x81";
    // A with 300 accents, plain and with joiners between them, and their twin.
    std::string runs[4] = {"A", "A", "\xC3\x81 tail", "\xC3\x81 tail"};
    for (int i = 0; i < 300; ++i)
    {
        runs[0] += acute;
        runs[1] += acute + (i % 2 ? "\xE2\x81\xA0" : "\xE2\x80\x8D"); // word joiner, zero-width joiner
    }
    runs[0] += " tail";
    runs[1] += " tail";
    // Two words decomposed, each followed by its precomposed twin; then the runs of accents.
    const std::string texts[] = {"U\xCC\x88" "bergabe",
                                 "\xC3\x9C" "bergabe",
                                 "Nhie\xCC\xA3\xCC\x82t \xC4\x91o\xCC\xA3\xCC\x82 o\xCC\x82\xCC\x81ng",
                                 "Nhi\xE1\xBB\x87t \xC4\x91\xE1\xBB\x99 \xE1\xBB\x91ng",
                                 runs[0],
                                 runs[1],
                                 runs[2],
                                 runs[3]};
    // Columns of 16 and 5 characters on a page of 21.
    std::string xml = "<report charwidth=\"100\" charheight=\"42\"><pagesetup paperwidth=\"2100\" marginleft=\"0\" "
                      "marginright=\"0\"/><column width=\"1600\"/><column width=\"500\"/><rows>";
    for (const std::string& text : texts)
        xml += "<row><cell text=\"" + text + "\"/><cell text=\"|col2\"/></row>";
    xml += "</rows></report>";
    const std::string input = dir + "/marks.xml";
    FILE* pFile = std::fopen(input.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fwrite(xml.data(), 1, xml.size(), pFile);
    std::fclose(pFile);
    for (uint32_t nCodePage : {65001u, 1252u})
    {
        SCOPED_TRACE(nCodePage);
        const std::string out = dir + "/marks-" + std::to_string(nCodePage) + ".txt";
        ASSERT_EQ(RunTool("--codepage " + std::to_string(nCodePage) + " " + input + " " + out), 0);
        const std::u16string text = Core_MultiByteToWideString(Test_ReadFile(out), nCodePage);
        size_t nStart = 0;
        for (size_t i = 0; i < std::size(texts); ++i)
        {
            const size_t nEnd = text.find(u"\r\n", nStart);
            ASSERT_NE(nEnd, std::u16string::npos) << i;
            const std::u16string line = text.substr(nStart, nEnd - nStart);
            nStart = nEnd + 2;
            // 1252 has no d with stroke: one '?' in its column, and no other.
            const bool bStroke = nCodePage == 1252 && (i == 2 || i == 3);
            EXPECT_EQ(std::count(line.begin(), line.end(), u'?'), bStroke ? 1 : 0) << "row " << i;
            const size_t nColumn2 = line.find(u"|col2");
            if (nColumn2 == std::u16string::npos)
            {
                ADD_FAILURE() << "row " << i << " has no whole second column";
                continue;
            }
            EXPECT_EQ(nColumn2 + 5, line.size()) << "row " << i;
            EXPECT_EQ(Core_CountColumns(line.data(), nColumn2), 16u) << "row " << i;
            if (i >= 4)
            {
                EXPECT_NE(line.find(u" tail "), std::u16string::npos) << "row " << i;
            }
        }
    }
}

namespace
{

// The topmost row with dark ink in the columns [nLeft, nRight) of the PNG file, as a fraction of
// its width; -1 when there is none or it cannot be read.
int TopInkRowOfPng(const std::string& path, double dLeft, double dRight)
{
    cairo_surface_t* p = cairo_image_surface_create_from_png(path.c_str());
    int nTop = -1;
    if (cairo_surface_status(p) == CAIRO_STATUS_SUCCESS)
    {
        const int nWidth = cairo_image_surface_get_width(p);
        const int nHeight = cairo_image_surface_get_height(p);
        for (int y = 0; y < nHeight && nTop < 0; ++y)
            for (int x = int(nWidth * dLeft); x < int(nWidth * dRight) && nTop < 0; ++x)
                if ((Test_Pixel(p, x, y) & 0xFF) < 0x80)
                    nTop = y;
    }
    cairo_surface_destroy(p);
    return nTop;
}

} // namespace

TEST(ReportTool, AccentsAboveCapitalsInPicturesAndPdf)
{
    // Side by side at the top of the body in 20 points, plain capitals in the left half and
    // accented ones in the right: in the PNG pages and in the PDF (drawn by poppler), the
    // accents' ink starts well above the capitals', where the font's ascent ends.
    ASSERT_TRUE(Test_PinReportFonts());
    const std::string dir = Test_MakeTempDir("reporttool_XXXXXX");
    const std::string input = dir + "/accents.xml";
    {
        std::FILE* pFile = std::fopen(input.c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        std::fputs("<?xml version=\"1.0\" encoding=\"utf-8\"?><report colwidth=\"450\"><font size=\"20\"/>"
                   "<pagesetup paperlength=\"300\" paperwidth=\"1000\" margintop=\"100\" marginbottom=\"10\" "
                   "marginleft=\"50\" marginright=\"50\"/><rows><row height=\"150\"><cell valign=\"0\" "
                   "text=\"AOU EAI\"/><cell valign=\"0\" text=\"\xC3\x84\xC3\x96\xC3\x9C \xC3\x89\xC3\x82\xC3\x8F\"/>"
                   "</row></rows></report>",
                   pFile);
        std::fclose(pFile);
    }
    std::vector<std::pair<std::string, int>> pictures; // path, resolution
    for (int nDpi : {96, 200})
    {
        const std::string stem = dir + "/accents-" + std::to_string(nDpi);
        ASSERT_EQ(RunTool("--dpi " + std::to_string(nDpi) + " " + input + " " + stem + ".png"), 0);
        pictures.emplace_back(stem + "-1.png", nDpi);
    }
    const bool bPoppler = std::system("command -v pdftoppm >/dev/null 2>&1") == 0;
    if (bPoppler)
    {
        ASSERT_EQ(RunTool(input + " " + dir + "/accents.pdf"), 0);
        ASSERT_EQ(std::system(("pdftoppm -r 300 -png -singlefile " + dir + "/accents.pdf " + dir + "/pdf").c_str()), 0);
        pictures.emplace_back(dir + "/pdf.png", 300);
    }
    for (const auto& [path, nDpi] : pictures)
    {
        const int nPlain = TopInkRowOfPng(path, 0.0, 0.5);
        const int nAccented = TopInkRowOfPng(path, 0.5, 1.0);
        ASSERT_GE(nPlain, 0) << path;
        EXPECT_LT(nAccented, nPlain - nDpi / 40) << path;
    }
    if (!bPoppler)
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
}

TEST(ReportTool, DocumentsBeyondAPrintersPageAreRefusedAndTallRowsArePaged)
{
    const std::string dir = Test_MakeTempDir("reporttool_XXXXXX");
    const auto Write = [&dir](const char* pszName, const std::string& xml) {
        const std::string path = dir + "/" + pszName;
        FILE* pFile = std::fopen(path.c_str(), "wb");
        std::fwrite(xml.data(), 1, xml.size(), pFile);
        std::fclose(pFile);
        return path;
    };
    // Fifty rows of height 99999: every page was made in memory before the first was written,
    // and the program ended in std::bad_alloc.
    std::string tall = "<report charwidth=\"25\" charheight=\"42\"><rows>";
    for (int i = 0; i < 50; ++i)
        tall += "<row height=\"99999\"><cell valign=\"0\" text=\"row " + std::to_string(i + 1) + "\"/></row>";
    tall += "</rows></report>";
    std::string errors;
    ASSERT_EQ(RunTool(Write("tall.xml", tall) + " " + dir + "/tall.txt", &errors), 0) << errors;
    const std::string text = Test_ReadFile(dir + "/tall.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 49);
    EXPECT_NE(text.find("row 50\r\n"), std::string::npos);

    // One character a tenth of a mm on a 1 m page: 10^8 characters a page.
    const std::string huge = Write("huge.xml", "<report charwidth=\"1\" charheight=\"1\"><pagesetup paperwidth=\"10000\" "
                                               "paperlength=\"10000\"/><rows><row><cell text=\"x\"/></row></rows></report>");
    EXPECT_EQ(RunTool(huge + " " + dir + "/huge.txt", &errors), 1);
    EXPECT_NE(errors.find("10000 characters"), std::string::npos) << errors;

    // A header and footer taller than the paper: no page is made.
    const std::string full = Write(
        "full.xml", "<report><pagesetup paperlength=\"600\"/><pageheader><rows><row height=\"400\"><cell text=\"h\"/></row>"
                    "</rows></pageheader><pagefooter><rows><row height=\"400\"><cell text=\"f\"/></row></rows></pagefooter>"
                    "<rows><row><cell text=\"x\"/></row></rows></report>");
    for (const char* pszOutput : {"/full.pdf", "/full.png", "/full.txt"})
    {
        EXPECT_EQ(RunTool(full + " " + dir + pszOutput, &errors), 1) << pszOutput;
        EXPECT_NE(errors.find("no room is left"), std::string::npos) << errors;
    }
}

// A cell of 32,000 accents on "A" followed by text, the accents plain or with a word joiner
// after every 30: the text after them is printed in the text grid, the PDF and the 96 dpi
// picture, and the page is the one whose "A" carries the bounded 30 accents. The piece's text
// was cut inside the accents, which left " Total 17.5" out everywhere.
TEST(ReportTool, TheTextAfterALongRunOfMarksIsPrinted)
{
    ASSERT_TRUE(Test_PinReportFonts());
    const std::string dir = Test_MakeTempDir("reporttool_XXXXXX");
    const auto Write = [&dir](const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name + ".xml";
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><report colwidth=\"1500\" charwidth=\"25\" "
            "charheight=\"42\"><font size=\"12\"/><pagesetup paperlength=\"400\" paperwidth=\"2000\" "
            "margintop=\"100\" marginbottom=\"10\" marginleft=\"50\" marginright=\"50\"/><rows><row "
            "height=\"150\"><cell valign=\"0\" text=\"" +
            text + "\"/></row></rows></report>";
        FILE* pFile = std::fopen(path.c_str(), "wb");
        std::fwrite(xml.data(), 1, xml.size(), pFile);
        std::fclose(pFile);
        return path;
    };
    const auto Marks = [](int nCount, const std::string& between) {
        std::string s;
        for (int i = 1; i <= nCount; ++i)
            s += (i % 30 == 0) ? "\xCC\x81" + between : "\xCC\x81";
        return s;
    };
    const bool bPoppler = std::system("command -v pdftotext >/dev/null 2>&1") == 0;
    const std::string bounded = Write("bounded", "A" + Marks(30, "") + " Total 17.5");
    const std::string alone = Write("alone", "A" + Marks(30, ""));
    ASSERT_EQ(RunTool(bounded + " " + dir + "/bounded.png"), 0);
    ASSERT_EQ(RunTool(bounded + " " + dir + "/bounded.txt"), 0);
    ASSERT_EQ(RunTool(alone + " " + dir + "/alone.png"), 0);
    cairo_surface_t* pBounded = cairo_image_surface_create_from_png((dir + "/bounded-1.png").c_str());
    cairo_surface_t* pAlone = cairo_image_surface_create_from_png((dir + "/alone-1.png").c_str());
    ASSERT_EQ(cairo_surface_status(pBounded), CAIRO_STATUS_SUCCESS);
    EXPECT_GT(Test_DiffCount(pBounded, pAlone), 100) << "the words after the accents are drawn";
    const std::string boundedText = Test_ReadFile(dir + "/bounded.txt");
    EXPECT_NE(boundedText.find("A" + Marks(30, "") + " Total 17.5\r\n"), std::string::npos);

    for (const char* pszBetween : {"", "\xE2\x81\xA0"})
    {
        const std::string name = *pszBetween ? "joined" : "plain";
        SCOPED_TRACE(name);
        const std::string input = Write(name, "A" + Marks(32000, pszBetween) + " Total 17.5");
        ASSERT_EQ(RunTool(input + " " + dir + "/" + name + ".txt"), 0);
        EXPECT_EQ(Test_ReadFile(dir + "/" + name + ".txt"), boundedText);
        ASSERT_EQ(RunTool(input + " " + dir + "/" + name + ".png"), 0);
        cairo_surface_t* pPage = cairo_image_surface_create_from_png((dir + "/" + name + "-1.png").c_str());
        EXPECT_EQ(Test_DiffCount(pPage, pBounded), 0);
        cairo_surface_destroy(pPage);
        if (bPoppler)
        {
            ASSERT_EQ(RunTool(input + " " + dir + "/" + name + ".pdf"), 0);
            const std::string stem = dir + "/" + name;
            ASSERT_EQ(std::system(("pdftotext " + stem + ".pdf " + stem + "-pdf.txt").c_str()), 0);
            EXPECT_NE(Test_ReadFile(stem + "-pdf.txt").find("Total 17.5"), std::string::npos);
        }
    }
    cairo_surface_destroy(pBounded);
    cairo_surface_destroy(pAlone);
    if (!bPoppler)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
}

TEST(ReportTool, PicturesAndThePdfHaveThePagesOfTheReportAtEveryResolution)
{
    // Rows whose page breaks once depended on the resolution: pictures at 96 to 600 dpi and the
    // PDF break the pages after the same rows, and the PDF's "Seite n von m" counts them.
    ASSERT_TRUE(Test_PinReportFonts());
    const std::string dir = Test_MakeTempDir("reporttool_XXXXXX");
    const std::string input = Source("tests/report/fixtures/pagebreaks.xml");
    std::vector<int> counts;
    for (int nDpi : {96, 150, 300, 600})
    {
        // Asked for a page beyond the last, the program names the page count and draws nothing.
        std::string errors;
        EXPECT_EQ(RunTool("--dpi " + std::to_string(nDpi) + " --page 999 " + input + " " + dir + "/p.png", &errors), 1);
        const size_t nAt = errors.find("the report has ");
        ASSERT_NE(nAt, std::string::npos) << errors;
        counts.push_back(std::atoi(errors.c_str() + nAt + 15));
    }
    ASSERT_GT(counts[0], 1);
    EXPECT_EQ(counts, std::vector<int>(4, counts[0]));
    ASSERT_EQ(RunTool("--dpi 150 --page " + std::to_string(counts[0]) + " " + input + " " + dir + "/p.png"), 0);

    ASSERT_EQ(RunTool(input + " " + dir + "/pages.pdf"), 0);
    std::vector<Test_SPdfWord> words;
    if (!Test_PdfWords(dir + "/pages.pdf", words))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    int nPdfPages = 0;
    for (const Test_SPdfWord& word : words)
        nPdfPages = std::max(nPdfPages, word.m_nPage);
    EXPECT_EQ(nPdfPages, counts[0]);
    const std::string last = "Seite " + std::to_string(counts[0]) + " von " + std::to_string(counts[0]);
    bool bFound = false;
    for (const auto& line : Test_PdfLines(words))
        bFound |= line.front().m_nPage == counts[0] && Test_LineText(line).find(last) != std::string::npos;
    EXPECT_TRUE(bFound) << last;
}

TEST(ReportTool, PagesHoldTheDevicesCountOfRows)
{
    // Rows of 10 pt text without a height of their own on A4 with 10 mm margins: the program's
    // PDF and pictures break the pages where the preview does, after as many rows as Tahoma's
    // text extent (Windows ascent plus descent) fits into the body, as on the device's printout.
    ASSERT_TRUE(Test_PinReportFonts());
    const std::string dir = Test_MakeTempDir("reporttool_XXXXXX");
    std::string xml = "<report><pagesetup paperwidth=\"2100\" paperlength=\"2970\" margintop=\"100\" "
                      "marginbottom=\"100\" marginleft=\"100\" marginright=\"100\"/><rows>";
    for (int i = 1; i <= 200; ++i)
        xml += "<row><cell size=\"10\" text=\"Zeile " + std::to_string(i) + "\"/></row>";
    xml += "</rows></report>";
    const std::string input = dir + "/rows.xml";
    FILE* pFile = std::fopen(input.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fwrite(xml.data(), 1, xml.size(), pFile);
    std::fclose(pFile);
    const double dLine = Test_DeviceLineHeight(TEST_TAHOMA_FILE, 10);
    ASSERT_GT(dLine, 0);
    const int nPerPage = int(2770 / std::ceil(dLine));
    const int nPages = (200 + nPerPage - 1) / nPerPage;

    auto pInstance = Test_ParseReport(xml);
    ASSERT_TRUE(pInstance);
    CDeviceContext measure(nullptr, 96, 96);
    pInstance->Layout(measure);
    EXPECT_EQ(pInstance->GetPageCount(), nPages);
    for (int nDpi : {96, 600})
    {
        std::string errors;
        EXPECT_EQ(RunTool("--dpi " + std::to_string(nDpi) + " --page 999 " + input + " " + dir + "/p.png", &errors), 1);
        const size_t nAt = errors.find("the report has ");
        ASSERT_NE(nAt, std::string::npos) << errors;
        EXPECT_EQ(std::atoi(errors.c_str() + nAt + 15), nPages) << nDpi << " dpi";
    }
    ASSERT_EQ(RunTool(input + " " + dir + "/rows.pdf"), 0);
    std::vector<Test_SPdfWord> words;
    if (!Test_PdfWords(dir + "/rows.pdf", words))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The first page ends with the row the layout ends it with.
    std::string last;
    for (const Test_SPdfWord& word : words)
        if (word.m_nPage == 1)
            last = word.m_sText;
    EXPECT_EQ(last, std::to_string(nPerPage));
}
