// The pick list on a small tree: the look by count, the paging bar that appears only when the
// entries need it (and takes room from the list, so the entries flow again), the page it opens
// at, the buttons and range text while stepping, and which pressed elements it claims.

#include "WidgetTestSupport.h"

#include <memory>
#include <string>
#include <vector>

#include "gui2/Display.h"
#include "gui2/ItemView.h"
#include "gui2/PickList.h"

using namespace GUI2;

namespace
{

class PickListTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        RegisterDisplayClasses();
        // A 400 x 300 box: rows of 50 px, six to a page without the 40 px paging bar, five with
        // it. A stray "page.next" outside the box is no paging button of this list.
        ASSERT_TRUE(
            Build("<area name='page.next' dock='top' height='0'/>"
                  "<area name='box' dock='fill'>"
                  " <area name='list.paging' dock='bottom' height='40' visible='0'>"
                  "  <area name='page.previous' dock='left' width='40'/>"
                  "  <area name='page.next' dock='right' width='40'/>"
                  "  <area name='page.range' dock='fill'/>"
                  " </area>"
                  " <area name='keyboard.list' class='itemview' dock='fill'>"
                  "  <area name='view.item' width='100%' height='50'><area name='view.item.text'/></area>"
                  " </area>"
                  "</area>"));
        m_view.Layout(m_view.GetMeasureContext());
        m_pBox = Find(u"box");
        m_pView = dynamic_cast<CItemView*>(Find(u"keyboard.list"));
        ASSERT_NE(m_pView, nullptr);
        m_pList = std::make_unique<CPickList>(m_pBox, u"list.paging", u"page.previous", u"page.next",
                                              u"page.range");
        m_pList->Bind(m_pView);
    }

    // Shows the current page, each item's text being its entry index.
    void Show()
    {
        m_pList->ShowPage(
            [](CElement* pItem, uintptr_t nIndex) {
                pItem->SetTextByName(u"view.item.text", tstring(std::to_string(nIndex)), 0);
            },
            false);
    }
    std::vector<std::string> ShownTexts()
    {
        std::vector<std::string> texts;
        m_pList->ForEachShownItem([&](CElement* pItem, uintptr_t) {
            texts.push_back(pItem->FindByName(u"view.item.text")->GetText().ToUTF8());
        });
        return texts;
    }
    std::string Range() { return m_pBox->FindByName(u"page.range")->GetText().ToUTF8(); }
    std::string ButtonState(const char16_t* pszName)
    {
        return m_pBox->FindByName(pszName)->GetSelectedState().ToUTF8();
    }
    bool PagingShown() { return m_pBox->FindByName(u"list.paging")->IsVisible(); }

    CElement* m_pBox = nullptr;
    CItemView* m_pView = nullptr;
    std::unique_ptr<CPickList> m_pList;
};

} // namespace

TEST(PickList, ItemLookFollowsTheCount)
{
    struct SCase
    {
        size_t m_nCount;
        const char16_t* m_pszLook;
    };
    const SCase cases[] = {{0, u"large"},  {5, u"large"}, {6, u"medium"}, {10, u"medium"}, {11, u"small"},
                           {15, u"small"}, {16, u"tiny"}, {20, u"tiny"},  {21, u"micro"},  {400, u"micro"}};
    for (const SCase& c : cases)
        EXPECT_EQ(tstring(CPickList::GetItemLook(c.m_nCount)), c.m_pszLook) << c.m_nCount;
}

TEST_F(PickListTest, PagingBarOnlyWhenNeededAndEveryEntryOnExactlyOnePage)
{
    struct SCase
    {
        size_t m_nCount;
        uint32_t m_nPages;
        bool m_bPaging;
        const char* m_pszLook;
    };
    // Seven entries would fit two pages of six, but the bar leaves room for five a page; twelve
    // need three pages once the bar is there.
    const SCase cases[] = {{0, 0, false, "large"}, {3, 1, false, "large"}, {6, 1, false, "medium"},
                           {7, 2, true, "medium"}, {12, 3, true, "small"}, {3, 1, false, "large"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_nCount);
        ASSERT_TRUE(m_pList->Build(c.m_nCount));
        EXPECT_EQ(m_pView->GetItemTemplate()->GetSelectedState().ToUTF8(), c.m_pszLook);
        EXPECT_EQ(m_pView->GetPageCount(), c.m_nPages);
        EXPECT_EQ(PagingShown(), c.m_bPaging);
        EXPECT_FALSE(m_pList->Step(-1));
        Show();

        std::vector<std::string> seen;
        for (uint32_t nPage = 0;; ++nPage)
        {
            const uint32_t nCount = c.m_nPages < 1 ? 1 : c.m_nPages;
            EXPECT_EQ(Range(), std::to_string(nPage + 1) + " of " + std::to_string(nCount));
            EXPECT_EQ(ButtonState(u"page.previous"), nPage > 0 ? "normal" : "disabled");
            EXPECT_EQ(ButtonState(u"page.next"), nPage + 1 < nCount ? "normal" : "disabled");
            for (const std::string& s : ShownTexts())
                seen.push_back(s);
            if (!m_pList->Step(1))
                break;
            Show();
        }
        ASSERT_EQ(seen.size(), c.m_nCount);
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], std::to_string(i));
    }
}

TEST_F(PickListTest, OpensAtThePageOfTheMarkedEntry)
{
    ASSERT_TRUE(m_pList->Build(12));
    EXPECT_TRUE(m_pList->OpenAtPage([](uintptr_t nIndex) { return nIndex == 11; }));
    Show();
    EXPECT_EQ(Range(), "3 of 3");
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"10", "11"}));
    EXPECT_EQ(ButtonState(u"page.previous"), "normal");
    EXPECT_EQ(ButtonState(u"page.next"), "disabled");

    // Nothing marked: the page stays.
    ASSERT_TRUE(m_pList->Step(-1));
    EXPECT_FALSE(m_pList->OpenAtPage([](uintptr_t) { return false; }));
    EXPECT_EQ(m_pView->GetCurrentPage(), 1u);
    // A new build starts at the first page.
    ASSERT_TRUE(m_pList->Build(12));
    EXPECT_EQ(m_pView->GetCurrentPage(), 0u);
}

TEST_F(PickListTest, ClaimsOnlyItsOwnButtonsAndShownItems)
{
    ASSERT_TRUE(m_pList->Build(12));
    Show();
    CElement* pPaging = m_pBox->FindByName(u"list.paging");
    EXPECT_EQ(m_pList->PagingStepOf(pPaging->FindByName(u"page.next")), 1);
    EXPECT_EQ(m_pList->PagingStepOf(pPaging->FindByName(u"page.previous")), -1);
    EXPECT_EQ(m_pList->PagingStepOf(Find(u"page.next")), 0) << "the stray one outside the bar";
    EXPECT_EQ(m_pList->PagingStepOf(pPaging->FindByName(u"page.range")), 0);
    EXPECT_EQ(m_pList->PagingStepOf(nullptr), 0);

    CElement* pItem = nullptr;
    ASSERT_TRUE(m_pView->GetPageEntry(0, 1, nullptr, &pItem));
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(m_pList->ItemOf(pItem), pItem);
    EXPECT_EQ(m_pList->ItemOf(pItem->FindByName(u"view.item.text")), pItem);
    EXPECT_EQ(m_pList->ItemOf(m_pView->GetItemTemplate()), nullptr);
    EXPECT_EQ(m_pList->ItemOf(m_pView->GetItemTemplate()->GetFirstChild()), nullptr);
    EXPECT_EQ(m_pList->ItemOf(m_pView), nullptr);
    EXPECT_EQ(m_pList->ItemOf(pPaging), nullptr);
    EXPECT_EQ(m_pList->ItemOf(nullptr), nullptr);
}

TEST_F(PickListTest, UnboundListDoesNothing)
{
    CPickList unbound(m_pBox, u"list.paging", u"page.previous", u"page.next", u"page.range");
    EXPECT_FALSE(unbound.Build(3));
    EXPECT_FALSE(unbound.Step(1));
    EXPECT_FALSE(unbound.OpenAtPage([](uintptr_t) { return true; }));
    unbound.ShowPage(nullptr, true);
    EXPECT_EQ(unbound.ItemOf(m_pView), nullptr);
    EXPECT_EQ(m_pView->GetItemCount(), 0u);
}
