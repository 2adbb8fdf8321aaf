#pragma once
// ICMP echo ("ping") of an IPv4 host: whether a device answers before a request is sent to it.
// An unprivileged ICMP datagram socket is used when the system allows one, else a raw socket;
// when neither is permitted the host cannot be tested and counts as reachable.

#include <cstdint>

#include "platform/Event.h"

enum Platform_PingResult : int
{
    PLATFORM_PING_REPLY = 0,     // the host answered
    PLATFORM_PING_TIMEOUT,       // no answer within the time-out
    PLATFORM_PING_FAILED,        // the echo could not be sent (no route, ...)
    PLATFORM_PING_NOT_PERMITTED, // neither socket kind is allowed for this process
    PLATFORM_PING_CANCELLED,     // the cancel event was set
};

// One echo request without payload to the address (network byte order), waiting up to
// timeoutMs for the matching reply.
Platform_PingResult Platform_Ping(uint32_t ipv4, uint32_t timeoutMs, Platform_CEvent* cancel = nullptr);

// True when the host answered, and also when ICMP is not permitted (said once on standard
// error, since every request would otherwise be held back).
bool Platform_IsReachable(uint32_t ipv4, uint32_t timeoutMs, Platform_CEvent* cancel = nullptr);
