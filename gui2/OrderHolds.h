#pragma once
// What the orders of a display changed (a tag written, an alarm acknowledged), held in the look
// of a waiting order after the order's answer until a read sent after that answer brings it. A
// read out when the answer came (already on the wire, or waiting in the request queue) may bring
// the value from before the order; shown as current, it would tell the operator that his order
// failed. One per kind of document a display reads for what its orders change.
//
// Keys are the orders' (SOrderSpec::m_sKey). A read is named by the sequence it was sent with
// (gui/model/RequestSlot.h); only equality is tested. A read answered without the document (a
// failure) releases nothing: the next good answer of a read sent after the order does. The holds
// go with the display's data (a reset, another location). User-interface thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/TString.h"

namespace GUI2
{

class COrderHolds
{
public:
    // The order of the key was answered (whatever the outcome, a lost answer too): the key is
    // held until a read sent from now on is answered. A key held already waits anew.
    void Hold(const tstring& sKey);
    // A read went out with nSequence: every held key waits for its answer (a later read
    // supersedes it, as the slot then refuses its answer).
    void ReadSent(int32_t nSequence);
    // The good answer of the read sent with nSequence was taken: the keys that waited for it are
    // released. True when any was.
    bool ReadAnswered(int32_t nSequence);
    // The key is held.
    bool IsHeld(const tstring& sKey) const;
    // A key was answered and no read went out since, and its order no longer waits (isWaiting
    // says whether one of that key is queued or out): the display reads again now. A key whose
    // next order waits is read after that one's answer, so a run of orders is read once.
    bool WantsRead(const std::function<bool(const tstring&)>& isWaiting) const;
    bool IsEmpty() const { return m_holds.empty(); }
    void Clear() { m_holds.clear(); }

private:
    struct SHold
    {
        tstring m_sKey;
        // The read it waits for; 0 while none went out since the answer.
        int32_t m_nSequence = 0;
    };
    std::vector<SHold> m_holds;
};

} // namespace GUI2
