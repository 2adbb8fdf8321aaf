// Packing a theme folder: entry order (folders before their files), contents, failures, and
// the archive compiled into the program against the theme folder it was made from.
#include <gtest/gtest.h>

#include <minizip/unzip.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/FileFunc.h"
#include "core/TString.h"
#include "core/TestTempDir.h"
#include "core/Zip.h"
#include "themes/EmbeddedTheme.h"
#include "themes/ThemePack.h"

namespace
{

// Converts UTF-8 test strings into the tstring form that the Core and Theme functions take.
tstring W(const std::string& s)
{
    tstring t;
    t.FromUTF8(s);
    return t;
}

void WriteText(const std::string& path, const std::string& text)
{
    // A failed ASSERT inside a void helper returns only from the helper, so the calling test keeps
    // running after the failure is reported.
    ASSERT_EQ(Core_WriteFile(W(path).c_str(), text.data(), text.size()), CORE_RESULT_OK) << path;
}

void MakeFolder(const std::string& path)
{
    ASSERT_EQ(Core_CreateDirectoryPath(W(path).c_str()), CORE_RESULT_OK) << path;
}

// Entry names of the archive in the order they are stored.
std::vector<std::string> ListEntries(const std::string& archive)
{
    std::vector<std::string> names;
    // An archive that cannot be opened yields an empty list, so the caller's comparison fails
    // instead of crashing.
    unzFile zip = unzOpen64(archive.c_str());
    if (!zip)
        return names;
    // Entries are walked in stored order, which is the order the ordering tests check.
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip))
    {
        char name[512];
        if (unzGetCurrentFileInfo64(zip, nullptr, name, sizeof(name), nullptr, 0, nullptr, 0) == UNZ_OK)
            names.push_back(name);
    }
    unzClose(zip);
    return names;
}

// Relative path -> content of every file below the folder ('/' separated).
void ReadTree(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& files)
{
    // Only files become map entries, keyed by their path relative to the starting folder. An empty
    // folder adds nothing, so a map comparison cannot tell whether it survived.
    std::vector<tstring> folders;
    std::map<tstring, uint64_t> names;
    ASSERT_EQ(Core_ListDirectory(W(folder).c_str(), &folders, &names), CORE_RESULT_OK) << folder;
    for (const auto& [sName, nSize] : names)
        files[prefix + sName.ToUTF8()] = Test_ReadFile(folder + "/" + sName.ToUTF8());
    for (const tstring& sName : folders)
        ReadTree(folder + "/" + sName.ToUTF8(), prefix + sName.ToUTF8() + "/", files);
}

std::string SourceDir()
{
    // The environment variable takes precedence over the compiled-in path.
    if (const char* psz = std::getenv("TARVO_TEST_SOURCE_DIR"))
        return psz;
    // The build's own source folder, not __FILE__: that is relative where the compiler
    // launcher rewrites paths (ccache's base_dir).
    return TARVO_SOURCE_DIR;
}

class ThemePack : public testing::Test
{
protected:
    void SetUp() override
    {
        // The XXXXXX is filled in to make a unique folder. An empty result means creation failed.
        m_dir = Test_MakeTempDir("themepack-XXXXXX");
        ASSERT_FALSE(m_dir.empty());
    }
    // Deleting the whole folder also removes the theme, the archive and the unpacked copy that
    // each test made inside it.
    void TearDown() override { Core_DeleteDirectory(W(m_dir).c_str()); }

    std::string m_dir;
};

} // namespace

TEST_F(ThemePack, FoldersComeBeforeTheirFilesAndContentsSurvive)
{
    const std::string theme = m_dir + "/theme";
    MakeFolder(theme + "/pics/toolbar");
    MakeFolder(theme + "/pics/alarms");
    MakeFolder(theme + "/empty");
    WriteText(theme + "/theme.xml", "<theme/>");
    WriteText(theme + "/pics/logo.png", "logo");
    WriteText(theme + "/pics/toolbar/home.png", "home");
    // An empty file checks that zero-length entries pack and unpack.
    WriteText(theme + "/pics/toolbar/back.png", "");
    // At 70000 bytes, this content is larger than 64 KiB.
    WriteText(theme + "/pics/alarms/red.png", std::string(70000, 'x'));
    const std::string archive = m_dir + "/theme.zip";
    ASSERT_EQ(Theme_PackFolder(W(theme).c_str(), W(archive).c_str()), CORE_RESULT_OK);

    // Files at a level come before its subfolders. Names are sorted, so "alarms" precedes
    // "toolbar" and "back.png" precedes "home.png". Each folder entry ends in '/' and comes
    // straight before its contents.
    const std::vector<std::string> expected = {"theme.xml",
                                               "empty/",
                                               "pics/",
                                               "pics/logo.png",
                                               "pics/alarms/",
                                               "pics/alarms/red.png",
                                               "pics/toolbar/",
                                               "pics/toolbar/back.png",
                                               "pics/toolbar/home.png"};
    EXPECT_EQ(ListEntries(archive), expected);

    const std::string out = m_dir + "/out";
    ASSERT_EQ(Core_UnzipToDirectory(W(archive).c_str(), W(out).c_str()), CORE_RESULT_OK);
    std::map<std::string, std::string> before, after;
    ReadTree(theme, "", before);
    ReadTree(out, "", after);
    // Equal maps mean the same file paths with identical bytes. Folders are not compared here.
    EXPECT_EQ(after, before);
    // The empty folder holds no files, so only this check shows that its entry was unpacked.
    EXPECT_EQ(Core_DirectoryExists(W(out + "/empty").c_str()), CORE_RESULT_OK);
}

TEST_F(ThemePack, FailuresLeaveNoArchive)
{
    const std::string archive = m_dir + "/theme.zip";
    // An existing file at the archive path shows whether a refused pack touches the destination.
    WriteText(archive, "an older archive");
    EXPECT_EQ(Theme_PackFolder(W(m_dir + "/missing").c_str(), W(archive).c_str()), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(Core_FileExists(W(archive).c_str()) == CORE_RESULT_OK, true) << "a refused folder touches nothing";
    EXPECT_EQ(Theme_PackFolder(nullptr, W(archive).c_str()), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Theme_PackFolder(W(m_dir).c_str(), nullptr), CORE_RESULT_INVALID_ARG);
    // The destination's parent folders are not created, so opening the archive fails.
    EXPECT_EQ(Theme_PackFolder(W(m_dir).c_str(), W(m_dir + "/no/such/folder/theme.zip").c_str()),
              CORE_RESULT_CANNOT_OPEN);
}

// The bytes compiled into the program unpack to exactly themes/default.
TEST_F(ThemePack, EmbeddedArchiveIsTheDefaultTheme)
{
    uint32_t nSize = 0;
    const uint8_t* pBytes = Theme_GetEmbeddedArchive(nSize);
    ASSERT_NE(pBytes, nullptr);
    ASSERT_GT(nSize, 0u);
    const std::string archive = m_dir + "/embedded.zip";
    ASSERT_EQ(Core_WriteFile(W(archive).c_str(), pBytes, nSize), CORE_RESULT_OK);

    const std::vector<std::string> entries = ListEntries(archive);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Starting the search at size()-2 skips a folder entry's own trailing slash. For
        // "pics/toolbar/" the slash at index 4 gives "pics/", and "pics/toolbar/home.png" gives
        // "pics/toolbar/". Top-level names such as "theme.xml" have no slash and are skipped.
        const size_t nSlash = entries[i].find_last_of('/', entries[i].size() - 2);
        if (nSlash == std::string::npos)
            continue;
        const std::string folder = entries[i].substr(0, nSlash + 1);
        bool bBefore = false;
        // The folder entry must appear at some earlier index, not just anywhere in the archive.
        for (size_t j = 0; j < i; ++j)
            bBefore = bBefore || entries[j] == folder;
        EXPECT_TRUE(bBefore) << entries[i] << " comes before its folder entry " << folder;
    }

    const std::string out = m_dir + "/out";
    ASSERT_EQ(Core_UnzipToDirectory(W(archive).c_str(), W(out).c_str()), CORE_RESULT_OK);
    std::map<std::string, std::string> source, unpacked;
    ReadTree(SourceDir() + "/themes/default", "", source);
    ReadTree(out, "", unpacked);
    // Requiring theme.xml keeps the test from passing vacuously on an empty or wrong source
    // folder.
    ASSERT_TRUE(source.count("theme.xml"));
    // Equal sizes together with every source path being found means both trees hold the same set
    // of files.
    EXPECT_EQ(unpacked.size(), source.size());
    for (const auto& [path, content] : source)
        EXPECT_TRUE(unpacked.count(path) && unpacked[path] == content) << path << " differs in the embedded theme";
}
