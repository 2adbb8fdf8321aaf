/*
 * Implements the byte-stream interface three ways: a file stream over a POSIX descriptor, a memory
 * stream whose bytes live in a reference-counted Core_CMemContainer of fixed-size blocks, and a
 * multi stream that sends writes to all its members and reads them in order. Core_CMemStream
 * forwards writes, views and appends to its container and keeps only its own read position, so
 * every holder of one container sees the same bytes. Failing system calls pass errno to
 * Platform_SetLastErrorFromErrno before returning CORE_RESULT_FAILED. A file stream must be opened
 * before any other call, or it answers CORE_RESULT_NOT_OPEN.
 */
#include "core/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/FileFunc.h"
#include "platform/LastError.h"

// ---------------------------------------------------------------------------------------
// Core_CStream

CORE_RESULT Core_CStream::GetData(const uint8_t*& data, uint32_t& count)
{
    // Outputs are cleared first, so a caller that ignores the result never sees stale values.
    data = nullptr;
    count = 0;
    return CORE_RESULT_NOT_IMPLEMENTED;
}

CORE_RESULT Core_CStream::Skip(uint32_t)
{
    return CORE_RESULT_NOT_IMPLEMENTED;
}

// ---------------------------------------------------------------------------------------
// Core_CFileStream

Core_CFileStream::Core_CFileStream() = default;

Core_CFileStream::Core_CFileStream(const char16_t* path, int mode)
{
    (void)Open(path, mode);
}

Core_CFileStream::~Core_CFileStream()
{
    // Closing flushes written data and releases the descriptor; a destructor has no way to report
    // errors, so they are dropped.
    if (IsOpen())
        (void)Close();
}

CORE_RESULT Core_CFileStream::Open(const char16_t* path, int mode)
{
    // Reopening an open stream closes the old descriptor first, so one object never holds two.
    if (IsOpen())
        (void)Close();
    // Zeroed before any check, so a failed open leaves no stale countdown for Read.
    m_remaining = 0;
    int flags;
    // APPEND opens without O_APPEND; writing at the end comes from the single seek below, made
    // once at open time.
    switch (mode)
    {
    case CORE_FILESTREAM_READ:
        flags = O_RDONLY;
        break;
    case CORE_FILESTREAM_WRITE:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case CORE_FILESTREAM_APPEND:
        flags = O_WRONLY | O_CREAT;
        break;
    default:
        return CORE_RESULT_INVALID_ARG;
    }
    if (path == nullptr)
        return CORE_RESULT_INVALID_ARG;
    int fd = -1;
    if (Core_CreateFile(path, flags, fd) != CORE_RESULT_OK)
        return CORE_RESULT_FAILED;
    struct stat st;
    // A directory can be opened but not streamed, so an fstat that succeeds on one becomes EISDIR
    // and is handled like an fstat error; either way the fresh descriptor is closed so it does not
    // leak.
    int statFailed = ::fstat(fd, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : 0);
    if (statFailed != 0)
    {
        Platform_SetLastErrorFromErrno(statFailed);
        ::close(fd);
        return CORE_RESULT_FAILED;
    }
    if (mode == CORE_FILESTREAM_APPEND && ::lseek(fd, 0, SEEK_END) < 0)
    {
        Platform_SetLastErrorFromErrno();
        ::close(fd);
        return CORE_RESULT_FAILED;
    }
    m_fd = fd;
    m_path = path;
    m_mode = mode;
    // The size at open seeds the countdown that Read uses to set end; Write does not update it.
    m_remaining = static_cast<int64_t>(st.st_size);
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CFileStream::Close()
{
    if (!IsOpen())
        return CORE_RESULT_NOT_OPEN;
    (void)Flush();
    m_path.clear();
    // The descriptor is marked closed before ::close runs, so even a failed close leaves the
    // object closed and the destructor will not close it again. In read mode the Flush above
    // returns NOT_SUPPORTED, which is ignored.
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
    {
        Platform_SetLastErrorFromErrno();
        return CORE_RESULT_FAILED;
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CFileStream::Write(const uint8_t* data, uint32_t length)
{
    if (!IsOpen())
        return CORE_RESULT_NOT_OPEN;
    if (m_mode == CORE_FILESTREAM_READ)
        return CORE_RESULT_NOT_SUPPORTED;
    // A null pointer is accepted only with a zero length, where nothing is written.
    if (data == nullptr && length > 0)
        return CORE_RESULT_INVALID_ARG;
    if (!Core_WriteAllFd(m_fd, data, length))
    {
        Platform_SetLastErrorFromErrno();
        return CORE_RESULT_FAILED;
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CFileStream::Flush()
{
    if (!IsOpen())
        return CORE_RESULT_NOT_OPEN;
    if (m_mode == CORE_FILESTREAM_READ)
        return CORE_RESULT_NOT_SUPPORTED;
    // fdatasync pushes written data to the storage device and waits for it, so Flush is a disk
    // sync rather than a buffer drain.
    if (::fdatasync(m_fd) != 0)
    {
        Platform_SetLastErrorFromErrno();
        return CORE_RESULT_FAILED;
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CFileStream::Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end)
{
    count = 0;
    end = false;
    if (!IsOpen())
        return CORE_RESULT_NOT_OPEN;
    if (m_mode != CORE_FILESTREAM_READ)
        return CORE_RESULT_NOT_SUPPORTED;
    if (buffer == nullptr && capacity > 0)
        return CORE_RESULT_INVALID_ARG;
    ssize_t n;
    do
    {
        // A read interrupted by a signal before any data arrived is retried rather than reported.
        n = ::read(m_fd, buffer, capacity);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
    {
        Platform_SetLastErrorFromErrno();
        return CORE_RESULT_FAILED;
    }
    count = static_cast<uint32_t>(n);
    // For a 10-byte file read with capacity 8: the first call gets 8 bytes, remaining 2, end
    // false; the second gets 2, remaining 0, end true with CORE_RESULT_OK; a third gets 0 bytes
    // and returns CORE_RESULT_END_REACHED. A zero-byte read with room also sets end, even if the
    // countdown has not reached zero.
    m_remaining -= n;
    end = m_remaining <= 0 || (n == 0 && capacity > 0);
    return count == 0 ? CORE_RESULT_END_REACHED : CORE_RESULT_OK;
}

CORE_RESULT Core_CFileStream::GetSize64(uint64_t& size)
{
    size = 0;
    if (!IsOpen())
        return CORE_RESULT_NOT_OPEN;
    struct stat st;
    // fstat runs on every call, so the size includes bytes written since open.
    if (::fstat(m_fd, &st) != 0)
    {
        Platform_SetLastErrorFromErrno();
        return CORE_RESULT_FAILED;
    }
    size = static_cast<uint64_t>(st.st_size);
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CFileStream::GetSize(uint32_t& size)
{
    size = 0;
    uint64_t full = 0;
    CORE_RESULT result = GetSize64(full);
    if (result != CORE_RESULT_OK)
        return result;
    if (full > UINT32_MAX)
        return CORE_RESULT_OUF_OF_BOUNDS;
    size = static_cast<uint32_t>(full);
    return CORE_RESULT_OK;
}

// ---------------------------------------------------------------------------------------
// Core_CMemContainer

Core_CMemContainer::Core_CMemContainer(uint32_t blockSize, uint8_t* initialBlock, uint32_t initialLength)
    : m_blockSize(std::max<uint32_t>(blockSize, 4)), m_initialBlock(initialBlock)
{
    // A requested block size below 4 was raised to 4 by the initializer. The initial length counts
    // only up to one block: blockSize 16 with initialLength 40 stores 16 bytes.
    if (m_initialBlock != nullptr)
    {
        m_blocks.push_back(m_initialBlock);
        m_size = std::min(m_blockSize, initialLength);
    }
}

Core_CMemContainer::~Core_CMemContainer()
{
    Clear();
}

void Core_CMemContainer::AddRef()
{
    // Relaxed ordering is enough to take a reference, because the caller already holds one.
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void Core_CMemContainer::Release()
{
    // fetch_sub returns the old count, so an old value of 1 means this was the last reference;
    // acq_rel makes every holder's earlier writes visible to the thread that deletes.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
        delete this;
}

CORE_RESULT Core_CMemContainer::GetTail(uint8_t*& tail, uint32_t& room)
{
    // m_size splits into block index and offset. With blockSize 4, m_size 6 gives block 1, offset
    // 2, room 2; m_size 8 gives index 2, and with only two blocks present a third is allocated
    // with room 4. nothrow new turns out-of-memory into CORE_RESULT_NO_MEMORY.
    size_t index = m_size / m_blockSize;
    uint32_t offset = m_size % m_blockSize;
    if (index >= m_blocks.size())
    {
        uint8_t* block = new (std::nothrow) uint8_t[m_blockSize];
        if (block == nullptr)
            return CORE_RESULT_NO_MEMORY;
        m_blocks.push_back(block);
    }
    tail = m_blocks[index] + offset;
    room = m_blockSize - offset;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CMemContainer::Append(const uint8_t* data, uint32_t length)
{
    if (data == nullptr)
        return CORE_RESULT_INVALID_ARG;
    if (length == 0)
        return CORE_RESULT_OK;
    // The bound is checked before any copy, so a rejected append leaves the container unchanged.
    if (length > UINT32_MAX - m_size)
        return CORE_RESULT_OUF_OF_BOUNDS;
    // With blockSize 4, m_size 6 and length 5: 2 bytes fill block 1, a new block takes the other
    // 3, and m_size ends at 11.
    while (length > 0)
    {
        uint8_t* tail = nullptr;
        uint32_t room = 0;
        CORE_RESULT result = GetTail(tail, room);
        if (result != CORE_RESULT_OK)
            return result;
        uint32_t piece = std::min(room, length);
        std::memcpy(tail, data, piece);
        m_size += piece;
        data += piece;
        length -= piece;
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CMemContainer::AppendFrom(Core_CStream& source)
{
    for (;;)
    {
        uint8_t* tail = nullptr;
        uint32_t room = 0;
        CORE_RESULT result = GetTail(tail, room);
        if (result != CORE_RESULT_OK)
            return result;
        // The source reads straight into the free tail of the last block, with no intermediate
        // copy; the capacity also keeps m_size from passing UINT32_MAX.
        uint32_t capacity = std::min(room, UINT32_MAX - m_size);
        if (capacity == 0)
            return CORE_RESULT_OUF_OF_BOUNDS; // 4 GiB reached and more to come
        uint32_t count = 0;
        bool end = false;
        result = source.Read(tail, capacity, count, end);
        // END_REACHED means no byte came, so the append is complete.
        if (result == CORE_RESULT_END_REACHED)
            return CORE_RESULT_OK;
        if (result != CORE_RESULT_OK)
            return result;
        // count is clamped so a source that reports more than the room it was given cannot push
        // m_size past the block.
        m_size += std::min(count, capacity);
        if (end)
            return CORE_RESULT_OK;
    }
}

CORE_RESULT Core_CMemContainer::ReadAt(uint32_t offset, uint8_t* buffer, uint32_t capacity,
                                       uint32_t& count) const
{
    count = 0;
    if (buffer == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // An offset at or beyond the size leaves nothing available and yields END_REACHED.
    uint32_t available = offset < m_size ? m_size - offset : 0;
    capacity = std::min(capacity, available);
    if (capacity == 0)
        return CORE_RESULT_END_REACHED;
    // With blockSize 4, size 10, offset 3 and capacity 6: one byte comes from block 0, four from
    // block 1 and one from block 2, giving count 6.
    while (count < capacity)
    {
        uint32_t position = offset + count;
        uint32_t inBlock = position % m_blockSize;
        uint32_t piece = std::min(m_blockSize - inBlock, capacity - count);
        std::memcpy(buffer + count, m_blocks[position / m_blockSize] + inBlock, piece);
        count += piece;
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CMemContainer::GetDataAt(uint32_t offset, const uint8_t*& data, uint32_t& count) const
{
    data = nullptr;
    count = 0;
    if (offset >= m_size)
        return CORE_RESULT_END_REACHED;
    uint32_t inBlock = offset % m_blockSize;
    data = m_blocks[offset / m_blockSize] + inBlock;
    // The view ends at the block boundary or at the data end, whichever comes first: blockSize 4,
    // size 10, offset 9 gives block 2 from position 1 and count 1. Callers that need more advance
    // and ask again.
    count = std::min(m_blockSize - inBlock, m_size - offset);
    return CORE_RESULT_OK;
}

void Core_CMemContainer::Clear()
{
    // Only blocks the container allocated are freed; the caller's initial block stays as block 0
    // for reuse. The size drops to zero, so its earlier contents no longer count.
    for (uint8_t* block : m_blocks)
        if (block != m_initialBlock)
            delete[] block;
    m_blocks.clear();
    if (m_initialBlock != nullptr)
        m_blocks.push_back(m_initialBlock);
    m_size = 0;
}

// ---------------------------------------------------------------------------------------
// Core_CMemStream

Core_CMemStream::Core_CMemStream(uint32_t blockSize, uint8_t* initialBlock, uint32_t initialLength)
    : m_container(new Core_CMemContainer(blockSize, initialBlock, initialLength))
{
}

Core_CMemStream::~Core_CMemStream()
{
    // The stream owns the one reference the container starts with; anyone who called AddRef
    // through GetContainer keeps it alive after the stream is gone.
    m_container->Release();
}

CORE_RESULT Core_CMemStream::Write(const uint8_t* data, uint32_t length)
{
    return m_container->Append(data, length);
}

CORE_RESULT Core_CMemStream::Flush()
{
    // Written bytes are in memory at once, so there is nothing to flush.
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CMemStream::Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end)
{
    end = false;
    CORE_RESULT result = m_container->ReadAt(m_readPos, buffer, capacity, count);
    // On END_REACHED, end is also reported when the read position sits at or past the size.
    if (result == CORE_RESULT_END_REACHED)
        end = m_readPos >= m_container->GetSize();
    if (result != CORE_RESULT_OK)
        return result;
    m_readPos += count;
    // After advancing, end tells whether everything stored so far has been read; a later Write can
    // extend the data again.
    end = m_readPos >= m_container->GetSize();
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CMemStream::GetData(const uint8_t*& data, uint32_t& count)
{
    // The view starts at the read position, which GetData leaves unchanged; Skip moves it.
    return m_container->GetDataAt(m_readPos, data, count);
}

CORE_RESULT Core_CMemStream::Skip(uint32_t count)
{
    uint32_t size = m_container->GetSize();
    // size - min(m_readPos, size) is the number of unread bytes and cannot go below zero. With
    // size 10 and position 7, Skip(5) exceeds the 3 remaining and lands at 10.
    m_readPos = (count > size - std::min(m_readPos, size)) ? size : m_readPos + count;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CMemStream::GetSize(uint32_t& size)
{
    size = m_container->GetSize();
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CMemStream::AppendFrom(Core_CStream& source)
{
    return m_container->AppendFrom(source);
}

void Core_CMemStream::Clear()
{
    m_container->Clear();
    // Positions into the old data mean nothing after clearing, so reading starts over.
    Rewind();
}

// ---------------------------------------------------------------------------------------
// Core_CMultiStream

Core_CMultiStream::Core_CMultiStream(Core_CStream* first, Core_CStream* second)
{
    (void)AddStream(first);
    (void)AddStream(second);
}

CORE_RESULT Core_CMultiStream::AddStream(Core_CStream* stream)
{
    // Null members are refused, so the two-argument constructor stores only the non-null ones.
    if (stream == nullptr)
        return CORE_RESULT_INVALID_ARG;
    m_streams.push_back(stream);
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CMultiStream::Write(const uint8_t* data, uint32_t length)
{
    CORE_RESULT first = CORE_RESULT_OK;
    // Every member receives the data even after one fails; the first non-OK result is returned.
    // Flush follows the same rule.
    for (Core_CStream* stream : m_streams)
    {
        CORE_RESULT result = stream->Write(data, length);
        if (first == CORE_RESULT_OK)
            first = result;
    }
    return first;
}

CORE_RESULT Core_CMultiStream::Flush()
{
    CORE_RESULT first = CORE_RESULT_OK;
    for (Core_CStream* stream : m_streams)
    {
        CORE_RESULT result = stream->Flush();
        if (first == CORE_RESULT_OK)
            first = result;
    }
    return first;
}

CORE_RESULT Core_CMultiStream::Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end)
{
    count = 0;
    end = false;
    if (buffer == nullptr && capacity > 0)
        return CORE_RESULT_INVALID_ARG;
    // m_current holds the member that was being read, so a call resumes there; SIZE_MAX means no
    // Read has run yet.
    size_t index = m_current == SIZE_MAX ? 0 : m_current;
    uint32_t total = 0;
    bool lastEnd = false;
    // With member A holding 3 bytes, B holding 5 and capacity 6: A gives 3, is asked again and
    // answers END_REACHED, so index moves to B; B gives 3 and the request is full. end stays false
    // because B still holds 2 bytes.
    while (index < m_streams.size() && total < capacity)
    {
        m_current = index;
        uint32_t got = 0;
        bool memberEnd = false;
        CORE_RESULT result = m_streams[index]->Read(buffer + total, capacity - total, got, memberEnd);
        if (result == CORE_RESULT_OK && got > 0)
        {
            // Clamped so a member that claims more than the room left cannot push total past
            // capacity.
            total += std::min(got, capacity - total);
            lastEnd = memberEnd;
            continue; // the same member again until it is exhausted or the request filled
        }
        if (result == CORE_RESULT_OK || result == CORE_RESULT_END_REACHED)
        {
            // Exhausted (a member that answers OK with no byte counts as exhausted too,
            // so that it cannot keep the loop spinning).
            lastEnd = true;
            ++index;
            continue;
        }
        // A broken member is reported, not skipped: the bytes gathered so far are handed
        // out first, and the next Read comes back to this member and its failure.
        if (total > 0)
            break;
        return result;
    }
    count = total;
    if (total == 0)
    {
        end = true;
        return CORE_RESULT_END_REACHED;
    }
    // end needs a full request whose last bytes came from the final member and left it exhausted.
    // When fewer bytes than asked were gathered it stays false, and the next call reports
    // END_REACHED with end set.
    end = total == capacity && lastEnd && m_current + 1 >= m_streams.size();
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CMultiStream::GetSize(uint32_t& size)
{
    size = 0;
    CORE_RESULT first = CORE_RESULT_OK;
    for (Core_CStream* stream : m_streams)
    {
        uint32_t memberSize = 0;
        CORE_RESULT result = stream->GetSize(memberSize);
        if (result == CORE_RESULT_OK)
        {
            // Sizes add until the 32-bit total would wrap, then saturate: 3 GiB plus 2 GiB reports
            // UINT32_MAX with CORE_RESULT_OUF_OF_BOUNDS. A failing member adds nothing, and the
            // first error is returned after all members have been asked.
            if (memberSize > UINT32_MAX - size)
            {
                size = UINT32_MAX;
                if (first == CORE_RESULT_OK)
                    first = CORE_RESULT_OUF_OF_BOUNDS;
            }
            else
            {
                size += memberSize;
            }
        }
        else if (first == CORE_RESULT_OK)
        {
            first = result;
        }
    }
    return first;
}
