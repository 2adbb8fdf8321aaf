/*
 * Reads the stored-reports document into a CReports page holding CReport entries, and filters out
 * entries that cannot be fetched by name. CReportsParser creates the items for its two registered
 * tags, and each item reads its own attributes. RemoveUnnamedReports then runs over the filled
 * collection, deleting what it drops, before the report names are used.
 */
#include "gui/model/Reports.h"

#include "core/NumText.h"
#include "xml/TagAttributes.h"

namespace GUI
{

void CReport::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"time", m_sTime);
    attributes.GetString(u"file", m_sFile);
    tstring sMod;
    // A missing mod keeps m_bModRead true and m_nMod 0; only a present value that fails to convert
    // marks the entry as naming no report.
    if (attributes.GetString(u"mod", sMod))
        m_bModRead = Core_TextToLong(sMod.c_str(), &m_nMod, true) == CORE_RESULT_OK;
    attributes.GetString(u"text", m_sText);
}

tstring CReport::GetReportName() const
{
    tstring sName;
    sName.Format(u"%d:%s", m_nMod, m_sFile);
    return sName;
}

size_t CReports::RemoveUnnamedReports(size_t nMaxName, Core_CLogStream* pLog, const char16_t* pszSource,
                                      std::set<tstring>* pWarned)
{
    size_t nDropped = 0;
    // The collection owns its reports, so each entry the predicate drops is deleted inside it
    // before its pointer is erased.
    std::erase_if(m_items, [&](CReport* pReport) {
        const bool bNamed = pReport->NamesReport();
        const tstring sName = pReport->GetReportName();
        if (bNamed && sName.size() <= nMaxName)
            return false;
        bool bWarn = pLog != nullptr;
        if (bWarn && pWarned != nullptr)
        {
            // An entry is told apart by all the device says of it.
            tstring sKey = pReport->m_sTime;
            sKey += u'\n';
            sKey += sName;
            // Clearing the whole set when it is full bounds its size; entries warned about before
            // may then warn once more.
            if (pWarned->size() >= MAX_WARNED_ENTRIES)
                pWarned->clear();
            // A failed insert means this time and name was warned about already, so the entry is
            // dropped silently.
            bWarn = pWarned->insert(std::move(sKey)).second;
        }
        if (bWarn)
        {
            if (!bNamed)
                pLog->LogWarning(pszSource, u"Report entry of %s skipped: it names no report (an empty file name or a "
                                 u"module number that is no int)",
                                 pReport->m_sTime);
            else
                pLog->LogWarning(pszSource, u"Report entry of %s skipped: its name is longer than %u characters",
                                 pReport->m_sTime, static_cast<uint32_t>(nMaxName));
        }
        // Both drop reasons end here: the entry is freed and counted whether or not a warning was
        // written.
        delete pReport;
        ++nDropped;
        return true;
    });
    return nDropped;
}

void CReports::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"oldest", m_sOldest);
    attributes.GetString(u"latest", m_sLatest);
    attributes.GetString(u"first", m_sFirst);
    attributes.GetString(u"last", m_sLast);
    attributes.GetString(u"skip", m_sSkip);
    attributes.GetBool(u"before", m_bBefore);
}

CReportsParser::CReportsParser(Core_CLogStream* log) : XML_CGenericParser<CReports>(log)
{
    RegisterRootTag(u"reports", TAG_REPORTS);
    // These ids are the ones CreateItem maps back to new items; any other id gets null.
    RegisterChildTag(TAG_REPORTS, u"report", TAG_REPORT);
}

XML_CGenericItem* CReportsParser::CreateItem(int tagId)
{
    switch (tagId)
    {
    case TAG_REPORTS:
        return new CReports;
    case TAG_REPORT:
        return new CReport;
    default:
        return nullptr;
    }
}

} // namespace GUI
