/*
 * Tests the location history: a list of visited locations with a cursor, kept to the newest
 * hundred and walked by GoBack, GoForward and GoBackSkipping, with parent links for child and
 * sibling visits and reference counts that tie a child to its parent. A visit that asks for
 * history goes in after the cursor and drops any forward entries; one that does not only changes
 * the current location. ClearList and Reset differ in what stays current. The state words and the
 * page-backed check are tested last.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gui2/History.h"

using namespace GUI2;

namespace
{
// Decimal text of n, so each visit in a loop gets a distinct name.
tstring HistoryNum(int n)
{
    tstring s;
    s.FromLong(n);
    return s;
}

// The names of the list, oldest first, with the cursor's entry marked by '*'.
std::vector<tstring> Entries(const CLocationHistory& history)
{
    std::vector<tstring> names;
    for (Core_POSITION pos = history.GetList().GetHeadPosition(); pos;)
    {
        // Compared before GetNext, because GetNext moves pos on to the following entry.
        const bool bCursor = pos == history.GetCursor();
        CLocation* p = nullptr;
        history.GetList().GetNext(pos, p);
        names.push_back(bCursor ? p->GetName() + u"*" : p->GetName());
    }
    return names;
}

// A location whose lifetime the test can watch through its parent's count.
struct WatchedParent
{
    // The constructor takes the one reference the later test counts as "ours".
    CLocation* m_pParent = new CLocation(nullptr, GUI2_DISPLAY_FOLDER, u"root", u"");
    WatchedParent() { m_pParent->AddRef(); }
};
} // namespace

TEST(History, StartsAtAFolderOutsideTheList)
{
    // A fresh history's current location is an unnamed folder that is not in the list, so there is
    // nothing to go back to or re-enter.
    CLocationHistory history;
    EXPECT_EQ(history.GetCurrentType(), GUI2_DISPLAY_FOLDER);
    EXPECT_TRUE(history.GetCurrentName().IsEmpty());
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_FALSE(history.CanGoBack());
    EXPECT_FALSE(history.CanGoForward());
    EXPECT_FALSE(history.GoBack());
    EXPECT_FALSE(history.Reenter());
}

TEST(History, BackForwardAndANewVisitDropsTheForwardEntries)
{
    CLocationHistory history;
    for (int i = 1; i <= 4; ++i)
        history.Navigate(GUI2_DISPLAY_TAGS, HistoryNum(i), u"", true);
    EXPECT_EQ(Entries(history), (std::vector<tstring>{u"1", u"2", u"3", u"4*"}));

    EXPECT_TRUE(history.GoBack());
    EXPECT_TRUE(history.GoBack());
    EXPECT_EQ(history.GetCurrentName(), u"2");
    EXPECT_TRUE(history.CanGoForward());
    EXPECT_TRUE(history.GoForward());
    EXPECT_EQ(history.GetCurrentName(), u"3");

    // With the cursor on "3", this visit replaces the forward entry "4".
    history.Navigate(GUI2_DISPLAY_ALARMS, u"5", u"", true);
    EXPECT_EQ(Entries(history), (std::vector<tstring>{u"1", u"2", u"3", u"5*"}));
    EXPECT_FALSE(history.CanGoForward());

    while (history.GoBack())
    {
    }
    EXPECT_EQ(history.GetCurrentName(), u"1");
    EXPECT_FALSE(history.GoBack()); // the first entry: nothing changes
    EXPECT_EQ(history.GetCurrentName(), u"1");
}

TEST(History, NavigatingWithoutHistoryLeavesTheListAndCursor)
{
    CLocationHistory history;
    history.Navigate(GUI2_DISPLAY_TAGS, u"1", u"", true);
    history.Navigate(GUI2_DISPLAY_TAGS, u"2", u"", true);
    history.GoBack();
    // Without history the login becomes current while the list and cursor stay on "1", which
    // Reenter then returns to.
    history.Navigate(GUI2_DISPLAY_LOGIN, u"login", u"", false);
    EXPECT_EQ(history.GetCurrentName(), u"login");
    EXPECT_EQ(Entries(history), (std::vector<tstring>{u"1*", u"2"}));
    EXPECT_TRUE(history.Reenter());
    EXPECT_EQ(history.GetCurrentName(), u"1");
}

TEST(History, KeepsTheNewestHundred)
{
    CLocationHistory history;
    // The 101st visit pushes the oldest entry, "1", out of the hundred.
    for (int i = 1; i <= 101; ++i)
        history.Navigate(GUI2_DISPLAY_TAGS, HistoryNum(i), u"", true);
    const std::vector<tstring> names = Entries(history);
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), u"2");
    EXPECT_EQ(names.back(), u"101*");
}

TEST(History, TheSameLocationObjectIsNotAddedTwice)
{
    CLocationHistory history;
    history.Navigate(GUI2_DISPLAY_TAGS, u"1", u"", true);
    CLocation* pCurrent = history.GetCurrent();
    // Setting the object that is already current adds nothing; object identity, not equal
    // contents, decides.
    history.SetCurrent(pCurrent, true);
    EXPECT_EQ(history.GetCount(), 1);
    // Equal contents in another object are a new entry.
    history.Navigate(GUI2_DISPLAY_TAGS, u"1", u"", true);
    EXPECT_EQ(history.GetCount(), 2);
}

TEST(History, GoBackSkippingPassesOverSkippedEntriesAndAppends)
{
    CLocationHistory history;
    history.Navigate(GUI2_DISPLAY_FOLDER, u"home", u"", true);
    history.Navigate(GUI2_DISPLAY_TAGS, u"tags", u"", true);
    history.Navigate(GUI2_DISPLAY_LOGIN, u"login", u"", true);
    history.Navigate(GUI2_DISPLAY_TAGEDIT, u"edit", u"", true);

    const auto skipLogin = [](int32_t nType, const tstring&, const tstring&) { return nType == GUI2_DISPLAY_LOGIN; };
    // From "edit" the skip passes over "login" and lands on "tags"; with add set, a new "tags"
    // entry is appended and holds the cursor.
    EXPECT_TRUE(history.GoBackSkipping(true, skipLogin));
    EXPECT_EQ(history.GetCurrentName(), u"tags");
    EXPECT_EQ(Entries(history), (std::vector<tstring>{u"home", u"tags", u"login", u"edit", u"tags*"}));

    // Without add the list stays; without a predicate the entry just before is taken.
    EXPECT_TRUE(history.GoBackSkipping(false, nullptr));
    // The entry just before the appended "tags*" is "edit", and the count stays at five.
    EXPECT_EQ(history.GetCurrentName(), u"edit");
    EXPECT_EQ(history.GetCount(), 5);

    const auto skipAll = [](int32_t, const tstring&, const tstring&) { return true; };
    // Every earlier entry is skipped, so nothing is found and the current location stays.
    EXPECT_FALSE(history.GoBackSkipping(true, skipAll));
    EXPECT_EQ(history.GetCurrentName(), u"edit");

    CLocationHistory empty;
    EXPECT_FALSE(empty.GoBackSkipping(true, nullptr));
}

TEST(History, ChildrenSiblingsAndGoingUp)
{
    CLocationHistory history;
    history.Navigate(GUI2_DISPLAY_FOLDER, u"10", u"", true);
    // The child's parent is the current "10" and the sibling shares that parent, so going up
    // reaches "10", which has no parent of its own.
    history.NavigateChild(GUI2_DISPLAY_TAGS, u"11", u"0", true);
    history.NavigateSibling(GUI2_DISPLAY_TAGS, u"12", u"0", true);
    ASSERT_TRUE(history.CanGoUp());
    EXPECT_EQ(history.GetCurrentParent()->GetName(), u"10");
    EXPECT_TRUE(history.GoUp());
    EXPECT_EQ(history.GetCurrentName(), u"10");
    EXPECT_FALSE(history.GoUp());
    history.NavigateSibling(GUI2_DISPLAY_FOLDER, u"20", u"", false);
    EXPECT_FALSE(history.CanGoUp()); // the sibling of a top-level location has no parent
}

TEST(History, ReleasingTheLastChildReferenceReleasesTheParent)
{
    WatchedParent watch;
    CLocation* pChild = new CLocation(watch.m_pParent, GUI2_DISPLAY_TAGS, u"c", u"");
    pChild->AddRef();
    // AddRef returns the new count.
    EXPECT_EQ(watch.m_pParent->AddRef(), 3); // ours, the child's, this one
    watch.m_pParent->Release();
    EXPECT_EQ(pChild->Release(), 0);
    // Releasing the child to zero gave back its reference on the parent, so this last release
    // frees the parent.
    EXPECT_EQ(watch.m_pParent->Release(), 0); // the child gave its reference back
}

TEST(History, ResetAndClearKeepTheRightCurrent)
{
    CLocationHistory history;
    history.Navigate(GUI2_DISPLAY_TAGS, u"1", u"", true);
    // ClearList empties the list but keeps "1" current; with no cursor entry Reenter fails, and
    // only Reset returns to the unnamed folder.
    history.ClearList();
    EXPECT_EQ(history.GetCurrentName(), u"1");
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_FALSE(history.Reenter());
    history.Reset();
    EXPECT_EQ(history.GetCurrentType(), GUI2_DISPLAY_FOLDER);
    EXPECT_TRUE(history.GetCurrentName().IsEmpty());
}

TEST(History, StateWords)
{
    EXPECT_EQ(tstring(GetDisplayStateWord(GUI2_DISPLAY_STARTING)), u"starting");
    EXPECT_EQ(tstring(GetDisplayStateWord(GUI2_DISPLAY_KIOSKPIN)), u"kioskpin");
    EXPECT_EQ(tstring(GetDisplayStateWord(GUI2_DISPLAY_TAGEDIT)), u"tagedit");
    // Both 0 and 18 fall through to "default".
    EXPECT_EQ(tstring(GetDisplayStateWord(0)), u"default");
    EXPECT_EQ(tstring(GetDisplayStateWord(18)), u"default");
    EXPECT_TRUE(IsPageBackedDisplay(GUI2_DISPLAY_ARCHIVES));
    EXPECT_FALSE(IsPageBackedDisplay(GUI2_DISPLAY_ARCHIVE));
}
