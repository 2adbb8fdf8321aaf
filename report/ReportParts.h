#pragma once
// The parts a report instance and a report template both hold and read the same way: name,
// default font, page setup, column width, character cell, columns, page header and footer and
// body rows. The holder owns its header, footer and rows and deletes what a setter replaces.
//
// A document without colwidth, charwidth or charheight (or with a value that is no positive
// number) gets REPORT_DEFAULT_COLWIDTH, REPORT_DEFAULT_CHARWIDTH, REPORT_DEFAULT_CHARHEIGHT.
//
// Threads: the user-interface thread only.

#include <cstdint>
#include <vector>

#include "core/TString.h"
#include "report/PageSetup.h"
#include "report/PrintItem.h"
#include "report/ReportItems.h"
#include "report/TextAttributes.h"

class CPageHeader;
class CReportRows;
class XML_CTagAttributes;

// 25 mm: seven columns across A4 portrait.
inline constexpr int32_t REPORT_DEFAULT_COLWIDTH = 250;
// A 10-characters-per-inch, 6-lines-per-inch character printer (tenths of mm per character and
// per line).
inline constexpr int32_t REPORT_DEFAULT_CHARWIDTH = 25;
inline constexpr int32_t REPORT_DEFAULT_CHARHEIGHT = 42;

class Report_CReportParts : public Report_CLayoutDefaults
{
public:
    // pszName (not null) is the name until a document or a setter gives one.
    explicit Report_CReportParts(const char16_t* pszName);
    ~Report_CReportParts() override;
    Report_CReportParts(const Report_CReportParts&) = delete;
    Report_CReportParts& operator=(const Report_CReportParts&) = delete;

    int32_t GetDefaultColumnWidth() const override { return m_nColWidth; }
    const CTextAttributes& GetDefaultFont() const override { return m_font; }

    const tstring& GetName() const { return m_sName; }
    const CTextAttributes& GetFont() const { return m_font; }
    const Report_CPageSetup& GetPageSetup() const { return m_pageSetup; }
    int32_t GetColWidth() const { return m_nColWidth; }
    int32_t GetCharWidth() const { return m_nCharWidth; }
    int32_t GetCharHeight() const { return m_nCharHeight; }
    const std::vector<CReportColumn>& GetColumns() const { return m_columns; }
    CPageHeader* GetPageHeader() const { return m_pPageHeader; }
    CPageHeader* GetPageFooter() const { return m_pPageFooter; }
    CReportRows* GetRows() const { return m_pRows; }

    // "colwidth", "charwidth", "charheight"; for the holder's ReadAttributes.
    void ReadLayoutAttributes(const XML_CTagAttributes& attributes);
    // "font", "column", "pagesetup" are copied (and deleted); "pageheader" becomes the header
    // (vertical alignment top), "pagefooter" the footer (bottom), "rows" the body; a second one
    // replaces the first. True when the child was taken; false leaves it to the caller. For the
    // holder's AddChild.
    bool AttachPart(const tstring& tagName, XML_CGenericItem* child);

    void SetName(const tstring& name) { m_sName = name; }
    CTextAttributes& GetFont() { return m_font; }
    Report_CPageSetup& GetPageSetup() { return m_pageSetup; }
    void SetColWidth(int32_t n) { m_nColWidth = n; }
    void SetCharWidth(int32_t n) { m_nCharWidth = n; }
    void SetCharHeight(int32_t n) { m_nCharHeight = n; }
    std::vector<CReportColumn>& GetColumns() { return m_columns; }
    // Take ownership and delete what they replace (nothing when given the same one).
    void SetPageHeader(CPageHeader* pHeader);
    void SetPageFooter(CPageHeader* pFooter);
    void SetRows(CReportRows* pRows);

protected:
    tstring m_sName;
    CTextAttributes m_font;
    Report_CPageSetup m_pageSetup;
    int32_t m_nColWidth = REPORT_DEFAULT_COLWIDTH;
    int32_t m_nCharWidth = REPORT_DEFAULT_CHARWIDTH;
    int32_t m_nCharHeight = REPORT_DEFAULT_CHARHEIGHT;
    std::vector<CReportColumn> m_columns;
    CPageHeader* m_pPageHeader = nullptr;
    CPageHeader* m_pPageFooter = nullptr;
    CReportRows* m_pRows = nullptr;
};
