#pragma once
// The device information document ("/deviceinfo"): what kind of device answers at an address,
// its name and its modules. Only a document with a type, a name and at least one module is
// valid; anything else parses to null. Its parser has no log sink, so unexpected answers of
// devices on the network leave no log entries. The document owns its parts.

#include <cstdint>

#include "core/TString.h"
#include "xml/GenericItem.h"
#include "xml/GenericParser.h"

namespace GUI
{

// Type designations of panel devices begin with this (case-sensitive).
inline constexpr const char16_t* DEVICEINFO_PANEL_PREFIX = u"Tarvo-Q";

class CDeviceType : public XML_CGenericItem
{
public:
    // Reads "val".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    tstring m_sVal;
};

class CDeviceName : public XML_CGenericItem
{
public:
    // Reads "val".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    tstring m_sVal;
};

class CModule : public XML_CGenericItem
{
public:
    // Reads "id", "status" and "ident".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    int32_t m_nId = -1;
    int32_t m_nStatus = -1;
    tstring m_sIdent;
};

class CModules : public XML_CGenericCollection<CModule*>
{
public:
    // Reads "current".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    int32_t m_nCurrent = -1; // the module that answered; -1 when not given
};

class CDeviceInfo : public XML_CGenericItem
{
public:
    CDeviceInfo() = default;
    ~CDeviceInfo() override;
    CDeviceInfo(const CDeviceInfo&) = delete;
    CDeviceInfo& operator=(const CDeviceInfo&) = delete;

    // A name, type or modules child replaces the one held; any other child is deleted.
    void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child) override;
    // True only with a type, a name and at least one module.
    bool IsValid() override;

    // False without modules; true with exactly one; otherwise whether "current" names the
    // first module.
    bool IsMainModule() const;
    // The device's name, or null without a name element.
    const tstring* GetDeviceName() const;
    // Whether the type begins with DEVICEINFO_PANEL_PREFIX; false without a type.
    bool IsPanel() const;

    const CDeviceType* GetType() const { return m_pType; }
    const CModules* GetModules() const { return m_pModules; }

    CDeviceType* m_pType = nullptr;
    CDeviceName* m_pDeviceName = nullptr;
    CModules* m_pModules = nullptr;
};

// Root "deviceinfo" with "type", "device_name" and "modules"/"module". No log sink.
class CDeviceInfoParser : public XML_CGenericParser<CDeviceInfo>
{
public:
    enum
    {
        TAG_DEVICEINFO = 0,
        TAG_TYPE = 1,
        TAG_DEVICE_NAME = 2,
        TAG_MODULES = 3,
        TAG_MODULE = 4,
    };

    CDeviceInfoParser();
    // Null for an id not registered above.
    XML_CGenericItem* CreateItem(int tagId) override;
};

} // namespace GUI
