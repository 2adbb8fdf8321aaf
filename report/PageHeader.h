#pragma once
// The page header and the page footer: a left, a centre and a right cell (each optional) and a
// rows collection (optional), all owned. A header (vertical alignment top) draws its cells at
// the top of its area and its rows at the bottom of it; a footer (vertical alignment bottom)
// draws its rows first and its cells below them.

#include <cstdint>
#include <vector>

#include "report/PrintItem.h"

class CReportCell;
class CReportColumn;
class CReportRows;

class CPageHeader : public CPrintItem
{
public:
    // Horizontal alignment centre, vertical top (as while a header is read).
    CPageHeader();
    // Copies the members and clones the four parts.
    CPageHeader(const CPageHeader& other);
    CPageHeader& operator=(const CPageHeader&) = delete;
    ~CPageHeader() override;

    // "left", "center", "right" (any case) become the cells with their horizontal alignment
    // forced to left, centre, right (replacing one given before); "rows" becomes the rows;
    // anything else is deleted.
    void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child) override;
    CPrintItem* Clone() const override;
    void AcceptConst(CVisitor& visitor) const override;
    void Accept(CVisitor& visitor) override;
    void ExpandVariables(Report_CDataProvider& provider) override;
    // Width: the largest of the fixed width and the parts' widths; height: the tallest cell
    // plus the rows.
    void Measure(CDeviceContext& dc, REPORT_SIZE& size) override;
    void Draw(CDeviceContext& dc, const REPORT_RECT& rect) override;

    void SetColumnWidths(const CDeviceContext& dc, const std::vector<CReportColumn>& columns, int32_t nDefaultWidth);

    // The parts (null when absent); the setters take ownership and delete what they replace.
    CReportCell* GetLeft() const { return m_pLeft; }
    CReportCell* GetCenter() const { return m_pCenter; }
    CReportCell* GetRight() const { return m_pRight; }
    CReportRows* GetRows() const { return m_pRows; }
    void SetLeft(CReportCell* pCell);
    void SetCenter(CReportCell* pCell);
    void SetRight(CReportCell* pCell);
    void SetRows(CReportRows* pRows);

private:
    CReportCell* m_pLeft = nullptr;
    CReportCell* m_pCenter = nullptr;
    CReportCell* m_pRight = nullptr;
    CReportRows* m_pRows = nullptr;
};
