#pragma once
// The display server's own event times on the program's clock, for the window system: a press is
// timed from when the server saw it, not from when a busy loop thread read it.
//
// The server stamps its events with its clock's milliseconds, 32 bits wide (they wrap after 49.7
// days). Platform_CServerClock keeps the offset between that clock and ours (steady milliseconds,
// Platform_SteadyMs). An event is never read before the server stamped it, so read time minus
// stamp bounds the offset from above, and the smallest difference seen is the best bound (a
// server clock that went ahead is followed at once). A round trip (Calibrate) also bounds it from
// below: the server stamped its answer after the question was sent. An offset below that bound
// means the server's clock went back, and the offset is learned anew; a trip slowed by a busy
// machine only widens the bounds and changes nothing. A stamp is unwrapped to the value nearest
// to the one the offset expects at its reading, so the wrap of the 32-bit stamp needs no epoch.
//
// Platform_CServerTimeMatcher pairs the server's raw events with the input events translated from
// them, in the order the translation queues them, and hands each input its raw event's time when
// the loop handles it. Both belong to the window system's loop thread; neither locks.

#include <cstddef>
#include <cstdint>
#include <deque>

// Milliseconds of the program's monotonic clock.
int64_t Platform_SteadyMs();

class Platform_CServerClock
{
public:
    // How far the two clocks' millisecond readings may disagree at the same instant.
    static constexpr int64_t CLOCK_GRAIN_MS = 2;

    // An event stamped nServerMs was read at nReadMs: a bound of the offset, kept when it is the
    // tightest. The first one seen sets the offset.
    void Observe(uint32_t nServerMs, int64_t nReadMs);
    // A round trip sent at nSentMs and answered by nReadMs carried the server's stamp nServerMs:
    // an upper bound kept as Observe keeps it, and a lower one; an offset more than
    // CLOCK_GRAIN_MS below that is learned anew from the trip (the server's clock went back).
    void Calibrate(uint32_t nServerMs, int64_t nSentMs, int64_t nReadMs);
    bool IsKnown() const { return m_bKnown; }
    // When, on our clock, the server stamped nServerMs an event read at nReadMs; false while
    // nothing was learned.
    bool ToLocal(uint32_t nServerMs, int64_t nReadMs, int64_t& nLocalMs) const;

private:
    // The stamp as a 64-bit server time: the one nearest to what the offset expects at nReadMs.
    int64_t Unwrap(uint32_t nServerMs, int64_t nReadMs) const;

    bool m_bKnown = false;
    int64_t m_nOffset = 0; // our time = server time + m_nOffset
};

// Kinds of input, as the matcher tells them apart.
enum PLATFORM_INPUT_KIND : uint32_t
{
    PLATFORM_INPUT_POINTER = 1, // pointer motion and buttons
    PLATFORM_INPUT_KEY = 2,     // keys and the text they make
    PLATFORM_INPUT_TOUCH = 4,   // fingers
};

// What tells one queued input event from another: its type, its queue stamp and two of its
// fields (position, key, finger), as the window system chooses them.
struct Platform_SInputKey
{
    uint32_t nType = 0;
    uint32_t nStamp = 0;
    int64_t nFirst = 0;
    int64_t nSecond = 0;
    bool operator==(const Platform_SInputKey&) const = default;
};

class Platform_CServerTimeMatcher
{
public:
    // Inputs remembered at most; the oldest go first (inputs that were queued but never handled).
    static constexpr size_t MAX_PENDING = 1024;

    // A raw event of the server was read. Its translation is queued after it (the core events),
    // unless bTranslatedBefore: then it was queued just before it, and the inputs of nKinds
    // queued since the previous raw event are its own (the extension events). bHasTime: the event
    // carries the server's stamp nServerMs, read at nReadMs; without (an event with no time, or
    // one sent by another client), its inputs are timed otherwise.
    void OnRawEvent(bool bHasTime, uint32_t nServerMs, int64_t nReadMs, bool bTranslatedBefore, uint32_t nKinds);
    // An input event of one PLATFORM_INPUT_* kind was queued.
    void OnInputQueued(const Platform_SInputKey& key, uint32_t nKind);
    // The reading of the server's events ended: inputs queued from now on (by the program itself)
    // belong to no raw event.
    void OnReadEnd();
    // The loop handles the input: its raw event's stamp and when it was read. false when it has
    // none. Inputs queued before it that were never handled are dropped.
    bool Take(const Platform_SInputKey& key, uint32_t& nServerMs, int64_t& nReadMs);
    size_t PendingCount() const { return m_pending.size(); }

private:
    struct Pending
    {
        Platform_SInputKey key;
        uint32_t nKind = 0;
        bool bHasTime = false;
        uint32_t nServerMs = 0;
        int64_t nReadMs = 0;
    };
    std::deque<Pending> m_pending;
    // The raw event whose translation is being queued.
    bool m_bInRaw = false;
    bool m_bRawHasTime = false;
    uint32_t m_nRawServerMs = 0;
    int64_t m_nRawReadMs = 0;
    // How many of the newest pending inputs were queued since the last raw event.
    size_t m_nSinceRaw = 0;
};
