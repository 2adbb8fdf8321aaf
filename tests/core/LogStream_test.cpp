// Log sinks: the log line, the file sink's rotation and limits, forwarding and the asynchronous sink.

#include "core/FileTime.h"
#include "core/LogStream.h"
#include "core/Thread.h"

#include "TestTempDir.h"
#include "TestUtcZone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <vector>

namespace
{
// Lines are written in local time; this file's tests pin the zone (the rest of the program
// keeps its own).
const bool g_bUtcZone = Test_PinUtcZoneForFile(__FILE__);

// The result of Core_MakeFileTime is only recorded as a test failure. A bad date still returns the
// zeroed value, so the calling test goes on and reports its own mismatch too.
FILETIME MakeTime(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s, uint16_t ms)
{
    FILETIME ft{};
    EXPECT_TRUE(Core_MakeFileTime(&ft, y, mo, d, h, mi, s, ms));
    return ft;
}

// Formats one entry through a string sink with an empty separator, so the returned text is exactly
// that one line, CR LF included.
std::u16string Line(uint32_t nFlags, uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage,
                    const FILETIME* pTime)
{
    Core_CStringLogStream sink(nFlags, u"");
    sink.Log(nLevel, pszSource, pszMessage, pTime);
    return sink.GetText();
}

// The rows show the flag bits: 1 adds the date and time, 2 adds milliseconds but only together
// with 1, 4 adds the source, 8 adds the level tag. The date is day/month/year. For example, 12 = 8
// | 4 with level 3 gives "ERR - GUI - text", while 15 gives every part.
TEST(LogLine, PartsFollowTheFlags)
{
    const FILETIME t = MakeTime(2013, 7, 3, 14, 5, 9, 250);
    const struct
    {
        uint32_t flags;
        uint32_t level;
        const char16_t* source;
        const char16_t* expected;
    } cases[] = {
        {0, 2, u"Web", u"text\r\n"},
        {15, 2, u"Web", u"03/07/2013 14:05:09.250 - WRN - Web - text\r\n"},
        {1, 0, u"Web", u"03/07/2013 14:05:09 - text\r\n"},
        {2, 0, u"Web", u"text\r\n"}, // milliseconds alone add nothing
        {8, 0, nullptr, u"DBG - text\r\n"},
        {8, 1, nullptr, u"INF - text\r\n"},
        {8, 3, nullptr, u"ERR - text\r\n"},
        {8, 7, nullptr, u"text\r\n"}, // unknown level: no tag
        {4, 1, nullptr, u"text\r\n"}, // null source: no part
        {4, 1, u"", u" - text\r\n"},  // empty source: the separator alone
        {12, 3, u"GUI", u"ERR - GUI - text\r\n"},
    };
    // The flags are streamed into the failure message so a failing row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(Line(c.flags, c.level, c.source, u"text", &t), c.expected) << "flags " << c.flags;
}

TEST(LogLine, NullTimeMeansNow)
{
    // The reference time is read before the line is made. Only the first 10 characters, the date
    // part, are compared, so a clock tick between the two readings cannot fail the test.
    const Core_CFileTime before = Core_GetSystemTimeAsFileTime();
    const std::u16string s = Line(CORE_LOGFORMAT_TIME, 1, nullptr, u"m", nullptr);
    char16_t szBefore[40];
    ASSERT_EQ(before.ToText(szBefore, 40, false), CORE_RESULT_OK);
    // Same day at least (the clock may tick between the two readings).
    EXPECT_EQ(s.substr(0, 10), std::u16string(szBefore).substr(0, 10));
    // The last six characters show that the time part is followed by the separator and the
    // message.
    EXPECT_EQ(s.substr(s.size() - 6), u" - m\r\n");
}

TEST(LogLine, LongLineLeavesTheFrameBuffer)
{
    // The message is 5000 characters long and the expected text is all of it plus CR LF, so a long
    // message must come through without being cut.
    std::u16string sMsg(5000, u'x');
    EXPECT_EQ(Line(0, 0, nullptr, sMsg.c_str(), nullptr), sMsg + u"\r\n");
}

TEST(LogLevelNames, Table)
{
    const char* names[] = {"dbg", "inf", "wrn", "err", "???", "???"};
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_STREQ(Core_GetLogLevelNameA(i == 5 ? 0xFFFFFFFFu : i), names[i]);
        const std::u16string w(Core_GetLogLevelNameW(i == 5 ? 0xFFFFFFFFu : i));
        // The wide name is narrowed one unit at a time, which is enough for comparing ASCII names.
        EXPECT_EQ(std::string(w.begin(), w.end()), names[i]);
    }
}

// The separator follows every line, the last one included, and is not put between lines. Clear
// empties the collected text.
TEST(StringSink, EachLineIsFollowedByTheSeparator)
{
    Core_CStringLogStream sink(0, u"S");
    sink.Log(1, nullptr, u"one");
    sink.Log(1, nullptr, u"two");
    EXPECT_EQ(sink.GetText(), u"one\r\nStwo\r\nS");
    sink.Clear();
    EXPECT_EQ(sink.GetText(), u"");
}

TEST(FormattingHelpers, FormatCutAndFailure)
{
    // Level and source flags are set so the helpers' level choice shows as a tag in the text.
    Core_CStringLogStream sink(CORE_LOGFORMAT_LEVEL | CORE_LOGFORMAT_SOURCE, u"");
    EXPECT_EQ(sink.LogWarning(u"Src", u"%d items in %s", 3, u"box"), CORE_RESULT_OK);
    EXPECT_EQ(sink.GetText(), u"WRN - Src - 3 items in box\r\n");
    sink.Clear();

    // Cut to 511 characters, still logged.
    std::u16string sLong(600, u'a');
    // 600 characters are passed through "%s" and 511 reach the line. The call still reports
    // success.
    EXPECT_EQ(sink.LogError(nullptr, u"%s", sLong.c_str()), CORE_RESULT_OK);
    EXPECT_EQ(sink.GetText(), u"ERR - " + std::u16string(511, u'a') + u"\r\n");
    sink.Clear();

    // A format that cannot be applied logs nothing.
    EXPECT_NE(sink.LogInfo(nullptr, u"%d"), CORE_RESULT_OK);
    // "%d" with no argument fails, and nothing is logged.
    EXPECT_EQ(sink.GetText(), u"");

    // The plain forms never treat the text as a format.
    sink.Warning(u"S", u"100% %s");
    sink.Error(u"S", u"x");
    EXPECT_EQ(sink.GetText(), u"WRN - S - 100% %s\r\nERR - S - x\r\n");
    Core_CStringLogStream debug(CORE_LOGFORMAT_LEVEL, u"");
    EXPECT_EQ(debug.LogDebug(nullptr, u"d"), CORE_RESULT_OK);
    EXPECT_EQ(debug.GetText(), u"DBG - d\r\n");
}

TEST(StdoutSink, WritesUtf8)
{
    // The sink converts UTF-16 to UTF-8: U+00FC becomes the two bytes C3 BC.
    Core_CStdoutLogStream sink(CORE_LOGFORMAT_LEVEL);
    ::testing::internal::CaptureStdout();
    sink.Log(3, nullptr, u"f\u00FCr");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERR - f\xC3\xBCr\r\n");
}

// A sink that records the entries it receives, from any thread.
class RecordingSink : public Core_CLogStream
{
public:
    // hasSource keeps a null source apart from an empty one. time is 0 when the caller gave no
    // time.
    struct Entry
    {
        uint32_t level;
        bool hasSource;
        std::u16string source, message;
        uint64_t time;
        uint32_t threadId;
    };
    // The delay is slept before the mutex is taken, so a slow target can be simulated without
    // blocking Entries or WaitFor. The thread id is recorded to show which thread made the call.
    void Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage,
             const FILETIME* pTime) override
    {
        if (m_nDelayMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_nDelayMs));
        std::lock_guard<std::mutex> l(m_Mutex);
        m_Entries.push_back({nLevel, pszSource != nullptr, pszSource ? pszSource : u"", pszMessage,
                             pTime ? Core_FileTimeToTicks(*pTime) : 0, Core_GetCurrentThreadId()});
        m_Cond.notify_all();
    }
    // The 30-second bound makes a lost entry fail the test instead of hanging it. The function
    // returns false on timeout.
    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> l(m_Mutex);
        return m_Cond.wait_for(l, std::chrono::seconds(30), [&] { return m_Entries.size() >= n; });
    }
    // Returns a copy taken under the lock, so callers can index it while the worker keeps logging.
    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> l(m_Mutex);
        return m_Entries;
    }
    // This field is read without the mutex, so it is set before any sink starts calling Log.
    int m_nDelayMs = 0;

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    std::vector<Entry> m_Entries;
};

TEST(MultiSink, ForwardsInOrderAndRefusesNull)
{
    // An empty multi-sink accepts a Log call, and adding a null stream is refused with
    // CORE_RESULT_INVALID_ARG.
    Core_CMultiLogStream empty;
    empty.Log(1, u"s", u"m"); // accepted, nothing happens
    EXPECT_EQ(empty.AddStream(nullptr), CORE_RESULT_INVALID_ARG);

    Core_CStringLogStream a(0, u"|"), b(CORE_LOGFORMAT_LEVEL, u"|");
    RecordingSink c;
    Core_CMultiLogStream multi(&a, &b);
    EXPECT_EQ(multi.AddStream(&c), CORE_RESULT_OK);
    const FILETIME t = MakeTime(2020, 1, 2, 3, 4, 5, 6);
    // Each target formats with its own flags. The time is passed through unchanged, since the
    // recorded ticks match t.
    multi.Log(2, u"src", u"msg", &t);
    EXPECT_EQ(a.GetText(), u"msg\r\n|");
    EXPECT_EQ(b.GetText(), u"WRN - msg\r\n|");
    ASSERT_EQ(c.Entries().size(), 1u);
    EXPECT_EQ(c.Entries()[0].time, Core_FileTimeToTicks(t));
    // After RemoveAll, logging reaches no target, so the text in a is unchanged.
    multi.RemoveAll();
    multi.Log(2, u"src", u"again");
    EXPECT_EQ(a.GetText(), u"msg\r\n|");
}

// ---- File sink -----------------------------------------------------------------------------------

class FileSinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own temporary directory, which TearDown removes.
        m_sDir = Test_MakeTempDir("tarvo_log_XXXXXX");
        ASSERT_FALSE(m_sDir.empty());
        m_sPath = m_sDir + "/app.log";
        // The wide path is made by widening each byte, which holds for an ASCII path.
        m_sPathW.assign(m_sPath.begin(), m_sPath.end());
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps cleanup from throwing if the directory is already gone.
        std::filesystem::remove_all(m_sDir, ec);
    }
    static std::string Read(const std::string& sPath) { return Test_ReadFile(sPath); }
    static void Write(const std::string& sPath, const std::string& s)
    {
        std::ofstream f(sPath, std::ios::binary);
        f << s;
    }
    bool Exists(const std::string& sPath) { return std::filesystem::exists(sPath); }

    std::string m_sDir, m_sPath;
    std::u16string m_sPathW;
};

// Worked numbers: 90 bytes plus a 20-byte line gives 110. With limit 100 that is over, so the file
// rotates. KEEPOLD moves the old content to ".old", replacing "previous old", while RESTART drops
// it. With limit 110 the total is not over, so the line is appended. With no limit the sink never
// rotates.
TEST_F(FileSinkTest, RotationByMode)
{
    // A file with 90 bytes, limit 100, then an 18-byte message (20 with CR LF).
    const std::string sOld(90, 'o');
    const std::u16string sMsg(18, u'n');
    const std::string sLine = std::string(18, 'n') + "\r\n";
    const struct
    {
        int32_t mode;
        uint32_t limit;
        const char* expectedLog;
        bool expectOld;
    } cases[] = {
        {CORE_LOGFILE_MODE_KEEPOLD, 100, "new", true},
        {CORE_LOGFILE_MODE_RESTART, 100, "new", false},
        {CORE_LOGFILE_MODE_KEEPOLD, 110, "append", false}, // exactly at the limit: no rotation
        {CORE_LOGFILE_MODE_RESTART, CORE_LOGFILE_NO_LIMIT, "append", false},
    };
    // Each row starts from fresh files and a fresh sink, so rows do not affect one another.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " limit " << c.limit);
        std::filesystem::remove(m_sPath + ".old");
        Write(m_sPath, sOld);
        Write(m_sPath + ".old", "previous old");
        Core_CFileLogStream sink(m_sPathW.c_str(), c.mode, c.limit, 0);
        sink.Log(1, nullptr, sMsg.c_str());
        EXPECT_EQ(Read(m_sPath), std::string(c.expectedLog) == "new" ? sLine : sOld + sLine);
        EXPECT_EQ(Read(m_sPath + ".old"), c.expectOld ? sOld : "previous old");
    }
}

// The file does not exist yet, so the 28-byte line is written alone even though it is over 10
// bytes, and ".old" is left alone. The next line brings the total to 28 + 8 = 36 bytes, which is
// over the limit, so the first line moves to ".old".
TEST_F(FileSinkTest, LineLongerThanTheLimitLandsAloneAndKeepsTheOldFile)
{
    Write(m_sPath + ".old", "keep me");
    Core_CFileLogStream sink(m_sPathW.c_str(), CORE_LOGFILE_MODE_KEEPOLD, 10, 0);
    sink.Log(1, nullptr, u"a line well over ten bytes");
    EXPECT_EQ(Read(m_sPath), "a line well over ten bytes\r\n");
    EXPECT_EQ(Read(m_sPath + ".old"), "keep me") << "an empty file is not rotated";
    sink.Log(1, nullptr, u"second");
    EXPECT_EQ(Read(m_sPath), "second\r\n");
    EXPECT_EQ(Read(m_sPath + ".old"), "a line well over ten bytes\r\n");
}

TEST_F(FileSinkTest, CreatedWithMode0640AndAppendsLines)
{
    // With umask 022 the file keeps exactly the 0640 bits, because the mask clears none of them.
    // The old mask is restored afterwards.
    const mode_t old = umask(022);
    {
        Core_CFileLogStream sink(m_sPathW.c_str(), CORE_LOGFILE_MODE_RESTART, CORE_LOGFILE_NO_LIMIT,
                                 CORE_LOGFORMAT_LEVEL);
        sink.Log(1, nullptr, u"one");
        sink.Log(2, nullptr, u"two");
    }
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(m_sPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Read(m_sPath), "INF - one\r\nWRN - two\r\n");
}

TEST_F(FileSinkTest, BackslashSeparatesLikeEveryOtherPath)
{
    // Paths are written with either separator across the system; the log file is no exception.
    std::u16string sPath = m_sPathW;
    for (char16_t& c : sPath)
        if (c == u'/')
            c = u'\\';
    {
        // The path is written with backslashes, but the file and its ".old" must turn up at the
        // same forward-slash path. "first line" plus CR LF is 12 bytes, so the second line rotates
        // it out.
        Core_CFileLogStream sink(sPath.c_str(), CORE_LOGFILE_MODE_KEEPOLD, 10, 0);
        sink.Log(1, nullptr, u"first line");
        sink.Log(1, nullptr, u"second");
    }
    EXPECT_EQ(Read(m_sPath), "second\r\n");
    EXPECT_EQ(Read(m_sPath + ".old"), "first line\r\n");
}

TEST_F(FileSinkTest, UnknownModeIsRefused)
{
    // Only the named modes are accepted. 2 and -1 throw std::invalid_argument before any file is
    // created.
    EXPECT_THROW(Core_CFileLogStream(m_sPathW.c_str(), 2, 100, 0), std::invalid_argument);
    EXPECT_THROW(Core_CFileLogStream(m_sPathW.c_str(), -1, 100, 0), std::invalid_argument);
    EXPECT_FALSE(Exists(m_sPath));
}

TEST_F(FileSinkTest, OverlongLineIsCutAtACharacterBoundary)
{
    // 4092 ASCII bytes, then a 2-byte character the cut would split, then more.
    std::u16string sMsg(4092, u'a');
    sMsg += u"\u00E9zzz";
    Core_CFileLogStream sink(m_sPathW.c_str(), CORE_LOGFILE_MODE_RESTART, CORE_LOGFILE_NO_LIMIT, 0);
    sink.Log(1, nullptr, sMsg.c_str());
    sink.Log(1, nullptr, u"next");
    const std::string s = Read(m_sPath);
    EXPECT_EQ(s, std::string(4092, 'a') + "\r\nnext\r\n");

    // A line of multi-byte characters only: the cut never splits one.
    std::filesystem::remove(m_sPath);
    // 3000 characters of 3 bytes each is 9000 bytes. The cut output must stay within
    // MAX_LINE_BYTES and, apart from CR LF, be a whole number of 3-byte characters.
    std::u16string sWide(3000, u'\u20AC'); // 9000 bytes
    sink.Log(1, nullptr, sWide.c_str());
    const std::string w = Read(m_sPath);
    ASSERT_LE(w.size(), Core_CFileLogStream::MAX_LINE_BYTES);
    EXPECT_EQ((w.size() - 2) % 3, 0u);
    EXPECT_EQ(w.substr(w.size() - 2), "\r\n");
}

TEST_F(FileSinkTest, LoneSurrogateBecomesReplacementCharacter)
{
    // A high surrogate followed by 'b' and a low surrogate with no high one before it each become
    // U+FFFD (EF BF BD). The valid pair becomes one 4-byte character.
    const char16_t msg[] = {u'a', 0xD800, u'b', 0xDC00, 0xD83D, 0xDE00, 0};
    Core_CFileLogStream sink(m_sPathW.c_str(), CORE_LOGFILE_MODE_RESTART, CORE_LOGFILE_NO_LIMIT, 0);
    sink.Log(1, nullptr, msg);
    EXPECT_EQ(Read(m_sPath), "a\xEF\xBF\xBD"
                             "b\xEF\xBF\xBD\xF0\x9F\x98\x80\r\n");
}

TEST_F(FileSinkTest, UnwritableFileLosesTheLineQuietly)
{
    // The directory does not exist, so opening fails. Log must neither throw nor crash, and
    // reaching SUCCEED is the check.
    std::u16string sBad(m_sPathW + u"/missing/dir/x.log");
    Core_CFileLogStream sink(sBad.c_str(), CORE_LOGFILE_MODE_KEEPOLD, 100, 0);
    sink.Log(1, nullptr, u"lost");
    SUCCEED();
}

// ---- Asynchronous sink -----------------------------------------------------------------------------

TEST(AsyncSink, WritesInOrderOnItsOwnNamedThread)
{
    RecordingSink target;
    const FILETIME t = MakeTime(2015, 5, 6, 7, 8, 9, 10);
    // Ticks taken before and after the sink's life bound the time that is stamped on entries given
    // no time.
    const uint64_t before = Core_GetSystemTimeAsFileTime().GetTicks();
    {
        Core_CAsyncLogStream async(&target);
        ASSERT_TRUE(async.IsRunning());
        char16_t szName[128] = {};
        // The worker thread carries the default name "AsyncLogStream".
        ASSERT_TRUE(Core_GetThreadInfo(async.GetThreadId(), szName, 128, nullptr, 0));
        EXPECT_EQ(std::u16string(szName), u"AsyncLogStream");

        async.Log(3, u"given", u"first", &t);
        async.Log(1, nullptr, u"second");
        // Texts of every length, the source longer than the message and the other way round:
        // each entry is one allocation sized from its parts.
        for (int i = 0; i < 200; ++i)
            async.Log(0, std::u16string(i, u's').c_str(), std::u16string(200 - i, u'm').c_str());
        // The test waits for all entries before the sink is destroyed, so this test does not
        // depend on how shutdown drains the queue.
        ASSERT_TRUE(target.WaitFor(202));
    }
    const uint64_t after = Core_GetSystemTimeAsFileTime().GetTicks();
    const auto e = target.Entries();
    ASSERT_EQ(e.size(), 202u);
    EXPECT_EQ(e[0].level, 3u);
    EXPECT_EQ(e[0].source, u"given");
    EXPECT_EQ(e[0].message, u"first");
    EXPECT_EQ(e[0].time, Core_FileTimeToTicks(t));
    EXPECT_FALSE(e[1].hasSource) << "a null source stays null";
    // An entry given no time is stamped with the time of the Log call, not the time it was
    // written.
    EXPECT_GE(e[1].time, before) << "the time is taken when the entry is made";
    EXPECT_LE(e[1].time, after);
    // The target is called on the worker thread, not on the thread that logs.
    EXPECT_NE(e[1].threadId, Core_GetCurrentThreadId());
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ(e[2 + i].source, std::u16string(i, u's'));
        EXPECT_EQ(e[2 + i].message, std::u16string(200 - i, u'm'));
    }
}

TEST(AsyncSink, CustomThreadName)
{
    RecordingSink target;
    // The priority is passed but not checked. Only the thread name is verified.
    Core_CAsyncLogStream async(&target, u"GUI_Logger", CORE_THREAD_PRIORITY_BELOW_NORMAL);
    char16_t szName[128] = {};
    ASSERT_TRUE(Core_GetThreadInfo(async.GetThreadId(), szName, 128, nullptr, 0));
    EXPECT_EQ(std::u16string(szName), u"GUI_Logger");
}

TEST(AsyncSink, EntriesQueuedAtShutdownAreStillWritten)
{
    RecordingSink target;
    // At 2 ms per entry, 100 entries take about 200 ms. The destructor must still deliver every
    // queued entry.
    target.m_nDelayMs = 2; // a slow file
    {
        Core_CAsyncLogStream async(&target);
        for (int i = 0; i < 100; ++i)
        {
            const std::string n = std::to_string(i);
            async.Log(1, nullptr, std::u16string(n.begin(), n.end()).c_str());
        }
    }
    // 100 x 2 ms is well inside the stop bound: nothing may be lost.
    const auto e = target.Entries();
    ASSERT_EQ(e.size(), 100u);
    EXPECT_EQ(e[99].message, u"99");
}

// A target stuck in its Log call: the sink's destructor must still return, and the worker must
// not touch the target again once released.
class StuckSink : public Core_CLogStream
{
public:
    // Counts the call, wakes WaitForCall, then blocks until Release. The first entry therefore
    // stops the worker inside the target.
    void Log(uint32_t, const char16_t*, const char16_t*, const FILETIME*) override
    {
        std::unique_lock<std::mutex> l(m_Mutex);
        ++m_nCalls;
        m_Cond.notify_all();
        m_Cond.wait(l, [&] { return m_bRelease; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> l(m_Mutex);
        m_bRelease = true;
        m_Cond.notify_all();
    }
    bool WaitForCall()
    {
        std::unique_lock<std::mutex> l(m_Mutex);
        return m_Cond.wait_for(l, std::chrono::seconds(30), [&] { return m_nCalls > 0; });
    }
    int Calls()
    {
        std::lock_guard<std::mutex> l(m_Mutex);
        return m_nCalls;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    int m_nCalls = 0;
    bool m_bRelease = false;
};

TEST(AsyncSink, StuckTargetIsDetachedNotKilled)
{
    // Outlives the detached worker (one per run, so the test can be repeated).
    static std::vector<std::unique_ptr<StuckSink>> s_keep;
    s_keep.push_back(std::make_unique<StuckSink>());
    StuckSink& target = *s_keep.back();
    {
        Core_CAsyncLogStream async(&target);
        async.Log(1, nullptr, u"blocks");
        // The test waits until the worker is inside Log, so the next ten entries pile up in the
        // queue behind the blocked call.
        ASSERT_TRUE(target.WaitForCall());
        for (int i = 0; i < 10; ++i)
            async.Log(1, nullptr, u"queued");
        ::testing::internal::CaptureStderr();
    } // returns after the stop bound
    // Stderr capture started before the scope closed, so the destructor's message is captured.
    const std::string sErr = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(sErr.find("detached"), std::string::npos);
    target.Release();
    // The released worker gives up instead of writing the rest to a target it no longer owns.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The count stays at 1: after release the worker sends none of the ten queued entries.
    EXPECT_EQ(target.Calls(), 1);
}
} // namespace
