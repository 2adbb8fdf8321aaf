#include "report/ImageFile.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/FileFunc.h"

namespace
{

std::atomic<uint64_t> g_nDecodes{0};

// The decoder of gdk-pixbuf for the bytes' format, or null for a format a report folder does
// not hold. Only these decoders run: nothing else installed on the machine (vector or rarely
// used formats) sees a report's files.
const char* SniffFormat(const uint8_t* pData, size_t nSize)
{
    static const uint8_t s_png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (nSize >= 8 && std::memcmp(pData, s_png, 8) == 0)
        return "png";
    if (nSize >= 3 && pData[0] == 0xFF && pData[1] == 0xD8 && pData[2] == 0xFF)
        return "jpeg";
    if (nSize >= 6 && (std::memcmp(pData, "GIF87a", 6) == 0 || std::memcmp(pData, "GIF89a", 6) == 0))
        return "gif";
    if (nSize >= 4 && (std::memcmp(pData, "II*\0", 4) == 0 || std::memcmp(pData, "MM\0*", 4) == 0))
        return "tiff";
    if (nSize >= 2 && pData[0] == 'B' && pData[1] == 'M')
        return "bmp";
    return nullptr;
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The decoder buffers a BMP's header at the size the file claims for it: a header or pixel
// offset larger than the file would have it reserve up to 4 GB for a few bytes.
bool BmpHeaderFits(const uint8_t* pData, size_t nSize)
{
    constexpr size_t BMP_FILE_HEADER = 14;
    if (nSize < BMP_FILE_HEADER + 4)
        return false;
    const uint32_t nInfoSize = U32(pData + BMP_FILE_HEADER);
    const uint32_t nPixelOffset = U32(pData + 10);
    return nInfoSize >= 12 && nInfoSize <= nSize - BMP_FILE_HEADER && nPixelOffset <= nSize;
}

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// True when the PNG's chunks follow each other inside the file up to its end chunk. The decoder
// takes a file cut anywhere after its header as a whole picture, its missing rows left black.
bool PngIsWhole(const uint8_t* pData, size_t nSize)
{
    constexpr size_t PNG_SIGNATURE = 8;
    constexpr size_t PNG_CHUNK_FRAME = 12; // length, type and checksum
    size_t nAt = PNG_SIGNATURE;
    while (nSize - nAt >= PNG_CHUNK_FRAME)
    {
        const uint32_t nLength = BigEndian32(pData + nAt);
        if (nLength > nSize - nAt - PNG_CHUNK_FRAME)
            return false;
        if (std::memcmp(pData + nAt + 4, "IEND", 4) == 0)
            return true;
        nAt += PNG_CHUNK_FRAME + nLength;
    }
    return false;
}

// True when the JPEG's markers lead to its end-of-picture marker: segments are skipped by their
// lengths, scan data up to the next marker that is neither a stuffed 0xFF nor a restart. The
// decoder fills what a file cut short lacks with grey, with only a warning nobody sees. Stray
// bytes between segments are passed over, as the decoder does.
bool JpegIsWhole(const uint8_t* pData, size_t nSize)
{
    size_t nAt = 2; // past the start-of-picture marker
    for (;;)
    {
        const void* pMarker = std::memchr(pData + nAt, 0xFF, nSize - nAt);
        if (pMarker == nullptr)
            return false;
        nAt = size_t(static_cast<const uint8_t*>(pMarker) - pData) + 1;
        while (nAt < nSize && pData[nAt] == 0xFF) // fill bytes
            ++nAt;
        if (nAt >= nSize)
            return false;
        const uint8_t nCode = pData[nAt++];
        if (nCode == 0xD9) // end of picture
            return true;
        // A stuffed zero inside scan data, and the markers that stand alone: restarts, TEM, SOI.
        if (nCode == 0x00 || nCode == 0x01 || nCode == 0xD8 || (nCode >= 0xD0 && nCode <= 0xD7))
            continue;
        if (nSize - nAt < 2)
            return false;
        const size_t nLength = size_t(pData[nAt]) << 8 | pData[nAt + 1];
        if (nLength < 2 || nLength > nSize - nAt)
            return false;
        nAt += nLength;
    }
}

// Called by the decoder once the header gives the picture's size, before it allocates the
// pixels: a size of 0 by 0 tells it to stop there.
void OnSizePrepared(GdkPixbufLoader* pLoader, int nWidth, int nHeight, gpointer pRefused)
{
    if (nWidth <= 0 || nHeight <= 0 || nWidth > REPORT_MAX_IMAGE_SIDE || nHeight > REPORT_MAX_IMAGE_SIDE ||
        int64_t(nWidth) * nHeight > REPORT_MAX_IMAGE_PIXELS)
    {
        *static_cast<bool*>(pRefused) = true;
        gdk_pixbuf_loader_set_size(pLoader, 0, 0);
    }
}

// Called by the decoder once it has made the pixel buffer.
void OnAreaPrepared(GdkPixbufLoader* /*pLoader*/, gpointer /*pUnused*/)
{
    g_nDecodes.fetch_add(1, std::memory_order_relaxed);
}

// The pixbuf's pixels as a cairo surface: alpha premultiplied, as cairo keeps it.
cairo_surface_t* ToSurface(const GdkPixbuf* pPixbuf)
{
    const int nWidth = gdk_pixbuf_get_width(pPixbuf);
    const int nHeight = gdk_pixbuf_get_height(pPixbuf);
    const int nChannels = gdk_pixbuf_get_n_channels(pPixbuf);
    const bool bAlpha = gdk_pixbuf_get_has_alpha(pPixbuf);
    if (nWidth <= 0 || nHeight <= 0 || nWidth > REPORT_MAX_IMAGE_SIDE || nHeight > REPORT_MAX_IMAGE_SIDE ||
        int64_t(nWidth) * nHeight > REPORT_MAX_IMAGE_PIXELS ||
        gdk_pixbuf_get_colorspace(pPixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pPixbuf) != 8 || nChannels != (bAlpha ? 4 : 3))
        return nullptr;
    cairo_surface_t* pSurface =
        cairo_image_surface_create(bAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, nWidth, nHeight);
    if (cairo_surface_status(pSurface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(pSurface);
        return nullptr;
    }
    cairo_surface_flush(pSurface);
    const guint8* pIn = gdk_pixbuf_read_pixels(pPixbuf);
    const size_t nInStride = size_t(gdk_pixbuf_get_rowstride(pPixbuf));
    uint8_t* pOut = cairo_image_surface_get_data(pSurface);
    const size_t nOutStride = size_t(cairo_image_surface_get_stride(pSurface));
    for (int y = 0; y < nHeight; ++y)
    {
        const guint8* p = pIn + nInStride * size_t(y);
        auto* pDest = reinterpret_cast<uint32_t*>(pOut + nOutStride * size_t(y));
        for (int x = 0; x < nWidth; ++x, p += nChannels)
        {
            uint32_t r = p[0];
            uint32_t g = p[1];
            uint32_t b = p[2];
            uint32_t a = 0xFF;
            if (bAlpha)
            {
                a = p[3];
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            pDest[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    cairo_surface_mark_dirty(pSurface);
    return pSurface;
}

bool ReadFile(const tstring& path, std::vector<uint8_t>& bytes)
{
    FILE* pFile = std::fopen(Core_ToSystemPath(path).c_str(), "rb");
    if (pFile == nullptr)
        return false;
    bool bOk = std::fseek(pFile, 0, SEEK_END) == 0;
    const long nSize = bOk ? std::ftell(pFile) : -1;
    bOk = bOk && nSize > 0 && size_t(nSize) <= REPORT_MAX_IMAGE_BYTES && std::fseek(pFile, 0, SEEK_SET) == 0;
    if (bOk)
    {
        bytes.resize(size_t(nSize));
        bOk = std::fread(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    }
    std::fclose(pFile);
    return bOk;
}

} // namespace

cairo_surface_t* Report_DecodeImage(const uint8_t* pData, size_t nSize)
{
    if (pData == nullptr || nSize == 0 || nSize > REPORT_MAX_IMAGE_BYTES)
        return nullptr;
    const char* pszFormat = SniffFormat(pData, nSize);
    if (pszFormat == nullptr || (std::strcmp(pszFormat, "bmp") == 0 && !BmpHeaderFits(pData, nSize)) ||
        (std::strcmp(pszFormat, "png") == 0 && !PngIsWhole(pData, nSize)) ||
        (std::strcmp(pszFormat, "jpeg") == 0 && !JpegIsWhole(pData, nSize)))
        return nullptr;
    GdkPixbufLoader* pLoader = gdk_pixbuf_loader_new_with_type(pszFormat, nullptr);
    if (pLoader == nullptr)
        return nullptr; // the decoder is not installed
    bool bRefused = false;
    g_signal_connect(pLoader, "size-prepared", G_CALLBACK(OnSizePrepared), &bRefused);
    g_signal_connect(pLoader, "area-prepared", G_CALLBACK(OnAreaPrepared), nullptr);
    const bool bWritten = gdk_pixbuf_loader_write(pLoader, pData, nSize, nullptr) != FALSE;
    // Closing also finishes what the last write left; its error means a broken file.
    const bool bClosed = gdk_pixbuf_loader_close(pLoader, nullptr) != FALSE;
    cairo_surface_t* pSurface = nullptr;
    if (bWritten && bClosed && !bRefused)
    {
        const GdkPixbuf* pPixbuf = gdk_pixbuf_loader_get_pixbuf(pLoader);
        if (pPixbuf != nullptr)
            pSurface = ToSurface(pPixbuf);
    }
    g_object_unref(pLoader);
    return pSurface;
}

cairo_surface_t* Report_LoadImageFile(const tstring& path)
{
    if (path.empty() || Core_FileExists(path.c_str()) != CORE_RESULT_OK)
        return nullptr;
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes))
        return nullptr;
    return Report_DecodeImage(bytes.data(), bytes.size());
}

uint64_t Report_GetImageDecodeCount()
{
    return g_nDecodes.load(std::memory_order_relaxed);
}
