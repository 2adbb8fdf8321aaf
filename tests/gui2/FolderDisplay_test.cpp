// The folder display in the running program against the simulator's menu: root "/" holds
// process (10, three tag pages), alarms (20), events (30, a single log page 31), archives (40),
// reports (50), settings (60), stations (80, fourteen tag pages 81-94); the empty service
// folder is not in the client's menu.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Gui2TestSupport.h"
#include "LiveProgram.h"
#include "gui2/FolderDisplay.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"

using namespace GUI2;

namespace
{

// The item view of the visible folder display, or null.
CItemView* VisibleItemView(Test_CLiveProgram& program)
{
    return dynamic_cast<CItemView*>(program.FindVisible(u"view.items"));
}

// The materialised tiles of the current page, in order.
std::vector<CElement*> Tiles(Test_CLiveProgram& program)
{
    return Test_PageElements(VisibleItemView(program));
}

std::string TileText(CElement* pTile)
{
    CElement* p = pTile ? pTile->FindByName(u"view.item.text") : nullptr;
    return p ? p->GetText().ToUTF8() : std::string("<none>");
}

bool ClickTile(Test_CLiveProgram& program, const std::string& sText)
{
    for (CElement* p : Tiles(program))
    {
        if (TileText(p) != sText)
            continue;
        const RECT rc = p->GetRect();
        return program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    return false;
}

CFolderDisplay* FirstFolderDisplay(CElement* pRoot)
{
    if (CFolderDisplay* p = dynamic_cast<CFolderDisplay*>(pRoot))
        return p;
    for (CElement* c = pRoot->GetFirstChild(); c; c = c->GetNextSibling())
        if (CFolderDisplay* p = FirstFolderDisplay(c))
            return p;
    return nullptr;
}

} // namespace

TEST(FolderDisplay, RootShowsItsChildrenAsTiles)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    ASSERT_TRUE(program.GoToPath(u"/"));
    EXPECT_EQ(program.View().GetLocationType(), GUI2_DISPLAY_FOLDER);
    EXPECT_EQ(program.View().GetLocationName(), u"1");

    CResources& resources = program.View().GetResources();
    CResources::Image* pFolder = resources.FindImage(u"pics\\pageimages\\folder.png");
    CResources::Image* pPanel = resources.FindImage(u"pics\\pageimages\\panel.png");
    ASSERT_NE(pFolder, nullptr);
    ASSERT_NE(pPanel, nullptr);
    // Text, picture and colour word of each tile: a page whose picture word has a style area
    // takes its picture and colour; the others show the folder picture in black.
    const struct
    {
        const char* m_pszText;
        CResources::Image* m_pImage;
        const char16_t* m_pszColor;
    } expected[] = {
        {"Process", pFolder, u"black"}, {"Alarms", pFolder, u"black"},  {"Events", pFolder, u"black"},
        {"Archives", pFolder, u"black"}, {"Reports", pFolder, u"black"}, {"Settings", pFolder, u"black"},
        {"Stations", pPanel, u"blue"},
    };
    const std::vector<CElement*> tiles = Tiles(program);
    ASSERT_EQ(tiles.size(), std::size(expected));
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        EXPECT_EQ(TileText(tiles[i]), expected[i].m_pszText) << i;
        const CImagePart* pImage = tiles[i]->FindByName(u"view.item.image")->GetImagePart();
        ASSERT_NE(pImage, nullptr) << i;
        EXPECT_EQ(pImage->GetImage(), expected[i].m_pImage) << expected[i].m_pszText;
        EXPECT_EQ(tiles[i]->FindByName(u"view.item.color")->GetSelectedState(), expected[i].m_pszColor)
            << expected[i].m_pszText;
        EXPECT_TRUE(tiles[i]->IsVisible());
    }
    EXPECT_EQ(program.TextOf(u"page.range"), "1 of 1");
    EXPECT_EQ(program.FindVisible(u"page.next")->GetSelectedState(), u"disabled");
}

TEST(FolderDisplay, PressingATileOpensItsPage)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    const struct
    {
        const char* m_pszTile;
        int32_t m_nType;
        const char16_t* m_pszName;
    } cases[] = {
        {"Events", GUI2_DISPLAY_LOGS, u"31"}, // a folder with a single page opens that page
        {"Process", GUI2_DISPLAY_FOLDER, u"10"},
        {"Alarms", GUI2_DISPLAY_ALARMS, u"20"},
        {"Settings", GUI2_DISPLAY_TAGS, u"60"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(program.GoToPath(u"/"));
        ASSERT_TRUE(ClickTile(program, c.m_pszTile)) << c.m_pszTile;
        EXPECT_EQ(program.View().GetLocationType(), c.m_nType) << c.m_pszTile;
        EXPECT_EQ(program.View().GetLocationName(), c.m_pszName) << c.m_pszTile;
        EXPECT_EQ(program.View().GetLocationParameter(), u"") << c.m_pszTile;
    }
    // Back returns to the folder the tile was pressed in.
    ASSERT_TRUE(program.Click(u"back"));
    EXPECT_EQ(program.View().GetLocationType(), GUI2_DISPLAY_FOLDER);
    EXPECT_EQ(program.View().GetLocationName(), u"1");
    EXPECT_EQ(Tiles(program).size(), 7u);
}

TEST(FolderDisplay, MoreTilesThanFitArePagedByNavigation)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    ASSERT_TRUE(program.GoToPath(u"/80/"));
    CItemView* pView = VisibleItemView(program);
    ASSERT_NE(pView, nullptr);
    ASSERT_EQ(pView->GetItemCount(), 14u);
    ASSERT_EQ(pView->GetPageCount(), 2u) << "three columns, four rows";
    EXPECT_EQ(program.TextOf(u"page.range"), "1 of 2");
    EXPECT_EQ(program.View().GetRangeText(), u"1 of 2");
    EXPECT_EQ(program.FindVisible(u"page.previous")->GetSelectedState(), u"disabled");
    EXPECT_EQ(program.FindVisible(u"page.next")->GetSelectedState(), u"normal");
    // Stations alternate between the two device pictures and their colours.
    std::vector<CElement*> tiles = Tiles(program);
    ASSERT_EQ(tiles.size(), 12u);
    EXPECT_EQ(tiles[0]->FindByName(u"view.item.color")->GetSelectedState(), u"grey");
    EXPECT_EQ(tiles[1]->FindByName(u"view.item.color")->GetSelectedState(), u"black");

    ASSERT_TRUE(program.Click(u"page.next"));
    EXPECT_EQ(program.View().GetLocationName(), u"80");
    EXPECT_EQ(program.View().GetLocationParameter(), u"1");
    EXPECT_EQ(program.TextOf(u"page.range"), "2 of 2");
    tiles = Tiles(program);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(TileText(tiles[0]), "Station 13");
    EXPECT_EQ(TileText(tiles[1]), "Station 14");
    EXPECT_EQ(program.FindVisible(u"page.next")->GetSelectedState(), u"disabled");
    EXPECT_EQ(program.FindVisible(u"page.start")->GetSelectedState(), u"normal");

    // A tile of the second page opens its own page, and Back comes back to that page.
    ASSERT_TRUE(ClickTile(program, "Station 14"));
    EXPECT_EQ(program.View().GetLocationType(), GUI2_DISPLAY_TAGS);
    EXPECT_EQ(program.View().GetLocationName(), u"94");
    ASSERT_TRUE(program.Click(u"back"));
    EXPECT_EQ(program.TextOf(u"page.range"), "2 of 2");
    ASSERT_TRUE(program.Click(u"back"));
    EXPECT_EQ(program.View().GetLocationParameter(), u"");
    EXPECT_EQ(program.TextOf(u"page.range"), "1 of 2");
    EXPECT_EQ(TileText(Tiles(program).at(0)), "Station 1");
}

TEST(FolderDisplay, APageThatIsNoFolderGivesNoTiles)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    ASSERT_TRUE(program.GoToPath(u"/"));
    CFolderDisplay* pDisplay = FirstFolderDisplay(&program.View());
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_EQ(pDisplay->GetItemView()->GetItemCount(), 7u);

    // The current page becomes a tag page; the folder display is asked to fill itself anyway.
    ASSERT_TRUE(program.GoToPath(u"/10/11/"));
    ASSERT_EQ(program.View().GetLocationType(), GUI2_DISPLAY_TAGS);
    pDisplay->Rebuild();
    EXPECT_EQ(pDisplay->GetItemView()->GetItemCount(), 0u);
    EXPECT_EQ(pDisplay->GetItemView()->GetPageCount(), 0u);

    // A lost connection drops the tiles of the old menu at once.
    ASSERT_TRUE(program.GoToPath(u"/"));
    ASSERT_EQ(Tiles(program).size(), 7u);
    program.View().SendEvent(GUI2_EVENT_RESET, nullptr);
    EXPECT_EQ(pDisplay->GetItemView()->GetItemCount(), 0u);
    int nClones = 0;
    for (CElement* p = pDisplay->GetItemView()->GetFirstChild(); p; p = p->GetNextSibling())
        nClones += p->IsVisible() && p->GetName() == u"view.item";
    EXPECT_EQ(nClones, 0);
}

TEST(FolderDisplay, Screenshots)
{
    const struct
    {
        int32_t m_nWidth, m_nHeight;
        const char* m_pszReference;
    } layouts[] = {{480, 800, "display-portrait-folder"}, {1024, 768, "display-landscape-folder"}};
    for (const auto& l : layouts)
    {
        Test_CLiveProgram program;
        ASSERT_TRUE(program.Start(l.m_nWidth, l.m_nHeight)) << program.Failure();
        ASSERT_TRUE(program.GoToPath(u"/"));
        cairo_surface_t* pSurface = program.Paint();
        EXPECT_EQ(Test_MatchReference(pSurface, l.m_pszReference), "") << l.m_pszReference;
        cairo_surface_destroy(pSurface);
    }
}
