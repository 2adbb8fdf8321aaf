/*
 * Linux file helpers that take UTF-16 paths, which may use backslash or slash separators, and turn
 * them into UTF-8 system paths through Core_ToSystemPath. Most failures go through CaptureFailure,
 * which stores errno as the thread's last system error and copies it into the optional
 * tagCORE_ERRORINFO; where errno holds no cause, a chosen code is put there first. Reads go
 * through OpenForReading and then ReadFully or ReadExactly. Core_WriteFile replaces a file by
 * writing a temporary file and renaming it over the target. Folder copy and delete recurse through
 * Core_ListDirectory and ReadFolderNames, and g_tempCounter is the only state shared between
 * calls.
 */
#include "core/FileFunc.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/FileTime.h"
#include "core/Format.h"
#include "core/LogStream.h"
#include "platform/LastError.h"

namespace
{

// Records the failing call's errno as the thread's last system error and captures it.
void CaptureFailure(tagCORE_ERRORINFO* error)
{
    // Must run right after the failing call, before any other call can change errno, or the
    // captured cause describes the wrong call.
    Platform_SetLastErrorFromErrno();
    Core_CaptureErrorInfo(error);
}

// For failures with no cause in errno (a short read, a self-copy, a special file). The chosen code
// is stored into errno first, so both overloads record it the same way.
void CaptureFailure(tagCORE_ERRORINFO* error, int err)
{
    errno = err;
    CaptureFailure(error);
}

// Both separators count so that backslash paths split the same way as slash paths;
// Core_ToSystemPath later turns the backslashes into slashes.
bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// Turns the UTF-8 bytes the system returns back into a tstring; separators are left as they are.
tstring FromSystemPath(const std::string& path)
{
    tstring text;
    text.FromUTF8(path.data(), path.size());
    return text;
}

// Adds a slash only when the folder is non-empty and does not already end in a separator: "a" and
// "b" give "a/b", "a/" and "b" give "a/b", "" and "b" give "b".
tstring JoinPath(const tstring& folder, const tstring& name)
{
    tstring path(folder);
    if (!path.empty() && !IsSeparator(path.back()))
        path += u'/';
    path += name;
    return path;
}

// Closes the descriptor when the scope ends, so each early return in the readers and the copy
// releases it; negative values are skipped, so -1 may be passed.
class FdCloser
{
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int m_fd;
};

// Reads until count bytes or the end of the file; the number read, or -1 (errno set).
ssize_t ReadFully(int fd, void* buffer, size_t count)
{
    // Loops because read may return fewer bytes than asked for. EINTR retries, and a zero read
    // stops early: a 10-byte file read with count 64 returns 10.
    size_t total = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (total < count)
    {
        ssize_t n = ::read(fd, p + total, count - total);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(total);
}

// Opens an existing file for reading and gives its status; a folder does not count as a file.
int OpenForReading(const std::string& path, struct stat& st)
{
    // O_CLOEXEC keeps the descriptor from passing into programs started through exec.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // fstat on the open descriptor rather than stat on the path, so the status describes exactly
    // the file that was opened.
    if (::fstat(fd, &st) != 0)
    {
        // Saved because close may overwrite errno, and the callers pass errno on to
        // CaptureFailure.
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    // Opening a folder read-only succeeds on Linux, so it is rejected here, and callers then
    // capture EISDIR.
    if (S_ISDIR(st.st_mode))
    {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

// Reads exactly count bytes; a file that ends before them fails with EIO.
CORE_RESULT ReadExactly(int fd, void* buffer, size_t count, tagCORE_ERRORINFO* error)
{
    // A short count means the file ended before count bytes (it shrank, or count was larger than
    // the file); EIO is used because errno holds nothing for that case.
    ssize_t n = ReadFully(fd, buffer, count);
    if (n < 0 || static_cast<size_t>(n) < count)
    {
        CaptureFailure(error, n < 0 ? errno : EIO);
        return CORE_RESULT_FAILED;
    }
    return CORE_RESULT_OK;
}

// Example: tv_sec 0 and tv_nsec 250 give 11644473600 * CORE_TICKS_PER_SECOND + 2, because
// nanoseconds below a whole 100 are dropped; a result below zero is clamped to 0.
void ToFileTime(const struct statx_timestamp& ts, Core_CFileTime& out)
{
    // FILETIME counts 100 ns ticks from 1601-01-01; the Unix epoch lies 11644473600 s later.
    int64_t ticks =
        (static_cast<int64_t>(ts.tv_sec) + 11644473600LL) * CORE_TICKS_PER_SECOND + ts.tv_nsec / 100;
    out.SetTicks(ticks < 0 ? 0 : static_cast<uint64_t>(ticks));
}

// Folder part length (separator included) of path.
size_t DirectoryPartLength(const char16_t* path)
{
    // Core_GetFileNamePart points just past the last separator, so the length includes it:
    // "a/b/c.txt" gives 4 ("a/b/") and "c.txt" gives 0.
    return static_cast<size_t>(Core_GetFileNamePart(path) - path);
}

// Names in a folder, "." and ".." left out; false (errno set) when it cannot be read.
// A symbolic link given as the folder is not followed (its target's names are not read).
bool ReadFolderNames(const std::string& folder, std::vector<std::string>& names)
{
    // An empty folder string means the current folder; O_DIRECTORY makes a non-folder fail with
    // ENOTDIR.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success fdopendir takes over fd and closedir closes it later; only on failure is fd
    // closed here.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr)
    {
        int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    for (;;)
    {
        // readdir returns null both at the end and on an error, so errno is cleared first: still 0
        // afterwards means the listing ended normally.
        errno = 0;
        struct dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.emplace_back(entry->d_name);
    }
    // Saved before closedir can change it; the function returns true only when it stayed 0.
    int err = errno;
    ::closedir(dir);
    errno = err;
    return err == 0;
}

// Shared by all threads; each Core_WriteFile attempt takes a fresh number, so concurrent writers
// in this process pick different temporary names.
std::atomic<uint32_t> g_tempCounter{0};

// Copies one entry. A symbolic link is recreated as a link with the same target text, a regular
// file is copied byte for byte with its mode bits, and anything else fails with ENOTSUP. lstat is
// used so that a link is seen as the link itself.
CORE_RESULT CopyOneFile(const std::string& source, const std::string& target, tagCORE_ERRORINFO* error)
{
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0)
    {
        CaptureFailure(error);
        return CORE_RESULT_FAILED;
    }
    // Copying a file onto itself would first remove the only copy.
    struct stat existing;
    // Same device and inode means the target already is the source, for example through a hard
    // link or the same path written two ways.
    if (::lstat(target.c_str(), &existing) == 0 && existing.st_dev == st.st_dev &&
        existing.st_ino == st.st_ino)
    {
        CaptureFailure(error, EINVAL);
        return CORE_RESULT_FAILED;
    }
    // Replace, never write through whatever stands under the target name.
    if (::unlink(target.c_str()) != 0 && errno != ENOENT)
    {
        CaptureFailure(error);
        return CORE_RESULT_FAILED;
    }
    if (S_ISLNK(st.st_mode))
    {
        // A link's st_size is the length of its target text; when it is 0, 255 is used instead.
        // The extra byte tells a cut-off read apart: n equal to the buffer size means the text did
        // not fit.
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(source.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size())
        {
            CaptureFailure(error, n < 0 ? errno : ENAMETOOLONG);
            return CORE_RESULT_FAILED;
        }
        link.resize(static_cast<size_t>(n));
        if (::symlink(link.c_str(), target.c_str()) != 0)
        {
            CaptureFailure(error);
            return CORE_RESULT_FAILED;
        }
        return CORE_RESULT_OK;
    }
    if (!S_ISREG(st.st_mode))
    {
        // A pipe or device would block or never end; such entries are not copied.
        CaptureFailure(error, ENOTSUP);
        return CORE_RESULT_FAILED;
    }
    // O_NOFOLLOW makes the open fail if the source was swapped for a link since the lstat, rather
    // than copying whatever the link points to.
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
    {
        CaptureFailure(error);
        return CORE_RESULT_FAILED;
    }
    FdCloser closeIn(in);
    // The target name was just unlinked, so O_EXCL with O_NOFOLLOW fails if any file or link has
    // appeared there since. The mode keeps permission, setuid, setgid and sticky bits, subject to
    // the umask.
    int out =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 07777);
    if (out < 0)
    {
        CaptureFailure(error);
        return CORE_RESULT_FAILED;
    }
    FdCloser closeOut(out);
    // 64 KiB on the stack; each pass reads a full block except at the end of the file, then writes
    // all of it.
    uint8_t buffer[65536];
    for (;;)
    {
        ssize_t n = ReadFully(in, buffer, sizeof buffer);
        if (n < 0)
        {
            CaptureFailure(error);
            return CORE_RESULT_FAILED;
        }
        if (n == 0)
            break;
        // Core_WriteAllFd leaves errno set on false, EIO for a zero-byte write, so CaptureFailure
        // always has a cause.
        if (!Core_WriteAllFd(out, buffer, static_cast<size_t>(n)))
        {
            CaptureFailure(error);
            return CORE_RESULT_FAILED;
        }
    }
    return CORE_RESULT_OK;
}

// Captures the failed removal's errno and logs it when a log is given.
void ReportDeleteFailure(tagCORE_ERRORINFO* error, Core_CLogStream* log, const char16_t* kind,
                         const tstring& path)
{
    // Saved before CaptureFailure, so the logged code is the removal's own error. For EACCES (13)
    // the message reads "Failed to delete file '/x/y' (error: 0x0000000D)".
    int err = errno;
    CaptureFailure(error);
    if (log == nullptr)
        return;
    tstring message;
    message.Format(u"Failed to delete %s '%s' (error: 0x%8.8X)", kind, path, static_cast<uint32_t>(err));
    log->Log(CORE_LOGLEVEL_ERROR, u"Core_DeleteDirectory", message.c_str(), nullptr);
}

} // namespace

// Null gives an empty string.
std::string Core_ToSystemPath(const char16_t* path)
{
    if (path == nullptr)
        return std::string();
    return Core_ToSystemPath(tstring(path));
}

// Only backslashes change; doubled slashes and ".." stay as they are: u"a\\b\\c" becomes "a/b/c".
std::string Core_ToSystemPath(const tstring& path)
{
    std::string out;
    path.ToUTF8(out);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// TMPDIR is used only when it is an absolute path. Trailing slashes are cut to exactly one, so
// "/var/tmp//" becomes "/var/tmp/" and "/" stays "/". The function always returns OK.
CORE_RESULT Core_GetTempPath(tstring& path)
{
    const char* dir = std::getenv("TMPDIR");
    std::string folder = (dir != nullptr && dir[0] == '/') ? dir : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder != "/")
        folder += '/';
    path = FromSystemPath(folder);
    return CORE_RESULT_OK;
}

// Picks the base in this order: XDG_CONFIG_HOME if absolute, else HOME if absolute, else the
// password entry of the real user id. With none of them absolute, path stays empty and the call
// fails. A fixed subfolder with a trailing slash is appended.
CORE_RESULT Core_GetConfigDirectory(tstring& path)
{
    path.clear();
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
    {
        base = xdg;
    }
    else
    {
        const char* home = std::getenv("HOME");
        std::string homeDir;
        if (home != nullptr && home[0] == '/')
        {
            homeDir = home;
        }
        else
        {
            struct passwd pw;
            struct passwd* result = nullptr;
            // If the password entry needs more than this buffer, getpwuid_r fails, and that case
            // falls through to the failure return below.
            char buffer[4096];
            if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
                result->pw_dir != nullptr && result->pw_dir[0] == '/')
                homeDir = result->pw_dir;
        }
        if (homeDir.empty())
            return CORE_RESULT_FAILED;
        while (homeDir.size() > 1 && homeDir.back() == '/')
            homeDir.pop_back();
        // A home of "/" gives "/.config" without a doubled slash.
        base = homeDir + (homeDir == "/" ? ".config" : "/.config");
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    path = FromSystemPath(base + (base == "/" ? "tarvo-gui/" : "/tarvo-gui/"));
    return CORE_RESULT_OK;
}

// /proc/self/exe is a link to the running executable. readlink adds no terminator and cuts
// silently, so a result that fills the buffer may be cut: the buffer doubles from 256 and the call
// gives up once it has reached 65536.
CORE_RESULT Core_GetModuleDirectory(tstring& path)
{
    std::string buffer(256, '\0');
    for (;;)
    {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
        {
            Platform_SetLastErrorFromErrno();
            return CORE_RESULT_FAILED;
        }
        if (static_cast<size_t>(n) < buffer.size())
        {
            buffer.resize(static_cast<size_t>(n));
            break;
        }
        if (buffer.size() >= 65536)
            return CORE_RESULT_FAILED;
        buffer.resize(buffer.size() * 2);
    }
    size_t slash = buffer.rfind('/');
    if (slash == std::string::npos)
        return CORE_RESULT_FAILED;
    // A slash at index 0 (an executable in the root) keeps "/" rather than an empty string;
    // "/usr/bin/app" gives "/usr/bin".
    buffer.resize(slash == 0 ? 1 : slash);
    path = FromSystemPath(buffer);
    return CORE_RESULT_OK;
}

// dladdr on one of this module's own functions yields the base address where the object holding
// this code is loaded, and that base is returned as the handle.
CORE_RESULT Core_GetModuleHandle(void*& handle)
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&Core_GetModuleHandle), &info) == 0 || info.dli_fbase == nullptr)
    {
        handle = nullptr;
        return CORE_RESULT_FAILED;
    }
    handle = info.dli_fbase;
    return CORE_RESULT_OK;
}

// stat follows links, so a link to a file counts as a file. A folder gives CORE_RESULT_MISMATCH,
// and any stat failure, including a denied permission, gives DOES_NOT_EXIST.
CORE_RESULT Core_FileExists(const char16_t* path)
{
    if (path == nullptr)
        return CORE_RESULT_INVALID_ARG;
    struct stat st;
    if (::stat(Core_ToSystemPath(path).c_str(), &st) != 0)
        return CORE_RESULT_DOES_NOT_EXIST;
    return S_ISDIR(st.st_mode) ? CORE_RESULT_MISMATCH : CORE_RESULT_OK;
}

// The mirror of Core_FileExists: here a file gives CORE_RESULT_MISMATCH.
CORE_RESULT Core_DirectoryExists(const char16_t* path)
{
    if (path == nullptr)
        return CORE_RESULT_INVALID_ARG;
    struct stat st;
    if (::stat(Core_ToSystemPath(path).c_str(), &st) != 0)
        return CORE_RESULT_DOES_NOT_EXIST;
    return S_ISDIR(st.st_mode) ? CORE_RESULT_OK : CORE_RESULT_MISMATCH;
}

// Returns a pointer into path itself: just past the last separator, or path when there is none. A
// trailing separator gives the empty terminator.
const char16_t* Core_GetFileNamePart(const char16_t* path)
{
    if (path == nullptr)
        return nullptr;
    const char16_t* name = path;
    for (const char16_t* p = path; *p != 0; ++p)
        if (IsSeparator(*p))
            name = p + 1;
    return name;
}

// Copies the folder part, separator included. When it does not fit, it is cut to size - 1 units
// and terminated: "a/b/c" with size 3 writes "a/" and returns BUFFER_TOO_SMALL.
CORE_RESULT Core_GetDirectoryPart(const char16_t* path, char16_t* buffer, size_t size)
{
    if (path == nullptr || buffer == nullptr || size == 0)
        return CORE_RESULT_INVALID_ARG;
    size_t length = DirectoryPartLength(path);
    if (length < size)
    {
        std::memcpy(buffer, path, length * sizeof(char16_t));
        buffer[length] = 0;
        return CORE_RESULT_OK;
    }
    std::memcpy(buffer, path, (size - 1) * sizeof(char16_t));
    buffer[size - 1] = 0;
    return CORE_RESULT_BUFFER_TOO_SMALL;
}

CORE_RESULT Core_GetDirectoryPart(const char16_t* path, tstring& folder)
{
    folder.clear();
    if (path == nullptr)
        return CORE_RESULT_INVALID_ARG;
    folder.assign(path, DirectoryPartLength(path));
    return CORE_RESULT_OK;
}

// The size comes from fstat of an opened descriptor, so a folder, or a file that cannot be opened
// for reading, fails even where a plain stat would give a size.
CORE_RESULT Core_GetFileSize(const char16_t* path, uint64_t& size, tagCORE_ERRORINFO* error)
{
    if (path == nullptr)
        return CORE_RESULT_INVALID_ARG;
    struct stat st;
    int fd = OpenForReading(Core_ToSystemPath(path), st);
    if (fd < 0)
    {
        CaptureFailure(error);
        return CORE_RESULT_FAILED;
    }
    ::close(fd);
    size = static_cast<uint64_t>(st.st_size);
    return CORE_RESULT_OK;
}

// Uses statx on the open descriptor with an empty path and AT_EMPTY_PATH. Creation is the birth
// time when the filesystem supplies it (STATX_BTIME in stx_mask), else the status-change time. Any
// of the three outputs may be null.
CORE_RESULT Core_GetFileTimes(const char16_t* path, Core_CFileTime* creation, Core_CFileTime* lastAccess,
                              Core_CFileTime* lastWrite, tagCORE_ERRORINFO* error)
{
    if (path == nullptr)
        return CORE_RESULT_INVALID_ARG;
    struct stat st;
    int fd = OpenForReading(Core_ToSystemPath(path), st);
    if (fd < 0)
    {
        CaptureFailure(error);
        return CORE_RESULT_FAILED;
    }
    FdCloser closer(fd);
    struct statx stx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
    {
        CaptureFailure(error);
        return CORE_RESULT_FAILED;
    }
    if (creation != nullptr)
        ToFileTime((stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime, *creation);
    if (lastAccess != nullptr)
        ToFileTime(stx.stx_atime, *lastAccess);
    if (lastWrite != nullptr)
        ToFileTime(stx.stx_mtime, *lastWrite);
    return CORE_RESULT_OK;
}

CORE_RESULT Core_GetFileWriteTime(const char16_t* path, Core_CFileTime& lastWrite, tagCORE_ERRORINFO* error)
{
    return Core_GetFileTimes(path, nullptr, nullptr, &lastWrite, error);
}

// Writes the whole content into a new temporary file beside the target, syncs it and renames it
// over the target. Readers therefore see either the complete old content or the complete new
// content.
CORE_RESULT Core_WriteFile(const char16_t* path, const void* data, size_t count, tagCORE_ERRORINFO* error)
{
    if (path == nullptr || (data == nullptr && count > 0))
        return CORE_RESULT_INVALID_ARG;
    std::string target = Core_ToSystemPath(path);
    if (target.empty())
        return CORE_RESULT_INVALID_ARG;

    // A symbolic link keeps pointing where it did: the file it names is replaced.
    struct stat st;
    bool exists = false;
    if (::lstat(target.c_str(), &st) == 0)
    {
        if (S_ISLNK(st.st_mode))
        {
            // realpath resolves every link on the way. A dangling link leaves resolved null, so
            // target stays the link's own path with exists false, and the rename later replaces
            // the link itself.
            char* resolved = ::realpath(target.c_str(), nullptr);
            if (resolved != nullptr)
            {
                target = resolved;
                std::free(resolved);
                exists = ::stat(target.c_str(), &st) == 0;
            }
        }
        else
        {
            exists = true;
        }
    }
    if (exists && S_ISDIR(st.st_mode))
    {
        CaptureFailure(error, EISDIR);
        return CORE_RESULT_FAILED;
    }
    // A file we may not write stays as it is, as it would with an in-place write.
    if (exists && ::access(target.c_str(), W_OK) != 0)
    {
        CaptureFailure(error);
        return CORE_RESULT_FAILED;
    }

    std::string temp;
    int fd = -1;
    // The name is target + ".tmp" + pid + "_" + counter, for example "/d/f.txt.tmp4321_7". A name
    // clash (EEXIST) tries the next number, up to 100 attempts; any other error stops at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temp =
            target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(g_tempCounter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        CaptureFailure(error);
        return CORE_RESULT_FAILED;
    }
    bool ok = true;
    if (exists)
    {
        // The replacement keeps the old file's owner and permissions where we may set them.
        (void)::fchown(fd, st.st_uid, st.st_gid);
        (void)::fchmod(fd, st.st_mode & 07777);
    }
    // fsync comes before the rename, so the data is on disk before the target name points to it.
    if (!Core_WriteAllFd(fd, data, count) || ::fsync(fd) != 0)
        ok = false;
    // Keeps the first failure's cause: close and rename replace err only when every step before
    // them succeeded.
    int err = errno;
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0)
    {
        ok = false;
        err = errno;
    }
    // On any failure the temporary file is removed and the target is left untouched.
    if (!ok)
    {
        ::unlink(temp.c_str());
        CaptureFailure(error, err);
        return CORE_RESULT_FAILED;
    }
    // Make the new name itself durable.
    size_t slash = target.rfind('/');
    // The target's folder: "f.txt" gives ".", "/f.txt" gives "/", "/d/f.txt" gives "/d". Failing
    // to open or sync it is not reported.
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return CORE_RESULT_OK;
}

// Reads exactly count bytes from the start: a shorter file fails with EIO, and a longer one is
// read only in part. Every open failure returns DOES_NOT_EXIST, with the real errno captured.
CORE_RESULT Core_ReadFileBytes(const char16_t* path, void* buffer, size_t count, tagCORE_ERRORINFO* error)
{
    if (path == nullptr || (buffer == nullptr && count > 0))
        return CORE_RESULT_INVALID_ARG;
    struct stat st;
    int fd = OpenForReading(Core_ToSystemPath(path), st);
    if (fd < 0)
    {
        CaptureFailure(error);
        return CORE_RESULT_DOES_NOT_EXIST;
    }
    FdCloser closer(fd);
    return ReadExactly(fd, buffer, count, error);
}

// fileSize is set before the capacity check, so a caller given BUFFER_TOO_SMALL learns how much to
// allocate. Only that many bytes are read, even if the file grows after the open.
CORE_RESULT Core_ReadFile(const char16_t* path, void* buffer, size_t bufferSize, uint64_t& fileSize,
                          tagCORE_ERRORINFO* error)
{
    if (path == nullptr || (buffer == nullptr && bufferSize > 0))
        return CORE_RESULT_INVALID_ARG;
    struct stat st;
    int fd = OpenForReading(Core_ToSystemPath(path), st);
    if (fd < 0)
    {
        CaptureFailure(error);
        return CORE_RESULT_DOES_NOT_EXIST;
    }
    FdCloser closer(fd);
    fileSize = static_cast<uint64_t>(st.st_size);
    if (fileSize > bufferSize)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    return ReadExactly(fd, buffer, static_cast<size_t>(fileSize), error);
}

// Sized from fstat and then filled exactly; a size too large for resize maps to NO_MEMORY. A
// zero-size file returns OK with an empty vector and no read, and a failed read empties the vector
// again.
CORE_RESULT Core_ReadFileToVector(const char16_t* path, std::vector<uint8_t>& bytes, tagCORE_ERRORINFO* error)
{
    bytes.clear();
    if (path == nullptr)
        return CORE_RESULT_INVALID_ARG;
    struct stat st;
    int fd = OpenForReading(Core_ToSystemPath(path), st);
    if (fd < 0)
    {
        CaptureFailure(error);
        return CORE_RESULT_DOES_NOT_EXIST;
    }
    FdCloser closer(fd);
    try
    {
        bytes.resize(static_cast<size_t>(st.st_size));
    }
    catch (const std::bad_alloc&)
    {
        return CORE_RESULT_NO_MEMORY;
    }
    catch (const std::length_error&)
    {
        return CORE_RESULT_NO_MEMORY;
    }
    if (bytes.empty())
        return CORE_RESULT_OK;
    CORE_RESULT result = ReadExactly(fd, bytes.data(), bytes.size(), error);
    if (result != CORE_RESULT_OK)
        bytes.clear();
    return result;
}

// Walks the path one part at a time and creates each missing folder with perm. Empty parts from
// doubled or trailing slashes are skipped: "/a//b/" checks "/a" and then "/a/b". An existing part
// that is not a folder fails with ENOTDIR.
CORE_RESULT Core_CreateDirectoryPath(const char16_t* path, tagCORE_ERRORINFO* error, uint32_t perm)
{
    if (path == nullptr)
        return CORE_RESULT_INVALID_ARG;
    std::string whole = Core_ToSystemPath(path);
    std::string current = (!whole.empty() && whole[0] == '/') ? "/" : "";
    size_t pos = 0;
    while (pos < whole.size())
    {
        size_t end = whole.find('/', pos);
        if (end == std::string::npos)
            end = whole.size();
        if (end > pos)
        {
            current.append(whole, pos, end - pos);
            struct stat st;
            if (::stat(current.c_str(), &st) == 0)
            {
                if (!S_ISDIR(st.st_mode))
                {
                    CaptureFailure(error, ENOTDIR);
                    return CORE_RESULT_FAILED;
                }
            }
            else if (::mkdir(current.c_str(), static_cast<mode_t>(perm)) != 0)
            {
                int err = errno;
                // Someone else may have made it in between.
                if (!(err == EEXIST && ::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
                {
                    CaptureFailure(error, err);
                    return CORE_RESULT_FAILED;
                }
            }
            current += '/';
        }
        pos = end + 1;
    }
    return CORE_RESULT_OK;
}

// Creates missing parent folders only when the access mode is not read-only, then opens with the
// caller's flags plus O_CLOEXEC. fd is -1 after every failure.
CORE_RESULT Core_CreateFile(const char16_t* path, int openFlags, int& fd, tagCORE_ERRORINFO* error,
                            unsigned perm)
{
    fd = -1;
    if (path == nullptr)
        return CORE_RESULT_INVALID_ARG;
    if ((openFlags & O_ACCMODE) != O_RDONLY)
    {
        size_t length = DirectoryPartLength(path);
        if (length > 0)
        {
            // The parents are created without passing perm, so they get Core_CreateDirectoryPath's
            // default mode.
            CORE_RESULT result = Core_CreateDirectoryPath(tstring(path, length).c_str(), error);
            if (result != CORE_RESULT_OK)
                return result;
        }
    }
    fd = ::open(Core_ToSystemPath(path).c_str(), openFlags | O_CLOEXEC, static_cast<mode_t>(perm));
    if (fd < 0)
    {
        CaptureFailure(error);
        return CORE_RESULT_FAILED;
    }
    return CORE_RESULT_OK;
}

// Entries are sorted with fstatat on the open folder's descriptor and AT_SYMLINK_NOFOLLOW, so a
// link to a folder lands in files with the link's own size. Folders keep readdir order, while
// files are keyed and sorted by name. Either output may be null, and after a failure both may hold
// a partial listing.
CORE_RESULT Core_ListDirectory(const char16_t* folder, std::vector<tstring>* folders,
                               std::map<tstring, uint64_t>* files, tagCORE_ERRORINFO* error)
{
    if (folder == nullptr)
        return CORE_RESULT_INVALID_ARG;
    if (folders != nullptr)
        folders->clear();
    if (files != nullptr)
        files->clear();
    std::string base = Core_ToSystemPath(folder);
    DIR* dir = ::opendir(base.empty() ? "." : base.c_str());
    if (dir == nullptr)
    {
        CaptureFailure(error);
        return CORE_RESULT_FAILED;
    }
    int dirFd = ::dirfd(dir);
    int err = 0;
    for (;;)
    {
        errno = 0;
        struct dirent* entry = ::readdir(dir);
        if (entry == nullptr)
        {
            err = errno;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno == ENOENT)
                continue; // gone since the listing
            err = errno;
            break;
        }
        tstring name = FromSystemPath(entry->d_name);
        if (S_ISDIR(st.st_mode))
        {
            if (folders != nullptr)
                folders->push_back(name);
        }
        else if (files != nullptr)
        {
            (*files)[name] = static_cast<uint64_t>(st.st_size);
        }
    }
    ::closedir(dir);
    if (err != 0)
    {
        CaptureFailure(error, err);
        return CORE_RESULT_FAILED;
    }
    return CORE_RESULT_OK;
}

// Copies the contents of source into destination, or into destination/newName when newName is
// given. Each subfolder recurses with its own name as newName, so it gets a fresh folder. Copying
// stops at the first failure and leaves a partial copy behind.
CORE_RESULT Core_CopyDirectory(const char16_t* source, const char16_t* destination, const char16_t* newName,
                               tagCORE_ERRORINFO* error)
{
    if (source == nullptr || destination == nullptr)
        return CORE_RESULT_FAILED;
    (void)Core_CreateDirectoryPath(destination, nullptr);
    tstring target(destination);
    if (newName != nullptr && newName[0] != 0)
    {
        target = JoinPath(target, tstring(newName));
        struct stat st;
        if (::lstat(Core_ToSystemPath(target).c_str(), &st) == 0)
        {
            // Only a real folder is deleted whole; a file or a link under the name is an
            // error, and so is the source itself (deleting it would lose everything).
            struct stat from;
            // stat follows links for the source, so a source reached through a link is still
            // matched against the existing entry.
            if (::stat(Core_ToSystemPath(source).c_str(), &from) == 0 && from.st_dev == st.st_dev &&
                from.st_ino == st.st_ino)
            {
                CaptureFailure(error, EINVAL);
                return CORE_RESULT_FAILED;
            }
            if (!S_ISDIR(st.st_mode))
            {
                CaptureFailure(error, ENOTDIR);
                return CORE_RESULT_FAILED;
            }
            // The existing folder is deleted whole and recreated empty by the mkdir below, so old
            // entries never mix with the copy.
            CORE_RESULT result = Core_DeleteDirectory(target.c_str(), false, false, error);
            if (result != CORE_RESULT_OK)
                return result;
        }
        if (::mkdir(Core_ToSystemPath(target).c_str(), 0777) != 0)
        {
            CaptureFailure(error);
            return CORE_RESULT_FAILED;
        }
    }
    std::vector<tstring> folders;
    std::map<tstring, uint64_t> files;
    tstring from(source);
    CORE_RESULT result = Core_ListDirectory(from.c_str(), &folders, &files, error);
    if (result != CORE_RESULT_OK)
        return result;
    for (const tstring& sub : folders)
    {
        result = Core_CopyDirectory(JoinPath(from, sub).c_str(), target.c_str(), sub.c_str(), error);
        if (result != CORE_RESULT_OK)
            return result;
    }
    // Every entry that is not a folder goes to CopyOneFile, links to folders included; a pipe or
    // device there fails the whole copy with ENOTSUP.
    for (const auto& file : files)
    {
        result = CopyOneFile(Core_ToSystemPath(JoinPath(from, file.first)),
                             Core_ToSystemPath(JoinPath(target, file.first)), error);
        if (result != CORE_RESULT_OK)
            return result;
    }
    return CORE_RESULT_OK;
}

// Deletes the contents depth first, then the folder itself unless keepFolder is set. With
// skipContents only the rmdir is tried, which fails on a non-empty folder. A failed file removal
// is logged and the loop goes on, but a failed subfolder returns at once.
CORE_RESULT Core_DeleteDirectory(const char16_t* folder, bool keepFolder, bool skipContents,
                                 tagCORE_ERRORINFO* error, Core_CLogStream* log)
{
    if (folder == nullptr)
        return CORE_RESULT_INVALID_ARG;
    tstring base(folder);
    std::string sysBase = Core_ToSystemPath(base);
    CORE_RESULT result = CORE_RESULT_OK;
    std::vector<std::string> names;
    // The names are read first: removing entries while the folder is being read could
    // make the listing skip some.
    if (!skipContents && ReadFolderNames(sysBase, names))
    {
        for (const std::string& name : names)
        {
            // Adds one slash only when sysBase is non-empty and does not already end in one, the
            // same rule JoinPath applies.
            std::string sysPath = sysBase + (sysBase.empty() || sysBase.back() == '/' ? "" : "/") + name;
            struct stat st;
            if (::lstat(sysPath.c_str(), &st) != 0)
            {
                if (errno == ENOENT)
                    continue;   // gone meanwhile
                st.st_mode = 0; // the unlink below reports why
            }
            tstring path = JoinPath(base, FromSystemPath(name));
            // lstat: a link to a folder is removed as a link, never followed.
            if (S_ISDIR(st.st_mode))
            {
                // keepFolder is false here, so each subfolder is removed once its contents are
                // gone.
                if (Core_DeleteDirectory(path.c_str(), false, false, error, log) != CORE_RESULT_OK)
                    return CORE_RESULT_FAILED;
            }
            else if (::unlink(sysPath.c_str()) != 0)
            {
                ReportDeleteFailure(error, log, u"file", path);
                result = CORE_RESULT_FAILED;
            }
        }
    }
    // If the names could not be read, the contents are left in place and this rmdir reports the
    // failure.
    if (!keepFolder && ::rmdir(sysBase.c_str()) != 0)
    {
        ReportDeleteFailure(error, log, u"directory", base);
        result = CORE_RESULT_FAILED;
    }
    return result;
}

// Below 1024 the size is shown in whole bytes, up to 0xFFFFF in KB, up to 0x3FFFFFFF in MB and
// beyond that in GB, each with two decimals: 1536 gives "1.50 KB" and 1048576 gives "1.00 MB".
CORE_RESULT Core_FormatFileSize(int64_t size, char16_t* buffer, size_t bufferSize)
{
    if (size < 0 || buffer == nullptr || bufferSize == 0)
        return CORE_RESULT_INVALID_ARG;
    buffer[0] = 0;
    int written;
    if (size < 1024)
        written = Core_SPrintfW(buffer, bufferSize, u"%i bytes", static_cast<int32_t>(size));
    else if (size <= 0xFFFFF)
        written = Core_SPrintfW(buffer, bufferSize, u"%0.2lf KB", static_cast<double>(size) / 1024.0);
    else if (size <= 0x3FFFFFFF)
        written = Core_SPrintfW(buffer, bufferSize, u"%0.2lf MB", static_cast<double>(size) / 1048576.0);
    else
        written = Core_SPrintfW(buffer, bufferSize, u"%0.2lf GB", static_cast<double>(size) / 1073741824.0);
    // Any negative result from Core_SPrintfW is reported as BUFFER_TOO_SMALL with an empty string.
    if (written < 0)
    {
        buffer[0] = 0;
        return CORE_RESULT_BUFFER_TOO_SMALL;
    }
    return CORE_RESULT_OK;
}

// Loops until all count bytes are written: a partial write continues where it stopped and EINTR
// retries. A zero-byte write becomes EIO, so errno holds a cause whenever false is returned. With
// count 0 it returns true without calling write.
bool Core_WriteAllFd(int fd, const void* data, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (count > 0)
    {
        ssize_t n = ::write(fd, p, count);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
        {
            errno = EIO;
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}
