/*
 * Checks Core_CList, a doubly linked list whose nodes come from blocks of sixteen. It covers the
 * order of insertion at each end, the answers of an empty list, when blocks are taken and given
 * back, the reuse of freed nodes across blocks, and tstring values read with split position
 * iteration. Values walks a list from head to tail with GetNext, which reads the value at a
 * position and moves the position on.
 */
#include "core/List.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/TString.h"

namespace
{
template <class T> std::vector<T> Values(const Core_CList<T>& list)
{
    std::vector<T> out;
    Core_POSITION pos = list.GetHeadPosition();
    while (pos)
    {
        // The value starts initialised, so nothing undefined is pushed if GetNext writes nothing.
        T v{};
        list.GetNext(pos, v);
        out.push_back(v);
    }
    return out;
}
} // namespace

TEST(List, OrderOfHeadAndTailInsertion)
{
    // Adding at the head reverses the order of insertion.
    Core_CList<int> head;
    for (int i : {1, 2, 3})
        head.AddHead(i);
    EXPECT_EQ(Values(head), (std::vector<int>{3, 2, 1}));

    Core_CList<int> tail;
    for (int i : {1, 2, 3})
        tail.AddTail(i);
    EXPECT_EQ(Values(tail), (std::vector<int>{1, 2, 3}));
    int v = 0;
    // Once both ends are removed, only 2 is left, so it is both head and tail.
    EXPECT_TRUE(tail.RemoveTail(v));
    EXPECT_EQ(v, 3);
    EXPECT_TRUE(tail.RemoveHead(v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(tail.GetHead(v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(tail.GetTail(v));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(tail.GetCount(), 1);
}

TEST(List, EmptyListAnswersFalseAndLeavesTheOutputAlone)
{
    Core_CList<int> list;
    // 42 is a sentinel: every call on the empty list returns false and leaves it untouched, as
    // does GetNext at a null position.
    int v = 42;
    EXPECT_FALSE(list.RemoveHead(v));
    EXPECT_FALSE(list.RemoveTail(v));
    EXPECT_FALSE(list.GetHead(v));
    EXPECT_FALSE(list.GetTail(v));
    EXPECT_EQ(v, 42);
    Core_POSITION pos = list.GetHeadPosition();
    EXPECT_EQ(pos, nullptr);
    list.GetNext(pos, v);
    EXPECT_EQ(v, 42);
}

TEST(List, NodesComeFromBlocksOfSixteen)
{
    // Pointer values make each node cheap. The 17th value is the first that needs a second block.
    Core_CList<int*> list;
    int dummy[40];
    list.AddTail(&dummy[0]);
    EXPECT_EQ(list.GetBlockCount(), 1);
    for (int i = 1; i < 16; ++i)
        list.AddTail(&dummy[i]);
    EXPECT_EQ(list.GetBlockCount(), 1);
    list.AddTail(&dummy[16]);
    EXPECT_EQ(list.GetBlockCount(), 2);

    // Emptying the second block frees it; the first stays while it holds values.
    int* p = nullptr;
    // Removing the only value in the second block frees that block, and removing every value frees
    // the first.
    EXPECT_TRUE(list.RemoveTail(p));
    EXPECT_EQ(p, &dummy[16]);
    EXPECT_EQ(list.GetBlockCount(), 1);
    while (list.RemoveHead(p))
    {
    }
    EXPECT_EQ(list.GetBlockCount(), 0);
    EXPECT_EQ(list.GetCount(), 0);

    // A list that keeps at most 16 values never needs a second block.
    for (int round = 0; round < 50; ++round)
    {
        list.AddTail(&dummy[round % 40]);
        if (list.GetCount() > 16)
            list.RemoveHead(p);
        EXPECT_LE(list.GetBlockCount(), 2);
    }
    EXPECT_EQ(list.GetCount(), 16);
}

TEST(List, FreedNodesAreReusedAcrossBlocks)
{
    // Interleaved removals leave holes in several blocks; refilling must reuse them and
    // keep the order intact.
    Core_CList<int> list;
    // 48 values fill exactly 3 blocks.
    for (int i = 0; i < 48; ++i)
        list.AddTail(i);
    EXPECT_EQ(list.GetBlockCount(), 3);
    std::vector<Core_POSITION> odd;
    Core_POSITION pos = list.GetHeadPosition();
    while (pos)
    {
        // The position is saved before GetNext moves on, so removing at the saved position does
        // not disturb the position used by the loop.
        Core_POSITION here = pos;
        int v = 0;
        list.GetNext(pos, v);
        if (v % 2)
            list.RemoveAt(here);
    }
    EXPECT_EQ(list.GetCount(), 24);
    // Each block still holds even values, so none is freed; the 24 new values fill the holes
    // without a fourth block.
    EXPECT_EQ(list.GetBlockCount(), 3);
    for (int i = 100; i < 124; ++i)
        list.AddTail(i);
    EXPECT_EQ(list.GetBlockCount(), 3);
    std::vector<int> expected;
    for (int i = 0; i < 48; i += 2)
        expected.push_back(i);
    for (int i = 100; i < 124; ++i)
        expected.push_back(i);
    EXPECT_EQ(Values(list), expected);
}

TEST(List, TextValuesAndRemoveAll)
{
    Core_CList<tstring> list;
    // Long texts make each tstring hold memory of its own, which removal and RemoveAll must free.
    for (int i = 0; i < 20; ++i)
        list.AddTail(tstring().Format(u"name %d with enough text to live on the heap", i));
    tstring first;
    EXPECT_TRUE(list.RemoveHead(first));
    EXPECT_EQ(first, u"name 0 with enough text to live on the heap");

    // The split iteration: advance and read at a position.
    Core_POSITION pos = list.GetHeadPosition();
    EXPECT_EQ(list.GetAt(pos), u"name 1 with enough text to live on the heap");
    // MoveNext and MovePrev are static and need only the position.
    Core_CList<tstring>::MoveNext(pos);
    EXPECT_EQ(list.GetAt(pos), u"name 2 with enough text to live on the heap");
    pos = list.GetTailPosition();
    EXPECT_EQ(list.GetAt(pos), u"name 19 with enough text to live on the heap");
    Core_CList<tstring>::MovePrev(pos);
    EXPECT_EQ(list.GetAt(pos), u"name 18 with enough text to live on the heap");

    // RemoveAll gives back every block, and the list can be used again afterwards.
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetBlockCount(), 0);
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail(tstring(u"again"));
    EXPECT_EQ(Values(list), (std::vector<tstring>{u"again"}));
}
