// Generic items, collections and the block stack they share with the parser.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "xml/Element.h"
#include "xml/GenericItem.h"
#include "xml/XmlStack.h"

namespace
{
// The test items' destructors append to this list while a test points it at a local vector; it is
// null otherwise.
std::vector<int>* g_deleted = nullptr;

class Alarm : public XML_CGenericItem
{
public:
    explicit Alarm(int id) : m_id(id) {}
    ~Alarm() override
    {
        if (g_deleted)
            g_deleted->push_back(m_id);
    }
    // Recorded at deletion, so a test can see which item went and in what order.
    int m_id;
};

class Other : public XML_CGenericItem
{
public:
    // Records -1, which tells its deletion apart from any Alarm.
    ~Other() override
    {
        if (g_deleted)
            g_deleted->push_back(-1);
    }
};

TEST(GenericCollection, KeepsItsClassInOrderAndDeletesOthersAndItsItemsOnce)
{
    std::vector<int> deleted;
    g_deleted = &deleted;
    {
        XML_CGenericCollection<Alarm*> alarms;
        alarms.AddChild(u"alarm", 1, new Alarm(1));
        // An item of a class other than the collection's is deleted at once instead of kept.
        alarms.AddChild(u"other", 2, new Other);
        EXPECT_EQ(deleted, std::vector<int>{-1});
        alarms.AddChild(u"alarm", 1, new Alarm(2));
        // A null child adds nothing.
        alarms.AddChild(u"alarm", 1, nullptr);
        ASSERT_EQ(alarms.GetItems().size(), 2u);
        EXPECT_EQ(alarms.GetItems()[1]->m_id, 2);
    }
    // Kept items are each deleted once, in the order they were added, when the collection ends.
    EXPECT_EQ(deleted, (std::vector<int>{-1, 1, 2}));
    g_deleted = nullptr;
}

TEST(GenericItem, BaseDeletesChildrenAndWritesItsBaseAttribute)
{
    std::vector<int> deleted;
    g_deleted = &deleted;
    XML_CGenericItem item;
    // The base class keeps no children: it deletes each one it is given straight away.
    item.AddChild(u"alarm", 1, new Alarm(5));
    EXPECT_EQ(deleted, std::vector<int>{5});
    g_deleted = nullptr;
    EXPECT_TRUE(item.IsValid());

    XML_CAttributeMap inherited;
    inherited.SetString(u"ignored", u"1");
    // With no parent the element stands alone and the caller owns it. The inherited map is
    // ignored, and only the base attribute is set.
    std::unique_ptr<XML_CElement> lone(item.CreateElement(nullptr, u"thing", inherited));
    EXPECT_EQ(lone->GetParent(), nullptr);
    EXPECT_EQ(lone->GetName(), u"thing");
    XML_CAttributeMap expected;
    expected.SetString(u"baseattribute", u"basevalue");
    EXPECT_TRUE(lone->GetAttributes() == expected);

    XML_CElement parent;
    // With a parent, the new element becomes that parent's child.
    XML_CElement* child = item.CreateElement(&parent, u"kid", inherited);
    ASSERT_EQ(parent.GetChildren().size(), 1u);
    EXPECT_EQ(parent.GetChildren()[0], child);
}

TEST(XmlStack, CountsAcrossBlocksAndKeepsSpareBlocksUpToItsLimit)
{
    for (uint32_t spare : {0u, 4u})
    {
        XML_CStack<int> stack(spare);
        int top = -1;
        EXPECT_FALSE(stack.Pop());
        EXPECT_FALSE(stack.Top(top));
        for (int i = 0; i < 100; ++i)
            stack.Push(i);
        EXPECT_EQ(stack.GetCount(), 100u);
        // 100 entries need 7 blocks, so a block holds 16: six full blocks hold 96 and the seventh
        // holds the last 4.
        EXPECT_EQ(stack.GetBlockCount(), 7u);
        for (int i = 99; i >= 16; --i)
        {
            ASSERT_TRUE(stack.Top(top));
            EXPECT_EQ(top, i);
            ASSERT_TRUE(stack.Pop());
        }
        EXPECT_EQ(stack.GetCount(), 16u);
        EXPECT_EQ(stack.GetBlockCount(), 1u);
        // Popping down to 16 entries frees six blocks. With a limit of 4, the stack keeps four of
        // them as spares.
        EXPECT_EQ(stack.GetSpareCount(), spare == 0 ? 0u : 4u);
        stack.Push(16); // takes a spare block when there is one
        EXPECT_EQ(stack.GetCount(), 17u);
        while (stack.Pop())
        {
        }
        EXPECT_EQ(stack.GetCount(), 0u);
        EXPECT_EQ(stack.GetBlockCount(), 1u) << "the bottom block stays";
        stack.Clear();
        // Clear releases even the bottom block.
        EXPECT_EQ(stack.GetBlockCount(), 0u);
    }
}

TEST(XmlStack, FindItemGivesTheTopmostEntryOfAnId)
{
    XML_CStack<tagXML_SParseElement> stack;
    Alarm outer(1), inner(2);
    std::vector<tagXML_SParseElement> entries(40);
    for (int i = 0; i < 40; ++i)
    {
        // Ids cycle 0, 1, 2, so id 0 sits at 0, 3, ..., 39; only entries 3 and 39 carry items.
        entries[i].m_nId = i % 3;
        entries[i].m_pItem = (i == 3) ? &outer : (i == 39 ? &inner : nullptr);
        stack.Push(entries[i]);
    }
    EXPECT_EQ(stack.FindItem(0), &inner);
    EXPECT_EQ(stack.FindItem(7), nullptr);
    for (int i = 0; i < 10; ++i)
        stack.Pop();
    // FindItem looks only at the topmost entry of the id and does not search below it for one with
    // an item.
    EXPECT_EQ(stack.FindItem(0), nullptr) << "the topmost entry of the id (27) has no item";
    for (int i = 0; i < 26; ++i)
        stack.Pop();
    // Entries 0..3 remain, and entry 3, of id 0, holds outer.
    EXPECT_EQ(stack.FindItem(0), &outer);
    stack.Clear();
}
} // namespace
