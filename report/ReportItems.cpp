#include "report/ReportItems.h"

#include <algorithm>

#include "report/CellPiece.h"
#include "report/TextAttributes.h"
#include "report/Visitor.h"
#include "xml/TagAttributes.h"

namespace
{

// An alignment attribute: a number 0..2 is taken, another number leaves the item's own default,
// and an absent or non-numeric value is copied from the inherited item (when there is one).
void ReadAlignment(const XML_CTagAttributes& attributes, const char16_t* pszName, const CPrintItem* pInherited,
                   bool bHorizontal, int32_t& nAlign)
{
    int32_t n = 0;
    if (attributes.GetInt(pszName, n))
    {
        if (n >= 0 && n <= 2)
            nAlign = n;
        return;
    }
    if (pInherited != nullptr)
        nAlign = bHorizontal ? pInherited->GetHAlign() : pInherited->GetVAlign();
}

const CPrintItem* FindPrintItem(const XML_CStack<tagXML_SParseElement>& openElements, int nId)
{
    return dynamic_cast<const CPrintItem*>(openElements.FindItem(nId));
}

int32_t DeviceWidth(const CDeviceContext& dc, int32_t nTenthsMm)
{
    return std::max(0, Report_TenthsMmToDevice(nTenthsMm, dc.GetDeviceCaps(REPORT_LOGPIXELSX)));
}

int32_t DeviceHeight(const CDeviceContext& dc, int32_t nTenthsMm)
{
    return std::max(0, Report_TenthsMmToDevice(nTenthsMm, dc.GetDeviceCaps(REPORT_LOGPIXELSY)));
}

} // namespace

// ---- CReportPage -----------------------------------------------------------------------------------

CReportPage::CReportPage() : CCompositePrintItem(u"", REPORT_COMBINE_MAX_FIXED, REPORT_COMBINE_ADD_BOTH)
{
    m_nHAlign = REPORT_ALIGN_LEFT;
    m_nVAlign = REPORT_ALIGN_TOP;
}

CPrintItem* CReportPage::Clone() const
{
    return new CReportPage(*this);
}

void CReportPage::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitPage(*this);
}

void CReportPage::Accept(CVisitor& visitor)
{
    visitor.VisitPage(*this);
}

// ---- CReportRows -----------------------------------------------------------------------------------

CReportRows::CReportRows() : CCompositePrintItem(u"rows", REPORT_COMBINE_MAX_FIXED, REPORT_COMBINE_ADD_BOTH)
{
    m_nHAlign = REPORT_ALIGN_LEFT;
    m_nVAlign = REPORT_ALIGN_TOP;
}

CPrintItem* CReportRows::Clone() const
{
    return new CReportRows(*this);
}

void CReportRows::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitRows(*this);
}

void CReportRows::Accept(CVisitor& visitor)
{
    visitor.VisitRows(*this);
}

void CReportRows::SetColumnWidths(const CDeviceContext& dc, const std::vector<CReportColumn>& columns,
                                  int32_t nDefaultWidth)
{
    for (CPrintItem* pChild : m_children)
    {
        if (auto* pRow = dynamic_cast<CReportRow*>(pChild))
            pRow->SetColumnWidths(dc, columns, nDefaultWidth);
    }
}

// ---- CReportRow ------------------------------------------------------------------------------------

CReportRow::CReportRow() : CCompositePrintItem(u"row", REPORT_COMBINE_ADD_FIXED, REPORT_COMBINE_MAX_BOTH)
{
    m_nHAlign = REPORT_ALIGN_LEFT;
    m_nVAlign = REPORT_ALIGN_TOP;
}

CPrintItem* CReportRow::Clone() const
{
    return new CReportRow(*this);
}

void CReportRow::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitRow(*this);
}

void CReportRow::Accept(CVisitor& visitor)
{
    visitor.VisitRow(*this);
}

void CReportRow::ReadAttributes(const XML_CTagAttributes& attributes)
{
    // The getter leaves 0 for a value that is no number, as the devices' reader does.
    int32_t n = 0;
    attributes.GetInt(u"height", n);
    m_nHeight = n;
}

void CReportRow::SetColumnWidths(const CDeviceContext& dc, const std::vector<CReportColumn>& columns,
                                 int32_t nDefaultWidth)
{
    const int32_t nHeight = DeviceHeight(dc, m_nHeight);
    for (size_t i = 0; i < m_children.size(); ++i)
    {
        const int32_t nWidth = i < columns.size() ? columns[i].m_nWidth : nDefaultWidth;
        m_children[i]->SetFixedSize(REPORT_SIZE{DeviceWidth(dc, nWidth), nHeight});
    }
    InvalidateSize();
}

void CReportRow::SetMaxHeight(int32_t nMaxHeight)
{
    m_nMaxHeight = std::max(0, nMaxHeight);
    InvalidateSize();
}

void CReportRow::Measure(CDeviceContext& dc, REPORT_SIZE& size)
{
    CCompositePrintItem::Measure(dc, size);
    size.cy = std::min(size.cy, m_nMaxHeight);
}

// ---- CReportCell -----------------------------------------------------------------------------------

CReportCell::CReportCell() : CCompositePrintItem(u"cell", REPORT_COMBINE_MAX_MEASURED, REPORT_COMBINE_ADD_MEASURED)
{
    m_nHAlign = REPORT_ALIGN_LEFT;
    m_nVAlign = REPORT_ALIGN_BOTTOM;
}

CPrintItem* CReportCell::Clone() const
{
    return new CReportCell(*this);
}

void CReportCell::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitCell(*this);
}

void CReportCell::Accept(CVisitor& visitor)
{
    visitor.VisitCell(*this);
}

void CReportCell::ReadAttributesInContext(const XML_CTagAttributes& attributes,
                                          const XML_CStack<tagXML_SParseElement>& openElements)
{
    const CPrintItem* pInherited = FindPrintItem(openElements, REPORT_TAG_ROWS);
    if (pInherited == nullptr)
        pInherited = FindPrintItem(openElements, REPORT_TAG_PAGEHEADER);
    ReadAlignment(attributes, u"halign", pInherited, true, m_nHAlign);
    ReadAlignment(attributes, u"valign", pInherited, false, m_nVAlign);

    tstring text;
    if (!attributes.GetString(u"text", text))
        return;
    // The font of the enclosing template or report as read so far, then the cell's own.
    CTextAttributes font;
    if (const Report_CLayoutDefaults* pDefaults = Report_FindLayoutDefaults(openElements))
        font = pDefaults->GetDefaultFont();
    font.ReadAttributes(attributes);
    auto* pLine = new CCellLine();
    pLine->SetHAlign(m_nHAlign);
    pLine->AppendChild(CCellPiece::Create(text, font));
    AppendChild(pLine);
}

// ---- CCellLine -------------------------------------------------------------------------------------

CCellLine::CCellLine() : CCompositePrintItem(u"line", REPORT_COMBINE_ADD_MEASURED, REPORT_COMBINE_MAX_MEASURED)
{
    m_nHAlign = REPORT_ALIGN_LEFT;
    m_nVAlign = REPORT_ALIGN_BOTTOM;
}

CPrintItem* CCellLine::Clone() const
{
    return new CCellLine(*this);
}

void CCellLine::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitLine(*this);
}

void CCellLine::Accept(CVisitor& visitor)
{
    visitor.VisitLine(*this);
}

void CCellLine::ReadAttributesInContext(const XML_CTagAttributes& attributes,
                                        const XML_CStack<tagXML_SParseElement>& openElements)
{
    tstring text;
    if (attributes.GetString(u"text", text))
    {
        CTextAttributes font;
        font.ReadAttributes(attributes);
        AppendChild(CCellPiece::Create(text, font));
    }
    if (const CPrintItem* pCell = FindPrintItem(openElements, REPORT_TAG_CELL))
        m_nHAlign = pCell->GetHAlign();
}

// ---- CReportColumn ---------------------------------------------------------------------------------

void CReportColumn::ReadAttributesInContext(const XML_CTagAttributes& attributes,
                                            const XML_CStack<tagXML_SParseElement>& openElements)
{
    int32_t n = 0;
    if (attributes.GetInt(u"width", n))
    {
        m_nWidth = n;
        return;
    }
    if (const Report_CLayoutDefaults* pDefaults = Report_FindLayoutDefaults(openElements))
        m_nWidth = pDefaults->GetDefaultColumnWidth();
}
