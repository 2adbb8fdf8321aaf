/*
 * Parses the tags document. CTagsParser registers root "tags" with "tag" children, and CreateItem
 * makes a CTags or a CTag for each element, which then reads its own attributes. Every CTag gets
 * the parser's short-text flag when it is made, so the flag is fixed before any attribute is read.
 * CTags::KeepOnly narrows the collection to one id, and IsSameTag decides whether repeats of that
 * id agree.
 */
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
    // Read after "text", so a tag read with short texts takes "shorttext" over "text" when both
    // are present.
    if (m_bShortTexts)
        attributes.GetString(u"shorttext", m_sText);
}

bool CTag::IsSameTag(const CTag& other) const
{
    // m_nIndex is left out, so two answers placing the same tag at different positions still
    // compare equal.
    return m_nId == other.m_nId && m_nUnitId == other.m_nUnitId && m_nLevel == other.m_nLevel &&
           m_nWritable == other.m_nWritable && m_sName == other.m_sName && m_sText == other.m_sText &&
           m_sUnit == other.m_sUnit && m_sValue == other.m_sValue && m_sFormat == other.m_sFormat &&
           m_sDesc == other.m_sDesc && m_sMin == other.m_sMin && m_sMax == other.m_sMax;
}

void CTags::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"cacheid", m_nCacheId);
}

bool CTags::KeepOnly(int32_t nId)
{
    // Matches on the id, and compares each later match with the first one through IsSameTag.
    return KeepOnlyOne([nId](const CTag& tag) { return tag.m_nId == nId; },
                       [](const CTag& first, const CTag& later) { return first.IsSameTag(later); });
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
        // The same flag goes to every tag of this parse.
        return new CTag(m_bShortTexts);
    default:
        return nullptr;
    }
}

} // namespace GUI
