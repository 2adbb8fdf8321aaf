// One side of the discovery test, run inside a network namespace by the test:
//   slave <application> <device name>   answers discovery until standard input closes
//   responder <adapter> <application> <device name>
//                                       the same through the device responder, reporting the
//                                       address messages it gets
//   master <milliseconds> [<IPv4>]      sends one ident request and reports what answered; with
//                                       an address, sends it to every device found
//   spoof <adapter> <own IPv4> <claimed IPv4>
//                                       answers each ident request twice: honestly, and with an
//                                       identity that claims another host's address
// Lines on standard output tell the test what happened; "ready" once a side listens. The
// device simulator's discovery test runs the master too.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fccomm/DeviceResponder.h"
#include "fccomm/FCComm.h"
#include "fccomm/Identity.h"
#include "physcomm/Envelope.h"
#include "physcomm/Messages.h"
#include "physcomm/PhysComm.h"

namespace
{
// Renders a MAC address as UTF-8 text through its ToString with a null second argument. The master
// uses this text as a device's key in its "device", "address", "sent" and "call" lines, so the
// test can join those lines on one identity.
std::string Hex(const Core_CMACAddress& mac)
{
    tstring s;
    mac.ToString(s, nullptr);
    return s.ToUTF8();
}

std::string Text(const Core_CIPAddress& ip)
{
    tstring s;
    ip.ToString(s);
    return s.ToUTF8();
}

// Blocks until standard input reaches end of file or a read fails. Any bytes the test writes are
// read and dropped, so only closing the pipe ends a slave or a responder.
void WaitForStdinClosed()
{
    char buf[64];
    while (read(0, buf, sizeof buf) > 0)
    {
    }
}

// Starts the physical layer before FCComm, then creates the slave and sets its identity texts.
// Because the calls are chained with ||, the first failure skips the rest and prints "error
// slave". "stopped" is printed only after both layers have stopped. The test waits for that line
// before it runs the master again and expects the stopped device to be gone.
int RunSlave(const char* application, const char* deviceName)
{
    FCCOMM_HANDLE hSlave = 0;
    if (PhysComm_Start() != PHYSCOMM_RESULT_OK || FCComm_Start() != FCCOMM_RESULT_OK ||
        FCComm_CreateSlaveInterface(&hSlave) != FCCOMM_RESULT_OK ||
        FCComm_SlaveSetApplication(hSlave, tstring(application)) != FCCOMM_RESULT_OK ||
        FCComm_SlaveSetDeviceName(hSlave, tstring(deviceName)) != FCCOMM_RESULT_OK)
    {
        printf("error slave\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    WaitForStdinClosed();
    FCComm_Stop();
    PhysComm_Stop();
    printf("stopped\n");
    return 0;
}

void OnAddress(const Core_CIPAddress& address, void*)
{
    printf("address %s\n", Text(address).c_str());
}

// The identity carries only the application and the device name; its other slots keep their
// defaults. The responder listens on the one named adapter, and a null result from Start counts as
// failure. reset() destroys the responder before "stopped" is printed, so the line means it no
// longer answers.
int RunResponder(const char* adapter, const char* application, const char* deviceName)
{
    FCComm_CIdentity identity;
    identity.SetApplication(tstring(application));
    identity.SetDeviceName(tstring(deviceName));
    std::unique_ptr<FCComm_CDeviceResponder> responder(
        FCComm_CDeviceResponder::Start({adapter}, identity, OnAddress, nullptr));
    if (!responder)
    {
        printf("error responder\n");
        return 1;
    }
    printf("ready\n");
    WaitForStdinClosed();
    responder.reset();
    printf("stopped\n");
    return 0;
}

// Shared between the discovery callback and RunMaster; the mutex guards both the start time and
// the list of calls.
struct Observed
{
    std::mutex mutex;
    std::chrono::steady_clock::time_point start;
    std::vector<std::pair<FCCOMM_DEVICEID, long>> calls;
};

// Records each discovery callback as the device id and the whole milliseconds since the start. For
// example, a callback 260 ms after the request records 260.
void OnDevice(FCCOMM_DEVICEID nId, void* pContext)
{
    Observed* o = static_cast<Observed*>(pContext);
    std::lock_guard<std::mutex> lock(o->mutex);
    o->calls.emplace_back(nId, long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - o->start)
                                        .count()));
}

int RunMaster(int nMs, const char* sendAddress)
{
    FCCOMM_HANDLE hMaster = 0;
    Observed observed;
    if (PhysComm_Start() != PHYSCOMM_RESULT_OK || FCComm_Start() != FCCOMM_RESULT_OK ||
        FCComm_CreateMasterInterface(&hMaster) != FCCOMM_RESULT_OK ||
        FCComm_SetDiscoveryHandler(hMaster, OnDevice, &observed) != FCCOMM_RESULT_OK)
    {
        printf("error master\n");
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(observed.mutex);
        observed.start = std::chrono::steady_clock::now();
    }
    if (FCComm_StartDiscovery(hMaster) != FCCOMM_RESULT_OK)
        printf("error request\n");
    // The whole window is slept away; discovery and its callbacks run meanwhile without this
    // thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(nMs));
    std::vector<FCCOMM_DEVICEID> ids;
    // The device list is read once, at the end of the window, so it holds what is known at that
    // moment.
    FCComm_GetDeviceList(hMaster, ids);
    std::map<FCCOMM_DEVICEID, std::string> names;
    for (FCCOMM_DEVICEID nId : ids)
    {
        tagFCCOMM_DEVICEINFO info;
        if (FCComm_GetDevice(hMaster, nId, info) != FCCOMM_RESULT_OK)
            continue;
        // Stores each listed id's identity text, so the later "sent" and "call" lines carry the
        // same key as that device's "device" line.
        names[nId] = Hex(info.m_identity);
        printf("device %s type=%s app=%s name=%s\n", Hex(info.m_identity).c_str(), info.m_sType.ToUTF8().c_str(),
               info.m_sApplication.ToUTF8().c_str(), info.m_sDeviceName.ToUTF8().c_str());
        for (const auto& address : info.m_addresses)
            printf("address %s %s %s\n", Hex(info.m_identity).c_str(), Hex(address.first).c_str(),
                   Text(address.second).c_str());
    }
    Core_CIPAddress address;
    // An address is sent only when the argument parses. Each listed device then gets one send, and
    // its result name is printed on a "sent" line.
    if (sendAddress && address.ParseA(sendAddress) == CORE_RESULT_OK)
        for (FCCOMM_DEVICEID nId : ids)
            printf("sent %s %s\n", names[nId].c_str(),
                   FCComm_GetResultNameA(FCComm_SendAddress(hMaster, nId, address)));
    // Stopping first ends the callbacks, so the list below is complete.
    FCComm_Stop();
    PhysComm_Stop();
    // Printed after both stops, which end the callbacks, so no lock is taken here.
    for (const auto& call : observed.calls)
        printf("call %s %ld\n", names[call.first].c_str(), call.second);
    printf("done\n");
    return 0;
}

// Works on a plain UDP socket with the physical layer's encoders rather than the FCComm stack, so
// it can put any address into an ident answer.
int RunSpoof(const char* adapter, const char* ownIp, const char* claimedIp)
{
    Core_CIPAddress own, claimed;
    if (own.ParseA(ownIp) != CORE_RESULT_OK || claimed.ParseA(claimedIp) != CORE_RESULT_OK)
        return 2;
    // SO_BROADCAST lets the socket send to 255.255.255.255. SO_REUSEADDR lets it share the slave
    // port.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Without a route the limited broadcast needs its adapter named.
    setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, adapter, socklen_t(strlen(adapter)));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Bound to the slave port on every local address, so the master's broadcast ident requests
    // reach it.
    local.sin_port = htons(PHYSCOMM_SLAVE_PORT);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
    {
        printf("error bind\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    // Two identities that differ only in their last byte, so the master sees the forged and the
    // honest answer as two devices.
    const uint8_t forgedId[6] = {2, 0x66, 0, 0, 0, 1}, honestId[6] = {2, 0x66, 0, 0, 0, 2};
    for (;;)
    {
        // Waits on standard input and the socket at once, with no timeout.
        pollfd fds[2] = {{0, POLLIN, 0}, {fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            return 1;
        // Any readiness on standard input reads one byte. End of file or an error ends the process
        // with 0; a data byte is ignored.
        if (fds[0].revents)
        {
            char c;
            if (read(0, &c, 1) <= 0)
                return 0;
        }
        if (!(fds[1].revents & POLLIN))
            continue;
        uint8_t datagram[PHYSCOMM_MAX_DATAGRAM];
        const ssize_t n = recv(fd, datagram, sizeof datagram, 0);
        uint8_t payload[PHYSCOMM_MAX_DATAGRAM];
        uint32_t nPayload = 0;
        Core_CMACAddress requester;
        // Drops any datagram that does not decode as a broadcast or that carries no ident request.
        // requester is the MAC address the envelope gives for the sender, and both answers are
        // addressed back to it.
        if (n <= 0 ||
            !PhysComm_DecodeBroadcast(datagram, uint32_t(n), payload, sizeof payload, nPayload, requester) ||
            !PhysComm_IsIdentRequest(payload, nPayload))
            continue;
        // The forged answer goes first, with the claimed address (device A's in the test) under
        // forgedId. The honest answer follows with the host's own address under honestId.
        for (int honest = 0; honest < 2; ++honest)
        {
            FCComm_CIdentity identity;
            identity.SetApplication(honest ? u"honest" : u"forged");
            uint8_t ident[PHYSCOMM_MAX_DATAGRAM], envelope[PHYSCOMM_MAX_DATAGRAM];
            uint32_t nIdent = 0, nEnvelope = 0;
            const Core_CMACAddress me(honest ? honestId : forgedId);
            PhysComm_EncodeIdent(ident, sizeof ident, nIdent, requester, me, honest ? own : claimed,
                                 identity.GetData(), identity.GetSize());
            // Wraps the ident in an envelope from this identity to the requester; the return
            // values are not checked.
            PhysComm_EncodeAddressed(envelope, sizeof envelope, nEnvelope, ident, nIdent, me, requester);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            // The answer is broadcast to the master port, and SO_BINDTODEVICE decides which
            // adapter it leaves by.
            to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
            to.sin_port = htons(PHYSCOMM_MASTER_PORT);
            sendto(fd, envelope, nEnvelope, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Line buffering makes each report line reach the test as soon as it is printed, even through
    // a pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Each role needs an exact argument count; any other call prints the usage and exits with 2.
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "slave" && argc == 4)
        return RunSlave(argv[2], argv[3]);
    if (role == "master" && (argc == 3 || argc == 4))
        return RunMaster(std::atoi(argv[2]), argc == 4 ? argv[3] : nullptr);
    if (role == "responder" && argc == 5)
        return RunResponder(argv[2], argv[3], argv[4]);
    if (role == "spoof" && argc == 5)
        return RunSpoof(argv[2], argv[3], argv[4]);
    fprintf(stderr,
            "usage: %s slave <application> <name> | master <ms> [<ip>] | responder <adapter> <application> "
            "<name> | spoof <adapter> <own ip> <claimed ip>\n",
            argv[0]);
    return 2;
}
