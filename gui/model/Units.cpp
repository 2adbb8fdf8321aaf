#include "gui/model/Units.h"

namespace GUI
{

uint32_t GetUnitKind(uint32_t nId)
{
    if (nId > 0x04FFFFFFu)
        return UNIT_KIND_OTHER;
    return nId >> 24; // 0 below 0x01000000, else the top byte 1..4
}

bool IsNumberLookType(int32_t nUnitId)
{
    return nUnitId == UNIT_TYPE_NUMBER_2 || nUnitId == UNIT_TYPE_NUMBER_5;
}

bool IsNumberPadType(int32_t nUnitId)
{
    return IsNumberLookType(nUnitId) || nUnitId == UNIT_TYPE_NUMBER_4 || nUnitId == UNIT_TYPE_NUMBER_8;
}

void CUnit::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"id", m_nId);
    attributes.GetInt(u"parentid", m_nParentId);
    attributes.GetString(u"name", m_sName);
    attributes.GetString(u"text", m_sText);
    attributes.GetString(u"value", m_sValue);
}

CUnits::~CUnits()
{
    for (Core_POSITION pos = m_map.GetStartPosition(); pos != nullptr;)
    {
        const CUnit* pUnit = nullptr;
        m_map.GetNext(pos, pUnit);
        delete pUnit;
    }
}

void CUnits::AddChild(const tstring& /*tagName*/, int /*tagId*/, XML_CGenericItem* child)
{
    CUnit* pUnit = dynamic_cast<CUnit*>(child);
    if (pUnit == nullptr || m_map.Contains(pUnit->m_nId))
    {
        delete child;
        return;
    }
    m_map.Set(pUnit->m_nId, pUnit);
    if (pUnit->m_nParentId == 0)
        return;
    // An enumeration value names its enumeration by the middle bytes only.
    if (GetUnitKind(static_cast<uint32_t>(pUnit->m_nId)) == UNIT_KIND_ENUMVALUE)
        pUnit->m_nParentId =
            static_cast<int32_t>((static_cast<uint32_t>(pUnit->m_nParentId) & 0x00FFFF00u) | 0x04000000u);
    const CUnit* pParent = nullptr;
    // A unit that names itself as parent would make the tree a cycle.
    // The map owns its units; they are const only to the document's readers.
    if (m_map.Lookup(pUnit->m_nParentId, pParent) && pParent != pUnit)
        const_cast<CUnit*>(pParent)->AddChildUnit(pUnit);
}

const CUnit* CUnits::Find(int32_t nId) const
{
    const CUnit* pUnit = nullptr;
    m_map.Lookup(nId, pUnit);
    return pUnit;
}

CUnitsParser::CUnitsParser(Core_CLogStream* log) : XML_CGenericParser<CUnits>(log)
{
    RegisterRootTag(u"units", TAG_UNITS);
    RegisterChildTag(TAG_UNITS, u"unit", TAG_UNIT);
}

XML_CGenericItem* CUnitsParser::CreateItem(int tagId)
{
    switch (tagId)
    {
    case TAG_UNITS:
        return new CUnits;
    case TAG_UNIT:
        return new CUnit;
    default:
        return nullptr;
    }
}

} // namespace GUI
