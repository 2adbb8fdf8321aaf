#pragma once
// The documents a display fetched, kept for a while by key (a location parameter or name), so
// that paging back and forth or returning to a record does not ask the device again.
//
// Ownership is shared: the cache and whoever shows a document each hold a
// std::shared_ptr<const T>, so a document the cache drops (expired, replaced, cleared, pushed
// out by the bound) lives on until the last display lets go of it. Documents are never changed
// once stored.
//
// Age is measured on the clock given at construction, the controller's monotonic 32-bit
// millisecond tick (hookable in tests), never on the wall clock: setting the device's or the
// machine's time changes nothing here. Ages are unsigned 32-bit differences, so the wrap of the
// counter every 49.7 days changes nothing either. (An entry that nothing stored or looked up
// for a whole wrap of the counter would look young again; every Add sweeps expired entries,
// so that takes a cache left untouched for 49.7 days.)
//
// Keys compare exactly (with case): a cache that conflates two locations would show one
// location's data for the other, where a miss only costs a request. At most nMaxEntries entries
// are kept, holding at most nMaxBytes together (by the sizes given to Add); storing beyond
// either drops the oldest. A document larger than nMaxBytes alone is kept alone (the one shown
// is always at hand). User-interface thread only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/TString.h"

namespace GUI2
{

// How long a cached archive page, report list page or report instance is used, in ms.
inline constexpr uint32_t GUI2_DOCUMENT_CACHE_MAX_AGE_MS = 600000;
// How many documents a display keeps at most.
inline constexpr size_t GUI2_DOCUMENT_CACHE_MAX_ENTRIES = 32;
// No byte budget.
inline constexpr size_t GUI2_DOCUMENT_CACHE_ANY_BYTES = SIZE_MAX;

template <class T> class CDocumentCache
{
public:
    using CDocument = std::shared_ptr<const T>;
    // The millisecond tick the ages are taken on.
    using CClock = std::function<uint32_t()>;

    // clock must be callable for the cache's lifetime. An entry is used while its age is at
    // most nMaxAgeMs. nMaxEntries 0 counts as 1.
    explicit CDocumentCache(CClock clock, uint32_t nMaxAgeMs = GUI2_DOCUMENT_CACHE_MAX_AGE_MS,
                            size_t nMaxEntries = GUI2_DOCUMENT_CACHE_MAX_ENTRIES,
                            size_t nMaxBytes = GUI2_DOCUMENT_CACHE_ANY_BYTES)
        : m_clock(std::move(clock)), m_nMaxAgeMs(nMaxAgeMs), m_nMaxEntries(nMaxEntries ? nMaxEntries : 1),
          m_nMaxBytes(nMaxBytes)
    {
    }

    // Stores the document (of about nBytes) under the key, stamped now: expired entries and
    // the key's earlier entry go first, then the oldest ones while the cache is full or the
    // bytes would pass the budget. A null document only removes the key's entry.
    void Add(const tstring& sKey, CDocument pDocument, size_t nBytes = 0)
    {
        const uint32_t nNow = m_clock();
        DropExpired(nNow);
        Remove(sKey);
        if (!pDocument)
            return;
        while (!m_entries.empty() && (m_entries.size() >= m_nMaxEntries || GetBytes() > m_nMaxBytes - std::min(nBytes, m_nMaxBytes)))
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(OldestIndex(nNow)));
        m_entries.push_back(SEntry{sKey, nNow, std::move(pDocument), nBytes});
    }

    // The key's document, or null when there is none or it is older than the maximum age (the
    // entry is then dropped).
    CDocument Find(const tstring& sKey)
    {
        const uint32_t nNow = m_clock();
        for (size_t i = 0; i < m_entries.size(); ++i)
        {
            if (m_entries[i].m_sKey != sKey)
                continue;
            if (IsExpired(m_entries[i], nNow))
            {
                m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
                return nullptr;
            }
            return m_entries[i].m_pDocument;
        }
        return nullptr;
    }

    // Drops the key's entry; false when there was none.
    bool Remove(const tstring& sKey)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->m_sKey == sKey)
            {
                m_entries.erase(it);
                return true;
            }
        return false;
    }

    void Clear() { m_entries.clear(); }
    // Entries held, expired ones included until something looks at them.
    size_t GetCount() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }
    uint32_t GetMaxAge() const { return m_nMaxAgeMs; }
    size_t GetMaxEntries() const { return m_nMaxEntries; }
    // The sizes given to Add of the entries held.
    size_t GetBytes() const
    {
        size_t nBytes = 0;
        for (const SEntry& entry : m_entries)
            nBytes += entry.m_nBytes;
        return nBytes;
    }

private:
    struct SEntry
    {
        tstring m_sKey;
        uint32_t m_nStored;
        CDocument m_pDocument;
        size_t m_nBytes;
    };

    bool IsExpired(const SEntry& entry, uint32_t nNow) const
    {
        return static_cast<uint32_t>(nNow - entry.m_nStored) > m_nMaxAgeMs;
    }
    void DropExpired(uint32_t nNow)
    {
        std::erase_if(m_entries, [&](const SEntry& entry) { return IsExpired(entry, nNow); });
    }
    size_t OldestIndex(uint32_t nNow) const
    {
        size_t nOldest = 0;
        for (size_t i = 1; i < m_entries.size(); ++i)
            if (static_cast<uint32_t>(nNow - m_entries[i].m_nStored) >
                static_cast<uint32_t>(nNow - m_entries[nOldest].m_nStored))
                nOldest = i;
        return nOldest;
    }

    CClock m_clock;
    uint32_t m_nMaxAgeMs;
    size_t m_nMaxEntries;
    size_t m_nMaxBytes;
    std::vector<SEntry> m_entries;
};

} // namespace GUI2
