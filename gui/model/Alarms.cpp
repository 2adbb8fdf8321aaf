/*
 * Reads the alarms document: each CAlarm and the CAlarms collection take their own attributes, and
 * CAlarmsParser maps the root "alarms" and its "alarm" children to tag ids and creates one object
 * per tag.
 */
#include "gui/model/Alarms.h"

namespace GUI
{

void CAlarm::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"id", m_nId);
    attributes.GetString(u"text", m_sText);
    attributes.GetString(u"desc", m_sDesc);
    attributes.GetInt(u"state", m_nState);
    attributes.GetString(u"timestamp", m_sTimestamp);
}

void CAlarms::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"cacheid", m_nCacheId);
}

bool CAlarms::KeepOnly(int32_t nId)
{
    // Alarms are matched by id alone; the second callback answers true for any two alarms.
    return KeepOnlyOne([nId](const CAlarm& alarm) { return alarm.m_nId == nId; },
                       [](const CAlarm&, const CAlarm&) { return true; });
}

CAlarmsParser::CAlarmsParser(Core_CLogStream* log) : XML_CGenericParser<CAlarms>(log)
{
    RegisterRootTag(u"alarms", TAG_ALARMS);
    RegisterChildTag(TAG_ALARMS, u"alarm", TAG_ALARM);
}

XML_CGenericItem* CAlarmsParser::CreateItem(int tagId)
{
    switch (tagId)
    {
    case TAG_ALARMS:
        return new CAlarms;
    case TAG_ALARM:
        return new CAlarm;
    default:
        return nullptr;
    }
}

} // namespace GUI
