/*
 * Builds the framework document as the parser calls in. CreateItem makes a CFramework for the root
 * and collection or entry items for the registered child tags, and each item reads its own
 * element's attributes. CFramework keeps the languages and texts collections handed to AddChild as
 * owned members, and its destructor frees both.
 */
#include "gui/model/Framework.h"

namespace GUI
{

void CLanguage::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"id", m_nId);
    attributes.GetString(u"name", m_sName);
    attributes.GetString(u"image", m_sImage);
}

void CText::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"name", m_sName);
    attributes.GetString(u"value", m_sValue);
}

CFramework::~CFramework()
{
    delete m_pLanguages;
    delete m_pTexts;
}

void CFramework::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"datetimeformat", m_sDateTimeFormat);
    attributes.GetString(u"clocktimeformat", m_sClockTimeFormat);
    attributes.GetInt(u"autologofftimeout", m_nAutoLogoffTimeout);
    attributes.GetString(u"homelocation", m_sHomeLocation);
    attributes.GetInt(u"gohometimeout", m_nGoHomeTimeout);
    attributes.GetString(u"alarmlocation", m_sAlarmLocation);
    attributes.GetInt(u"alarmacklevel", m_nAlarmAckLevel);
    attributes.GetInt(u"seallocklevel", m_nSealLockLevel);
    attributes.GetInt(u"reportprintlevel", m_nReportPrintLevel);
    attributes.GetInt(u"reportsavelevel", m_nReportSaveLevel);
    attributes.GetBool(u"alarmledvisible", m_bAlarmLedVisible);
    attributes.GetBool(u"displaydevicename", m_bDisplayDeviceName);
    attributes.GetBool(u"loginrequired", m_bLoginRequired);
    attributes.GetString(u"direction", m_sDirection);
    attributes.GetString(u"title", m_sTitle);
}

void CFramework::AddChild(const tstring& /*tagName*/, int /*tagId*/, XML_CGenericItem* child)
{
    // The dynamic_cast picks the member by the child's class, not by tagId; a lone CLanguage or
    // CText handed here matches neither and is deleted.
    if (CLanguages* pLanguages = dynamic_cast<CLanguages*>(child))
    {
        // The earlier collection is deleted before the pointer is replaced, so a second
        // "languages" element wins without leaking the first.
        delete m_pLanguages;
        m_pLanguages = pLanguages;
    }
    else if (CTexts* pTexts = dynamic_cast<CTexts*>(child))
    {
        delete m_pTexts;
        m_pTexts = pTexts;
    }
    else
    {
        delete child;
    }
}

CFrameworkParser::CFrameworkParser(Core_CLogStream* log) : XML_CGenericParser<CFramework>(log)
{
    RegisterRootTag(u"framework", TAG_FRAMEWORK);
    RegisterChildTag(TAG_FRAMEWORK, u"languages", TAG_LANGUAGES);
    RegisterChildTag(TAG_FRAMEWORK, u"texts", TAG_TEXTS);
    // Entry tags are registered under their collection tags, so "language" and "text" are matched
    // inside "languages" and "texts".
    RegisterChildTag(TAG_LANGUAGES, u"language", TAG_LANGUAGE);
    RegisterChildTag(TAG_TEXTS, u"text", TAG_TEXT);
}

XML_CGenericItem* CFrameworkParser::CreateItem(int tagId)
{
    switch (tagId)
    {
    case TAG_FRAMEWORK:
        return new CFramework;
    case TAG_LANGUAGES:
        return new CLanguages;
    case TAG_LANGUAGE:
        return new CLanguage;
    case TAG_TEXTS:
        return new CTexts;
    case TAG_TEXT:
        return new CText;
    default:
        return nullptr;
    }
}

} // namespace GUI
