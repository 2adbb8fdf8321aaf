// File and folder helpers over UTF-16 paths. Both '\' and '/' separate path parts; the
// text is turned into UTF-8 with '/' only at the system call. Every function returns a
// CORE_RESULT; those that touch the file system capture the system error state into the
// optional error record at the failing call.
#pragma once

#include <fcntl.h> // the open flags of Core_CreateFile

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Result.h"
#include "core/TString.h"

class Core_CFileTime;
class Core_CLogStream;

// Path of the system call: UTF-8, every '\' turned into '/'.
std::string Core_ToSystemPath(const char16_t* path);
std::string Core_ToSystemPath(const tstring& path);

// The temporary folder with a trailing '/' ($TMPDIR when set and absolute, else "/tmp/").
CORE_RESULT Core_GetTempPath(tstring& path);
// The configuration folder with a trailing '/': $XDG_CONFIG_HOME/tarvo-gui/ when that is an
// absolute path, else ~/.config/tarvo-gui/.
CORE_RESULT Core_GetConfigDirectory(tstring& path);
// The folder of the running program (from /proc/self/exe), without a trailing '/'.
CORE_RESULT Core_GetModuleDirectory(tstring& path);
// The load base of the module that holds this code.
CORE_RESULT Core_GetModuleHandle(void*& handle);

// 0 an existing file; CORE_RESULT_MISMATCH a folder; CORE_RESULT_DOES_NOT_EXIST nothing;
// CORE_RESULT_INVALID_ARG null. Symbolic links are followed.
CORE_RESULT Core_FileExists(const char16_t* path);
CORE_RESULT Core_DirectoryExists(const char16_t* path);

// Pointer into path just after its last separator (the whole path without one).
const char16_t* Core_GetFileNamePart(const char16_t* path);
// The folder part, separator included; the tstring form holds at most 260 characters.
CORE_RESULT Core_GetDirectoryPart(const char16_t* path, char16_t* buffer, size_t size);
CORE_RESULT Core_GetDirectoryPart(const char16_t* path, tstring& folder);

CORE_RESULT Core_GetFileSize(const char16_t* path, uint64_t& size, tagCORE_ERRORINFO* error = nullptr);
// Any of the outputs may be null. Creation time is the birth time where the file system
// keeps one, else the status-change time.
CORE_RESULT Core_GetFileTimes(const char16_t* path, Core_CFileTime* creation, Core_CFileTime* lastAccess,
                              Core_CFileTime* lastWrite, tagCORE_ERRORINFO* error = nullptr);
CORE_RESULT Core_GetFileWriteTime(const char16_t* path, Core_CFileTime& lastWrite,
                                  tagCORE_ERRORINFO* error = nullptr);

// Writes all count bytes to the descriptor, again after an interruption (EINTR). False on a
// failure (errno set). Async-signal-safe: only write(2), so the fault report uses it too.
bool Core_WriteAllFd(int fd, const void* data, size_t count);

// Writes the file whole: the bytes go to a temporary file beside it that then replaces
// the file, so a failure never leaves a half-written file under the name.
CORE_RESULT Core_WriteFile(const char16_t* path, const void* data, size_t count,
                           tagCORE_ERRORINFO* error = nullptr);
// The first count bytes: 0; CORE_RESULT_DOES_NOT_EXIST when the file cannot be opened;
// CORE_RESULT_FAILED when fewer bytes are there.
CORE_RESULT Core_ReadFileBytes(const char16_t* path, void* buffer, size_t count,
                               tagCORE_ERRORINFO* error = nullptr);
// The whole file; CORE_RESULT_BUFFER_TOO_SMALL with fileSize set when it does not fit.
CORE_RESULT Core_ReadFile(const char16_t* path, void* buffer, size_t bufferSize, uint64_t& fileSize,
                          tagCORE_ERRORINFO* error = nullptr);
CORE_RESULT Core_ReadFileToVector(const char16_t* path, std::vector<uint8_t>& bytes,
                                  tagCORE_ERRORINFO* error = nullptr);

// Creates every missing folder of the path, each with permissions perm before the umask;
// folders that exist are left as they are.
CORE_RESULT Core_CreateDirectoryPath(const char16_t* path, tagCORE_ERRORINFO* error = nullptr,
                                     uint32_t perm = 0777);

// Opens a file with open(2) flags (O_CLOEXEC is always added; O_CREAT files get
// permissions perm before the umask). With write access the folder part is created
// first. fd is -1 on failure.
CORE_RESULT Core_CreateFile(const char16_t* path, int openFlags, int& fd, tagCORE_ERRORINFO* error = nullptr,
                            unsigned perm = 0666);

// Sub-folders in the order the system lists them; files by name with their sizes. Either
// output may be null. "." and ".." are skipped. A symbolic link counts as a file (its own
// size), never as a folder, so that no walk follows it.
CORE_RESULT Core_ListDirectory(const char16_t* folder, std::vector<tstring>* folders,
                               std::map<tstring, uint64_t>* files, tagCORE_ERRORINFO* error = nullptr);

// Copies the tree under source into destination (into destination/newName when a new
// name is given, replacing a tree of that name). Symbolic links are copied as links,
// never followed.
CORE_RESULT Core_CopyDirectory(const char16_t* source, const char16_t* destination,
                               const char16_t* newName = nullptr, tagCORE_ERRORINFO* error = nullptr);

// Deletes the tree under folder (unless skipContents) and then the folder (unless
// keepFolder). Symbolic links are removed, never followed. Failures are logged to log
// when given.
CORE_RESULT Core_DeleteDirectory(const char16_t* folder, bool keepFolder = false, bool skipContents = false,
                                 tagCORE_ERRORINFO* error = nullptr, Core_CLogStream* log = nullptr);

// "%i bytes", "%0.2lf KB", "%0.2lf MB", "%0.2lf GB".
CORE_RESULT Core_FormatFileSize(int64_t size, char16_t* buffer, size_t bufferSize);
