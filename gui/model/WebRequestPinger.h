#pragma once
// Whether a device answers ICMP echo before a request is sent to it. The request worker asks
// through this interface so that tests can stand in for the network; the system's pinger
// (platform/Ping.h) is the default. A pinger may be asked from the worker thread only, one
// question at a time, and must return within its time-out or as soon as the cancel event is set.

#include <cstdint>

#include "core/NetAddress.h"
#include "platform/Event.h"

namespace GUI
{

// The round-trip answer of a host that did not answer (the largest 32-bit integer).
inline constexpr uint32_t WEBREQUEST_PING_NO_ANSWER = 2147483647u;

class CWebRequestPinger
{
public:
    virtual ~CWebRequestPinger() = default;
    // Round-trip milliseconds, or WEBREQUEST_PING_NO_ANSWER when the host did not answer within
    // nTimeoutMs or pCancel (may be null) was set first.
    virtual uint32_t Ping(const Core_CIPAddress& address, uint32_t nTimeoutMs, Platform_CEvent* pCancel) = 0;
};

// ICMP echo without payload. Where the system permits no ICMP socket every host counts as
// answering (round trip 0), and that is said once per process: holding every request back would
// make the program useless there. The object lives for the whole process.
CWebRequestPinger* GetSystemPinger();

} // namespace GUI
