#pragma once
// Report templates: documents with the root "reporttemplate" that hold the layout of a report
// with sections ("section") in place of some rows. A section runs over a record set that the
// data provider opens by the section's name and filter, and yields its header rows once, its
// record rows once per record and its footer rows once. Report_CTemplate::CreateInstance turns
// a template into a Report_CInstance (the caller's) with every section run.
//
// Template vocabulary, beyond that of a report instance: "section" (attributes "name", default
// "$Root", and "filter") under "rows", holding the rows elements "header", "record" and
// "footer" (each may hold sections again); "c" (spreadsheet cells) under the root. The
// template's "name", "colwidth", "charwidth", "charheight", "font" and "column" play the parts
// of the report's (a colwidth, charwidth or charheight that is not a positive number takes the
// report defaults of report/Instance.h).
//
// Ownership: a template owns its header, footer, rows and spreadsheet cells; a section owns its
// header, record and footer rows and the rows its last run produced. Items are used on one
// thread. Nesting is bounded as in report instances (REPORT_MAX_NESTING), so no template can
// drive the recursion of a run deep.

#include <cstdint>
#include <vector>

#include "core/Stream.h"
#include "core/TString.h"
#include "report/DataProvider.h"
#include "report/Instance.h"
#include "report/PageSetup.h"
#include "report/PrintItem.h"
#include "report/ReportItems.h"
#include "report/ReportParser.h"
#include "report/TextAttributes.h"
#include "xml/GenericParser.h"

class CPageHeader;

// "c": four texts "p", "f", "src", "fmt" kept with the template; nothing uses them.
class Report_CSpreadsheetCell : public XML_CGenericItem
{
public:
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    // "p" and "f" only.
    void WriteAttributes(XML_CAttributeMap& out, const XML_CAttributeMap& inherited) override;

    tstring m_sP;
    tstring m_sF;
    tstring m_sSrc;
    tstring m_sFmt;
};

inline constexpr const char16_t* REPORT_SECTION_DEFAULT_NAME = u"$Root";

class CReportSection : public CPrintItem
{
public:
    CReportSection();
    // Copies the name and filter and clones the rows (produced ones included).
    CReportSection(const CReportSection& other);
    CReportSection& operator=(const CReportSection&) = delete;
    ~CReportSection() override;

    // "name" and "filter".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    // "header", "record" and "footer" (any case) rows are kept (a second one replaces the
    // first); anything else is deleted.
    void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child) override;
    CPrintItem* Clone() const override;

    // Runs the section: the produced rows are replaced by the rows of one run over the record
    // set the provider opens for (name, filter with its variables expanded by the provider).
    // Nothing is produced without a record set. Rows are expanded with a section provider over
    // the record set (its fields, "RecordCount", "Filter"), whose parent is provider; sections
    // inside the rows run with it as their provider.
    void Expand(Report_CDataProvider& provider);

    const tstring& GetName() const { return m_sName; }
    const tstring& GetFilter() const { return m_sFilter; }
    void SetName(const tstring& name) { m_sName = name; }
    void SetFilter(const tstring& filter) { m_sFilter = filter; }
    CReportRows* GetHeaderRows() const { return m_pHeader; }
    CReportRows* GetRecordRows() const { return m_pRecord; }
    CReportRows* GetFooterRows() const { return m_pFooter; }
    const std::vector<CReportRow*>& GetProducedRows() const { return m_produced; }
    void DeleteProducedRows();

private:
    tstring m_sName;
    tstring m_sFilter;
    CReportRows* m_pHeader = nullptr;
    CReportRows* m_pFooter = nullptr;
    CReportRows* m_pRecord = nullptr;
    std::vector<CReportRow*> m_produced;
};

inline constexpr const char16_t* REPORT_TEMPLATE_DEFAULT_NAME = u"<unknown report>";

class Report_CTemplate : public XML_CGenericItem, public Report_CReportParts
{
public:
    Report_CTemplate();
    ~Report_CTemplate() override;
    Report_CTemplate(const Report_CTemplate&) = delete;
    Report_CTemplate& operator=(const Report_CTemplate&) = delete;

    // "name", "colwidth", "charwidth", "charheight".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    // As a report instance: "font", "column" and "pagesetup" copied (and deleted); "pageheader"
    // kept as the header (vertical alignment top), "pagefooter" as the footer (bottom), "rows"
    // as the body; "c" kept; anything else deleted.
    void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child) override;

    // A new instance (the caller's) with the template's name, font, page setup, widths and
    // columns; clones of the header and footer with their sections run and their variables
    // expanded by the provider; the body rows run (CReportRows::Expand). Never null.
    Report_CInstance* CreateInstance(Report_CDataProvider& provider) const;

    // The parts' getters are Report_CReportParts's.
    const std::vector<Report_CSpreadsheetCell*>& GetSpreadsheetCells() const { return m_cells; }

private:
    std::vector<Report_CSpreadsheetCell*> m_cells;
};

class CReportTemplateParser : public CReportParser<Report_CTemplate>
{
public:
    // bitmapFolder is given to every bitmap; no log stream.
    explicit CReportTemplateParser(const tstring& bitmapFolder);
    // The template's own items ("section", "c"), else the shared ones.
    XML_CGenericItem* CreateItem(int tagId) override;
};

// The template file, its bitmaps looked up in the file's folder; null when it cannot be read
// or parsed, or its root is not "reporttemplate".
Report_CTemplate* Report_LoadTemplate(const tstring& path);
// The same from a stream with the bitmap folder given.
Report_CTemplate* Report_ParseTemplate(Core_CStream* pStream, const tstring& bitmapFolder);
