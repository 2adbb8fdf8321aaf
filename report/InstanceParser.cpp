#include "report/InstanceParser.h"

#include "report/CellBitmap.h"
#include "report/CellPiece.h"
#include "report/PageHeader.h"
#include "report/ReportItems.h"

CReportInstanceParser::CReportInstanceParser(const tstring& bitmapFolder)
    : XML_CGenericParser<Report_CInstance>(nullptr), m_sBitmapFolder(bitmapFolder)
{
    RegisterRootTag(u"report", REPORT_TAG_REPORT);
    RegisterChildTag(REPORT_TAG_REPORT, u"font", REPORT_TAG_FONT);
    RegisterChildTag(REPORT_TAG_REPORT, u"column", REPORT_TAG_COLUMN);
    RegisterChildTag(REPORT_TAG_REPORT, u"pageheader", REPORT_TAG_PAGEHEADER);
    RegisterChildTag(REPORT_TAG_REPORT, u"pagefooter", REPORT_TAG_PAGEHEADER);
    RegisterChildTag(REPORT_TAG_REPORT, u"rows", REPORT_TAG_ROWS);
    RegisterChildTag(REPORT_TAG_REPORT, u"pagesetup", REPORT_TAG_PAGESETUP);
    RegisterChildTag(REPORT_TAG_PAGEHEADER, u"left", REPORT_TAG_CELL);
    RegisterChildTag(REPORT_TAG_PAGEHEADER, u"center", REPORT_TAG_CELL);
    RegisterChildTag(REPORT_TAG_PAGEHEADER, u"right", REPORT_TAG_CELL);
    RegisterChildTag(REPORT_TAG_PAGEHEADER, u"rows", REPORT_TAG_ROWS);
    RegisterChildTag(REPORT_TAG_ROWS, u"row", REPORT_TAG_ROW);
    RegisterChildTag(REPORT_TAG_ROW, u"cell", REPORT_TAG_CELL);
    RegisterChildTag(REPORT_TAG_CELL, u"line", REPORT_TAG_LINE);
    RegisterChildTag(REPORT_TAG_LINE, u"piece", REPORT_TAG_PIECE);
    RegisterChildTag(REPORT_TAG_LINE, u"bitmap", REPORT_TAG_BITMAP);
}

XML_CGenericItem* CReportInstanceParser::CreateItem(int tagId)
{
    switch (tagId)
    {
    case REPORT_TAG_PIECE:
        return new CCellPiece();
    case REPORT_TAG_BITMAP:
        return new CCellBitmap(m_sBitmapFolder);
    case REPORT_TAG_LINE:
        return new CCellLine();
    case REPORT_TAG_CELL:
        return new CReportCell();
    case REPORT_TAG_ROW:
        return new CReportRow();
    case REPORT_TAG_ROWS:
        return new CReportRows();
    case REPORT_TAG_PAGEHEADER:
        return new CPageHeader();
    case REPORT_TAG_COLUMN:
        return new CReportColumn();
    case REPORT_TAG_FONT:
        return new CTextAttributes();
    case REPORT_TAG_PAGESETUP:
        return new Report_CPageSetup();
    case REPORT_TAG_REPORT:
        return new Report_CInstance();
    default:
        return nullptr;
    }
}

bool CReportInstanceParser::OnStartTag(const char16_t* tag, const XML_CTagAttributes& attributes)
{
    if (m_stack.GetCount() >= REPORT_MAX_NESTING)
    {
        // The document fails: the error flag keeps every end tag from attaching, so the open
        // elements are deleted flat by the parser, without recursion.
        m_bError = true;
        PushSkippedElement(tag);
        return m_bTagSeen;
    }
    return XML_CGenericParser<Report_CInstance>::OnStartTag(tag, attributes);
}

Report_CInstance* Report_ParseInstance(Core_CStream* pStream, const tstring& bitmapFolder)
{
    if (pStream == nullptr)
        return nullptr;
    CReportInstanceParser parser(bitmapFolder);
    return parser.ParseStream(pStream);
}
