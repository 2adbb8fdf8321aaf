#pragma once
// Unix-domain stream sockets between programs of the same user: a private runtime folder to
// keep them in, listening, connecting and exchanging bytes with time-outs, and the check of
// who is on the other end.

#include <cstddef>
#include <cstdint>
#include <string>

enum LOCALSOCKET_STATUS : int
{
    LOCALSOCKET_OK = 0,
    LOCALSOCKET_REFUSED = 1, // nobody listens at the path (a stale socket) or it does not exist
    LOCALSOCKET_TIMEOUT = 2,
    LOCALSOCKET_CLOSED = 3, // the peer closed before all bytes were exchanged
    LOCALSOCKET_ERROR = 4,
};

// The folder for this user's sockets, created when missing: "$XDG_RUNTIME_DIR/tarvo-gui" when
// that variable holds an absolute path, else "/tmp/tarvo-gui-<uid>". It must be a real folder
// (not a link) owned by this user with no access for others; a folder of ours with a looser
// mode is tightened, anything else is refused (false).
bool LocalSocket_GetPrivateRuntimeDir(std::string& dir);

// Longest socket path the system takes.
size_t LocalSocket_MaxPathLength();

// Listens at path (non-blocking, close-on-exec). The socket is bound under a temporary name and
// renamed into place only once it listens, so that nobody ever finds a path that refuses.
int LocalSocket_Listen(const std::string& path, int& fd);

// Connects to path within timeoutMs (a full backlog is retried until then).
int LocalSocket_Connect(const std::string& path, int timeoutMs, int& fd);

// Accepts one pending connection of a non-blocking listener; LOCALSOCKET_TIMEOUT when none is
// pending. The new socket is non-blocking and close-on-exec.
int LocalSocket_Accept(int listenFd, int& fd);

// The process and user id of the peer as the kernel recorded them at connect time.
bool LocalSocket_GetPeerCredentials(int fd, uint32_t& pid, uint32_t& uid);

// Whether a peer may talk to us: the same user, or the superuser.
bool LocalSocket_IsPeerAllowed(uint32_t peerUid, uint32_t ownUid);

// Sends or receives exactly size bytes within timeoutMs in all.
int LocalSocket_SendAll(int fd, const void* data, size_t size, int timeoutMs);
int LocalSocket_RecvAll(int fd, void* data, size_t size, int timeoutMs);

// Reads what is available without waiting: the byte count, 0 when the peer closed, -1 when
// nothing is pending (or on error, with errno set).
long LocalSocket_RecvSome(int fd, void* data, size_t size);
