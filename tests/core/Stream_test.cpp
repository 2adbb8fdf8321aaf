/*
 * Tests the stream classes in core/Stream.h: Core_CMemStream with its block container,
 * Core_CMultiStream reading and writing through member streams, and Core_CFileStream inside a
 * temporary folder. Reads return OK with a count and, in some cases, an end flag; once the data is
 * used up they return END_REACHED with a count of 0. ReadAll relies on this, looping until the
 * first non-OK result. ScriptedStream lets a test choose the write, size and end-of-data results,
 * and the TempDir fixture makes and removes a fresh folder around each file test.
 */
#include "core/Stream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestTempDir.h"

namespace
{

// Stops at the first non-OK result, so END_REACHED and a read error both end the loop without
// being reported. The default chunk of 7 forces many calls.
std::string ReadAll(Core_CStream& stream, uint32_t chunk = 7)
{
    std::string out;
    std::vector<uint8_t> buffer(chunk);
    for (;;)
    {
        uint32_t count = 0;
        bool end = false;
        CORE_RESULT result = stream.Read(buffer.data(), chunk, count, end);
        if (result != CORE_RESULT_OK)
            break;
        out.append(reinterpret_cast<const char*>(buffer.data()), count);
    }
    return out;
}

CORE_RESULT WriteText(Core_CStream& stream, const std::string& text)
{
    return stream.WriteData(text.data(), static_cast<uint32_t>(text.size()));
}

// A stream whose every operation answers with a chosen result; reads hand out its text.
class ScriptedStream : public Core_CStream
{
public:
    // Defaults give an empty stream whose writes and flushes succeed.
    explicit ScriptedStream(std::string text = "", CORE_RESULT writeResult = CORE_RESULT_OK)
        : m_text(std::move(text)), m_writeResult(writeResult)
    {
    }
    CORE_RESULT Write(const uint8_t* data, uint32_t length) override
    {
        if (m_writeResult == CORE_RESULT_OK)
            m_written.append(reinterpret_cast<const char*>(data), length);
        return m_writeResult;
    }
    // Flush answers the write result, so a stream set to fail writes fails flushes too.
    CORE_RESULT Flush() override { return m_writeResult; }
    CORE_RESULT Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end) override
    {
        count = 0;
        end = false;
        // Counted on every call, so a test can prove this stream was never read.
        ++m_reads;
        // With m_failAtEnd set, running out of text answers that error instead of END_REACHED, and
        // end is never reported true.
        if (m_pos == m_text.size() && m_failAtEnd != CORE_RESULT_OK)
            return m_failAtEnd;
        if (m_pos == m_text.size())
            return CORE_RESULT_END_REACHED;
        count = std::min<uint32_t>(capacity, static_cast<uint32_t>(m_text.size() - m_pos));
        std::memcpy(buffer, m_text.data() + m_pos, count);
        m_pos += count;
        end = m_pos == m_text.size() && m_failAtEnd == CORE_RESULT_OK;
        return CORE_RESULT_OK;
    }
    // size is filled even when m_sizeResult reports a failure.
    CORE_RESULT GetSize(uint32_t& size) override
    {
        size = static_cast<uint32_t>(m_text.size());
        return m_sizeResult;
    }

    std::string m_text;
    size_t m_pos = 0;
    CORE_RESULT m_writeResult;
    CORE_RESULT m_failAtEnd = CORE_RESULT_OK; // answered instead of the end
    CORE_RESULT m_sizeResult = CORE_RESULT_OK;
    std::string m_written;
    int m_reads = 0;
};

class TempDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Test_MakeTempDir returns an empty string on failure; the ASSERT then stops the test
        // before it can touch the file system.
        std::string pattern = Test_MakeTempDir("streamtest.XXXXXX");
        ASSERT_FALSE(pattern.empty());
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Path builds the tstring the stream API takes; SysPath gives the narrow path for the standard
    // file calls.
    tstring Path(const std::string& name) const { return tstring(m_dir + "/" + name); }
    std::string SysPath(const std::string& name) const { return m_dir + "/" + name; }
    void Put(const std::string& name, const std::string& content)
    {
        // The temporary ofstream is closed at the end of the statement, so the file is complete
        // before a test opens it.
        std::ofstream(SysPath(name), std::ios::binary) << content;
    }
    std::string Get(const std::string& name)
    {
        std::ifstream in(SysPath(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string m_dir;
};

// ---------------------------------------------------------------------------------------
// Memory stream

TEST(MemStream, ReadPastDataReportsEndThenEndReached)
{
    Core_CMemStream stream(1024);
    ASSERT_EQ(WriteText(stream, "hello"), CORE_RESULT_OK);
    uint8_t buffer[64];
    uint32_t count = 0;
    bool end = false;
    // All five bytes fit the 64-byte buffer, and end reports that they were the last.
    EXPECT_EQ(stream.Read(buffer, sizeof buffer, count, end), CORE_RESULT_OK);
    EXPECT_EQ(count, 5u);
    EXPECT_TRUE(end);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "hello");
    EXPECT_EQ(stream.Read(buffer, sizeof buffer, count, end), CORE_RESULT_END_REACHED);
    EXPECT_EQ(count, 0u);
    // Reading never removes data.
    stream.Rewind();
    EXPECT_EQ(ReadAll(stream), "hello");
}

TEST(MemStream, EmptyStream)
{
    Core_CMemStream stream;
    uint8_t buffer[4];
    // count is preset to 9 to show the read sets it to 0.
    uint32_t count = 9;
    bool end = false;
    EXPECT_EQ(stream.Read(buffer, sizeof buffer, count, end), CORE_RESULT_END_REACHED);
    EXPECT_EQ(count, 0u);
    const uint8_t* data = nullptr;
    // GetData on an empty stream has no view to give and answers END_REACHED.
    EXPECT_EQ(stream.GetData(data, count), CORE_RESULT_END_REACHED);
    uint32_t size = 7;
    EXPECT_EQ(stream.GetSize(size), CORE_RESULT_OK);
    EXPECT_EQ(size, 0u);
}

TEST(MemStream, BlocksAndDirectViews)
{
    Core_CMemStream stream(1024);
    std::vector<uint8_t> data(2500);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(stream.Write(data.data(), 2500), CORE_RESULT_OK);
    // With 1024-byte blocks, 2500 bytes need three blocks.
    EXPECT_EQ(stream.GetContainer().GetBlockCount(), 3u);

    struct Case
    {
        uint32_t position;
        uint32_t expected;
    };
    // GetData gives a view only up to the end of the current block: from 1000 that is 24 bytes,
    // and from 2048 the last block holds 2500 − 2048 = 452.
    for (Case c : {Case{0, 1024}, Case{1000, 24}, Case{1024, 1024}, Case{2048, 452}, Case{2499, 1}})
    {
        stream.Rewind();
        ASSERT_EQ(stream.Skip(c.position), CORE_RESULT_OK);
        const uint8_t* view = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(stream.GetData(view, count), CORE_RESULT_OK) << c.position;
        EXPECT_EQ(count, c.expected) << c.position;
        EXPECT_EQ(view[0], data[c.position]) << c.position;
        EXPECT_EQ(stream.GetReadPosition(), c.position) << "GetData must not move the read position";
    }
}

TEST(MemStream, SkipIsClampedToTheSize)
{
    Core_CMemStream stream(16);
    WriteText(stream, "0123456789");
    EXPECT_EQ(stream.Skip(4), CORE_RESULT_OK);
    EXPECT_EQ(stream.GetReadPosition(), 4u);
    // A skip far past the end stops at the size, 10, and still succeeds.
    EXPECT_EQ(stream.Skip(0xFFFFFFFFu), CORE_RESULT_OK);
    EXPECT_EQ(stream.GetReadPosition(), 10u);
}

TEST(MemStream, ClearStartsOver)
{
    Core_CMemStream stream(8);
    WriteText(stream, "first content that spans blocks");
    // Reading moves the read position before Clear, so the checks below show Clear resets it to 0.
    std::string partial = ReadAll(stream, 5).substr(0, 3);
    stream.Clear();
    uint32_t size = 1;
    stream.GetSize(size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(stream.GetReadPosition(), 0u);
    WriteText(stream, "next");
    EXPECT_EQ(ReadAll(stream), "next");
}

TEST(MemStream, RoundTripsAcrossBlockBoundaries)
{
    // Block sizes below the minimum are raised to 4; chunk sizes straddle the blocks.
    for (uint32_t blockSize : {1u, 4u, 5u, 64u, 1024u})
    {
        for (uint32_t readChunk : {1u, 3u, 4u, 100u, 5000u})
        {
            Core_CMemStream stream(blockSize);
            std::string expected;
            for (int piece = 0; piece < 40; ++piece)
            {
                // Piece lengths are 1, 4, 7, … 118, 2380 bytes in all, so pieces cross block edges
                // at every block size.
                std::string text(static_cast<size_t>(piece * 3 + 1), static_cast<char>('a' + piece % 26));
                ASSERT_EQ(WriteText(stream, text), CORE_RESULT_OK);
                expected += text;
            }
            EXPECT_EQ(ReadAll(stream, readChunk), expected) << blockSize << "/" << readChunk;
            EXPECT_GE(stream.GetContainer().GetBlockSize(), 4u);
        }
    }
}

TEST(MemStream, InitialBlockHoldsDataAndIsNeverFreed)
{
    uint8_t block[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    {
        // The arguments are block size, a block the caller owns, and how many of its bytes already
        // hold data; writes fill the rest of it, then spill into new blocks.
        Core_CMemStream stream(8, block, 3);
        uint32_t size = 0;
        stream.GetSize(size);
        EXPECT_EQ(size, 3u);
        WriteText(stream, "XYZ0123456");
        EXPECT_EQ(ReadAll(stream), "abcXYZ0123456");
        // After Clear the caller's block is used again, so the 'q' lands in block[0].
        stream.Clear();
        WriteText(stream, "q");
        EXPECT_EQ(ReadAll(stream), "q");
    }
    EXPECT_EQ(block[0], 'q'); // still ours, written through and not freed (ASan would object)
}

TEST(MemStream, RefusesToGrowPast4GiB)
{
    Core_CMemStream stream(1024);
    uint8_t small[16] = {};
    ASSERT_EQ(stream.Write(small, 16), CORE_RESULT_OK);
    // The claimed length is checked before a byte is touched: the total would wrap.
    EXPECT_EQ(stream.Write(small, 0xFFFFFFF0u), CORE_RESULT_OUF_OF_BOUNDS);
    uint32_t size = 0;
    stream.GetSize(size);
    EXPECT_EQ(size, 16u);
    // Null data is refused.
    EXPECT_EQ(stream.Write(nullptr, 1), CORE_RESULT_INVALID_ARG);
}

TEST(MemStream, AppendFromCopiesAnotherStream)
{
    for (uint32_t blockSize : {4u, 7u, 1024u})
    {
        // A 5-byte block size in the source means AppendFrom copies across many source and target
        // block edges, after the existing "head:".
        Core_CMemStream source(5);
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += static_cast<char>('0' + i % 10);
        WriteText(source, text);
        Core_CMemStream target(blockSize);
        WriteText(target, "head:");
        EXPECT_EQ(target.AppendFrom(source), CORE_RESULT_OK);
        EXPECT_EQ(ReadAll(target), "head:" + text) << blockSize;
    }
}

TEST(MemStream, AppendFromPassesOnReadFailure)
{
    ScriptedStream source("abc");
    source.m_failAtEnd = CORE_RESULT_READ_ERROR;
    Core_CMemStream target(2);
    // The read error from the source is returned, yet the bytes read before it stay appended.
    EXPECT_EQ(target.AppendFrom(source), CORE_RESULT_READ_ERROR);
    EXPECT_EQ(ReadAll(target), "abc");
}

TEST(MemContainer, SharedReferenceKeepsDataAlive)
{
    auto* stream = new Core_CMemStream(4);
    WriteText(*stream, "shared");
    Core_CMemContainer& container = stream->GetContainer();
    // The extra reference keeps the container alive after the stream is deleted; Release at the
    // end gives it back.
    container.AddRef();
    delete stream;
    uint8_t buffer[16];
    uint32_t count = 0;
    // ReadAt reads from an absolute offset: from 2 it gives "ared", and at 6, the size, it answers
    // END_REACHED.
    EXPECT_EQ(container.ReadAt(2, buffer, sizeof buffer, count), CORE_RESULT_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "ared");
    EXPECT_EQ(container.ReadAt(6, buffer, sizeof buffer, count), CORE_RESULT_END_REACHED);
    // A null buffer is refused.
    EXPECT_EQ(container.ReadAt(0, nullptr, 1, count), CORE_RESULT_INVALID_ARG);
    container.Release();
}

// ---------------------------------------------------------------------------------------
// Multi stream

TEST(MultiStream, ReadsMembersInOrder)
{
    Core_CMemStream a, b;
    WriteText(a, "abc");
    WriteText(b, "defgh");
    Core_CMultiStream multi(&a, &b);
    uint8_t buffer[100];
    uint32_t count = 0;
    bool end = true;
    // One read spans both members. The end flag stays false when the buffer is larger than the
    // data; the next read reports END_REACHED.
    EXPECT_EQ(multi.Read(buffer, sizeof buffer, count, end), CORE_RESULT_OK);
    EXPECT_EQ(count, 8u);
    EXPECT_FALSE(end);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "abcdefgh");
    EXPECT_EQ(multi.Read(buffer, sizeof buffer, count, end), CORE_RESULT_END_REACHED);
    EXPECT_EQ(count, 0u);
}

TEST(MultiStream, ExactFillOfTheLastMemberReportsEnd)
{
    Core_CMemStream a, b;
    WriteText(a, "abc");
    WriteText(b, "defgh");
    Core_CMultiStream multi(&a, &b);
    uint8_t buffer[8];
    uint32_t count = 0;
    bool end = false;
    // Filling the buffer exactly with the last member's last byte sets end.
    EXPECT_EQ(multi.Read(buffer, 8, count, end), CORE_RESULT_OK);
    EXPECT_EQ(count, 8u);
    EXPECT_TRUE(end);
}

TEST(MultiStream, SmallReadsCrossMembers)
{
    Core_CMemStream a, b, c;
    WriteText(a, "one ");
    WriteText(c, "three");
    Core_CMultiStream multi;
    EXPECT_EQ(multi.AddStream(&a), CORE_RESULT_OK);
    EXPECT_EQ(multi.AddStream(&b), CORE_RESULT_OK); // empty member in between
    EXPECT_EQ(multi.AddStream(&c), CORE_RESULT_OK);
    EXPECT_EQ(multi.AddStream(nullptr), CORE_RESULT_INVALID_ARG);
    // Reads of 3 cross from "one " to "three" and pass over the empty middle member.
    EXPECT_EQ(ReadAll(multi, 3), "one three");
}

TEST(MultiStream, WriteReachesEveryMemberAndReportsTheFirstFailure)
{
    ScriptedStream failing("", CORE_RESULT_WRITE_ERROR);
    ScriptedStream good;
    Core_CMultiStream multi(&failing, &good);
    // The write still reaches the second member after the first fails, and the first failure is
    // returned.
    EXPECT_EQ(WriteText(multi, "data"), CORE_RESULT_WRITE_ERROR);
    EXPECT_EQ(good.m_written, "data");
    EXPECT_EQ(multi.Flush(), CORE_RESULT_WRITE_ERROR);
}

TEST(MultiStream, FailingMemberIsReportedNotSkipped)
{
    ScriptedStream broken("abc");
    broken.m_failAtEnd = CORE_RESULT_READ_ERROR;
    ScriptedStream after("xyz");
    Core_CMultiStream multi(&broken, &after);
    uint8_t buffer[32];
    uint32_t count = 0;
    bool end = false;
    // The bytes before the failure come first ...
    EXPECT_EQ(multi.Read(buffer, sizeof buffer, count, end), CORE_RESULT_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "abc");
    EXPECT_FALSE(end);
    // ... then the failure itself, instead of the next member's data as if all were well.
    EXPECT_EQ(multi.Read(buffer, sizeof buffer, count, end), CORE_RESULT_READ_ERROR);
    EXPECT_EQ(count, 0u);
    // m_reads of 0 shows the next member was never read.
    EXPECT_EQ(after.m_reads, 0);
}

TEST(MultiStream, SizeIsTheSumAndReportsFailures)
{
    ScriptedStream a("12345"), b("678");
    Core_CMultiStream multi(&a, &b);
    uint32_t size = 0;
    // GetSize adds up the members: 5 + 3 = 8.
    EXPECT_EQ(multi.GetSize(size), CORE_RESULT_OK);
    EXPECT_EQ(size, 8u);
    b.m_sizeResult = CORE_RESULT_FAILED;
    // When a member fails, its error is returned and size holds the sum so far, 5.
    EXPECT_EQ(multi.GetSize(size), CORE_RESULT_FAILED);
    EXPECT_EQ(size, 5u);
    const uint8_t* data = nullptr;
    // A multi stream offers no direct view and no skip.
    EXPECT_EQ(multi.GetData(data, size), CORE_RESULT_NOT_IMPLEMENTED);
    EXPECT_EQ(multi.Skip(1), CORE_RESULT_NOT_IMPLEMENTED);
}

// ---------------------------------------------------------------------------------------
// File stream

using FileStream = TempDir;

TEST_F(FileStream, MissingFileStaysClosed)
{
    // Opening a missing file leaves the stream closed, and every operation reports NOT_OPEN.
    Core_CFileStream stream(Path("missing.bin").c_str(), CORE_FILESTREAM_READ);
    EXPECT_FALSE(stream.IsOpen());
    uint8_t buffer[4];
    uint32_t count = 0;
    bool end = false;
    EXPECT_EQ(stream.Read(buffer, 4, count, end), CORE_RESULT_NOT_OPEN);
    EXPECT_EQ(stream.Write(buffer, 4), CORE_RESULT_NOT_OPEN);
    EXPECT_EQ(stream.Flush(), CORE_RESULT_NOT_OPEN);
    uint32_t size = 0;
    EXPECT_EQ(stream.GetSize(size), CORE_RESULT_NOT_OPEN);
    EXPECT_EQ(stream.Close(), CORE_RESULT_NOT_OPEN);
    // Open on a missing file answers FAILED, while mode 3 is refused as an invalid argument.
    EXPECT_EQ(stream.Open(Path("missing.bin").c_str(), CORE_FILESTREAM_READ), CORE_RESULT_FAILED);
    EXPECT_EQ(stream.Open(Path("x").c_str(), 3), CORE_RESULT_INVALID_ARG);
}

TEST_F(FileStream, ReadWholeFileReportsEnd)
{
    Put("ten.bin", "0123456789");
    Core_CFileStream stream(Path("ten.bin").c_str(), CORE_FILESTREAM_READ);
    ASSERT_TRUE(stream.IsOpen());
    uint32_t size = 0;
    EXPECT_EQ(stream.GetSize(size), CORE_RESULT_OK);
    EXPECT_EQ(size, 10u);
    uint8_t buffer[10];
    uint32_t count = 0;
    bool end = false;
    EXPECT_EQ(stream.Read(buffer, 10, count, end), CORE_RESULT_OK);
    EXPECT_EQ(count, 10u);
    EXPECT_TRUE(end);
    EXPECT_EQ(stream.Read(buffer, 10, count, end), CORE_RESULT_END_REACHED);
    // A stream opened for reading refuses writes and flushes, and has no direct view or skip.
    EXPECT_EQ(stream.Write(buffer, 1), CORE_RESULT_NOT_SUPPORTED);
    EXPECT_EQ(stream.Flush(), CORE_RESULT_NOT_SUPPORTED);
    const uint8_t* data = nullptr;
    EXPECT_EQ(stream.GetData(data, count), CORE_RESULT_NOT_IMPLEMENTED);
    EXPECT_EQ(stream.Skip(1), CORE_RESULT_NOT_IMPLEMENTED);
    EXPECT_EQ(stream.Close(), CORE_RESULT_OK);
    EXPECT_FALSE(stream.IsOpen());
}

TEST_F(FileStream, WriteTruncatesAndAppendAppends)
{
    Put("f.txt", "old content");
    {
        // CORE_FILESTREAM_WRITE cuts the file, so "old content" becomes "new", and reading is not
        // supported in this mode.
        Core_CFileStream stream(Path("f.txt").c_str(), CORE_FILESTREAM_WRITE);
        ASSERT_TRUE(stream.IsOpen());
        EXPECT_EQ(WriteText(stream, "new"), CORE_RESULT_OK);
        uint8_t buffer[4];
        uint32_t count = 0;
        bool end = false;
        EXPECT_EQ(stream.Read(buffer, 4, count, end), CORE_RESULT_NOT_SUPPORTED);
    }
    EXPECT_EQ(Get("f.txt"), "new");
    {
        // CORE_FILESTREAM_APPEND adds to the end of what is there.
        Core_CFileStream stream(Path("f.txt").c_str(), CORE_FILESTREAM_APPEND);
        EXPECT_EQ(WriteText(stream, "+more"), CORE_RESULT_OK);
        EXPECT_EQ(stream.Flush(), CORE_RESULT_OK);
    }
    EXPECT_EQ(Get("f.txt"), "new+more");
}

TEST_F(FileStream, WritingModesCreateMissingFolders)
{
    for (int mode : {CORE_FILESTREAM_WRITE, CORE_FILESTREAM_APPEND})
    {
        std::string name = "out" + std::to_string(mode) + "\\logs/a.txt"; // both separators
        // Both writing modes create the missing folders; the check reads the file back through
        // forward slashes only.
        Core_CFileStream stream(Path(name).c_str(), mode);
        ASSERT_TRUE(stream.IsOpen()) << mode;
        WriteText(stream, "x");
        stream.Close();
        EXPECT_EQ(Get("out" + std::to_string(mode) + "/logs/a.txt"), "x");
    }
}

TEST_F(FileStream, SizeOf4GiBOrMoreFailsInsteadOfWrapping)
{
    Put("big.bin", "");
    ASSERT_EQ(::truncate(SysPath("big.bin").c_str(), (4LL << 30) + 5), 0); // sparse: no disk space
    Core_CFileStream stream(Path("big.bin").c_str(), CORE_FILESTREAM_READ);
    ASSERT_TRUE(stream.IsOpen());
    uint32_t size = 1;
    // 4 GiB + 5 does not fit a uint32_t, so GetSize answers CORE_RESULT_OUF_OF_BOUNDS and sets
    // size to 0, while GetSize64 gives the full value.
    EXPECT_EQ(stream.GetSize(size), CORE_RESULT_OUF_OF_BOUNDS);
    EXPECT_EQ(size, 0u);
    uint64_t full = 0;
    EXPECT_EQ(stream.GetSize64(full), CORE_RESULT_OK);
    EXPECT_EQ(full, (4ULL << 30) + 5);
}

TEST_F(FileStream, AFolderIsNotAFile)
{
    std::filesystem::create_directory(SysPath("dir"));
    Core_CFileStream stream(Path("dir").c_str(), CORE_FILESTREAM_READ);
    // Opening a folder for reading leaves the stream closed.
    EXPECT_FALSE(stream.IsOpen());
}

TEST_F(FileStream, LargeFileRoundTripThroughMemStream)
{
    Core_CMemStream memory(1024);
    std::string text;
    // Byte values cycle through 0 to 250, so the copy also carries NUL and high bytes.
    for (int i = 0; i < 5000; ++i)
        text += static_cast<char>(i % 251);
    WriteText(memory, text);
    {
        // The inner scope closes the file before it is opened again for reading; data moves in
        // 300-byte reads from 1024-byte blocks.
        Core_CFileStream file(Path("copy.bin").c_str(), CORE_FILESTREAM_WRITE);
        uint8_t buffer[300];
        uint32_t count = 0;
        bool end = false;
        while (memory.Read(buffer, sizeof buffer, count, end) == CORE_RESULT_OK)
            ASSERT_EQ(file.Write(buffer, count), CORE_RESULT_OK);
    }
    Core_CFileStream file(Path("copy.bin").c_str(), CORE_FILESTREAM_READ);
    Core_CMemStream back(64);
    // AppendFrom reads the file into 64-byte blocks, and ReadAll then reads it back in 999-byte
    // pieces.
    EXPECT_EQ(back.AppendFrom(file), CORE_RESULT_OK);
    EXPECT_EQ(ReadAll(back, 999), text);
}

} // namespace
