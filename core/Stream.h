// Byte streams: the one interface through which everything that reads or writes bytes in
// chunks talks (parsers, writers, the HTTP body, codecs), with a file, a memory and a
// fan-out implementation. Every operation returns a CORE_RESULT; nothing throws.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Result.h"
#include "core/TString.h"

class Core_CStream
{
public:
    virtual ~Core_CStream() = default;

    virtual CORE_RESULT Write(const uint8_t* data, uint32_t length) = 0;
    virtual CORE_RESULT Flush() = 0;
    // Reads up to capacity bytes. count receives what was read; end is set once nothing
    // more will come. CORE_RESULT_END_REACHED means no byte was read.
    virtual CORE_RESULT Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end) = 0;
    // A direct view of the bytes at the read position (no copy, read position unchanged).
    // By default a stream offers neither a view nor skipping: CORE_RESULT_NOT_IMPLEMENTED.
    virtual CORE_RESULT GetData(const uint8_t*& data, uint32_t& count);
    virtual CORE_RESULT Skip(uint32_t count);
    virtual CORE_RESULT GetSize(uint32_t& size) = 0;

    CORE_RESULT WriteData(const void* data, uint32_t length)
    {
        return Write(static_cast<const uint8_t*>(data), length);
    }
    CORE_RESULT WriteByte(uint8_t value) { return Write(&value, 1); }
};

// Open modes of Core_CFileStream.
enum : int
{
    CORE_FILESTREAM_READ = 0,  // existing file, reading
    CORE_FILESTREAM_WRITE = 1, // create or truncate, writing
    CORE_FILESTREAM_APPEND = 2 // open or create, writing at the end
};

class Core_CFileStream : public Core_CStream
{
public:
    Core_CFileStream();
    // Opens at once; a failure shows only as CORE_RESULT_NOT_OPEN from later calls.
    Core_CFileStream(const char16_t* path, int mode);
    ~Core_CFileStream() override;
    Core_CFileStream(const Core_CFileStream&) = delete;
    Core_CFileStream& operator=(const Core_CFileStream&) = delete;

    CORE_RESULT Open(const char16_t* path, int mode);
    CORE_RESULT Close();
    bool IsOpen() const { return m_fd >= 0; }
    const tstring& GetPath() const { return m_path; }
    int GetMode() const { return m_mode; }

    CORE_RESULT Write(const uint8_t* data, uint32_t length) override;
    CORE_RESULT Flush() override;
    CORE_RESULT Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end) override;
    // Fails with CORE_RESULT_OUF_OF_BOUNDS for a file of 4 GiB or more (no silent wrap);
    // GetSize64 gives any size.
    CORE_RESULT GetSize(uint32_t& size) override;
    CORE_RESULT GetSize64(uint64_t& size);

private:
    int m_fd = -1;
    tstring m_path;
    int m_mode = CORE_FILESTREAM_READ;
    int64_t m_remaining = 0;
};

// Reference-counted store of fixed-size blocks behind Core_CMemStream.
class Core_CMemContainer
{
public:
    // initialBlock (not owned, never freed) becomes the first block and must hold a whole
    // block; its first min(blockSize, initialLength) bytes count as stored data.
    Core_CMemContainer(uint32_t blockSize, uint8_t* initialBlock = nullptr, uint32_t initialLength = 0);
    virtual ~Core_CMemContainer();
    Core_CMemContainer(const Core_CMemContainer&) = delete;
    Core_CMemContainer& operator=(const Core_CMemContainer&) = delete;

    void AddRef();
    void Release(); // deletes the container when the last reference goes

    // Fails with CORE_RESULT_OUF_OF_BOUNDS, storing nothing, when the total would reach
    // 4 GiB (sizes are 32-bit and must not wrap).
    CORE_RESULT Append(const uint8_t* data, uint32_t length);
    CORE_RESULT AppendFrom(Core_CStream& source);
    CORE_RESULT ReadAt(uint32_t offset, uint8_t* buffer, uint32_t capacity, uint32_t& count) const;
    CORE_RESULT GetDataAt(uint32_t offset, const uint8_t*& data, uint32_t& count) const;
    void Clear();
    uint32_t GetSize() const { return m_size; }
    uint32_t GetBlockSize() const { return m_blockSize; }
    size_t GetBlockCount() const { return m_blocks.size(); }

private:
    // The free space after the stored bytes: in the last block, or in a new one when it is full.
    CORE_RESULT GetTail(uint8_t*& tail, uint32_t& room);

    std::atomic<int32_t> m_refCount{1};
    uint32_t m_size = 0;
    uint32_t m_blockSize;
    std::vector<uint8_t*> m_blocks;
    uint8_t* m_initialBlock;
};

class Core_CMemStream : public Core_CStream
{
public:
    explicit Core_CMemStream(uint32_t blockSize = 1024, uint8_t* initialBlock = nullptr,
                             uint32_t initialLength = 0);
    ~Core_CMemStream() override;
    Core_CMemStream(const Core_CMemStream&) = delete;
    Core_CMemStream& operator=(const Core_CMemStream&) = delete;

    CORE_RESULT Write(const uint8_t* data, uint32_t length) override; // appends at the end
    CORE_RESULT Flush() override;
    CORE_RESULT Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end) override;
    CORE_RESULT GetData(const uint8_t*& data, uint32_t& count) override;
    CORE_RESULT Skip(uint32_t count) override; // clamped to the size
    CORE_RESULT GetSize(uint32_t& size) override;

    CORE_RESULT AppendFrom(Core_CStream& source);
    void Rewind() { m_readPos = 0; }
    void Clear();
    uint32_t GetReadPosition() const { return m_readPos; }
    Core_CMemContainer& GetContainer() { return *m_container; }
    const Core_CMemContainer& GetContainer() const { return *m_container; }

private:
    uint32_t m_readPos = 0;
    Core_CMemContainer* m_container;
};

// Fans writes out to every member and reads the members one after another. Members are
// not owned and must outlive the multi stream.
class Core_CMultiStream : public Core_CStream
{
public:
    Core_CMultiStream() = default;
    Core_CMultiStream(Core_CStream* first, Core_CStream* second);
    ~Core_CMultiStream() override = default;

    CORE_RESULT AddStream(Core_CStream* stream);

    CORE_RESULT Write(const uint8_t* data, uint32_t length) override;
    CORE_RESULT Flush() override;
    // A member that fails (other than by reaching its end) is reported: bytes gathered
    // before it are returned first, and the next Read returns the member's failure.
    CORE_RESULT Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end) override;
    CORE_RESULT GetSize(uint32_t& size) override;

private:
    std::vector<Core_CStream*> m_streams;
    size_t m_current = SIZE_MAX; // none yet
};
