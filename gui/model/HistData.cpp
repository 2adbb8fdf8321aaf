/*
 * Builds the archive document: CreateItem maps the registered "archive", "snapshot" and "item"
 * tags to CHistData, CHistDataRecord and CHistDataItem, and each item reads its own element's
 * attributes into its members.
 */
#include "gui/model/HistData.h"

namespace GUI
{

void CHistDataItem::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"name", m_sName);
    attributes.GetString(u"value", m_sValue);
    attributes.GetString(u"unit", m_sUnit);
}

void CHistDataRecord::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"timestamp", m_sTimestamp);
    attributes.GetString(u"id", m_sId);
}

void CHistData::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"nr", m_nNr);
    attributes.GetInt(u"cacheid", m_nCacheId);
    // Unlike nr and cacheid, which keep what they held when their attribute is absent, the change
    // stamp is reset first.
    m_nChangeStamp = -1;
    attributes.GetInt(u"changestamp", m_nChangeStamp);
}

CHistDataParser::CHistDataParser(Core_CLogStream* log) : XML_CGenericParser<CHistData>(log)
{
    RegisterRootTag(u"archive", TAG_ARCHIVE);
    RegisterChildTag(TAG_ARCHIVE, u"snapshot", TAG_SNAPSHOT);
    RegisterChildTag(TAG_SNAPSHOT, u"item", TAG_ITEM);
}

XML_CGenericItem* CHistDataParser::CreateItem(int tagId)
{
    switch (tagId)
    {
    case TAG_ARCHIVE:
        return new CHistData;
    case TAG_SNAPSHOT:
        return new CHistDataRecord;
    case TAG_ITEM:
        return new CHistDataItem;
    default:
        return nullptr;
    }
}

} // namespace GUI
