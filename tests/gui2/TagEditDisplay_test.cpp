// The tag edit display against the simulator: location names, every kind of value (number pad,
// text, value list, two-state), values arriving whole at the device (query characters, non-BMP
// text, a Base64 format holding '+'), the on-screen keyboard, refused writes and rights, the
// tapped tag whatever a device with a faulty lookup answers (its neighbour, every tag, none, the
// tag twice), a write answered on another tag's display, what the display says while it waits
// (its tag's first answer, its write), a value a refresh did not confirm marked as not current,
// and the screenshots of the display.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LiveProgram.h"
#include "gui2/AppView.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/TagEditDisplay.h"
#include "tools/devsim/DeviceData.h"

using GUI2::CTagEditDisplay;
using GUI2::STagEditLocation;

namespace
{

std::string Num(int64_t n)
{
    return std::to_string(n);
}

// The program, started logged in, showing the start page.
struct STagEditProgram
{
    explicit STagEditProgram(const char* pszUser = "admin",
                             const char* pszPassword = "\xC3\x84"
                                                       "dmin#&+%",
                             int32_t nWidth = 480, int32_t nHeight = 800)
    {
        if (pszUser)
        {
            EXPECT_TRUE(m_program.Settings().m_user.Parse(tstring(pszUser).c_str(), nullptr));
            EXPECT_TRUE(m_program.Settings().m_password.Parse(tstring(pszPassword).c_str(), nullptr));
        }
        m_bStarted = m_program.Start(nWidth, nHeight);
        EXPECT_TRUE(m_bStarted) << m_program.Failure();
    }

    // Opens the tag edit display as the tags display does: a child location of the one shown.
    bool Open(const tstring& sName)
    {
        m_program.View().NavigateChild(GUI2::GUI2_DISPLAY_TAGEDIT, sName, tstring(), true);
        return m_program.Settle();
    }
    bool Open(int32_t nId, int32_t nUnitId, const tstring& sFormat = tstring(), bool bShortTexts = false)
    {
        return Open(CTagEditDisplay::MakeLocationName(nId, nUnitId, sFormat, bShortTexts));
    }

    // The tag edit display holding the visible element of that name.
    CTagEditDisplay* Find(const tstring& sName)
    {
        for (GUI2::CElement* p = m_program.FindVisible(sName); p; p = p->GetParent())
            if (auto* pDisplay = dynamic_cast<CTagEditDisplay*>(p))
                return pDisplay;
        return nullptr;
    }
    std::string State(const tstring& sName)
    {
        GUI2::CElement* p = m_program.FindVisible(sName);
        return p ? p->GetSelectedState().ToUTF8() : "<none>";
    }
    std::string NewValue()
    {
        GUI2::CElement* p = m_program.FindVisible(u"tag.value.new");
        if (!p)
            return "<none>";
        GUI2::STextEvent get(GUI2::GUI2_EVENT_GET_TEXT);
        p->HandleEvent(get);
        return get.m_sText.ToUTF8();
    }
    size_t Writes() { return m_program.Requests("/writetags").size(); }
    std::string Written(int32_t nId) { return m_program.LastQueryValue("/writetags", "tag" + Num(nId)); }
    int32_t LocationType() { return m_program.View().GetLocationType(); }

    // The visible key of the on-screen keyboard with that caption, pressed with the pointer.
    bool PressKey(const std::string& sCaption)
    {
        GUI2::CElement* pKeyboard = m_program.FindVisible(u"keyboard");
        if (!pKeyboard)
            return false;
        Core_POSITION pos = pKeyboard->FindAllByName(u"key");
        while (pos)
        {
            GUI2::CElement* pKey = pKeyboard->NextFound(pos);
            if (pKey->IsShown() && pKey->GetText().ToUTF8() == sCaption)
            {
                const GUI2::RECT rc = pKey->GetRect();
                return m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
            }
        }
        return false;
    }

    // The materialised items of the value list, in page order.
    std::vector<GUI2::CElement*> ListItems()
    {
        std::vector<GUI2::CElement*> items;
        auto* pList = dynamic_cast<GUI2::CItemView*>(m_program.FindVisible(u"keyboard.list"));
        if (!pList)
            return items;
        const uint32_t nPage = pList->GetCurrentPage();
        for (uint32_t i = 0; i < pList->GetPageEntryCount(nPage); ++i)
        {
            GUI2::CElement* pItem = nullptr;
            if (pList->GetPageEntry(nPage, i, nullptr, &pItem) && pItem)
                items.push_back(pItem);
        }
        return items;
    }
    static std::string ItemText(GUI2::CElement* pItem)
    {
        GUI2::CElement* p = pItem->FindByName(u"view.item.text");
        return p ? p->GetText().ToUTF8() : "<none>";
    }
    static std::string ItemState(GUI2::CElement* pItem)
    {
        GUI2::CElement* p = pItem->FindByName(u"view.item.state");
        return p ? p->GetSelectedState().ToUTF8() : "<none>";
    }
    bool ClickItem(const std::string& sText)
    {
        for (GUI2::CElement* pItem : ListItems())
            if (ItemText(pItem) == sText)
            {
                const GUI2::RECT rc = pItem->GetRect();
                return m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
            }
        return false;
    }

    Test_CLiveProgram m_program;
    bool m_bStarted = false;
};

} // namespace

// ---- Location names ----------------------------------------------------------------------------

TEST(TagEditLocation, NamesAreMadeAndReadBack)
{
    struct SCase
    {
        int32_t nId;
        int32_t nUnit;
        const char* pszFormat;
        bool bShort;
        const char* pszName;
    };
    const SCase cases[] = {
        {42, 0, "", false, "id=42"},
        {42, -1, "", false, "id=42&unit=-1"},
        {108, DEVSIM_UNIT_M3H, "0.00", false, "id=108&unit=16777473&format=0.00"},
        {7, 0, "", true, "id=7&shorttexts=1"},
        // Characters with a meaning in a query must come back as they were.
        {302, 5, "0.00E+00", true, "id=302&unit=5&format=0.00E%2B00&shorttexts=1"},
        {9, 0, "a&b=c %", false, "id=9&format=a%26b%3Dc+%25"},
        {-3, 2147483647, "\xC2\xB1#0", false, "id=-3&unit=2147483647&format=%C2%B1%230"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        const tstring sName =
            CTagEditDisplay::MakeLocationName(c.nId, c.nUnit, tstring(c.pszFormat), c.bShort);
        EXPECT_EQ(sName.ToUTF8(), c.pszName);
        STagEditLocation location;
        ASSERT_TRUE(CTagEditDisplay::ParseLocationName(sName, location));
        EXPECT_EQ(location.m_nId, c.nId);
        EXPECT_EQ(location.m_nUnitId, c.nUnit);
        EXPECT_EQ(location.m_sFormat.ToUTF8(), c.pszFormat);
        EXPECT_EQ(location.m_bShortTexts, c.bShort);
    }
}

TEST(TagEditLocation, BrokenNamesAreInvalid)
{
    const char* const broken[] = {"",
                                  "unit=5",
                                  "id=",
                                  "id=abc",
                                  "id=12x",
                                  "id=1.5",
                                  "id=99999999999",
                                  "id=4&unit=m3",
                                  "id=4&shorttexts=yes",
                                  "format=0.0&id"};
    for (const char* pszName : broken)
    {
        SCOPED_TRACE(pszName);
        STagEditLocation location;
        location.m_nId = 77;
        EXPECT_FALSE(CTagEditDisplay::ParseLocationName(tstring(pszName), location));
        EXPECT_EQ(location.m_nId, 77);
    }
    STagEditLocation location;
    ASSERT_TRUE(CTagEditDisplay::ParseLocationName(u"ID=5&Unit=3&ShortTexts=0", location));
    EXPECT_EQ(location.m_nId, 5);
    EXPECT_EQ(location.m_nUnitId, 3);
    EXPECT_FALSE(location.m_bShortTexts);
}

TEST(TagEditLocation, RequestFormatIsBase64OfUtf8UnlessTooLong)
{
    EXPECT_EQ(CTagEditDisplay::EncodeRequestFormat(tstring()).ToUTF8(), "");
    EXPECT_EQ(CTagEditDisplay::EncodeRequestFormat(u"Man").ToUTF8(), "TWFu");
    EXPECT_EQ(CTagEditDisplay::EncodeRequestFormat(tstring("\xC2\xB1"
                                                           "0.000 >"))
                  .ToUTF8(),
              "wrEwLjAwMCA+");
    const tstring sLong(GUI2::GUI2_TAGEDIT_FORMAT_BASE64_MAX + 1, u'0');
    EXPECT_EQ(CTagEditDisplay::EncodeRequestFormat(sLong), sLong);
}

// ---- With the simulator ------------------------------------------------------------------------

TEST(TagEditDisplay, NameWithoutIdSendsAndWritesNothing)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(u"unit=4&format=0"));
    ASSERT_TRUE(p.m_program.Tick(6));
    EXPECT_TRUE(p.m_program.Requests("/tags").empty());
    EXPECT_TRUE(p.m_program.Click(u"tag.accept"));
    p.m_program.Type(u"\r");
    EXPECT_EQ(p.Writes(), 0u);
    EXPECT_EQ(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
}

TEST(TagEditDisplay, NumberShowsTheTagAndTheNumberPadAndWritesWhatIsTyped)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    const int32_t nBefore = p.LocationType();
    ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
    const auto requests = p.m_program.Requests("/tags");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(p.m_program.LastQueryValue("/tags", "idfilter"), "108");
    EXPECT_EQ(p.m_program.LastQueryValue("/tags", "units"), Num(DEVSIM_UNIT_M3H));
    EXPECT_EQ(p.m_program.LastQueryValue("/tags", "fields"), "925301");
    EXPECT_EQ(p.m_program.LastQueryValue("/tags", "formats"), "");

    EXPECT_EQ(p.m_program.TextOf(u"tag.text"), "Low flow cut-off run 1");
    EXPECT_EQ(p.m_program.TextOf(u"tag.desc.text"), "Flow below this value counts as zero");
    EXPECT_NE(p.m_program.FindVisible(u"tag.desc"), nullptr);
    EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), "5.0");
    EXPECT_EQ(p.m_program.TextOf(u"tag.unit.text"), "m\xC2\xB3/h");
    EXPECT_EQ(p.State(u"tag.type"), "number");
    EXPECT_EQ(p.State(u"keyboard"), "keyboard.numpad");
    EXPECT_EQ(p.m_program.FindVisible(u"enums"), nullptr);
    EXPECT_EQ(p.m_program.View().GetTitleText().ToUTF8(), "Low flow cut-off run 1");

    // Polled every two seconds while shown.
    ASSERT_TRUE(p.m_program.Tick(4));
    EXPECT_EQ(p.m_program.Requests("/tags").size(), 2u);

    ASSERT_TRUE(p.m_program.Click(u"tag.desc"));
    ASSERT_TRUE(p.m_program.View().IsNotificationVisible());
    EXPECT_EQ(p.State(u"notification.type"), "info");
    EXPECT_EQ(p.m_program.TextOf(u"notification.title"), "Low flow cut-off run 1");
    EXPECT_EQ(p.m_program.TextOf(u"notification.text"), "Flow below this value counts as zero");
    ASSERT_TRUE(p.m_program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED));
    ASSERT_TRUE(p.m_program.Settle());

    p.m_program.Type(u"12.5");
    EXPECT_EQ(p.NewValue(), "12.5");
    ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
    ASSERT_EQ(p.Writes(), 1u);
    EXPECT_EQ(p.Written(108), "12.5");
    EXPECT_EQ(p.m_program.LastQueryValue("/writetags", "unit108"), Num(DEVSIM_UNIT_M3H));
    EXPECT_EQ(p.m_program.LastQueryValue("/writetags", "format108"), "");
    // Success goes back to where the operator came from, without a message.
    EXPECT_EQ(p.LocationType(), nBefore);
    EXPECT_FALSE(p.m_program.View().IsNotificationVisible());

    // The device has the value: a new show reads it.
    ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
    EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), "12.5");
    EXPECT_EQ(p.NewValue(), "");
}

TEST(TagEditDisplay, TextWithQueryAndNonBmpCharactersArrivesWhole)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(109, DEVSIM_UNIT_TEXT));
    EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), "FT-101 <A> & B");
    EXPECT_EQ(p.State(u"tag.type"), "default");
    EXPECT_EQ(p.State(u"keyboard"), "keyboard.123");

    // A layout the operator chose stays through the polls.
    ASSERT_TRUE(p.m_program.Click(u"abckey"));
    EXPECT_EQ(p.State(u"keyboard"), "keyboard.abc");
    ASSERT_TRUE(p.m_program.Tick(4));
    EXPECT_EQ(p.State(u"keyboard"), "keyboard.abc");

    const std::string sText = "A&B=<C> +50% \xF0\x9D\x84\x9E #1";
    p.m_program.Type(tstring(sText));
    EXPECT_EQ(p.NewValue(), sText);
    p.m_program.Type(u"\r"); // Enter presses "tag.accept"
    ASSERT_EQ(p.Writes(), 1u);
    EXPECT_EQ(p.Written(109), sText);
    // Nothing of the value leaked into other keys of the query.
    const DevSim_SRecord record = p.m_program.Requests("/writetags").back();
    std::vector<std::string> keys;
    for (const DevSim_SQueryItem& item : record.m_items)
        keys.push_back(item.m_sKey);
    EXPECT_EQ(keys, (std::vector<std::string>{"userkey", "language", "tag109", "unit109", "format109"}));

    ASSERT_TRUE(p.Open(109, DEVSIM_UNIT_TEXT));
    EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), sText);
}

TEST(TagEditDisplay, Base64FormatWithPlusArrivesIntact)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    const std::string sFormat = "\xC2\xB1"
                                "0.000 >";
    ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H, tstring(sFormat)));
    EXPECT_EQ(p.m_program.LastQueryValue("/tags", "formats"), "wrEwLjAwMCA+");
    // The device decoded it: the value comes back in that format.
    EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), "\xC2\xB1"
                                                             "5.000 >");

    p.m_program.Type(u"7");
    ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
    EXPECT_EQ(p.m_program.LastQueryValue("/writetags", "format108"), sFormat);
    EXPECT_EQ(p.Written(108), "7");
}

TEST(TagEditDisplay, EnumerationOffersItsValuesInALookByCount)
{
    struct SCase
    {
        int32_t nId;
        int32_t nUnit;
        size_t nCount;
        int32_t nItemHeight; // the theme's height of the look
        const char* pszCurrent;
        const char* pszPick;
        const char* pszWritten;
    };
    const SCase cases[] = {
        {107, DEVSIM_UNIT_MODE, 3, 64, "Automatic", "Manual", "2"},
        {405, DEVSIM_UNIT_MONTH, 12, 52, "October", "March", "3"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.nId);
        STagEditProgram p;
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.Open(c.nId, c.nUnit));
        EXPECT_EQ(p.State(u"tag.type"), "enum");
        EXPECT_EQ(p.m_program.FindVisible(u"keyboard"), nullptr);
        ASSERT_NE(p.m_program.FindVisible(u"enums"), nullptr);
        EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), c.pszCurrent);

        const std::vector<GUI2::CElement*> items = p.ListItems();
        ASSERT_EQ(items.size(), c.nCount);
        int nCurrent = 0;
        for (GUI2::CElement* pItem : items)
        {
            EXPECT_EQ(pItem->GetComputedHeight(), c.nItemHeight) << STagEditProgram::ItemText(pItem);
            EXPECT_GT(pItem->GetComputedWidth(), 0);
            if (STagEditProgram::ItemState(pItem) == "selected")
            {
                ++nCurrent;
                EXPECT_EQ(STagEditProgram::ItemText(pItem), c.pszCurrent);
            }
        }
        EXPECT_EQ(nCurrent, 1);

        ASSERT_TRUE(p.ClickItem(c.pszPick));
        EXPECT_EQ(p.NewValue(), c.pszPick);
        for (GUI2::CElement* pItem : p.ListItems())
            EXPECT_EQ(STagEditProgram::ItemState(pItem),
                      STagEditProgram::ItemText(pItem) == c.pszPick ? "selected" : "normal");
        // A poll does not undo the operator's choice.
        ASSERT_TRUE(p.m_program.Tick(4));
        EXPECT_EQ(p.NewValue(), c.pszPick);

        ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
        ASSERT_EQ(p.Writes(), 1u);
        EXPECT_EQ(p.Written(c.nId), c.pszWritten);
        ASSERT_TRUE(p.Open(c.nId, c.nUnit));
        EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), c.pszPick);
    }
}

TEST(TagEditDisplay, ValuesBeyondOnePageAreReachedByPaging)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(406, DEVSIM_UNIT_TIMEZONE));
    EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), "UTC+01:00");
    // The list opens on the page of the current value, marked.
    std::vector<GUI2::CElement*> items = p.ListItems();
    ASSERT_FALSE(items.empty());
    ASSERT_LT(items.size(), 27u);
    ASSERT_NE(p.m_program.FindVisible(u"enums.paging"), nullptr);
    int nMarked = 0;
    for (GUI2::CElement* pItem : items)
    {
        EXPECT_EQ(pItem->GetComputedHeight(), 48); // the "micro" look
        if (STagEditProgram::ItemState(pItem) == "selected")
        {
            ++nMarked;
            EXPECT_EQ(STagEditProgram::ItemText(pItem), "UTC+01:00");
        }
    }
    EXPECT_EQ(nMarked, 1);

    // Every value is on exactly one page; the buttons stop at the ends.
    while (p.State(u"page.previous") == "normal")
        ASSERT_TRUE(p.m_program.Click(u"page.previous"));
    std::vector<std::string> seen;
    for (int nPage = 0; nPage < 10; ++nPage)
    {
        for (GUI2::CElement* pItem : p.ListItems())
            seen.push_back(STagEditProgram::ItemText(pItem));
        if (p.State(u"page.next") != "normal")
            break;
        ASSERT_TRUE(p.m_program.Click(u"page.next"));
    }
    ASSERT_EQ(seen.size(), 27u);
    EXPECT_EQ(seen.front(), "UTC-12:00");
    EXPECT_EQ(seen.back(), "UTC+14:00");
    EXPECT_EQ(p.State(u"page.next"), "disabled");
    const std::string sLastPage = p.m_program.TextOf(u"enums.page.text");
    ASSERT_TRUE(p.m_program.Click(u"page.next"));
    EXPECT_EQ(p.m_program.TextOf(u"enums.page.text"), sLastPage);
    // Polls leave the page where the operator turned it.
    ASSERT_TRUE(p.m_program.Tick(4));
    EXPECT_EQ(p.m_program.TextOf(u"enums.page.text"), sLastPage);

    // A choice on the last page stays the choice when the operator pages away and back.
    ASSERT_TRUE(p.ClickItem("UTC+12:00"));
    ASSERT_TRUE(p.m_program.Click(u"page.previous"));
    for (GUI2::CElement* pItem : p.ListItems())
        EXPECT_EQ(STagEditProgram::ItemState(pItem), "normal") << STagEditProgram::ItemText(pItem);
    ASSERT_TRUE(p.m_program.Click(u"page.next"));
    EXPECT_EQ(p.NewValue(), "UTC+12:00");
    ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
    EXPECT_EQ(p.Written(406), "12");
    // The list of a short enumeration has no paging.
    ASSERT_TRUE(p.Open(107, DEVSIM_UNIT_MODE));
    EXPECT_EQ(p.m_program.FindVisible(u"enums.paging"), nullptr);
}

// The field starts empty, not with the device's value: accepting it untouched (the button or
// Enter) writes nothing and goes back, so the device's text is never erased unasked. What the
// operator typed is written, even when it was erased again on purpose.
TEST(TagEditDisplay, AcceptOnAnUntouchedFieldWritesNothingAndGoesBack)
{
    const struct
    {
        int32_t m_nId;
        int32_t m_nUnitId;
        const char* m_pszValue;
        bool m_bEnter;
    } cases[] = {
        {109, DEVSIM_UNIT_TEXT, "FT-101 <A> & B", false},
        {109, DEVSIM_UNIT_TEXT, "FT-101 <A> & B", true},
        {108, DEVSIM_UNIT_M3H, "<number>", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_nId) + (c.m_bEnter ? " Enter" : " accept"));
        STagEditProgram p;
        ASSERT_TRUE(p.m_bStarted);
        const int32_t nTypeBefore = p.LocationType();
        ASSERT_TRUE(p.Open(c.m_nId, c.m_nUnitId));
        const std::string sBefore = p.m_program.TextOf(u"tag.value.current.text");
        if (std::string(c.m_pszValue) != "<number>")
        {
            EXPECT_EQ(sBefore, c.m_pszValue);
        }
        EXPECT_EQ(p.NewValue(), "");
        if (c.m_bEnter)
            p.m_program.Type(u"\r");
        else
            ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
        ASSERT_TRUE(p.m_program.Settle());
        EXPECT_EQ(p.Writes(), 0u);
        EXPECT_EQ(p.LocationType(), nTypeBefore);
        // The device kept its value.
        ASSERT_TRUE(p.Open(c.m_nId, c.m_nUnitId));
        EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), sBefore);

        // Typed, then accepted: written.
        p.m_program.Type(u"7");
        ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
        ASSERT_EQ(p.Writes(), 1u);
        EXPECT_EQ(p.Written(c.m_nId), "7");
        EXPECT_EQ(p.LocationType(), nTypeBefore);
    }

    // A text typed and erased again is the operator's empty value.
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(109, DEVSIM_UNIT_TEXT));
    p.m_program.Type(u"X\b");
    EXPECT_EQ(p.NewValue(), "");
    ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
    ASSERT_EQ(p.Writes(), 1u);
    EXPECT_EQ(p.Written(109), "");
}

TEST(TagEditDisplay, EnumerationWithoutChoiceWritesNothing)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(107, DEVSIM_UNIT_MODE));
    ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
    EXPECT_EQ(p.Writes(), 0u);
    EXPECT_EQ(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
}

TEST(TagEditDisplay, TwoStateOffersTheOppositeValue)
{
    struct SCase
    {
        int32_t nId;
        int32_t nUnit;
        const char* pszCurrent;
        const char* pszCurrentCheck;
        const char* pszOffered;
        const char* pszNewCheck;
        const char* pszWritten;
    };
    const SCase cases[] = {
        {206, DEVSIM_UNIT_ONOFF, "On", "on", "Off", "off", "0"},
        {205, DEVSIM_UNIT_VALVE, "Closed", "off", "Open", "on", "1"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.nId);
        STagEditProgram p;
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.Open(c.nId, c.nUnit));
        EXPECT_EQ(p.State(u"tag.type"), "check");
        EXPECT_EQ(p.m_program.FindVisible(u"keyboard"), nullptr);
        EXPECT_EQ(p.m_program.FindVisible(u"enums"), nullptr);
        EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), c.pszCurrent);
        EXPECT_EQ(p.State(u"tag.value.current.check"), c.pszCurrentCheck);
        EXPECT_EQ(p.State(u"tag.value.new.check"), c.pszNewCheck);
        EXPECT_EQ(p.NewValue(), c.pszOffered);

        ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
        ASSERT_EQ(p.Writes(), 1u);
        EXPECT_EQ(p.Written(c.nId), c.pszWritten);
        ASSERT_TRUE(p.Open(c.nId, c.nUnit));
        EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), c.pszOffered);
        EXPECT_EQ(p.NewValue(), c.pszCurrent);
    }
}

TEST(TagEditDisplay, AnotherTagGetsItsOwnLook)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(107, DEVSIM_UNIT_MODE));
    ASSERT_TRUE(p.ClickItem("Manual"));
    ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
    EXPECT_EQ(p.m_program.TextOf(u"tag.text"), "Low flow cut-off run 1");
    EXPECT_EQ(p.State(u"keyboard"), "keyboard.numpad");
    EXPECT_EQ(p.m_program.FindVisible(u"enums"), nullptr);
    EXPECT_EQ(p.NewValue(), "");
    ASSERT_TRUE(p.Open(206, DEVSIM_UNIT_ONOFF));
    EXPECT_EQ(p.m_program.TextOf(u"tag.text"), "Line heater run 2");
    EXPECT_EQ(p.State(u"tag.type"), "check");
    EXPECT_EQ(p.m_program.FindVisible(u"keyboard"), nullptr);
    EXPECT_EQ(p.m_program.FindVisible(u"tag.desc"), nullptr);
    // Back on the enumeration, its list is built again and nothing is chosen.
    ASSERT_TRUE(p.Open(107, DEVSIM_UNIT_MODE));
    EXPECT_EQ(p.NewValue(), "");
    ASSERT_EQ(p.ListItems().size(), 3u);
    ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
    EXPECT_EQ(p.Writes(), 0u);
}

TEST(TagEditDisplay, OnScreenKeyboardTypesTheValue)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
    for (const char* pszKey : {"7", "9", "."})
        ASSERT_TRUE(p.PressKey(pszKey)) << pszKey;
    // backspace removes the point again; then the decimals
    GUI2::CElement* pKeyboard = p.m_program.FindVisible(u"keyboard");
    ASSERT_NE(pKeyboard, nullptr);
    GUI2::CElement* pBackspace = nullptr;
    Core_POSITION pos = pKeyboard->FindAllByName(u"backspace");
    while (pos && !pBackspace)
        if (GUI2::CElement* pKey = pKeyboard->NextFound(pos); pKey->IsVisible() &&
                                                              pKey->GetParent()->IsVisible() &&
                                                              pKey->GetParent()->GetParent()->IsVisible())
            pBackspace = pKey;
    ASSERT_NE(pBackspace, nullptr);
    const GUI2::RECT rc = pBackspace->GetRect();
    ASSERT_TRUE(p.m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    EXPECT_EQ(p.NewValue(), "79");
    for (const char* pszKey : {".", "2", "5"})
        ASSERT_TRUE(p.PressKey(pszKey)) << pszKey;
    EXPECT_EQ(p.NewValue(), "79.25");
    ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
    EXPECT_EQ(p.Written(108), "79.25");
}

TEST(TagEditDisplay, RefusedWriteKeepsTheDisplayAndShowsTheReason)
{
    struct SCase
    {
        const char* pszFault; // null: the device refuses the value itself
        const char* pszValue;
        const char* pszReason;
    };
    const SCase cases[] = {
        {"error500doc:Measurement task stopped@/writetags", "12", "Measurement task stopped"},
        {"error500:Device busy@/writetags", "12", "Device busy"},
        {nullptr, "5000", "Value out of range"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pszReason);
        STagEditProgram p;
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
        if (c.pszFault)
        {
            ASSERT_TRUE(p.m_program.SetFault(c.pszFault));
        }
        p.m_program.Type(tstring(c.pszValue));
        ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
        ASSERT_EQ(p.Writes(), 1u);
        EXPECT_EQ(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
        ASSERT_TRUE(p.m_program.View().IsNotificationVisible());
        EXPECT_EQ(p.State(u"notification.type"), "error");
        EXPECT_EQ(p.m_program.TextOf(u"notification.title"), "Low flow cut-off run 1");
        EXPECT_EQ(p.m_program.TextOf(u"notification.text"), c.pszReason);
        // The operator closes the message and tries again: the value is still there.
        ASSERT_TRUE(p.m_program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED));
        ASSERT_TRUE(p.m_program.Settle());
        EXPECT_EQ(p.NewValue(), c.pszValue);
        ASSERT_TRUE(p.m_program.SetFault("off"));
        p.m_program.Type(tstring(std::strlen(c.pszValue), u'\b'));
        EXPECT_EQ(p.NewValue(), "");
        p.m_program.Type(u"9");
        ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
        EXPECT_EQ(p.Writes(), 2u);
        EXPECT_FALSE(p.m_program.View().IsNotificationVisible());
        EXPECT_NE(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
    }
}

// Presses of Accept and Enter right after the first one (within the repeat time) are that press
// again: a double tap writes once, even when the device takes its time to answer.
TEST(TagEditDisplay, ADoubleTapOnAcceptWritesOnce)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
    ASSERT_TRUE(p.m_program.SetFault("slow:300@/writetags*1"));
    p.m_program.Type(u"7.5");
    ASSERT_TRUE(p.m_program.Tap(u"tag.accept"));
    ASSERT_TRUE(p.m_program.Tap(u"tag.accept"));
    p.m_program.TapKey(13);
    ASSERT_TRUE(p.m_program.Settle());
    EXPECT_EQ(p.Writes(), 1u);
    EXPECT_EQ(p.Written(108), "7.5");
    EXPECT_NE(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
}

TEST(TagEditDisplay, WriteOfARestartTagAsksForTheRestart)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(401, DEVSIM_UNIT_INTEGER));
    EXPECT_EQ(p.State(u"keyboard"), "keyboard.numpad");
    p.m_program.Type(u"18");
    ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
    EXPECT_EQ(p.Written(401), "18");
    EXPECT_NE(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
    ASSERT_TRUE(p.m_program.View().IsNotificationVisible());
    EXPECT_EQ(p.m_program.TextOf(u"notification.text"),
              "The device needs to be started in order for the change to take effect.");
}

TEST(TagEditDisplay, WithoutTheRightNeitherAcceptNorEnterWrites)
{
    // The operator's level (1) is below the level of the meter tag (2).
    STagEditProgram p("operator", "op-1234");
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(109, DEVSIM_UNIT_TEXT));
    EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), "FT-101 <A> & B");
    EXPECT_EQ(p.State(u"tag.accept"), "disabled");
    p.m_program.Type(u"X");
    ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
    p.m_program.Type(u"\r");
    CTagEditDisplay* pDisplay = p.Find(u"tag.accept");
    ASSERT_NE(pDisplay, nullptr);
    // Even a command that reaches the display directly is refused.
    GUI2::CElement* pAccept = p.m_program.FindVisible(u"tag.accept");
    pAccept->SendEvent(GUI2::GUI2_EVENT_COMMAND, pAccept);
    ASSERT_TRUE(p.m_program.Settle());
    EXPECT_EQ(p.Writes(), 0u);
    EXPECT_EQ(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
}

TEST(TagEditDisplay, FailedTagAnswerKeepsWhatIsShown)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(101, DEVSIM_UNIT_M3H));
    const std::string sValue = p.m_program.TextOf(u"tag.value.current.text");
    ASSERT_FALSE(sValue.empty());
    for (const char* pszFault : {"error500doc:Stopped@/tags", "garbage@/tags", "reset@/tags"})
    {
        SCOPED_TRACE(pszFault);
        ASSERT_TRUE(p.m_program.SetFault(pszFault));
        const size_t nBefore = p.m_program.Requests("/tags").size();
        p.m_program.Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + 75);
        ASSERT_TRUE(p.m_program.Tick(4));
        EXPECT_GT(p.m_program.Requests("/tags").size(), nBefore);
        EXPECT_EQ(p.m_program.TextOf(u"tag.text"), "Flow rate run 1");
        EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), sValue);
        p.m_program.Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME);
    }
    // A good answer again shows the new value.
    ASSERT_TRUE(p.m_program.SetFault("off"));
    p.m_program.Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + 75);
    ASSERT_TRUE(p.m_program.Tick(4));
    EXPECT_NE(p.m_program.TextOf(u"tag.value.current.text"), sValue);
}

TEST(TagEditDisplay, FailedFirstAnswerIsAskedAgainAtTheNextPoll)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.m_program.SetFault("error500:Starting@/tags*1"));
    ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
    EXPECT_EQ(p.m_program.TextOf(u"tag.text"), "");
    // Until the tag is known there is nothing to accept.
    EXPECT_EQ(p.State(u"tag.accept"), "disabled");
    p.m_program.Type(u"3");
    ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
    EXPECT_EQ(p.Writes(), 0u); // nothing to write to without the tag
    ASSERT_TRUE(p.m_program.Tick(4));
    EXPECT_EQ(p.m_program.Requests("/tags").size(), 2u);
    EXPECT_EQ(p.m_program.TextOf(u"tag.text"), "Low flow cut-off run 1");
    EXPECT_EQ(p.State(u"tag.accept"), "normal");
    EXPECT_EQ(p.NewValue(), "3");
}

// ---- The tag asked for, whatever the device answers ----------------------------------------------

namespace
{

// The keys of the newest write, in order.
std::vector<std::string> WrittenKeys(STagEditProgram& p)
{
    std::vector<std::string> keys;
    const std::vector<DevSim_SRecord> writes = p.m_program.Requests("/writetags");
    if (!writes.empty())
        for (const DevSim_SQueryItem& item : writes.back().m_items)
            keys.push_back(item.m_sKey);
    return keys;
}

// The text of the tag edit display's element of that name, shown or not.
std::string EditText(STagEditProgram& p, const tstring& sName)
{
    GUI2::CElement* pElement = p.m_program.View().FindByName(sName);
    return pElement ? pElement->GetText().ToUTF8() : "<none>";
}

} // namespace

// A device with a fault in its lookup of one tag: the display takes the tapped tag from
// whatever list comes. An answer without it, or with two different tags of its id, says that
// the tag is not available and leaves: nothing of another tag reaches the title, the texts or
// a write, and nothing more is asked.
TEST(TagEditDisplay, ShowsAndWritesOnlyTheTappedTag)
{
    struct SCase
    {
        const char* m_pszDevice;
        int32_t m_nAnswer;
        bool m_bShown;
    };
    const SCase cases[] = {
        {"the tag", DEVSIM_ONETAG_ASKED, true},
        {"its neighbour", DEVSIM_ONETAG_NEIGHBOUR, false},
        {"the whole list", DEVSIM_ONETAG_ALL, true},
        {"an empty list", DEVSIM_ONETAG_NONE, false},
        {"the tag twice with different values", DEVSIM_ONETAG_TWICE, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszDevice);
        STagEditProgram p;
        ASSERT_TRUE(p.m_bStarted);
        const int32_t nBefore = p.LocationType();
        p.m_program.Sim().GetDevice().SetOneTagAnswer(c.m_nAnswer);
        ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
        if (c.m_bShown)
        {
            EXPECT_EQ(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
            EXPECT_EQ(p.m_program.TextOf(u"tag.text"), "Low flow cut-off run 1");
            EXPECT_EQ(p.m_program.View().GetTitleText().ToUTF8(), "Low flow cut-off run 1");
            EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), "5.0");
            EXPECT_EQ(p.m_program.TextOf(u"tag.unit.text"), "m\xC2\xB3/h");
            EXPECT_EQ(p.State(u"tag.accept"), "normal");
            p.m_program.Type(u"7");
            ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
            EXPECT_EQ(p.Writes(), 1u);
            EXPECT_EQ(p.Written(108), "7");
            EXPECT_EQ(WrittenKeys(p), (std::vector<std::string>{"userkey", "language", "tag108", "unit108", "format108"}));
            EXPECT_EQ(p.LocationType(), nBefore);
            continue;
        }
        EXPECT_EQ(p.LocationType(), nBefore);
        EXPECT_EQ(p.m_program.TextOf(u"notification.text"), "The tag is not available.");
        EXPECT_EQ(EditText(p, u"tag.text"), "");
        EXPECT_EQ(EditText(p, u"tag.value.current.text"), "");
        EXPECT_NE(p.m_program.View().GetTitleText().ToUTF8(), "Meter tag run 1");
        // Nothing is written, and the tag is not asked for again.
        if (p.m_program.View().IsNotificationVisible())
        {
            ASSERT_TRUE(p.m_program.Click(u"notification.close"));
        }
        const size_t nAsked = p.m_program.Requests("/tags").size();
        ASSERT_TRUE(p.m_program.Tick(6));
        EXPECT_EQ(p.m_program.Requests("/tags").size(), nAsked);
        EXPECT_EQ(p.Writes(), 0u);
    }
}

// Once the tag is shown and the operator typed, later answers that lack it or name another tag
// change nothing of it: the texts stay the tapped tag's, the typed value stays, and the write
// names the tapped tag (the value is marked as not current meanwhile, tested below).
TEST(TagEditDisplay, LaterAnswersWithoutTheTagChangeNothing)
{
    for (const int32_t nAnswer : {DEVSIM_ONETAG_NEIGHBOUR, DEVSIM_ONETAG_NONE, DEVSIM_ONETAG_TWICE, DEVSIM_ONETAG_ALL})
    {
        SCOPED_TRACE(nAnswer);
        STagEditProgram p;
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
        p.m_program.Type(u"7");
        p.m_program.Sim().GetDevice().SetOneTagAnswer(nAnswer);
        const size_t nAsked = p.m_program.Requests("/tags").size();
        ASSERT_TRUE(p.m_program.Tick(4));
        ASSERT_GT(p.m_program.Requests("/tags").size(), nAsked);
        EXPECT_EQ(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
        EXPECT_FALSE(p.m_program.View().IsNotificationVisible());
        EXPECT_EQ(p.m_program.TextOf(u"tag.text"), "Low flow cut-off run 1");
        EXPECT_EQ(p.m_program.View().GetTitleText().ToUTF8(), "Low flow cut-off run 1");
        EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), "5.0");
        EXPECT_EQ(p.NewValue(), "7");
        ASSERT_TRUE(p.m_program.Click(u"tag.accept"));
        EXPECT_EQ(WrittenKeys(p), (std::vector<std::string>{"userkey", "language", "tag108", "unit108", "format108"}));
        EXPECT_EQ(p.Written(108), "7");
    }
}

// The answer of a write arrives after the operator left and opened another tag: it neither
// moves him off that tag nor empties its display.
TEST(TagEditDisplay, AWriteAnsweredOnAnotherTagLeavesThatTagShown)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
    ASSERT_TRUE(p.m_program.SetFault("slow:300@/writetags*1"));
    p.m_program.Type(u"7");
    ASSERT_TRUE(p.m_program.Tap(u"tag.accept"));
    ASSERT_TRUE(p.m_program.View().GoBack());
    ASSERT_TRUE(p.Open(109, DEVSIM_UNIT_TEXT));
    ASSERT_EQ(p.Writes(), 1u);
    EXPECT_EQ(p.Written(108), "7");
    EXPECT_EQ(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
    EXPECT_EQ(p.m_program.View().GetLocationName(), CTagEditDisplay::MakeLocationName(109, DEVSIM_UNIT_TEXT, tstring(), false));
    EXPECT_EQ(p.m_program.TextOf(u"tag.text"), "Meter tag run 1");
    EXPECT_FALSE(p.m_program.View().IsNotificationVisible());
    ASSERT_TRUE(p.m_program.Tick(4));
    EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), "FT-101 <A> & B");
}

// On every panel the operator types a value with the finger alone, the number pad beside or
// below the field; Cancel leaves without a write, the pad's Enter key writes.
TEST(TagEditDisplay, EditedByTouchAloneOnEveryPanel)
{
    const std::pair<int32_t, int32_t> sizes[] = {{800, 480}, {1024, 600}, {1280, 800}, {480, 800}};
    for (const auto& [nWidth, nHeight] : sizes)
    {
        SCOPED_TRACE(std::to_string(nWidth) + "x" + std::to_string(nHeight));
        STagEditProgram p("admin",
                          "\xC3\x84"
                          "dmin#&+%",
                          nWidth, nHeight);
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
        ASSERT_TRUE(p.m_program.Touch(u"tag.value.new"));
        ASSERT_TRUE(p.m_program.TouchType(u"7.5"));
        EXPECT_EQ(p.NewValue(), "7.5");
        ASSERT_TRUE(p.m_program.Touch(u"cancel.text"));
        EXPECT_NE(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
        EXPECT_EQ(p.Writes(), 0u);

        ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
        ASSERT_TRUE(p.m_program.TouchType(u"7.5"));
        ASSERT_TRUE(p.m_program.Touch(u"enter"));
        EXPECT_EQ(p.Written(108), "7.5");
    }
}

// ---- What the display waits for, and a value the device did not confirm ------------------------

namespace
{

// Hands posted answers over while waiting (at most 10 s of real time) for the simulator to have
// seen n requests of the path; what they asked is then out, its answer not yet handed over.
bool WaitForRequests(STagEditProgram& p, const std::string& sPath, size_t n)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (p.m_program.Requests(sPath).size() < n)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        p.m_program.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The text of the visible wait overlay, "<none>" without one.
std::string Waiting(STagEditProgram& p)
{
    return p.m_program.TextOf(u"view.loading");
}

// The visible mark of a value the last refresh did not confirm, "<none>" without one.
std::string NotCurrentMark(STagEditProgram& p)
{
    return p.m_program.TextOf(u"tag.value.stale.text");
}

} // namespace

// Until its tag's first answer comes the display says that it is loading, whatever keeps the
// answer: a slow device, one that refuses the request (the display asks again), one that never
// answers. The form is empty and cannot be accepted meanwhile; the first good answer ends the
// wait.
TEST(TagEditDisplay, WaitingForTheFirstAnswerSaysLoading)
{
    struct SCase
    {
        const char* m_pszDevice;
        const char* m_pszFault;
        int m_nPolls; // polls until the tag shows; -1: it never does
    };
    const SCase cases[] = {
        {"a slow first answer", "slow:1500@/tags*1", 0},
        {"a refused first request", "error500:Starting@/tags*1", 1},
        {"a device that never answers", "noanswer@/tags", -1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszDevice);
        STagEditProgram p;
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.m_program.SetFault(c.m_pszFault));
        const size_t nBefore = p.m_program.Requests("/tags").size();
        p.m_program.View().NavigateChild(
            GUI2::GUI2_DISPLAY_TAGEDIT,
            CTagEditDisplay::MakeLocationName(108, DEVSIM_UNIT_M3H, tstring(), false), tstring(), true);
        ASSERT_TRUE(WaitForRequests(p, "/tags", nBefore + 1));
        EXPECT_EQ(Waiting(p), "Loading...");
        EXPECT_EQ(EditText(p, u"tag.text"), "");
        EXPECT_EQ(p.State(u"tag.accept"), "disabled");
        EXPECT_EQ(NotCurrentMark(p), "<none>");

        if (c.m_nPolls < 0)
        {
            // Time passes on the panel with the request still out: the display keeps waiting.
            for (int i = 0; i < 8; ++i)
            {
                p.m_program.App().m_nNow += 2500;
                p.m_program.App().OnPollTimer();
                p.m_program.Pump();
            }
            EXPECT_EQ(Waiting(p), "Loading...");
            EXPECT_EQ(EditText(p, u"tag.text"), "");
            // The operator gives up; leaving gives the request up too.
            ASSERT_TRUE(p.m_program.View().GoBack());
            ASSERT_TRUE(p.m_program.Settle());
            EXPECT_NE(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
            continue;
        }
        ASSERT_TRUE(p.m_program.Settle());
        for (int i = 0; i < c.m_nPolls; ++i)
        {
            // Still waiting: nothing came to show, and the display asks again.
            EXPECT_EQ(Waiting(p), "Loading...");
            EXPECT_EQ(EditText(p, u"tag.text"), "");
            ASSERT_TRUE(p.m_program.Tick(4));
        }
        EXPECT_EQ(p.m_program.Requests("/tags").size(), nBefore + 1 + c.m_nPolls);
        EXPECT_EQ(Waiting(p), "<none>");
        EXPECT_EQ(p.m_program.TextOf(u"tag.text"), "Low flow cut-off run 1");
        EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), "5.0");
        EXPECT_EQ(NotCurrentMark(p), "<none>");
    }
}

// A refresh that fails, or that the device answers about another tag, leaves the last value on
// the screen marked as not current, never as if live; the next good answer about the tapped tag
// shows its new value and takes the mark away. An answer that holds the tag among others is good.
TEST(TagEditDisplay, AValueTheRefreshDidNotConfirmIsMarkedNotCurrent)
{
    struct SCase
    {
        const char* m_pszDevice;
        const char* m_pszFault; // null: the device answers as m_nAnswer says
        int32_t m_nAnswer;
        bool m_bCurrent;
    };
    const SCase cases[] = {
        {"a refused refresh", "error500doc:Stopped@/tags", DEVSIM_ONETAG_ASKED, false},
        {"an unreadable refresh", "garbage@/tags", DEVSIM_ONETAG_ASKED, false},
        {"a refresh reset on the way", "reset@/tags", DEVSIM_ONETAG_ASKED, false},
        {"a refresh about its neighbour", nullptr, DEVSIM_ONETAG_NEIGHBOUR, false},
        {"a refresh without any tag", nullptr, DEVSIM_ONETAG_NONE, false},
        {"a refresh with the tag twice", nullptr, DEVSIM_ONETAG_TWICE, false},
        {"a refresh with every tag", nullptr, DEVSIM_ONETAG_ALL, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszDevice);
        STagEditProgram p;
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.Open(101, DEVSIM_UNIT_M3H));
        const std::string sFirst = p.m_program.TextOf(u"tag.value.current.text");
        ASSERT_FALSE(sFirst.empty());
        EXPECT_EQ(NotCurrentMark(p), "<none>");

        // The device's value moves on; the refresh does not bring it.
        if (c.m_pszFault)
        {
            ASSERT_TRUE(p.m_program.SetFault(c.m_pszFault));
        }
        p.m_program.Sim().GetDevice().SetOneTagAnswer(c.m_nAnswer);
        p.m_program.Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + 75);
        const size_t nAsked = p.m_program.Requests("/tags").size();
        ASSERT_TRUE(p.m_program.Tick(4));
        ASSERT_GT(p.m_program.Requests("/tags").size(), nAsked);
        EXPECT_EQ(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
        EXPECT_EQ(p.m_program.TextOf(u"tag.text"), "Flow rate run 1");
        EXPECT_EQ(Waiting(p), "<none>");
        if (c.m_bCurrent)
        {
            EXPECT_NE(p.m_program.TextOf(u"tag.value.current.text"), sFirst);
            EXPECT_EQ(NotCurrentMark(p), "<none>");
            continue;
        }
        EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), sFirst);
        EXPECT_EQ(NotCurrentMark(p), "Not current");
        // It stays marked while the refreshes keep failing.
        ASSERT_TRUE(p.m_program.Tick(4));
        EXPECT_EQ(NotCurrentMark(p), "Not current");

        // A good answer about the tapped tag again.
        ASSERT_TRUE(p.m_program.SetFault("off"));
        p.m_program.Sim().GetDevice().SetOneTagAnswer(DEVSIM_ONETAG_ASKED);
        ASSERT_TRUE(p.m_program.Tick(4));
        EXPECT_NE(p.m_program.TextOf(u"tag.value.current.text"), sFirst);
        EXPECT_EQ(NotCurrentMark(p), "<none>");
    }
}

// The mark belongs to the tag it was made on: the operator who leaves a tag marked not current
// and opens another sees that one as its answer came.
TEST(TagEditDisplay, AnotherTagOpenedAfterAFailedRefreshIsNotMarked)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(101, DEVSIM_UNIT_M3H));
    ASSERT_TRUE(p.m_program.SetFault("error500:Device busy@/tags*1"));
    ASSERT_TRUE(p.m_program.Tick(4));
    ASSERT_EQ(NotCurrentMark(p), "Not current");
    ASSERT_TRUE(p.m_program.View().GoBack());
    ASSERT_TRUE(p.m_program.Settle());
    ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
    EXPECT_EQ(p.m_program.TextOf(u"tag.text"), "Low flow cut-off run 1");
    EXPECT_EQ(NotCurrentMark(p), "<none>");
}

// While the write is out the display says that the value is being updated; its answer ends
// that, whether the device took the value (the display goes back) or refused it (the display
// stays with the reason and the typed value).
TEST(TagEditDisplay, AWriteOutSaysUpdatingUntilItsAnswer)
{
    struct SCase
    {
        const char* m_pszValue;
        bool m_bTaken;
    };
    for (const SCase& c : {SCase{"7.5", true}, SCase{"5000", false}})
    {
        SCOPED_TRACE(c.m_pszValue);
        STagEditProgram p;
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
        EXPECT_EQ(Waiting(p), "<none>");
        ASSERT_TRUE(p.m_program.SetFault("slow:1500@/writetags*1"));
        p.m_program.Type(tstring(c.m_pszValue));
        ASSERT_TRUE(p.m_program.Tap(u"tag.accept"));
        ASSERT_TRUE(WaitForRequests(p, "/writetags", 1));
        EXPECT_EQ(Waiting(p), "Updating...");
        // The value being replaced stays below it.
        EXPECT_EQ(p.m_program.TextOf(u"tag.value.current.text"), "5.0");

        ASSERT_TRUE(p.m_program.Settle());
        EXPECT_EQ(p.Writes(), 1u);
        if (c.m_bTaken)
        {
            EXPECT_NE(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
            continue;
        }
        EXPECT_EQ(p.LocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
        EXPECT_EQ(p.m_program.TextOf(u"notification.text"), "Value out of range");
        ASSERT_TRUE(p.m_program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED));
        ASSERT_TRUE(p.m_program.Settle());
        EXPECT_EQ(Waiting(p), "<none>");
        EXPECT_EQ(p.NewValue(), c.m_pszValue);
    }
}

// ---- Screenshots -------------------------------------------------------------------------------

namespace
{

void ExpectScreenshot(STagEditProgram& p, const char* pszName)
{
    // A few polls, so that the bars show the device's clock; an even count keeps the cursor.
    ASSERT_TRUE(p.m_program.Tick(4));
    cairo_surface_t* pSurface = p.m_program.Paint();
    EXPECT_EQ(Test_MatchReference(pSurface, pszName), "");
    cairo_surface_destroy(pSurface);
}

} // namespace

TEST(TagEditDisplayScreenshot, NumberWithKeyboard)
{
    struct SCase
    {
        int32_t nWidth;
        int32_t nHeight;
        const char* pszName;
    };
    for (const SCase& c :
         {SCase{480, 800, "display-portrait-tagedit"}, SCase{1024, 768, "display-landscape-tagedit"},
          SCase{800, 480, "display-panel800-tagedit"}})
    {
        SCOPED_TRACE(c.pszName);
        STagEditProgram p("admin",
                          "\xC3\x84"
                          "dmin#&+%",
                          c.nWidth, c.nHeight);
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
        p.m_program.Type(u"12.5");
        ExpectScreenshot(p, c.pszName);
    }
}

TEST(TagEditDisplayScreenshot, EnumerationValueList)
{
    STagEditProgram p;
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open(405, DEVSIM_UNIT_MONTH));
    ASSERT_TRUE(p.ClickItem("March"));
    ExpectScreenshot(p, "display-portrait-tagedit-enum");
}

// The marks of what the display waits for and of a value the device did not confirm: a
// refused refresh on the portrait panel, a write out on the 800 x 480 one.
TEST(TagEditDisplayScreenshot, NotCurrentAndUpdating)
{
    {
        STagEditProgram p;
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
        ASSERT_TRUE(p.m_program.SetFault("error500:Device busy@/tags"));
        ExpectScreenshot(p, "display-portrait-tagedit-notcurrent");
        EXPECT_EQ(NotCurrentMark(p), "Not current");
    }
    {
        STagEditProgram p("admin",
                          "\xC3\x84"
                          "dmin#&+%",
                          800, 480);
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.Open(108, DEVSIM_UNIT_M3H));
        ASSERT_TRUE(p.m_program.Tick(4));
        p.m_program.Type(u"7.5");
        ASSERT_TRUE(p.m_program.SetFault("slow:1500@/writetags*1"));
        ASSERT_TRUE(p.m_program.Tap(u"tag.accept"));
        ASSERT_TRUE(WaitForRequests(p, "/writetags", 1));
        cairo_surface_t* pSurface = p.m_program.Paint();
        EXPECT_EQ(Test_MatchReference(pSurface, "display-panel800-tagedit-updating"), "");
        cairo_surface_destroy(pSurface);
        EXPECT_EQ(Waiting(p), "Updating...");
        ASSERT_TRUE(p.m_program.Settle());
    }
}
