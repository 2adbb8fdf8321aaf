/*
 * Test_DumpInstance writes a report instance as plain ASCII text: first the instance's own
 * settings, then its page header, page footer and body rows, each handed to Item at depth 0. Item
 * writes one line per print item, indented two spaces per level, with a label chosen by its
 * runtime type. It then recurses into a composite's children one level deeper. Font and Text
 * format fonts and strings for those lines, so the same tree always gives the same text.
 */
#include "ReportDump.h"

#include <sstream>

#include "report/CellBitmap.h"
#include "report/CellPiece.h"
#include "report/Instance.h"
#include "report/PageHeader.h"
#include "report/ReportItems.h"
#include "report/TextAttributes.h"

namespace
{

std::string Font(const CTextAttributes& font)
{
    std::ostringstream s;
    // The bool flags are cast to int so they print as 0 or 1 rather than depending on stream
    // flags.
    s << "font(size " << font.m_nSize << " color " << font.m_nColor << " b" << int(font.m_bBold) << " i"
      << int(font.m_bItalic) << " u" << int(font.m_bUnderline) << " s" << int(font.m_bStrikeOut) << ")";
    return s.str();
}

// The text with every unit that is not printable ASCII as \uXXXX.
std::string Text(const tstring& text)
{
    std::ostringstream s;
    static const char s_hex[] = "0123456789abcdef";
    for (char16_t c : text)
    {
        if (c >= 0x20 && c < 0x7F && c != '\\')
            s << static_cast<char>(c);
        else
            s << "\\u" << s_hex[(c >> 12) & 15] << s_hex[(c >> 8) & 15] << s_hex[(c >> 4) & 15] << s_hex[c & 15];
    }
    return s.str();
}

void Item(std::ostringstream& s, const CPrintItem* pItem, int nDepth)
{
    // The indent is written before the null check, so "(none)" lines up with its siblings.
    s << std::string(size_t(nDepth) * 2, ' ');
    if (pItem == nullptr)
    {
        s << "(none)\n";
        return;
    }
    // The composite cast is taken apart from the label chain, so rows, row, cell, line or any
    // other composite item all get their children dumped after their own line.
    const auto* pComposite = dynamic_cast<const CCompositePrintItem*>(pItem);
    // The first matching branch decides the label, so a more specific class must stay ahead of any
    // class it derives from. Types matching none of them fall through to the tag-name line.
    if (dynamic_cast<const CReportRows*>(pItem))
        s << "rows";
    else if (const auto* pRow = dynamic_cast<const CReportRow*>(pItem))
        s << "row height " << pRow->GetHeight();
    else if (dynamic_cast<const CReportCell*>(pItem))
        s << "cell";
    else if (dynamic_cast<const CCellLine*>(pItem))
        s << "line";
    else if (const auto* pPiece = dynamic_cast<const CCellPiece*>(pItem))
        s << "piece \"" << Text(pPiece->GetText()) << "\" " << Font(pPiece->GetFont());
    else if (const auto* pBitmap = dynamic_cast<const CCellBitmap*>(pItem))
        s << "bitmap \"" << Text(pBitmap->GetName()) << "\" " << pBitmap->GetWidth() << "x" << pBitmap->GetHeight()
          << " in \"" << Text(pBitmap->GetBitmapFolder()) << "\"";
    else if (const auto* pHeader = dynamic_cast<const CPageHeader*>(pItem))
    {
        // A page header prints only its alignments and returns early, skipping the generic
        // fixed-size line and the children loop. Its left, centre, right and rows parts are dumped
        // instead, each on its own line, and a missing part shows as "(none)".
        s << "header align " << pHeader->GetHAlign() << "/" << pHeader->GetVAlign() << "\n";
        Item(s, pHeader->GetLeft(), nDepth + 1);
        Item(s, pHeader->GetCenter(), nDepth + 1);
        Item(s, pHeader->GetRight(), nDepth + 1);
        Item(s, pHeader->GetRows(), nDepth + 1);
        return;
    }
    else
        s << "item \"" << Text(tstring(pItem->GetTagName())) << "\"";
    s << " align " << pItem->GetHAlign() << "/" << pItem->GetVAlign() << " fixed " << pItem->GetFixedSize().cx << "x"
      << pItem->GetFixedSize().cy << "\n";
    if (pComposite != nullptr)
        for (const CPrintItem* pChild : pComposite->GetChildren())
            Item(s, pChild, nDepth + 1);
}

} // namespace

std::string Test_DumpInstance(const Report_CInstance& instance)
{
    std::ostringstream s;
    const Report_CPageSetup& p = instance.GetPageSetup();
    s << "report \"" << Text(instance.GetName()) << "\" colwidth " << instance.GetColWidth() << " charwidth "
      << instance.GetCharWidth() << " charheight " << instance.GetCharHeight() << "\n"
      << "default " << Font(instance.GetFont()) << "\n"
      << "pagesetup landscape " << p.m_bLandscape << " fit " << p.m_bFit << " fitpages " << p.m_nFitPagesH << "x"
      << p.m_nFitPagesV << " scale " << p.m_nScaleH << "/" << p.m_nScaleV << " paper " << p.m_nPaperWidth << "x"
      << p.m_nPaperLength << " quality " << p.m_nPrintQuality << " margins " << p.m_nMarginTop << ","
      << p.m_nMarginLeft << "," << p.m_nMarginRight << "," << p.m_nMarginBottom << " gridlines " << p.m_bGridLines
      << " color " << p.m_bColor << "\n";
    s << "columns";
    for (const CReportColumn& column : instance.GetColumns())
        s << " " << column.m_nWidth;
    s << "\npageheader ";
    // With depth 0 there is no indent, so the header's line continues right after the "pageheader
    // " label.
    Item(s, instance.GetPageHeader(), 0);
    s << "pagefooter ";
    Item(s, instance.GetPageFooter(), 0);
    s << "body ";
    Item(s, instance.GetRows(), 0);
    return s.str();
}
