/*
 * Implements running-application windows over Unix-domain sockets: each window of this process
 * owns a listening socket plus a record file beside it, both named from a hash of the application
 * name, the process id and a per-process sequence number. One process-wide state, guarded by a
 * mutex, holds the windows, their listening sockets, half-read connections and a single epoll set
 * that watches all of them. Finders scan the runtime folder, parse socket names, probe each socket
 * and read its record. Senders connect, write a header and data, and wait for an eight-byte
 * answer. Servicing accepts and collects commands under the lock, then runs callbacks outside it
 * and answers each connection.
 */
#include "core/RunningApp.h"

#include "core/FileFunc.h"
#include "core/StrFunc.h"
#include "platform/LocalSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/epoll.h>
#include <unistd.h>

// A local window carries its listening socket, callback, name, title and data word, while one
// found in another process has only base, pid and seq filled in.
class Core_CRunningAppWindow
{
public:
    std::string base; // socket and record paths without their extension
    uint32_t pid = 0;
    uint64_t seq = 0;

    // Only for windows of this process; listenFd is -1 once it is destroyed (or the process
    // forked), so a command already taken in is no longer handed to its callback.
    int listenFd = -1;
    Core_RunningAppCallback callback = nullptr;
    std::u16string name;
    std::u16string title;
    uint32_t data = 0;

    std::string SocketPath() const { return base + ".sock"; }
    std::string RecordPath() const { return base + ".info"; }
};

namespace
{

// Four-byte markers that open a request, an answer and a record file; a mismatch makes the reader
// reject the bytes.
constexpr char kRequestMagic[4] = {'T', 'R', 'A', 'Q'};
constexpr char kAnswerMagic[4] = {'T', 'R', 'A', 'A'};
constexpr char kRecordMagic[4] = {'T', 'R', 'I', '1'};
// Request header: marker, command and data byte count, four bytes each.
constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxName = 1024;
constexpr size_t kMaxTitle = 4096;
// At most this many connections wait for their command at once, and each gets kConnectionLifeMs
// milliseconds to deliver it.
constexpr size_t kMaxPendingConnections = 32;
constexpr int64_t kConnectionLifeMs = 10000;
constexpr int kAnswerTimeoutMs = 1000;

// Steady clock, so deadlines and connection ages are unaffected by changes to wall-clock time.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Little-endian, low byte first: 0x01020304 becomes the bytes 04 03 02 01.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const uint8_t* p)
{
    // The top byte is widened to unsigned before shifting, because p[3] << 24 on a promoted int
    // would reach the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b)
{
    return Core_StrEqualN(a.data(), a.size(), b.data(), b.size(), false) == CORE_RESULT_OK;
}

// File names carry a hash of the name (folded), never the name itself.
std::string NameKey(const std::u16string& name)
{
    // Each unit is lowered for ASCII letters, then fed to the hash one byte at a time, low byte
    // first, so names differing only in ASCII case get the same key. Different names can still
    // collide, which is why finders compare the stored name as well.
    uint64_t h = 1469598103934665603ull;
    for (char16_t c : name)
    {
        c = Core_ToLowerAscii(c);
        h = (h ^ (c & 0xFF)) * 1099511628211ull;
        h = (h ^ (c >> 8)) * 1099511628211ull;
    }
    char buf[17];
    // Sixteen zero-padded hex digits plus the terminator exactly fill buf.
    snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// A connection accepted for a window whose command is not yet complete; started is its accept time
// in NowMs milliseconds.
struct Connection
{
    int fd = -1;
    Core_HRUNNINGAPP window;
    std::vector<uint8_t> buffer;
    int64_t started = 0;
};

struct State
{
    std::mutex lock;
    std::recursive_mutex serviceLock; // a callback may service again
    // Process id that set up the sockets: 0 before first use, and a different value after fork.
    pid_t owner = 0;
    int epollFd = -1;
    uint64_t nextSeq = 0;
    std::vector<Core_HRUNNINGAPP> windows;
    // Both maps are keyed by descriptor, which is also what epoll reports in data.fd, so one epoll
    // set serves listeners and connections alike.
    std::map<int, Core_HRUNNINGAPP> listeners;
    std::map<int, Connection> connections;
};

State& TheState()
{
    static State* s = new State; // lives to the very end: callers may run during exit
    return *s;
}

// Called with the state lock held. A child process after fork shares the parent's sockets
// and polling set; it lets go of them without touching the parent's files.
void AdoptProcess(State& s)
{
    if (s.owner == getpid())
        return;
    if (s.owner != 0)
    {
        if (s.epollFd >= 0)
            close(s.epollFd);
        for (auto& [fd, w] : s.listeners)
        {
            close(fd);
            w->listenFd = -1;
        }
        for (auto& [fd, c] : s.connections)
            close(fd);
        s.listeners.clear();
        s.connections.clear();
        s.windows.clear();
    }
    // The child gets a fresh epoll set on demand from EnsureEpoll instead of sharing the parent's.
    s.epollFd = -1;
    s.owner = getpid();
}

int EnsureEpoll(State& s)
{
    // Created lazily; a failed attempt leaves -1 and is retried on the next call.
    if (s.epollFd < 0)
        s.epollFd = epoll_create1(EPOLL_CLOEXEC);
    return s.epollFd;
}

// Windows are matched by base path, so a handle found by search and the local handle of the same
// window compare equal here.
Core_HRUNNINGAPP FindLocal(State& s, const std::string& base)
{
    for (const auto& w : s.windows)
        if (w->base == base)
            return w;
    return nullptr;
}

void DropConnection(State& s, int fd)
{
    // The descriptor leaves the epoll set before it is closed, because once closed its number may
    // be reused by a new socket.
    if (s.epollFd >= 0)
        epoll_ctl(s.epollFd, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    s.connections.erase(fd);
}

std::string EncodeUnits(const std::u16string& s)
{
    std::string out;
    PutU32(out, static_cast<uint32_t>(s.size()));
    for (char16_t c : s)
    {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Writes the whole record to a temporary file and renames it over the record, so readers see
// either the old record or the new one, never a partial write. The layout is marker, pid, data
// word, then name and title, each as a unit count followed by two bytes per unit.
bool WriteRecord(const Core_CRunningAppWindow& w)
{
    std::string out(kRecordMagic, 4);
    PutU32(out, w.pid);
    PutU32(out, w.data);
    out += EncodeUnits(w.name);
    out += EncodeUnits(w.title);
    std::string path = w.RecordPath();
    std::string temp = path + ".tmp";
    // Removes a temporary file left by an earlier failed write, since O_EXCL below refuses an
    // existing one.
    unlink(temp.c_str());
    // O_NOFOLLOW keeps the open from following a symbolic link at that path, and mode 0600 limits
    // the record to the user.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = Core_WriteAllFd(fd, out.data(), out.size());
    // A failed close can report a failed write, so it also fails the record.
    if (close(fd) != 0)
        ok = false;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0)
    {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

struct Record
{
    uint32_t pid = 0;
    uint32_t data = 0;
    std::u16string name;
    std::u16string title;
};

// Reads a count, then that many units, refusing a count above max or one that runs past the
// buffer; on success pos ends just after the text.
bool ReadUnits(const std::vector<uint8_t>& b, size_t& pos, size_t max, std::u16string& out)
{
    if (pos + 4 > b.size())
        return false;
    uint32_t n = GetU32(&b[pos]);
    pos += 4;
    if (n > max || pos + 2 * static_cast<size_t>(n) > b.size())
        return false;
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = static_cast<char16_t>(b[pos + 2 * i] | (b[pos + 2 * i + 1] << 8));
    pos += 2 * static_cast<size_t>(n);
    return true;
}

bool ReadRecord(const std::string& path, Record& r)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The buffer exceeds the largest valid record (16 + 2*1024 + 2*4096 = 10256 bytes), so any
    // longer file leaves bytes after the title and fails the final pos == b.size() check.
    std::vector<uint8_t> b(16 + 4 * (kMaxName + kMaxTitle) + 1);
    size_t got = 0;
    for (;;)
    {
        ssize_t n = read(fd, b.data() + got, b.size() - got);
        // Interrupted reads are retried; end of file or any other error ends the loop, and the
        // bytes read so far are parsed.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        if (got == b.size())
            break;
    }
    close(fd);
    b.resize(got);
    if (got < 12 || memcmp(b.data(), kRecordMagic, 4) != 0)
        return false;
    r.pid = GetU32(&b[4]);
    r.data = GetU32(&b[8]);
    size_t pos = 12;
    return ReadUnits(b, pos, kMaxName, r.name) && ReadUnits(b, pos, kMaxTitle, r.title) && pos == b.size();
}

// Whether a program listens at the socket: connected or busy means yes, refused means it died.
int Probe(const std::string& socketPath)
{
    int fd = -1;
    // A zero time-out only asks whether the socket answers now; callers use the status, not the
    // connection.
    int st = LocalSocket_Connect(socketPath, 0, fd);
    if (fd >= 0)
        close(fd);
    return st;
}

// "<key>-<pid>-<seq>.sock" -> pid and seq.
bool ParseSocketName(const std::string& file, const std::string& key, uint32_t& pid, uint64_t& seq)
{
    // Requires the key, a dash, the .sock suffix and something between them, so entries such as
    // "." and ".." and the .info records fail here.
    const std::string ext = ".sock";
    if (file.size() <= key.size() + 1 + ext.size() || file.compare(0, key.size(), key) != 0 ||
        file[key.size()] != '-' || file.compare(file.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    // For key K, "K-4242-7.sock" yields pid 4242 and seq 7, while "K--7.sock" and "K-42.sock" fail
    // the dash checks below.
    std::string middle = file.substr(key.size() + 1, file.size() - key.size() - 1 - ext.size());
    size_t dash = middle.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= middle.size())
        return false;
    uint64_t p = 0, q = 0;
    for (size_t i = 0; i < middle.size(); ++i)
    {
        if (i == dash)
            continue;
        char c = middle[i];
        if (c < '0' || c > '9')
            return false;
        uint64_t& v = i < dash ? p : q;
        // Rejects the digit before v * 10 + 9 could overflow 64 bits.
        if (v > (UINT64_MAX - 9) / 10)
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (p > UINT32_MAX)
        return false;
    pid = static_cast<uint32_t>(p);
    seq = q;
    return true;
}

// A complete command taken off the polling set, waiting for its callback to run outside the lock.
struct Ready
{
    int fd;
    Core_HRUNNINGAPP window;
    uint32_t command;
    std::vector<uint8_t> data;
};

// Reads what a connection has sent; true once the whole command is there.
bool Collect(Connection& c, bool& broken)
{
    broken = false;
    uint8_t buf[8192];
    for (;;)
    {
        // Until the header is complete, only the missing header bytes are asked for, so the buffer
        // reaches exactly 12 bytes and the check below sees the header before any data. After
        // that, reads stop at the announced total: with a data count of 5, total is 17 and at most
        // 5 more bytes are read.
        size_t want = sizeof buf;
        if (c.buffer.size() >= kHeaderSize)
        {
            size_t total = kHeaderSize + GetU32(&c.buffer[8]);
            if (c.buffer.size() >= total)
                return true;
            want = std::min(want, total - c.buffer.size());
        }
        else
            want = kHeaderSize - c.buffer.size();
        long n = LocalSocket_RecvSome(c.fd, buf, want);
        if (n < 0)
        {
            // EAGAIN only means nothing more has arrived yet; the connection stays and resumes on
            // its next readiness event.
            broken = errno != EAGAIN && errno != EWOULDBLOCK;
            return false;
        }
        if (n == 0)
        {
            broken = true; // closed before the command was complete
            return false;
        }
        c.buffer.insert(c.buffer.end(), buf, buf + n);
        // A wrong marker, or a count above CORE_RUNNINGAPP_MAX_DATA, breaks the connection before
        // any data is buffered.
        if (c.buffer.size() == kHeaderSize && (memcmp(c.buffer.data(), kRequestMagic, 4) != 0 ||
                                               GetU32(&c.buffer[8]) > CORE_RUNNINGAPP_MAX_DATA))
        {
            broken = true;
            return false;
        }
    }
}

// Called with the state lock held: reads what the connection at fd has sent; a complete command
// leaves the polling set for the ready list, a broken connection is dropped.
void Advance(State& s, int fd, std::vector<Ready>& ready)
{
    auto c = s.connections.find(fd);
    if (c == s.connections.end())
        return;
    bool broken = false;
    if (Collect(c->second, broken))
    {
        const std::vector<uint8_t>& b = c->second.buffer;
        // The command sits at bytes 4..7 and the data follows the header; the descriptor now
        // belongs to the Ready entry, which Answer closes.
        ready.push_back(Ready{fd, c->second.window, GetU32(&b[4]),
                              std::vector<uint8_t>(b.begin() + kHeaderSize, b.end())});
        // The connection leaves epoll and the map without being closed, because fd stays open for
        // the answer.
        epoll_ctl(s.epollFd, EPOLL_CTL_DEL, fd, nullptr);
        s.connections.erase(c);
    }
    else if (broken)
        DropConnection(s, fd);
}

void Answer(int fd, int32_t answer)
{
    // The reply is eight bytes, the marker then the callback's value. A failed send is ignored,
    // and the connection is closed either way.
    std::string out(kAnswerMagic, 4);
    PutU32(out, static_cast<uint32_t>(answer));
    LocalSocket_SendAll(fd, out.data(), out.size(), kAnswerTimeoutMs);
    close(fd);
}

} // namespace

CORE_RESULT Core_CreateRunningAppWindow(const char16_t* appName, const void* moduleInstance,
                                        Core_HRUNNINGAPP& window, Core_RunningAppCallback callback)
{
    // moduleInstance is only checked for null; it is not stored.
    if (!appName || !moduleInstance)
        return CORE_RESULT_INVALID_ARG;
    std::u16string name(appName);
    if (name.size() > kMaxName)
        return CORE_RESULT_INVALID_ARG;
    std::string dir;
    if (!LocalSocket_GetPrivateRuntimeDir(dir))
        return CORE_RESULT_FAILED;

    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    // AdoptProcess runs under the lock before every use of the state, so a forked child never
    // works with its parent's descriptors.
    AdoptProcess(s);
    if (EnsureEpoll(s) < 0)
        return CORE_RESULT_FAILED;
    auto w = std::make_shared<Core_CRunningAppWindow>();
    w->pid = static_cast<uint32_t>(getpid());
    // seq is unique within the process and, together with pid, makes base unique among live
    // programs; for example key K, pid 4242 and seq 3 give "<dir>/K-4242-3".
    w->seq = ++s.nextSeq;
    w->base = dir + "/" + NameKey(name) + "-" + std::to_string(w->pid) + "-" + std::to_string(w->seq);
    // The .sock path is the longest of the names and must fit the socket address limit.
    if (w->SocketPath().size() > LocalSocket_MaxPathLength())
        return CORE_RESULT_FAILED;
    w->name = name;
    w->title = name;
    w->callback = callback;
    // The record is written before the socket listens, so a finder that reaches a live socket also
    // finds its record.
    if (!WriteRecord(*w))
        return CORE_RESULT_FAILED;
    int fd = -1;
    if (LocalSocket_Listen(w->SocketPath(), fd) != LOCALSOCKET_OK)
    {
        unlink(w->RecordPath().c_str());
        return CORE_RESULT_FAILED;
    }
    epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(s.epollFd, EPOLL_CTL_ADD, fd, &ev) != 0)
    {
        close(fd);
        unlink(w->SocketPath().c_str());
        unlink(w->RecordPath().c_str());
        return CORE_RESULT_FAILED;
    }
    // The window enters the maps only after every step has succeeded, so an earlier failure leaves
    // nothing to undo beyond its files.
    w->listenFd = fd;
    s.listeners[fd] = w;
    s.windows.push_back(w);
    window = w;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_DestroyRunningAppWindow(const Core_HRUNNINGAPP& window)
{
    if (!window)
        return CORE_RESULT_INVALID_ARG;
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    AdoptProcess(s);
    auto it = std::find(s.windows.begin(), s.windows.end(), window);
    if (it == s.windows.end())
        return CORE_RESULT_FAILED; // not a window of this process, or destroyed already
    // Unlink first so that nobody finds a socket that is about to close.
    unlink(window->SocketPath().c_str());
    unlink(window->RecordPath().c_str());
    if (s.epollFd >= 0)
        epoll_ctl(s.epollFd, EPOLL_CTL_DEL, window->listenFd, nullptr);
    close(window->listenFd);
    s.listeners.erase(window->listenFd);
    // Half-read connections of this window are dropped; next is taken first because DropConnection
    // erases the current entry.
    for (auto c = s.connections.begin(); c != s.connections.end();)
    {
        auto next = std::next(c);
        if (c->second.window == window)
            DropConnection(s, c->first);
        c = next;
    }
    window->listenFd = -1;
    s.windows.erase(it);
    return CORE_RESULT_OK;
}

CORE_RESULT Core_FindRunningAppWindows(const char16_t* appName, std::vector<Core_HRUNNINGAPP>& windows)
{
    if (!appName)
        return CORE_RESULT_INVALID_ARG;
    // Cleared first, so any failure below hands the caller an empty list.
    windows.clear();
    std::u16string name(appName);
    std::string dir;
    if (!LocalSocket_GetPrivateRuntimeDir(dir))
        return CORE_RESULT_FAILED;
    std::string key = NameKey(name);
    DIR* d = opendir(dir.c_str());
    if (!d)
        return CORE_RESULT_FAILED;
    std::vector<std::string> files;
    // Names are copied and the folder closed before probing, so probing and removal of stale files
    // do not disturb the listing.
    while (dirent* e = readdir(d))
        files.push_back(e->d_name);
    closedir(d);

    State& s = TheState();
    for (const auto& file : files)
    {
        uint32_t pid = 0;
        uint64_t seq = 0;
        if (!ParseSocketName(file, key, pid, seq))
            continue;
        // Strips the five-character .sock suffix to get the base shared with the record file.
        std::string base = dir + "/" + file.substr(0, file.size() - 5);
        Core_HRUNNINGAPP local;
        {
            // The lock is taken per entry and released before probing, so socket waits never hold
            // it.
            std::lock_guard<std::mutex> guard(s.lock);
            AdoptProcess(s);
            local = FindLocal(s, base);
        }
        if (local)
        {
            // Keys are hashes and may collide, so the real name is compared too.
            if (EqualNoCase(local->name, name))
                windows.push_back(local);
            continue;
        }
        int alive = Probe(base + ".sock");
        if (alive == LOCALSOCKET_REFUSED)
        {
            // Its program died without removing it.
            unlink((base + ".sock").c_str());
            unlink((base + ".info").c_str());
            continue;
        }
        // Any other status skips the entry without removing its files.
        if (alive != LOCALSOCKET_OK && alive != LOCALSOCKET_TIMEOUT)
            continue;
        Record r;
        if (!ReadRecord(base + ".info", r) || !EqualNoCase(r.name, name))
            continue;
        // A found window gets only base, pid and seq; it has no callback and no listening socket.
        auto w = std::make_shared<Core_CRunningAppWindow>();
        w->base = base;
        w->pid = pid;
        w->seq = seq;
        windows.push_back(w);
    }
    std::sort(windows.begin(), windows.end(), [](const Core_HRUNNINGAPP& a, const Core_HRUNNINGAPP& b) {
        return a->pid != b->pid ? a->pid < b->pid : a->seq < b->seq;
    });
    return CORE_RESULT_OK;
}

CORE_RESULT Core_SetRunningAppWindowData(const Core_HRUNNINGAPP& window, uint32_t data, const char16_t* title)
{
    if (!window || !title)
        return CORE_RESULT_INVALID_ARG;
    std::u16string text(title);
    // Longer titles are cut to kMaxTitle units so the record stays within what ReadRecord accepts.
    if (text.size() > kMaxTitle)
        text.resize(kMaxTitle);
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    AdoptProcess(s);
    Core_HRUNNINGAPP local = FindLocal(s, window->base);
    if (!local)
        return CORE_RESULT_FAILED; // only the owner changes a window
    // The old values are kept so memory is rolled back when the record cannot be rewritten,
    // keeping the two in step.
    uint32_t oldData = local->data;
    std::u16string oldTitle = local->title;
    local->data = data;
    local->title = text;
    if (!WriteRecord(*local))
    {
        local->data = oldData;
        local->title = oldTitle;
        return CORE_RESULT_FAILED;
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Core_GetRunningAppWindowInfo(const Core_HRUNNINGAPP& window, uint32_t* processId, uint32_t* data,
                                         tstring* title)
{
    if (!window)
        return CORE_RESULT_INVALID_ARG;
    Record r;
    State& s = TheState();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        AdoptProcess(s);
        if (Core_HRUNNINGAPP local = FindLocal(s, window->base))
        {
            r.pid = local->pid;
            r.data = local->data;
            r.title = local->title;
        }
        else
            r.pid = 0;
    }
    if (r.pid == 0)
    {
        int alive = Probe(window->SocketPath());
        // A window of another process counts as alive only if its socket accepts or is busy, and
        // its record must also parse.
        if ((alive != LOCALSOCKET_OK && alive != LOCALSOCKET_TIMEOUT) || !ReadRecord(window->RecordPath(), r))
            return CORE_RESULT_FAILED;
    }
    if (processId)
        *processId = r.pid;
    if (data)
        *data = r.data;
    if (title)
        *title = tstring(r.title.substr(0, 255));
    return CORE_RESULT_OK;
}

CORE_RESULT Core_SendRunningAppMessage(const Core_HRUNNINGAPP& window, uint32_t command, uint32_t size,
                                       const void* data, uint32_t timeoutMs)
{
    if (!window || (size > 0 && !data) || size > CORE_RUNNINGAPP_MAX_DATA)
        return CORE_RESULT_INVALID_ARG;
    State& s = TheState();
    Core_HRUNNINGAPP local;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        AdoptProcess(s);
        local = FindLocal(s, window->base);
    }
    if (local)
    {
        // Our own window: waiting for our own loop could never end.
        int32_t answer = local->callback ? local->callback(local, command, size ? data : nullptr, size) : 0;
        return answer != 0 ? CORE_RESULT_OK : CORE_RESULT_FAILED;
    }

    // Time-outs above INT32_MAX milliseconds are clamped so the int conversion cannot wrap. One
    // deadline is shared by connect, send and receive, and left() gives what remains of it, never
    // below 0.
    int timeout = static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX));
    int64_t deadline = NowMs() + timeout;
    auto left = [&] { return static_cast<int>(std::max<int64_t>(0, deadline - NowMs())); };
    int fd = -1;
    int st = LocalSocket_Connect(window->SocketPath(), timeout, fd);
    if (st == LOCALSOCKET_TIMEOUT)
        return CORE_RESULT_TIMEOUT;
    if (st != LOCALSOCKET_OK)
        return CORE_RESULT_FAILED;
    uint32_t peerPid = 0, peerUid = 0;
    // The peer is checked before any bytes are sent, so command data goes only to a listener of an
    // allowed user.
    if (!LocalSocket_GetPeerCredentials(fd, peerPid, peerUid) ||
        !LocalSocket_IsPeerAllowed(peerUid, static_cast<uint32_t>(geteuid())))
    {
        close(fd);
        return CORE_RESULT_FAILED;
    }
    std::string header(kRequestMagic, 4);
    PutU32(header, command);
    PutU32(header, size);
    st = LocalSocket_SendAll(fd, header.data(), header.size(), left());
    if (st == LOCALSOCKET_OK && size)
        st = LocalSocket_SendAll(fd, data, size, left());
    uint8_t reply[8];
    if (st == LOCALSOCKET_OK)
        st = LocalSocket_RecvAll(fd, reply, sizeof reply, left());
    // The socket is closed on every path before the status is mapped.
    close(fd);
    if (st == LOCALSOCKET_TIMEOUT)
        return CORE_RESULT_TIMEOUT;
    if (st != LOCALSOCKET_OK || memcmp(reply, kAnswerMagic, 4) != 0)
        return CORE_RESULT_FAILED;
    // Only a nonzero answer counts as success, matching the callback rule.
    return GetU32(reply + 4) != 0 ? CORE_RESULT_OK : CORE_RESULT_FAILED;
}

int Core_GetRunningAppPollFd()
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    AdoptProcess(s);
    return EnsureEpoll(s);
}

CORE_RESULT Core_ServiceRunningAppWindows(int waitMs)
{
    State& s = TheState();
    // Held across the wait and the callbacks, so only one thread services at a time; because it is
    // recursive, a callback may call this function again on the same thread.
    std::lock_guard<std::recursive_mutex> service(s.serviceLock);
    int epollFd;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        AdoptProcess(s);
        epollFd = EnsureEpoll(s);
    }
    if (epollFd < 0)
        return CORE_RESULT_FAILED;
    epoll_event events[16];
    // At most 16 events per call; any others stay pending and wake the next call.
    int n = epoll_wait(epollFd, events, 16, waitMs < 0 ? -1 : waitMs);
    if (n < 0)
        return errno == EINTR ? CORE_RESULT_OK : CORE_RESULT_FAILED;

    std::vector<Ready> ready;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        uint32_t self = static_cast<uint32_t>(geteuid());
        for (int i = 0; i < n; ++i)
        {
            int fd = events[i].data.fd;
            if (auto l = s.listeners.find(fd); l != s.listeners.end())
            {
                int conn = -1;
                // Accepts every waiting connection on this listener, not only one per event.
                while (LocalSocket_Accept(fd, conn) == LOCALSOCKET_OK)
                {
                    uint32_t pid = 0, uid = 0;
                    // A command from another user is never read, let alone run.
                    if (!LocalSocket_GetPeerCredentials(conn, pid, uid) ||
                        !LocalSocket_IsPeerAllowed(uid, self))
                    {
                        close(conn);
                        continue;
                    }
                    // When the table is full, the connection accepted earliest is dropped to make
                    // room.
                    if (s.connections.size() >= kMaxPendingConnections)
                    {
                        auto oldest = std::min_element(
                            s.connections.begin(), s.connections.end(),
                            [](const auto& a, const auto& b) { return a.second.started < b.second.started; });
                        DropConnection(s, oldest->first);
                    }
                    epoll_event ev = {};
                    ev.events = EPOLLIN;
                    ev.data.fd = conn;
                    if (epoll_ctl(s.epollFd, EPOLL_CTL_ADD, conn, &ev) != 0)
                    {
                        close(conn);
                        continue;
                    }
                    Connection c;
                    c.fd = conn;
                    c.window = l->second;
                    c.started = NowMs();
                    s.connections[conn] = std::move(c);
                    Advance(s, conn, ready); // data may already be there; read it on this pass
                }
                continue;
            }
            // Any other descriptor is a pending connection; one already moved to the ready list is
            // no longer in the map, and Advance ignores it.
            Advance(s, fd, ready);
        }
        // Senders that never finish their command do not hold a slot for ever.
        int64_t now = NowMs();
        for (auto c = s.connections.begin(); c != s.connections.end();)
        {
            auto next = std::next(c);
            if (now - c->second.started > kConnectionLifeMs)
                DropConnection(s, c->first);
            c = next;
        }
    }
    // The callbacks run without the lock: they may create, destroy or send themselves.
    for (auto& r : ready)
    {
        bool live;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            // Checked again for each command, because an earlier callback in this loop may have
            // destroyed the window.
            live = r.window->listenFd >= 0;
        }
        if (!live)
        {
            close(r.fd);
            continue;
        }
        int32_t answer = r.window->callback ? r.window->callback(r.window, r.command,
                                                                 r.data.empty() ? nullptr : r.data.data(),
                                                                 static_cast<uint32_t>(r.data.size()))
                                            : 0;
        Answer(r.fd, answer);
    }
    return CORE_RESULT_OK;
}
