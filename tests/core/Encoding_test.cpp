/*
 * Tests unpadded Base64 and hex encoding in buffer and stream forms. ChunkedStream feeds its
 * source in pieces of a set size and records what is written to it. Its write and end-of-data
 * results can be set, so the tests can make it fail on demand. Encode and Decode wrap the buffer
 * calls with an in/out length: capacity in, count written out. The stream tests check that the
 * piece size never changes the output.
 */
#include "core/Encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Hands out its source in pieces of at most `chunk` bytes and records what is written.
class ChunkedStream : public Core_CStream
{
public:
    // The default chunk of 0xFFFFFFFF puts no limit on the piece size.
    ChunkedStream(std::string text = "", uint32_t chunk = 0xFFFFFFFF) : source(std::move(text)), chunk(chunk)
    {
    }
    // When writeResult is set to a failure, nothing is recorded and that failure is passed back to
    // the caller.
    CORE_RESULT Write(const uint8_t* data, uint32_t length) override
    {
        if (writeResult == CORE_RESULT_OK)
            written.append(reinterpret_cast<const char*>(data), length);
        return writeResult;
    }
    CORE_RESULT Flush() override { return CORE_RESULT_OK; }
    // The count is the smallest of capacity, chunk and what remains. When nothing remains,
    // readEndResult is returned, so a test can make the end of data fail. end is always false, so
    // callers must rely on the result code.
    CORE_RESULT Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end) override
    {
        count = std::min<uint32_t>({capacity, chunk, static_cast<uint32_t>(source.size() - pos)});
        end = false;
        if (count == 0)
            return pos == source.size() ? readEndResult : CORE_RESULT_END_REACHED;
        std::memcpy(buffer, source.data() + pos, count);
        pos += count;
        return CORE_RESULT_OK;
    }
    CORE_RESULT GetSize(uint32_t& size) override
    {
        size = static_cast<uint32_t>(source.size());
        return CORE_RESULT_OK;
    }
    std::string source;
    uint32_t chunk;
    size_t pos = 0;
    std::string written;
    CORE_RESULT writeResult = CORE_RESULT_OK;
    CORE_RESULT readEndResult = CORE_RESULT_END_REACHED;
};

const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

std::string Encode(const std::string& bytes)
{
    // One spare '?' beyond the computed length shows that the written length, not the capacity,
    // decides the result size.
    std::string out(Core_Base64EncodedLength(bytes.size()) + 1, '?');
    size_t length = out.size();
    EXPECT_EQ(Core_Base64Encode(Bytes(bytes), bytes.size(), out.data(), length), CORE_RESULT_OK);
    out.resize(length);
    return out;
}

std::string Decode(const std::string& text)
{
    std::string out(Core_Base64DecodedLength(text.size()) + 1, '?');
    size_t length = out.size();
    EXPECT_EQ(Core_Base64Decode(text.data(), text.size(), reinterpret_cast<uint8_t*>(out.data()), length),
              CORE_RESULT_OK);
    out.resize(length);
    return out;
}

// ---------------------------------------------------------------------------------------
// Base64

TEST(Base64, Lengths)
{
    struct Case
    {
        size_t n, encoded, decoded;
    };
    // Lengths without padding: encoded is ceil(4n/3), so 4 bytes give 6 characters; decoded is
    // floor(3n/4), so 1 character gives 0 bytes and 8 give 6.
    for (Case c : {Case{0, 0, 0}, Case{1, 2, 0}, Case{2, 3, 1}, Case{3, 4, 2}, Case{4, 6, 3}, Case{5, 7, 3},
                   Case{6, 8, 4}, Case{8, 11, 6}})
    {
        EXPECT_EQ(Core_Base64EncodedLength(c.n), c.encoded) << c.n;
        EXPECT_EQ(Core_Base64DecodedLength(c.n), c.decoded) << c.n;
    }
}

TEST(Base64, KnownTexts)
{
    struct Case
    {
        std::string bytes, text;
    };
    for (const Case& c : {Case{"", ""}, Case{std::string(1, '\0'), "AA"}, Case{"Ma", "TWE"},
                          Case{"Man", "TWFu"}, Case{"Many", "TWFueQ"}, Case{"\xFF\xFE\xFD", "//79"},
                          Case{"any carnal pleas", "YW55IGNhcm5hbCBwbGVhcw"}})
    {
        EXPECT_EQ(Encode(c.bytes), c.text);
        EXPECT_EQ(Decode(c.text), c.bytes);
    }
    // Padding and other strangers count as zero bits; nothing is rejected.
    EXPECT_EQ(Decode("TWFu="), "Man");
    EXPECT_EQ(Decode("TW=="), std::string("M`\0", 3));
    EXPECT_EQ(Decode("A"), "");
}

TEST(Base64, TooSmallOutputLeavesTheLengthAlone)
{
    char text[8];
    size_t length = 3;
    // "Man" needs 4 characters; with room for 3 the call fails and the length stays at 3.
    EXPECT_EQ(Core_Base64Encode(Bytes("Man"), 3, text, length), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 3u);
    uint8_t bytes[8];
    length = 2;
    EXPECT_EQ(Core_Base64Decode("TWFu", 4, bytes, length), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 2u);
    length = 8;
    EXPECT_EQ(Core_Base64Encode(nullptr, 3, text, length), CORE_RESULT_INVALID_ARG);
}

TEST(Base64, RoundTripEveryLength)
{
    // Lengths 0 to 39 cover every remainder modulo 3, so every tail case of the groups is
    // round-tripped.
    for (size_t n = 0; n < 40; ++n)
    {
        std::string bytes(n, '\0');
        for (size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<char>(i * 37 + n);
        EXPECT_EQ(Decode(Encode(bytes)), bytes) << n;
    }
}

TEST(Base64, StreamFormsGatherWholeGroupsAcrossShortReads)
{
    std::string bytes;
    for (int i = 0; i < 2000; ++i)
        bytes += static_cast<char>(i * 13);
    for (size_t length : {0u, 1u, 2u, 3u, 1000u, 2000u})
    {
        std::string data = bytes.substr(0, length);
        std::string text = Encode(data);
        // Chunks of 1, 2, 4 and 5 split 3-byte and 4-character groups across reads, so the stream
        // forms must gather whole groups and still match the buffer form.
        for (uint32_t chunk : {1u, 2u, 4u, 5u, 4096u})
        {
            ChunkedStream source(data, chunk), target;
            EXPECT_EQ(Core_Base64EncodeStream(source, target), CORE_RESULT_OK);
            EXPECT_EQ(target.written, text) << length << "/" << chunk;

            ChunkedStream encoded(text, chunk), decoded;
            EXPECT_EQ(Core_Base64DecodeStream(encoded, decoded), CORE_RESULT_OK);
            EXPECT_EQ(decoded.written, data) << length << "/" << chunk;
        }
    }
}

TEST(Base64, StreamFormsReportFailures)
{
    ChunkedStream source("Man and more"), target;
    target.writeResult = CORE_RESULT_WRITE_ERROR;
    EXPECT_EQ(Core_Base64EncodeStream(source, target), CORE_RESULT_WRITE_ERROR);
    ChunkedStream text("TWFuIGFuZA"), bytes;
    bytes.writeResult = CORE_RESULT_WRITE_ERROR;
    EXPECT_EQ(Core_Base64DecodeStream(text, bytes), CORE_RESULT_WRITE_ERROR);
    ChunkedStream broken("Man"), out;
    // The source fails at its end, and EncodeStream passes READ_ERROR on instead of treating it as
    // the end of data.
    broken.readEndResult = CORE_RESULT_READ_ERROR;
    EXPECT_EQ(Core_Base64EncodeStream(broken, out), CORE_RESULT_READ_ERROR);
}

// ---------------------------------------------------------------------------------------
// Hex

TEST(Hex, EncodeTable)
{
    struct Case
    {
        std::string bytes;
        const char* separator;
        size_t size;
        CORE_RESULT result;
        std::string text;
        // On BUFFER_TOO_SMALL the length reports the size needed including the terminator: "01:AB"
        // needs 6.
        size_t length; // written, or needed with BUFFER_TOO_SMALL
    };
    const Case cases[] = {
        {"\x01\xAB", ":", 6, CORE_RESULT_OK, "01:AB", 5},
        {"\x01\xAB", ":", 5, CORE_RESULT_BUFFER_TOO_SMALL, "01:A", 6},
        {"\x01\xAB", ":", 64, CORE_RESULT_OK, "01:AB", 5},
        {"\xFF", nullptr, 3, CORE_RESULT_OK, "FF", 2},
        {"\xFF", "", 2, CORE_RESULT_BUFFER_TOO_SMALL, "F", 3},
        {"\x01\x02", nullptr, 4, CORE_RESULT_BUFFER_TOO_SMALL, "010", 5},
        {"\x01\x02\x03", ", ", 64, CORE_RESULT_OK, "01, 02, 03", 10},
        {"\x01\x02\x03", ", ", 8, CORE_RESULT_BUFFER_TOO_SMALL, "01, 02", 11},
        {"", ":", 1, CORE_RESULT_OK, "", 0}, // nothing to write still leaves a terminated text
    };
    for (const Case& c : cases)
    {
        char narrow[64];
        std::memset(narrow, 'x', sizeof narrow);
        // The length is preset to 999 so the test can tell that every call overwrites it.
        size_t length = 999;
        EXPECT_EQ(Core_HexEncodeA(Bytes(c.bytes), c.bytes.size(), narrow, c.size, &length, c.separator),
                  c.result)
            << c.text;
        EXPECT_EQ(std::string(narrow), c.text);
        EXPECT_EQ(length, c.length) << c.text;

        char16_t wide[64];
        std::u16string separator;
        if (c.separator != nullptr)
            separator.assign(c.separator, c.separator + std::strlen(c.separator));
        length = 999;
        EXPECT_EQ(Core_HexEncodeW(Bytes(c.bytes), c.bytes.size(), wide, c.size, &length,
                                  c.separator != nullptr ? separator.c_str() : nullptr),
                  c.result);
        EXPECT_EQ(std::u16string(wide), std::u16string(c.text.begin(), c.text.end()));
        EXPECT_EQ(length, c.length);
    }
    char out[4];
    // A null input, a null output and a zero size are each rejected as invalid arguments.
    EXPECT_EQ(Core_HexEncodeA(nullptr, 1, out, 4), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_HexEncodeA(Bytes("a"), 1, nullptr, 4), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_HexEncodeA(Bytes("a"), 1, out, 0), CORE_RESULT_INVALID_ARG);
}

TEST(Hex, EncodeStream)
{
    // A chunk of 3 splits the four bytes across two reads; digits come out in upper case.
    ChunkedStream source(std::string("\x00\x7F\x80\xFF", 4), 3), target;
    EXPECT_EQ(Core_HexEncodeStream(source, target), CORE_RESULT_OK);
    EXPECT_EQ(target.written, "007F80FF");
    ChunkedStream again("ab"), failing;
    failing.writeResult = CORE_RESULT_WRITE_ERROR;
    EXPECT_EQ(Core_HexEncodeStream(again, failing), CORE_RESULT_WRITE_ERROR);
}

TEST(Hex, DecodeStreamTable)
{
    struct Case
    {
        std::string text;
        uint32_t chunk;
        CORE_RESULT result;
        std::string bytes;
    };
    std::string longText, longBytes;
    for (int i = 0; i < 1500; ++i)
    {
        static const char digits[] = "0123456789abcdef";
        longText += digits[(i >> 4) & 15];
        longText += digits[i & 15];
        longBytes += static_cast<char>(i & 0xFF);
    }
    const Case cases[] = {
        {"0a0B", 1024, CORE_RESULT_OK, "\x0A\x0B"},
        {"0A1", 1024, CORE_RESULT_FAILED, "\x0A"}, // odd number of digits
        {"0A1", 1, CORE_RESULT_FAILED, "\x0A"},
        {"0Azz0B", 1024, CORE_RESULT_FAILED, "\x0A"},
        {"", 1024, CORE_RESULT_OK, ""},
        {longText, 3, CORE_RESULT_OK, longBytes}, // digits split across reads
        {longText, 1023, CORE_RESULT_OK, longBytes},
    };
    for (const Case& c : cases)
    {
        ChunkedStream source(c.text, c.chunk), target;
        EXPECT_EQ(Core_HexDecodeStream(source, target), c.result) << c.text.substr(0, 8) << "/" << c.chunk;
        EXPECT_EQ(target.written, c.bytes);
    }
    ChunkedStream source("0102"), failing;
    failing.writeResult = CORE_RESULT_WRITE_ERROR;
    // A failing target makes the decoder return the write error.
    EXPECT_EQ(Core_HexDecodeStream(source, failing), CORE_RESULT_WRITE_ERROR);
}

} // namespace
