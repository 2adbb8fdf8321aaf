/*
 * Tests the streaming deflate and inflate functions and the zip folder functions against zlib and
 * minizip. Data flows through callbacks: ReadPiece hands a Source's bytes out in capped pieces,
 * and WritePiece appends to a Sink while counting how often the last flag was set and whether
 * anything came after it. Compress wraps Core_Deflate with those checks, and results are read back
 * both by zlib itself and by Core_Inflate. The ZipFiles fixture gives each test a fresh temporary
 * folder and builds archives with minizip. Its tests check extracted trees, file times, error
 * codes, and that hostile names or symbolic links leave nothing outside the destination.
 */
#include "core/Zip.h"

#include "core/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <minizip/zip.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include "TestTempDir.h"

namespace fs = std::filesystem;

namespace
{

using ZipBytes = std::vector<uint8_t>;

// Hands the input out in pieces of a given size, so the compressor's loops see many calls.
struct Source
{
    // Not owned; the vector must outlive every ReadPiece call on this Source.
    const ZipBytes* data;
    size_t pos = 0;
    // Upper bound per call, applied on top of the caller's buffer capacity.
    size_t piece;
    int calls = 0;
    // When set, ReadPiece returns this before copying anything, so pos never moves.
    CORE_RESULT failWith = CORE_RESULT_OK;
};

CORE_RESULT ReadPiece(void* ctx, uint8_t* buf, uint32_t cap, uint32_t* count, bool* end)
{
    Source* s = static_cast<Source*>(ctx);
    ++s->calls;
    if (s->failWith != CORE_RESULT_OK)
        return s->failWith;
    // Smallest of capacity, piece and bytes left; e.g. cap 65536, piece 7000, 3000 left gives
    // 3000. At the end n is 0, and empty input gives count 0 with end set on the first call.
    size_t n = std::min({static_cast<size_t>(cap), s->piece, s->data->size() - s->pos});
    std::copy_n(s->data->begin() + static_cast<std::ptrdiff_t>(s->pos), n, buf);
    // end becomes true on the same call that hands out the final bytes, not on a later empty call.
    s->pos += n;
    *count = static_cast<uint32_t>(n);
    *end = s->pos == s->data->size();
    return CORE_RESULT_OK;
}

// Collects everything written, plus counters that show whether the writer signalled the end
// exactly once.
struct Sink
{
    ZipBytes data;
    int calls = 0;
    // Successful runs must leave this at exactly 1, failed ones at 0.
    int lastFlags = 0;
    // Set by any call, even one with zero length, that arrives after a call with last set.
    bool dataAfterLast = false;
    CORE_RESULT failWith = CORE_RESULT_OK;
};

CORE_RESULT WritePiece(void* ctx, const uint8_t* data, uint32_t len, bool last)
{
    Sink* s = static_cast<Sink*>(ctx);
    ++s->calls;
    // Checked before lastFlags is bumped, so the call carrying last does not mark itself.
    if (s->lastFlags)
        s->dataAfterLast = true;
    s->lastFlags += last;
    s->data.insert(s->data.end(), data, data + len);
    // Bytes are kept even when failWith reports an error.
    return s->failWith;
}

// zlib's own reading of a zlib (window 15) or gzip (window 31) stream.
bool ZlibInflate(const ZipBytes& in, int windowBits, ZipBytes& out)
{
    // Zero-filled so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream zs = {};
    if (inflateInit2(&zs, windowBits) != Z_OK)
        return false;
    // zlib's next_in is non-const; inflate only reads through it.
    zs.next_in = const_cast<ZipBytes::value_type*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    uint8_t buf[4096];
    int r;
    do
    {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        // The loop ends on Z_STREAM_END or on any error, including Z_BUF_ERROR once input runs out
        // early.
        r = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
    } while (r == Z_OK);
    // Success also needs every input byte consumed, so trailing garbage fails.
    bool ok = r == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    return ok;
}

ZipBytes Compress(const ZipBytes& in, bool gzip, size_t piece = 7000)
{
    Source src{&in, 0, piece};
    Sink sink;
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a void function.
    EXPECT_EQ(Core_Deflate(ReadPiece, &src, WritePiece, &sink, gzip), CORE_RESULT_OK);
    EXPECT_EQ(sink.lastFlags, 1);
    EXPECT_FALSE(sink.dataAfterLast);
    return sink.data;
}

TEST(CompressTest, RoundTripsAgainstZlibItself)
{
    // Fixed seed so failing sizes repeat from run to run.
    std::mt19937 rng(7);
    // Sizes include empty input, values either side of 65536, and 4 MiB; each runs with zeros and
    // random bytes, in both formats.
    for (size_t size : {0u, 1u, 1000u, 65535u, 65536u, 65537u, 300000u, 4u << 20})
        for (bool random : {false, true})
            for (bool gzip : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << size << (random ? " random" : " zeros") << (gzip ? " gzip" : " zlib"));
                ZipBytes in(size);
                if (random)
                    for (auto& b : in)
                        b = static_cast<uint8_t>(rng());
                ZipBytes packed = Compress(in, gzip);
                ZipBytes check;
                ASSERT_TRUE(ZlibInflate(packed, gzip ? 31 : 15, check));
                EXPECT_TRUE(check == in);

                // Our own inflater, fed in small pieces; 4 MiB of zeros come from a few
                // kilobytes, so the output buffer fills many times with no input left.
                Source src{&packed, 0, 1500};
                Sink sink;
                ASSERT_EQ(Core_Inflate(ReadPiece, &src, WritePiece, &sink), CORE_RESULT_OK);
                EXPECT_EQ(sink.lastFlags, 1);
                EXPECT_FALSE(sink.dataAfterLast);
                EXPECT_TRUE(sink.data == in);
            }
}

TEST(CompressTest, BrokenInputAndFailingCallbacks)
{
    // 100000 identical bytes compress to a short stream, so the damage offsets below stay in
    // range.
    ZipBytes in(100000, 'a');
    ZipBytes packed = Compress(in, false);
    struct Case
    {
        const char* what;
        ZipBytes data;
    };
    ZipBytes corrupt = packed;
    // One flipped byte mid-stream and one in the trailing checksum.
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() - 1] ^= 0x55; // the checksum at least
    // Truncation drops the last five bytes, at least the four-byte checksum trailer; header only
    // keeps two bytes.
    const Case cases[] = {
        {"empty", {}},
        {"truncated", ZipBytes(packed.begin(), packed.end() - 5)},
        {"header only", ZipBytes(packed.begin(), packed.begin() + 2)},
        {"corrupt", corrupt},
        {"not compressed", ZipBytes(64, 'x')},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Source src{&c.data, 0, 4096};
        Sink sink;
        // Every broken input must give the same error and never a final piece.
        EXPECT_EQ(Core_Inflate(ReadPiece, &src, WritePiece, &sink), CORE_RESULT_UNKNOWN_ERROR);
        EXPECT_EQ(sink.lastFlags, 0);
    }

    // calls starts at 0; failWith makes every read fail at once.
    Source failing{&in, 0, 4096, 0, CORE_RESULT_READ_ERROR};
    Sink untouched;
    EXPECT_EQ(Core_Deflate(ReadPiece, &failing, WritePiece, &untouched, false), CORE_RESULT_READ_ERROR);
    // Zero calls means nothing reaches the writer before the first read succeeds.
    EXPECT_EQ(untouched.calls, 0);
    EXPECT_EQ(Core_Inflate(ReadPiece, &failing, WritePiece, &untouched), CORE_RESULT_READ_ERROR);
    // failing.pos is still 0 because the failed read never advanced it.
    EXPECT_EQ(untouched.calls, 0);

    Source ok{&in, 0, 4096};
    Sink refusing;
    refusing.failWith = CORE_RESULT_WRITE_ERROR;
    EXPECT_EQ(Core_Deflate(ReadPiece, &ok, WritePiece, &refusing, true), CORE_RESULT_WRITE_ERROR);
    // Deflate stops at the first refused write rather than calling again.
    EXPECT_EQ(refusing.calls, 1);
    // Null callbacks are rejected as invalid arguments; ok and refusing are reused as is.
    EXPECT_EQ(Core_Deflate(nullptr, &ok, WritePiece, &refusing, true), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_Inflate(ReadPiece, &ok, nullptr, &refusing), CORE_RESULT_INVALID_ARG);
}

class ZipFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The template names a new folder; an empty result means it could not be made.
        std::string templ = Test_MakeTempDir("tarvo-zip-XXXXXX");
        ASSERT_FALSE(templ.empty());
        m_root = templ;
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps cleanup from throwing.
        fs::remove_all(m_root, ec);
    }
    static void WriteFile(const fs::path& p, const std::string& content)
    {
        fs::create_directories(p.parent_path());
        // The temporary stream is flushed and closed at the end of the statement.
        std::ofstream(p, std::ios::binary) << content;
    }
    static std::string ReadFile(const fs::path& p) { return Test_ReadFile(p.string()); }
    static tstring T(const fs::path& p) { return tstring(p.string()); }
    // Every path below a folder, relative, sorted.
    static std::vector<std::string> Tree(const fs::path& dir)
    {
        std::vector<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(dir))
            out.push_back(fs::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
        std::sort(out.begin(), out.end());
        return out;
    }
    // An archive written with minizip directly, entries in the order given.
    static void MakeZip(const fs::path& zipPath,
                        const std::vector<std::pair<std::string, std::string>>& entries,
                        const tm_zip* date = nullptr)
    {
        // Create mode starts a fresh archive, so calling MakeZip again replaces the old entries.
        zipFile z = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(z, nullptr);
        for (const auto& [name, content] : entries)
        {
            // Zeroed info leaves the entry time zero unless a date is given.
            zip_fileinfo info = {};
            if (date)
                info.tmz_date = *date;
            ASSERT_EQ(zipOpenNewFileInZip(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                          Z_DEFAULT_COMPRESSION),
                      ZIP_OK);
            // Empty content skips the write but still makes the entry, as folder entries like
            // "pics/" need.
            if (!content.empty())
            {
                ASSERT_EQ(zipWriteInFileInZip(z, content.data(), static_cast<unsigned>(content.size())),
                          ZIP_OK);
            }
            ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
        }
        ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
    }

    fs::path m_root;
};

TEST_F(ZipFiles, StreamFormsWriteARealGzipFileAndReadItBack)
{
    ZipBytes in(200000);
    std::mt19937 rng(3);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<uint8_t>(i % 251 < 100 ? 'z' : rng());
    Core_CMemStream source;
    ASSERT_EQ(source.Write(in.data(), static_cast<uint32_t>(in.size())), CORE_RESULT_OK);
    fs::path gz = m_root / "out.gz";
    {
        // The inner block closes target before gzopen reads the file.
        Core_CFileStream target(T(gz).c_str(), CORE_FILESTREAM_WRITE);
        ASSERT_EQ(Core_DeflateStream(source, target, true), CORE_RESULT_OK);
    }
    gzFile f = gzopen(gz.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Ten spare bytes, so output longer than the input shows up as n above in.size().
    ZipBytes check(in.size() + 10);
    int n = gzread(f, check.data(), static_cast<unsigned>(check.size()));
    EXPECT_EQ(gzclose(f), Z_OK);
    ASSERT_EQ(n, static_cast<int>(in.size()));
    check.resize(static_cast<size_t>(n));
    EXPECT_TRUE(check == in);

    Core_CFileStream packed(T(gz).c_str(), CORE_FILESTREAM_READ);
    Core_CMemStream back;
    ASSERT_EQ(Core_InflateStream(packed, back), CORE_RESULT_OK);
    uint32_t size = 0;
    ASSERT_EQ(back.GetSize(size), CORE_RESULT_OK);
    ASSERT_EQ(size, in.size());
    ZipBytes got(size);
    uint32_t count = 0;
    bool end = false;
    // The read result is not checked; the content comparison covers it.
    back.Read(got.data(), size, count, end);
    EXPECT_TRUE(got == in);

    Core_CZipCompressor zc;
    Core_CCompressor& c = zc;
    EXPECT_EQ(c.GetType(), 1);
    Source src{&in, 0, 65536};
    Sink sink;
    // Goes through the base class reference, so the compressor is used through its interface.
    ASSERT_EQ(c.Compress(ReadPiece, &src, WritePiece, &sink), CORE_RESULT_OK);
    Source src2{&sink.data, 0, 65536};
    Sink sink2;
    ASSERT_EQ(c.Decompress(ReadPiece, &src2, WritePiece, &sink2), CORE_RESULT_OK);
    EXPECT_TRUE(sink2.data == in);
}

TEST_F(ZipFiles, FolderTreeRoundTripWithoutFolderEntries)
{
    fs::path src = m_root / "src";
    WriteFile(src / "theme.xml", "<theme/>");
    WriteFile(src / "empty.bin", "");
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    WriteFile(src / "pics" / "deep" / "a.png", big);
    // An empty folder; the expected tree has no "nothing/", since the archive keeps no folder
    // entries.
    fs::create_directories(src / "nothing");
    fs::path zip = m_root / "theme.zip";
    ASSERT_EQ(Core_ZipCreate(T(src).c_str(), T(zip).c_str()), CORE_RESULT_OK);

    // The archive holds no folder entries; extraction makes the folders anyway.
    fs::path dst = m_root / "out" / "new";
    ASSERT_EQ(Core_UnzipToDirectory(T(zip).c_str(), T(dst).c_str()), CORE_RESULT_OK);
    EXPECT_EQ(Tree(dst),
              (std::vector<std::string>{"empty.bin", "pics/", "pics/deep/", "pics/deep/a.png", "theme.xml"}));
    EXPECT_EQ(ReadFile(dst / "pics" / "deep" / "a.png"), big);
    EXPECT_EQ(ReadFile(dst / "theme.xml"), "<theme/>");
    // Zip times have a resolution of two seconds.
    auto srcTime = fs::last_write_time(src / "theme.xml");
    auto dstTime = fs::last_write_time(dst / "theme.xml");
    EXPECT_LE(std::chrono::abs(srcTime - dstTime), std::chrono::seconds(2));

    // Zipping onto an existing archive adds to it; a single file goes in under its own name.
    WriteFile(m_root / "extra.txt", "more");
    ASSERT_EQ(Core_ZipCreate(T(m_root / "extra.txt").c_str(), T(zip).c_str()), CORE_RESULT_OK);
    fs::path dst2 = m_root / "out2";
    ASSERT_EQ(Core_UnzipToDirectory(T(zip).c_str(), T(dst2).c_str()), CORE_RESULT_OK);
    EXPECT_EQ(ReadFile(dst2 / "extra.txt"), "more");
    EXPECT_TRUE(fs::exists(dst2 / "pics" / "deep" / "a.png"));

    // A missing source gives DOES_NOT_EXIST rather than an empty archive.
    EXPECT_EQ(Core_ZipCreate(T(m_root / "missing").c_str(), T(zip).c_str()), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(Core_ZipCreate(nullptr, T(zip).c_str()), CORE_RESULT_INVALID_ARG);
}

TEST_F(ZipFiles, FolderEntriesTimesAndDestinations)
{
    fs::path zip = m_root / "a.zip";
    tm_zip date = {};
    // tm_zip holds the full year and a zero-based month; 20 seconds is even, so it survives the
    // two-second rounding.
    date.tm_year = 2021;
    date.tm_mon = 5; // June
    date.tm_mday = 15;
    date.tm_hour = 10;
    date.tm_min = 30;
    date.tm_sec = 20;
    // A folder entry, a backslash separator and a "./" prefix; the expected tree shows the
    // backslash as a folder break and the prefix dropped.
    MakeZip(zip, {{"pics/", ""}, {"pics/a.png", "PNG"}, {"pics\\b.png", "B"}, {"./c.txt", "C"}}, &date);
    fs::path dst = m_root / "d";
    ASSERT_EQ(Core_UnzipToDirectory(T(zip).c_str(), T(dst).c_str()), CORE_RESULT_OK);
    EXPECT_EQ(Tree(dst), (std::vector<std::string>{"c.txt", "pics/", "pics/a.png", "pics/b.png"}));
    struct stat st;
    ASSERT_EQ(stat((dst / "pics" / "a.png").c_str(), &st), 0);
    struct tm local = {};
    // Compared in local time, since the zip date carries no time zone.
    localtime_r(&st.st_mtime, &local);
    EXPECT_EQ(local.tm_year + 1900, 2021);
    EXPECT_EQ(local.tm_mon, 5);
    EXPECT_EQ(local.tm_mday, 15);
    EXPECT_EQ(local.tm_hour, 10);
    EXPECT_EQ(local.tm_min, 30);
    EXPECT_EQ(local.tm_sec, 20);

    // Extracting again replaces the files.
    MakeZip(zip, {{"pics/a.png", "new"}});
    ASSERT_EQ(Core_UnzipToDirectory(T(zip).c_str(), T(dst).c_str()), CORE_RESULT_OK);
    EXPECT_EQ(ReadFile(dst / "pics" / "a.png"), "new");

    fs::path empty = m_root / "empty.zip";
    // An archive with no entries still creates the destination folder.
    MakeZip(empty, {});
    EXPECT_EQ(Core_UnzipToDirectory(T(empty).c_str(), T(m_root / "e").c_str()), CORE_RESULT_OK);
    EXPECT_TRUE(fs::is_directory(m_root / "e"));
    WriteFile(m_root / "file", "x");
    // A destination that is an existing file is an invalid argument; a file that is not an archive
    // cannot be opened.
    EXPECT_EQ(Core_UnzipToDirectory(T(zip).c_str(), T(m_root / "file").c_str()), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_UnzipToDirectory(T(m_root / "nope.zip").c_str(), T(dst).c_str()), CORE_RESULT_CANNOT_OPEN);
    EXPECT_EQ(Core_UnzipToDirectory(T(m_root / "file").c_str(), T(dst).c_str()), CORE_RESULT_CANNOT_OPEN);
    EXPECT_EQ(Core_UnzipToDirectory(nullptr, T(dst).c_str()), CORE_RESULT_INVALID_ARG);
}

TEST_F(ZipFiles, HostileNamesWriteNothingOutsideTheDestination)
{
    // Parent steps, absolute, network and drive paths with either separator, a 256-byte name, and
    // a 281-byte path whose parts are each short.
    const std::string hostile[] = {
        "../x.png",
        "..\\x.png",
        "a/../../x.png",
        "a\\..\\..\\x.png",
        "a/..",
        "/tmp/x.png",
        "\\x.png",
        "\\\\server\\share\\x.png",
        "C:x.png",
        "c:\\x.png",
        std::string(256, 'n'),
        std::string(200, 'd') + "/" + std::string(80, 'f'),
    };
    for (const auto& name : hostile)
    {
        SCOPED_TRACE(name);
        fs::path work = m_root / "case";
        fs::create_directories(work);
        fs::path zip = work / "h.zip";
        // The bad entry sits between two good ones; extraction stops at it, so after.txt never
        // appears.
        MakeZip(zip, {{"good.txt", "ok"}, {name, "evil"}, {"after.txt", "no"}});
        // Two levels deep, so an escape by one or two parent steps still lands inside work, where
        // Tree sees it.
        fs::path dst = work / "dst" / "inner";
        EXPECT_EQ(Core_UnzipToDirectory(T(zip).c_str(), T(dst).c_str()), CORE_RESULT_FAILED);
        // The entry before the bad one is there; nothing else is, inside or out.
        EXPECT_EQ(Tree(work),
                  (std::vector<std::string>{"dst/", "dst/inner/", "dst/inner/good.txt", "h.zip"}));
        // Fails only when the file holds "evil", so an unrelated file at that path does not break
        // the test.
        EXPECT_FALSE(fs::exists("/tmp/x.png") && ReadFile("/tmp/x.png") == "evil");
        // Each case starts from an empty folder so Tree sees only its own output.
        fs::remove_all(work);
    }
    // 255 bytes is still a name we take.
    fs::path zip = m_root / "long.zip";
    // 100 + 1 + 154 makes 255 bytes, one less than the rejected single name.
    MakeZip(zip, {{std::string(100, 'd') + "/" + std::string(154, 'f'), "ok"}});
    EXPECT_EQ(Core_UnzipToDirectory(T(zip).c_str(), T(m_root / "long").c_str()), CORE_RESULT_OK);
}

TEST_F(ZipFiles, SymbolicLinksInTheDestinationAreNeverFollowed)
{
    fs::path outside = m_root / "outside";
    fs::create_directories(outside);
    WriteFile(outside / "victim.txt", "original");
    fs::path dst = m_root / "dst";
    fs::create_directories(dst);
    // Both links point outside dst, one at a folder and one at a file.
    fs::create_directory_symlink(outside, dst / "linkdir");
    fs::create_symlink(outside / "victim.txt", dst / "linkfile");

    fs::path zip = m_root / "l.zip";
    MakeZip(zip, {{"linkdir/victim.txt", "evil"}});
    // Both a file entry and a folder entry under the folder link fail, and the outside folder
    // keeps only its original file.
    EXPECT_EQ(Core_UnzipToDirectory(T(zip).c_str(), T(dst).c_str()), CORE_RESULT_FAILED);
    MakeZip(zip, {{"linkdir/sub/", ""}});
    EXPECT_EQ(Core_UnzipToDirectory(T(zip).c_str(), T(dst).c_str()), CORE_RESULT_FAILED);
    EXPECT_EQ(Tree(outside), (std::vector<std::string>{"victim.txt"}));
    EXPECT_EQ(ReadFile(outside / "victim.txt"), "original");

    // A link where a file entry lands is replaced by the file, not written through.
    MakeZip(zip, {{"linkfile", "mine"}});
    EXPECT_EQ(Core_UnzipToDirectory(T(zip).c_str(), T(dst).c_str()), CORE_RESULT_OK);
    EXPECT_EQ(ReadFile(outside / "victim.txt"), "original");
    EXPECT_FALSE(fs::is_symlink(dst / "linkfile"));
    EXPECT_EQ(ReadFile(dst / "linkfile"), "mine");
}

} // namespace
