/*
 * Opens and drives the two sockets of one adapter. Create binds a broadcast socket to the
 * adapter's address on a kernel-chosen port, and a receive socket to the bind port on any address
 * with packet info turned on. SendDatagram names the adapter and the source address on each send.
 * ReceiveDatagram drops datagrams with another interface index, then decodes the envelope and
 * checks it against the endpoint's identity.
 */
#include "physcomm/Interface.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "physcomm/Envelope.h"

namespace
{
// Non-blocking, so an empty socket makes recvmsg fail with EAGAIN, which ReceiveDatagram reports
// as OK with nothing accepted.
int OpenUdp()
{
    return socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Tying to the device needs a privilege on older kernels; the interface check on every
// datagram (and the interface chosen on every send) keep the adapters apart without it.
void TryBindToDevice(int fd, const std::string& name)
{
    (void)setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.c_str(), socklen_t(name.size()));
}
} // namespace

PhysComm_SInterface::~PhysComm_SInterface()
{
    // Either socket may still be -1 when Create stopped part way; the unique_ptr in Create runs
    // this to close whatever was opened.
    if (m_broadcastSocket >= 0)
        close(m_broadcastSocket);
    if (m_receiveSocket >= 0)
        close(m_receiveSocket);
}

PhysComm_SInterface* PhysComm_SInterface::Create(const tstring& sAdapterName, uint32_t nIndex,
                                                 const Core_CIPAddress& address, uint16_t nBindPort,
                                                 uint16_t nPeerPort, const Core_CMACAddress& identity,
                                                 const Core_CMACAddress& adapterMac)
{
    std::unique_ptr<PhysComm_SInterface> p(new PhysComm_SInterface());
    p->m_address = address;
    p->m_sName = sAdapterName;
    p->m_nPeerPort = nPeerPort;
    p->m_identity = identity;
    p->m_adapterMac = adapterMac;
    p->m_nIndex = nIndex;
    const std::string name = sAdapterName.ToUTF8();
    const int on = 1;

    p->m_broadcastSocket = OpenUdp();
    if (p->m_broadcastSocket < 0 ||
        setsockopt(p->m_broadcastSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return nullptr;
    TryBindToDevice(p->m_broadcastSocket, name);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address.GetAddress();
    local.sin_port = 0;
    // Port 0 lets the kernel pick the source port, while the adapter's address fixes the source
    // IPv4 address of what this socket sends.
    if (bind(p->m_broadcastSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return nullptr;

    // Several endpoints (and several adapters) share the bind port: each socket keeps what
    // arrived on its own adapter.
    p->m_receiveSocket = OpenUdp();
    // IP_PKTINFO makes each received datagram carry the index of the interface it arrived on,
    // which ReceiveDatagram compares with m_nIndex.
    if (p->m_receiveSocket < 0 ||
        setsockopt(p->m_receiveSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        setsockopt(p->m_receiveSocket, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
        return nullptr;
    TryBindToDevice(p->m_receiveSocket, name);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(nBindPort);
    if (bind(p->m_receiveSocket, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
        return nullptr;
    return p.release();
}

bool PhysComm_SInterface::SendDatagram(const uint8_t* pDatagram, uint32_t nLength)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    to.sin_port = htons(m_nPeerPort);
    iovec iov{const_cast<uint8_t*>(pDatagram), nLength};
    // The outgoing adapter is named on every send, so the limited broadcast leaves here even
    // where the socket could not be tied to the device.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // The control buffer holds exactly one zeroed packet-info message, so the first header always
    // exists. ipi_ifindex picks the outgoing interface and ipi_spec_dst the source address.
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = int(m_nIndex);
    info.ipi_spec_dst.s_addr = m_address.GetAddress();
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    ssize_t n;
    do
        n = sendmsg(m_broadcastSocket, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    // A short count, or any error other than EINTR, gives false.
    return n == ssize_t(nLength);
}

PHYSCOMM_RESULT PhysComm_SInterface::ReceiveDatagram(uint8_t* pBuffer, uint32_t nBufferSize,
                                                     uint32_t& nPayload, Core_CMACAddress& sender,
                                                     Core_CIPAddress& source, bool& bAccepted)
{
    bAccepted = false;
    uint8_t datagram[PHYSCOMM_MAX_DATAGRAM];
    sockaddr_in from{};
    iovec iov{datagram, sizeof datagram};
    // Leaves room beyond the packet info for other control messages the kernel may add.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo)) + 64];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do
        n = recvmsg(m_receiveSocket, &msg, MSG_TRUNC);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? PHYSCOMM_RESULT_OK : PHYSCOMM_RESULT_PHYS_ERROR;
    if (size_t(n) > sizeof datagram || (msg.msg_flags & MSG_TRUNC))
        return PHYSCOMM_RESULT_OK;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
        {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            // The datagram came in on another adapter that shares the bind port.
            if (uint32_t(info.ipi_ifindex) != m_nIndex)
                return PHYSCOMM_RESULT_OK;
        }
    }
    // Set even when the datagram is then not accepted.
    source.SetAddress(from.sin_addr.s_addr);
    const uint32_t nLength = uint32_t(n);
    Core_CMACAddress destination;
    // Tried as a broadcast first, which is accepted unless it carries this endpoint's own
    // identity. An addressed envelope is accepted only when it is addressed to this identity.
    // Anything that decodes as neither stays unaccepted.
    if (PhysComm_DecodeBroadcast(datagram, nLength, pBuffer, nBufferSize, nPayload, sender))
        bAccepted = sender != m_identity;
    else if (PhysComm_DecodeAddressed(datagram, nLength, pBuffer, nBufferSize, nPayload, sender, destination))
        bAccepted = destination == m_identity;
    return PHYSCOMM_RESULT_OK;
}
