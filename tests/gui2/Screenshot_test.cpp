// Screens of the default theme painted offscreen and compared with the reference pictures in
// tests/gui2/reference. Each case builds the view the way the program does (the layout chosen
// by orientation, GlobalTemplate for templates), puts example data where the displays and
// list views will put theirs, lays out and paints the whole view.
//
// A mismatch writes <name>.actual.png and <name>.diff.png (differences in red over a faded
// copy) into the test's working folder. TARVO_UPDATE_REFERENCES=1 rewrites the references
// instead (scripts/update-references.sh); look at every one before committing it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "DefaultTheme.h"
#include "DevicesScreens.h"
#include "Gui2TestSupport.h"
#include "LiveProgram.h"
#include "core/FileTime.h"
#include "core/Stream.h"
#include "gui2/AppView.h"
#include "gui2/Element.h"
#include "gui2/Event.h"
#include "gui2/ReportPreview.h"
#include "report/Instance.h"
#include "tools/devsim/Device.h"

using namespace GUI2;

namespace
{

// The display area of a state word: the child of display.current that carries it.
CElement* FindDisplay(CElement* pView, const char* pszState)
{
    // Each display is a child of display.current whose state word names it. The comparison ignores
    // case and the first match wins. The result is null when display.current or a matching child
    // is missing.
    CElement* pCurrent = pView->FindByName(u"display.current");
    if (!pCurrent)
        return nullptr;
    for (CElement* p = pCurrent->GetFirstChild(); p; p = p->GetNextSibling())
        if (p->GetStateWord().CompareNoCase(tstring(pszState)) == 0)
            return p;
    return nullptr;
}

void SetText(CElement* pRoot, const char* pszName, const char* pszText)
{
    // Takes narrow literals, including the UTF-8 escaped units below, and converts them to tstring
    // for SetTextByName.
    pRoot->SetTextByName(tstring(pszName), tstring(pszText), 0);
}

void SetState(CElement* pRoot, const char* pszName, const char* pszState)
{
    pRoot->SetStateByName(tstring(pszName), tstring(pszState), false);
}

// The title, tool and location bars of a connected device with three active alarms.
void FillFrame(CAppView& view)
{
    // device and seal are made visible before their text and state are set, so the frame shows
    // them.
    view.SetVisibleByName(u"device", true, false);
    SetText(&view, "device.text", "North Station \xC2\xB7 FC-6");
    SetText(&view, "clock.text", "14:22");
    view.SetVisibleByName(u"seal", true, false);
    SetState(&view, "seal", "locked");
    SetText(&view, "location.path", "Process values /");
    SetText(&view, "location.short", "Flow");
    SetText(&view, "location.full", "Process values / Flow");
    SetText(&view, "location.range", "Page 1 of 2");
    // Every tool button but forward gets the normal look; forward is set disabled just after, so a
    // reference holds both looks.
    for (const char* psz : {"home", "up", "back", "login", "alarmbutton", "button.devices", "close"})
        SetState(&view, psz, "normal");
    SetState(&view, "forward", "disabled");
    SetState(&view, "user.state", "loggedout");
    SetState(&view, "alarmbuttonstate", "red_normal");
    // The count badge is shown and given the text 3 to go with the red alarm button state set just
    // above.
    view.SetVisibleByName(u"alarmbutton.count", true, false);
    SetState(&view, "alarmbutton.count", "normal");
    SetText(&view, "alarmbutton.count.text", "3");
}

// Shows the display of the word and hides the bars where the program hides them.
CElement* ShowDisplay(CAppView& view, const char* pszState)
{
    SetState(&view, "display.current", pszState);
    // The bars stay hidden for starting, disconnected and kioskpin, and are shown for every other
    // word. For example, "tags" makes bBars true and "kioskpin" makes it false.
    const bool bBars = std::string(pszState) != "starting" && std::string(pszState) != "disconnected" &&
                       std::string(pszState) != "kioskpin";
    for (const char16_t* psz : {u"toolbar", u"titlebar", u"locationbar"})
        view.SetVisibleByName(psz, bBars, false);
    // Null when no child carries the word; callers ASSERT on it.
    return FindDisplay(&view, pszState);
}

// What the list view does with a page: a visible copy of the template per entry, placed below
// the previous one (or in a grid of columns for tiles). Null once the copy would not fit.
CElement* AddItem(CElement* pDisplay, const char* pszTemplate, int x, int y)
{
    // When view.items is missing, pTemplate stays null and the first test below returns before
    // pItems is dereferenced.
    CElement* pItems = pDisplay->FindByName(u"view.items");
    CElement* pTemplate = nullptr;
    // The loop does not stop at a match, so with several children of the same name the last one is
    // used as the template.
    for (CElement* p = pItems ? pItems->GetFirstChild() : nullptr; p; p = p->GetNextSibling())
        if (p->GetName().CompareNoCase(tstring(pszTemplate)) == 0)
            pTemplate = p;
    // The fit test uses computed sizes, which exist only after a layout, so callers run
    // SetViewSize before adding items. Example: with 60 px rows in a 400 px list, rows go at y = 0
    // to 300, and at y = 360 the check 360 + 60 > 400 returns null.
    if (!pTemplate || y + pTemplate->GetHeight() > pItems->GetComputedHeight() ||
        x + pTemplate->GetWidth() > pItems->GetComputedWidth())
        return nullptr;
    CElement* pItem = pTemplate->Clone();
    pItem->SetVisible(true);
    // With docking off, the offsets alone place the copy, at x and y inside view.items.
    pItem->SetDock(GUI2_DOCK_NONE);
    pItem->SetOffsetX(x);
    pItem->SetOffsetY(y);
    pItems->AddChild(pItem);
    return pItem;
}

// One row of example data. m_pszKind and m_pszEdit are state words, given to the value and edit
// elements of a row.
struct TagRow
{
    const char* m_pszName;
    const char* m_pszValue;
    const char* m_pszUnit;
    const char* m_pszKind; // number, check, command, default
    const char* m_pszEdit; // editable, disabled, readonly
};

// Twelve rows. FillTags cycles through them, so asking for more rows repeats from the top.
const TagRow g_tagRows[] = {
    {"FT-101 Volume flow", "1,248.37", "m\xC2\xB3/h", "number", "editable"},
    {"FT-102 Mass flow", "932.10", "kg/h", "number", "readonly"},
    {"FT-103 Energy flow", "11.482", "MW", "number", "readonly"},
    {"PT-110 Line pressure", "48.215", "bar", "number", "readonly"},
    {"TT-111 Gas temperature", "12.84", "\xC2\xB0" "C", "number", "readonly"},
    {"QT-120 Density", "38.912", "kg/m\xC2\xB3", "number", "readonly"},
    {"Totalizer volume", "18,204,117", "m\xC2\xB3", "number", "readonly"},
    {"Totalizer energy", "212,448.6", "MWh", "number", "readonly"},
    {"Leak rate", "0.00E+00", "m\xC2\xB3/h", "number", "disabled"},
    {"Run enabled", "On", "", "check", "editable"},
    {"Flow setpoint", "1,250.00", "m\xC2\xB3/h", "number", "editable"},
    {"Prover start", "", "", "command", "editable"},
};

void FillTags(CAppView& view, int nRows)
{
    FillFrame(view);
    CElement* pDisplay = ShowDisplay(view, "tags");
    ASSERT_NE(pDisplay, nullptr);
    // A layout at the current size gives view.items the computed size that AddItem tests against.
    view.SetViewSize(view.GetWidth(), view.GetHeight());
    int y = 0;
    // The header goes first, and y moves down only if it fitted.
    if (CElement* pHeader = AddItem(pDisplay, "view.headeritem", 0, y))
    {
        SetText(pHeader, "view.headeritem.text", "Flow computer FC-6");
        y += pHeader->GetHeight();
    }
    for (int i = 0; i < nRows; ++i)
    {
        // The index wraps with the array length, so with twelve rows i = 13 takes the second row.
        const TagRow& row = g_tagRows[i % (sizeof(g_tagRows) / sizeof(g_tagRows[0]))];
        CElement* pRow = AddItem(pDisplay, "view.item", 0, y);
        // The first row that does not fit ends the page, so smaller windows show fewer than nRows
        // rows.
        if (!pRow)
            break;
        y += pRow->GetHeight();
        SetState(pRow, "view.item.button", "normal");
        SetText(pRow, "view.item.tag.text", row.m_pszName);
        pRow->SetVisibleByName(u"view.item.tag.value", true, false);
        SetState(pRow, "view.item.tag.value", row.m_pszKind);
        SetState(pRow, "view.item.tag.edit", row.m_pszEdit);
        SetText(pRow, "view.item.tag.value.text", row.m_pszValue);
        SetText(pRow, "view.item.tag.unit.text", row.m_pszUnit);
        // The check and command states are set on every row, whatever its kind.
        SetState(pRow, "view.item.tag.check", "on");
        SetState(pRow, "view.item.tag.command", "normal");
    }
    // The first of two pages: start and previous are disabled, next and end are enabled, as the "1
    // of 2" range says.
    for (const char* psz : {"page.start", "page.previous"})
        SetState(pDisplay, psz, "disabled");
    for (const char* psz : {"page.next", "page.end"})
        SetState(pDisplay, psz, "normal");
    SetText(pDisplay, "page.range", "1 of 2");
}

void FillTagEdit(CAppView& view)
{
    FillFrame(view);
    CElement* pDisplay = ShowDisplay(view, "tagedit");
    // An ASSERT failing inside a helper returns only from that helper. The test checks
    // HasFatalFailure after the fill.
    ASSERT_NE(pDisplay, nullptr);
    SetText(pDisplay, "tag.text", "Flow setpoint");
    SetText(pDisplay, "tag.desc.text", "Set point of the flow controller, 20.00 to 1,500.00 m\xC2\xB3/h");
    pDisplay->SetVisibleByName(u"tag.desc", true, false);
    SetText(pDisplay, "current.text", "Current");
    SetText(pDisplay, "new.text", "New");
    SetText(pDisplay, "tag.value.current.text", "1,250.00");
    SetText(pDisplay, "tag.unit.text", "m\xC2\xB3/h");
    SetState(pDisplay, "tag.type", "number");
    SetState(pDisplay, "tag.value.new", "focus");
    SetText(pDisplay, "tag.value.new", "1,300.5|");
    SetText(pDisplay, "cancel.text", "Cancel");
    SetText(pDisplay, "accept.text", "Accept");
    // The keyboard's state word chooses which keyboard is shown; a number tag gets the numpad.
    SetState(pDisplay, "keyboard", "keyboard.numpad");
}

void FillLogin(CAppView& view)
{
    FillFrame(view);
    CElement* pDisplay = ShowDisplay(view, "login");
    ASSERT_NE(pDisplay, nullptr);
    SetText(pDisplay, "username.text", "User");
    SetText(pDisplay, "password.text", "Password");
    SetText(pDisplay, "login.text", "Login");
    SetState(pDisplay, "login.username", "focus");
    SetText(pDisplay, "login.username", "operator|");
    // The password gets a two-word state, so it takes the look of an empty field as well as the
    // normal one.
    SetState(pDisplay, "login.password", "normal;empty");
    SetState(pDisplay, "login.language", "normal");
    SetText(pDisplay, "login.language", "English");
    SetState(pDisplay, "keyboard", "keyboard.abc");
}

// The folder page of a device, its tiles named in the device's language.
void FillFolderOf(CAppView& view, const std::vector<const char*>& names)
{
    FillFrame(view);
    // The folder page is the top of the device, so FillFrame's location texts are replaced: no
    // path or range, and the station name as the title.
    SetText(&view, "location.path", "");
    SetText(&view, "location.short", "North Station");
    SetText(&view, "location.full", "North Station");
    SetText(&view, "location.range", "");
    CElement* pDisplay = ShowDisplay(view, "folder");
    ASSERT_NE(pDisplay, nullptr);
    // A layout first, so view.items has the computed width that the column count and AddItem use.
    view.SetViewSize(view.GetWidth(), view.GetHeight());
    // One colour per tile, so names may hold at most eight entries; both callers pass exactly
    // eight.
    const char* colours[] = {"blue", "black", "black", "black", "black", "black", "grey", "black"};
    // Tiles are 120 px apart across and 124 px down, with at least one column. Example: a 456 px
    // wide list gives 3 columns, so the fifth tile (i = 4) goes at x = 120, y = 124. A list
    // narrower than 120 px still gets one column.
    const int nColumns = std::max(1, pDisplay->FindByName(u"view.items")->GetComputedWidth() / 120);
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
    {
        CElement* pTile = AddItem(pDisplay, "view.item", (i % nColumns) * 120, (i / nColumns) * 124);
        ASSERT_NE(pTile, nullptr);
        SetState(pTile, "view.item", "normal");
        SetText(pTile, "view.item.text", names[i]);
        SetState(pTile, "view.item.color", colours[i]);
        // Every tile shows folder.png. Its full size is given as the source rectangle; a failed
        // lookup gives null and a 0x0 size.
        CResources::Image* pImage = view.GetResources().FindImage(u"pics\\pageimages\\folder.png");
        int w = 0, h = 0;
        CResources::GetImageSize(pImage, w, h);
        pTile->SetImageByName(u"view.item.image", pImage, 0, 0, w, h, false);
    }
    for (const char* psz : {"page.start", "page.previous", "page.next", "page.end"})
        SetState(pDisplay, psz, "disabled");
    SetText(pDisplay, "page.range", "1 of 1");
}

void FillFolder(CAppView& view)
{
    FillFolderOf(view,
                 {"Process values", "Meter runs", "Alarms", "Events", "Archives", "Reports", "Diagnostics", "Settings"});
}

// German words too long for a tile's line shrink until they fit whole.
void FillGermanFolder(CAppView& view)
{
    // One name in this list starts with a UTF-8 escape, written as bytes so the source stays
    // ASCII.
    FillFolderOf(view, {"Prozesswerte", "Messstrecken", "Alarme", "Ereignisprotokoll",
                        "\xC3\x84nderungsprotokoll", "Archive", "Berichte", "Diagnose"});
}

void FillNotification(CAppView& view)
{
    // The notification is drawn over a full tag page of twelve rows, so the reference shows it on
    // top of real content.
    FillTags(view, 12);
    view.SetVisibleByName(u"notificationdisplay", true, false);
    SetState(&view, "notificationdisplay", "style-normal");
    SetState(&view, "notification.type", "question");
    SetText(&view, "notification.title", "Prover start");
    SetText(&view, "notification.text", "Start a prover run on meter run 1 now?");
    SetText(&view, "notification.yes", "Yes");
    SetText(&view, "notification.no", "No");
    SetText(&view, "cancel.text", "Cancel");
    SetState(&view, "notification.yes", "normal");
    SetState(&view, "notification.no", "normal");
}

void FillStarting(CAppView& view)
{
    // No FillFrame: ShowDisplay hides the bars for the starting display.
    CElement* pDisplay = ShowDisplay(view, "starting");
    ASSERT_NE(pDisplay, nullptr);
    SetText(pDisplay, "status.text", "Connecting... (192.0.2.10)");
    // The devices button gets an empty caption and a normal look.
    SetText(pDisplay, "button.devices", "");
    SetState(pDisplay, "button.devices", "normal");
}

struct Alarm
{
    const char* m_pszState;
    const char* m_pszDate;
    const char* m_pszTime;
    const char* m_pszText;
};

// The location range is fixed text for every caller, whatever the number of alarms passed.
void FillAlarmsOf(CAppView& view, const std::vector<Alarm>& alarms, const char* pszAckAll)
{
    FillFrame(view);
    SetText(&view, "location.path", "");
    SetText(&view, "location.short", "Alarms");
    SetText(&view, "location.range", "1\xE2\x80\x93" "6 of 6");
    CElement* pDisplay = ShowDisplay(view, "alarms");
    ASSERT_NE(pDisplay, nullptr);
    // A layout before adding rows, for AddItem's fit test.
    view.SetViewSize(view.GetWidth(), view.GetHeight());
    int y = 0;
    for (const Alarm& alarm : alarms)
    {
        CElement* pRow = AddItem(pDisplay, "view.item", 0, y);
        if (!pRow)
            break;
        y += pRow->GetHeight();
        SetState(pRow, "view.item", "normal");
        SetState(pRow, "view.item.alarm.state", alarm.m_pszState);
        pRow->SetVisibleByName(u"view.item.datetime", true, false);
        SetState(pRow, "view.item.datetime", "datetime");
        SetText(pRow, "view.item.date.text", alarm.m_pszDate);
        SetText(pRow, "view.item.time.text", alarm.m_pszTime);
        // As the alarms display does: the text keeps its size, cut to two lines.
        if (CElement* pText = pRow->FindByName(u"view.item.alarm.text"))
            pText->GetTextPart(true)->SetMaxLines(2);
        SetText(pRow, "view.item.alarm.text", alarm.m_pszText);
    }
    // The caption comes from the caller, so a German caption can be tested against the button's
    // room.
    SetText(pDisplay, "button.ack", pszAckAll);
    SetState(pDisplay, "button.ack", "normal");
    for (const char* psz : {"page.start", "page.previous", "page.next", "page.end"})
        SetState(pDisplay, psz, "disabled");
    SetText(pDisplay, "page.range", "1 of 1");
}

void FillAlarms(CAppView& view)
{
    FillAlarmsOf(view,
                 {
                     {"active_unacked", "2026-12-14", "14:21:07", "PT-110 Line pressure high"},
                     {"active_unacked", "2026-12-14", "14:19:52", "FT-101 Volume flow above range"},
                     {"active_acked", "2026-12-14", "13:58:30", "Run 2 valve position mismatch"},
                     {"inactive_unacked", "2026-12-14", "12:02:11", "TT-111 Gas temperature low"},
                     {"inactive_acked", "2026-12-13", "23:40:45", "Analyser communication lost"},
                     {"suppressed", "2026-12-13", "08:15:00", "Prover door open"},
                 },
                 "Ack All (3)");
}

// Captions and texts longer than their room: the ack button's German caption, an alarm text
// longer than its row (cut with an ellipsis) and a symbol DejaVu lacks.
void FillGermanAlarms(CAppView& view)
{
    // The second alarm is longer than a row, and the third holds a four-byte UTF-8 character.
    FillAlarmsOf(view,
                 {
                     {"active_unacked", "2026-12-14", "14:21:07", "PT-110 Leitungsdruck hoch"},
                     {"active_unacked", "2026-12-14", "14:19:52",
                      "Alarm with an undefined state bit 0x08 in the status word of meter run 2 (stream 2, "
                      "flow computer slot 4)"},
                     {"active_acked", "2026-12-14", "13:58:30", "Tank \xF0\x9F\x9B\xA2 3 Stand niedrig"},
                     {"inactive_unacked", "2026-12-14", "12:02:11", "TT-111 Gastemperatur niedrig"},
                 },
                 "Alle quitt. (11)");
}


void FillDevices(CAppView& view)
{
    FillFrame(view);
    SetText(&view, "location.path", "");
    SetText(&view, "location.short", "Devices");
    SetText(&view, "location.range", "");
    CElement* pDisplay = ShowDisplay(view, "devices");
    ASSERT_NE(pDisplay, nullptr);
    // Each edit, browse and specify button is made visible and then given the normal look.
    for (const char* psz : {"button.edit", "button.browse", "button.specify"})
    {
        pDisplay->SetVisibleByName(tstring(tstring(psz)), true, false);
        SetState(pDisplay, psz, "normal");
    }
    SetText(pDisplay, "edit.text", "Edit");
    SetText(pDisplay, "browse.text", "Browse");
    SetText(pDisplay, "specify.text", "Specify IP");
    // A layout after the buttons are shown, and before the tiles, for AddItem's fit test.
    view.SetViewSize(view.GetWidth(), view.GetHeight());
    struct Device
    {
        const char* m_pszName;
        const char* m_pszKind;
        const char* m_pszStatus;
    };
    const Device devices[] = {{"FC-6 North Station", "device", "good"},
                              {"FC-7 South Station", "device", "bad"},
                              {"Panel 1", "panel", "good"},
                              {"IO module 3", "module", "unknown"}};
    // The tile's own size: device tiles are wider than page tiles.
    const int nTileWidth = 152;
    // Example: a 700 px wide list holds 700 / 152 = 4 columns, so all four tiles share the top
    // row. Below 152 px there is still one column.
    const int nColumns = std::max(1, pDisplay->FindByName(u"view.items")->GetComputedWidth() / nTileWidth);
    for (int i = 0; i < 4; ++i)
    {
        CElement* pTile = AddItem(pDisplay, "view.item", (i % nColumns) * nTileWidth, (i / nColumns) * 124);
        ASSERT_NE(pTile, nullptr);
        SetState(pTile, "view.item", "normal");
        SetText(pTile, "view.item.text", devices[i].m_pszName);
        // A tile's colour state is the text of the theme element pageimage.<kind>, for example
        // pageimage.panel. Each kind must exist in the theme, or the case stops here.
        CElement* pStyle = view.FindByName(tstring(u"pageimage.") + tstring(devices[i].m_pszKind));
        ASSERT_NE(pStyle, nullptr);
        SetState(pTile, "view.item.color", pStyle->GetText().ToUTF8().c_str());
        // The picture is found by kind, for example pics\pageimages\module.png.
        CResources::Image* pImage = view.GetResources().FindImage(tstring(u"pics\\pageimages\\") +
                                                                  tstring(devices[i].m_pszKind) + u".png");
        int w = 0, h = 0;
        CResources::GetImageSize(pImage, w, h);
        pTile->SetImageByName(u"view.item.image", pImage, 0, 0, w, h, false);
        SetState(pTile, "view.item.status", devices[i].m_pszStatus);
    }
    for (const char* psz : {"page.start", "page.previous", "page.next", "page.end"})
        SetState(pDisplay, psz, "disabled");
    SetText(pDisplay, "page.range", "1 of 1");
}

void FillAlarmEdit(CAppView& view)
{
    FillFrame(view);
    SetText(&view, "location.path", "Alarms /");
    SetText(&view, "location.short", "PT-110");
    SetText(&view, "location.range", "");
    CElement* pDisplay = ShowDisplay(view, "alarmedit");
    ASSERT_NE(pDisplay, nullptr);
    // The alarm's state word is set along with its text, timestamp and description.
    SetState(pDisplay, "alarm.state", "active_unacked");
    SetText(pDisplay, "alarm.text", "PT-110 Line pressure high");
    SetText(pDisplay, "alarm.timestamp.text", "2026-12-14 14:21:07");
    SetText(pDisplay, "alarm.desc.text",
            "The line pressure is above its high limit of 48.000 bar. Check the upstream regulator and the "
            "station outlet valve before acknowledging.");
    // The description part is made visible before it gets its state.
    pDisplay->SetVisibleByName(u"alarm.desc", true, false);
    SetState(pDisplay, "alarm.desc", "normal");
    SetState(pDisplay, "alarm.acknowledge", "normal");
    SetText(pDisplay, "acknowledge.text", "Acknowledge");
}

void FillKioskPin(CAppView& view)
{
    // No FillFrame: the bars are hidden for kioskpin, as in ShowDisplay.
    CElement* pDisplay = ShowDisplay(view, "kioskpin");
    ASSERT_NE(pDisplay, nullptr);
    SetState(pDisplay, "kiosk.pin", "focus");
    // The pin field holds escaped UTF-8 characters ending in a bar, with the focus look set just
    // above.
    SetText(pDisplay, "kiosk.pin", "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2|");
    SetText(pDisplay, "cancel.text", "Cancel");
    SetText(pDisplay, "ok.text", "Ok");
    SetState(pDisplay, "keyboard", "keyboard.numpad");
}

void FillDisconnectedWith(CAppView& view, const char* pszStatus)
{
    // No FillFrame: the bars are hidden for disconnected. Only the status text differs between
    // callers.
    CElement* pDisplay = ShowDisplay(view, "disconnected");
    ASSERT_NE(pDisplay, nullptr);
    SetText(pDisplay, "status.text", pszStatus);
    SetState(pDisplay, "button.devices", "normal");
}

void FillDisconnected(CAppView& view) { FillDisconnectedWith(view, "Connection lost, reconnecting..."); }

// The German status on a 480 px window keeps clear of both sides.
void FillGermanDisconnected(CAppView& view)
{
    // The German status is longer than the English one, which tests how the status line wraps on a
    // narrow window.
    FillDisconnectedWith(view, "Verbindung unterbrochen, verbinde neu... (127.0.0.2)");
}

// A list of dated rows (logs, archives, reports): texts and timestamps, one page.
void FillDatedList(CAppView& view, const char* pszState, const char* pszTitle,
                   const std::vector<std::pair<const char*, const char*>>& rows)
{
    FillFrame(view);
    SetText(&view, "location.path", "Station /");
    SetText(&view, "location.short", pszTitle);
    SetText(&view, "location.range", "");
    CElement* pDisplay = ShowDisplay(view, pszState);
    ASSERT_NE(pDisplay, nullptr);
    // A layout before adding rows, for AddItem's fit test.
    view.SetViewSize(view.GetWidth(), view.GetHeight());
    int y = 0;
    // rows pairs a timestamp with its text. Rows are added until one no longer fits.
    for (const auto& [pszWhen, pszText] : rows)
    {
        CElement* pRow = AddItem(pDisplay, "view.item", 0, y);
        if (!pRow)
            break;
        y += pRow->GetHeight();
        SetState(pRow, "view.item", "normal");
        const std::string when = pszWhen;
        pRow->SetVisibleByName(u"view.item.datetime", true, false);
        SetState(pRow, "view.item.datetime", "datetime");
        // The timestamp is split at its first space: the date is before it and the time after it.
        // Without a space, find gives npos, so the date gets the whole string, and npos + 1 wraps
        // to 0, so the time gets it too.
        SetText(pRow, "view.item.date.text", when.substr(0, when.find(' ')).c_str());
        SetText(pRow, "view.item.time.text", when.substr(when.find(' ') + 1).c_str());
        SetText(pRow, "view.item.text", pszText);
    }
    // The first page of several. Callers change what differs, such as the range text or the end
    // button.
    for (const char* psz : {"page.start", "page.previous"})
        SetState(pDisplay, psz, "disabled");
    for (const char* psz : {"page.next", "page.end"})
        SetState(pDisplay, psz, "normal");
}

void FillLogs(CAppView& view)
{
    FillDatedList(view, "logs", "Events",
                  {{"2026-12-14 14:21:07", "Alarm PT-110 Line pressure high"},
                   {"2026-12-14 14:02:40", "Setpoint FT-101 changed from 1,200.00 to 1,250.00 m\xC2\xB3/h"},
                   {"2026-12-14 13:58:30", "Operator login: operator"},
                   {"2026-12-14 12:00:00", "Daily archive closed"},
                   {"2026-12-14 06:00:00", "Gas day started"},
                   {"2026-12-13 23:41:02", "Analyser communication restored"}});
    // Set on the whole view after the list is filled, so the end button set to normal in
    // FillDatedList is disabled again.
    SetState(&view, "page.end", "disabled");
}

void FillArchives(CAppView& view)
{
    FillDatedList(view, "archives", "Hourly archive",
                  {{"2026-12-14 14:00:00", "Record 18244"},
                   {"2026-12-14 13:00:00", "Record 18243"},
                   {"2026-12-14 12:00:00", "Record 18242"},
                   {"2026-12-14 11:00:00", "Record 18241"}});
    // Archives set the range text here; FillDatedList leaves page.range unset.
    SetText(&view, "page.range", "1 of 762");
}

void FillReports(CAppView& view)
{
    FillDatedList(view, "reports", "Reports",
                  {{"2026-12-14 06:00:00", "Daily report, gas day 2026-12-13"},
                   {"2026-12-13 06:00:00", "Daily report, gas day 2026-12-12"},
                   {"2026-12-01 06:00:00", "Monthly report, November 2026"}});
    // Three lines joined by CRLF. ScreenText.ReportsPageRangeShowsBothDates checks that all three
    // are drawn.
    SetText(&view, "page.range", "2026-12-14\r\n-\r\n2026-12-01");
}

void FillArchive(CAppView& view)
{
    FillFrame(view);
    SetText(&view, "location.path", "Hourly archive /");
    SetText(&view, "location.short", "2026-12-14 14:00");
    SetText(&view, "location.range", "");
    CElement* pDisplay = ShowDisplay(view, "archive");
    ASSERT_NE(pDisplay, nullptr);
    view.SetViewSize(view.GetWidth(), view.GetHeight());
    // An empty edit word: archive values get a kind but no edit state.
    const TagRow values[] = {{"Volume, base conditions", "1,248.4", "m\xC2\xB3", "number", ""},
                             {"Energy", "11.48", "MWh", "number", ""},
                             {"Average pressure", "48.102", "bar", "number", ""},
                             {"Average temperature", "12.77", "\xC2\xB0" "C", "number", ""},
                             {"Status", "Valid", "", "default", ""}};
    int y = 0;
    for (const TagRow& row : values)
    {
        CElement* pRow = AddItem(pDisplay, "view.item", 0, y);
        if (!pRow)
            break;
        y += pRow->GetHeight();
        SetText(pRow, "view.item.text", row.m_pszName);
        SetState(pRow, "view.item.value", row.m_pszKind);
        SetText(pRow, "view.item.value.text", row.m_pszValue);
        SetText(pRow, "view.item.unit.text", row.m_pszUnit);
    }
    // All four page buttons are enabled for a record in the middle of a long archive.
    for (const char* psz : {"page.start", "page.previous", "page.next", "page.end"})
        SetState(pDisplay, psz, "normal");
    SetText(pDisplay, "page.range", "18244 of 18244");
}

void FillLogEntry(CAppView& view)
{
    FillFrame(view);
    SetText(&view, "location.path", "Events /");
    SetText(&view, "location.short", "2026-12-14 14:02:40");
    SetText(&view, "location.range", "");
    CElement* pDisplay = ShowDisplay(view, "logentry");
    ASSERT_NE(pDisplay, nullptr);
    SetText(pDisplay, "item.timestamp.text", "2026-12-14 14:02:40");
    SetText(pDisplay, "item.text", "Setpoint FT-101 changed from 1,200.00 to 1,250.00 m\xC2\xB3/h by operator");
    // The tags part is made visible before its two-line text is set.
    pDisplay->SetVisibleByName(u"item.tags", true, false);
    SetText(pDisplay, "item.tags.text", "FT-101.SP  1,250.00\r\nFT-101.MODE  Auto");
}

// The simulator's stored report "mod:file" as the report display gets it, parsed.
std::shared_ptr<const Report_CInstance> SimulatorReport(const char* pszReport)
{
    // The time zone is set to UTC for the whole process so that the simulator's timestamps do not
    // depend on the machine's zone. Later tests in the same run see UTC too.
    setenv("TZ", "UTC", 1);
    tzset();
    DevSim_SDeviceOptions options;
    options.m_nFixedTime = Test_SIMULATOR_TIME;
    DevSim_CDevice device(options);
    DevSim_CQuery query;
    // The report name is encoded as a query value; type=xmlstream asks for the form that
    // Report_ParseInstance reads.
    query.Parse("report=" + DevSim_CQuery::Encode(pszReport) + "&type=xmlstream");
    DevSim_SResponse response;
    device.Handle("/getreport", query, response);
    // EXPECT rather than ASSERT: on a bad status the body is still parsed, and the caller ASSERTs
    // that an instance came back.
    EXPECT_EQ(response.m_nStatus, 200) << pszReport;
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(response.m_sBody.data()),
                 static_cast<uint32_t>(response.m_sBody.size()));
    // The shared_ptr takes ownership of the instance that Report_ParseInstance returns.
    return std::shared_ptr<const Report_CInstance>(Report_ParseInstance(&stream, tstring()));
}

// The print time every page shows: the simulator's clock.
bool FixedPrintTime(SYSTEMTIME* pst, void*)
{
    // Mon 2026-06-15 09:30:00 UTC.
    *pst = SYSTEMTIME{};
    // The structure is zeroed first, so every field not set here, such as the seconds, is zero.
    pst->wYear = 2026;
    pst->wMonth = 6;
    pst->wDayOfWeek = 1;
    pst->wDay = 15;
    pst->wHour = 9;
    pst->wMinute = 30;
    // The same fixed time every time, so report pages show the same print time in every run.
    return true;
}

// Shows the report's first page in the preview, printed at the simulator's time.
void ShowReportPage(CElement* pPreviewElement, const char* pszReport)
{
    // The cast succeeds only when the element is a CReportPreview, which needs the view classes
    // registered for the case.
    CReportPreview* pPreview = dynamic_cast<CReportPreview*>(pPreviewElement);
    ASSERT_NE(pPreview, nullptr);
    std::shared_ptr<const Report_CInstance> pInstance = SimulatorReport(pszReport);
    ASSERT_NE(pInstance, nullptr);
    // The hook is installed only around SetReportInstance, so that call reads the fixed print time
    // and later code reads the normal clock.
    Core_SetGetTimeHook(FixedPrintTime, nullptr);
    pPreview->SetReportInstance(pInstance);
    Core_SetGetTimeHook(nullptr, nullptr);
}

// The report display on the first page of a stored report of the simulator.
void FillReportOf(CAppView& view, const char* pszPath, const char* pszTitle, const char* pszReport, int nPages)
{
    FillFrame(view);
    SetText(&view, "location.path", pszPath);
    SetText(&view, "location.short", pszTitle);
    // Example: nPages = 2 gives "1 of 2" in both the location bar and the display's page range.
    const std::string sRange = "1 of " + std::to_string(nPages);
    SetText(&view, "location.range", sRange.c_str());
    CElement* pDisplay = ShowDisplay(view, "report");
    ASSERT_NE(pDisplay, nullptr);
    view.SetViewSize(view.GetWidth(), view.GetHeight());
    for (const char* psz : {"button.print", "button.fullscreen"})
        SetState(pDisplay, psz, "normal");
    for (const char* psz : {"page.start", "page.previous"})
        SetState(pDisplay, psz, "disabled");
    for (const char* psz : {"page.next", "page.end"})
        SetState(pDisplay, psz, nPages > 1 ? "normal" : "disabled");
    SetText(pDisplay, "page.range", sRange.c_str());
    // The preview is the display's view.report element. ShowReportPage fails the case if that
    // element is not a report preview.
    ShowReportPage(pDisplay->FindByName(u"view.report"), pszReport);
}

void FillReport(CAppView& view)
{
    FillReportOf(view, "Station / Reports / Daily reports /", "14/06/2026 06:00:00", "1:daily_20260614.xml", 1);
}

void FillLandscapeReport(CAppView& view)
{
    FillReportOf(view, "Station / Reports / Batch & monthly reports /", "10/06/2026 08:00:00", "2:batch_45.xml", 2);
}

// The full-screen view of a daily report, as the report display's copy of its model fills it.
void FillFullscreen(CAppView& view)
{
    // The view finds its full-screen area at its init, as the program's start gives it.
    SEvent init(GUI2_EVENT_INIT);
    // The init event comes before the fill, so the view knows its full-screen area before
    // ShowFullscreen is called.
    view.HandleEvent(init);
    FillReport(view);
    CElement* pDisplay = FindDisplay(&view, "report");
    ASSERT_NE(pDisplay, nullptr);
    CElement* pModel = pDisplay->FindByName(u"view.fullscreen");
    ASSERT_NE(pModel, nullptr);
    // The page is shown on a visible copy of the display's view.fullscreen model; the model itself
    // is left untouched.
    CElement* pCopy = pModel->Clone();
    ASSERT_NE(pCopy, nullptr);
    pCopy->SetVisible(true);
    SetText(&view, "close.text", "Close");
    // The report goes into the copy's own preview, view.fullscreen.report, at the same fixed print
    // time.
    ShowReportPage(pCopy->FindByName(u"view.fullscreen.report"), "1:daily_20260614.xml");
    ASSERT_TRUE(view.ShowFullscreen(pCopy));
}

void FillDeviceEdit(CAppView& view)
{
    FillFrame(view);
    SetText(&view, "location.path", "Devices /");
    SetText(&view, "location.short", "Specify IP");
    SetText(&view, "location.range", "");
    CElement* pDisplay = ShowDisplay(view, "deviceedit");
    ASSERT_NE(pDisplay, nullptr);
    // The mode state selects the specify form of the device editor.
    SetState(pDisplay, "device.edit.mode", "specify");
    SetText(pDisplay, "specify.text", "Specify IP");
    // The edit takes its own look from a set text: the focus look goes on after it.
    SetText(pDisplay, "device.address", "192.0.2.10|");
    SetState(pDisplay, "device.address", "focus");
    // The default check is on, with the caption Yes.
    SetState(pDisplay, "device.default", "on");
    SetText(pDisplay, "device.default.text", "Yes");
    SetText(pDisplay, "cancel.text", "Cancel");
    SetText(pDisplay, "accept.text", "Accept");
    SetState(pDisplay, "keyboard", "keyboard.numpad");
}

struct ScreenCase
{
    // m_pszName names both the test and its reference picture.
    const char* m_pszName;
    int m_nWidth;
    int m_nHeight;
    // Fills the built view for the case. m_nWidth and m_nHeight are both the view's size and the
    // painted surface's size.
    std::function<void(CAppView&)> m_fill;
    // Built with the program's element classes (a report preview draws its page); these rows
    // come last, since the classes stay registered for the rest of the process.
    bool m_bViewClasses = false;
};

// Each row becomes one Screenshot test, compared with the reference picture of its name.
const ScreenCase g_screens[] = {
    {"portrait-tags", 480, 800, [](CAppView& v) { FillTags(v, 12); }},
    {"portrait-tagedit", 480, 800, FillTagEdit},
    {"portrait-notification", 480, 800, FillNotification},
    {"portrait-starting", 480, 800, FillStarting},
    {"landscape-tags", 1024, 768, [](CAppView& v) { FillTags(v, 12); }},
    {"landscape-folder", 1024, 768, FillFolder},
    {"landscape-login", 1024, 768, FillLogin},
    {"wide-tags", 1280, 800, [](CAppView& v) { FillTags(v, 12); }},
    {"landscape-800x480-tags", 800, 480, [](CAppView& v) { FillTags(v, 12); }},
    {"portrait-alarms", 480, 800, FillAlarms},
    {"portrait-kioskpin", 480, 800, FillKioskPin},
    {"landscape-devices", 1024, 768, FillDevices},
    {"landscape-alarmedit", 1024, 768, FillAlarmEdit},
    {"landscape-alarms", 1024, 768, FillAlarms},
    {"portrait-alarmedit", 480, 800, FillAlarmEdit},
    {"wide-disconnected", 1280, 800, FillDisconnected},
    {"portrait-logs", 480, 800, FillLogs},
    {"portrait-deviceedit", 480, 800, FillDeviceEdit},
    {"portrait-reports", 480, 800, FillReports},
    {"landscape-deviceedit", 1024, 768, FillDeviceEdit},
    {"landscape-archives", 1024, 768, FillArchives},
    {"landscape-archive", 1024, 768, FillArchive},
    {"landscape-reports", 1024, 768, FillReports},
    {"landscape-logentry", 1024, 768, FillLogEntry},
    {"portrait-folder-german", 480, 800, FillGermanFolder},
    {"portrait-alarms-german", 480, 800, FillGermanAlarms},
    {"portrait-disconnected-german", 480, 800, FillGermanDisconnected},
    {"portrait-report", 480, 800, FillReport, true},
    {"portrait-report-landscape", 480, 800, FillLandscapeReport, true},
    {"portrait-fullscreen", 480, 800, FillFullscreen, true},
    {"landscape-report", 1024, 768, FillReport, true},
    {"landscape-report-landscape", 1024, 768, FillLandscapeReport, true},
    {"landscape-fullscreen", 1024, 768, FillFullscreen, true},
    {"landscape-logs", 1024, 768, FillLogs},
    {"portrait-logentry", 480, 800, FillLogEntry},
    {"portrait-devices-choose", 480, 800, [](CAppView& v) { Test_FillDevicesScreen(v, u"Devices"); }},
    {"portrait-devices-browse", 480, 800, [](CAppView& v) { Test_FillDevicesScreen(v, u"Browse Devices"); }},
    {"portrait-devices-edit", 480, 800, [](CAppView& v) { Test_FillDevicesScreen(v, u"Edit Devices"); }},
    {"portrait-devices-add", 480, 800, [](CAppView& v) { Test_FillDevicesScreen(v, u"Browse Devices (Edit)"); }},
    {"portrait-devices-browseonly", 480, 800, [](CAppView& v) { Test_FillDevicesScreen(v, u"Devices", true); }},
    {"landscape-devices-choose", 1024, 768, [](CAppView& v) { Test_FillDevicesScreen(v, u"Devices"); }},
    {"landscape-devices-browse", 1024, 768, [](CAppView& v) { Test_FillDevicesScreen(v, u"Browse Devices"); }},
    {"landscape-devices-edit", 1024, 768, [](CAppView& v) { Test_FillDevicesScreen(v, u"Edit Devices"); }},
    {"landscape-devices-add", 1024, 768,
     [](CAppView& v) { Test_FillDevicesScreen(v, u"Browse Devices (Edit)"); }},
    {"portrait-devices-german", 480, 800, [](CAppView& v) { Test_FillDevicesScreen(v, u"Devices", false, true); }},
};

// Found by GoogleTest through argument lookup, so failure messages show a case as its name and
// size instead of raw bytes.
void PrintTo(const ScreenCase& screen, std::ostream* pOut)
{
    *pOut << screen.m_pszName << " " << screen.m_nWidth << "x" << screen.m_nHeight;
}

// Empty fixture: it exists only to carry the ScreenCase parameter.
class Screenshot : public testing::TestWithParam<ScreenCase>
{
};

} // namespace

TEST_P(Screenshot, MatchesReference)
{
    // The same fonts on every machine, so text paints the same as in the references.
    ASSERT_TRUE(Test_PinFonts()) << "fonts-dejavu-core is needed";
    const ScreenCase& screen = GetParam();
    // Registered before the view is built, so the theme can create the report preview elements.
    if (screen.m_bViewClasses)
        RegisterViewClasses();
    Test_CDefaultThemeView tv(screen.m_nWidth, screen.m_nHeight);
    // On a failed build, the view's log is printed with the failure.
    ASSERT_TRUE(tv.m_bBuilt) << tv.m_log.GetText().ToUTF8();
    screen.m_fill(*tv.m_pView);
    // ASSERTs inside the fill helpers end only the helper, so the test stops here instead of
    // painting a half-filled view.
    if (HasFatalFailure())
        return;
    // A last layout after filling, at the case's own size.
    tv.m_pView->SetViewSize(screen.m_nWidth, screen.m_nHeight);

    // The background is the colour that the later tests treat as used by no theme, so any pixel
    // the view leaves unpainted stands out in the picture.
    cairo_surface_t* pActual = Test_NewSurface(screen.m_nWidth, screen.m_nHeight, 0xFF00FF);
    cairo_t* pCr = cairo_create(pActual);
    CUpdateRegion full;
    // The update region covers the whole view, so every element paints.
    full.SetFromRect(MakeRect(0, 0, screen.m_nWidth, screen.m_nHeight));
    tv.m_pView->PaintView(pCr, full);
    cairo_destroy(pCr);
    // The context is destroyed and the surface flushed before its pixels are compared, as cairo
    // needs before direct pixel access.
    cairo_surface_flush(pActual);

    // An empty string means a match; otherwise it holds the message. ADD_FAILURE does not return,
    // so the surface is still destroyed.
    const std::string failure = Test_MatchReference(pActual, screen.m_pszName);
    if (!failure.empty())
        ADD_FAILURE() << failure;
    cairo_surface_destroy(pActual);
}

bool Inside(const RECT& rc, const RECT& outer)
{
    // Edges may touch: a rectangle equal to outer counts as inside.
    return rc.left >= outer.left && rc.top >= outer.top && rc.right <= outer.right && rc.bottom <= outer.bottom;
}

bool Overlap(const RECT& a, const RECT& b)
{
    // Rectangles are half-open, so sharing an edge is not overlap. Example: a.right = 100 and
    // b.left = 100 gives 100 < 100, false.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The first shown element under pElement (itself included) with a picture; null when none.
CElement* FindShownPicture(CElement* pElement)
{
    // A hidden element hides its whole subtree, so the search does not go below it.
    if (!pElement->IsShown())
        return nullptr;
    // The element itself is checked before its children, depth first in child order, so the first
    // picture found is the topmost in the tree.
    if (pElement->GetImagePart(false))
        return pElement;
    for (CElement* p = pElement->GetFirstChild(); p; p = p->GetNextSibling())
        if (CElement* pFound = FindShownPicture(p))
            return pFound;
    return nullptr;
}

// With alarms active, every tool button, the alarm button above all, is whole, apart from the
// others and a touch target at every panel height (the landscape bar runs down the screen).
TEST(ScreenLayout, TheToolbarKeepsEveryButtonWholeAtEveryHeight)
{
    ASSERT_TRUE(Test_PinFonts()) << "fonts-dejavu-core is needed";
    const std::pair<int, int> sizes[] = {{800, 480}, {1024, 600}, {800, 600}, {1024, 768},
                                         {1280, 800}, {1920, 1080}, {480, 800}, {600, 1024}};
    // Landscape and portrait sizes from small panels up to full HD, each checked with the same
    // rules.
    for (const auto& [nWidth, nHeight] : sizes)
    {
        // Every failure below names the size it happened at.
        SCOPED_TRACE(testing::Message() << nWidth << "x" << nHeight);
        Test_CDefaultThemeView tv(nWidth, nHeight);
        ASSERT_TRUE(tv.m_bBuilt) << tv.m_log.GetText().ToUTF8();
        // FillTags also fills the frame, so the alarm button has its red state and a count.
        FillTags(*tv.m_pView, 12);
        tv.m_pView->SetViewSize(nWidth, nHeight);
        CElement* pBar = tv.m_pView->FindByName(u"toolbar");
        CElement* pTitleBar = tv.m_pView->FindByName(u"titlebar");
        ASSERT_NE(pBar, nullptr);
        ASSERT_NE(pTitleBar, nullptr);
        const RECT rcBar = pBar->GetRect();
        EXPECT_TRUE(Inside(rcBar, MakeRect(0, 0, nWidth, nHeight)));
        EXPECT_TRUE(Inside(pTitleBar->GetRect(), MakeRect(0, 0, nWidth, nHeight)));
        std::vector<std::pair<const char16_t*, RECT>> placed;
        for (const char16_t* pszName :
             {u"alarmbutton", u"home", u"up", u"back", u"forward", u"login", u"button.devices", u"close"})
        {
            // The landscape close button sits in the title bar, away from the others.
            CElement* pHolder = pBar->FindByName(pszName) ? pBar : pTitleBar;
            CElement* pButton = pHolder->FindByName(pszName);
            ASSERT_NE(pButton, nullptr) << tstring(pszName).ToUTF8();
            ASSERT_TRUE(pButton->IsShown()) << tstring(pszName).ToUTF8();
            const RECT rc = pButton->GetRect();
            EXPECT_TRUE(Inside(rc, pHolder->GetRect())) << tstring(pszName).ToUTF8();
            // Each button must be at least 48 px in each direction to be a touch target.
            EXPECT_GE(rc.right - rc.left, 48) << tstring(pszName).ToUTF8();
            EXPECT_GE(rc.bottom - rc.top, 48) << tstring(pszName).ToUTF8();
            // Each button is checked against every button placed before it, so every pair is
            // compared once.
            for (const auto& [pszOther, rcOther] : placed)
                EXPECT_FALSE(Overlap(rc, rcOther)) << tstring(pszName).ToUTF8() << " on " << tstring(pszOther).ToUTF8();
            placed.push_back({pszName, rc});
        }
        // The bell and the count of active alarms are whole inside the alarm button, one above the other.
        CElement* pAlarm = pBar->FindByName(u"alarmbutton");
        CElement* pCount = pAlarm->FindByName(u"alarmbutton.count.text");
        CElement* pBell = FindShownPicture(pAlarm->FindByName(u"alarmbuttonstate"));
        ASSERT_TRUE(pCount && pCount->IsShown() && pBell);
        EXPECT_TRUE(Inside(pCount->GetRect(), pAlarm->GetRect()));
        EXPECT_TRUE(Inside(pBell->GetRect(), pAlarm->GetRect()));
        // The count's line box has room above its digits: it may reach 2 px into the bell's.
        EXPECT_LE(pBell->GetRect().bottom - pCount->GetRect().top, 2);
        // The count must be at least 14 px high and the bell at least 38 px, so neither is
        // squeezed to make room for the other.
        EXPECT_GE(pCount->GetRect().bottom - pCount->GetRect().top, 14);
        EXPECT_GE(pBell->GetRect().bottom - pBell->GetRect().top, 38);
    }
}

// The reports list's page range is three lines (newest date, "-", oldest date): the operator
// must see both dates in every layout, whatever the line height of the machine's fonts.
TEST(ScreenText, ReportsPageRangeShowsBothDates)
{
    ASSERT_TRUE(Test_PinFonts()) << "fonts-dejavu-core is needed";
    // One portrait, one landscape and one wide size.
    const std::pair<int, int> sizes[] = {{480, 800}, {1024, 768}, {1280, 800}};
    for (const auto& [nWidth, nHeight] : sizes)
    {
        SCOPED_TRACE(testing::Message() << nWidth << "x" << nHeight);
        Test_CDefaultThemeView tv(nWidth, nHeight);
        ASSERT_TRUE(tv.m_bBuilt) << tv.m_log.GetText().ToUTF8();
        FillReports(*tv.m_pView);
        tv.m_pView->SetViewSize(nWidth, nHeight);
        CElement* pDisplay = FindDisplay(tv.m_pView.get(), "reports");
        ASSERT_NE(pDisplay, nullptr);
        CElement* pRange = pDisplay->FindByName(u"page.range");
        ASSERT_NE(pRange, nullptr);
        // The text must reach the element unchanged, with both CRLF line breaks.
        EXPECT_EQ(pRange->GetText(), tstring(u"2026-12-14\r\n-\r\n2026-12-01"));
        const RECT rc = pRange->GetRect();

        // Painted on a background no theme colour uses, so every other pixel is text.
        cairo_surface_t* pSurface = Test_NewSurface(nWidth, nHeight, 0xFF00FF);
        cairo_t* pCr = cairo_create(pSurface);
        CUpdateRegion region;
        region.SetFromRect(rc);
        // Only the range element is painted, within its own box, so all ink in the box is its
        // text.
        pRange->Paint(pCr, region);
        cairo_destroy(pCr);
        std::vector<int> rows;
        // Each pixel row of the box that holds any ink is collected.
        for (int y = rc.top; y < rc.bottom; ++y)
            if (Test_CountInkPixels(pSurface, MakeRect(rc.left, y, rc.right, y + 1), 0xFF00FF))
                rows.push_back(y);
        int nLines = 0;
        // Runs of consecutive inked rows count as lines. Example: rows 10 to 18, 22 to 23 and 27
        // to 35 make three runs, so three lines.
        for (size_t i = 0; i < rows.size(); ++i)
            if (i == 0 || rows[i] != rows[i - 1] + 1)
                ++nLines;
        EXPECT_EQ(nLines, 3) << "page.range at " << rc.left << "," << rc.top << " " << rc.right - rc.left << "x"
                             << rc.bottom - rc.top;
        // At the size of the other page indicators, not shrunk to fit three lines. The location
        // bar leaves such a range to the display: on its one line it was drawn 6 to 9 px high.
        EXPECT_EQ(pRange->GetTextPart(false)->GetPainted().GetDrawnPixels(), PointsToPixels(10));
        // A three-line range sent to the view, followed by a layout, shows where the location bar
        // puts it.
        tv.m_pView->SetRangeText(u"14/12/2026 06:00:00\r\n-\r\n01/12/2026 06:00:00");
        tv.m_pView->SetViewSize(nWidth, nHeight);
        CElement* pBarRange = nullptr;
        // Several elements may be named location.range; the first shown one is the bar's.
        for (Core_POSITION pos = tv.m_pView->FindAllByName(u"location.range"); pos && !pBarRange;)
            if (CElement* p = tv.m_pView->NextFound(pos); p->IsShown())
                pBarRange = p;
        ASSERT_NE(pBarRange, nullptr);
        // The shown location range stays empty, since a multi-line range is left to the display.
        EXPECT_EQ(pBarRange->GetText(), tstring());
        cairo_surface_destroy(pSurface);
    }
}

// Every caption keeps the padding the theme gives it: a German text too long for its button or
// a status line too long for a 480 px window wraps or shrinks between the theme's spacers and
// never runs to the edges.
TEST(ScreenText, CaptionsKeepTheirPadding)
{
    ASSERT_TRUE(Test_PinFonts()) << "fonts-dejavu-core is needed";
    struct SCase
    {
        const char* m_pszCase;
        std::function<void(CAppView&)> m_fill;
        const char16_t* m_pszName; // the element whose text is drawn
        bool m_bInParent;          // its box is its parent's (a button's caption)
        int m_nLeft;               // pixels of the box's left and right that stay clear
        int m_nRight;
    };
    // Edit and Browse measure against the button that holds the caption. AckAll and Status measure
    // against the text element's own box.
    const SCase cases[] = {
        {"AckAll", FillGermanAlarms, u"button.ack", false, 7, 7},
        {"Status", FillGermanDisconnected, u"status.text", false, 16, 16},
        {"Edit", [](CAppView& v) { Test_FillDevicesScreen(v, u"Devices", false, true); }, u"edit.text", true, 13, 7},
        {"Browse", [](CAppView& v) { Test_FillDevicesScreen(v, u"Devices", false, true); }, u"browse.text", true, 13, 7},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszCase);
        // Every case uses a 480x800 window, where the long texts have the least room.
        Test_CDefaultThemeView tv(480, 800);
        ASSERT_TRUE(tv.m_bBuilt) << tv.m_log.GetText().ToUTF8();
        c.m_fill(*tv.m_pView);
        tv.m_pView->SetViewSize(480, 800);
        CElement* pText = nullptr;
        Core_POSITION pos = tv.m_pView->FindAllByName(c.m_pszName);
        // Several elements may share the name. The first that is shown, has a text part and holds
        // text is the one measured.
        while (pos && !pText)
        {
            CElement* p = tv.m_pView->NextFound(pos);
            if (p->IsShown() && p->GetTextPart(false) && !p->GetText().IsEmpty())
                pText = p;
        }
        ASSERT_NE(pText, nullptr);
        // The box the margins are measured from: the parent's for a button caption, otherwise the
        // element's own.
        const RECT rc = c.m_bInParent ? pText->GetParent()->GetRect() : pText->GetRect();
        // The text alone, on a background no theme colour uses.
        cairo_surface_t* pSurface = Test_NewSurface(480, 800, 0xFF00FF);
        cairo_t* pCr = cairo_create(pSurface);
        CUpdateRegion region;
        region.SetFromRect(MakeRect(0, 0, 480, 800));
        // Only the text part paints, over the whole window, so text running past the box is drawn
        // and not clipped away.
        pText->GetTextPart(false)->Paint(pCr, region);
        cairo_destroy(pCr);
        // Some ink must fall inside the box, so an empty drawing cannot pass the margin checks.
        EXPECT_GT(Test_CountInkPixels(pSurface, rc, 0xFF00FF), 0);
        // A strip m_nLeft px wide at the box's left must hold no ink. For AckAll that is the 7
        // columns from rc.left.
        EXPECT_EQ(Test_CountInkPixels(pSurface, MakeRect(rc.left, rc.top, rc.left + c.m_nLeft, rc.bottom), 0xFF00FF),
                  0);
        // The same check for the right strip, m_nRight px wide.
        EXPECT_EQ(
            Test_CountInkPixels(pSurface, MakeRect(rc.right - c.m_nRight, rc.top, rc.right, rc.bottom), 0xFF00FF), 0);
        cairo_surface_destroy(pSurface);
    }
}

// Test names take the case name with '-' made '_', since GoogleTest accepts only letters, digits
// and underscores. For example, portrait-tags becomes portrait_tags.
INSTANTIATE_TEST_SUITE_P(DefaultTheme, Screenshot, testing::ValuesIn(g_screens),
                         [](const testing::TestParamInfo<ScreenCase>& info) {
                             std::string s = info.param.m_pszName;
                             for (char& c : s)
                                 if (c == '-')
                                     c = '_';
                             return s;
                         });

// ---- Displays of the running program on simulator data ----

namespace
{

// The program at the size, on the page path, after the steps (each a press on the first
// visible element of the name, "#row" for the second row of the list).
struct LiveScreenCase
{
    // m_pszName names both the test and its reference picture.
    const char* m_pszName;
    int m_nWidth;
    int m_nHeight;
    // The page path the program goes to before the steps run.
    const char16_t* m_pszPath;
    // Each step is an element name to click, or "#row" for the second shown list row.
    std::vector<const char16_t*> m_steps;
};

void PrintTo(const LiveScreenCase& screen, std::ostream* pOut)
{
    *pOut << screen.m_pszName << " " << screen.m_nWidth << "x" << screen.m_nHeight;
}

// Two list pages after paging forward, and two single records opened from the second row.
const LiveScreenCase g_liveScreens[] = {
    {"display-portrait-archives", 480, 800, u"/40/41/", {u"page.next"}},
    {"display-landscape-archives", 1024, 768, u"/40/41/", {u"page.next"}},
    {"display-portrait-archive", 480, 800, u"/40/41/", {u"#row"}},
    {"display-landscape-archive", 1024, 768, u"/40/42/", {u"#row"}},
};

class LiveScreenshot : public testing::TestWithParam<LiveScreenCase>
{
};

} // namespace

TEST_P(LiveScreenshot, MatchesReference)
{
    const LiveScreenCase& screen = GetParam();
    Test_CLiveProgram program;
    // The program runs at the case's size. On failure, its failure text is printed.
    ASSERT_TRUE(program.Start(screen.m_nWidth, screen.m_nHeight)) << program.Failure();
    ASSERT_TRUE(program.GoToPath(screen.m_pszPath));
    for (const char16_t* pszStep : screen.m_steps)
    {
        // Any step other than "#row" is a click on an element by name; an unknown or missing
        // element fails the case.
        if (tstring(pszStep) != u"#row")
        {
            ASSERT_TRUE(program.Click(pszStep)) << tstring(pszStep).ToUTF8();
            continue;
        }
        int nRow = 0;
        CElement* pRow = nullptr;
        // Shown view.item elements are counted in the order FindAllByName gives them, and the
        // second one is taken.
        Core_POSITION pos = program.View().FindAllByName(u"view.item");
        while (pos && !pRow)
        {
            CElement* p = program.View().NextFound(pos);
            if (p->IsShown() && ++nRow == 2)
                pRow = p;
        }
        ASSERT_NE(pRow, nullptr);
        const RECT rc = pRow->GetRect();
        // A click at the centre of the row. Example: a row at 0,100 to 480,160 is clicked at
        // 240,130.
        ASSERT_TRUE(program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    }
    // The surface returned by Paint is destroyed by this test after the comparison.
    cairo_surface_t* pSurface = program.Paint();
    // Comparing with an empty string prints the mismatch message in the failure.
    EXPECT_EQ(Test_MatchReference(pSurface, screen.m_pszName), "");
    cairo_surface_destroy(pSurface);
}

// The same naming as the Screenshot cases: '-' becomes '_'.
INSTANTIATE_TEST_SUITE_P(DefaultTheme, LiveScreenshot, testing::ValuesIn(g_liveScreens),
                         [](const testing::TestParamInfo<LiveScreenCase>& info) {
                             std::string s = info.param.m_pszName;
                             for (char& c : s)
                                 if (c == '-')
                                     c = '_';
                             return s;
                         });
