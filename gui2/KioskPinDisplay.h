#pragma once
// The kiosk PIN display (class="kioskpindisplay"): asks for the PIN that ends kiosk mode. The
// typed PIN is compared with the setting "kioskpin" exactly as stored (case counts), in a time
// that does not depend on where the texts differ; a match ends kiosk mode, cancel keeps it on.
//
// Guessing is slowed down: a wrong PIN is answered ("Invalid PIN-code.") only after a delay
// that doubles with every failure in a row (1 s, 2 s, 4 s ... at most 30 s), and a right PIN
// resets the count. The field is emptied at every answer, so the next PIN is never typed behind
// the last one. While a delay runs, accept presses are not compared at all, and "kiosk.wait"
// shows the whole seconds left, counting down with the ticks (hidden when no delay runs).
// Nothing ever waits: the delay is measured on the controller's clock and the answer comes from
// the first tick after it is over. The count lives as long as the display (the element tree),
// so leaving and reopening the display does not reset it. The PIN is never logged or shown.
// User-interface thread only.

#include <cstdint>

#include "core/TString.h"
#include "gui2/Display.h"

namespace GUI2
{

// The first refusal delay and the longest one, in milliseconds.
inline constexpr uint32_t GUI2_KIOSKPIN_FIRST_DELAY_MS = 1000;
inline constexpr uint32_t GUI2_KIOSKPIN_MAX_DELAY_MS = 30000;

class CKioskPinDisplay : public CDisplay
{
public:
    explicit CKioskPinDisplay(CAppViewHost* pHost);
    ~CKioskPinDisplay() override;

    // Accept and cancel; the rest as a display.
    bool HandleEvent(SEvent& event) override;

    // Wrong PINs since the last right one.
    uint32_t GetFailuresInRow() const { return m_nFailures; }
    // A refusal delay runs at the controller's current time.
    bool IsDelayRunning() const;
    // Whole seconds (rounded up) until the running delay is over; 0 when none runs.
    uint32_t GetRemainingSeconds() const;
    // The delay before the answer to the nFailures-th wrong PIN in a row (0 for none).
    static uint32_t GetRefusalDelay(uint32_t nFailures);
    // Equal texts, compared over the whole length of both whatever their contents (their
    // lengths are not hidden).
    static bool PinMatches(const tstring& sTyped, const tstring& sPin);

private:
    void Show();
    void OnShow() override { Show(); }
    void Accept();
    void Cancel();
    void AnswerWhenDue();
    // The tick answers a refused PIN when its delay is over.
    void OnTick() override { AnswerWhenDue(); }
    // Shows the seconds left in "kiosk.wait", or hides it; repaints only on a change.
    void ShowWait();

    uint32_t m_nFailures = 0;
    uint32_t m_nDelayStart = 0;
    uint32_t m_nDelay = 0;
    // A refusal waits for its delay to be answered.
    bool m_bRefusalPending = false;
    // The seconds "kiosk.wait" shows (0: hidden; UINT32_MAX: not yet set).
    uint32_t m_nShownSeconds = UINT32_MAX;
};

} // namespace GUI2
