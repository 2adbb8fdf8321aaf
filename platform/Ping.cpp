/*
 * Sends one ICMP echo request and waits for the matching reply. A datagram ICMP socket is tried
 * first and a raw one second. The socket is connected to the target, and the eight-byte echo
 * header carries the process id and a number from a process-wide sequence counter. A poll loop
 * watches the socket, and the cancel event's descriptor when one is given, until one deadline.
 * Platform_IsReachable turns the result into a yes or no and treats a process that may open
 * neither socket as reaching every host.
 */
#include "platform/Ping.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/LastError.h"
#include "platform/Poll.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Shared by all threads: each request takes the next number, so concurrent pings from one process
// tell their replies apart; it wraps after 65535.
std::atomic<uint16_t> g_sequence{0};
// Set by the first not-permitted result, so the notice on standard error appears once per process.
std::atomic<bool> g_notPermittedSaid{false};

// The Internet checksum: big-endian 16-bit words are summed, an odd last byte is padded with a
// zero low byte, carries are folded back into the low 16 bits, and the sum is inverted. Example:
// words 0x0800 and 0x1234 sum to 0x1A34 and give 0xE5CB.
uint16_t Checksum(const uint8_t* data, size_t len)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (len & 1)
        sum += static_cast<uint32_t>(data[len - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Errors meaning this socket kind is refused to the process, as opposed to a passing failure.
bool Denied(int e)
{
    return e == EACCES || e == EPERM || e == EPROTONOSUPPORT || e == ESOCKTNOSUPPORT;
}

} // namespace

Platform_PingResult Platform_Ping(uint32_t ipv4, uint32_t timeoutMs, Platform_CEvent* cancel)
{
    // Records which socket kind is open; replies are parsed differently for each.
    bool raw = false;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
    {
        const int first = errno;
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0)
        {
            Platform_SetLastErrorFromErrno();
            // NOT_PERMITTED only when both attempts were refused for lack of permission or
            // support; any other errno from either attempt is a plain failure. The last error
            // comes from the raw attempt.
            return Denied(first) && Denied(errno) ? PLATFORM_PING_NOT_PERMITTED : PLATFORM_PING_FAILED;
        }
        raw = true;
    }

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ipv4;
    // Connecting limits what the socket receives to the pinged host.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
    {
        Platform_SetLastErrorFromErrno();
        close(fd);
        return PLATFORM_PING_FAILED;
    }

    // The low 16 bits of the process id. A raw socket sees every echo reply reaching the host, and
    // this id marks the ones meant for this process.
    const uint16_t id = static_cast<uint16_t>(getpid() & 0xFFFF);
    // fetch_add returns the previous count, so the first request of the process carries 1.
    const uint16_t seq = static_cast<uint16_t>(g_sequence.fetch_add(1) + 1);
    uint8_t packet[8] = {ICMP_ECHO,
                         0,
                         0,
                         0,
                         static_cast<uint8_t>(id >> 8),
                         static_cast<uint8_t>(id),
                         static_cast<uint8_t>(seq >> 8),
                         static_cast<uint8_t>(seq)};
    const uint16_t sum = Checksum(packet, sizeof packet); // the kernel redoes it for datagram sockets
    // The checksum is taken while bytes 2 and 3 are still zero, as the algorithm requires, and
    // stored high byte first.
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum);
    if (send(fd, packet, sizeof packet, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof packet))
    {
        Platform_SetLastErrorFromErrno();
        close(fd);
        return PLATFORM_PING_FAILED;
    }

    // One deadline for the whole wait: non-matching replies and EINTR restarts do not extend it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Platform_PingResult result = PLATFORM_PING_TIMEOUT;
    for (;;)
    {
        const int wait = Platform_PollWaitMs(false, deadline);
        if (wait == 0)
            break;
        // Without a cancel event only the first entry is polled, so the -1 descriptor is never
        // passed to poll.
        pollfd fds[2] = {{fd, POLLIN, 0}, {cancel ? cancel->GetFd() : -1, POLLIN, 0}};
        const int n = poll(fds, cancel ? 2 : 1, wait);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            Platform_SetLastErrorFromErrno();
            result = PLATFORM_PING_FAILED;
            break;
        }
        // Cancel counts only when TryTake succeeds; otherwise the loop goes on to check the
        // socket.
        if (cancel && (fds[1].revents & POLLIN) && cancel->TryTake())
        {
            result = PLATFORM_PING_CANCELLED;
            break;
        }
        // POLLERR is accepted as well, so that recv below picks up a queued ICMP error instead of
        // it being ignored.
        if (!(fds[0].revents & (POLLIN | POLLERR)))
            continue;
        uint8_t reply[1500];
        // MSG_DONTWAIT keeps a readiness that turns out empty from blocking past the deadline.
        const ssize_t got = recv(fd, reply, sizeof reply, MSG_DONTWAIT);
        if (got < 0)
        {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            // An ICMP error for our echo (host or net unreachable) arrives as a socket error.
            Platform_SetLastErrorFromErrno();
            result = PLATFORM_PING_FAILED;
            break;
        }
        size_t offset = 0;
        if (raw)
        {
            if (got < 20)
                continue;
            // The IHL field counts 32-bit words: a value of 5 means a 20-byte header, so the ICMP
            // message starts at reply[20].
            offset = static_cast<size_t>(reply[0] & 0x0F) * 4; // the raw socket also hands over the IP header
        }
        // Too short to hold an echo header after the offset: ignored, and the wait goes on.
        if (static_cast<size_t>(got) < offset + 8)
            continue;
        const uint8_t* icmp = reply + offset;
        const uint16_t replySeq = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
        const uint16_t replyId = static_cast<uint16_t>(icmp[4] << 8 | icmp[5]);
        // A datagram socket rewrites the id to its own, so only a raw socket checks it.
        if (icmp[0] == ICMP_ECHOREPLY && replySeq == seq && (!raw || replyId == id))
        {
            result = PLATFORM_PING_REPLY;
            break;
        }
    }
    close(fd);
    return result;
}

bool Platform_IsReachable(uint32_t ipv4, uint32_t timeoutMs, Platform_CEvent* cancel)
{
    // A time-out, a cancel and a failure all give false below; only a reply or the not-permitted
    // case give true.
    const Platform_PingResult r = Platform_Ping(ipv4, timeoutMs, cancel);
    if (r == PLATFORM_PING_NOT_PERMITTED)
    {
        if (!g_notPermittedSaid.exchange(true))
            std::fprintf(stderr,
                         "ICMP echo is not permitted for this process; devices are assumed to answer\n");
        return true;
    }
    return r == PLATFORM_PING_REPLY;
}
