/*
 * Exercises the path, folder, existence, size, time and whole-file helpers of core/FileFunc.h
 * against real files in a fresh temporary folder for each test. Most tests feed a table of names,
 * sizes or flags to one helper and compare its CORE_RESULT and outputs. The FileFunc fixture
 * builds files with the standard library through Put and Sys, and hands the same names to the
 * helpers as tstring through Path. RecordingLog captures what a helper logs, and ScopedEnv swaps
 * the environment variables that the temp and config folder lookups read.
 */
#include "core/FileFunc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/FileTime.h"
#include "core/LogStream.h"

#include "TestTempDir.h"

namespace fs = std::filesystem;

namespace
{

// Log sink that stores each call's level, source and message in three parallel vectors, converted
// to UTF-8, so a test can check exactly what a helper logged and how often; the time argument is
// ignored.
class RecordingLog : public Core_CLogStream
{
public:
    void Log(uint32_t level, const char16_t* source, const char16_t* message, const FILETIME*) override
    {
        levels.push_back(level);
        sources.push_back(tstring(source).ToUTF8());
        messages.push_back(tstring(message).ToUTF8());
    }
    std::vector<uint32_t> levels;
    std::vector<std::string> sources;
    std::vector<std::string> messages;
};

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    // Remembers whether the variable existed and its old text before changing it; a null value
    // unsets the variable instead of setting it empty, which lets the TMPDIR table test the unset
    // case apart from the empty one.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // The pointer getenv returns may not survive a later setenv, so the old text is copied
        // into m_old before the change.
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts the variable back as it was at construction: restored if it existed, removed otherwise.
    ~ScopedEnv()
    {
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// Fixture giving each test its own temporary folder in m_dir; Path and Sys build the same path as
// tstring for the helpers and as std::string for the standard library, so both sides name one
// file.
class FileFunc : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = Test_MakeTempDir("filefunc.XXXXXX");
        // An empty result stops SetUp here, so no test body runs without a folder.
        ASSERT_FALSE(pattern.empty());
        m_dir = pattern;
    }
    // Removes the whole tree the test built; std::filesystem::remove_all deletes links themselves
    // rather than following them.
    void TearDown() override { fs::remove_all(m_dir); }
    tstring Path(const std::string& name) const { return tstring(m_dir + "/" + name); }
    std::string Sys(const std::string& name) const { return m_dir + "/" + name; }
    void Put(const std::string& name, const std::string& content)
    {
        // Creates missing parent folders first so names such as "top/one.txt" need no separate
        // setup; binary mode keeps the bytes exact, including the zero bytes used by
        // ReadFileToVector.
        fs::create_directories(fs::path(Sys(name)).parent_path());
        std::ofstream(Sys(name), std::ios::binary) << content;
    }
    std::string Get(const std::string& name) const
    {
        std::ifstream in(Sys(name), std::ios::binary);
        // Reads the whole file as bytes; a missing file gives an empty string rather than an
        // error.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string m_dir;
};

// ---------------------------------------------------------------------------------------
// Path parts

TEST(FilePathParts, NamePart)
{
    struct Case
    {
        const char16_t* path;
        const char16_t* name;
    };
    // Both '/' and '\\' separate parts, so the name is whatever follows the last of either; a path
    // ending in a separator, or an empty path, gives an empty name rather than null.
    for (Case c : {Case{u"a/b\\c.txt", u"c.txt"}, Case{u"a\\b/c.txt", u"c.txt"}, Case{u"c.txt", u"c.txt"},
                   Case{u"dir/", u""}, Case{u"/", u""}, Case{u"", u""}})
    {
        EXPECT_EQ(tstring(Core_GetFileNamePart(c.path)), tstring(c.name)) << tstring(c.path).ToUTF8();
    }
    // A null path gives null back, unlike the empty string, which gives an empty name.
    EXPECT_EQ(Core_GetFileNamePart(nullptr), nullptr);
}

TEST(FilePathParts, DirectoryPart)
{
    struct Case
    {
        const char16_t* path;
        size_t size;
        CORE_RESULT result;
        const char16_t* folder;
    };
    // The folder part keeps its trailing separator and the size counts the terminator: "a/b\\"
    // needs 5 units, so size 4 fails with BUFFER_TOO_SMALL yet still leaves "a/b" terminated;
    // likewise size 4 leaves "C:\\" from "C:\\x\\". A path with no separator gives an empty
    // folder.
    for (Case c :
         {Case{u"C:\\x\\y.txt", 64, CORE_RESULT_OK, u"C:\\x\\"}, Case{u"y.txt", 64, CORE_RESULT_OK, u""},
          Case{u"C:\\x\\y.txt", 4, CORE_RESULT_BUFFER_TOO_SMALL, u"C:\\"},
          Case{u"a/b\\c", 5, CORE_RESULT_OK, u"a/b\\"},
          Case{u"a/b\\c", 4, CORE_RESULT_BUFFER_TOO_SMALL, u"a/b"}})
    {
        char16_t buffer[64];
        EXPECT_EQ(Core_GetDirectoryPart(c.path, buffer, c.size), c.result) << tstring(c.path).ToUTF8();
        EXPECT_EQ(tstring(buffer), tstring(c.folder));
    }
    char16_t buffer[4];
    // A null path or a zero-size buffer is rejected before anything is written.
    EXPECT_EQ(Core_GetDirectoryPart(nullptr, buffer, 4), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_GetDirectoryPart(u"a/b", buffer, 0), CORE_RESULT_INVALID_ARG);

    tstring folder;
    // The tstring overload sizes its own result, so no buffer size can be too small.
    EXPECT_EQ(Core_GetDirectoryPart(u"/var/log/x.log", folder), CORE_RESULT_OK);
    EXPECT_EQ(folder, tstring(u"/var/log/"));
    // No Windows path cap: a long folder part comes back whole.
    tstring longPath = tstring(400, u'd') + u"/name";
    EXPECT_EQ(Core_GetDirectoryPart(longPath.c_str(), folder), CORE_RESULT_OK);
    // 400 'd' units plus the '/' make 401.
    EXPECT_EQ(folder.size(), 401u);
}

TEST(FilePathParts, SystemPathUsesSlashesAndUtf8)
{
    // Backslashes become '/', and the UTF-16 text comes out as UTF-8, so one UTF-16 unit here
    // becomes two bytes.
    EXPECT_EQ(Core_ToSystemPath(u"a\\b/\u00e4.txt"), "a/b/\xC3\xA4.txt");
}

TEST(FileSizeText, Table)
{
    struct Case
    {
        int64_t size;
        CORE_RESULT result;
        const char16_t* text;
    };
    // Units step by 1024 with two decimals, and a value stays in the smaller unit until it reaches
    // the next power: 1048575 bytes is 1023.999 KB, which rounds to "1024.00 KB", and only 1048576
    // becomes "1.00 MB". 5 << 32 bytes is 20 GiB, showing the size is taken as 64 bits; a negative
    // size is INVALID_ARG.
    for (Case c : {Case{0, CORE_RESULT_OK, u"0 bytes"}, Case{1023, CORE_RESULT_OK, u"1023 bytes"},
                   Case{1024, CORE_RESULT_OK, u"1.00 KB"}, Case{1048575, CORE_RESULT_OK, u"1024.00 KB"},
                   Case{1048576, CORE_RESULT_OK, u"1.00 MB"}, Case{0x3FFFFFFF, CORE_RESULT_OK, u"1024.00 MB"},
                   Case{0x40000000, CORE_RESULT_OK, u"1.00 GB"}, Case{5LL << 32, CORE_RESULT_OK, u"20.00 GB"},
                   Case{-1, CORE_RESULT_INVALID_ARG, u""}})
    {
        // Prefilled with junk so a successful call has to overwrite it.
        char16_t buffer[32] = u"junk";
        EXPECT_EQ(Core_FormatFileSize(c.size, buffer, 32), c.result) << c.size;
        if (c.result == CORE_RESULT_OK)
        {
            EXPECT_EQ(tstring(buffer), tstring(c.text)) << c.size;
        }
    }
    char16_t small[5];
    // Five units cannot hold the seven characters of "1.00 KB" plus a terminator; after this
    // failure the buffer is left empty, not partly written.
    EXPECT_EQ(Core_FormatFileSize(1024, small, 5), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(small[0], 0);
    // A null buffer or a zero size is rejected.
    EXPECT_EQ(Core_FormatFileSize(1, nullptr, 5), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_FormatFileSize(1, small, 0), CORE_RESULT_INVALID_ARG);
}

// ---------------------------------------------------------------------------------------
// Well-known folders

TEST(KnownFolders, TempPathFollowsTmpdir)
{
    tstring path;
    {
        // The doubled trailing slash collapses, so the result ends in a single '/'.
        ScopedEnv env("TMPDIR", "/var/tmp//");
        EXPECT_EQ(Core_GetTempPath(path), CORE_RESULT_OK);
        EXPECT_EQ(path, tstring(u"/var/tmp/"));
    }
    // Unset, empty and relative values all fall back to /tmp/; the cast lets the initializer list
    // deduce const char* with nullptr in it.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"})
    {
        ScopedEnv env("TMPDIR", value);
        EXPECT_EQ(Core_GetTempPath(path), CORE_RESULT_OK);
        EXPECT_EQ(path, tstring(u"/tmp/"));
    }
}

TEST(KnownFolders, ConfigDirectoryFollowsXdg)
{
    tstring path;
    {
        // An absolute XDG_CONFIG_HOME is the base, and the program's own subfolder is appended
        // after its slash.
        ScopedEnv xdg("XDG_CONFIG_HOME", "/etc/xdg-test/");
        EXPECT_EQ(Core_GetConfigDirectory(path), CORE_RESULT_OK);
        EXPECT_EQ(path, tstring(u"/etc/xdg-test/tarvo-gui/"));
    }
    {
        // A relative XDG_CONFIG_HOME is ignored and HOME/.config takes its place.
        ScopedEnv xdg("XDG_CONFIG_HOME", "not/absolute");
        ScopedEnv home("HOME", "/home/op");
        EXPECT_EQ(Core_GetConfigDirectory(path), CORE_RESULT_OK);
        EXPECT_EQ(path, tstring(u"/home/op/.config/tarvo-gui/"));
    }
}

TEST(KnownFolders, ModuleDirectoryAndHandle)
{
    tstring folder;
    ASSERT_EQ(Core_GetModuleDirectory(folder), CORE_RESULT_OK);
    // Expected is the parent folder of the executable as /proc/self/exe reports it, with no
    // trailing separator, unlike the temp and config folders above.
    std::string expected = fs::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(folder.ToUTF8(), expected);
    void* handle = nullptr;
    // Only the handle being non-null is checked.
    EXPECT_EQ(Core_GetModuleHandle(handle), CORE_RESULT_OK);
    EXPECT_NE(handle, nullptr);
}

// ---------------------------------------------------------------------------------------
// Existence, sizes and times

TEST_F(FileFunc, ExistenceTable)
{
    Put("file.txt", "x");
    fs::create_directory(Sys("folder"));
    fs::create_symlink(Sys("folder"), Sys("link-to-folder"));
    fs::create_symlink(Sys("gone"), Sys("dangling"));
    struct Case
    {
        const char* name;
        CORE_RESULT file;
        CORE_RESULT folder;
    };
    // Each row gives Core_FileExists and Core_DirectoryExists for one name: the wrong kind gives
    // MISMATCH rather than DOES_NOT_EXIST, and links are judged by their target, so a link to a
    // folder is a folder and a dangling link is missing.
    for (Case c : {Case{"file.txt", CORE_RESULT_OK, CORE_RESULT_MISMATCH},
                   Case{"folder", CORE_RESULT_MISMATCH, CORE_RESULT_OK},
                   Case{"link-to-folder", CORE_RESULT_MISMATCH, CORE_RESULT_OK},
                   Case{"missing", CORE_RESULT_DOES_NOT_EXIST, CORE_RESULT_DOES_NOT_EXIST},
                   Case{"dangling", CORE_RESULT_DOES_NOT_EXIST, CORE_RESULT_DOES_NOT_EXIST}})
    {
        EXPECT_EQ(Core_FileExists(Path(c.name).c_str()), c.file) << c.name;
        EXPECT_EQ(Core_DirectoryExists(Path(c.name).c_str()), c.folder) << c.name;
    }
    // A null path is INVALID_ARG for both checks.
    EXPECT_EQ(Core_FileExists(nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_DirectoryExists(nullptr), CORE_RESULT_INVALID_ARG);
}

TEST_F(FileFunc, SizeIs64Bit)
{
    // A sparse file beyond 4 GiB costs no disk space.
    std::string name = Sys("big.bin");
    {
        // Creates an empty file that truncate then extends without writing data.
        std::ofstream(name, std::ios::binary) << "";
    }
    // (5 << 30) + 3 is 5368709123 bytes, beyond any 32-bit size.
    ASSERT_EQ(::truncate(name.c_str(), (5LL << 30) + 3), 0);
    uint64_t size = 0;
    EXPECT_EQ(Core_GetFileSize(Path("big.bin").c_str(), size), CORE_RESULT_OK);
    EXPECT_EQ(size, (5ULL << 30) + 3);

    tagCORE_ERRORINFO info{};
    // A missing file is FAILED here, not DOES_NOT_EXIST, and the error info carries ENOENT both as
    // errno and as the last-error code.
    EXPECT_EQ(Core_GetFileSize(Path("missing").c_str(), size, &info), CORE_RESULT_FAILED);
    EXPECT_EQ(info.m_nErrno, ENOENT);
    EXPECT_EQ(info.m_nLastError, static_cast<uint32_t>(ENOENT));
    fs::create_directory(Sys("dir"));
    // A folder has no file size, so asking for one fails as well.
    EXPECT_EQ(Core_GetFileSize(Path("dir").c_str(), size), CORE_RESULT_FAILED);
    EXPECT_EQ(Core_GetFileSize(nullptr, size), CORE_RESULT_INVALID_ARG);
}

TEST_F(FileFunc, WriteTimeIsAFileTime)
{
    Put("t.txt", "x");
    // 2013-09-09 14:05:06.5 UTC
    struct timespec times[2] = {{1378735506, 500000000}, {1378735506, 500000000}};
    // Access and modification times are both set to the same instant, half a second into it.
    ASSERT_EQ(::utimensat(AT_FDCWD, Sys("t.txt").c_str(), times, 0), 0);
    Core_CFileTime written;
    ASSERT_EQ(Core_GetFileWriteTime(Path("t.txt").c_str(), written), CORE_RESULT_OK);
    // FILETIME ticks are 100 ns units since 1601: the Unix seconds plus the 11644473600 seconds
    // from 1601 to 1970, times 10^7, plus 5000000 ticks for the half second.
    EXPECT_EQ(written.GetTicks(), (1378735506ULL + 11644473600ULL) * 10000000ULL + 5000000ULL);
    Core_CFileTime created, accessed;
    // Null outputs are skipped; the creation time is only required to be non-zero, and the access
    // time must match what utimensat set.
    EXPECT_EQ(Core_GetFileTimes(Path("t.txt").c_str(), &created, &accessed, nullptr), CORE_RESULT_OK);
    EXPECT_EQ(accessed.GetTicks(), written.GetTicks());
    EXPECT_NE(created.GetTicks(), 0u);
    EXPECT_EQ(Core_GetFileTimes(Path("missing").c_str(), &created, nullptr, nullptr), CORE_RESULT_FAILED);
    // A null path is rejected even when every output is null.
    EXPECT_EQ(Core_GetFileTimes(nullptr, nullptr, nullptr, nullptr), CORE_RESULT_INVALID_ARG);
}

// ---------------------------------------------------------------------------------------
// Whole-file reading and writing

TEST_F(FileFunc, ReadFileReportsTheSizeWhenTheBufferIsSmall)
{
    Put("ten.bin", "0123456789");
    char buffer[16] = {};
    uint64_t size = 0;
    // A buffer too small fails but still reports the file's full size, 10, so a caller can
    // allocate that much and retry; an exact fit of 10 succeeds.
    EXPECT_EQ(Core_ReadFile(Path("ten.bin").c_str(), buffer, 8, size), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(Core_ReadFile(Path("ten.bin").c_str(), buffer, 10, size), CORE_RESULT_OK);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    // Here a missing file is DOES_NOT_EXIST, unlike Core_GetFileSize, which reports FAILED.
    EXPECT_EQ(Core_ReadFile(Path("missing").c_str(), buffer, 10, size), CORE_RESULT_DOES_NOT_EXIST);
}

TEST_F(FileFunc, ReadFileBytes)
{
    Put("five.bin", "abcde");
    char buffer[8] = {};
    // Reads exactly the requested count from the start; asking for 8 bytes of a 5-byte file fails
    // instead of returning a short read.
    EXPECT_EQ(Core_ReadFileBytes(Path("five.bin").c_str(), buffer, 3), CORE_RESULT_OK);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    tagCORE_ERRORINFO info{};
    EXPECT_EQ(Core_ReadFileBytes(Path("five.bin").c_str(), buffer, 8, &info), CORE_RESULT_FAILED);
    EXPECT_EQ(Core_ReadFileBytes(Path("missing").c_str(), buffer, 1, &info), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(info.m_nErrno, ENOENT);
    fs::create_directory(Sys("dir"));
    // A folder counts as no file to read.
    EXPECT_EQ(Core_ReadFileBytes(Path("dir").c_str(), buffer, 1), CORE_RESULT_DOES_NOT_EXIST);
}

TEST_F(FileFunc, ReadFileToVector)
{
    // 70000 bytes of a repeating pattern, i * 31 cut to one byte, include zero bytes and run past
    // 65536, so any 64 KiB chunking is crossed.
    std::string content(70000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31);
    Put("data.bin", content);
    Put("empty.bin", "");
    // Starts non-empty to show the vector is replaced, not appended to, and emptied for an empty
    // file.
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(Core_ReadFileToVector(Path("data.bin").c_str(), bytes), CORE_RESULT_OK);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
    EXPECT_EQ(Core_ReadFileToVector(Path("empty.bin").c_str(), bytes), CORE_RESULT_OK);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(Core_ReadFileToVector(Path("missing").c_str(), bytes), CORE_RESULT_DOES_NOT_EXIST);
}

TEST_F(FileFunc, WriteFileReplacesWholeAndLeavesNoTemporaryFile)
{
    // The old content is longer than the new, so a leftover tail would show; mode 0640 is set to
    // check that the permissions survive the replacement.
    Put("cfg.txt", "old and longer content");
    ::chmod(Sys("cfg.txt").c_str(), 0640);
    EXPECT_EQ(Core_WriteFile(Path("cfg.txt").c_str(), "new", 3), CORE_RESULT_OK);
    EXPECT_EQ(Get("cfg.txt"), "new");
    // Only the nine permission bits are compared: owner read and write plus group read, which is
    // 0640.
    EXPECT_EQ(fs::status(Sys("cfg.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A null buffer is accepted with length zero and creates an empty file, while a null buffer
    // with length 1 is rejected below.
    EXPECT_EQ(Core_WriteFile(Path("empty.txt").c_str(), nullptr, 0), CORE_RESULT_OK);
    EXPECT_EQ(fs::file_size(Sys("empty.txt")), 0u);
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(m_dir))
    {
        (void)entry;
        ++entries;
    }
    // Only cfg.txt and empty.txt remain, so the writes left no temporary file beside their
    // targets.
    EXPECT_EQ(entries, 2u);
    EXPECT_EQ(Core_WriteFile(nullptr, "x", 1), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_WriteFile(Path("x").c_str(), nullptr, 1), CORE_RESULT_INVALID_ARG);
}

TEST_F(FileFunc, FailedWriteKeepsTheOldFile)
{
    Put("keep.txt", "precious");
    fs::create_directory(Sys("blocker"));
    tagCORE_ERRORINFO info{};
    // A folder under the name cannot be replaced by a file.
    EXPECT_EQ(Core_WriteFile(Path("blocker").c_str(), "x", 1, &info), CORE_RESULT_FAILED);
    EXPECT_EQ(info.m_nErrno, EISDIR);
    // No folder to hold the file: fails, nothing half-written anywhere.
    EXPECT_EQ(Core_WriteFile(Path("keep.txt/child").c_str(), "x", 1, &info), CORE_RESULT_FAILED);
    // A path that runs through a regular file reports ENOTDIR.
    EXPECT_EQ(info.m_nErrno, ENOTDIR);
    EXPECT_EQ(Get("keep.txt"), "precious");
    // The blocker folder stays empty, so nothing was written inside it either.
    EXPECT_TRUE(fs::is_empty(Sys("blocker")));
}

TEST_F(FileFunc, WriteFileLeavesAReadOnlyFileAlone)
{
    // The superuser bypasses file modes, so the EACCES expectation could not hold.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    Put("ro.txt", "fixed");
    ::chmod(Sys("ro.txt").c_str(), 0444);
    tagCORE_ERRORINFO info{};
    EXPECT_EQ(Core_WriteFile(Path("ro.txt").c_str(), "new", 3, &info), CORE_RESULT_FAILED);
    // The file's own read-only mode stops the write with EACCES, and its content stays as it was.
    EXPECT_EQ(info.m_nErrno, EACCES);
    EXPECT_EQ(Get("ro.txt"), "fixed");
}

TEST_F(FileFunc, WriteFileThroughALinkKeepsTheLink)
{
    Put("real.txt", "old");
    fs::create_symlink(Sys("real.txt"), Sys("alias.txt"));
    // Writing through a symlink updates the file it points to and leaves the link in place rather
    // than replacing it with a regular file.
    EXPECT_EQ(Core_WriteFile(Path("alias.txt").c_str(), "new", 3), CORE_RESULT_OK);
    EXPECT_TRUE(fs::is_symlink(Sys("alias.txt")));
    EXPECT_EQ(Get("real.txt"), "new");
}

// ---------------------------------------------------------------------------------------
// Folders

TEST_F(FileFunc, CreateDirectoryPath)
{
    // Mixed, doubled and trailing separators are accepted, and every missing level is created.
    EXPECT_EQ(Core_CreateDirectoryPath(Path("a\\b//c/").c_str()), CORE_RESULT_OK);
    EXPECT_TRUE(fs::is_directory(Sys("a/b/c")));
    EXPECT_EQ(Core_CreateDirectoryPath(Path("a/b").c_str()), CORE_RESULT_OK); // already there

    Put("file", "x");
    tagCORE_ERRORINFO info{};
    // A regular file in the path stops creation with ENOTDIR.
    EXPECT_EQ(Core_CreateDirectoryPath(Path("file\\b").c_str(), &info), CORE_RESULT_FAILED);
    EXPECT_EQ(info.m_nErrno, ENOTDIR);
    EXPECT_EQ(Core_CreateDirectoryPath(nullptr), CORE_RESULT_INVALID_ARG);
}

TEST_F(FileFunc, CreateFileForWritingCreatesTheFolders)
{
    int fd = -1;
    // With O_CREAT the missing folders out/logs are made first; the descriptor returned is the
    // caller's to close.
    EXPECT_EQ(Core_CreateFile(Path("out\\logs\\a.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, fd),
              CORE_RESULT_OK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "hi", 2), 2);
    ::close(fd);
    EXPECT_EQ(Get("out/logs/a.txt"), "hi");
    // Reading creates nothing.
    EXPECT_EQ(Core_CreateFile(Path("other/b.txt").c_str(), O_RDONLY, fd), CORE_RESULT_FAILED);
    // A failed open sets fd to -1.
    EXPECT_EQ(fd, -1);
    EXPECT_FALSE(fs::exists(Sys("other")));
}

TEST_F(FileFunc, ListDirectory)
{
    Put("top/one.txt", "1");
    Put("top/two.bin", "22");
    Put("top/.hidden", "333");
    fs::create_directories(Sys("top/sub"));
    fs::create_directories(Sys("top/.cache"));
    fs::create_directories(Sys("elsewhere"));
    fs::create_symlink(Sys("elsewhere"), Sys("top/link"));

    // Starts with a stale entry to show the list is cleared before filling.
    std::vector<tstring> folders{tstring(u"stale")};
    std::map<tstring, uint64_t> files;
    ASSERT_EQ(Core_ListDirectory(Path("top").c_str(), &folders, &files), CORE_RESULT_OK);
    std::sort(folders.begin(), folders.end());
    // The result is sorted because only the set of names is checked; dot folders are listed and
    // "." and ".." are not.
    EXPECT_EQ(folders, (std::vector<tstring>{tstring(u".cache"), tstring(u"sub")}));
    // Files map each name to its byte size: the three regular files plus the folder link.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[tstring(u"one.txt")], 1u);
    EXPECT_EQ(files[tstring(u"two.bin")], 2u);
    EXPECT_EQ(files[tstring(u".hidden")], 3u);
    EXPECT_TRUE(files.count(tstring(u"link"))); // a link is never a folder to walk into

    // Both outputs are optional.
    EXPECT_EQ(Core_ListDirectory(Path("top").c_str(), nullptr, nullptr), CORE_RESULT_OK);
    EXPECT_EQ(Core_ListDirectory(Path("missing").c_str(), &folders, &files), CORE_RESULT_FAILED);
    // On failure the folder list is cleared too.
    EXPECT_TRUE(folders.empty());
    EXPECT_EQ(Core_ListDirectory(nullptr, &folders, &files), CORE_RESULT_INVALID_ARG);
}

TEST_F(FileFunc, CopyDirectoryCopiesTheTreeAndNeverFollowsLinks)
{
    Put("src/a.txt", "A");
    Put("src/sub/b.txt", "B");
    Put("src/.cache/c.txt", "C");
    Put("outside/secret.txt", "S");
    fs::create_symlink(Sys("outside"), Sys("src/sub/dirlink"));
    // One absolute link to a folder outside the tree and one relative link to a file inside it.
    fs::create_symlink("a.txt", Sys("src/filelink"));

    // dst does not exist beforehand; the copy creates it.
    ASSERT_EQ(Core_CopyDirectory(Path("src").c_str(), Path("dst").c_str()), CORE_RESULT_OK);
    EXPECT_EQ(Get("dst/a.txt"), "A");
    EXPECT_EQ(Get("dst/sub/b.txt"), "B");
    EXPECT_EQ(Get("dst/.cache/c.txt"), "C");
    ASSERT_TRUE(fs::is_symlink(Sys("dst/sub/dirlink")));
    // Links are recreated with their stored target text, absolute or relative, rather than having
    // their contents copied.
    EXPECT_EQ(fs::read_symlink(Sys("dst/sub/dirlink")), fs::path(Sys("outside")));
    ASSERT_TRUE(fs::is_symlink(Sys("dst/filelink")));
    EXPECT_EQ(fs::read_symlink(Sys("dst/filelink")), fs::path("a.txt"));
}

TEST_F(FileFunc, CopyDirectoryUnderANewNameReplacesTheOldTree)
{
    Put("src/new.txt", "new");
    Put("dst/theme/old.txt", "old");
    Put("dst/theme/new.txt", "stale");
    // With a new name the copy lands in dst/theme and the existing dst/theme is cleared first, so
    // old.txt vanishes and the stale new.txt is replaced.
    ASSERT_EQ(Core_CopyDirectory(Path("src").c_str(), Path("dst").c_str(), u"theme"), CORE_RESULT_OK);
    EXPECT_FALSE(fs::exists(Sys("dst/theme/old.txt")));
    EXPECT_EQ(Get("dst/theme/new.txt"), "new");

    // A file copied over a link replaces the link; the link's target is untouched.
    Put("target.txt", "target");
    fs::remove(Sys("dst/theme/new.txt"));
    fs::create_symlink(Sys("target.txt"), Sys("dst/theme/new.txt"));
    // Without a new name the source's contents land directly in the given folder.
    ASSERT_EQ(Core_CopyDirectory(Path("src").c_str(), Path("dst/theme").c_str()), CORE_RESULT_OK);
    EXPECT_FALSE(fs::is_symlink(Sys("dst/theme/new.txt")));
    EXPECT_EQ(Get("dst/theme/new.txt"), "new");
    EXPECT_EQ(Get("target.txt"), "target");

    // Null and missing sources both give FAILED, not INVALID_ARG.
    EXPECT_EQ(Core_CopyDirectory(nullptr, Path("dst").c_str()), CORE_RESULT_FAILED);
    EXPECT_EQ(Core_CopyDirectory(Path("missing").c_str(), Path("dst").c_str()), CORE_RESULT_FAILED);
}

TEST_F(FileFunc, CopyDirectoryOntoItselfLosesNothing)
{
    Put("self/a.txt", "A");
    // A copy onto itself is refused before anything is removed.
    EXPECT_EQ(Core_CopyDirectory(Path("self").c_str(), Path("self").c_str()), CORE_RESULT_FAILED);
    EXPECT_EQ(Get("self/a.txt"), "A");
    // The same folder named as the new target must not be deleted before it is read.
    EXPECT_EQ(Core_CopyDirectory(Path("self").c_str(), Path("").c_str(), u"self"), CORE_RESULT_FAILED);
    EXPECT_EQ(Get("self/a.txt"), "A");
}

TEST_F(FileFunc, DeleteDirectoryRemovesDotFoldersAndOnlyLinks)
{
    Put("tree/a.txt", "A");
    Put("tree/.cache/deep/c.txt", "C");
    Put("tree/sub/.hidden", "H");
    Put("outside/secret.txt", "S");
    fs::create_symlink(Sys("outside"), Sys("tree/sub/dirlink"));
    fs::create_symlink(Sys("outside/secret.txt"), Sys("tree/filelink"));
    fs::create_symlink(Sys("nowhere"), Sys("tree/dangling"));

    RecordingLog log;
    // Both flags false removes the folder and all its contents, dot folders included; links are
    // unlinked without touching their targets, and a successful run logs nothing.
    EXPECT_EQ(Core_DeleteDirectory(Path("tree").c_str(), false, false, nullptr, &log), CORE_RESULT_OK);
    // symlink_status tests the name itself, so even a leftover link under that name would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Sys("tree"))));
    EXPECT_EQ(Get("outside/secret.txt"), "S");
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(FileFunc, DeleteDirectoryFlags)
{
    Put("keep/a.txt", "A");
    Put("keep/sub/b.txt", "B");
    // The first flag true keeps the top folder and only empties it.
    EXPECT_EQ(Core_DeleteDirectory(Path("keep").c_str(), true, false), CORE_RESULT_OK);
    EXPECT_TRUE(fs::is_directory(Sys("keep")));
    EXPECT_TRUE(fs::is_empty(Sys("keep")));

    Put("full/a.txt", "A");
    RecordingLog log;
    // Skipping the contents leaves a folder that cannot be removed.
    EXPECT_EQ(Core_DeleteDirectory(Path("full").c_str(), false, true, nullptr, &log), CORE_RESULT_FAILED);
    EXPECT_EQ(Get("full/a.txt"), "A");
    // Exactly one error-level entry, naming the function and the folder, with the errno as eight
    // hex digits.
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.levels[0], static_cast<uint32_t>(CORE_LOGLEVEL_ERROR));
    EXPECT_EQ(log.sources[0], "Core_DeleteDirectory");
    char expected[64];
    // ENOTEMPTY is the code for removing a folder that still holds a.txt.
    std::snprintf(expected, sizeof expected, "' (error: 0x%8.8X)", static_cast<unsigned>(ENOTEMPTY));
    EXPECT_EQ(log.messages[0], "Failed to delete directory '" + Sys("full") + expected);

    EXPECT_EQ(Core_DeleteDirectory(nullptr), CORE_RESULT_INVALID_ARG);
}

TEST_F(FileFunc, DeleteDirectoryOfALinkLeavesItsTargetAlone)
{
    Put("outside/secret.txt", "S");
    fs::create_symlink(Sys("outside"), Sys("link"));
    tagCORE_ERRORINFO info{};
    // A link to a folder is refused with ENOTDIR instead of being followed into its target.
    EXPECT_EQ(Core_DeleteDirectory(Path("link").c_str(), false, false, &info), CORE_RESULT_FAILED);
    EXPECT_EQ(info.m_nErrno, ENOTDIR);
    EXPECT_EQ(Get("outside/secret.txt"), "S");
}

TEST_F(FileFunc, DeleteMissingFolderFailsWithTheDirectoryMessage)
{
    RecordingLog log;
    tagCORE_ERRORINFO info{};
    EXPECT_EQ(Core_DeleteDirectory(Path("missing").c_str(), false, false, &info, &log), CORE_RESULT_FAILED);
    EXPECT_EQ(info.m_nErrno, ENOENT);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].find("Failed to delete directory '"), std::string::npos);
    // 0x00000002 is ENOENT, formatted the same way as the ENOTEMPTY message above.
    EXPECT_NE(log.messages[0].find("(error: 0x00000002)"), std::string::npos);
}

} // namespace
