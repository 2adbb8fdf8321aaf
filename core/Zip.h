#pragma once
// Streaming compression with zlib behind read and write callbacks, the same from one
// Core_CStream to another, and zip archives through minizip: creating an archive from a file
// or a folder tree, and extracting every entry of an archive into a folder.

#include "core/Result.h"
#include "core/TString.h"

#include <cstdint>

class Core_CStream;

// Fills buffer with up to capacity bytes; count receives what was read and end is set once
// the input is exhausted. A result other than CORE_RESULT_OK stops the run and is returned.
typedef CORE_RESULT (*Core_CompressReadFn)(void* context, uint8_t* buffer, uint32_t capacity, uint32_t* count,
                                           bool* end);
// Takes one piece of output; last is set on the final piece (which may be empty). A result
// other than CORE_RESULT_OK stops the run and is returned.
typedef CORE_RESULT (*Core_CompressWriteFn)(void* context, const uint8_t* data, uint32_t length, bool last);

// The compressor interface. Not deleted through this type (no virtual destructor).
class Core_CCompressor
{
public:
    virtual CORE_RESULT Compress(Core_CompressReadFn read, void* readContext, Core_CompressWriteFn write,
                                 void* writeContext) = 0;
    virtual CORE_RESULT Decompress(Core_CompressReadFn read, void* readContext, Core_CompressWriteFn write,
                                   void* writeContext) = 0;
    virtual int GetType() = 0;

protected:
    ~Core_CCompressor() = default;
};

// Deflate with the zlib wrapper; GetType() is 1.
class Core_CZipCompressor final : public Core_CCompressor
{
public:
    CORE_RESULT Compress(Core_CompressReadFn read, void* readContext, Core_CompressWriteFn write,
                         void* writeContext) override;
    CORE_RESULT Decompress(Core_CompressReadFn read, void* readContext, Core_CompressWriteFn write,
                           void* writeContext) override;
    int GetType() override { return 1; }
};

// A complete zlib stream (or, with gzip, a complete .gz member) at the default level.
// zlib failures give CORE_RESULT_UNKNOWN_ERROR.
CORE_RESULT Core_Deflate(Core_CompressReadFn read, void* readContext, Core_CompressWriteFn write,
                         void* writeContext, bool gzip);
// Inflates one zlib or gzip stream (the wrapper is recognised); input that ends before the
// stream does, or corrupt data, gives CORE_RESULT_UNKNOWN_ERROR. Bytes after the end of the
// stream are not read.
CORE_RESULT Core_Inflate(Core_CompressReadFn read, void* readContext, Core_CompressWriteFn write,
                         void* writeContext);
// The same between streams: source Read, target Write, and target Flush after the last piece.
CORE_RESULT Core_DeflateStream(Core_CStream& source, Core_CStream& target, bool gzip);
CORE_RESULT Core_InflateStream(Core_CStream& source, Core_CStream& target);

// Zips a file (stored under its own name) or a folder's contents (at the archive's root) into
// archivePath; an existing archive gets the entries added.
CORE_RESULT Core_ZipCreate(const char16_t* sourcePath, const char16_t* archivePath);
// archive is an open minizip zipFile. Files go in name order, then each sub-folder; folders
// get no entries of their own.
CORE_RESULT Core_ZipAddDirectory(void* archive, const char16_t* folderOnDisk,
                                 const char16_t* folderInArchive);
CORE_RESULT Core_ZipAddFile(void* archive, const char16_t* folderOnDisk, const char16_t* folderInArchive,
                            const char16_t* fileName, uint64_t fileSize);

// Extracts every entry into destination (created when missing), with the entries' times.
// Entry names use '/' or '\'; an absolute name, a drive, a ".." part, a name of 256 bytes or
// more, or a path through a symbolic link ends the extraction with CORE_RESULT_FAILED, and
// nothing is ever written outside destination. Folders of file entries are created.
CORE_RESULT Core_UnzipToDirectory(const char16_t* archivePath, const char16_t* destination);
