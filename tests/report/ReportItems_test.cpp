// The lines of a cell as a reader sees them in a printed PDF: every line of a cell (and of a page
// header's cell) in the cell's alignment, and pieces with line breaks flowing as one text.
// Positions are the words' boxes in points, as poppler reads them from the PDF the print path
// makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ReportTestSupport.h"
#include "core/TestTempDir.h"
#include "report/PrintTo.h"

namespace
{

class CellLines : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Test_PinReportFonts()); }
};

// A4 portrait with margins of 1 mm and a first column of 10 cm: the column spans 1 mm to 101 mm,
// the page header 1 mm to 209 mm.
constexpr double PT_PER_TENTH = 72.0 / 254.0;
constexpr double COLUMN_LEFT = 10 * PT_PER_TENTH;
constexpr double COLUMN_RIGHT = 1010 * PT_PER_TENTH;
constexpr double HEADER_RIGHT = 2090 * PT_PER_TENTH;

std::string ItemsReport(const std::string& header, const std::string& rows)
{
    return "<report colwidth=\"500\"><column width=\"1000\"/><column width=\"500\"/>" + header + "<rows>" + rows +
           "</rows></report>";
}

// The lines of the report's printed PDF; empty (and the test skipped by the caller) without
// poppler's pdftotext.
std::vector<std::vector<Test_SPdfWord>> PrintedLines(const std::string& xml, bool& bSkip)
{
    bSkip = false;
    auto pInstance = Test_ParseReport(xml);
    EXPECT_TRUE(pInstance);
    if (!pInstance)
        return {};
    std::string pdf;
    EXPECT_TRUE(Report_RenderPdf(*pInstance, pdf));
    const std::string path = Test_MakeTempDir("cell-lines-XXXXXX") + "/page.pdf";
    FILE* pFile = std::fopen(path.c_str(), "wb");
    EXPECT_NE(pFile, nullptr);
    if (pFile == nullptr)
        return {};
    std::fwrite(pdf.data(), 1, pdf.size(), pFile);
    std::fclose(pFile);
    std::vector<Test_SPdfWord> words;
    if (!Test_PdfWords(path, words))
    {
        bSkip = std::system("command -v pdftotext >/dev/null 2>&1") != 0;
        EXPECT_TRUE(bSkip) << "no words in the PDF";
        return {};
    }
    return Test_PdfLines(words);
}

double Left(const std::vector<Test_SPdfWord>& line)
{
    return line.front().m_dLeft;
}

double Right(const std::vector<Test_SPdfWord>& line)
{
    return line.back().m_dRight;
}

const char* const TWO_LINES_CRLF = "kurz&#13;&#10;eine viel l\xC3\xA4ngere Zeile";
const char* const TWO_LINES_LF = "kurz&#10;eine viel l\xC3\xA4ngere Zeile";

} // namespace

// A text of two lines in a cell or in a page header's cell: each line sits where the alignment
// puts it in the cell, the short one as much as the long one (not the two left-aligned inside a
// block that alone is centred or right-aligned).
TEST_F(CellLines, EveryLineOfACellKeepsTheCellsAlignment)
{
    const struct
    {
        const char* m_pszName;
        std::string m_sReport;
        int m_nAlign;
        double m_dLeft;
        double m_dRight;
    } cases[] = {
        {"left-aligned cell",
         ItemsReport("", std::string("<row><cell halign=\"0\" text=\"") + TWO_LINES_CRLF + "\"/></row>"), 0,
         COLUMN_LEFT, COLUMN_RIGHT},
        {"centred cell",
         ItemsReport("", std::string("<row><cell halign=\"1\" text=\"") + TWO_LINES_CRLF + "\"/></row>"), 1,
         COLUMN_LEFT, COLUMN_RIGHT},
        {"right-aligned cell",
         ItemsReport("", std::string("<row><cell halign=\"2\" text=\"") + TWO_LINES_LF + "\"/></row>"), 2,
         COLUMN_LEFT, COLUMN_RIGHT},
        {"centred lines of their own",
         ItemsReport("", "<row><cell halign=\"1\"><line text=\"kurz\"/><line><piece "
                         "text=\"eine viel l\xC3\xA4ngere Zeile\"/></line></cell></row>"),
         1, COLUMN_LEFT, COLUMN_RIGHT},
        {"page header's centre",
         ItemsReport(std::string("<pageheader><center text=\"") + TWO_LINES_CRLF + "\"/></pageheader>",
                     "<row><cell text=\"x\"/></row>"),
         1, COLUMN_LEFT, HEADER_RIGHT},
        {"page header's right",
         ItemsReport(std::string("<pageheader><right text=\"") + TWO_LINES_LF + "\"/></pageheader>",
                     "<row><cell text=\"x\"/></row>"),
         2, COLUMN_LEFT, HEADER_RIGHT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        bool bSkip = false;
        const std::vector<std::vector<Test_SPdfWord>> lines = PrintedLines(c.m_sReport, bSkip);
        if (bSkip)
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(Test_LineText(lines[0]), "kurz");
        EXPECT_EQ(Test_LineText(lines[1]), "eine viel l\xC3\xA4ngere Zeile");
        for (size_t i = 0; i < 2; ++i)
        {
            const std::vector<Test_SPdfWord>& line = lines[i];
            SCOPED_TRACE(Test_LineText(line));
            if (c.m_nAlign == 0)
                EXPECT_NEAR(Left(line), c.m_dLeft, 0.5);
            else if (c.m_nAlign == 1)
                EXPECT_NEAR((Left(line) + Right(line)) / 2, (c.m_dLeft + c.m_dRight) / 2, 0.5);
            else
                EXPECT_NEAR(Right(line), c.m_dRight, 0.5);
        }
    }
}

// Pieces side by side whose texts hold line breaks read as one text: a break in a piece ends the
// printed line for the pieces after it, and the next piece goes on where the previous one
// stopped, in the line's alignment.
TEST_F(CellLines, PiecesWithLineBreaksFlowAsText)
{
    const struct
    {
        const char* m_pszName;
        const char* m_pszCell;
        std::vector<std::string> m_lines;
    } cases[] = {
        {"two pieces, CR LF and LF",
         "<cell><line><piece text=\"St\xC3\xBC" "ck eins&#13;&#10;zwei\"/><piece text=\" drei&#10;vier\"/></line></cell>",
         {"St\xC3\xBC" "ck eins", "zwei drei", "vier"}},
        {"centred",
         "<cell halign=\"1\"><line><piece text=\"St\xC3\xBC" "ck eins&#13;&#10;zwei\"/><piece text=\" drei&#10;vier\"/>"
         "</line></cell>",
         {"St\xC3\xBC" "ck eins", "zwei drei", "vier"}},
        {"a piece that ends in a break",
         "<cell><line><piece text=\"Summe:&#10;\"/><piece text=\"12,5 m\xC2\xB3\"/></line></cell>",
         {"Summe:", "12,5 m\xC2\xB3"}},
        {"two breaks in the middle piece",
         "<cell><line><piece text=\"A1 \"/><piece text=\"B1&#13;B2&#10;B3\"/><piece text=\" C1\"/></line></cell>",
         {"A1 B1", "B2", "B3 C1"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        bool bSkip = false;
        const std::vector<std::vector<Test_SPdfWord>> lines =
            PrintedLines(ItemsReport("", std::string("<row>") + c.m_pszCell + "</row>"), bSkip);
        if (bSkip)
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        std::vector<std::string> texts;
        for (const auto& line : lines)
            texts.push_back(Test_LineText(line));
        EXPECT_EQ(texts, c.m_lines);
        if (lines.size() != c.m_lines.size())
            continue;
        // Every line starts at the cell's left edge, or is centred in the column.
        for (const auto& line : lines)
        {
            if (std::string(c.m_pszCell).find("halign=\"1\"") != std::string::npos)
                EXPECT_NEAR((Left(line) + Right(line)) / 2, (COLUMN_LEFT + COLUMN_RIGHT) / 2, 0.5)
                    << Test_LineText(line);
            else
                EXPECT_NEAR(Left(line), COLUMN_LEFT, 0.5) << Test_LineText(line);
        }
        // A line's words follow each other.
        for (const auto& line : lines)
            for (size_t i = 1; i < line.size(); ++i)
                EXPECT_GT(line[i].m_dLeft, line[i - 1].m_dRight) << Test_LineText(line);
    }
}
