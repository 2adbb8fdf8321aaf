#include "gui/model/Tags.h"

namespace GUI
{

void CTag::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"index", m_nIndex);
    attributes.GetInt(u"id", m_nId);
    attributes.GetString(u"name", m_sName);
    attributes.GetString(u"unit", m_sUnit);
    attributes.GetInt(u"unitid", m_nUnitId);
    attributes.GetInt(u"level", m_nLevel);
    attributes.GetString(u"value", m_sValue);
    attributes.GetString(u"format", m_sFormat);
    attributes.GetString(u"desc", m_sDesc);
    attributes.GetInt(u"writable", m_nWritable);
    attributes.GetString(u"text", m_sText);
    attributes.GetString(u"min", m_sMin);
    attributes.GetString(u"max", m_sMax);
    if (m_bShortTexts)
        attributes.GetString(u"shorttext", m_sText);
}

void CTags::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"cacheid", m_nCacheId);
}

CTagsParser::CTagsParser(Core_CLogStream* log, bool bShortTexts)
    : XML_CGenericParser<CTags>(log), m_bShortTexts(bShortTexts)
{
    RegisterRootTag(u"tags", TAG_TAGS);
    RegisterChildTag(TAG_TAGS, u"tag", TAG_TAG);
}

XML_CGenericItem* CTagsParser::CreateItem(int tagId)
{
    switch (tagId)
    {
    case TAG_TAGS:
        return new CTags;
    case TAG_TAG:
        return new CTag(m_bShortTexts);
    default:
        return nullptr;
    }
}

} // namespace GUI
