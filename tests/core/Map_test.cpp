/*
 * Exercises the hash map template and its case-insensitive string-key variant: the hash values
 * keys get, bucket counts that round up and double, lookup, removal, duplicates and copies. Each
 * map is walked through opaque positions, from the start position until the position comes back
 * null. The two KeysInOrder helpers turn that walk into a vector, so tests can pin the iteration
 * order, which is newest first. Positions returned by Set stay usable after the map grows. A copy
 * rebuilds its entries in the source's iteration order, so a copy iterates in reverse.
 */
#include "core/Map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/NetAddress.h"
#include "core/TString.h"
#include "core/VarValue.h"

namespace
{
// GetNextAssoc fills the key and value and moves pos on. The loop ends when pos comes back null.
template <class K, class V> std::vector<K> KeysInOrder(const Core_CMap<K, V>& map)
{
    std::vector<K> keys;
    Core_POSITION pos = map.GetStartPosition();
    while (pos)
    {
        K k{};
        V v{};
        map.GetNextAssoc(pos, k, v);
        keys.push_back(k);
    }
    return keys;
}

template <class V> std::vector<std::u16string> KeysInOrder(const Core_CCIStringMap<V>& map)
{
    std::vector<std::u16string> keys;
    Core_POSITION pos = map.GetStartPosition();
    while (pos)
    {
        const char16_t* k = nullptr;
        // GetNextKey gives a pointer to the stored key, which is copied into the vector at once.
        map.GetNextKey(pos, k);
        keys.push_back(k);
    }
    return keys;
}

using IntMap = Core_CMap<int, int>;
using TextMap = Core_CMap<tstring, int>;
using CIMap = Core_CCIStringMap<int>;
} // namespace

TEST(MapHash, VectorsOfTheCrcWalk)
{
    EXPECT_EQ(Core_HashBytes("123456789", 9), 0x340BC6D9u);
    // The map's static HashBytes gives the same value as Core_HashBytes.
    EXPECT_EQ(IntMap::HashBytes("123456789", 9), 0x340BC6D9u);
    // Case-insensitive: abc, ABC and aBc hash alike, equal to the byte walk over "ABC".
    EXPECT_EQ(CIMap::HashKey(u"abc"), 0x5C7CFCB7u);
    // The case-insensitive hash matches the byte walk over the upper-case letters, so lower-case
    // a-z are folded to upper case, one byte per unit.
    EXPECT_EQ(CIMap::HashKey(u"ABC"), 0x5C7CFCB7u);
    EXPECT_EQ(CIMap::HashKey(u"aBc"), 0x5C7CFCB7u);
    EXPECT_EQ(Core_HashBytes("ABC", 3), 0x5C7CFCB7u);
    EXPECT_EQ(CIMap::HashKey(u""), 0xFFFFFFFFu);
    // Only a-z fold; a unit above 0xFF enters with its low byte only.
    EXPECT_NE(CIMap::HashKey(u"\u00E4"), CIMap::HashKey(u"\u00C4"));
    // Only the low byte of U+0141 is hashed, which is 0x41, the same as 'A'.
    EXPECT_EQ(CIMap::HashKey(u"\u0141"), CIMap::HashKey(u"A"));
    int n = -1;
    // The optional out-parameter receives the key length, here 4.
    CIMap::HashKey(u"four", &n);
    EXPECT_EQ(n, 4);
}

TEST(MapHash, KeyHashesByType)
{
    // A tstring hashes over its UTF-16 units as little-endian bytes, so "ab" is hashed as a\0b\0.
    EXPECT_EQ(TextMap::HashKey(tstring(u"ab")), Core_HashBytes("a\0b\0", 4));
    EXPECT_EQ((Core_CMap<int, int>::HashKey(-5)), 0xFFFFFFFBu);
    EXPECT_EQ((Core_CMap<uint32_t, int>::HashKey(0x80000001u)), 0x80000001u);
    EXPECT_EQ((Core_CMap<short, int>::HashKey(-1)), 0xFFFFFFFFu);          // sign-extended
    EXPECT_EQ((Core_CMap<unsigned short, int>::HashKey(0xFFFF)), 0xFFFFu); // zero-extended
    EXPECT_EQ((Core_CMap<signed char, int>::HashKey(-2)), 0xFFFFFFFEu);
    EXPECT_EQ((Core_CMap<unsigned char, int>::HashKey(0xFE)), 0xFEu);
    // 64-bit keys fold to 32 bits by XOR of the halves: 1 ^ 1 = 0, and 0x12345678 ^ 0 =
    // 0x12345678.
    EXPECT_EQ((Core_CMap<uint64_t, int>::HashKey(0x0000000100000001ull)), 0u); // low XOR high
    EXPECT_EQ((Core_CMap<int64_t, int>::HashKey(0x1234567800000000ll)), 0x12345678u);
    // Values hash with their own hash; equal texts hash alike whoever owns them.
    const char16_t text[] = u"key";
    // One value does not own its text and the other does. Equal text still hashes alike.
    EXPECT_EQ((Core_CMap<Core_CVarValue, int>::HashKey(Core_CVarValue(text, false))),
              (Core_CMap<Core_CVarValue, int>::HashKey(Core_CVarValue(u"key"))));
    // Addresses hash to their 32-bit value.
    Core_CIPAddress addr;
    addr.SetAddress(0xC0A80001u);
    EXPECT_EQ((Core_CMap<Core_CIPAddress, int>::HashKey(addr)), 0xC0A80001u);
}

TEST(Map, BucketCountsRoundUpAndDoubleAsTheMapFills)
{
    const struct
    {
        uint32_t requested, expected;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {1000, 1024}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(IntMap(c.requested).GetBucketCount(), c.expected) << c.requested;
        EXPECT_EQ(CIMap(c.requested).GetBucketCount(), c.expected) << c.requested;
    }

    IntMap map(4);
    for (int i = 1; i <= 3; ++i)
        map.Set(i, i * 10);
    EXPECT_EQ(map.GetBucketCount(), 4u);
    // Growth happens when the count reaches the bucket count: the fourth entry doubles 4 buckets
    // to 8, and the eighth doubles 8 to 16.
    map.Set(4, 40);
    EXPECT_EQ(map.GetBucketCount(), 8u);
    for (int i = 1; i <= 4; ++i)
    {
        int v = 0;
        EXPECT_TRUE(map.Lookup(i, v));
        EXPECT_EQ(v, i * 10);
    }
    for (int i = 5; i <= 8; ++i)
        map.Set(i, i);
    EXPECT_EQ(map.GetBucketCount(), 16u);
}

TEST(Map, IterationIsNewestFirstAndReplacingKeepsThePlace)
{
    TextMap map(4);
    map.Set(u"one", 1);
    map.Set(u"two", 2);
    map.Set(u"three", 3);
    // Setting an existing key replaces its value. The count stays 3 and "two" keeps its place
    // between the others.
    map.Set(u"two", 22); // replaced in place
    EXPECT_EQ(map.GetCount(), 3);
    EXPECT_EQ(KeysInOrder(map), (std::vector<tstring>{u"three", u"two", u"one"}));
    int v = 0;
    EXPECT_TRUE(map.Lookup(u"two", v));
    EXPECT_EQ(v, 22);

    // Growth keeps the order and the positions.
    Core_CMap<int, int> big(4);
    std::vector<Core_POSITION> positions;
    for (int i = 0; i < 100; ++i)
        positions.push_back(big.Set(i, i * 3));
    std::vector<int> expected;
    for (int i = 99; i >= 0; --i)
        expected.push_back(i);
    EXPECT_EQ(KeysInOrder(big), expected);
    for (int i = 0; i < 100; ++i)
    {
        // Positions returned by Set still reach the right entry after the map has grown several
        // times.
        EXPECT_EQ(IntMap::GetKeyAt(positions[i]), i);
        EXPECT_EQ(*IntMap::GetValueAt(positions[i]), i * 3);
    }
}

TEST(Map, LookupRemoveAndEmptying)
{
    IntMap map(4);
    int v = 77;
    EXPECT_FALSE(map.Lookup(1, v));
    // A failed Lookup leaves the output variable untouched.
    EXPECT_EQ(v, 77); // untouched when absent
    map.Set(1, 10);
    EXPECT_TRUE(map.Contains(1));
    EXPECT_FALSE(map.Remove(2));
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_TRUE(map.Remove(1));
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    map.Set(3, 30);
    EXPECT_TRUE(map.Lookup(3, v));
    EXPECT_EQ(v, 30);

    // Keys that share a bucket (they differ only above the bucket bits) stay apart.
    IntMap chain(4);
    // With four buckets, an int key hashes to itself and these keys all share the low bits. They
    // land in one chain, and removing the middle key must leave the others reachable.
    for (int k : {0, 64, 128, 192})
        chain.Set(k, k + 1);
    EXPECT_TRUE(chain.Remove(64));
    for (int k : {0, 128, 192})
    {
        EXPECT_TRUE(chain.Lookup(k, v));
        EXPECT_EQ(v, k + 1);
    }
    EXPECT_FALSE(chain.Contains(64));
    EXPECT_EQ(KeysInOrder(chain), (std::vector<int>{192, 128, 0}));

    const uint32_t nBuckets = chain.GetBucketCount();
    chain.RemoveAll();
    EXPECT_EQ(chain.GetCount(), 0);
    // RemoveAll empties the map but keeps the grown bucket count.
    EXPECT_EQ(chain.GetBucketCount(), nBuckets);
    Core_POSITION pos = chain.GetStartPosition();
    EXPECT_EQ(pos, nullptr);
    v = -1;
    chain.GetNext(pos, v); // a null position stays null and writes nothing
    EXPECT_EQ(pos, nullptr);
    EXPECT_EQ(v, -1);
}

TEST(Map, DuplicatesAndCopiesIterateReversed)
{
    IntMap map(4);
    map.Set(1, 10);
    map.Set(1, 11, true);
    map.Set(2, 20);
    EXPECT_EQ(map.GetCount(), 3);

    IntMap copy(map);
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.GetBucketCount(), map.GetBucketCount());
    // The duplicate added with Set(..., true) counts as a third entry. The copy reinserts entries
    // in iteration order 2, 1, 1, and newest-first iteration turns that into 1, 1, 2.
    EXPECT_EQ(KeysInOrder(map), (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(KeysInOrder(copy), (std::vector<int>{1, 1, 2}));

    copy = copy; // self-assignment keeps the entries
    EXPECT_EQ(copy.GetCount(), 3);
}

TEST(Map, AddressKeys)
{
    Core_CMap<Core_CIPAddress, int> map(4);
    Core_CIPAddress a, b;
    a.SetAddress(0x0A000001u);
    b.SetAddress(0x0A000002u);
    map.Set(a, 1);
    map.Set(b, 2);
    int v = 0;
    EXPECT_TRUE(map.Lookup(b, v));
    EXPECT_EQ(v, 2);
}

TEST(Map, VariantValuesOwnTheirTextAfterLookup)
{
    // A looked-up text must outlive changes to the entry it came from.
    Core_CCIStringMap<Core_CVarValue> map(4);
    map.Set(u"name", Core_CVarValue(u"first"));
    Core_CVarValue out;
    ASSERT_TRUE(map.Lookup(u"NAME", out));
    // The looked-up value must still read "first" after its entry is replaced and removed, so it
    // cannot point into the map.
    map.Set(u"name", Core_CVarValue(u"a much longer replacement text"));
    map.Remove(u"name");
    EXPECT_EQ(out.GetType(), CORE_VARTYPE_TEXT);
    EXPECT_EQ(std::u16string(out.GetText()), u"first");

    Core_CMap<Core_CVarValue, Core_CVarValue> byValue(4);
    {
        tstring key(u"k");
        // The key's tstring is destroyed at the end of this block, so the lookup below only
        // succeeds if the map holds its own copy of the text.
        byValue.Set(Core_CVarValue(key), Core_CVarValue(tstring(u"v")));
    }
    Core_CVarValue v;
    EXPECT_TRUE(byValue.Lookup(Core_CVarValue(u"k"), v));
    EXPECT_EQ(std::u16string(v.GetText()), u"v");
}

TEST(CIStringMap, KeysCompareWithoutCaseAndKeepTheirFirstLetters)
{
    CIMap map(4);
    map.Set(u"Name", 1);
    // A key that differs only in case replaces the value, while the stored key keeps its first
    // spelling, "Name".
    map.Set(u"NAME", 2);
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(KeysInOrder(map), (std::vector<std::u16string>{u"Name"}));
    int v = 0;
    EXPECT_TRUE(map.Lookup(u"nAmE", v));
    EXPECT_EQ(v, 2);
    // Only ASCII letters fold.
    map.Set(u"\u00C4", 3);
    EXPECT_FALSE(map.Contains(u"\u00E4"));
    // A null key is refused.
    EXPECT_EQ(map.Set(static_cast<const char16_t*>(nullptr), 9), nullptr);
    EXPECT_FALSE(map.Lookup(nullptr, v));
    EXPECT_FALSE(map.Remove(nullptr));
}

TEST(CIStringMap, EmptyKeyIsAKeyLikeAnyOther)
{
    CIMap map(4);
    map.Set(u"", 5);
    map.Set(u"x", 6);
    int v = 0;
    EXPECT_TRUE(map.Lookup(u"", v));
    EXPECT_EQ(v, 5);
    // The copy is independent: removing the empty key from the original leaves it in the copy.
    CIMap copy(map);
    EXPECT_TRUE(copy.Lookup(u"", v));
    EXPECT_TRUE(map.Remove(u""));
    EXPECT_FALSE(map.Contains(u""));
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_TRUE(copy.Contains(u""));
}

TEST(CIStringMap, DuplicatesAreVisitedWithGetNextSame)
{
    Core_CCIStringMap<int> map(4);
    map.Set(u"button", 1, true);
    map.Set(u"other", 9);
    map.Set(u"BUTTON", 2, true);
    // Ten more keys make the map grow past its 4 buckets, and both duplicates must survive the
    // move.
    for (int i = 0; i < 10; ++i) // growth must not lose any of them
        map.Set(tstring().FromLong(i).c_str(), i);
    EXPECT_EQ(map.GetCount(), 13);

    Core_POSITION pos = nullptr;
    ASSERT_TRUE(map.Find(u"Button", pos));
    std::vector<int> seen;
    while (pos)
    {
        int v = 0;
        // GetNextSame visits only entries under the same key as the one Find started at. Their
        // order is not pinned, so the test checks the sum of the values.
        map.GetNextSame(pos, v);
        seen.push_back(v);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0] + seen[1], 3);

    // A copy keeps every entry of a key.
    Core_CCIStringMap<int> copy(map);
    EXPECT_EQ(copy.GetCount(), 13);
}

TEST(CIStringMap, FindOrAddFindValueAndIteration)
{
    Core_CCIStringMap<tstring> map(4);
    // FindOrAdd inserts a default value when the key is missing. Called again with the key in
    // another case, it returns the same position.
    Core_POSITION pos = map.FindOrAdd(u"a");
    ASSERT_NE(pos, nullptr);
    EXPECT_TRUE(map.GetValueAt(pos)->empty());
    *map.GetValueAt(pos) = u"alpha";
    EXPECT_EQ(map.FindOrAdd(u"A"), pos);
    tstring* pValue = nullptr;
    // FindValue gives a pointer into the stored entry, which shows the value written through
    // GetValueAt.
    ASSERT_TRUE(map.FindValue(u"A", pValue));
    EXPECT_EQ(*pValue, u"alpha");

    map.Set(u"b", tstring(u"beta"));
    pos = map.GetStartPosition();
    const char16_t* key = nullptr;
    tstring value;
    // Newest first: "b" comes before "a", and pos is null after the second step.
    map.GetNextAssoc(pos, key, value);
    EXPECT_EQ(std::u16string(key), u"b");
    EXPECT_EQ(value, u"beta");
    map.GetNext(pos, value);
    EXPECT_EQ(value, u"alpha");
    EXPECT_EQ(pos, nullptr);
    EXPECT_FALSE(map.IsEmpty());
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetBucketCount(), 4u);
}

TEST(CIStringMap, ManyKeysStayFindableAndRemovable)
{
    Core_CCIStringMap<int> map(4);
    for (int i = 0; i < 2000; ++i)
        map.Set(tstring().Format(u"Key%d", i).c_str(), i);
    EXPECT_EQ(map.GetCount(), 2000);
    // Growth doubles whenever the count reaches the bucket count, so 2000 keys end with more than
    // 2000 buckets.
    EXPECT_GT(map.GetBucketCount(), 2000u);
    for (int i = 0; i < 2000; i += 2)
        EXPECT_TRUE(map.Remove(tstring().Format(u"KEY%d", i).c_str()));
    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ(map.Contains(tstring().Format(u"key%d", i).c_str()), i % 2 == 1) << i;
    EXPECT_EQ(map.GetCount(), 1000);
}
