// Reading report instance documents: the vocabulary, attribute types and defaults, inheritance
// from enclosing elements, the colour quirk, and documents the parser must refuse.
#include <gtest/gtest.h>

#include <string>

#include "ReportTestSupport.h"
#include "core/CombiningMarks.h"
#include "report/CellBitmap.h"
#include "report/CellPiece.h"
#include "report/InstanceParser.h"
#include "report/PageHeader.h"
#include "report/ReportItems.h"

namespace
{

std::string Report(const std::string& inner, const std::string& attributes = "")
{
    return "<report" + attributes + ">" + inner + "</report>";
}

// The body's row r, cell c.
CReportCell* BodyCell(Report_CInstance& instance, size_t r, size_t c)
{
    if (!instance.GetRows() || instance.GetRows()->GetChildren().size() <= r)
        return nullptr;
    auto* pRow = dynamic_cast<CReportRow*>(instance.GetRows()->GetChildren()[r]);
    if (!pRow || pRow->GetChildren().size() <= c)
        return nullptr;
    return dynamic_cast<CReportCell*>(pRow->GetChildren()[c]);
}

// The first piece of the cell's first line.
CCellPiece* FirstPiece(CReportCell* pCell)
{
    if (!pCell || pCell->GetChildren().empty())
        return nullptr;
    auto* pLine = dynamic_cast<CCellLine*>(pCell->GetChildren()[0]);
    if (!pLine || pLine->GetChildren().empty())
        return nullptr;
    return dynamic_cast<CCellPiece*>(pLine->GetChildren()[0]);
}

} // namespace

TEST(InstanceParser, TextShortcutMakesOneLineWithOnePieceInTheReportFont)
{
    auto pInstance = Test_ParseReport(Report("<font size=\"12\" bold=\"1\"/><rows><row><cell text=\"A\"/></row></rows>"));
    ASSERT_TRUE(pInstance);
    ASSERT_EQ(pInstance->GetRows()->GetChildren().size(), 1u);
    CReportCell* pCell = BodyCell(*pInstance, 0, 0);
    ASSERT_TRUE(pCell);
    ASSERT_EQ(pCell->GetChildren().size(), 1u);
    CCellPiece* pPiece = FirstPiece(pCell);
    ASSERT_TRUE(pPiece);
    EXPECT_EQ(pPiece->GetText(), u"A");
    EXPECT_EQ(pPiece->GetFont().m_nSize, 12);
    EXPECT_EQ(pPiece->GetFont().m_bBold, 1);
}

TEST(InstanceParser, AlignmentInheritance)
{
    struct Case
    {
        const char* pszName;
        std::string xml;
        int32_t nHAlign;
        int32_t nVAlign;
    };
    const Case cases[] = {
        // Rows carry left/top: a cell without values takes them.
        {"inherits rows", Report("<rows><row><cell text=\"x\"/></row></rows>"), 0, 0},
        {"own values", Report("<rows><row><cell halign=\"2\" valign=\"1\" text=\"x\"/></row></rows>"), 2, 1},
        // A number outside 0..2 keeps the cell's own default (left, bottom), not the inherited one.
        {"halign 5", Report("<rows><row><cell halign=\"5\" valign=\"9\" text=\"x\"/></row></rows>"), 0, 2},
        // A value that is no number is as good as absent.
        {"not a number", Report("<rows><row><cell halign=\"right\" text=\"x\"/></row></rows>"), 0, 0},
    };
    for (const Case& c : cases)
    {
        auto pInstance = Test_ParseReport(c.xml);
        ASSERT_TRUE(pInstance) << c.pszName;
        CReportCell* pCell = BodyCell(*pInstance, 0, 0);
        ASSERT_TRUE(pCell) << c.pszName;
        EXPECT_EQ(pCell->GetHAlign(), c.nHAlign) << c.pszName;
        EXPECT_EQ(pCell->GetVAlign(), c.nVAlign) << c.pszName;
    }
}

TEST(InstanceParser, PageHeaderCellsAreForcedToTheirSide)
{
    auto pInstance = Test_ParseReport(
        Report("<pageheader><left text=\"L\" halign=\"2\"/><center text=\"C\"/><right halign=\"0\" text=\"R\"/>"
               "</pageheader><pagefooter><center text=\"F\"/></pagefooter>"));
    ASSERT_TRUE(pInstance);
    CPageHeader* pHeader = pInstance->GetPageHeader();
    ASSERT_TRUE(pHeader && pHeader->GetLeft() && pHeader->GetCenter() && pHeader->GetRight());
    EXPECT_EQ(pHeader->GetLeft()->GetHAlign(), REPORT_ALIGN_LEFT);
    EXPECT_EQ(pHeader->GetCenter()->GetHAlign(), REPORT_ALIGN_CENTER);
    EXPECT_EQ(pHeader->GetRight()->GetHAlign(), REPORT_ALIGN_RIGHT);
    // Read directly in a header: top-aligned.
    EXPECT_EQ(pHeader->GetCenter()->GetVAlign(), REPORT_ALIGN_TOP);
    EXPECT_EQ(pHeader->GetVAlign(), REPORT_ALIGN_TOP);
    ASSERT_TRUE(pInstance->GetPageFooter());
    EXPECT_EQ(pInstance->GetPageFooter()->GetVAlign(), REPORT_ALIGN_BOTTOM);
}

TEST(InstanceParser, SideCellLinesFollowTheirSide)
{
    // Lines take their cell's alignment as it is read, which in a header is the header's centre;
    // two lines of a right cell would then be centred on each other.
    auto pInstance = Test_ParseReport(Report("<pageheader><left><line text=\"a\"/><line text=\"bbb\"/></left>"
                                             "<right><line text=\"c\"/><line text=\"dddd\"/></right></pageheader>"));
    ASSERT_TRUE(pInstance);
    CPageHeader* pHeader = pInstance->GetPageHeader();
    ASSERT_TRUE(pHeader && pHeader->GetLeft() && pHeader->GetRight());
    for (const CPrintItem* pLine : pHeader->GetLeft()->GetChildren())
        EXPECT_EQ(pLine->GetHAlign(), REPORT_ALIGN_LEFT);
    for (const CPrintItem* pLine : pHeader->GetRight()->GetChildren())
        EXPECT_EQ(pLine->GetHAlign(), REPORT_ALIGN_RIGHT);
}

TEST(InstanceParser, ColumnWidthsAndReportNumbers)
{
    auto pInstance = Test_ParseReport(
        Report("<column width=\"400\"/><column/><column width=\"wide\"/>", " colwidth=\"300\" charwidth=\"20\""));
    ASSERT_TRUE(pInstance);
    ASSERT_EQ(pInstance->GetColumns().size(), 3u);
    EXPECT_EQ(pInstance->GetColumns()[0].m_nWidth, 400);
    EXPECT_EQ(pInstance->GetColumns()[1].m_nWidth, 300);
    EXPECT_EQ(pInstance->GetColumns()[2].m_nWidth, 300);
    EXPECT_EQ(pInstance->GetColWidth(), 300);
    EXPECT_EQ(pInstance->GetCharWidth(), 20);
    EXPECT_EQ(pInstance->GetCharHeight(), REPORT_DEFAULT_CHARHEIGHT);
    EXPECT_EQ(pInstance->GetColumnWidth(0), 400);
    EXPECT_EQ(pInstance->GetColumnWidth(7), pInstance->GetColWidth()); // colwidth past the end
}

TEST(InstanceParser, MissingOrBrokenReportNumbersGetDefaults)
{
    // Without defaults a text grid would divide by zero and cells beyond the columns would have
    // no width.
    for (const char* pszAttributes : {"", " colwidth=\"x\" charwidth=\"0\" charheight=\"-3\""})
    {
        auto pInstance = Test_ParseReport(Report("", pszAttributes));
        ASSERT_TRUE(pInstance);
        EXPECT_EQ(pInstance->GetColWidth(), REPORT_DEFAULT_COLWIDTH) << pszAttributes;
        EXPECT_EQ(pInstance->GetCharWidth(), REPORT_DEFAULT_CHARWIDTH) << pszAttributes;
        EXPECT_EQ(pInstance->GetCharHeight(), REPORT_DEFAULT_CHARHEIGHT) << pszAttributes;
        // A report without columns answers its colwidth.
        EXPECT_EQ(pInstance->GetColumnWidth(0), REPORT_DEFAULT_COLWIDTH) << pszAttributes;
        EXPECT_EQ(pInstance->GetColumnWidth(5), REPORT_DEFAULT_COLWIDTH) << pszAttributes;
    }
    auto pInstance = Test_ParseReport(Report("", " colwidth=\"300\""));
    ASSERT_TRUE(pInstance);
    EXPECT_EQ(pInstance->GetColumnWidth(2), 300);
}

TEST(InstanceParser, ColourQuirkAndFontFlags)
{
    struct Case
    {
        const char* pszAttributes;
        REPORT_COLORREF nColor;
        uint8_t bBold;
        uint8_t bItalic;
    };
    const Case cases[] = {
        // The six digits are the COLORREF itself: #0000FF is red on the screen.
        {" color=\"#0000FF\"", 0x0000FF, 0, 0},
        {" color=\"#ff0000\"", 0xFF0000, 0, 0},
        // Not exactly "#" and six hex digits: ignored.
        {" color=\"0000FF\"", 0, 0, 0},
        {" color=\"#00FF\"", 0, 0, 0},
        {" color=\"#00FF00A\"", 0, 0, 0},
        {" color=\"#GG0000\"", 0, 0, 0},
        // Flags are integers: any non-zero number is on, 0 is off, "false" is no number.
        {" bold=\"2\" italic=\"1\"", 0, 1, 1},
        {" bold=\"0\"", 0, 0, 0},
        {" bold=\"false\"", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        auto pInstance = Test_ParseReport(
            Report(std::string("<rows><row><cell><line><piece text=\"t\"") + c.pszAttributes + "/></line></cell></row></rows>"));
        ASSERT_TRUE(pInstance) << c.pszAttributes;
        CCellPiece* pPiece = FirstPiece(BodyCell(*pInstance, 0, 0));
        ASSERT_TRUE(pPiece) << c.pszAttributes;
        EXPECT_EQ(pPiece->GetFont().m_nColor, c.nColor) << c.pszAttributes;
        EXPECT_EQ(pPiece->GetFont().m_bBold, c.bBold) << c.pszAttributes;
        EXPECT_EQ(pPiece->GetFont().m_bItalic, c.bItalic) << c.pszAttributes;
        EXPECT_EQ(pPiece->GetFont().m_nSize, REPORT_DEFAULT_FONT_POINTS) << c.pszAttributes;
    }
}

TEST(InstanceParser, FontAfterRowsReachesOnlyTheReport)
{
    auto pInstance = Test_ParseReport(Report("<font size=\"8\"/><rows><row><cell text=\"a\"/><cell text=\"b\" size=\"14\"/>"
                                             "</row></rows><font size=\"20\" italic=\"1\"/>"));
    ASSERT_TRUE(pInstance);
    CCellPiece* pA = FirstPiece(BodyCell(*pInstance, 0, 0));
    CCellPiece* pB = FirstPiece(BodyCell(*pInstance, 0, 1));
    ASSERT_TRUE(pA && pB);
    EXPECT_EQ(pA->GetFont().m_nSize, 8);
    EXPECT_EQ(pA->GetFont().m_bItalic, 0);
    EXPECT_EQ(pB->GetFont().m_nSize, 14);
    EXPECT_EQ(pInstance->GetFont().m_nSize, 20);
    EXPECT_EQ(pInstance->GetFont().m_bItalic, 1);
}

TEST(InstanceParser, LineShortcutUsesTheDefaultFontAndTheCellsAlignment)
{
    auto pInstance = Test_ParseReport(
        Report("<font size=\"16\"/><rows><row><cell halign=\"1\"><line text=\"L\" bold=\"1\"/></cell></row></rows>"));
    ASSERT_TRUE(pInstance);
    CReportCell* pCell = BodyCell(*pInstance, 0, 0);
    ASSERT_TRUE(pCell);
    auto* pLine = dynamic_cast<CCellLine*>(pCell->GetChildren().at(0));
    ASSERT_TRUE(pLine);
    EXPECT_EQ(pLine->GetHAlign(), REPORT_ALIGN_CENTER);
    EXPECT_EQ(pLine->GetVAlign(), REPORT_ALIGN_BOTTOM);
    CCellPiece* pPiece = FirstPiece(pCell);
    ASSERT_TRUE(pPiece);
    EXPECT_EQ(pPiece->GetFont().m_nSize, REPORT_DEFAULT_FONT_POINTS);
    EXPECT_EQ(pPiece->GetFont().m_bBold, 1);
}

TEST(InstanceParser, PageSetupNumbersAndFlags)
{
    auto pInstance = Test_ParseReport(Report(
        "<pagesetup landscape=\"false\" fit=\"00\" scale=\"80\" paperwidth=\"2159\" paperlength=\"x\" margintop=\"150\"/>"));
    ASSERT_TRUE(pInstance);
    const Report_CPageSetup& setup = pInstance->GetPageSetup();
    EXPECT_TRUE(setup.m_bLandscape); // only a leading '0' is false
    EXPECT_FALSE(setup.m_bFit);
    EXPECT_EQ(setup.m_nScaleH, 80);
    EXPECT_EQ(setup.m_nScaleV, 80);
    EXPECT_EQ(setup.m_nPaperWidth, 2159);
    // A paper side that is no positive number is A4's (it became 0, then 1 cm: a page a row).
    EXPECT_EQ(setup.m_nPaperLength, REPORT_DEFAULT_PAPER_LENGTH);
    EXPECT_EQ(setup.GetUsedPaperLength(), REPORT_DEFAULT_PAPER_LENGTH);
    EXPECT_EQ(setup.m_nMarginTop, 150);
    EXPECT_EQ(setup.m_nMarginLeft, REPORT_DEFAULT_MARGIN);
    Report_CPageSetup copy = setup;
    EXPECT_TRUE(copy == setup);
    copy.m_nScaleV = 50;
    EXPECT_FALSE(copy == setup);
}

TEST(InstanceParser, BitmapsKeepTheFolder)
{
    auto pInstance = Test_ParseReport(
        Report("<rows><row><cell><line><bitmap name=\"logo.png\" width=\"30\" height=\"x\"/></line></cell></row></rows>"),
        "/etc/tarvo/ReportTemplates/");
    ASSERT_TRUE(pInstance);
    CReportCell* pCell = BodyCell(*pInstance, 0, 0);
    ASSERT_TRUE(pCell);
    auto* pLine = dynamic_cast<CCellLine*>(pCell->GetChildren().at(0));
    ASSERT_TRUE(pLine);
    auto* pBitmap = dynamic_cast<CCellBitmap*>(pLine->GetChildren().at(0));
    ASSERT_TRUE(pBitmap);
    EXPECT_EQ(pBitmap->GetName(), u"logo.png");
    EXPECT_EQ(pBitmap->GetWidth(), 30);
    EXPECT_EQ(pBitmap->GetHeight(), REPORT_DEFAULT_BITMAP_POINTS);
    EXPECT_EQ(pBitmap->GetFilePath(), u"/etc/tarvo/ReportTemplates/logo.png");
}

TEST(InstanceParser, NamesBelowTheRootIgnoreCaseAndUnknownElementsAreSkipped)
{
    auto pInstance = Test_ParseReport(Report("<ROWS><Row><CELL text=\"a\"/><unknown><cell text=\"b\"/></unknown></Row></ROWS>"));
    ASSERT_TRUE(pInstance);
    ASSERT_TRUE(pInstance->GetRows());
    auto* pRow = dynamic_cast<CReportRow*>(pInstance->GetRows()->GetChildren().at(0));
    ASSERT_TRUE(pRow);
    EXPECT_EQ(pRow->GetChildren().size(), 1u);
}

TEST(InstanceParser, RefusedDocuments)
{
    const char* const documents[] = {
        "",
        "not xml",
        "<reporttemplate><rows/></reporttemplate>",
        "<Report><rows/></Report>", // the root name is exact
        "<report><rows>",           // unclosed
        "<report><rows></row></report>",
    };
    for (const char* pszXml : documents)
        EXPECT_FALSE(Test_ParseReport(pszXml)) << pszXml;
    Core_CMemStream* pNull = nullptr;
    EXPECT_EQ(Report_ParseInstance(pNull, tstring()), nullptr);
}

TEST(InstanceParser, DeepNestingFailsWithoutExhaustingTheStack)
{
    // A hundred thousand nested elements: refused, and neither parsing nor cleaning up recurses.
    std::string xml = "<report><rows><row><cell><line>";
    for (int i = 0; i < 100000; ++i)
        xml += "<x>";
    for (int i = 0; i < 100000; ++i)
        xml += "</x>";
    xml += "</line></cell></row></rows></report>";
    EXPECT_FALSE(Test_ParseReport(xml));

    // As deep as the vocabulary goes is fine.
    std::string deep = "<report><pageheader><rows><row><cell><line><piece text=\"p\"/></line></cell></row></rows>"
                       "</pageheader></report>";
    EXPECT_TRUE(Test_ParseReport(deep));

    // Just past the limit of open elements fails.
    std::string over = "<report>";
    for (uint32_t i = 1; i < REPORT_MAX_NESTING; ++i)
        over += "<u>";
    for (uint32_t i = 1; i < REPORT_MAX_NESTING; ++i)
        over += "</u>";
    over += "</report>";
    EXPECT_TRUE(Test_ParseReport(over));
    std::string past = "<report>";
    for (uint32_t i = 0; i < REPORT_MAX_NESTING; ++i)
        past += "<u>";
    for (uint32_t i = 0; i < REPORT_MAX_NESTING; ++i)
        past += "</u>";
    past += "</report>";
    EXPECT_FALSE(Test_ParseReport(past));
}

TEST(InstanceParser, PieceTextsAreCutAtWhatAPageCanShow)
{
    // A text cell of megabytes was laid out, shaped and kept whole (hundreds of MB, seconds
    // per opening) though one line of a page shows a small part of it.
    std::string text(REPORT_MAX_PIECE_LENGTH - 1, 'a');
    text += "\xF0\x9F\x98\x80"; // a character of two UTF-16 units across the cut
    text += std::string(100000, 'b');
    auto pInstance = Test_ParseReport(Report("<rows><row><cell text=\"" + text + "\"/><cell><line><piece text=\"" + text +
                                             "\"/></line></cell></row></rows>"));
    ASSERT_TRUE(pInstance);
    const auto& cells = static_cast<const CReportRow*>(pInstance->GetRows()->GetChildren()[0])->GetChildren();
    for (const CPrintItem* pCell : cells)
    {
        const auto* pLine = static_cast<const CCellLine*>(static_cast<const CReportCell*>(pCell)->GetChildren()[0]);
        const auto* pPiece = static_cast<const CCellPiece*>(pLine->GetChildren()[0]);
        EXPECT_EQ(pPiece->GetText().size(), REPORT_MAX_PIECE_LENGTH - 1);
        EXPECT_EQ(pPiece->GetText().back(), u'a');
    }

    // Marks beyond the bound a letter carries in laid-out text go before the cut: the text after
    // 32,000 accents stays.
    std::string marks = "a";
    for (int i = 0; i < 32000; ++i)
        marks += "\xCC\x81";
    auto pMarks = Test_ParseReport(Report("<rows><row><cell text=\"" + marks + " b\"/></row></rows>"));
    ASSERT_TRUE(pMarks);
    const auto* pCell = static_cast<const CReportCell*>(
        static_cast<const CReportRow*>(pMarks->GetRows()->GetChildren()[0])->GetChildren()[0]);
    const auto* pPiece = static_cast<const CCellPiece*>(
        static_cast<const CCellLine*>(pCell->GetChildren()[0])->GetChildren()[0]);
    EXPECT_TRUE(pPiece->GetText() == u"a" + std::u16string(CORE_MAX_MARKS_PER_BASE, u'\u0301') + u" b");
}
