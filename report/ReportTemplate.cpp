/*
 * Turns a parsed report template into a report instance by running its sections against a data
 * provider. CreateInstance copies the template's layout, clones the page header and footer, and
 * expands the body rows through CReportRows::Expand. ExpandRowsInto walks a rows collection: it
 * runs each section, copies out the rows the section produced and then deletes them from the
 * section, and it clones every other item and expands that item's variables. A nested section runs
 * with a CSectionRunProvider that passes record-set requests up to its parent. The parser
 * registers the template tags, and Report_LoadTemplate looks up bitmaps in the file's folder.
 */
#include "report/ReportTemplate.h"

#include <memory>

#include "core/FileFunc.h"
#include "report/CellBitmap.h"
#include "report/CellPiece.h"
#include "report/InstanceParser.h"
#include "report/PageHeader.h"
#include "report/Visitor.h"
#include "xml/TagAttributes.h"

namespace
{

// The rows and sections of a rows collection, run against the provider, appended to out.
void ExpandRowsInto(const CReportRows& rows, Report_CDataProvider& provider, std::vector<CPrintItem*>& out)
{
    // The const_cast is there because running a section changes its produced rows; the template's
    // section ends each pass with no produced rows left.
    for (const CPrintItem* pChild : rows.GetChildren())
    {
        if (auto* pSection = dynamic_cast<CReportSection*>(const_cast<CPrintItem*>(pChild)))
        {
            // Each run first clears the rows of the previous run, so the copies below are only
            // those of this run.
            pSection->Expand(provider);
            for (const CReportRow* pRow : pSection->GetProducedRows())
                out.push_back(pRow->Clone());
            // What the run produced lives on in the copies only.
            pSection->DeleteProducedRows();
        }
        else if (CPrintItem* pCopy = pChild->Clone())
        {
            pCopy->ExpandVariables(provider);
            out.push_back(pCopy);
        }
    }
}

// A missing header or footer stays null in the instance.
CPageHeader* ExpandHeader(const CPageHeader* pHeader, Report_CDataProvider& provider)
{
    if (pHeader == nullptr)
        return nullptr;
    auto* pCopy = static_cast<CPageHeader*>(pHeader->Clone());
    // The clone's rows are replaced by a run over them, so sections in a page header or footer
    // yield rows in the same way as the body.
    if (pCopy->GetRows() != nullptr)
        pCopy->SetRows(pCopy->GetRows()->Expand(provider));
    pCopy->ExpandVariables(provider);
    return pCopy;
}

// The provider of one section run. Sections inside its rows open their record sets through
// the provider chain, so a nested section finds the record sets of the outermost provider and
// can filter by the fields of the record around it.
class CSectionRunProvider : public Report_CSectionDataProvider
{
public:
    CSectionRunProvider(Report_CDataProvider* pParent, Report_CRecordSet* pRecordSet)
        : Report_CSectionDataProvider(pParent, pRecordSet)
    {
    }
    // Record sets are never opened here. The request climbs the chain to the outermost provider,
    // and a provider with no parent gives null, which leaves the section empty.
    Report_CRecordSet* OpenRecordSet(const tstring& name, const tstring& filter) override
    {
        return GetParent() != nullptr ? GetParent()->OpenRecordSet(name, filter) : nullptr;
    }
};

} // namespace

// ---- CReportRows::Expand ---------------------------------------------------------------------------

CReportRows* CReportRows::Expand(Report_CDataProvider& provider) const
{
    // The result is new and belongs to the caller; only its alignment and its expanded children
    // come from this collection.
    auto* pResult = new CReportRows();
    pResult->SetHAlign(GetHAlign());
    pResult->SetVAlign(GetVAlign());
    std::vector<CPrintItem*> items;
    ExpandRowsInto(*this, provider, items);
    for (CPrintItem* pItem : items)
        pResult->AppendChild(pItem);
    return pResult;
}

// ---- Report_CSpreadsheetCell -----------------------------------------------------------------------

void Report_CSpreadsheetCell::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"p", m_sP);
    attributes.GetString(u"f", m_sF);
    attributes.GetString(u"src", m_sSrc);
    attributes.GetString(u"fmt", m_sFmt);
}

void Report_CSpreadsheetCell::WriteAttributes(XML_CAttributeMap& out, const XML_CAttributeMap& /*inherited*/)
{
    out.SetString(u"p", m_sP.c_str());
    out.SetString(u"f", m_sF.c_str());
}

// ---- CReportSection --------------------------------------------------------------------------------

CReportSection::CReportSection() : CPrintItem(u"section"), m_sName(REPORT_SECTION_DEFAULT_NAME)
{
}

// Each rows part and each produced row is cloned, so the copy and the original never share an
// item; a null part stays null.
CReportSection::CReportSection(const CReportSection& other)
    : CPrintItem(other), m_sName(other.m_sName), m_sFilter(other.m_sFilter)
{
    auto clone = [](const CReportRows* p) { return p != nullptr ? static_cast<CReportRows*>(p->Clone()) : nullptr; };
    m_pHeader = clone(other.m_pHeader);
    m_pFooter = clone(other.m_pFooter);
    m_pRecord = clone(other.m_pRecord);
    for (const CReportRow* pRow : other.m_produced)
        m_produced.push_back(static_cast<CReportRow*>(pRow->Clone()));
}

CReportSection::~CReportSection()
{
    DeleteProducedRows();
    delete m_pHeader;
    delete m_pFooter;
    delete m_pRecord;
}

void CReportSection::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"name", m_sName);
    attributes.GetString(u"filter", m_sFilter);
}

// Only a CReportRows child under one of the three names fills a slot. A rows child under any other
// name, and any other item, goes to CPrintItem::AddChild.
void CReportSection::AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child)
{
    auto* pRows = dynamic_cast<CReportRows*>(child);
    CReportRows** ppSlot = nullptr;
    if (pRows != nullptr)
    {
        if (tagName.CompareNoCase(u"header") == 0)
            ppSlot = &m_pHeader;
        else if (tagName.CompareNoCase(u"record") == 0)
            ppSlot = &m_pRecord;
        else if (tagName.CompareNoCase(u"footer") == 0)
            ppSlot = &m_pFooter;
    }
    if (ppSlot == nullptr)
    {
        CPrintItem::AddChild(tagName, tagId, child);
        return;
    }
    // An earlier rows element of the same name is deleted, so the last one wins.
    delete *ppSlot;
    *ppSlot = pRows;
}

CPrintItem* CReportSection::Clone() const
{
    return new CReportSection(*this);
}

void CReportSection::DeleteProducedRows()
{
    for (CReportRow* pRow : m_produced)
        delete pRow;
    m_produced.clear();
}

void CReportSection::Expand(Report_CDataProvider& provider)
{
    // Clearing comes first, so a run that opens no record set leaves the section empty rather than
    // keeping the rows of an earlier run.
    DeleteProducedRows();
    tstring filter = m_sFilter;
    // The filter's variables are expanded with the caller's provider, so a nested section can use
    // the fields of the record around it.
    provider.ExpandVariables(filter);
    std::unique_ptr<Report_CRecordSet> recordSet(provider.OpenRecordSet(m_sName, filter));
    if (!recordSet)
        return;

    CSectionRunProvider sectionProvider(&provider, recordSet.get());
    // The expanded filter, not the raw one, is what the rows see under REPORT_VAR_FILTER.
    sectionProvider.SetVariable(REPORT_VAR_FILTER, Core_CVarValue(filter));
    // Header rows are expanded after MoveFirst, and footer rows after the last MoveNext. For 3
    // records this gives the header once, the record rows 3 times and the footer once.
    recordSet->MoveFirst();

    std::vector<CPrintItem*> items;
    if (m_pHeader != nullptr)
        ExpandRowsInto(*m_pHeader, sectionProvider, items);
    while (!recordSet->IsEOF())
    {
        if (m_pRecord != nullptr)
            ExpandRowsInto(*m_pRecord, sectionProvider, items);
        recordSet->MoveNext();
    }
    if (m_pFooter != nullptr)
        ExpandRowsInto(*m_pFooter, sectionProvider, items);

    // Only rows are kept in m_produced. Any other item the expansion produced is deleted here,
    // because nothing else would own it.
    for (CPrintItem* pItem : items)
    {
        if (auto* pRow = dynamic_cast<CReportRow*>(pItem))
            m_produced.push_back(pRow);
        else
            delete pItem;
    }
}

// ---- Report_CTemplate ------------------------------------------------------------------------------

Report_CTemplate::Report_CTemplate() : Report_CReportParts(REPORT_TEMPLATE_DEFAULT_NAME)
{
}

Report_CTemplate::~Report_CTemplate()
{
    for (Report_CSpreadsheetCell* pCell : m_cells)
        delete pCell;
}

void Report_CTemplate::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"name", m_sName);
    ReadLayoutAttributes(attributes);
}

void Report_CTemplate::AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child)
{
    // Parts known to AttachPart take precedence. A spreadsheet cell is kept and owned by the
    // template, and anything else goes to XML_CGenericItem::AddChild.
    if (AttachPart(tagName, child))
        return;
    if (auto* pCell = dynamic_cast<Report_CSpreadsheetCell*>(child))
        m_cells.push_back(pCell);
    else
        XML_CGenericItem::AddChild(tagName, tagId, child);
}

Report_CInstance* Report_CTemplate::CreateInstance(Report_CDataProvider& provider) const
{
    auto* pInstance = new Report_CInstance();
    pInstance->SetName(m_sName);
    pInstance->GetFont() = m_font;
    pInstance->GetPageSetup() = m_pageSetup;
    pInstance->SetColWidth(m_nColWidth);
    pInstance->SetCharWidth(m_nCharWidth);
    pInstance->SetCharHeight(m_nCharHeight);
    pInstance->GetColumns() = m_columns;
    // The header and footer run with the same provider as the body.
    pInstance->SetPageHeader(ExpandHeader(m_pPageHeader, provider));
    pInstance->SetPageFooter(ExpandHeader(m_pPageFooter, provider));
    // A template without body rows gives an instance without rows.
    if (m_pRows != nullptr)
        pInstance->SetRows(m_pRows->Expand(provider));
    return pInstance;
}

// ---- CReportTemplateParser -------------------------------------------------------------------------

CReportTemplateParser::CReportTemplateParser(const tstring& bitmapFolder)
    : CReportParser<Report_CTemplate>(u"reporttemplate", REPORT_TAG_TEMPLATE, bitmapFolder)
{
    // Registering "section" under rows and the three rows names under section is what lets
    // sections nest inside sections.
    RegisterChildTag(REPORT_TAG_TEMPLATE, u"c", REPORT_TAG_SPREADSHEETCELL);
    RegisterChildTag(REPORT_TAG_SECTION, u"header", REPORT_TAG_ROWS);
    RegisterChildTag(REPORT_TAG_SECTION, u"record", REPORT_TAG_ROWS);
    RegisterChildTag(REPORT_TAG_SECTION, u"footer", REPORT_TAG_ROWS);
    RegisterChildTag(REPORT_TAG_ROWS, u"section", REPORT_TAG_SECTION);
}

XML_CGenericItem* CReportTemplateParser::CreateItem(int tagId)
{
    switch (tagId)
    {
    case REPORT_TAG_SECTION:
        return new CReportSection();
    case REPORT_TAG_SPREADSHEETCELL:
        return new Report_CSpreadsheetCell();
    default:
        // Tags that are not the template's own are created by the shared report parser.
        return CReportParser<Report_CTemplate>::CreateItem(tagId);
    }
}

Report_CTemplate* Report_ParseTemplate(Core_CStream* pStream, const tstring& bitmapFolder)
{
    if (pStream == nullptr)
        return nullptr;
    CReportTemplateParser parser(bitmapFolder);
    return parser.ParseStream(pStream);
}

Report_CTemplate* Report_LoadTemplate(const tstring& path)
{
    tstring folder;
    // A path with no directory part gives an empty bitmap folder.
    if (Core_GetDirectoryPart(path.c_str(), folder) != CORE_RESULT_OK)
        folder.clear();
    Core_CFileStream stream(path.c_str(), CORE_FILESTREAM_READ);
    // A file that cannot be opened gives null before any parsing.
    if (!stream.IsOpen())
        return nullptr;
    return Report_ParseTemplate(&stream, folder);
}
