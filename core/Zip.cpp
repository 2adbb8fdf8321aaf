/*
 * Runs zlib over one stream between caller-supplied read and write callbacks, with adapters for
 * Core_CStream, and uses minizip to build and extract zip archives. Compression and decompression
 * both go through PumpStream, which refills input through RefillInput, calls the codec and hands
 * output to the write callback in 64 KiB pieces, marking the last one. Archives are built by
 * recursing through folders and adding each file read whole into memory. Extraction walks the
 * entries in order, checks each name with SplitEntryName, and creates folders and files relative
 * to an open destination descriptor without following links. An empty archive, which minizip
 * refuses to open, is recognised from its end record alone.
 */
#include "core/Zip.h"

#include "core/FileFunc.h"
#include "core/FileTime.h"
#include "core/Stream.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace
{

// Size of both PumpStream buffers; RefillInput refuses a read count above it.
constexpr uint32_t kStreamBuffer = 65536;
constexpr size_t kCopyBuffer = 8192;
// Core_ZipAddFile returns CORE_RESULT_BUFFER_TOO_SMALL for a UTF-8 entry name longer than this.
constexpr size_t kMaxEntryName = 260; // bytes of an entry name we write
// Core_UnzipToDirectory fails on any entry whose size_filename is 256 or more.
constexpr size_t kNameBuffer = 256;   // an entry name we extract must fit with its terminator

// Gives null instead of throwing when allocation fails; callers turn that into
// CORE_RESULT_NO_MEMORY.
std::unique_ptr<uint8_t[]> AllocBuffer(size_t n)
{
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n]);
}

// ---------------------------------------------------------------------------------------------
// Stream adapters

CORE_RESULT ReadFromStream(void* context, uint8_t* buffer, uint32_t capacity, uint32_t* count, bool* end)
{
    uint32_t n = 0;
    bool e = false;
    CORE_RESULT r = static_cast<Core_CStream*>(context)->Read(buffer, capacity, n, e);
    // The stream's end becomes a successful read with end set, so the bytes read together with it
    // still reach the codec, and the run finishes instead of aborting.
    if (r == CORE_RESULT_END_REACHED)
    {
        r = CORE_RESULT_OK;
        e = true;
    }
    *count = n;
    *end = e;
    return r;
}

CORE_RESULT WriteToStream(void* context, const uint8_t* data, uint32_t length, bool last)
{
    Core_CStream* target = static_cast<Core_CStream*>(context);
    if (length)
    {
        CORE_RESULT r = target->Write(data, length);
        if (r != CORE_RESULT_OK)
            return r;
    }
    // Flush is called only on the piece PumpStream marks last, which is the one written once the
    // codec reports the stream's end.
    return last ? target->Flush() : CORE_RESULT_OK;
}

// ---------------------------------------------------------------------------------------------
// Extraction helpers

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    // Resetting to -1 makes a second call on the same variable do nothing.
    fd = -1;
}

// Splits a normalised entry name into its parts; false for a name that would leave the
// destination (absolute, a drive, a ".." part) or that holds nothing to extract.
bool SplitEntryName(std::string name, std::vector<std::string>& parts, bool& isFolder)
{
    // name is a copy, so the backslash rewrite never touches the caller's string.
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name.empty() || name[0] == '/')
        return false;
    // A drive prefix such as "C:x" or "c:/x" is refused even with no slash after the colon.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    isFolder = name.back() == '/';
    size_t start = 0;
    // The test uses <= so the text after the last slash is also visited; for "a/./b/" the parts
    // are {a, b} with isFolder true, while "a/../b" fails at the ".." part.
    while (start <= name.size())
    {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = slash + 1;
    }
    // "./" yields no parts and is a folder, so it succeeds as the destination itself; "." yields
    // no parts and is not a folder, so it fails.
    if (parts.empty())
        return isFolder; // "./" is the destination itself
    return true;
}

// Walks (and with create makes) the folders parts[0..count) below base without following any
// symbolic link. Returns an open folder descriptor or -1.
int OpenFolderChain(int base, const std::vector<std::string>& parts, size_t count)
{
    // The caller's base is duplicated because each step closes the descriptor it leaves; with
    // count 0 the duplicate itself is returned.
    int fd = fcntl(base, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; fd >= 0 && i < count; ++i)
    {
        // EEXIST is accepted so existing folders are reused; the openat below then fails, because
        // of O_NOFOLLOW and O_DIRECTORY, if the name is a link or a file.
        if (mkdirat(fd, parts[i].c_str(), 0777) != 0 && errno != EEXIST)
        {
            CloseFd(fd);
            break;
        }
        int next = openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The parent is closed before next is checked; if next is -1, the loop condition ends the
        // walk and -1 is returned.
        CloseFd(fd);
        fd = next;
    }
    return fd;
}

// The entry's time is local time; the file gets it as its modification time.
void SetEntryTime(int fd, const unz_file_info64& info)
{
    struct tm t = {};
    t.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
    t.tm_min = static_cast<int>(info.tmu_date.tm_min);
    t.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
    t.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
    t.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
    // minizip keeps the full year and a month from 0, while struct tm counts years from 1900;
    // Core_ZipAddFile stores the month as wMonth - 1 to match this.
    t.tm_year = static_cast<int>(info.tmu_date.tm_year) - 1900;
    // -1 lets mktime decide whether daylight saving time applied at that local time.
    t.tm_isdst = -1;
    time_t when = mktime(&t);
    if (when == static_cast<time_t>(-1))
        return;
    struct timespec times[2];
    // UTIME_OMIT leaves the access time as it is; only the modification time is set.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    (void)futimens(fd, times);
}

CORE_RESULT ExtractEntry(unzFile zip, int destFd, const unz_file_info64& info, const std::string& name,
                         uint8_t* buffer)
{
    std::vector<std::string> parts;
    bool isFolder = false;
    // A refused name makes the caller stop the whole extraction, not just skip this entry.
    if (!SplitEntryName(name, parts, isFolder))
        return CORE_RESULT_FAILED;
    if (isFolder)
    {
        int fd = OpenFolderChain(destFd, parts, parts.size());
        if (fd < 0)
            return CORE_RESULT_FAILED;
        CloseFd(fd);
        return CORE_RESULT_OK;
    }
    // parts is never empty here, because a non-folder name with no parts is refused; for
    // "a/b/c.txt" the chain is a/b and the leaf is c.txt.
    int dirFd = OpenFolderChain(destFd, parts, parts.size() - 1);
    if (dirFd < 0)
        return CORE_RESULT_FAILED;
    const char* leaf = parts.back().c_str();
    // A fresh file: whatever had the name (a link above all) is replaced, never written through.
    struct stat st;
    // An existing folder of that name is left alone, so the O_EXCL open below fails on it and the
    // entry fails.
    if (fstatat(dirFd, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        (void)unlinkat(dirFd, leaf, 0);
    // O_EXCL guarantees a newly created file; if anything still holds the name, the open fails
    // instead of writing through it.
    int fd = openat(dirFd, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    CloseFd(dirFd);
    if (fd < 0)
        return CORE_RESULT_FAILED;
    if (unzOpenCurrentFile(zip) != UNZ_OK)
    {
        CloseFd(fd);
        return CORE_RESULT_FAILED;
    }
    for (;;)
    {
        // 0 marks the end of the entry's data and a negative value is a minizip error;
        // unzCloseCurrentFile below reports any problem found once the data is done.
        int n = unzReadCurrentFile(zip, buffer, static_cast<unsigned>(kCopyBuffer));
        if (n == 0)
            break;
        if (n < 0 || !Core_WriteAllFd(fd, buffer, static_cast<size_t>(n)))
        {
            CloseFd(fd);
            unzCloseCurrentFile(zip);
            return CORE_RESULT_FAILED;
        }
    }
    // The time is set after the last write, since any later write would change the modification
    // time again.
    SetEntryTime(fd, info);
    // The result of close is kept until after the entry is closed in minizip, so the archive is
    // left at a clean entry boundary either way.
    bool closed = close(fd) == 0;
    if (unzCloseCurrentFile(zip) != UNZ_OK || !closed)
        return CORE_RESULT_FAILED;
    return CORE_RESULT_OK;
}

// minizip cannot open an archive without entries (its end record then sits at offset 0), yet
// such an archive is valid and simply holds nothing.
bool IsEmptyArchive(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // An end record is 22 bytes plus a comment of at most 65535 bytes, so an archive with no
    // entries always fits this buffer.
    uint8_t record[22 + 65535];
    ssize_t n = read(fd, record, sizeof record);
    uint8_t more;
    // The file counts as whole only if a single read got at least 22 bytes and one further read
    // finds nothing left.
    bool whole = n >= 22 && read(fd, &more, 1) == 0;
    close(fd);
    if (!whole || memcmp(record, "PK\x05\x06", 4) != 0)
        return false;
    auto u16 = [&](size_t at) { return static_cast<unsigned>(record[at] | (record[at + 1] << 8)); };
    // No entries on this disk or in total, and the comment fills the rest of the file.
    return u16(8) == 0 && u16(10) == 0 && static_cast<size_t>(n) == 22 + u16(20);
}

// Gives the compressor the next piece of input once it has used up the last one; a reader that
// claims more bytes than the buffer holds is refused rather than trusted.
CORE_RESULT RefillInput(z_stream& zs, Core_CompressReadFn read, void* readContext, uint8_t* buffer,
                        bool& inputEnded)
{
    // A new read happens only after the codec has taken in all of the previous piece, and never
    // again once the reader has reported the end.
    if (inputEnded || zs.avail_in != 0)
        return CORE_RESULT_OK;
    uint32_t count = 0;
    bool end = false;
    CORE_RESULT result = read(readContext, buffer, kStreamBuffer, &count, &end);
    if (result != CORE_RESULT_OK)
        return result;
    if (count > kStreamBuffer)
        return CORE_RESULT_INVALID_ARG;
    zs.next_in = buffer;
    zs.avail_in = count;
    inputEnded = end;
    return CORE_RESULT_OK;
}

// Runs one zlib stream through run(inputEnded), which calls the codec once and gives its zlib
// code: input goes in piece by piece, output goes out in full buffers and a last piece once the
// stream ends.
template <class Run>
CORE_RESULT PumpStream(z_stream& zs, Core_CompressReadFn read, void* readContext, Core_CompressWriteFn write,
                       void* writeContext, Run run)
{
    auto in = AllocBuffer(kStreamBuffer);
    auto out = AllocBuffer(kStreamBuffer);
    if (!in || !out)
        return CORE_RESULT_NO_MEMORY;
    bool inputEnded = false;
    // pending counts bytes already in out that have not been written yet; output builds up across
    // codec calls until the buffer is full or the stream ends.
    uint32_t pending = 0;
    for (;;)
    {
        CORE_RESULT result = RefillInput(zs, read, readContext, in.get(), inputEnded);
        if (result != CORE_RESULT_OK)
            return result;
        // Called again after every full output buffer, even with no input left: the codec may
        // still hold output of its own.
        zs.next_out = out.get() + pending;
        zs.avail_out = kStreamBuffer - pending;
        int zr = run(inputEnded);
        // Z_BUF_ERROR only means that no progress was possible on this call, so the loop goes on
        // and supplies more input or output room.
        if (zr != Z_OK && zr != Z_STREAM_END && zr != Z_BUF_ERROR)
            return CORE_RESULT_UNKNOWN_ERROR;
        pending = kStreamBuffer - zs.avail_out;
        bool done = zr == Z_STREAM_END;
        // For example, 100000 bytes of output reach write as one piece of 65536 bytes, then a last
        // piece of 34464 bytes with last set.
        if (done || pending == kStreamBuffer)
        {
            result = write(writeContext, out.get(), pending, done);
            pending = 0;
            if (result != CORE_RESULT_OK || done)
                return result;
        }
        else if (zr == Z_BUF_ERROR && zs.avail_in == 0 && inputEnded)
        {
            return CORE_RESULT_UNKNOWN_ERROR; // the input ended inside the stream
        }
    }
}

tstring JoinArchivePath(const char16_t* folder, const char16_t* name)
{
    // A null or empty folder gives the bare name: ("docs", "a.txt") becomes "docs/a.txt" and ("",
    // "a.txt") becomes "a.txt".
    tstring path = folder ? folder : u"";
    if (!path.empty())
        path += u'/';
    path += name;
    return path;
}

} // namespace

// -------------------------------------------------------------------------------------------------
// Compression

CORE_RESULT Core_Deflate(Core_CompressReadFn read, void* readContext, Core_CompressWriteFn write,
                         void* writeContext, bool gzip)
{
    if (!read || !write)
        return CORE_RESULT_INVALID_ARG;
    z_stream zs = {};
    // In zlib, window bits of 31 (15 + 16) select the gzip wrapper; 8 is zlib's default memory
    // level.
    int zr = gzip ? deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY)
                  : deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    if (zr != Z_OK)
        return CORE_RESULT_UNKNOWN_ERROR;
    CORE_RESULT result = PumpStream(zs, read, readContext, write, writeContext, [&zs](bool inputEnded) {
        return deflate(&zs, inputEnded ? Z_FINISH : Z_NO_FLUSH);
    });
    // deflateEnd runs whether or not the pump succeeded, so the zlib state is always released.
    deflateEnd(&zs);
    return result;
}

CORE_RESULT Core_Inflate(Core_CompressReadFn read, void* readContext, Core_CompressWriteFn write,
                         void* writeContext)
{
    if (!read || !write)
        return CORE_RESULT_INVALID_ARG;
    z_stream zs = {};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) // zlib or gzip wrapper, recognised from the header
        return CORE_RESULT_UNKNOWN_ERROR;
    CORE_RESULT result = PumpStream(zs, read, readContext, write, writeContext,
                                    [&zs](bool) { return inflate(&zs, Z_NO_FLUSH); });
    inflateEnd(&zs);
    return result;
}

CORE_RESULT Core_DeflateStream(Core_CStream& source, Core_CStream& target, bool gzip)
{
    return Core_Deflate(ReadFromStream, &source, WriteToStream, &target, gzip);
}

CORE_RESULT Core_InflateStream(Core_CStream& source, Core_CStream& target)
{
    return Core_Inflate(ReadFromStream, &source, WriteToStream, &target);
}

CORE_RESULT Core_CZipCompressor::Compress(Core_CompressReadFn read, void* readContext,
                                          Core_CompressWriteFn write, void* writeContext)
{
    return Core_Deflate(read, readContext, write, writeContext, false);
}

CORE_RESULT Core_CZipCompressor::Decompress(Core_CompressReadFn read, void* readContext,
                                            Core_CompressWriteFn write, void* writeContext)
{
    return Core_Inflate(read, readContext, write, writeContext);
}

// -------------------------------------------------------------------------------------------------
// Archives

CORE_RESULT Core_ZipCreate(const char16_t* sourcePath, const char16_t* archivePath)
{
    if (!sourcePath || !archivePath)
        return CORE_RESULT_INVALID_ARG;
    // A folder takes precedence; anything that is not a folder must exist as a file.
    bool isFolder = Core_DirectoryExists(sourcePath) == CORE_RESULT_OK;
    if (!isFolder && Core_FileExists(sourcePath) != CORE_RESULT_OK)
        return CORE_RESULT_DOES_NOT_EXIST;
    uint64_t size = 0;
    if (!isFolder && Core_GetFileSize(sourcePath, size) != CORE_RESULT_OK)
        return CORE_RESULT_FAILED;
    // When the archive already exists, APPEND_STATUS_ADDINZIP adds the new entries to it instead
    // of replacing it.
    bool append = Core_FileExists(archivePath) == CORE_RESULT_OK;
    std::string archive = Core_ToSystemPath(archivePath);
    zipFile zip = zipOpen(archive.c_str(), append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    if (!zip)
        return CORE_RESULT_FAILED;
    CORE_RESULT result;
    if (isFolder)
        result = Core_ZipAddDirectory(zip, sourcePath, u"");
    else
    {
        tstring folder;
        Core_GetDirectoryPart(sourcePath, folder);
        // Trailing separators are removed so JoinArchivePath does not double them, but a path of a
        // single character is kept as it is.
        while (!folder.empty() && (folder.back() == u'/' || folder.back() == u'\\') && folder.size() > 1)
            folder.pop_back();
        result = Core_ZipAddFile(zip, folder.c_str(), u"", Core_GetFileNamePart(sourcePath), size);
    }
    // The archive is closed even after a failed add, and the add's error takes precedence over any
    // error from closing.
    int closed = zipClose(zip, nullptr);
    if (result != CORE_RESULT_OK)
        return result;
    return closed == ZIP_OK ? CORE_RESULT_OK : CORE_RESULT_FAILED;
}

CORE_RESULT Core_ZipAddDirectory(void* archive, const char16_t* folderOnDisk, const char16_t* folderInArchive)
{
    if (!archive || !folderOnDisk)
        return CORE_RESULT_INVALID_ARG;
    std::vector<tstring> folders;
    std::map<tstring, uint64_t> files;
    CORE_RESULT r = Core_ListDirectory(folderOnDisk, &folders, &files);
    if (r != CORE_RESULT_OK)
        return r;
    // The first error stops the walk; entries already added remain in the archive.
    for (const auto& [name, size] : files)
    {
        r = Core_ZipAddFile(archive, folderOnDisk, folderInArchive, name.c_str(), size);
        if (r != CORE_RESULT_OK)
            return r;
    }
    for (const auto& name : folders)
    {
        tstring disk = JoinArchivePath(folderOnDisk, name.c_str());
        tstring inside = JoinArchivePath(folderInArchive, name.c_str());
        r = Core_ZipAddDirectory(archive, disk.c_str(), inside.c_str());
        if (r != CORE_RESULT_OK)
            return r;
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Core_ZipAddFile(void* archive, const char16_t* folderOnDisk, const char16_t* folderInArchive,
                            const char16_t* fileName, uint64_t fileSize)
{
    if (!archive || !fileName)
        return CORE_RESULT_INVALID_ARG;
    tstring entry = JoinArchivePath(folderInArchive, fileName);
    tstring disk = JoinArchivePath(folderOnDisk, fileName);
    std::string entryName = entry.ToUTF8();
    if (entryName.empty())
        return CORE_RESULT_INVALID_ARG;
    if (entryName.size() > kMaxEntryName)
        return CORE_RESULT_BUFFER_TOO_SMALL;

    Core_CFileTime written;
    // Only the last-write time is fetched; it becomes the entry's local date and time.
    CORE_RESULT r = Core_GetFileTimes(disk.c_str(), nullptr, nullptr, &written);
    if (r != CORE_RESULT_OK)
        return r;
    SYSTEMTIME local = {};
    if (!written.ToLocal().ToSystemTime(local))
        return CORE_RESULT_FAILED;
    zip_fileinfo info = {};
    info.tmz_date.tm_sec = local.wSecond;
    info.tmz_date.tm_min = local.wMinute;
    info.tmz_date.tm_hour = local.wHour;
    info.tmz_date.tm_mday = local.wDay;
    // SYSTEMTIME months run from 1 to 12 and minizip's from 0, so March (3) is stored as 2; the
    // year is kept in full.
    info.tmz_date.tm_mon = local.wMonth - 1u;
    info.tmz_date.tm_year = local.wYear;

    zipFile zip = static_cast<zipFile>(archive);
    if (zipOpenNewFileInZip(zip, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION) != ZIP_OK)
        return CORE_RESULT_FAILED;
    // The size given only decides whether the file is read at all; what gets stored is whatever
    // the read returns.
    if (fileSize > 0)
    {
        std::vector<uint8_t> bytes;
        // The whole file is read into memory, and zipWriteInFileInZip takes an unsigned length, so
        // a file above 0xFFFFFFFF bytes fails.
        bool ok = Core_ReadFileToVector(disk.c_str(), bytes) == CORE_RESULT_OK && bytes.size() <= 0xFFFFFFFFu;
        if (ok && !bytes.empty())
            ok = zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
        if (!ok)
        {
            // The entry is closed before returning so the archive can still be closed properly by
            // the caller.
            zipCloseFileInZip(zip);
            return CORE_RESULT_FAILED;
        }
    }
    return zipCloseFileInZip(zip) == ZIP_OK ? CORE_RESULT_OK : CORE_RESULT_FAILED;
}

CORE_RESULT Core_UnzipToDirectory(const char16_t* archivePath, const char16_t* destination)
{
    // destination may be an existing folder or missing, but not an existing file.
    if (!archivePath || !destination || Core_FileExists(destination) == CORE_RESULT_OK)
        return CORE_RESULT_INVALID_ARG;
    std::string archive = Core_ToSystemPath(archivePath);
    unzFile zip = unzOpen64(archive.c_str());
    if (!zip)
    {
        // An archive minizip cannot open succeeds only when it is a valid empty archive, in which
        // case only the destination folder is created.
        if (!IsEmptyArchive(archive))
            return CORE_RESULT_CANNOT_OPEN;
        return Core_CreateDirectoryPath(destination) == CORE_RESULT_OK ? CORE_RESULT_OK : CORE_RESULT_FAILED;
    }
    unz_global_info64 global = {};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || Core_CreateDirectoryPath(destination) != CORE_RESULT_OK)
    {
        unzClose(zip);
        return CORE_RESULT_FAILED;
    }
    // Every folder and file of every entry is created relative to this descriptor.
    int destFd = open(Core_ToSystemPath(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (destFd < 0)
    {
        unzClose(zip);
        return CORE_RESULT_FAILED;
    }
    auto buffer = AllocBuffer(kCopyBuffer);
    if (!buffer)
    {
        close(destFd);
        unzClose(zip);
        return CORE_RESULT_NO_MEMORY;
    }
    CORE_RESULT result = CORE_RESULT_OK;
    for (uint64_t i = 0; i < global.number_entry; ++i)
    {
        unz_file_info64 info = {};
        char name[kNameBuffer];
        // A longer name is cut to fit the buffer, which the size_filename check catches; a strlen
        // shorter than size_filename reveals a zero byte inside the name.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= kNameBuffer || strlen(name) != info.size_filename)
        {
            result = CORE_RESULT_FAILED; // unreadable, too long, or hiding a zero byte
            break;
        }
        result = ExtractEntry(zip, destFd, info, name, buffer.get());
        if (result != CORE_RESULT_OK)
            break;
        // The move is skipped after the last entry, where minizip reports that no further entry
        // exists.
        if (i + 1 < global.number_entry && unzGoToNextFile(zip) != UNZ_OK)
        {
            result = CORE_RESULT_FAILED;
            break;
        }
    }
    // On failure, entries already extracted are left in place.
    close(destFd);
    unzClose(zip);
    return result;
}
