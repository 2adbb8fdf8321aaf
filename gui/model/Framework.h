#pragma once
// The framework document ("/framework/<language>.xml"): the device's panel settings, its
// languages and the user-interface texts in one language. The parser gives a new document
// owned by the caller; the document owns its language and text collections. Used on the
// user-interface thread only.
//
// Members absent from the document keep the defaults given below; "not set" values have
// defaults too, so every member is defined after any parse.

#include <cstdint>

#include "core/LogStream.h"
#include "core/TString.h"
#include "xml/GenericItem.h"
#include "xml/GenericParser.h"

namespace GUI
{

class CLanguage : public XML_CGenericItem
{
public:
    // Reads "id", "name" and "image".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    int32_t m_nId = -1; // -1 when the element has no "id"
    tstring m_sName;
    tstring m_sImage;
};

class CLanguages : public XML_CGenericCollection<CLanguage*>
{
};

// A user-interface text that replaces the built-in text of the same key.
class CText : public XML_CGenericItem
{
public:
    // Reads "name" and "value".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    tstring m_sName;
    tstring m_sValue;
};

class CTexts : public XML_CGenericCollection<CText*>
{
};

class CFramework : public XML_CGenericItem
{
public:
    CFramework() = default;
    ~CFramework() override;
    CFramework(const CFramework&) = delete;
    CFramework& operator=(const CFramework&) = delete;

    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    // A CLanguages or CTexts child replaces the one held (a second element wins); any other
    // child is deleted.
    void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child) override;

    // Null when the document had no such element.
    const CLanguages* GetLanguages() const { return m_pLanguages; }
    const CTexts* GetTexts() const { return m_pTexts; }

    tstring m_sDateTimeFormat;
    tstring m_sClockTimeFormat;
    int32_t m_nAutoLogoffTimeout = -1; // seconds; none when not above 0
    tstring m_sHomeLocation;
    tstring m_sAlarmLocation;
    int32_t m_nAlarmAckLevel = 0;
    int32_t m_nSealLockLevel = 0;
    int32_t m_nReportPrintLevel = 0;
    int32_t m_nReportSaveLevel = 0;
    int32_t m_nGoHomeTimeout = -1; // seconds; none when not above 0
    bool m_bAlarmLedVisible = false;
    bool m_bDisplayDeviceName = false;
    bool m_bLoginRequired = false;
    tstring m_sDirection;
    tstring m_sTitle;
    CLanguages* m_pLanguages = nullptr; // owned
    CTexts* m_pTexts = nullptr;         // owned
};

// Root "framework"; "languages"/"language" and "texts"/"text" below it.
class CFrameworkParser : public XML_CGenericParser<CFramework>
{
public:
    enum
    {
        TAG_FRAMEWORK = 0,
        TAG_LANGUAGES = 1,
        TAG_LANGUAGE = 2,
        TAG_TEXTS = 3,
        TAG_TEXT = 4,
    };

    // log may be null.
    explicit CFrameworkParser(Core_CLogStream* log);
    // Null for an id not registered above.
    XML_CGenericItem* CreateItem(int tagId) override;
};

} // namespace GUI
