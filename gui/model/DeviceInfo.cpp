/*
 * Fills the device information document as the parser calls in. CreateItem builds one item per
 * registered tag, and each item reads its own element's attributes. CDeviceInfo takes the type,
 * name and modules children handed to AddChild. The queries read the held parts and answer false
 * or null where a part is missing. IsValid asks for all three parts and a non-empty module list.
 */
#include "gui/model/DeviceInfo.h"

#include "gui/model/TakeChild.h"

namespace GUI
{

void CDeviceType::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"val", m_sVal);
}

void CDeviceName::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"val", m_sVal);
}

void CModule::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"id", m_nId);
    attributes.GetInt(u"status", m_nStatus);
    attributes.GetString(u"ident", m_sIdent);
}

void CModules::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"current", m_nCurrent);
}

CDeviceInfo::~CDeviceInfo()
{
    delete m_pType;
    delete m_pDeviceName;
    delete m_pModules;
}

void CDeviceInfo::AddChild(const tstring& /*tagName*/, int /*tagId*/, XML_CGenericItem* child)
{
    // The calls stop at the first TakeChild that returns true; a child none of them takes is
    // deleted here rather than leaked.
    if (TakeChild(m_pDeviceName, child) || TakeChild(m_pType, child) || TakeChild(m_pModules, child))
        return;
    delete child;
}

bool CDeviceInfo::IsValid()
{
    return m_pType != nullptr && m_pDeviceName != nullptr && m_pModules != nullptr &&
           !m_pModules->GetItems().empty();
}

bool CDeviceInfo::IsMainModule() const
{
    if (m_pModules == nullptr || m_pModules->GetItems().empty())
        return false;
    const std::vector<CModule*>& modules = m_pModules->GetItems();
    if (modules.size() == 1)
        return true;
    // With two or more modules the first one listed counts as the main one: with modules of ids 3
    // and 7, current 3 gives true and current 7 gives false.
    return m_pModules->m_nCurrent == modules[0]->m_nId;
}

const tstring* CDeviceInfo::GetDeviceName() const
{
    return m_pDeviceName != nullptr ? &m_pDeviceName->m_sVal : nullptr;
}

bool CDeviceInfo::IsPanel() const
{
    return m_pType != nullptr && m_pType->m_sVal.StartsWith(DEVICEINFO_PANEL_PREFIX);
}

CDeviceInfoParser::CDeviceInfoParser() : XML_CGenericParser<CDeviceInfo>(nullptr)
{
    RegisterRootTag(u"deviceinfo", TAG_DEVICEINFO);
    RegisterChildTag(TAG_DEVICEINFO, u"type", TAG_TYPE);
    RegisterChildTag(TAG_DEVICEINFO, u"device_name", TAG_DEVICE_NAME);
    RegisterChildTag(TAG_DEVICEINFO, u"modules", TAG_MODULES);
    RegisterChildTag(TAG_MODULES, u"module", TAG_MODULE);
}

XML_CGenericItem* CDeviceInfoParser::CreateItem(int tagId)
{
    switch (tagId)
    {
    case TAG_DEVICEINFO:
        return new CDeviceInfo;
    case TAG_TYPE:
        return new CDeviceType;
    case TAG_DEVICE_NAME:
        return new CDeviceName;
    case TAG_MODULES:
        return new CModules;
    case TAG_MODULE:
        return new CModule;
    default:
        return nullptr;
    }
}

} // namespace GUI
