#pragma once
// The alarm edit display (class="alarmeditdisplay"): one alarm of the device with its state,
// time stamp, text and description, which the operator can acknowledge alone. The alarms
// display opens it as a child location whose name holds the alarm id and the date-time format
// of the alarm page (MakeLocationName).
//
// The display asks for its alarm every two seconds while it is visible. A successful answer
// (HTTP status 200) replaces the alarm shown with the alarm of the location's id, taken from
// whatever list the answer holds (a device may ignore the id filter and answer all its alarms);
// a failed or unparsable answer shows the error over the description and keeps what is shown.
// Until the first answer the description's place says that the alarm is loading.
// An answer without the alarm means it left the device's list (acknowledged and gone): the
// operator is told so and the display goes back.
// "alarm.acknowledge" (also Enter, through the theme's action) asks the controller for the
// right when it runs, whatever the button looked like, and acknowledges only an alarm that is
// not acknowledged yet. From the press until a read sent after the acknowledgement's answer is
// answered (it is sent at the answer, whatever its outcome), the button stays pressed and an
// answer of a read sent earlier leaves the alarm as shown: it may be the alarm from before.
// No request exists for suppressing or releasing an alarm: the commands
// "alarm.suppress" and "alarm.unsuppress" are taken and do nothing. The held alarm is owned.
// User-interface thread only.

#include <cstdint>
#include <memory>

#include "core/TString.h"
#include "gui/model/Alarms.h"
#include "gui/model/RequestSlot.h"
#include "gui2/Display.h"
#include "gui2/DocumentFeed.h"

namespace GUI2
{

// Poll period and time-outs of the display's requests, in milliseconds.
inline constexpr uint32_t GUI2_ALARMEDIT_POLL_MS = 2000;
inline constexpr int32_t GUI2_ALARMEDIT_TIMEOUT_MS = 10000;

// What an alarm edit location names.
struct SAlarmEditLocation
{
    int32_t m_nId = 0;
    tstring m_sDateTimeFormat;
};

class CAlarmEditDisplay : public CDisplay
{
public:
    explicit CAlarmEditDisplay(CAppViewHost* pHost);
    ~CAlarmEditDisplay() override;

    // The display's commands; the rest as a display.
    bool HandleEvent(SEvent& event) override;

    // The id in decimal, then "&" and the format when the format is not empty.
    static tstring MakeLocationName(int32_t nId, const tstring& sDateTimeFormat);
    // The text before the first "&" is the id (a whole decimal number, else false and the
    // location untouched); the text after it the format (empty without "&").
    static bool ParseLocationName(const tstring& sName, SAlarmEditLocation& location);

    // The alarm shown, or null.
    const GUI::CAlarm* GetAlarm() const;

private:
    void OnShow() override;
    void OnTick() override;
    void Clear();
    void OnReset() override { Clear(); }
    bool CurrentLocation(SAlarmEditLocation& location) const;
    // False when nothing went out (an invalid location, a queue that refused it).
    bool SendAlarmRequest();
    bool OnResponse(GUI::CWebRequestBase* pRequest) override;
    // An answer for sLocation held no alarm: told and gone back from, while it is shown.
    void OnAlarmGone(const tstring& sLocation);
    // A failure is told under sTitle (the alarm it was for).
    void OnAcknowledgeAnswer(GUI::CWebRequestBase* pRequest, const tstring& sTitle);
    // A repeated press orders nothing; one while an acknowledgement is out waits behind it.
    void Acknowledge();
    // The order name of acknowledging the alarm.
    static tstring OrderOf(int32_t nAlarmId);
    // "alarm.acknowledge" shows whether its order waits.
    void OnOrdersChanged() override;
    // An acknowledgement of the alarm waits (queued or out), or was answered and no read sent
    // since came.
    bool IsAckWaiting(int32_t nAlarmId) const;
    // The alarm is read again when an acknowledgement was answered and no other of it waits.
    void ReadAfterAcknowledging();
    void ShowDescription();
    void UpdateTexts(bool bRedraw);
    // The alarm is held, the user may acknowledge and it is not acknowledged yet.
    bool MayAcknowledge() const;

    CDocumentFeed<GUI::CAlarms> m_alarmFeed;
    GUI::CRequestSlot m_ackSlot;
    // Kept for the failure report of a suppress request; none is ever sent (see above).
    GUI::CRequestSlot m_suppressSlot;
    std::unique_ptr<GUI::CAlarms> m_pAlarm;
    tstring m_sShownLocation;
};

} // namespace GUI2
