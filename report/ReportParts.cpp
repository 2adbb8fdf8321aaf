/*
 * Holds the parts that report instances and templates share, and takes over each child the parser
 * finishes. AttachPart copies value parts (font, column, page setup) and deletes the parsed item.
 * Header, footer and rows are kept as owned pointers and replaced through the setters.
 * ReadLayoutAttributes reads the root's layout numbers.
 */
#include "report/ReportParts.h"

#include "report/PageHeader.h"
#include "xml/TagAttributes.h"

Report_CReportParts::Report_CReportParts(const char16_t* pszName) : m_sName(pszName)
{
}

Report_CReportParts::~Report_CReportParts()
{
    // Deletes the three owned parts; since copying is deleted, each pointer has this one owner.
    delete m_pPageHeader;
    delete m_pPageFooter;
    delete m_pRows;
}

void Report_CReportParts::ReadLayoutAttributes(const XML_CTagAttributes& attributes)
{
    Report_ReadPositive(attributes, u"colwidth", REPORT_DEFAULT_COLWIDTH, m_nColWidth);
    Report_ReadPositive(attributes, u"charwidth", REPORT_DEFAULT_CHARWIDTH, m_nCharWidth);
    Report_ReadPositive(attributes, u"charheight", REPORT_DEFAULT_CHARHEIGHT, m_nCharHeight);
}

bool Report_CReportParts::AttachPart(const tstring& tagName, XML_CGenericItem* child)
{
    if (auto* pFont = dynamic_cast<CTextAttributes*>(child))
    {
        // Copied, then deleted: a later font or page setup element replaces the earlier one whole,
        // while columns accumulate in document order.
        m_font = *pFont;
        delete pFont;
    }
    else if (auto* pColumn = dynamic_cast<CReportColumn*>(child))
    {
        m_columns.push_back(*pColumn);
        delete pColumn;
    }
    else if (auto* pSetup = dynamic_cast<Report_CPageSetup*>(child))
    {
        m_pageSetup = *pSetup;
        delete pSetup;
    }
    else if (auto* pHeader = dynamic_cast<CPageHeader*>(child))
    {
        // The tag name is compared without case. Any other tag name that yields a CPageHeader is
        // taken as a header.
        if (tagName.CompareNoCase(u"pagefooter") == 0)
        {
            pHeader->SetVAlign(REPORT_ALIGN_BOTTOM);
            SetPageFooter(pHeader);
        }
        else
        {
            pHeader->SetVAlign(REPORT_ALIGN_TOP);
            SetPageHeader(pHeader);
        }
    }
    else if (auto* pRows = dynamic_cast<CReportRows*>(child))
    {
        SetRows(pRows);
    }
    else
    {
        return false;
    }
    return true;
}

void Report_CReportParts::SetPageHeader(CPageHeader* pHeader)
{
    // The identity check keeps a repeated call with the same pointer from deleting the part it
    // would then store.
    if (pHeader != m_pPageHeader)
    {
        delete m_pPageHeader;
        m_pPageHeader = pHeader;
    }
}

void Report_CReportParts::SetPageFooter(CPageHeader* pFooter)
{
    if (pFooter != m_pPageFooter)
    {
        delete m_pPageFooter;
        m_pPageFooter = pFooter;
    }
}

void Report_CReportParts::SetRows(CReportRows* pRows)
{
    if (pRows != m_pRows)
    {
        delete m_pRows;
        m_pRows = pRows;
    }
}
