#pragma once
// The units document ("/units"): engineering units, value types and enumerations by id. The
// document owns every unit through its id map; a unit's children (the values of an
// enumeration) are borrowed pointers into that map. Used on the user-interface thread only.

#include <cstdint>
#include <vector>

#include "core/LogStream.h"
#include "core/Map.h"
#include "core/TString.h"
#include "xml/GenericItem.h"
#include "xml/GenericParser.h"

namespace GUI
{

// Kinds of unit ids. 0: a value type (ids below 0x01000000); 1 to 4: the id's top byte
// (1 engineering unit, 2 enumeration value, 4 enumeration); 255: anything above 0x04FFFFFF.
enum : uint32_t
{
    UNIT_KIND_TYPE = 0,
    UNIT_KIND_UNIT = 1,
    UNIT_KIND_ENUMVALUE = 2,
    UNIT_KIND_ENUM = 4,
    UNIT_KIND_OTHER = 255,
};

// The kind of a unit id, by the rule above.
uint32_t GetUnitKind(uint32_t nId);

// Value-type ids (kind 0) that hold numbers. A tags row shows a value of the first two with the
// number look and no unit; the tag edit display types a value of any of the four on the number
// pad.
enum : int32_t
{
    UNIT_TYPE_NUMBER_2 = 2,
    UNIT_TYPE_NUMBER_4 = 4,
    UNIT_TYPE_NUMBER_5 = 5,
    UNIT_TYPE_NUMBER_8 = 8,
};
// UNIT_TYPE_NUMBER_2 or UNIT_TYPE_NUMBER_5: the number look of a tags row.
bool IsNumberLookType(int32_t nUnitId);
// Any of the four: the number pad of the tag edit display.
bool IsNumberPadType(int32_t nUnitId);

class CUnit : public XML_CGenericItem
{
public:
    // Reads "id", "parentid", "name", "text" and "value".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    // Child units, latest in the document first; not owned.
    const std::vector<const CUnit*>& GetChildren() const { return m_children; }
    void AddChildUnit(const CUnit* pChild) { m_children.insert(m_children.begin(), pChild); }

    int32_t m_nId = -1;
    int32_t m_nParentId = -1; // rewritten while linking for enumeration values
    tstring m_sName;
    tstring m_sText;
    tstring m_sValue;

private:
    std::vector<const CUnit*> m_children;
};

class CUnits : public XML_CGenericItem
{
public:
    typedef Core_CMap<int32_t, const CUnit*> Map;

    CUnits() : m_map(4) {}
    ~CUnits() override;
    CUnits(const CUnits&) = delete;
    CUnits& operator=(const CUnits&) = delete;

    // Takes a CUnit whose id is new (others are deleted) and links it under its parent when
    // the parent came earlier in the document. A unit never becomes its own child.
    void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child) override;

    // A copy of the id map; the units stay owned by this document.
    Map GetMap() const { return m_map; }
    // The unit of an id, or null.
    const CUnit* Find(int32_t nId) const;

private:
    Map m_map;
};

// Root "units" with "unit" children.
class CUnitsParser : public XML_CGenericParser<CUnits>
{
public:
    enum
    {
        TAG_UNITS = 0,
        TAG_UNIT = 1,
    };

    // log may be null.
    explicit CUnitsParser(Core_CLogStream* log);
    // Null for an id not registered above.
    XML_CGenericItem* CreateItem(int tagId) override;
};

} // namespace GUI
