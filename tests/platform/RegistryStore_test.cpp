// The settings store at scale: a file of 100,000 keys or of 100,000 values in one key, its
// sections in no particular order, loads and answers every read correctly, with one parse of
// the file and one read of it per operation however many values the operation reads.

#include "platform/RegistryStore.h"


#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t KEY_COUNT = 100000;

std::u16string Name(const char* pszPrefix, uint32_t n)
{
    char sz[32];
    snprintf(sz, sizeof sz, "%s%06u", pszPrefix, n);
    return std::u16string(sz, sz + strlen(sz));
}

// The i-th of n in an order that is neither the sorted one nor its reverse.
uint32_t Scrambled(uint32_t i, uint32_t n)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(i) * 7919u) % n);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RegistryStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* pszTemp = getenv("TMPDIR");
        std::string sTemplate = std::string(pszTemp && *pszTemp ? pszTemp : "/tmp") + "/tarvo-store-XXXXXX";
        ASSERT_NE(mkdtemp(sTemplate.data()), nullptr);
        m_sDir = sTemplate;
        setenv("TARVO_REGISTRY_DIR", m_sDir.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TARVO_REGISTRY_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_sDir, ec);
    }

    // Writes the local-machine file as an administrator's editor might leave it.
    void WriteStore(const std::string& text)
    {
        std::ofstream out(PlatReg_GetStoreFile(HKEY_LOCAL_MACHINE), std::ios::binary);
        out << text;
    }

    std::string m_sDir;
};

// A DWORD value of an open key; UINT32_MAX when it cannot be read.
uint32_t ReadDword(HKEY key, const char16_t* pszName)
{
    uint32_t nType = REG_NONE;
    uint8_t b[4] = {};
    uint32_t nSize = sizeof b;
    if (PlatReg_QueryValue(key, pszName, &nType, b, &nSize) != PLATREG_OK || nType != REG_DWORD || nSize != 4)
        return UINT32_MAX;
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// A REG_SZ value of an open key as UTF-8 (ASCII texts only); "?" when it cannot be read.
std::string ReadText(HKEY key, const char16_t* pszName)
{
    uint32_t nType = REG_NONE;
    uint8_t b[256];
    uint32_t nSize = sizeof b;
    if (PlatReg_QueryValue(key, pszName, &nType, b, &nSize) != PLATREG_OK || nType != REG_SZ || nSize < 2)
        return "?";
    std::string s;
    for (uint32_t i = 0; i + 2 < nSize; i += 2)
        s += static_cast<char>(b[i]);
    return s;
}

TEST_F(RegistryStoreTest, HundredThousandKeysLoadOnceAndEveryValueReads)
{
    // Key k<n> holds "n"=dword:n; the sections come scrambled, in upper and lower case.
    std::string text = "REGEDIT4\n\n";
    for (uint32_t i = 0; i < KEY_COUNT; ++i)
    {
        const uint32_t n = Scrambled(i, KEY_COUNT);
        char sz[96];
        snprintf(sz, sizeof sz, "[HKEY_LOCAL_MACHINE\\Software\\Bulk\\%s%06u]\n\"n\"=dword:%08x\n\n",
                 n % 2 ? "K" : "k", n, n);
        text += sz;
    }
    WriteStore(text);

    const PlatReg_Statistics before = PlatReg_GetStatistics();
    HKEY hBulk = nullptr;
    {
        // One operation that lists every key and reads every value: one read of the file.
        PlatReg_CReadScope scope;
        ASSERT_EQ(PlatReg_OpenKey(HKEY_LOCAL_MACHINE, u"Software\\Bulk", false, &hBulk), PLATREG_OK);
        uint32_t nKeys = 0;
        ASSERT_EQ(PlatReg_QueryInfo(hBulk, &nKeys, nullptr, nullptr, nullptr), PLATREG_OK);
        ASSERT_EQ(nKeys, KEY_COUNT);
        for (uint32_t n = 0; n < KEY_COUNT; ++n)
        {
            // In name order without case, each name as the file spells it.
            std::u16string sName;
            ASSERT_EQ(PlatReg_EnumKey(hBulk, n, sName), PLATREG_OK) << n;
            ASSERT_EQ(sName, Name(n % 2 ? "K" : "k", n)) << n;
            HKEY hKey = nullptr;
            const std::u16string sLower = Name("k", n);
            ASSERT_EQ(PlatReg_OpenKey(hBulk, sLower.c_str(), false, &hKey), PLATREG_OK) << n;
            EXPECT_EQ(ReadDword(hKey, u"N"), n);
            PlatReg_CloseKey(hKey);
        }
        std::u16string sName;
        EXPECT_EQ(PlatReg_EnumKey(hBulk, KEY_COUNT, sName), PLATREG_NO_MORE_ITEMS);
        HKEY hNone = nullptr;
        EXPECT_EQ(PlatReg_OpenKey(hBulk, u"k100000", false, &hNone), PLATREG_NOT_FOUND);
    }
    const PlatReg_Statistics after = PlatReg_GetStatistics();
    EXPECT_EQ(after.nParses - before.nParses, 1u);
    EXPECT_EQ(after.nFileReads - before.nFileReads, 1u);

    // A change still reaches the file and the next reader, in its place in the order.
    HKEY hKey = nullptr;
    ASSERT_EQ(PlatReg_OpenKey(hBulk, u"K050000", false, &hKey), PLATREG_OK);
    const uint8_t seven[4] = {7, 0, 0, 0};
    ASSERT_EQ(PlatReg_SetValue(hKey, u"n", REG_DWORD, seven, 4), PLATREG_OK);
    EXPECT_EQ(ReadDword(hKey, u"n"), 7u);
    PlatReg_CloseKey(hKey);
    ASSERT_EQ(PlatReg_DeleteTree(hBulk, u"k000002"), PLATREG_OK);
    std::u16string sThird;
    EXPECT_EQ(PlatReg_EnumKey(hBulk, 2, sThird), PLATREG_OK);
    EXPECT_EQ(sThird, u"K000003");
    PlatReg_CloseKey(hBulk);
    const std::string file = ReadFile(PlatReg_GetStoreFile(HKEY_LOCAL_MACHINE));
    EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\Software\\Bulk\\k050000]\n\"n\"=dword:00000007\n"), std::string::npos);
    EXPECT_EQ(file.find("k000002"), std::string::npos);
    // Written back in name order: the file of the next start is already sorted.
    EXPECT_LT(file.find("k000000]"), file.find("K000001]"));
    EXPECT_LT(file.find("K099999]"), std::string::npos);
}

TEST_F(RegistryStoreTest, HundredThousandValuesInOneKeyReadInOneOperation)
{
    std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Velmor\\GUI]\n";
    for (uint32_t i = 0; i < KEY_COUNT; ++i)
    {
        const uint32_t n = Scrambled(i, KEY_COUNT);
        char sz[64];
        snprintf(sz, sizeof sz, "\"v%06u\"=\"text %u\"\n", n, n);
        text += sz;
    }
    // A later line of the same name (in other case) replaces the value in its first place.
    text += "\"V000000\"=\"replaced\"\n";
    WriteStore(text);

    const PlatReg_Statistics before = PlatReg_GetStatistics();
    HKEY hKey = nullptr;
    {
        PlatReg_CReadScope scope;
        ASSERT_EQ(PlatReg_OpenKey(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\GUI", false, &hKey), PLATREG_OK);
        uint32_t nValues = 0;
        ASSERT_EQ(PlatReg_QueryInfo(hKey, nullptr, nullptr, &nValues, nullptr), PLATREG_OK);
        EXPECT_EQ(nValues, KEY_COUNT);
        for (uint32_t i = 0; i < KEY_COUNT; ++i)
        {
            const std::u16string sName = Name("V", i);
            ASSERT_EQ(ReadText(hKey, sName.c_str()), i == 0 ? std::string("replaced") : "text " + std::to_string(i))
                << i;
        }
        // Values keep the order of their first write.
        std::u16string sName;
        ASSERT_EQ(PlatReg_EnumValue(hKey, 0, sName), PLATREG_OK);
        EXPECT_EQ(sName, u"v000000");
        ASSERT_EQ(PlatReg_EnumValue(hKey, 1, sName), PLATREG_OK);
        EXPECT_EQ(sName, Name("v", Scrambled(1, KEY_COUNT)));
    }
    const PlatReg_Statistics after = PlatReg_GetStatistics();
    EXPECT_EQ(after.nParses - before.nParses, 1u);
    EXPECT_EQ(after.nFileReads - before.nFileReads, 1u);

    // Deleting one value keeps the others found by name, in their order.
    ASSERT_EQ(PlatReg_DeleteValue(hKey, u"V000000"), PLATREG_OK);
    EXPECT_EQ(ReadText(hKey, u"v000000"), "?");
    EXPECT_EQ(ReadText(hKey, u"v099999"), "text 99999");
    std::u16string sName;
    ASSERT_EQ(PlatReg_EnumValue(hKey, 0, sName), PLATREG_OK);
    EXPECT_EQ(sName, Name("v", Scrambled(1, KEY_COUNT)));
    PlatReg_CloseKey(hKey);
}

TEST_F(RegistryStoreTest, OnlyAReadScopeKeepsOneViewOfAFileAnotherWriterChanges)
{
    WriteStore("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Velmor\\GUI]\n\"a\"=dword:00000001\n");
    HKEY hKey = nullptr;
    ASSERT_EQ(PlatReg_OpenKey(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\GUI", false, &hKey), PLATREG_OK);
    EXPECT_EQ(ReadDword(hKey, u"a"), 1u);
    {
        PlatReg_CReadScope scope;
        EXPECT_EQ(ReadDword(hKey, u"a"), 1u);
        // Another process rewrites the file in place, same size: one operation keeps one view.
        WriteStore("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Velmor\\GUI]\n\"a\"=dword:00000002\n");
        EXPECT_EQ(ReadDword(hKey, u"a"), 1u);
        {
            PlatReg_CReadScope inner; // nested: still the same operation
            EXPECT_EQ(ReadDword(hKey, u"a"), 1u);
        }
        EXPECT_EQ(ReadDword(hKey, u"a"), 1u);
    }
    // Outside any scope every read looks at the file again.
    EXPECT_EQ(ReadDword(hKey, u"a"), 2u);
    PlatReg_CloseKey(hKey);
}

} // namespace
