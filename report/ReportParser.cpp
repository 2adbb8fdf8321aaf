/*
 * Maps each shared tag id to a new, empty item for the parser to fill. Only the bitmap gets a
 * constructor argument: the folder passed down from the parser.
 */
#include "report/ReportParser.h"

#include "report/CellBitmap.h"
#include "report/CellPiece.h"
#include "report/PageHeader.h"
#include "report/PageSetup.h"
#include "report/ReportItems.h"
#include "report/TextAttributes.h"

XML_CGenericItem* Report_CreateSharedItem(int tagId, const tstring& bitmapFolder)
{
    switch (tagId)
    {
    case REPORT_TAG_PIECE:
        return new CCellPiece();
    case REPORT_TAG_BITMAP:
        return new CCellBitmap(bitmapFolder);
    case REPORT_TAG_LINE:
        return new CCellLine();
    case REPORT_TAG_CELL:
        return new CReportCell();
    case REPORT_TAG_ROW:
        return new CReportRow();
    case REPORT_TAG_ROWS:
        return new CReportRows();
    // Headers and footers share one id, so both become a CPageHeader;
    // Report_CReportParts::AttachPart tells them apart by tag name.
    case REPORT_TAG_PAGEHEADER:
        return new CPageHeader();
    case REPORT_TAG_COLUMN:
        return new CReportColumn();
    case REPORT_TAG_FONT:
        return new CTextAttributes();
    case REPORT_TAG_PAGESETUP:
        return new Report_CPageSetup();
    default:
        // Null tells the caller that this id has no shared item.
        return nullptr;
    }
}
