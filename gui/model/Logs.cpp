/*
 * Reads one page of the event log: the parser maps the root "logs" tag to a CLogs, which takes the
 * continuation iterator and the end flag, and each "log" child to a CLog holding its time, text
 * and tot strings.
 */
#include "gui/model/Logs.h"

namespace GUI
{

void CLog::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"time", m_sTime);
    attributes.GetString(u"text", m_sText);
    attributes.GetString(u"tot", m_sTot);
}

void CLogs::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"iterator", m_sIterator);
    attributes.GetBool(u"endreached", m_bEndReached);
}

CLogsParser::CLogsParser(Core_CLogStream* log) : XML_CGenericParser<CLogs>(log)
{
    RegisterRootTag(u"logs", TAG_LOGS);
    RegisterChildTag(TAG_LOGS, u"log", TAG_LOG);
}

XML_CGenericItem* CLogsParser::CreateItem(int tagId)
{
    switch (tagId)
    {
    case TAG_LOGS:
        return new CLogs;
    case TAG_LOG:
        return new CLog;
    default:
        return nullptr;
    }
}

} // namespace GUI
