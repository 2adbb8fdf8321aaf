/*
 * Tests CResources image loading against a temporary theme folder. SetUp writes three PNGs of
 * known sizes, a text file and a file that is not a PNG under Pics. Each test then loads through
 * m_store, which reports to the string log m_log, so the tests can assert what was and was not
 * logged. The static GetImageSize reads sizes back, which proves that the right file was opened.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

#include "Gui2TestSupport.h"
#include "core/LogStream.h"
#include "core/TestTempDir.h"
#include "gui2/Resources.h"
#include "gui2/Theme.h"

using namespace GUI2;

namespace
{
class ResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = Test_MakeTempDir("gui2_resources_XXXXXX");
        ASSERT_FALSE(m_dir.empty());
        // The folders are made before WritePng, since the PNG writer opens its file directly and
        // needs the folder to exist. The mkdir results are not checked.
        mkdir((m_dir + "/Pics").c_str(), 0755);
        mkdir((m_dir + "/Pics/pageimages").c_str(), 0755);
        WritePng("/Pics/pageimages/folder.png", 3, 2);
        WritePng("/Pics/pageimages/panel.png", 5, 4);
        WritePng("/Pics/Logo.png", 7, 6);
        // notes.txt sits beside the two pictures so the *.png wildcard test can show that a
        // non-matching file is left out. broken.png below has the right extension but no PNG
        // content.
        std::ofstream(m_dir + "/Pics/pageimages/notes.txt") << "not a picture";
        std::ofstream(m_dir + "/Pics/broken.png") << "not a png either";
        m_sFolder = tstring(m_dir.c_str());
    }
    void WritePng(const std::string& name, int w, int h)
    {
        // The fill colour does not matter here: only the width and height are read back.
        cairo_surface_t* p = Test_NewSurface(w, h, 0x336699);
        cairo_surface_write_to_png(p, (m_dir + name).c_str());
        cairo_surface_destroy(p);
    }
    static void Size(const CResources::Image* p, int& w, int& h) { CResources::GetImageSize(p, w, h); }

    std::string m_dir;
    tstring m_sFolder;
    // m_log is declared before m_store, so it already exists when m_store receives its address and
    // is destroyed after it.
    Core_CStringLogStream m_log{0, u"\n"};
    CResources m_store{&m_log};
};
} // namespace

TEST_F(ResourcesTest, BackslashNamesOpenWhateverTheCaseOfTheirFolders)
{
    // The name is loaded in one case, looked up in another, and spelled Pics/Logo.png on disk, so
    // both the file open and the lookup must ignore case. A 7x6 size proves Logo.png itself was
    // read.
    m_store.LoadImage(u"pics\\logo.png", m_sFolder);
    CResources::Image* p = m_store.FindImage(u"PICS\\LOGO.PNG");
    ASSERT_TRUE(p);
    int w = 0, h = 0;
    Size(p, w, h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 6);
    EXPECT_TRUE(m_log.GetText().IsEmpty());
}

TEST_F(ResourcesTest, FailuresAreRememberedAndOnlyMissingFilesLogged)
{
    m_store.LoadImage(u"pics\\broken.png", m_sFolder); // unreadable: skipped silently
    EXPECT_TRUE(m_log.GetText().IsEmpty());
    m_store.LoadImage(u"pics\\absent.png", m_sFolder);
    m_store.LoadImage(u"pics\\ABSENT.png", m_sFolder); // known (failed): not tried again
    // Two entries: broken.png and absent.png each keep a failed entry, and ABSENT.png matches
    // absent.png, so it adds none.
    EXPECT_EQ(m_store.GetCount(), 2);
    EXPECT_NE(m_log.GetText().Find(u"Unable to load image"), -1);
    // Both positions agree only when the message was written once, so neither broken.png nor the
    // repeated absent load added a line.
    EXPECT_EQ(m_log.GetText().Find(u"Unable to load image", true), m_log.GetText().ReverseFind(u"Unable to load image"));
    EXPECT_FALSE(m_store.FindImage(u"pics\\absent.png"));
    EXPECT_FALSE(m_store.FindImage(u"never.png"));
    int w = 1, h = 1;
    // w and h start at 1, so a zero sum shows that GetImageSize wrote zero to both for a null
    // image.
    Size(nullptr, w, h);
    EXPECT_EQ(w + h, 0);

    // A name cannot climb out of the theme folder.
    EXPECT_EQ(CResources::ResolveThemePath(u"/t", u"..\\..\\etc\\passwd"), u"/t/etc/passwd");
}

TEST_F(ResourcesTest, WildcardsLoadTheMatchesUnderTheThemesOwnNames)
{
    CThemeArea area(nullptr);
    area.SetAttribute(u"image", u"pics\\pageimages\\*.png");
    m_store.LoadAreaImages(&area, m_sFolder, false);
    // Only folder.png and panel.png match the pattern; notes.txt does not.
    EXPECT_EQ(m_store.GetCount(), 2);
    EXPECT_TRUE(m_store.FindImage(u"pics\\pageimages\\folder.png"));
    EXPECT_TRUE(m_store.FindImage(u"pics\\pageimages\\panel.png"));

    CThemeArea none(nullptr);
    none.SetAttribute(u"image", u"pics\\pageimages\\*.gif");
    m_store.LoadAreaImages(&none, m_sFolder, false);
    // A pattern with no matches leaves the count at two and writes no log message.
    EXPECT_EQ(m_store.GetCount(), 2);
    EXPECT_TRUE(m_log.GetText().IsEmpty());

    m_store.ClearThemeImages();
    EXPECT_EQ(m_store.GetCount(), 0);
    EXPECT_FALSE(m_store.FindImage(u"pics\\pageimages\\folder.png"));
}
