/*
 * Turns a report instance into an XML element tree and saves it, after a declaration, to a stream.
 * The writers descend from the root through page setup, font, columns, header, footer and rows. At
 * each level they carry an SContext holding the alignments a cell there would inherit, and leave
 * out alignment attributes equal to those. Text shortcuts are written only where the reader's
 * shortcut would build the same line and piece. Save renders the whole tree to memory and copies
 * it to the stream only when that succeeds.
 */
#include "report/ReportSave.h"

#include <cstring>
#include <memory>

#include "report/CellBitmap.h"
#include "report/CellPiece.h"
#include "report/PageHeader.h"
#include "report/ReportItems.h"
#include "report/TextAttributes.h"

namespace
{

tstring Number(int64_t n)
{
    return tstring(std::to_string(n));
}

XML_CElement* AddElement(XML_CElement* pParent, const char16_t* pszName)
{
    auto* pElement = new XML_CElement(pParent);
    pElement->SetName(pszName);
    return pElement;
}

void SetInt(XML_CElement* pElement, const char16_t* pszName, int64_t n)
{
    pElement->GetAttributes().SetString(pszName, Number(n).c_str());
}

void SetFlag(XML_CElement* pElement, const char16_t* pszName, bool b)
{
    // Flags are written as "1" or "0".
    pElement->GetAttributes().SetString(pszName, b ? u"1" : u"0");
}

// "#" and six hex digits of the COLORREF value, as the reader takes them.
tstring ColorText(REPORT_COLORREF nColor)
{
    static const char16_t s_digits[] = u"0123456789abcdef";
    tstring text(u"#");
    // Example: 0x0000FF gives "#0000ff"; shifts 20 down to 0 take six nibbles from the most to the
    // least significant, and bits above 24 are dropped.
    for (int nShift = 20; nShift >= 0; nShift -= 4)
        text += s_digits[(nColor >> nShift) & 0xF];
    return text;
}

// The font attributes that differ from base, the font the reader starts from at that place;
// with bAll, size and color are always written (the report's own font).
void WriteFont(XML_CElement* pElement, const CTextAttributes& font, const CTextAttributes& base, bool bAll)
{
    if (bAll || font.m_nSize != base.m_nSize)
        SetInt(pElement, u"size", font.m_nSize);
    // Only the low 24 bits are compared, the same bits ColorText writes, so a difference only
    // above them writes nothing.
    if (bAll || (font.m_nColor & 0xFFFFFF) != (base.m_nColor & 0xFFFFFF))
        pElement->GetAttributes().SetString(u"color", ColorText(font.m_nColor).c_str());
    const struct
    {
        const char16_t* pszName;
        bool bValue;
        bool bBase;
    } flags[] = {{u"bold", font.m_bBold != 0, base.m_bBold != 0},
                 {u"italic", font.m_bItalic != 0, base.m_bItalic != 0},
                 {u"underline", font.m_bUnderline != 0, base.m_bUnderline != 0},
                 {u"strikeout", font.m_bStrikeOut != 0, base.m_bStrikeOut != 0}};
    // Each flag is written only where it differs from base; bAll does not force them as it does
    // size and color.
    for (const auto& flag : flags)
        if (flag.bValue != flag.bBase)
            SetFlag(pElement, flag.pszName, flag.bValue);
}

// What the writers below need to know of the place they write at.
struct SContext
{
    // Gives cell writers the report font, the base for a cell's text shortcut.
    const Report_CInstance& instance;
    // The alignments a cell here inherits when it has none of its own.
    int32_t nCellHAlign;
    int32_t nCellVAlign;
    // Inside a page header the place forces the horizontal alignment of the cells and their
    // lines: no attribute can change it.
    bool bHeaderCell;
};

// A piece that the reader would make from a text shortcut: a plain piece.
const CCellPiece* ShortcutPiece(const CPrintItem* pItem)
{
    const auto* pPiece = dynamic_cast<const CCellPiece*>(pItem);
    // Only pieces with the left and bottom alignments can be written as a text attribute; any
    // other piece needs its own piece element.
    if (pPiece == nullptr || pPiece->GetHAlign() != REPORT_ALIGN_LEFT || pPiece->GetVAlign() != REPORT_ALIGN_BOTTOM)
        return nullptr;
    return pPiece;
}

// The one piece of a line that is written as a text shortcut, or null.
const CCellPiece* LineShortcutPiece(const CCellLine& line)
{
    // A line qualifies only if its sole child is such a piece; a bitmap or a second child means
    // child elements are written.
    if (line.GetChildren().size() != 1)
        return nullptr;
    return ShortcutPiece(line.GetChildren()[0]);
}

void WritePiece(XML_CElement* pParent, const CCellPiece& piece)
{
    XML_CElement* pElement = AddElement(pParent, u"piece");
    WriteFont(pElement, piece.GetFont(), CTextAttributes(), false);
    pElement->GetAttributes().SetString(u"text", piece.GetText().c_str());
}

void WriteBitmap(XML_CElement* pParent, const CCellBitmap& bitmap)
{
    XML_CElement* pElement = AddElement(pParent, u"bitmap");
    pElement->GetAttributes().SetString(u"name", bitmap.GetName().c_str());
    SetInt(pElement, u"width", bitmap.GetWidth());
    SetInt(pElement, u"height", bitmap.GetHeight());
}

void WriteLine(XML_CElement* pParent, const CCellLine& line)
{
    XML_CElement* pElement = AddElement(pParent, u"line");
    if (const CCellPiece* pPiece = LineShortcutPiece(line))
    {
        // The base is the default font, matching CCellLine::ReadAttributesInContext, which starts
        // the shortcut piece from a default CTextAttributes.
        WriteFont(pElement, pPiece->GetFont(), CTextAttributes(), false);
        pElement->GetAttributes().SetString(u"text", pPiece->GetText().c_str());
        return;
    }
    // Children that are neither pieces nor bitmaps produce no element.
    for (const CPrintItem* pChild : line.GetChildren())
    {
        if (const auto* pPiece = dynamic_cast<const CCellPiece*>(pChild))
            WritePiece(pElement, *pPiece);
        else if (const auto* pBitmap = dynamic_cast<const CCellBitmap*>(pChild))
            WriteBitmap(pElement, *pBitmap);
    }
}

void WriteCell(XML_CElement* pParent, const char16_t* pszName, const CReportCell& cell, const SContext& context)
{
    XML_CElement* pElement = AddElement(pParent, pszName);
    const std::vector<CPrintItem*>& children = cell.GetChildren();

    // In a page header, halign is never written; valign is written whenever it differs from what
    // the cell would inherit.
    if (!context.bHeaderCell && cell.GetHAlign() != context.nCellHAlign)
        SetInt(pElement, u"halign", cell.GetHAlign());
    if (cell.GetVAlign() != context.nCellVAlign)
        SetInt(pElement, u"valign", cell.GetVAlign());

    // The cell text shortcut makes one line (the cell's horizontal alignment, bottom) holding
    // one piece in the report's font changed by the cell's font attributes.
    if (children.size() == 1)
    {
        const auto* pLine = dynamic_cast<const CCellLine*>(children[0]);
        const CCellPiece* pPiece = pLine != nullptr ? LineShortcutPiece(*pLine) : nullptr;
        // The line must have the cell's horizontal alignment and bottom vertical alignment, as
        // CReportCell::ReadAttributesInContext gives its shortcut line; otherwise line elements
        // are written.
        if (pPiece != nullptr && pLine->GetHAlign() == cell.GetHAlign() && pLine->GetVAlign() == REPORT_ALIGN_BOTTOM)
        {
            // Here the base is the report's font, since the cell shortcut starts from the
            // enclosing defaults' font.
            WriteFont(pElement, pPiece->GetFont(), context.instance.GetFont(), false);
            pElement->GetAttributes().SetString(u"text", pPiece->GetText().c_str());
            return;
        }
    }
    for (const CPrintItem* pChild : children)
        if (const auto* pLine = dynamic_cast<const CCellLine*>(pChild))
            WriteLine(pElement, *pLine);
}

void WriteRows(XML_CElement* pParent, const CReportRows& rows, const SContext& outer)
{
    XML_CElement* pElement = AddElement(pParent, u"rows");
    // Rows always get both alignments and a count; the count is the number of children, whether
    // they are rows or not.
    SetInt(pElement, u"halign", rows.GetHAlign());
    SetInt(pElement, u"valign", rows.GetVAlign());
    SetInt(pElement, u"count", static_cast<int64_t>(rows.GetChildren().size()));
    // A cell inherits from the nearest rows, which the reader always makes left and top.
    const SContext context{outer.instance, REPORT_ALIGN_LEFT, REPORT_ALIGN_TOP, false};
    for (const CPrintItem* pChild : rows.GetChildren())
    {
        const auto* pRow = dynamic_cast<const CReportRow*>(pChild);
        // Children that are not rows produce no element.
        if (pRow == nullptr)
            continue;
        XML_CElement* pRowElement = AddElement(pElement, u"row");
        // Compared against left and top, the defaults set by CReportRow's constructor.
        if (pRow->GetHAlign() != REPORT_ALIGN_LEFT)
            SetInt(pRowElement, u"halign", pRow->GetHAlign());
        if (pRow->GetVAlign() != REPORT_ALIGN_TOP)
            SetInt(pRowElement, u"valign", pRow->GetVAlign());
        // The height is always written, even when it is 0.
        SetInt(pRowElement, u"height", pRow->GetHeight());
        for (const CPrintItem* pCell : pRow->GetChildren())
            if (const auto* p = dynamic_cast<const CReportCell*>(pCell))
                WriteCell(pRowElement, u"cell", *p, context);
    }
}

void WriteHeader(XML_CElement* pParent, const char16_t* pszName, const CPageHeader& header, int32_t nVAlign,
                 const Report_CInstance& instance)
{
    XML_CElement* pElement = AddElement(pParent, pszName);
    // nVAlign is the alignment AttachPart gives that tag (top for a header, bottom for a footer);
    // only a different value is written.
    if (header.GetVAlign() != nVAlign)
        SetInt(pElement, u"valign", header.GetVAlign());
    // While a header is read it is centred and top-aligned: what its cells inherit.
    const SContext context{instance, REPORT_ALIGN_CENTER, REPORT_ALIGN_TOP, true};
    if (header.GetLeft() != nullptr)
        WriteCell(pElement, u"left", *header.GetLeft(), context);
    if (header.GetCenter() != nullptr)
        WriteCell(pElement, u"center", *header.GetCenter(), context);
    if (header.GetRight() != nullptr)
        WriteCell(pElement, u"right", *header.GetRight(), context);
    // The rows get the header context, but WriteRows swaps in left and top for their own cells.
    if (header.GetRows() != nullptr)
        WriteRows(pElement, *header.GetRows(), context);
}

void WritePageSetup(XML_CElement* pParent, const Report_CPageSetup& setup)
{
    XML_CElement* pElement = AddElement(pParent, u"pagesetup");
    SetFlag(pElement, u"landscape", setup.m_bLandscape);
    SetFlag(pElement, u"fit", setup.m_bFit);
    SetInt(pElement, u"fitpagesh", setup.m_nFitPagesH);
    SetInt(pElement, u"fitpagesv", setup.m_nFitPagesV);
    // One attribute carries both scales.
    SetInt(pElement, u"scale", setup.m_nScaleH);
    SetInt(pElement, u"paperlength", setup.m_nPaperLength);
    SetInt(pElement, u"paperwidth", setup.m_nPaperWidth);
    SetInt(pElement, u"printquality", setup.m_nPrintQuality);
    SetInt(pElement, u"margintop", setup.m_nMarginTop);
    SetInt(pElement, u"marginleft", setup.m_nMarginLeft);
    SetInt(pElement, u"marginright", setup.m_nMarginRight);
    SetInt(pElement, u"marginbottom", setup.m_nMarginBottom);
    SetFlag(pElement, u"gridlines", setup.m_bGridLines);
    SetFlag(pElement, u"color", setup.m_bColor);
}

} // namespace

CORE_RESULT Report_WriteXmlDeclaration(Core_CStreamWriter& writer)
{
    return writer.Write(REPORT_XML_DECLARATION, static_cast<uint32_t>(std::strlen(REPORT_XML_DECLARATION)));
}

XML_CElement* Report_CreateInstanceElement(const Report_CInstance& instance)
{
    // The root has no parent and goes back to the caller, who owns it; Save holds it in a
    // unique_ptr.
    auto* pRoot = AddElement(nullptr, u"report");
    pRoot->GetAttributes().SetString(u"version", REPORT_SAVE_VERSION);
    SetInt(pRoot, u"colwidth", instance.GetColWidth());
    SetInt(pRoot, u"charwidth", instance.GetCharWidth());
    SetInt(pRoot, u"charheight", instance.GetCharHeight());

    WritePageSetup(pRoot, instance.GetPageSetup());
    XML_CElement* pFont = AddElement(pRoot, u"font");
    WriteFont(pFont, instance.GetFont(), CTextAttributes(), true);
    for (const CReportColumn& column : instance.GetColumns())
    {
        XML_CElement* pColumn = AddElement(pRoot, u"column");
        // A column equal to colwidth gets an empty element; when read back, CReportColumn falls
        // back to the defaults holder's column width.
        if (column.m_nWidth != instance.GetColWidth())
            SetInt(pColumn, u"width", column.m_nWidth);
    }
    if (instance.GetPageHeader() != nullptr)
        WriteHeader(pRoot, u"pageheader", *instance.GetPageHeader(), REPORT_ALIGN_TOP, instance);
    if (instance.GetPageFooter() != nullptr)
        WriteHeader(pRoot, u"pagefooter", *instance.GetPageFooter(), REPORT_ALIGN_BOTTOM, instance);
    if (instance.GetRows() != nullptr)
        WriteRows(pRoot, *instance.GetRows(), SContext{instance, REPORT_ALIGN_LEFT, REPORT_ALIGN_TOP, false});
    return pRoot;
}

bool Report_CInstance::Save(Core_CStream* pStream)
{
    if (pStream == nullptr)
        return false;
    std::unique_ptr<XML_CElement> root(Report_CreateInstanceElement(*this));
    // A null tree fails the save before anything reaches the stream.
    if (!root)
        return false;
    // The tree goes to memory first: a text that XML cannot carry fails the save before any
    // byte reaches the stream.
    Core_CMemStream body;
    {
        // The block ends bodyWriter before body is rewound and read.
        Core_CStreamWriter bodyWriter(body, 4096);
        // The flush is checked too, since bytes still buffered in the writer are only written by
        // it.
        if (root->Write(bodyWriter) != CORE_RESULT_OK || bodyWriter.Flush() != CORE_RESULT_OK)
            return false;
    }
    Core_CStreamWriter writer(*pStream, 4096);
    if (Report_WriteXmlDeclaration(writer) != CORE_RESULT_OK)
        return false;
    const uint8_t* pData = nullptr;
    uint32_t nCount = 0;
    body.Rewind();
    // Copies body in the chunks GetData hands out, skipping past each one; a count of 0 or a
    // failing GetData ends the loop.
    while (body.GetData(pData, nCount) == CORE_RESULT_OK && nCount > 0)
    {
        if (writer.Write(pData, nCount) != CORE_RESULT_OK)
            return false;
        body.Skip(nCount);
    }
    // The declaration may already be in the stream when a later step fails; success needs this
    // final flush as well.
    return writer.Flush() == CORE_RESULT_OK;
}
