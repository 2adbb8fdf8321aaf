/*
 * Tests a CRC-32 register API in which every update works on a caller-held register that starts at
 * CORE_CRC32_START and never gets its final inversion. The cases cover the table, known vectors,
 * chained calls, typed and text overloads, variant values, files and streams. Most checks compare
 * against CrcOfBytes over an expected byte list, so the typed and value overloads are only tested
 * against the plain byte update. CrcTempDir gives the file tests a private folder whose files are
 * removed before the folder itself.
 */
#include "core/Crc32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Stream.h"
#include "core/TString.h"
#include "core/VarValue.h"

namespace
{
// Builds the expected register from raw bytes. A different start can be passed to go on from an
// earlier register, and an empty vector returns the start unchanged.
uint32_t CrcOfBytes(const std::vector<uint8_t>& bytes, uint32_t reg = CORE_CRC32_START)
{
    Core_Crc32Update(&reg, bytes.data(), bytes.size());
    return reg;
}

// Uses char_traits length, so the terminator is never fed: "123456789" feeds exactly 9 bytes.
uint32_t CrcOfText(const char* s)
{
    uint32_t reg = CORE_CRC32_START;
    Core_Crc32Update(&reg, s, std::char_traits<char>::length(s));
    return reg;
}

// A temporary folder under $TMPDIR, removed with its files at the end of the test.
class CrcTempDir
{
public:
    // TMPDIR is used only when it is set and non-empty. mkdtemp rewrites the XXXXXX in place and
    // needs a writable, NUL-terminated buffer, hence the vector with its pushed 0.
    CrcTempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/crc32_test_XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back(0);
        // If mkdtemp fails, m_path stays empty, and tests detect this through Path().
        if (mkdtemp(buf.data()))
            m_path = buf.data();
    }
    ~CrcTempDir()
    {
        // Files go first because rmdir only removes an empty folder.
        for (const auto& f : m_files)
            std::remove(f.c_str());
        if (!m_path.empty())
            rmdir(m_path.c_str());
    }
    // The path is recorded and returned even when fopen fails, so a failed write shows up later as
    // an open error in the test.
    std::string Write(const char* name, const std::string& content)
    {
        std::string path = m_path + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f)
        {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        m_files.push_back(path);
        return path;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};
} // namespace

TEST(Crc32, TableIsTheReflectedStandardTable)
{
    EXPECT_EQ(Core_Crc32Table[0], 0u);
    EXPECT_EQ(Core_Crc32Table[1], 0x77073096u);
    EXPECT_EQ(Core_Crc32Table[128], 0xEDB88320u);
    EXPECT_EQ(Core_Crc32Table[255], 0x2D02EF8Du);
}

// XOR with 0xFFFFFFFF is the final inversion the register skips, and it turns the "abc" register
// into the finished value.
TEST(Crc32, KnownVectorsWithoutFinalInversion)
{
    // The published check value of "123456789" is 0xCBF43926; the register before the
    // final inversion is its complement.
    EXPECT_EQ(CrcOfText("123456789"), 0x340BC6D9u);
    EXPECT_EQ(CrcOfText("abc"), 0xCADBBE3Du);
    EXPECT_EQ(CrcOfText("abc") ^ 0xFFFFFFFFu, 0x352441C2u);
    EXPECT_EQ(CrcOfText(""), CORE_CRC32_START);
}

// "1234" then "56789" must match the single call over "123456789", which shows the register holds
// all the state between calls.
TEST(Crc32, UpdatesContinueFromTheCallersRegister)
{
    uint32_t reg = CORE_CRC32_START;
    Core_Crc32Update(&reg, "1234", 4);
    Core_Crc32Update(&reg, "56789", 5);
    EXPECT_EQ(reg, 0x340BC6D9u);
}

// Each feed lambda captures nothing, so it converts to the plain function pointer in Case. The
// expected bytes are the value's little-endian memory: uint16_t 0x1234 feeds 0x34 then 0x12, bool
// is widened to four bytes, and 1.0f feeds its IEEE bytes 00 00 80 3F.
TEST(Crc32, TypedUpdatesFeedTheirBytesLowByteFirst)
{
    struct Case
    {
        const char* name;
        void (*feed)(uint32_t*);
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"int8", [](uint32_t* r) { Core_Crc32Update(r, int8_t(-2)); }, {0xFE}},
        {"uint8", [](uint32_t* r) { Core_Crc32Update(r, uint8_t(0x81)); }, {0x81}},
        {"int16", [](uint32_t* r) { Core_Crc32Update(r, int16_t(-2)); }, {0xFE, 0xFF}},
        {"uint16", [](uint32_t* r) { Core_Crc32Update(r, uint16_t(0x1234)); }, {0x34, 0x12}},
        {"char16_t", [](uint32_t* r) { Core_Crc32Update(r, u'\u20AC'); }, {0xAC, 0x20}},
        {"int32", [](uint32_t* r) { Core_Crc32Update(r, int32_t(0x01020304)); }, {4, 3, 2, 1}},
        {"uint32", [](uint32_t* r) { Core_Crc32Update(r, uint32_t(0xA1B2C3D4)); }, {0xD4, 0xC3, 0xB2, 0xA1}},
        {"bool widened", [](uint32_t* r) { Core_Crc32Update(r, true); }, {1, 0, 0, 0}},
        {"int64",
         [](uint32_t* r) { Core_Crc32Update(r, int64_t(0x0102030405060708)); },
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"uint64",
         [](uint32_t* r) { Core_Crc32Update(r, uint64_t(0xF0E0D0C0B0A09080ull)); },
         {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0}},
        {"long long", [](uint32_t* r) { Core_Crc32Update(r, 1ll); }, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"float 1.0", [](uint32_t* r) { Core_Crc32Update(r, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"double 1.0", [](uint32_t* r) { Core_Crc32Update(r, 1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
    };
    for (const Case& c : cases)
    {
        uint32_t reg = CORE_CRC32_START;
        c.feed(&reg);
        EXPECT_EQ(reg, CrcOfBytes(c.bytes)) << c.name;
    }
}

// A length of -1 feeds units up to the terminator, 3 units as 6 bytes. A count of 2 stops after
// the euro sign, and a null text leaves the register as it was.
TEST(Crc32, TextFeedsUtf16UnitsLowByteFirst)
{
    const char16_t text[] = u"a\u20ACb";
    const uint32_t expected = CrcOfBytes({'a', 0, 0xAC, 0x20, 'b', 0});

    uint32_t whole = CORE_CRC32_START;
    Core_Crc32UpdateText(&whole, text, -1);
    EXPECT_EQ(whole, expected);

    uint32_t counted = CORE_CRC32_START;
    Core_Crc32UpdateText(&counted, text, 2);
    EXPECT_EQ(counted, CrcOfBytes({'a', 0, 0xAC, 0x20}));

    uint32_t untouched = 0x12345678;
    Core_Crc32UpdateText(&untouched, nullptr, -1);
    EXPECT_EQ(untouched, 0x12345678u);
}

// An empty value feeds a 32-bit zero, text feeds its UTF-16 units without a terminator, and
// FILETIME feeds its low 32 bits before its high 32 bits.
TEST(Crc32, ValuesFeedByType)
{
    struct Case
    {
        const char* name;
        Core_CVarValue value;
        std::vector<uint8_t> bytes;
    };
    FILETIME ft{0x11223344, 0x55667788};
    const Case cases[] = {
        {"empty is a 32-bit zero", Core_CVarValue(), {0, 0, 0, 0}},
        {"bool", Core_CVarValue(true), {1, 0, 0, 0}},
        {"uint8", Core_CVarValue(uint8_t(7)), {7}},
        {"int16", Core_CVarValue(int16_t(0x1234)), {0x34, 0x12}},
        {"int32", Core_CVarValue(int32_t(-1)), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"uint64", Core_CVarValue(uint64_t(1)), {1, 0, 0, 0, 0, 0, 0, 0}},
        {"text", Core_CVarValue(u"ab"), {'a', 0, 'b', 0}},
        {"filetime low half first", Core_CVarValue(ft), {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}},
    };
    for (const Case& c : cases)
    {
        uint32_t reg = CORE_CRC32_START;
        Core_Crc32UpdateValue(&reg, c.value);
        EXPECT_EQ(reg, CrcOfBytes(c.bytes)) << c.name;
    }
}

TEST(Crc32, NullHandlesFeedNothing)
{
    uint32_t reg = 0xABCDEF01;
    Core_Crc32UpdateTextKey(&reg, nullptr);
    Core_Crc32UpdateComposedText(&reg, nullptr);
    EXPECT_EQ(reg, 0xABCDEF01u);
}

// 40000 bytes of i*7 truncated to char, more than one read piece, so the result shows that reads
// are chained over the whole file.
TEST(Crc32, FileIsReadWholeAndHonoursTheStartFlag)
{
    CrcTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    // Larger than one read piece, so the pieces must chain.
    std::string content;
    for (int i = 0; i < 40000; ++i)
        content.push_back(static_cast<char>(i * 7));
    const tstring path(dir.Write("data.bin", content));

    // With the start flag true the register is reset first, so its 0 here is never used.
    uint32_t reg = 0; // overwritten by the start flag
    EXPECT_EQ(Core_Crc32File(&reg, path.c_str(), true), CORE_RESULT_OK);
    EXPECT_EQ(reg, CrcOfBytes(std::vector<uint8_t>(content.begin(), content.end())));

    const tstring small(dir.Write("digits.txt", "56789"));
    uint32_t cont = CORE_CRC32_START;
    Core_Crc32Update(&cont, "1234", 4);
    // With the flag false the file continues the "1234" register, giving the same value as the
    // full "123456789" vector.
    EXPECT_EQ(Core_Crc32File(&cont, small.c_str(), false), CORE_RESULT_OK);
    EXPECT_EQ(cont, 0x340BC6D9u);

    // '\' separates like '/'.
    const tstring backslashed(dir.Path() + "\\digits.txt");
    cont = CORE_CRC32_START;
    Core_Crc32Update(&cont, "1234", 4);
    EXPECT_EQ(Core_Crc32File(&cont, backslashed.c_str(), false), CORE_RESULT_OK);
    EXPECT_EQ(cont, 0x340BC6D9u);
}

TEST(Crc32, FileErrors)
{
    CrcTempDir dir;
    uint32_t reg = 42;
    const tstring missing(dir.Path() + "/missing.bin");
    // A file that cannot be opened leaves the register at 42.
    EXPECT_EQ(Core_Crc32File(&reg, missing.c_str(), true), CORE_RESULT_CANNOT_OPEN);
    EXPECT_EQ(reg, 42u);
    const tstring folder(dir.Path());
    // The folder path can be named but not read as data, and that is reported as a read error
    // rather than an open error.
    EXPECT_EQ(Core_Crc32File(&reg, folder.c_str(), true), CORE_RESULT_READ_ERROR);
    EXPECT_EQ(Core_Crc32File(&reg, nullptr, true), CORE_RESULT_INVALID_ARG);
}

TEST(Crc32, StreamIsReadToItsEnd)
{
    Core_CMemStream empty;
    uint32_t reg = 0x5A5A5A5A;
    // END_REACHED is the normal result for a stream read to its end; an empty stream feeds nothing
    // and keeps the register.
    EXPECT_EQ(Core_Crc32Stream(&reg, &empty), CORE_RESULT_END_REACHED);
    EXPECT_EQ(reg, 0x5A5A5A5Au);

    // With 16-byte blocks, the 3000 bytes span many blocks, so the CRC must be carried across
    // block boundaries.
    Core_CMemStream stream(16); // small blocks: the data spans several
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i ^ (i >> 3));
    ASSERT_EQ(stream.Write(data.data(), static_cast<uint32_t>(data.size())), CORE_RESULT_OK);
    reg = CORE_CRC32_START;
    EXPECT_EQ(Core_Crc32Stream(&reg, &stream), CORE_RESULT_END_REACHED);
    EXPECT_EQ(reg, CrcOfBytes(data));
}
