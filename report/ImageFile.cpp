#include "report/ImageFile.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/FileFunc.h"

namespace
{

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

// Called by the decoder once the header gives the picture's size, before it allocates the
// pixels: a size of 0 by 0 tells it to stop there.
void OnSizePrepared(GdkPixbufLoader* pLoader, int nWidth, int nHeight, gpointer pRefused)
{
    if (nWidth <= 0 || nHeight <= 0 || nWidth > REPORT_MAX_IMAGE_SIDE || nHeight > REPORT_MAX_IMAGE_SIDE)
    {
        *static_cast<bool*>(pRefused) = true;
        gdk_pixbuf_loader_set_size(pLoader, 0, 0);
    }
}

// The pixbuf's pixels as a cairo surface: alpha premultiplied, as cairo keeps it.
cairo_surface_t* ToSurface(const GdkPixbuf* pPixbuf)
{
    const int nWidth = gdk_pixbuf_get_width(pPixbuf);
    const int nHeight = gdk_pixbuf_get_height(pPixbuf);
    const int nChannels = gdk_pixbuf_get_n_channels(pPixbuf);
    const bool bAlpha = gdk_pixbuf_get_has_alpha(pPixbuf);
    if (nWidth <= 0 || nHeight <= 0 || nWidth > REPORT_MAX_IMAGE_SIDE || nHeight > REPORT_MAX_IMAGE_SIDE ||
        gdk_pixbuf_get_colorspace(pPixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pPixbuf) != 8 ||
        nChannels != (bAlpha ? 4 : 3))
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
    if (pszFormat == nullptr || (std::strcmp(pszFormat, "bmp") == 0 && !BmpHeaderFits(pData, nSize)))
        return nullptr;
    GdkPixbufLoader* pLoader = gdk_pixbuf_loader_new_with_type(pszFormat, nullptr);
    if (pLoader == nullptr)
        return nullptr; // the decoder is not installed
    bool bRefused = false;
    g_signal_connect(pLoader, "size-prepared", G_CALLBACK(OnSizePrepared), &bRefused);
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
