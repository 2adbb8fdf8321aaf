#pragma once
// The composites of a report and its column: a page and a rows collection stack their rows
// (full width each, heights added), a row puts its cells side by side at their fixed widths and
// is as tall as its tallest cell, a cell stacks its lines (each as wide as the cell), a line
// puts its pieces and bitmaps side by side at their measured widths.
//
// Alignment attributes are read with inheritance from the enclosing elements while the parser
// reads them (ReadAttributesInContext); see each class.

#include <cstdint>
#include <vector>

#include "report/PrintItem.h"

class CReportColumn;
class Report_CDataProvider;

// Column widths without a document value, in tenths of mm.
inline constexpr int32_t REPORT_DEFAULT_COLUMN_WIDTH = 50;

class CReportPage : public CCompositePrintItem
{
public:
    CReportPage();
    CReportPage(const CReportPage& other) = default;
    CPrintItem* Clone() const override;
    void AcceptConst(CVisitor& visitor) const override;
    void Accept(CVisitor& visitor) override;
};

// "rows": reads no attributes; holds rows (and, in templates, sections).
class CReportRows : public CCompositePrintItem
{
public:
    CReportRows();
    CReportRows(const CReportRows& other) = default;
    CPrintItem* Clone() const override;
    void AcceptConst(CVisitor& visitor) const override;
    void Accept(CVisitor& visitor) override;

    // CReportRow::SetColumnWidths of every child that is a row.
    void SetColumnWidths(const CDeviceContext& dc, const std::vector<CReportColumn>& columns, int32_t nDefaultWidth);
    // Templates: the rows with their sections run against the provider, as a new collection the
    // caller owns. Defined by the template engine.
    CReportRows* Expand(Report_CDataProvider& provider) const;
};

// "row": attribute "height" (tenths of mm, 0 when absent or not a number).
class CReportRow : public CCompositePrintItem
{
public:
    CReportRow();
    CReportRow(const CReportRow& other) = default;
    CPrintItem* Clone() const override;
    void AcceptConst(CVisitor& visitor) const override;
    void Accept(CVisitor& visitor) override;
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    // Cell i gets the fixed size (width of column i, or nDefaultWidth past the columns; the row
    // height), converted to the context's units in 64 bits and clamped.
    void SetColumnWidths(const CDeviceContext& dc, const std::vector<CReportColumn>& columns, int32_t nDefaultWidth);

    int32_t GetHeight() const { return m_nHeight; }
    void SetHeight(int32_t nHeight) { m_nHeight = nHeight; }
    // The row measures (and so is drawn) at most nMaxHeight units high: the layout
    // cuts a row taller than the page's body to the body. INT32_MAX (the default): no limit.
    void SetMaxHeight(int32_t nMaxHeight);
    // True when the maximum height cuts the row: its content is taller than it is drawn.
    bool IsCut() const { return m_nMaxHeight < INT32_MAX; }
    // The composite's measure, at most the maximum height.
    void Measure(CDeviceContext& dc, REPORT_SIZE& size) override;

private:
    int32_t m_nHeight = 0; // tenths of mm
    int32_t m_nMaxHeight = INT32_MAX;
};

// "cell" (and "left", "center", "right" in page headers): "halign" and "valign" (0..2; other
// numbers ignored; absent or not numeric: inherited from the nearest rows, else page header),
// "text" with the font attributes as a shortcut for one line with one piece in the enclosing
// template's or report's font.
class CReportCell : public CCompositePrintItem
{
public:
    CReportCell();
    CReportCell(const CReportCell& other) = default;
    CPrintItem* Clone() const override;
    void AcceptConst(CVisitor& visitor) const override;
    void Accept(CVisitor& visitor) override;
    void ReadAttributesInContext(const XML_CTagAttributes& attributes,
                                 const XML_CStack<tagXML_SParseElement>& openElements) override;
};

// "line": "text" with the font attributes as a shortcut for one piece (default font, not the
// report's); the horizontal alignment comes from the nearest enclosing cell.
//
// On a device its children flow as one text: pieces and bitmaps side by side, and a line break
// in a piece's text ends the printed line for the children after it too, the next piece going
// on where the previous one stopped. Each printed line is as tall as its tallest part (a line
// of empty texts as tall as their font) and placed across the cell line's width by the
// horizontal alignment, so every line of a centred or right-aligned cell is centred or
// right-aligned in it; each part sits in its line by its own vertical alignment. A line whose
// ink cannot reach the context's clip is not laid out. The text grid puts the children side by
// side (characters and lines, as a composite).
class CCellLine : public CCompositePrintItem
{
public:
    CCellLine();
    CCellLine(const CCellLine& other) = default;
    CPrintItem* Clone() const override;
    void AcceptConst(CVisitor& visitor) const override;
    void Accept(CVisitor& visitor) override;
    void ReadAttributesInContext(const XML_CTagAttributes& attributes,
                                 const XML_CStack<tagXML_SParseElement>& openElements) override;
    // As wide as its widest printed line, their heights added; in text mode a composite's.
    void Measure(CDeviceContext& dc, REPORT_SIZE& size) override;
    // The printed lines from the rectangle's top.
    void Draw(CDeviceContext& dc, const REPORT_RECT& rect) override;
};

// "column": "width" in tenths of mm; absent or not a number: the enclosing template's or
// report's colwidth, else REPORT_DEFAULT_COLUMN_WIDTH.
class CReportColumn : public XML_CGenericItem
{
public:
    CReportColumn() = default;
    explicit CReportColumn(int32_t nWidth) : m_nWidth(nWidth) {}
    void ReadAttributesInContext(const XML_CTagAttributes& attributes,
                                 const XML_CStack<tagXML_SParseElement>& openElements) override;

    int32_t m_nWidth = REPORT_DEFAULT_COLUMN_WIDTH;
};
