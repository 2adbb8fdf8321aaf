// The units document through its real parser: linking of enumeration values, duplicates,
// self-parents, and the kind of a unit id at every boundary.
#include <gtest/gtest.h>

#include <map>

#include "DocumentTestSupport.h"
#include "gui/model/Units.h"

namespace
{
// "id(parent)name|text|value>child,child" per unit, by ascending id.
std::string Describe(const GUI::CUnits& units)
{
    // The map gives its entries back in no fixed order, so they are sorted by id through std::map
    // to keep the text stable.
    std::map<int32_t, const GUI::CUnit*> sorted;
    // GetMap returns a map by value, and its entries point at the units the collection owns, as
    // the last test below checks.
    GUI::CUnits::Map map = units.GetMap();
    for (Core_POSITION pos = map.GetStartPosition(); pos != nullptr;)
    {
        int32_t id = 0;
        const GUI::CUnit* pUnit = nullptr;
        map.GetNextAssoc(pos, id, pUnit);
        // Each key must equal the id of the unit it maps to.
        EXPECT_EQ(id, pUnit->m_nId);
        sorted[id] = pUnit;
    }
    std::string s;
    for (const auto& [id, pUnit] : sorted)
    {
        s += (s.empty() ? "" : " ") + std::to_string(id) + "(" + std::to_string(pUnit->m_nParentId) + ")" +
             DocTestUtf8(pUnit->m_sName) + "|" + DocTestUtf8(pUnit->m_sText) + "|" +
             DocTestUtf8(pUnit->m_sValue);
        if (!pUnit->GetChildren().empty())
        {
            s += ">";
            // Children are printed in the order GetChildren keeps them, which is where the reverse
            // linking order of enumeration values shows.
            for (size_t i = 0; i < pUnit->GetChildren().size(); ++i)
                s += (i ? "," : "") + std::to_string(pUnit->GetChildren()[i]->m_nId);
        }
    }
    return s;
}

// 0x04123400 is an enumeration; 0x02123401 and 0x02123402 are its values, whose parentid
// names the enumeration by the middle bytes 12 34 only.
std::vector<DocTestCase> UnitsCases()
{
    // In the first case the enumeration 68301824 (0x04123400) comes first. Its two values name it
    // through parentids 1193046 and 1193215, which differ only in their low byte, and both end up
    // with parentid 68301824. Each newly linked value goes ahead of the earlier ones, so the
    // children read 35795970,35795969. A value read before its enumeration still gets the
    // rewritten parentid but joins no child list. 33554432 (0x02000000) names itself, whose middle
    // bytes are 00 00, so it is linked under 67108864 (0x04000000).
    return {
        {"enumeration values link under the earlier enumeration in reverse order",
         "<units><unit id='68301824' parentid='0' name='valve' text='Valve'/>"
         "<unit id='35795969' parentid='1193046' name='open' text='Open' value='1'/>"
         "<unit id='35795970' parentid='1193215' name='closed' text='Closed' value='0'/></units>",
         "35795969(68301824)open|Open|1 35795970(68301824)closed|Closed|0 "
         "68301824(0)valve|Valve|>35795970,35795969"},
        {"a value before its enumeration links nowhere",
         "<units><unit id='35795969' parentid='1193046' value='1'/><unit id='68301824' "
         "parentid='0'/></units>",
         "35795969(68301824)||1 68301824(0)||"},
        {"a unit of another kind keeps its parentid as written",
         "<units><unit id='5' name='number'/><unit id='16777217' parentid='5' name='m3/h' "
         "text='m\xC2\xB3/h'/></units>",
         "5(-1)number||>16777217 16777217(5)m3/h|m\xC2\xB3/h|"},
        {"the first of two units with one id wins",
         "<units><unit id='7' name='first'/><unit id='7' name='second'/></units>", "7(-1)first||"},
        {"a unit naming itself as parent is not its own child",
         "<units><unit id='68301824' parentid='68301824' name='loop'/></units>", "68301824(68301824)loop||"},
        {"a value naming its own id as parent is rewritten to the enumeration",
         "<units><unit id='67108864' name='enum0'/><unit id='33554432' parentid='33554432' "
         "name='v'/></units>",
         "33554432(67108864)v|| 67108864(-1)enum0||>33554432"},
        {"a non-numeric parentid reads 0 and links nothing",
         "<units><unit id='1'/><unit id='2' parentid='one'/></units>", "1(-1)|| 2(0)||"},
        {"absent id and parentid", "<units><unit name='anon'/></units>", "-1(-1)anon||"},
        {"no units", "<units/>", ""},
        {"a unit outside units is skipped", "<units><x><unit id='1'/></x><unit id='2'/></units>", "2(-1)||"},
        {"not a units document", "<unit id='1'/>", "null"},
    };
}

class UnitsDocuments : public ::testing::TestWithParam<DocTestCase>
{
};

TEST_P(UnitsDocuments, Parse)
{
    GUI::CUnitsParser parser(nullptr);
    auto pDoc = DocTestParse(parser, GetParam().xml);
    EXPECT_EQ(pDoc ? Describe(*pDoc) : "null", GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, UnitsDocuments, ::testing::ValuesIn(UnitsCases()), DocTestCaseName);

TEST(Units, KindAtEveryBoundary)
{
    // Checks each kind at the first and last id of its range. Up to 0x00FFFFFF is a type,
    // 0x01000000 to 0x01FFFFFF is a unit, and 0x04000000 to 0x04FFFFFF is an enumeration.
    // Everything from 0x05000000 up, 0xFFFFFFFF included, is other.
    const struct
    {
        uint32_t id;
        uint32_t kind;
    } cases[] = {
        {0, GUI::UNIT_KIND_TYPE},
        {0x00FFFFFF, GUI::UNIT_KIND_TYPE},
        {0x01000000, GUI::UNIT_KIND_UNIT},
        {0x01FFFFFF, GUI::UNIT_KIND_UNIT},
        {0x02000000, GUI::UNIT_KIND_ENUMVALUE},
        {0x03FFFFFF, 3},
        {0x04000000, GUI::UNIT_KIND_ENUM},
        {0x04FFFFFF, GUI::UNIT_KIND_ENUM},
        {0x05000000, GUI::UNIT_KIND_OTHER},
        {0x7FFFFFFF, GUI::UNIT_KIND_OTHER},
        {0xFFFFFFFF, GUI::UNIT_KIND_OTHER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GUI::GetUnitKind(c.id), c.kind) << std::hex << c.id;
}

// The value types the displays treat as numbers: the number look of a tags row is narrower
// than the number pad of the tag edit display.
TEST(Units, NumberTypesOfTheRowAndOfTheNumberPad)
{
    // Types 2 and 5 count for both, 4 and 8 only for the number pad, and -1, 0, 1, 3 and 6 for
    // neither. 0x01000002 ends in 2 yet counts for neither, so more than the low byte is looked
    // at.
    const struct
    {
        int32_t id;
        bool look;
        bool pad;
    } cases[] = {
        {-1, false, false}, {0, false, false}, {1, false, false}, {2, true, true},  {3, false, false},
        {4, false, true},   {5, true, true},   {6, false, false}, {8, false, true}, {0x01000002, false, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GUI::IsNumberLookType(c.id), c.look) << c.id;
        EXPECT_EQ(GUI::IsNumberPadType(c.id), c.pad) << c.id;
    }
}

TEST(Units, FindAndTheMapCopyShareTheOwnedUnits)
{
    GUI::CUnitsParser parser(nullptr);
    auto pUnits = DocTestParse(parser, "<units><unit id='3' name='kg'/></units>");
    ASSERT_NE(pUnits, nullptr);
    // Find returns a pointer to the owned unit, and null for an id the document never had.
    const GUI::CUnit* pUnit = pUnits->Find(3);
    ASSERT_NE(pUnit, nullptr);
    EXPECT_EQ(pUnits->Find(4), nullptr);
    const GUI::CUnit* pFromCopy = nullptr;
    ASSERT_TRUE(pUnits->GetMap().Lookup(3, pFromCopy));
    // The map copy and Find give the same address, so the copy holds pointers to the collection's
    // units rather than units of its own.
    EXPECT_EQ(pFromCopy, pUnit);
}
} // namespace
