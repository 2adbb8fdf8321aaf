#pragma once
// The alarms display: the alarms an alarm page of the navigation selects (filter and sort order
// are the page's), one row each with its time stamp, its state and its text, followed every two
// seconds; "button.ack" acknowledges all alarms and carries the unacknowledged count of the
// dashboard ("Ack All (n)", hidden at "0"). A press on a row opens that alarm in the alarm edit
// display.
//
// The page is always the view's current navigation page taken as an alarm page; on any other
// page the display holds nothing and asks nothing. The display owns the held alarms document;
// it is kept while the display is hidden and reused when the same location is shown again
// within the stale time. An answer counts only when it succeeded (HTTP status 200); any other
// answer, or one that does not parse, covers the list with the error and the rows stay as they
// were. An answer with the held cache id changes nothing on the screen. Until a first document
// arrived, each due tick asks for it again; after that the display polls while it is visible.
//
// Acknowledging asks the controller for the right when the command runs (button or Enter),
// whatever the button looked like; one acknowledgement is out at a time, and presses while it
// is out send nothing. A failed one is told wherever the operator is by then. At the answer of
// the last acknowledgement of a run, whatever its outcome, the list and the dashboard are read
// again at once; until those reads are answered, "button.ack" stays pressed with the count it
// showed, and a list read sent earlier changes no row (it may bring the states from before).
// User-interface thread only.

#include <cstdint>
#include <memory>

#include "core/TString.h"
#include "gui/model/Alarms.h"
#include "gui/model/RequestSlot.h"
#include "gui2/Display.h"
#include "gui2/DocumentFeed.h"

namespace GUI
{
class CAlarmsPage;
class CWebRequestBase;
} // namespace GUI

namespace GUI2
{

// The alarms poll: every two seconds; both requests give up after ten seconds.
inline constexpr uint32_t GUI2_ALARMS_PERIOD_MS = 2000;
inline constexpr int32_t GUI2_ALARMS_TIMEOUT_MS = 10000;

// Bits of an alarm's state.
enum : int32_t
{
    GUI2_ALARM_STATE_ACTIVE = 0x01,
    GUI2_ALARM_STATE_ACKED = 0x02,
    GUI2_ALARM_STATE_SUPPRESSED = 0x04,
    GUI2_ALARM_STATE_DISABLED = 0x10,
};

class CAlarmsDisplay : public CItemsDisplay
{
public:
    explicit CAlarmsDisplay(CAppViewHost* pHost);
    ~CAlarmsDisplay() override;

    // Init and "button.ack"; everything else and afterwards the items display's handling.
    bool HandleEvent(SEvent& event) override;

    // One item per held alarm (its position as data); nothing while the data is stale or no
    // alarms are held.
    void FillItems() override;
    // Date and time, state word and text of the alarm at the element's position. Only what
    // differs is changed, so an unchanged row invalidates nothing.
    void UpdateItem(CElement* pElement, bool bRedraw) override;
    // Opens the alarm of the row in the alarm edit display (a child location).
    void ItemClicked(CElement* pItem, CElement* pPressed) override;

    // The state word of a state bit mask: "disabled", "suppressed", "active_acked",
    // "active_unacked", "inactive_acked" or "inactive_unacked" (the first that applies).
    static const char16_t* GetStateName(int32_t nState);

    // The held document (null before a first answer or after a clear).
    const GUI::CAlarms* GetAlarms() const { return m_pAlarms.get(); }
    const tstring& GetShownLocationName() const { return m_sShownName; }
    const tstring& GetShownLocationParameter() const { return m_sShownParameter; }

private:
    // The view's current page when it is an alarm page, else null.
    const GUI::CAlarmsPage* GetAlarmsPage() const;
    void Clear();
    void OnReset() override { Clear(); }
    void OnShow() override;
    // Polls and the acknowledge button.
    void OnTick() override;
    // Without held alarms the full request, with them the one against their cache id.
    bool RequestAlarms();
    // A repeated press orders nothing; one while an acknowledgement is out waits behind it.
    void AcknowledgeAll();
    // "button.ack" shows whether its order waits.
    void OnOrdersChanged() override;
    bool OnResponse(GUI::CWebRequestBase* pRequest) override;
    // bReleased: the answer ended the hold of an acknowledgement answered before it was sent.
    void OnAlarms(std::unique_ptr<GUI::CAlarms> pNew, bool bWasStale, bool bReleased);
    // An acknowledgement waits (queued or out), or was answered and no list read sent since came.
    bool IsAckWaiting() const;
    // The same for the dashboard's count.
    bool IsCountHeld() const;
    // The list and the count are read again when an acknowledgement was answered and no other
    // waits.
    void ReadAfterAcknowledging();
    // The count follows the dashboard at once.
    void OnDashboardChanged() override;
    void OnAcknowledgeAnswer(GUI::CWebRequestBase* pRequest);
    // "view.empty" with "noalarms" for an empty document, else the overlays hidden.
    void ShowListOverlay(bool bRedraw);
    // Text, visibility and state of "button.ack" from the dashboard, the right and its order.
    void UpdateAckButton(bool bRedraw);

    CDocumentFeed<GUI::CAlarms> m_alarmsFeed;
    GUI::CRequestSlot m_ackSlot;
    // An acknowledgement was answered: the count waits for the dashboard read m_nCountRead
    // (CAppViewHost::ReadDashboardAgain; 0 until it went out).
    bool m_bCountHeld = false;
    uint32_t m_nCountRead = 0;
    tstring m_sShownName;
    tstring m_sShownParameter;
    // The language the held alarms were asked in: their texts are in it.
    int32_t m_nShownLanguage = -1;
    std::unique_ptr<GUI::CAlarms> m_pAlarms;
};

} // namespace GUI2
