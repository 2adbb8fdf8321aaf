#pragma once
// The user document: the answer to a login ("/security"). A login succeeded only when
// "authenticated" is exactly 1. The user key is a secret: it goes into later requests and
// never into a log or onto a screen.

#include <cstdint>

#include "core/LogStream.h"
#include "core/TString.h"
#include "xml/GenericItem.h"
#include "xml/GenericParser.h"

namespace GUI
{

class CUser : public XML_CGenericItem
{
public:
    // Reads "authenticated", "userlevel", "userkey", "username" and "message".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    bool IsAuthenticated() const { return m_nAuthenticated == 1; }

    int32_t m_nAuthenticated = 0;
    int32_t m_nUserLevel = 0;
    tstring m_sUserKey;
    tstring m_sUserName;
    tstring m_sMessage;
};

// Root "user", no children.
class CUserParser : public XML_CGenericParser<CUser>
{
public:
    enum
    {
        TAG_USER = 0,
    };

    // log may be null.
    explicit CUserParser(Core_CLogStream* log);
    // Null for an id other than TAG_USER.
    XML_CGenericItem* CreateItem(int tagId) override;
};

} // namespace GUI
