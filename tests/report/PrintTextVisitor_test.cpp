#include "report/PrintTextVisitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/StrFunc.h"
#include "core/TestRepeat.h"
#include "report/CellPiece.h"
#include "report/Instance.h"
#include "report/PageHeader.h"
#include "report/ReportItems.h"

namespace
{

std::unique_ptr<Report_CInstance> Parse(const std::string& xml)
{
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
    return std::unique_ptr<Report_CInstance>(Report_ParseInstance(&stream, tstring()));
}

struct CPages
{
    std::vector<CCharPage*> pages;
    ~CPages()
    {
        for (CCharPage* p : pages)
            delete p;
    }
    std::vector<std::u16string> Lines(size_t nPage) const
    {
        std::vector<std::u16string> lines;
        for (int i = 0; i < pages.at(nPage)->GetLineCount(); ++i)
            lines.push_back(pages[nPage]->GetLine(i));
        return lines;
    }
};

typedef std::vector<std::u16string> Lines;

} // namespace

TEST(PrintTextVisitor, CellsOweTheWidthTheyTakeBeyondTheirColumn)
{
    // Columns of 5 characters. The first cell needs 8 and owes 3; the second needs 2 and pays
    // the 3 back from its 5; the third has its whole column again.
    auto report = Parse(R"X(<report charwidth="10" charheight="10" colwidth="50">
        <column/><column/><column/>
        <rows><row><cell text="abcdefgh"/><cell text="ab"/><cell text="xy"/></row>
              <row><cell text="1"/><cell text="2"/><cell text="3"/></row>
              <row><cell text="abcdefghijk"/><cell text="ab"/><cell text="xy"/><cell text="z"/></row></rows>
        </report>)X");
    ASSERT_TRUE(report);
    CPages out;
    report->PrintText(out.pages, 40, 10, false);
    ASSERT_EQ(out.pages.size(), 1u);
    // Owing 6, the second cell pays 3 and the third 3 (width 2): the fourth starts at 11 + 2 + 2.
    EXPECT_EQ(out.Lines(0), (Lines{u"abcdefghabxy", u"1    2    3", u"abcdefghijkabxyz", u""}));
}

TEST(PrintTextVisitor, AlignmentInsideCellsAndRows)
{
    auto report = Parse(R"X(<report charwidth="10" charheight="10">
        <column width="100"/><column width="60"/>
        <rows><row height="30"><cell halign="1" text="abcd"/><cell halign="2" valign="2" text="xy"/></row>
              <row><cell><line text="one"/><line text="three"/></cell><cell halign="1" valign="1" text="m"/></row>
        </rows></report>)X");
    ASSERT_TRUE(report);
    CPages out;
    report->PrintText(out.pages, 20, 0, false);
    ASSERT_EQ(out.pages.size(), 1u);
    // A 10-wide cell centres a 4-wide line at 3; a row 30 high is 3 lines; the bottom-aligned
    // cell writes on the last of them; a two-line cell stacks its lines, and a one-line cell
    // centred in those two lines takes the first.
    EXPECT_EQ(out.Lines(0), (Lines{u"   abcd", u"", u"              xy", u"one         m", u"three", u""}));
}

TEST(PrintTextVisitor, PagesBetweenHeaderAndFooterWithPageNumbers)
{
    auto report = Parse(R"X(<report charwidth="100" charheight="10" colwidth="500">
        <pagesetup paperwidth="2100" paperlength="2970"/>
        <pageheader><left text="L"/><center text="C"/><right text="R"/></pageheader>
        <pagefooter><center text="$(PageNum)/$(NumPages)"/></pagefooter>
        <rows><row><cell text="r1"/></row><row><cell text="r2"/></row><row><cell text="r3"/></row>
              <row height="30"><cell text="r4"/></row><row><cell text="r5"/></row></rows>
        </report>)X");
    ASSERT_TRUE(report);
    CPages out;
    // 6 lines: header 1, footer 1, body 4. The row of 3 lines does not fit after two rows.
    report->PrintText(out.pages, 21, 6, true);
    ASSERT_EQ(out.pages.size(), 2u);
    EXPECT_EQ(out.Lines(0), (Lines{u"L         C         R", u"r1", u"r2", u"r3", u"", u"         1/2"}));
    EXPECT_EQ(out.Lines(1), (Lines{u"L         C         R", u"r4", u"", u"", u"r5", u"         2/2"}));
}

TEST(PrintTextVisitor, RowTallerThanTheBodyGetsAPageOfItsOwnCutToTheBody)
{
    auto report = Parse(R"X(<report charwidth="10" charheight="10" colwidth="50">
        <rows><row><cell text="a"/></row><row height="100"><cell valign="2" text="tall"/></row>
              <row><cell text="b"/></row></rows></report>)X");
    ASSERT_TRUE(report);
    CPages out;
    report->PrintText(out.pages, 10, 4, true);
    ASSERT_EQ(out.pages.size(), 3u);
    EXPECT_EQ(out.Lines(0), (Lines{u"a", u"", u"", u""}));
    // Ten lines on a page of four: the row is cut to the body, and its bottom-aligned cell
    // sits on the body's last line (it was written below the page, leaving it empty).
    EXPECT_EQ(out.Lines(1), (Lines{u"", u"", u"", u"tall"}));
    EXPECT_EQ(out.Lines(2), (Lines{u"b", u"", u"", u""}));
}

TEST(PrintTextVisitor, NothingOfATallRowReachesTheHeaderOrFooter)
{
    // A cell of six lines in a body of three: its top three lines are shown, and the footer
    // and its page number stay as they are.
    auto report = Parse(R"X(<report charwidth="10" charheight="10" colwidth="50">
        <pageheader><left text="head"/></pageheader>
        <pagefooter><left text="p$(PageNum)"/></pagefooter>
        <rows><row><cell valign="0"><line text="1"/><line text="2"/><line text="3"/><line text="4"/>
              <line text="5"/><line text="6"/></cell></row></rows></report>)X");
    ASSERT_TRUE(report);
    CPages out;
    report->PrintText(out.pages, 10, 5, true);
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(out.Lines(0), (Lines{u"head", u"1", u"2", u"3", u"p1"}));
}

TEST(PrintTextVisitor, CellsBeyondTheColumnsAreColwidthWide)
{
    // Columns of 10 characters, colwidth 3: the third and fourth cells are 3 wide, as on
    // paper (they were as wide as the last column).
    auto report = Parse(R"X(<report charwidth="10" charheight="10" colwidth="30">
        <column width="100"/><column width="100"/>
        <rows><row><cell text="a"/><cell text="b"/><cell text="c"/><cell text="d"/></row></rows></report>)X");
    ASSERT_TRUE(report);
    CPages out;
    report->PrintText(out.pages, 40, 2, true);
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(out.Lines(0)[0], u"a         b         c  d");
}

TEST(PrintTextVisitor, WithoutPaginationOnePageHoldsEverything)
{
    auto report = Parse(R"X(<report charwidth="100" charheight="10" colwidth="300">
        <pageheader><left text="$(NumPages) page"/></pageheader>
        <pagefooter><rows><row><cell text="f"/></row></rows><left text="end"/></pagefooter>
        <rows><row><cell text="a"/></row><row><cell text="b"/></row></rows></report>)X");
    ASSERT_TRUE(report);
    CPages out;
    report->PrintText(out.pages, 30, 3, false);
    ASSERT_EQ(out.pages.size(), 1u);
    // 1 + 2 + 2 lines plus one; a footer puts its rows above its cells.
    EXPECT_EQ(out.Lines(0), (Lines{u"1 page", u"a", u"b", u"", u"f", u"end"}));
}

TEST(PrintTextVisitor, ZeroCharacterSizesTakeTheDefaults)
{
    // charwidth and charheight of 0 used to divide by zero. From a document they become the
    // defaults when read; set on an instance afterwards, the grid takes the defaults too.
    const std::string xml = R"X(<report charwidth="0" charheight="0" colwidth="250">
        <pageheader><center text="H"/></pageheader>
        <rows><row height="84"><cell text="x"/></row></rows></report>)X";
    auto report = Parse(xml);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->GetCharWidth(), REPORT_DEFAULT_CHARWIDTH);
    EXPECT_EQ(report->GetCharHeight(), REPORT_DEFAULT_CHARHEIGHT);
    CPages expected;
    report->PrintText(expected.pages, 100, 10, true);

    report->SetCharWidth(0);
    report->SetCharHeight(0);
    CPages out;
    report->PrintText(out.pages, 100, 10, true);
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(out.Lines(0), expected.Lines(0));
    // A4 portrait is 2100 / 25 = 84 characters wide: "H" in its middle; the row 84 / 42 = 2 lines.
    EXPECT_EQ(out.Lines(0)[0], std::u16string(41, u' ') + u"H");
    EXPECT_EQ(out.Lines(0)[1], u"x");

    report->SetCharWidth(-5);
    report->SetCharHeight(-1);
    report->PrintText(out.pages, 100, 10, true);
    EXPECT_EQ(out.Lines(0), expected.Lines(0));
}

TEST(PrintTextVisitor, SizeVisitorMeasuresCharactersAndLines)
{
    auto report = Parse(R"X(<report charwidth="100" charheight="10">
        <pageheader><left text="abc"/><rows><row><cell text="r"/></row><row><cell text="s"/></row></rows></pageheader>
        <rows><row><cell><line><piece text="ab"/><bitmap name="x.png"/><piece text="cde"/></line><line text="q"/></cell>
        <cell text="1234567"/></row></rows></report>)X");
    ASSERT_TRUE(report);
    CGetSizeTextVisitor sizer(*report);
    // Header: paper width 2100 / 100; one line of cells and two rows.
    EXPECT_EQ(sizer.Measure(*report->GetPageHeader()), (REPORT_SIZE{21, 3}));
    const CPrintItem& row = *report->GetRows()->GetChildren()[0];
    const CPrintItem& cell = *static_cast<const CReportRow&>(row).GetChildren()[0];
    EXPECT_EQ(sizer.Measure(cell), (REPORT_SIZE{5, 2}));
    EXPECT_EQ(sizer.Measure(row), (REPORT_SIZE{12, 2}));
    EXPECT_EQ(sizer.Measure(*report->GetRows()), (REPORT_SIZE{12, 2}));
}

TEST(PrintTextVisitor, EmptyReportGivesOnePage)
{
    auto report = Parse("<report/>");
    ASSERT_TRUE(report);
    CPages out;
    out.pages.push_back(new CCharPage(1, 1)); // replaced
    report->PrintText(out.pages, 10, 3, true);
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(out.Lines(0), (Lines{u"", u"", u""}));
}

TEST(PrintTextVisitor, TextFileJoinsPagesWithFormFeeds)
{
    // A4 portrait with charwidth 300 and charheight 990: 7 characters, 3 lines a page.
    auto report = Parse(R"X(<report charwidth="300" charheight="990" colwidth="600">
        <pagefooter><right text="p$(PageNum)"/></pagefooter>
        <rows><row><cell text="äbc"/></row><row><cell text="de"/></row><row><cell text="f"/></row></rows></report>)X");
    ASSERT_TRUE(report);
    Core_CMemStream stream;
    int nPages = 0;
    ASSERT_TRUE(Report_WriteTextGrid(*report, stream, 65001, 0, &nPages));
    EXPECT_EQ(nPages, 2);
    std::string bytes;
    uint8_t buffer[256];
    uint32_t count = 0;
    bool end = false;
    while (stream.Read(buffer, sizeof(buffer), count, end) == CORE_RESULT_OK && count > 0)
        bytes.append(reinterpret_cast<const char*>(buffer), count);
    EXPECT_EQ(bytes, "\xC3\xA4" "bc\r\nde\r\n     p1\r\n\ff\r\n\r\n     p2\r\n");

    Core_CMemStream second;
    ASSERT_TRUE(Report_WriteTextGrid(*report, second, 1252, 2, &nPages));
    uint32_t nSize = 0;
    second.GetSize(nSize);
    EXPECT_EQ(nSize, std::string("f\r\n\r\n     p2\r\n").size());
    Core_CMemStream none;
    EXPECT_FALSE(Report_WriteTextGrid(*report, none, 65001, 3, &nPages));
    EXPECT_FALSE(Report_WriteTextGrid(*report, none, 4242, 0, &nPages));
}

namespace
{

std::string ReadAll(Core_CMemStream& stream)
{
    std::string bytes;
    uint8_t buffer[4096];
    uint32_t count = 0;
    bool end = false;
    while (stream.Read(buffer, sizeof(buffer), count, end) == CORE_RESULT_OK && count > 0)
        bytes.append(reinterpret_cast<const char*>(buffer), count);
    return bytes;
}

} // namespace

TEST(PrintTextVisitor, PagesLargerThanACharacterPrinterAreRefused)
{
    // A 1 m page at one tenth of a mm per character and line would be 10^8 characters a page.
    struct SCase
    {
        const char* pszReport;
        const char* pszReason;
    } cases[] = {
        {R"X(<report charwidth="1" charheight="1"><pagesetup paperwidth="10000" paperlength="10000"/>
             <rows><row><cell text="x"/></row></rows></report>)X",
         "10000 characters"},
        {R"X(<report charwidth="30" charheight="1"><rows><row><cell text="x"/></row></rows></report>)X",
         "2970 lines"},
        // Header and footer of 4 lines each on a page of 7 (2970 / 420): no line for the body.
        {R"X(<report charwidth="30" charheight="420">
             <pageheader><rows><row height="1680"><cell text="h"/></row></rows></pageheader>
             <pagefooter><rows><row height="1680"><cell text="f"/></row></rows></pagefooter>
             <rows><row><cell text="x"/></row></rows></report>)X",
         "no room is left for the report's rows"},
    };
    for (const SCase& c : cases)
    {
        auto report = Parse(c.pszReport);
        ASSERT_TRUE(report) << c.pszReport;
        Core_CMemStream stream;
        std::string error;
        int nPages = -1;
        EXPECT_FALSE(Report_WriteTextGrid(*report, stream, 65001, 0, &nPages, &error)) << c.pszReport;
        EXPECT_NE(error.find(c.pszReason), std::string::npos) << error;
        EXPECT_EQ(ReadAll(stream), "") << c.pszReport;
    }
}

TEST(PrintTextVisitor, FiftyRowsTallerThanThePageMakeFiftyPages)
{
    // Each row of height 99999 (2380 lines of 42) is cut to the body of its page, a page at a
    // time: this aborted with std::bad_alloc.
    std::string xml = R"X(<report charwidth="25" charheight="42" colwidth="500">
        <pagefooter><center text="$(PageNum)/$(NumPages)"/></pagefooter><rows>)X";
    for (int i = 0; i < 50; ++i)
        xml += "<row height=\"99999\"><cell valign=\"0\" text=\"row " + std::to_string(i + 1) + "\"/></row>";
    xml += "</rows></report>";
    auto report = Parse(xml);
    ASSERT_TRUE(report);
    Core_CMemStream stream;
    int nPages = 0;
    std::string error;
    ASSERT_TRUE(Report_WriteTextGrid(*report, stream, 65001, 0, &nPages, &error)) << error;
    EXPECT_EQ(nPages, 50);
    const std::string text = ReadAll(stream);
    // A4: 70 lines a page, 69 of body; every page shows its row's first line and its footer.
    size_t nPos = 0;
    for (int i = 0; i < 50; ++i)
    {
        const std::string page = text.substr(nPos, text.find('\f', nPos) - nPos);
        nPos += page.size() + 1;
        EXPECT_EQ(page.rfind("row " + std::to_string(i + 1) + "\r\n", 0), 0u) << i;
        EXPECT_NE(page.find(std::to_string(i + 1) + "/50\r\n"), std::string::npos) << i;
        EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 70) << i;
    }
}

// A letter with its marks is one column of the grid, as the printer prints it, and format
// characters take none: a decomposed text and its precomposed twin put the next column in the
// same place. The grid gave every UTF-16 unit a column: the next column came early, was cut at
// the page's end, or (a letter with a long run of marks) was pushed off the page with the text
// after the marks.
TEST(PrintTextVisitor, ALetterWithItsMarksIsOneColumn)
{
    const std::u16string ACUTE = u"\u0301";
    struct SCase
    {
        const char* m_pszCase;
        std::u16string m_sText;     // decomposed, or a letter with a run of marks
        std::u16string m_sTwin;     // the same columns, precomposed
        std::u16string m_sPrinted;  // what the grid holds of m_sText
        size_t m_nColumns;
    } cases[] = {
        {"Uebergabe decomposed", u"U\u0308bergabe", u"\u00DCbergabe", u"U\u0308bergabe", 8},
        {"Vietnamese decomposed", u"Nhie\u0323\u0302t \u0111o\u0323\u0302 o\u0302\u0301ng",
         u"Nhi\u1EC7t \u0111\u1ED9 \u1ED1ng", u"Nhie\u0323\u0302t \u0111o\u0323\u0302 o\u0302\u0301ng", 12},
        {"40 marks", u"A" + Test_Repeat(ACUTE, 40) + u" tail", u"\u00C1 tail", u"A" + Test_Repeat(ACUTE, 30) + u" tail", 6},
        {"300 marks", u"A" + Test_Repeat(ACUTE, 300) + u" tail", u"\u00C1 tail", u"A" + Test_Repeat(ACUTE, 30) + u" tail", 6},
        {"40 marks and joiners", u"A" + Test_Repeat(ACUTE + u"\u200D", 20) + u" tail", u"\u00C1 tail",
         u"A" + Test_Repeat(ACUTE + u"\u200D", 15) + u" tail", 6},
        {"300 marks and joiners", u"A" + Test_Repeat(ACUTE + u"\u200D", 150) + u" tail", u"\u00C1 tail",
         u"A" + Test_Repeat(ACUTE + u"\u200D", 15) + u" tail", 6},
        {"40 marks and word joiners", u"A" + Test_Repeat(ACUTE + u"\u2060", 20) + u" tail", u"\u00C1 tail",
         u"A" + Test_Repeat(ACUTE + u"\u2060", 15) + u" tail", 6},
        {"300 marks and word joiners", u"A" + Test_Repeat(ACUTE + u"\u2060", 150) + u" tail", u"\u00C1 tail",
         u"A" + Test_Repeat(ACUTE + u"\u2060", 15) + u" tail", 6},
        // The soft hyphen is left out: a printer prints it as a hyphen.
        {"format characters", u"a\u200Bb\u00ADc\uFEFFd\u200Ee", u"abcde", u"a\u200Bbc\uFEFFd\u200Ee", 5},
        {"surrogate pairs", u"\U0001F6E2 \U00020B9F!", u"x y!", u"\U0001F6E2 \U00020B9F!", 4},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszCase);
        // A first column of 16 characters and a second of 5, on a page just as wide.
        const auto Row = [](const std::u16string& text) {
            return "<row><cell text=\"" + Core_Utf16ToUtf8(text) + "\"/><cell text=\"|col2\"/></row>";
        };
        const std::string xml = R"X(<report charwidth="10" charheight="10"><column width="160"/><column width="50"/>)X"
                                "<rows>" + Row(c.m_sText) + Row(c.m_sTwin) + "</rows></report>";
        auto report = Parse(xml);
        ASSERT_TRUE(report);
        CPages out;
        report->PrintText(out.pages, 21, 3, true);
        ASSERT_EQ(out.pages.size(), 1u);
        const Lines lines = out.Lines(0);
        EXPECT_TRUE(lines[0] == c.m_sPrinted + std::u16string(16 - c.m_nColumns, u' ') + u"|col2")
            << Core_Utf16ToUtf8(lines[0]);
        EXPECT_TRUE(lines[1] == c.m_sTwin + std::u16string(16 - c.m_nColumns, u' ') + u"|col2")
            << Core_Utf16ToUtf8(lines[1]);
    }
}
