#pragma once
// The schedule of one kind of device request, kept by whoever sends it (the controller, a
// display): whether a request is out, whether the next one is due, and which answer is the
// current one. Touched by the user-interface thread only; no lock.
//
// A sequence is the identity of one request: every slot draws it from one process-wide counter,
// so no two requests out carry the same one, whichever slots sent them. Two slots of the same
// request id (the alarm list's and the alarm edit's acknowledgements) therefore never take each
// other's answer, and giving up a request by id and sequence gives up that request alone.
//
// Ticks are the 32-bit millisecond counter (core/FileTime.h). Every comparison is an unsigned
// 32-bit difference, so the wrap of the counter every 49.7 days changes nothing.

#include <cstdint>

namespace GUI
{

class CWebRequestBase;

class CRequestSlot
{
public:
    // nRequestId: the WEBREQUEST_ID_* of the requests sent for this slot. nPeriod 0: never due
    // by itself. nTimeout: what the owner passes when sending. Ticks, sequence, count and
    // pending start at zero (no request carries sequence 0).
    CRequestSlot(int32_t nRequestId, uint32_t nPeriod, int32_t nTimeout);

    // Not pending, a period, and at least the period since the last accepted answer. A slot
    // that never received counts from tick 0.
    bool IsDue() const;
    bool IsDue(uint32_t nNow) const;
    // At least nMs since the last accepted answer (or since tick 0).
    bool IsStale(uint32_t nMs) const;
    bool IsStale(uint32_t nMs, uint32_t nNow) const;

    void MarkSent();
    void MarkSent(uint32_t nNow);
    void MarkReceived();
    void MarkReceived(uint32_t nNow);

    // Marks the slot sent when bMarkSent, then draws and returns the new sequence: the next
    // value of the process-wide counter, never 0. The caller sends it as the request's user
    // data.
    int32_t NextSequence(bool bMarkSent = true);
    // The request out is given up (its display was left): the sequence moves on, so its answer
    // is refused should it still come, and the slot is no longer pending. The received tick
    // stays, so due and stale still count from the last answer taken.
    void GiveUp();

    // True only for an answer with this slot's id and its current sequence as user data; the
    // slot is then marked received. Anything else (null, another id, a late answer to an
    // earlier sequence) is refused and leaves the slot as it was.
    bool AcceptResponse(const CWebRequestBase* pRequest);

    int32_t GetId() const { return m_nRequestId; }
    uint32_t GetPeriod() const { return m_nPeriod; }
    int32_t GetTimeout() const { return m_nTimeout; }
    int32_t GetSequence() const { return m_nSequence; }
    // How many sequences this slot has drawn (sends and give-ups).
    uint32_t GetSequenceCount() const { return m_nSequenceCount; }
    bool IsPending() const { return m_bPending; }
    uint32_t GetLastSent() const { return m_nLastSent; }
    uint32_t GetLastReceived() const { return m_nLastReceived; }

private:
    int32_t m_nRequestId;
    uint32_t m_nPeriod;
    int32_t m_nTimeout;
    uint32_t m_nLastSent = 0;
    uint32_t m_nLastReceived = 0;
    int32_t m_nSequence = 0;
    uint32_t m_nSequenceCount = 0;
    bool m_bPending = false;
};

} // namespace GUI
