/*
 * Tests a registry that keeps each root key as a REGEDIT4 text file in the directory named by
 * TARVO_REGISTRY_DIR. The fixture points that variable at a fresh temporary directory for every
 * test and deletes it afterwards. Tests drive the store through Core_CRegistryKey, the Core_Reg*
 * functions and the lower PlatReg_* calls. They then check results, the raw file text and
 * permissions. Coverage spans value round trips and conversions, case-insensitive names,
 * enumeration order, copy, move and delete, hand-edited and hostile files, depth limits,
 * concurrent writers from two processes, crash atomicity, and the standalone rewrite used by
 * checking tools.
 */
#include "core/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestTempDir.h"

namespace
{

// Walks the list from its head, with GetNext yielding each element and advancing pos until it
// becomes null, so tests can compare names in list order against a vector literal.
std::vector<std::u16string> Names(Core_CList<tstring>& list)
{
    std::vector<std::u16string> out;
    for (Core_POSITION pos = list.GetHeadPosition(); pos;)
    {
        tstring s;
        list.GetNext(pos, s);
        out.push_back(s);
    }
    return out;
}

class RegistryTest : public ::testing::Test
{
protected:
    // The store directory is only named here, not created, so a test can check whether an
    // operation creates it. Overwriting the variable gives each test its own store; a failed
    // ASSERT here aborts the test before it runs.
    void SetUp() override
    {
        std::string templ = Test_MakeTempDir("tarvo-reg-XXXXXX");
        ASSERT_FALSE(templ.empty());
        m_dir = templ;
        m_store = m_dir + "/store";
        setenv("TARVO_REGISTRY_DIR", m_store.c_str(), 1);
    }
    // The variable is unset before the directory is removed. The error_code overload keeps a
    // removal failure from throwing during teardown.
    void TearDown() override
    {
        unsetenv("TARVO_REGISTRY_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string CuFile() const { return m_store + "/HKEY_CURRENT_USER.reg"; }
    // Binary mode keeps CRLF line ends and raw bytes exactly as given. The temporary stream is
    // flushed and closed at the end of the statement, before any read of the file.
    void WriteCuFile(const std::string& text)
    {
        std::filesystem::create_directories(m_store);
        std::ofstream(CuFile(), std::ios::binary) << text;
    }

    std::string m_dir;
    std::string m_store;
};

// Writes a string, a DWORD, binary bytes and a string holding quotes, a backslash and non-ASCII
// text. It reads them back, then checks how each appears in the file and what permissions the file
// and directory get.
TEST_F(RegistryTest, ValuesRoundTripInAReadableFileOnlyTheOwnerCanRead)
{
    Core_CRegistryKey key(HKEY_CURRENT_USER, u"Software\\Tarvo\\GUI", true);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(key.WriteString(u"LastIP", u"192.168.1.7"), CORE_RESULT_OK);
    EXPECT_EQ(key.WriteDWORD(u"BrowseCount", 42), CORE_RESULT_OK);
    // The bytes include 0x00 and 0xFF so both ends of the byte range pass through the hex
    // encoding.
    const uint8_t bin[] = {0, 1, 0xFE, 0xFF};
    EXPECT_EQ(Core_RegWriteBinary(key.GetHandle(), u"Blob", bin, sizeof bin), CORE_RESULT_OK);
    EXPECT_EQ(key.WriteString(u"Quote", u"say \"hi\" \\ bye \u00e9\U0001F600"), CORE_RESULT_OK);

    tstring s;
    uint32_t v = 0;
    // Path and value name differ in case from what was written, and the lookup still finds the
    // value.
    EXPECT_EQ(Core_RegReadStringAt(HKEY_CURRENT_USER, u"software\\TARVO\\gui", u"lastip", s), CORE_RESULT_OK);
    EXPECT_EQ(s, u"192.168.1.7");
    EXPECT_EQ(key.ReadDWORD(u"BrowseCount", v, 0), CORE_RESULT_OK);
    EXPECT_EQ(v, 42u);
    uint8_t buf[8];
    // size goes in as the buffer capacity (8) and comes out as the stored length (4).
    uint32_t size = sizeof buf;
    EXPECT_EQ(Core_RegReadBinary(key.GetHandle(), u"Blob", buf, size), CORE_RESULT_OK);
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(0, memcmp(buf, bin, 4));
    EXPECT_EQ(key.ReadString(u"Quote", s), CORE_RESULT_OK);
    EXPECT_EQ(s, u"say \"hi\" \\ bye \u00e9\U0001F600");

    std::string text = Test_ReadFile(CuFile());
    // rfind with start 0 tests only for the header at the very beginning of the file.
    EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u) << text;
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Tarvo\\GUI]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"LastIP\"=\"192.168.1.7\"\n"), std::string::npos) << text;
    // 42 is written as eight lowercase hex digits, 0000002a.
    EXPECT_NE(text.find("\"BrowseCount\"=dword:0000002a\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Blob\"=hex:00,01,fe,ff\n"), std::string::npos) << text;
    // In the file, quotes and backslashes are escaped with a backslash, while non-ASCII characters
    // are stored as raw UTF-8 bytes rather than escapes.
    EXPECT_NE(text.find("\"Quote\"=\"say \\\"hi\\\" \\\\ bye \xC3\xA9\xF0\x9F\x98\x80\"\n"),
              std::string::npos)
        << text;

    struct stat st;
    ASSERT_EQ(stat(CuFile().c_str(), &st), 0);
    // Only the owner's read and write bits may be set on the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(m_store.c_str(), &st), 0);
    // For the directory, only the group and other bits are checked, and all must be clear.
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

// Each text here cannot be a plain quoted line: it holds a newline and tab, a lone surrogate, or
// nothing at all. Each must still come back as the exact UTF-16 units plus a terminator.
TEST_F(RegistryTest, TextsThatAreNotPlainLinesKeepTheirExactUnits)
{
    Core_CRegistryKey key(HKEY_CURRENT_USER, u"K", true);
    const std::u16string odd[] = {
        u"line1\nline2\ttab",
        std::u16string(u"lone \xD800 surrogate"),
        u"",
    };
    for (const auto& t : odd)
    {
        ASSERT_EQ(key.WriteString(u"v", t.c_str()), CORE_RESULT_OK);
        std::vector<uint8_t> want;
        // Builds the expected bytes as UTF-16 little-endian, low byte first. The empty string
        // therefore expects just the two terminator bytes.
        for (char16_t c : t)
        {
            want.push_back(static_cast<uint8_t>(c));
            want.push_back(static_cast<uint8_t>(c >> 8));
        }
        want.push_back(0);
        want.push_back(0);
        // Eight spare bytes mean a longer stored value shows up as a size mismatch instead of a
        // too-small-buffer failure.
        std::vector<uint8_t> got(want.size() + 8);
        uint32_t size = static_cast<uint32_t>(got.size());
        ASSERT_EQ(Core_RegReadBinary(key.GetHandle(), u"v", got.data(), size), CORE_RESULT_OK);
        got.resize(size);
        EXPECT_EQ(got, want);
        std::string text = Test_ReadFile(CuFile());
        // Each WriteString replaces the previous value, so the file always holds one value on one
        // line, whatever the text contains.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5)
            << text; // header, blank, section, value, blank
    }
}

// Table of texts read back as DWORDs. Leading blanks are skipped and trailing junk ends the
// number, so "12x" gives 12. "-1" gives 0xFFFFFFFF, and anything above 32 bits gives 0xFFFFFFFF.
// Texts with no digits are conversion errors.
TEST_F(RegistryTest, DwordReadsOfTextsAndOtherTypes)
{
    Core_CRegistryKey key(HKEY_CURRENT_USER, u"Conv", true);
    struct Case
    {
        const char16_t* text;
        // noDefault is the result expected when no default is passed; value is the number expected
        // when that result is OK.
        CORE_RESULT noDefault;
        uint32_t value;
    } cases[] = {
        {u"42", CORE_RESULT_OK, 42},
        {u" 42", CORE_RESULT_OK, 42},
        {u"0", CORE_RESULT_OK, 0},
        {u"12x", CORE_RESULT_OK, 12},
        {u"+7", CORE_RESULT_OK, 7},
        {u"-1", CORE_RESULT_OK, 0xFFFFFFFFu},
        {u"4294967295", CORE_RESULT_OK, 0xFFFFFFFFu},
        {u"4294967296", CORE_RESULT_OK, 0xFFFFFFFFu},
        {u"18446744073709551617", CORE_RESULT_OK, 0xFFFFFFFFu},
        {u"x", CORE_RESULT_CONVERSION_ERROR, 0},
        {u"", CORE_RESULT_CONVERSION_ERROR, 0},
        {u"-", CORE_RESULT_CONVERSION_ERROR, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(tstring(c.text).ToUTF8());
        ASSERT_EQ(key.WriteString(u"n", c.text), CORE_RESULT_OK);
        // The sentinel 12345 shows whether a failing read leaves the output untouched.
        uint32_t v = 12345;
        EXPECT_EQ(Core_RegReadDWORD(key.GetHandle(), u"n", v), c.noDefault);
        if (c.noDefault == CORE_RESULT_OK)
            EXPECT_EQ(v, c.value);
        else
            EXPECT_EQ(v, 12345u);
        // With a default passed, every case returns OK, and the failing ones yield 99.
        uint32_t def = 99;
        EXPECT_EQ(Core_RegReadDWORD(key.GetHandle(), u"n", v, &def), CORE_RESULT_OK);
        EXPECT_EQ(v, c.noDefault == CORE_RESULT_OK ? c.value : 99u);
    }

    // Read as big-endian, the bytes 00 00 01 00 form 0x00000100, which is 256.
    const uint8_t be[] = {0, 0, 1, 0};
    ASSERT_EQ(PlatReg_SetValue(key.GetHandle(), u"be", REG_DWORD_BIG_ENDIAN, be, 4), PLATREG_OK);
    uint32_t v = 0;
    EXPECT_EQ(Core_RegReadDWORD(key.GetHandle(), u"be", v), CORE_RESULT_OK);
    EXPECT_EQ(v, 256u);
    tstring s;
    // String reads of either DWORD type format the number in decimal.
    EXPECT_EQ(key.ReadString(u"be", s), CORE_RESULT_OK);
    EXPECT_EQ(s, u"256");
    ASSERT_EQ(key.WriteDWORD(u"d", 7), CORE_RESULT_OK);
    EXPECT_EQ(key.ReadString(u"d", s), CORE_RESULT_OK);
    EXPECT_EQ(s, u"7");

    // The same four bytes stored as binary convert neither to a DWORD nor to a string, but a
    // string default still turns the failure into OK.
    ASSERT_EQ(Core_RegWriteBinary(key.GetHandle(), u"b", be, 4), CORE_RESULT_OK);
    EXPECT_EQ(Core_RegReadDWORD(key.GetHandle(), u"b", v), CORE_RESULT_CONVERSION_ERROR);
    EXPECT_EQ(key.ReadString(u"b", s), CORE_RESULT_CONVERSION_ERROR);
    EXPECT_EQ(key.ReadString(u"b", s, u"dflt"), CORE_RESULT_OK);
    EXPECT_EQ(s, u"dflt");
}

TEST_F(RegistryTest, MissingValuesKeysAndNullArguments)
{
    // Sentinels 5 and "unchanged" show which failures leave the outputs alone.
    uint32_t v = 5;
    const uint32_t def = 77;
    tstring s = u"unchanged";
    // A null handle reports DOES_NOT_EXIST, not INVALID_ARG, so a default can cover it, as the
    // next call shows.
    EXPECT_EQ(Core_RegReadDWORD(nullptr, u"x", v), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(Core_RegReadDWORD(nullptr, u"x", v, &def), CORE_RESULT_OK);
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(Core_RegReadStringAt(HKEY_CURRENT_USER, u"No\\Such", u"x", s), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(s, u"unchanged");
    EXPECT_EQ(Core_RegReadStringAt(HKEY_CURRENT_USER, u"No\\Such", u"x", s, u"d"), CORE_RESULT_OK);
    EXPECT_EQ(s, u"d");
    // A null subkey path is INVALID_ARG even though a default is given: defaults cover only
    // missing data.
    EXPECT_EQ(Core_RegReadDWORDAt(HKEY_CURRENT_USER, nullptr, u"x", v, &def), CORE_RESULT_INVALID_ARG);
    uint32_t size = 10;
    // On an invalid argument, the size is reset from 10 to 0.
    EXPECT_EQ(Core_RegReadBinaryAt(nullptr, u"A", u"x", nullptr, size), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(size, 0u);

    // Writing by path never creates the key.
    EXPECT_EQ(Core_RegWriteDWORDAt(HKEY_CURRENT_USER, u"No\\Such", u"x", 1), CORE_RESULT_DOES_NOT_EXIST);
    // Not even the parent "No" was created by the failed write.
    EXPECT_EQ(Core_RegKeyExists(HKEY_CURRENT_USER, u"No"), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(Core_RegWriteString(nullptr, u"x", u"t"), CORE_RESULT_INVALID_ARG);

    Core_CRegistryKey key(HKEY_CURRENT_USER, u"A", true);
    EXPECT_EQ(key.WriteString(u"x", nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_RegWriteBinary(key.GetHandle(), u"x", nullptr, 3), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_RegReadDWORD(key.GetHandle(), u"x", v), CORE_RESULT_DOES_NOT_EXIST);
    // Deleting a value that does not exist reports UNKNOWN_ERROR.
    EXPECT_EQ(key.DeleteValue(u"x"), CORE_RESULT_UNKNOWN_ERROR);

    // Too small a buffer reports the size needed.
    const uint8_t bin[10] = {};
    ASSERT_EQ(Core_RegWriteBinaryAt(HKEY_CURRENT_USER, u"A", u"bin", bin, 10), CORE_RESULT_OK);
    uint8_t small[4];
    size = sizeof small;
    // The result is the same DOES_NOT_EXIST a missing value gives; only the size, 10 here, carries
    // the needed length.
    EXPECT_EQ(Core_RegReadBinary(key.GetHandle(), u"bin", small, size), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(size, 10u);

    // A default-constructed key is closed, so each operation reports NOT_OPEN. A failed Open
    // without create leaves it closed.
    Core_CRegistryKey closed;
    EXPECT_EQ(closed.Close(), CORE_RESULT_NOT_OPEN);
    EXPECT_EQ(closed.DeleteValue(u"x"), CORE_RESULT_NOT_OPEN);
    EXPECT_EQ(closed.Rename(u"x"), CORE_RESULT_NOT_OPEN);
    EXPECT_EQ(closed.Open(HKEY_CURRENT_USER, u"Missing", false), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_FALSE(closed.IsOpen());
}

TEST_F(RegistryTest, WriteStringWithShorterLengthStoresATerminatedPrefix)
{
    Core_CRegistryKey key(HKEY_CURRENT_USER, u"K", true);
    // A length of 2 stores the first two units and appends a terminator: 'a', 'b', 0 as UTF-16,
    // six bytes in all.
    ASSERT_EQ(key.WriteString(u"v", u"abcdef", 2), CORE_RESULT_OK);
    uint8_t buf[32];
    uint32_t size = sizeof buf;
    ASSERT_EQ(Core_RegReadBinary(key.GetHandle(), u"v", buf, size), CORE_RESULT_OK);
    const uint8_t want[] = {'a', 0, 'b', 0, 0, 0};
    ASSERT_EQ(size, sizeof want);
    EXPECT_EQ(0, memcmp(buf, want, sizeof want));
    tstring s;
    EXPECT_EQ(key.ReadString(u"v", s), CORE_RESULT_OK);
    EXPECT_EQ(s, u"ab");
    // A negative length such as -2 is refused.
    EXPECT_EQ(key.WriteString(u"v", u"abc", -2), CORE_RESULT_INVALID_ARG);
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndEnumerateInAFixedOrder)
{
    // Subkeys are created in an order that is not sorted, so the enumeration below shows the store
    // imposes its own order.
    Core_CRegistryKey top(HKEY_CURRENT_USER, u"Top", true);
    for (const char16_t* n : {u"delta", u"Alpha", u"charlie", u"Echo", u"bravo"})
    {
        Core_CRegistryKey sub(top.GetHandle(), n, true);
        ASSERT_TRUE(sub.IsOpen());
    }
    // Opening with another case finds the same key and keeps the stored spelling.
    Core_CRegistryKey again(HKEY_CURRENT_USER, u"TOP\\ALPHA", true);
    ASSERT_TRUE(again.IsOpen());
    ASSERT_EQ(again.WriteString(u"Zeta", u"1"), CORE_RESULT_OK);
    // Value names sit in their own namespace, so "alpha" as a value does not clash with the subkey
    // "Alpha".
    ASSERT_EQ(again.WriteString(u"alpha", u"2"), CORE_RESULT_OK);
    ASSERT_EQ(again.WriteString(u"ZETA", u"3"), CORE_RESULT_OK); // overwrites "Zeta" in place

    Core_CList<tstring> list;
    ASSERT_EQ(top.EnumSubKeys(list), CORE_RESULT_OK);
    // Subkeys come back sorted without regard to case, each in the spelling first used to create
    // it.
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Alpha", u"bravo", u"charlie", u"delta", u"Echo"}));

    Core_CList<tstring> part;
    part.AddTail(tstring(u"kept"));
    // Arguments are start index and count. Start 3 with count -1 appends the rest (delta, Echo)
    // after the entry already in the list.
    EXPECT_EQ(top.EnumSubKeys(part, 3, -1), CORE_RESULT_OK);
    EXPECT_EQ(Names(part), (std::vector<std::u16string>{u"kept", u"delta", u"Echo"}));
    Core_CList<tstring> one;
    // Start 1, count 1 yields only the second name, bravo.
    EXPECT_EQ(top.EnumSubKeys(one, 1, 1), CORE_RESULT_OK);
    EXPECT_EQ(Names(one), (std::vector<std::u16string>{u"bravo"}));
    Core_CList<tstring> past;
    // A count running past the end is cut at the last subkey.
    EXPECT_EQ(top.EnumSubKeys(past, 4, 100), CORE_RESULT_OK);
    EXPECT_EQ(Names(past), (std::vector<std::u16string>{u"Echo"}));
    // A start equal to the number of subkeys (5) is out of bounds.
    EXPECT_EQ(top.EnumSubKeys(past, 5, -1), CORE_RESULT_OUF_OF_BOUNDS);
    // A key with no subkeys gives OUF_OF_BOUNDS even from index 0, while a missing key gives
    // DOES_NOT_EXIST.
    EXPECT_EQ(Core_RegEnumSubKeysAt(HKEY_CURRENT_USER, u"top\\echo", past, 0, -1), CORE_RESULT_OUF_OF_BOUNDS);
    EXPECT_EQ(Core_RegEnumSubKeysAt(HKEY_CURRENT_USER, u"nope", past, 0, -1), CORE_RESULT_DOES_NOT_EXIST);

    Core_CList<tstring> values;
    EXPECT_EQ(again.EnumValues(values), CORE_RESULT_OK);
    // Here values come back in the order first written, Zeta before alpha, not sorted as subkeys
    // are. "Zeta" keeps its first spelling despite the later "ZETA" write.
    EXPECT_EQ(Names(values), (std::vector<std::u16string>{u"Zeta", u"alpha"}));
    tstring s;
    EXPECT_EQ(again.ReadString(u"zeta", s), CORE_RESULT_OK);
    EXPECT_EQ(s, u"3");
    // GetPath returns the path as passed to the constructor, not the stored spelling Top\Alpha.
    EXPECT_EQ(again.GetPath(), u"TOP\\ALPHA");
}

TEST_F(RegistryTest, BadKeyNamesAreRefused)
{
    // Refused names: an empty component, a leading or trailing backslash, a newline, a 256-unit
    // name and a lone low surrogate.
    const std::u16string bad[] = {
        u"a\\\\b", u"\\a", u"a\\", u"a\nb", std::u16string(256, u'k'), std::u16string(u"x\xDC00y")};
    for (const auto& n : bad)
    {
        Core_CRegistryKey key;
        // Even with create requested, each bad name reports DOES_NOT_EXIST and leaves the key
        // closed.
        EXPECT_EQ(key.Open(HKEY_CURRENT_USER, n.c_str(), true), CORE_RESULT_DOES_NOT_EXIST);
    }
    // A 255-unit name is accepted, so 256 is the first length refused.
    Core_CRegistryKey ok(HKEY_CURRENT_USER, std::u16string(255, u'k').c_str(), true);
    EXPECT_TRUE(ok.IsOpen());
    // A key name full of path characters stays a section name: no such file appears.
    Core_CRegistryKey dots(HKEY_CURRENT_USER, u"..\\..\\etc", true);
    EXPECT_TRUE(dots.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/etc"));
    // A value name with a newline is refused with UNKNOWN_ERROR.
    EXPECT_EQ(ok.WriteString(u"bad\nname", u"x"), CORE_RESULT_UNKNOWN_ERROR);
}

TEST_F(RegistryTest, CopyNeverMergesNorCopiesIntoItself)
{
    Core_CRegistryKey src(HKEY_CURRENT_USER, u"Src\\Inner", true);
    ASSERT_EQ(src.WriteDWORD(u"d", 1), CORE_RESULT_OK);
    Core_CRegistryKey dst(HKEY_CURRENT_USER, u"Dst", true);
    ASSERT_EQ(dst.WriteDWORD(u"mine", 2), CORE_RESULT_OK);

    // The destination Dst already exists, so the copy is refused outright and nothing from Src is
    // merged into it.
    EXPECT_EQ(Core_RegCopyKey(HKEY_CURRENT_USER, u"Src", HKEY_CURRENT_USER, u"Dst"),
              CORE_RESULT_ALREADY_EXIST);
    EXPECT_EQ(Core_RegKeyExists(HKEY_CURRENT_USER, u"Dst\\Inner"), CORE_RESULT_DOES_NOT_EXIST);

    // The file text is saved so the refused copy and move below can be shown to leave it byte for
    // byte unchanged.
    const std::string before = Test_ReadFile(CuFile());
    // The destination lies inside the source once case is ignored ("src" versus "Src"), so the
    // copy is an invalid argument.
    EXPECT_EQ(Core_RegCopyKey(HKEY_CURRENT_USER, u"Src", HKEY_CURRENT_USER, u"src\\Inner\\Copy"),
              CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_RegMoveKey(HKEY_CURRENT_USER, u"Src", HKEY_CURRENT_USER, u"Src\\X"),
              CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Test_ReadFile(CuFile()), before);
    EXPECT_EQ(Core_RegCopyKey(HKEY_CURRENT_USER, u"Nope", HKEY_CURRENT_USER, u"New"),
              CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(Core_RegMoveKey(HKEY_CURRENT_USER, u"Nope", HKEY_CURRENT_USER, u"New"),
              CORE_RESULT_DOES_NOT_EXIST);

    // A sibling whose name merely starts like the source is not inside it.
    EXPECT_EQ(Core_RegCopyKey(HKEY_CURRENT_USER, u"Src", HKEY_CURRENT_USER, u"SrcCopy\\Deep"),
              CORE_RESULT_OK);
    uint32_t v = 0;
    EXPECT_EQ(Core_RegReadDWORDAt(HKEY_CURRENT_USER, u"SrcCopy\\Deep\\Inner", u"d", v), CORE_RESULT_OK);
    EXPECT_EQ(v, 1u);
    // Copying leaves the source and its values in place.
    EXPECT_EQ(Core_RegReadDWORDAt(HKEY_CURRENT_USER, u"Src\\Inner", u"d", v), CORE_RESULT_OK);
}

TEST_F(RegistryTest, RenameAndMoveCarryEveryValueAndSubKeyWithTypes)
{
    Core_CRegistryKey old(HKEY_CURRENT_USER, u"Top\\Old", true);
    const uint8_t be[] = {0, 0, 1, 0};
    ASSERT_EQ(old.WriteString(u"s", u"text"), CORE_RESULT_OK);
    ASSERT_EQ(PlatReg_SetValue(old.GetHandle(), u"be", REG_DWORD_BIG_ENDIAN, be, 4), PLATREG_OK);
    // "%P%" is three UTF-16 units plus a terminator, 8 bytes.
    ASSERT_EQ(PlatReg_SetValue(old.GetHandle(), u"x", REG_EXPAND_SZ, u"%P%", 8), PLATREG_OK);
    // A two-level path relative to the open handle creates both Child and Grand beneath Old.
    Core_CRegistryKey child(old.GetHandle(), u"Child\\Grand", true);
    ASSERT_EQ(child.WriteDWORD(u"n", 9), CORE_RESULT_OK);

    // Rename keeps the handle open and now pointing at the key under its new name.
    ASSERT_EQ(old.Rename(u"New"), CORE_RESULT_OK);
    EXPECT_TRUE(old.IsOpen());
    EXPECT_EQ(old.GetPath(), u"Top\\New");
    EXPECT_EQ(Core_RegKeyExists(HKEY_CURRENT_USER, u"Top\\Old"), CORE_RESULT_DOES_NOT_EXIST);
    tstring s;
    EXPECT_EQ(old.ReadString(u"s", s), CORE_RESULT_OK);
    EXPECT_EQ(s, u"text");
    uint32_t type = 0, size = 0;
    // Querying with a null data pointer returns only type and size; both values keep their
    // original types after the rename.
    EXPECT_EQ(PlatReg_QueryValue(old.GetHandle(), u"be", &type, nullptr, &size), PLATREG_OK);
    EXPECT_EQ(type, static_cast<uint32_t>(REG_DWORD_BIG_ENDIAN));
    EXPECT_EQ(PlatReg_QueryValue(old.GetHandle(), u"x", &type, nullptr, &size), PLATREG_OK);
    EXPECT_EQ(type, static_cast<uint32_t>(REG_EXPAND_SZ));
    uint32_t v = 0;
    EXPECT_EQ(Core_RegReadDWORDAt(HKEY_CURRENT_USER, u"Top\\New\\Child\\Grand", u"n", v), CORE_RESULT_OK);
    EXPECT_EQ(v, 9u);

    // Onto an existing key a move changes nothing at all.
    Core_CRegistryKey other(HKEY_CURRENT_USER, u"Top\\Other", true);
    EXPECT_EQ(old.Rename(u"Other"), CORE_RESULT_ALREADY_EXIST);
    // The failed rename left the whole subtree under Top\New.
    EXPECT_EQ(Core_RegKeyExists(HKEY_CURRENT_USER, u"Top\\New\\Child"), CORE_RESULT_OK);

    // Across roots: the source goes only once the copy is in the other file.
    ASSERT_EQ(Core_RegMoveKey(HKEY_CURRENT_USER, u"Top\\New", HKEY_LOCAL_MACHINE, u"Moved"), CORE_RESULT_OK);
    EXPECT_EQ(Core_RegKeyExists(HKEY_CURRENT_USER, u"Top\\New"), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(Core_RegReadDWORDAt(HKEY_LOCAL_MACHINE, u"Moved\\Child\\Grand", u"n", v), CORE_RESULT_OK);
    // The moved section is written under the other root's name in that root's own file.
    EXPECT_NE(
        Test_ReadFile(m_store + "/HKEY_LOCAL_MACHINE.reg").find("[HKEY_LOCAL_MACHINE\\Moved\\Child\\Grand]"),
        std::string::npos);

    // Opened without create, since Top already exists.
    Core_CRegistryKey top(HKEY_CURRENT_USER, u"Top", false);
    // MoveSubKey renames a direct child, and CopySubKey copies one to any root and path. CopyTo
    // copies the whole key, so Renamed appears under TopCopy.
    EXPECT_EQ(top.MoveSubKey(u"Other", u"Renamed"), CORE_RESULT_OK);
    EXPECT_EQ(top.CopySubKey(u"Renamed", HKEY_CURRENT_USER, u"Copied"), CORE_RESULT_OK);
    EXPECT_EQ(top.CopyTo(HKEY_LOCAL_MACHINE, u"TopCopy"), CORE_RESULT_OK);
    EXPECT_EQ(Core_RegKeyExists(HKEY_LOCAL_MACHINE, u"TopCopy\\Renamed"), CORE_RESULT_OK);
    EXPECT_EQ(Core_RegKeyExists(HKEY_CURRENT_USER, u"Copied"), CORE_RESULT_OK);
}

TEST_F(RegistryTest, AMoveWhoseDestinationCannotBeWrittenKeepsTheSource)
{
    Core_CRegistryKey src(HKEY_CURRENT_USER, u"Keep\\Inner", true);
    ASSERT_EQ(src.WriteDWORD(u"v", 5), CORE_RESULT_OK);
    // The other root's file cannot be read or replaced: a folder stands in its place.
    std::filesystem::create_directories(m_store + "/HKEY_LOCAL_MACHINE.reg");
    // The move must fail, and the checks below show the source subtree and its value are
    // untouched.
    EXPECT_NE(Core_RegMoveKey(HKEY_CURRENT_USER, u"Keep", HKEY_LOCAL_MACHINE, u"Moved"), CORE_RESULT_OK);
    uint32_t v = 0;
    EXPECT_EQ(Core_RegReadDWORDAt(HKEY_CURRENT_USER, u"Keep\\Inner", u"v", v), CORE_RESULT_OK);
    EXPECT_EQ(v, 5u);
    // A copy into the unreadable file reports CANNOT_OPEN.
    EXPECT_EQ(Core_RegCopyKey(HKEY_CURRENT_USER, u"Keep", HKEY_LOCAL_MACHINE, u"Copy"),
              CORE_RESULT_CANNOT_OPEN);
    // Flushing the broken root fails, while the other root flushes normally.
    EXPECT_EQ(Core_RegFlushLocalMachine(), CORE_RESULT_FAILED);
    EXPECT_EQ(Core_RegFlushCurrentUser(), CORE_RESULT_OK);
}

TEST_F(RegistryTest, DeleteRemovesWholeTrees)
{
    Core_CRegistryKey a(HKEY_CURRENT_USER, u"A\\B\\C", true);
    ASSERT_EQ(a.WriteDWORD(u"v", 1), CORE_RESULT_OK);
    Core_CRegistryKey b(HKEY_CURRENT_USER, u"A\\B2", true);
    // Deleting A\B also removes its child C, while the sibling B2 stays.
    EXPECT_EQ(Core_RegDeleteKey(HKEY_CURRENT_USER, u"A\\B"), CORE_RESULT_OK);
    EXPECT_EQ(Core_RegKeyExists(HKEY_CURRENT_USER, u"A\\B"), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(Core_RegKeyExists(HKEY_CURRENT_USER, u"A\\B2"), CORE_RESULT_OK);
    // The handle of a deleted key no longer reaches anything, and cannot recreate it.
    uint32_t v = 0;
    // Reads through the stale handle find nothing, so the default 5 is returned with OK.
    EXPECT_EQ(a.ReadDWORD(u"v", v, 5), CORE_RESULT_OK);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(a.WriteDWORD(u"v", 2), CORE_RESULT_UNKNOWN_ERROR);
    // A second delete finds nothing. A null path is an invalid argument, and an empty path gives
    // UNKNOWN_ERROR.
    EXPECT_EQ(Core_RegDeleteKey(HKEY_CURRENT_USER, u"A\\B"), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(Core_RegDeleteKey(HKEY_CURRENT_USER, nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_RegDeleteKey(HKEY_CURRENT_USER, u""), CORE_RESULT_UNKNOWN_ERROR);
    Core_CRegistryKey top(HKEY_CURRENT_USER, u"A", false);
    // The subkey name matches without regard to case, so "b2" deletes B2.
    EXPECT_EQ(top.DeleteSubKey(u"b2"), CORE_RESULT_OK);
    Core_CList<tstring> list;
    // With its last subkey gone, enumerating A from the start is out of bounds.
    EXPECT_EQ(top.EnumSubKeys(list), CORE_RESULT_OUF_OF_BOUNDS);
}

TEST_F(RegistryTest, ReadsAHandEditedFileAndKeepsWhatItCannotParse)
{
    // The file has a leading byte order mark, CRLF line ends, a comment line, a lowercase root
    // name, blanks around "=", an @ default value, uppercase hex, a hex value continued with a
    // backslash, a hex(7) value, a nonsense line and a section under another root.
    WriteCuFile("\xEF\xBB\xBFREGEDIT4\r\n"
                "; settings edited by hand\r\n"
                "\r\n"
                "[hkey_current_user\\Software\\Tarvo]\r\n"
                "\"Name\" = \"caf\xC3\xA9 \\\"x\\\"\"\r\n"
                "@=\"default\"\r\n"
                "\"Count\"=dword:0000ABCD\r\n"
                "\"Long\"=hex:01,02,\\\r\n"
                "  03,04\r\n"
                "\"Multi\"=hex(7):41,00,00,00,00,00\r\n"
                "this line is nonsense\r\n"
                "[HKEY_LOCAL_MACHINE\\Wrong\\Root]\r\n"
                "\"Ignored\"=\"1\"\r\n");
    tstring s;
    uint32_t v = 0;
    EXPECT_EQ(Core_RegReadStringAt(HKEY_CURRENT_USER, u"SOFTWARE\\tarvo", u"name", s), CORE_RESULT_OK);
    EXPECT_EQ(s, u"caf\u00e9 \"x\"");
    // A null value name reads the "@" default value.
    EXPECT_EQ(Core_RegReadStringAt(HKEY_CURRENT_USER, u"Software\\Tarvo", nullptr, s), CORE_RESULT_OK);
    EXPECT_EQ(s, u"default");
    EXPECT_EQ(Core_RegReadDWORDAt(HKEY_CURRENT_USER, u"Software\\Tarvo", u"Count", v), CORE_RESULT_OK);
    EXPECT_EQ(v, 0xABCDu);
    uint8_t buf[8];
    uint32_t size = sizeof buf;
    EXPECT_EQ(Core_RegReadBinaryAt(HKEY_CURRENT_USER, u"Software\\Tarvo", u"Long", buf, size),
              CORE_RESULT_OK);
    // The continued hex lines join into the four bytes 01 to 04.
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buf[3], 4);
    // The section under the other root is skipped entirely; no key of its path appears here.
    EXPECT_EQ(Core_RegKeyExists(HKEY_CURRENT_USER, u"Wrong"), CORE_RESULT_DOES_NOT_EXIST);

    // The first write keeps the original text aside, since it held lines this store dropped.
    ASSERT_EQ(Core_RegWriteDWORDAt(HKEY_CURRENT_USER, u"Software\\Tarvo", u"Count", 1), CORE_RESULT_OK);
    EXPECT_NE(Test_ReadFile(CuFile() + ".bak").find("this line is nonsense"), std::string::npos);
    std::string text = Test_ReadFile(CuFile());
    // The hex(7) value the store does not interpret is written back as it was, now with LF line
    // ends.
    EXPECT_NE(text.find("\"Multi\"=hex(7):41,00,00,00,00,00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("@=\"default\"\n"), std::string::npos) << text;
}

TEST_F(RegistryTest, KeysNestedBeyondTheDepthLimitAreRefusedAndNeverCrashTheReader)
{
    // A damaged or hostile file with an absurdly deep section must not exhaust the stack
    // when the tree is built, written back or freed.
    std::string deep = "[HKEY_CURRENT_USER";
    // Builds a section path 300000 levels deep, far beyond the allowed depth.
    for (int i = 0; i < 300000; ++i)
        deep += "\\a";
    WriteCuFile("REGEDIT4\n\n" + deep +
                "]\n\"v\"=dword:00000001\n\n"
                "[HKEY_CURRENT_USER\\Kept]\n\"v\"=dword:00000002\n");
    uint32_t v = 0;
    EXPECT_EQ(Core_RegReadDWORDAt(HKEY_CURRENT_USER, u"Kept", u"v", v), CORE_RESULT_OK);
    EXPECT_EQ(v, 2u);
    // The over-deep section is dropped whole, not cut down to its first levels.
    EXPECT_EQ(Core_RegKeyExists(HKEY_CURRENT_USER, u"a"), CORE_RESULT_DOES_NOT_EXIST);
    // The write rewrites the file; with the deep section gone, writing back and freeing the tree
    // must succeed too.
    ASSERT_EQ(Core_RegWriteDWORDAt(HKEY_CURRENT_USER, u"Kept", u"v", 3), CORE_RESULT_OK);

    // Through the interface: 512 levels are the most a key may have, also for a copy.
    std::u16string path = u"D";
    // "D" plus PLATREG_MAX_DEPTH minus 1 further components gives exactly PLATREG_MAX_DEPTH
    // levels.
    for (size_t i = 1; i < PLATREG_MAX_DEPTH; ++i)
        path += u"\\d";
    Core_CRegistryKey deepest(HKEY_CURRENT_USER, path.c_str(), true);
    EXPECT_TRUE(deepest.IsOpen());
    Core_CRegistryKey tooDeep(HKEY_CURRENT_USER, (path + u"\\x").c_str(), true);
    EXPECT_FALSE(tooDeep.IsOpen());
    // Under E\F the copied chain would have one level too many, so the copy is refused and E is
    // not created as a side effect.
    EXPECT_EQ(Core_RegCopyKey(HKEY_CURRENT_USER, u"D", HKEY_CURRENT_USER, u"E\\F"), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_RegKeyExists(HKEY_CURRENT_USER, u"E"), CORE_RESULT_DOES_NOT_EXIST);
    // Directly under E, the copy keeps the same depth as D, so it succeeds.
    EXPECT_EQ(Core_RegCopyKey(HKEY_CURRENT_USER, u"D", HKEY_CURRENT_USER, u"E"), CORE_RESULT_OK);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    Core_CRegistryKey key(HKEY_CURRENT_USER, u"Shared", true);
    ASSERT_TRUE(key.IsOpen());
    constexpr int kPerChild = 40;
    pid_t pids[2];
    for (int c = 0; c < 2; ++c)
    {
        // Each child writes through the store from its own process, so writes can only be lost if
        // updates to the shared file overwrite one another.
        pids[c] = fork();
        ASSERT_GE(pids[c], 0);
        if (pids[c] == 0)
        {
            int failures = 0;
            for (int i = 0; i < kPerChild; ++i)
            {
                tstring name;
                // Names such as c0_0 to c1_39 are distinct across both children.
                name.Format(u"c%d_%d", c, i);
                failures +=
                    Core_RegWriteDWORDAt(HKEY_CURRENT_USER, u"Shared", name.c_str(), i) != CORE_RESULT_OK;
            }
            // _exit skips the test framework's exit handlers in the child; the status is 1 if any
            // write failed.
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t pid : pids)
    {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Core_CList<tstring> values;
    ASSERT_EQ(key.EnumValues(values), CORE_RESULT_OK);
    // Both children's 40 values must all be present, 80 in total.
    EXPECT_EQ(values.GetCount(), 2 * kPerChild);
}

TEST_F(RegistryTest, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile)
{
    Core_CRegistryKey key(HKEY_CURRENT_USER, u"Crash", true);
    ASSERT_EQ(key.WriteDWORD(u"n", 0), CORE_RESULT_OK);
    // A fixed seed gives the same sequence of kill delays on every run.
    std::mt19937 rng(12345);
    uint32_t last = 0;
    for (int round = 0; round < 25; ++round)
    {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            close(ready[0]);
            uint32_t n = 0;
            // Each child continues from the value on disk, so the counter must never go backwards
            // across rounds.
            Core_RegReadDWORDAt(HKEY_CURRENT_USER, u"Crash", u"n", n);
            Core_RegWriteDWORDAt(HKEY_CURRENT_USER, u"Crash", u"n", ++n);
            char c = 'w';
            (void)!write(ready[1], &c, 1); // one write is through; the kill may come at any point now
            for (;;)
                Core_RegWriteDWORDAt(HKEY_CURRENT_USER, u"Crash", u"n", ++n);
        }
        close(ready[1]);
        char c = 0;
        // Blocks until the child has finished its first write.
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // The kill lands a random 0 to 19999 microseconds after that first write.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);

        // The file is whole: exactly the header, the section and the one value.
        std::string text = Test_ReadFile(CuFile());
        // The file must still start with the header, the section and the value name.
        ASSERT_EQ(text.rfind("REGEDIT4\n\n[HKEY_CURRENT_USER\\Crash]\n\"n\"=dword:", 0), 0u) << text;
        // The length must match the form with eight hex digits, so a truncated or doubled file
        // fails here.
        ASSERT_EQ(text.size(),
                  std::string("REGEDIT4\n\n[HKEY_CURRENT_USER\\Crash]\n\"n\"=dword:00000000\n\n").size())
            << text;
        uint32_t now = 0;
        // Read through the parent's handle, opened before any fork, which still sees the
        // children's writes.
        ASSERT_EQ(key.ReadDWORD(u"n", now, 0xFFFFFFFF), CORE_RESULT_OK);
        ASSERT_GE(now, last);
        last = now;
    }
    EXPECT_GT(last, 0u); // the writer did get to write between the kills
    // A temporary file left by a killed writer does not stop the next write.
    EXPECT_EQ(key.WriteDWORD(u"n", 1), CORE_RESULT_OK);
    // Rewriting a file the store wrote itself leaves no backup copy.
    EXPECT_FALSE(std::filesystem::exists(CuFile() + ".bak"));
}

// Checking tools read a file without the store: the rewrite is byte for byte what the store
// itself writes after any change, and it never touches the store's files.
TEST_F(RegistryTest, TheRewriteOfAFileIsWhatTheStoreWrites)
{
    // Same kinds of hand edits as before, plus a value after a garbage line and an empty section
    // under another root.
    const std::string edited = "\xEF\xBB\xBFREGEDIT4\r\n; a comment\r\n[HKEY_CURRENT_USER\\B\\c]\r\n"
                               "\"n\"=dword:0000002a\r\ngarbage line\r\n[HKEY_CURRENT_USER\\a]\r\n"
                               "@=\"d\\\"q\"\r\n\"bin\"=hex:01,02,\\\r\n  03\r\n[HKEY_LOCAL_MACHINE\\x]\r\n";
    bool errors = false;
    // Produces the canonical text and sets the flag when lines had to be dropped.
    const std::string rewritten = PlatReg_RewriteText(HKEY_CURRENT_USER, edited, &errors);
    EXPECT_TRUE(errors); // the garbage line and the other root's section
    // The rewrite reads no store files and writes none; the store directory is never even created.
    EXPECT_FALSE(std::filesystem::exists(m_store));

    WriteCuFile(edited);
    Core_CRegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, u"a", false), CORE_RESULT_OK);
    // Writing and then deleting a probe value forces the store to rewrite the file with no net
    // change to its values.
    ASSERT_EQ(key.WriteDWORD(u"probe", 1), CORE_RESULT_OK);
    ASSERT_EQ(key.DeleteValue(u"probe"), CORE_RESULT_OK);
    EXPECT_EQ(Test_ReadFile(CuFile()), rewritten);

    bool again = true;
    // Canonical text passes through unchanged and reports no errors, so the rewrite is idempotent.
    EXPECT_EQ(PlatReg_RewriteText(HKEY_CURRENT_USER, rewritten, &again), rewritten);
    EXPECT_FALSE(again);

    errors = false;
    // A handle to a subkey is refused with empty output and the error flag set.
    EXPECT_EQ(PlatReg_RewriteText(key.GetHandle(), edited, &errors), ""); // not a root key
    EXPECT_TRUE(errors);
    // The errors pointer may be omitted; a null handle still gives empty output.
    EXPECT_EQ(PlatReg_RewriteText(nullptr, edited), "");
}

} // namespace
