#pragma once
// The pictures of one report, each file read and decoded once (report/ImageFile.h) and drawn
// from its surface from then on: a logo in every page header or one picture in many rows costs
// one decode per report, not one per drawing. A file that cannot be drawn (missing, broken,
// refused) is remembered as such and not read again either.
//
// Ownership: the report instance owns its cache (Report_CInstance), so the pictures go with the
// report; the cache owns its surfaces and hands out new references.
//
// Limits: the decoded pictures held together stay within a budget (REPORT_IMAGE_CACHE_MAX_BYTES
// unless given); the least recently drawn go first, the one just decoded always stays, so even
// a picture of the largest size is decoded once.
//
// Threads: one thread at a time (the one drawing the report).

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "core/TString.h"

// What the decoded pictures of one report may hold together: one picture of the largest size
// (report/ImageFile.h), or a great many logos.
inline constexpr size_t REPORT_IMAGE_CACHE_MAX_BYTES = 64u * 1024 * 1024;

class Report_CImageCache
{
public:
    explicit Report_CImageCache(size_t nMaxBytes = REPORT_IMAGE_CACHE_MAX_BYTES) : m_nMaxBytes(nMaxBytes) {}
    ~Report_CImageCache();
    Report_CImageCache(const Report_CImageCache&) = delete;
    Report_CImageCache& operator=(const Report_CImageCache&) = delete;

    // A new reference to the picture of the file (the caller destroys it), decoded at the first
    // call for the path or after the picture was dropped; null when the file cannot be drawn
    // (an empty path too).
    cairo_surface_t* Get(const tstring& path);
    // Drops every picture and every remembered failure.
    void Clear();
    // The bytes of the decoded pictures held.
    size_t GetBytes() const { return m_nBytes; }

private:
    struct CEntry
    {
        cairo_surface_t* m_pSurface = nullptr; // null: the file cannot be drawn
        size_t m_nBytes = 0;
        uint64_t m_nLastUse = 0;
    };
    // Drops the least recently drawn pictures other than keep until the budget holds.
    void Trim(const cairo_surface_t* pKeep);

    std::unordered_map<tstring, CEntry> m_entries;
    size_t m_nMaxBytes;
    size_t m_nBytes = 0;
    uint64_t m_nUses = 0;
};
