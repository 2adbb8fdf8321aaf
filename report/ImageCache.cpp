/*
 * Keeps one decoded surface per path. On a miss, Get loads the file and stores the result, a null
 * surface included, so a failure is not read again. Each Get stamps the entry with a rising use
 * count, which Trim uses to drop the least recently used surfaces while the total is over budget.
 * Clear and the destructor destroy the surfaces.
 */
#include "report/ImageCache.h"

#include "report/ImageFile.h"

Report_CImageCache::~Report_CImageCache()
{
    Clear();
}

cairo_surface_t* Report_CImageCache::Get(const tstring& path)
{
    if (path.empty())
        return nullptr;
    auto it = m_entries.find(path);
    if (it == m_entries.end())
    {
        CEntry entry;
        entry.m_pSurface = Report_LoadImageFile(path);
        if (entry.m_pSurface != nullptr)
            entry.m_nBytes = size_t(cairo_image_surface_get_stride(entry.m_pSurface)) *
                             size_t(cairo_image_surface_get_height(entry.m_pSurface));
        it = m_entries.emplace(path, entry).first;
        // A failed load adds 0 bytes here, and Trim is skipped for it.
        m_nBytes += entry.m_nBytes;
        if (entry.m_pSurface != nullptr)
            Trim(entry.m_pSurface);
    }
    it->second.m_nLastUse = ++m_nUses;
    // Hands out an added reference so the cache keeps its own. The caller destroys the one it
    // gets.
    return it->second.m_pSurface ? cairo_surface_reference(it->second.m_pSurface) : nullptr;
}

void Report_CImageCache::Trim(const cairo_surface_t* pKeep)
{
    while (m_nBytes > m_nMaxBytes)
    {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        {
            // Null entries cost no bytes, so Trim never removes remembered failures.
            if (it->second.m_pSurface != nullptr && it->second.m_pSurface != pKeep &&
                (oldest == m_entries.end() || it->second.m_nLastUse < oldest->second.m_nLastUse))
                oldest = it;
        }
        // If only the kept surface is left, the loop stops even while over budget.
        if (oldest == m_entries.end())
            return;
        m_nBytes -= oldest->second.m_nBytes;
        cairo_surface_destroy(oldest->second.m_pSurface);
        m_entries.erase(oldest);
    }
}

void Report_CImageCache::Clear()
{
    for (auto& entry : m_entries)
    {
        if (entry.second.m_pSurface != nullptr)
            cairo_surface_destroy(entry.second.m_pSurface);
    }
    m_entries.clear();
    m_nBytes = 0;
}
