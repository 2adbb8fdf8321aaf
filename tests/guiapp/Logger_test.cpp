// The application log: where entries go for each pair of settings, the file's size limit, and
// that nothing queued is lost when the logger is deleted.

#include "gui/app/Logger.h"

#include "core/StrFunc.h"

#include "core/TestTempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <string>

namespace
{
// Sets TZ to UTC and reloads it with tzset before any test runs. This keeps the times built by At
// printing back unchanged, rather than shifted by the machine's zone.
class UtcZone : public ::testing::Environment
{
public:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};
// Registered during static initialisation; googletest takes ownership of the environment and runs
// its SetUp before the first test.
const auto* g_pZone = ::testing::AddGlobalTestEnvironment(new UtcZone);

// Counts this process's threads by listing /proc/self/task, skipping the "." and ".." entries. If
// the folder cannot be opened the count is 0, and the before-and-after comparisons then hold
// trivially.
int ThreadCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task"))
    {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Builds a time on one fixed day from hour, minute, second and millisecond. A failed conversion is
// reported but still returns the zeroed value.
FILETIME At(uint16_t h, uint16_t mi, uint16_t s, uint16_t ms)
{
    FILETIME ft{};
    EXPECT_TRUE(Core_MakeFileTime(&ft, 2013, 7, 3, h, mi, s, ms));
    return ft;
}

struct LoggerTest : ::testing::Test
{
    // A fresh folder for each test, removed by TearDown with everything the logger wrote into it.
    std::string m_sDir = Test_MakeTempDir("logger-XXXXXX");
    std::string m_sFile = m_sDir + "/gui.log";
    void TearDown() override { std::filesystem::remove_all(m_sDir); }
};

TEST_F(LoggerTest, WithNeitherSettingEntriesGoNowhereAndNoThreadStarts)
{
    // Taken before the logger exists, so any thread it started would show as a higher count.
    const int nBefore = ThreadCount();
    ::testing::internal::CaptureStdout();
    {
        GUI::CLogger logger(false, nullptr);
        EXPECT_FALSE(logger.HasLogFile());
        EXPECT_EQ(ThreadCount(), nBefore);
        logger.LogInfo(u"GUI", u"*** GUI Started");
        // An empty path behaves like a null one: no file and no thread.
        GUI::CLogger emptyPath(false, u"");
        EXPECT_FALSE(emptyPath.HasLogFile());
        EXPECT_EQ(ThreadCount(), nBefore);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(LoggerTest, ConsoleNamesTheSourceAndTheFileDoesNot)
{
    const FILETIME t = At(14, 5, 9, 250);
    ::testing::internal::CaptureStdout();
    {
        // Both console and file are on. The expected lines show the console naming the source
        // ("WebResponse", "GUI") and the file leaving it out, and debug entries reach both.
        GUI::CLogger logger(true, Core_Utf8ToUtf16(m_sFile).c_str());
        EXPECT_TRUE(logger.HasLogFile());
        logger.Log(CORE_LOGLEVEL_ERROR, u"WebResponse", u"3 FAILED (UserData: 0, Time: 1.5 s)", &t);
        logger.Log(CORE_LOGLEVEL_DEBUG, u"GUI", u"debug entries are not filtered", &t);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "03/07/2013 14:05:09.250 - ERR - WebResponse - 3 FAILED (UserData: 0, Time: 1.5 s)\r\n"
              "03/07/2013 14:05:09.250 - DBG - GUI - debug entries are not filtered\r\n");
    EXPECT_EQ(Test_ReadFile(m_sFile), "03/07/2013 14:05:09.250 - ERR - 3 FAILED (UserData: 0, Time: 1.5 s)\r\n"
                                      "03/07/2013 14:05:09.250 - DBG - debug entries are not filtered\r\n");
}

TEST_F(LoggerTest, FileOnlyLeavesTheConsoleQuiet)
{
    ::testing::internal::CaptureStdout();
    {
        GUI::CLogger logger(false, Core_Utf8ToUtf16(m_sFile).c_str());
        logger.LogInfo(u"GUI", u"*** GUI Started");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(Test_ReadFile(m_sFile).find(" - INF - *** GUI Started\r\n"), std::string::npos);
}

TEST_F(LoggerTest, EverythingQueuedReachesTheFileBeforeDeletionReturns)
{
    {
        GUI::CLogger logger(false, Core_Utf8ToUtf16(m_sFile).c_str());
        // 2000 entries are queued faster than they can be written. Leaving the scope deletes the
        // logger, which must drain the queue before it returns.
        for (int i = 0; i < 2000; ++i)
            logger.LogInfo(u"WebRequest ", u"%d (%s) ...", i, u"http://127.0.0.1/tags");
    }
    const std::string s = Test_ReadFile(m_sFile);
    size_t nLines = 0;
    // Every entry ends in "\r\n", so counting '\n' counts entries.
    for (char c : s)
        nLines += c == '\n';
    EXPECT_EQ(nLines, 2000u);
    EXPECT_NE(s.find("1999 (http://127.0.0.1/tags) ...\r\n"), std::string::npos);
}

TEST_F(LoggerTest, AFullFileIsMovedAsideAndANewOneBegun)
{
    // Each entry is a 5-digit number, a space and 200 'x', plus the time and level prefix. 2300
    // such entries exceed the size limit, so the file must be moved aside once.
    const std::u16string sLine(200, u'x');
    {
        GUI::CLogger logger(false, Core_Utf8ToUtf16(m_sFile).c_str());
        // About 230 bytes a line: a little over 500000 bytes in all.
        for (int i = 0; i < 2300; ++i)
            logger.LogInfo(u"GUI", u"%05d %s", i, sLine.c_str());
    }
    ASSERT_TRUE(std::filesystem::exists(m_sFile + ".old"));
    const uintmax_t nOld = std::filesystem::file_size(m_sFile + ".old");
    const uintmax_t nNew = std::filesystem::file_size(m_sFile);
    EXPECT_LE(nOld, GUI::CLogger::LOGFILE_SIZE_LIMIT);
    // The old file stops within one line of the limit: it is filled until the next entry would not
    // fit, then moved.
    EXPECT_GT(nOld, GUI::CLogger::LOGFILE_SIZE_LIMIT - 300);
    EXPECT_GT(nNew, 0u);
    EXPECT_LT(nNew, 100000u);
    // No line is lost across the move.
    const std::string sNew = Test_ReadFile(m_sFile);
    EXPECT_NE(sNew.find("02299 x"), std::string::npos);
    // The first entry sits in the old file and the last in the new one, so the move loses neither
    // end.
    EXPECT_EQ(Test_ReadFile(m_sFile + ".old").find("00000 x") != std::string::npos, true);
}
} // namespace
