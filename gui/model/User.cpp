/*
 * Reads the login answer: only root "user" is registered, and it becomes one CUser that takes five
 * attributes.
 */
#include "gui/model/User.h"

namespace GUI
{

void CUser::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"authenticated", m_nAuthenticated);
    attributes.GetInt(u"userlevel", m_nUserLevel);
    attributes.GetString(u"userkey", m_sUserKey);
    attributes.GetString(u"username", m_sUserName);
    attributes.GetString(u"message", m_sMessage);
}

CUserParser::CUserParser(Core_CLogStream* log) : XML_CGenericParser<CUser>(log)
{
    RegisterRootTag(u"user", TAG_USER);
}

XML_CGenericItem* CUserParser::CreateItem(int tagId)
{
    // No child tags are registered, so only the root ever asks for an item.
    return tagId == TAG_USER ? new CUser : nullptr;
}

} // namespace GUI
