#include "gui/model/Reports.h"

namespace GUI
{

void CReport::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"time", m_sTime);
    attributes.GetString(u"file", m_sFile);
    attributes.GetInt(u"mod", m_nMod);
    attributes.GetString(u"text", m_sText);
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
