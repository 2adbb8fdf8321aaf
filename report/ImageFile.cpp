#include "report/ImageFile.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/FileFunc.h"

namespace
{

uint32_t U16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// BI_RGB and BI_BITFIELDS; compressed forms are not read.
constexpr uint32_t BMP_RGB = 0;
constexpr uint32_t BMP_BITFIELDS = 3;
constexpr size_t BMP_FILE_HEADER = 14;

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

cairo_surface_t* Report_DecodeBmp(const uint8_t* pData, size_t nSize)
{
    if (pData == nullptr || nSize < BMP_FILE_HEADER + 40 || pData[0] != 'B' || pData[1] != 'M')
        return nullptr;
    const uint32_t nPixelOffset = U32(pData + 10);
    const uint8_t* pInfo = pData + BMP_FILE_HEADER;
    const uint32_t nInfoSize = U32(pInfo);
    if (nInfoSize < 40 || nInfoSize > nSize - BMP_FILE_HEADER)
        return nullptr;
    const int32_t nWidth = static_cast<int32_t>(U32(pInfo + 4));
    const int32_t nRawHeight = static_cast<int32_t>(U32(pInfo + 8));
    const uint32_t nBits = U16(pInfo + 14);
    const uint32_t nCompression = U32(pInfo + 16);
    uint32_t nColors = U32(pInfo + 32);
    if (nRawHeight == INT32_MIN)
        return nullptr;
    const bool bTopDown = nRawHeight < 0;
    const int32_t nHeight = bTopDown ? -nRawHeight : nRawHeight;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > REPORT_MAX_IMAGE_SIDE || nHeight > REPORT_MAX_IMAGE_SIDE)
        return nullptr;
    if (nBits != 1 && nBits != 4 && nBits != 8 && nBits != 24 && nBits != 32)
        return nullptr;
    if (!(nCompression == BMP_RGB || (nCompression == BMP_BITFIELDS && nBits == 32)))
        return nullptr;

    // The palette follows the header (BITFIELDS masks of a 40-byte header come first).
    size_t nPaletteOffset = BMP_FILE_HEADER + nInfoSize;
    uint32_t anMasks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    if (nCompression == BMP_BITFIELDS)
    {
        // The masks follow the 40 bytes of the basic header, inside the larger headers or after it.
        const size_t nMasks = BMP_FILE_HEADER + 40;
        if (nMasks + 12 > nSize)
            return nullptr;
        for (int i = 0; i < 3; ++i)
            anMasks[i] = U32(pData + nMasks + 4 * i);
        if (nInfoSize == 40)
            nPaletteOffset += 12;
        // Only the byte-aligned layouts writers use.
        for (uint32_t nMask : anMasks)
            if (nMask != 0xFFu && nMask != 0xFF00u && nMask != 0xFF0000u && nMask != 0xFF000000u)
                return nullptr;
    }
    std::vector<uint32_t> palette;
    if (nBits <= 8)
    {
        const uint32_t nMax = 1u << nBits;
        if (nColors == 0 || nColors > nMax)
            nColors = nMax;
        if (nPaletteOffset + size_t(nColors) * 4 > nSize)
            return nullptr;
        for (uint32_t i = 0; i < nColors; ++i)
        {
            const uint8_t* p = pData + nPaletteOffset + 4 * i;
            palette.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    }

    const uint64_t nStride = ((uint64_t(nWidth) * nBits + 31) / 32) * 4;
    if (nPixelOffset > nSize || nStride * uint64_t(nHeight) > nSize - nPixelOffset)
        return nullptr;

    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, nWidth, nHeight);
    if (cairo_surface_status(pSurface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(pSurface);
        return nullptr;
    }
    cairo_surface_flush(pSurface);
    uint8_t* pOut = cairo_image_surface_get_data(pSurface);
    const int nOutStride = cairo_image_surface_get_stride(pSurface);
    for (int32_t y = 0; y < nHeight; ++y)
    {
        const int32_t nSourceRow = bTopDown ? y : nHeight - 1 - y;
        const uint8_t* pRow = pData + nPixelOffset + nStride * uint64_t(nSourceRow);
        auto* pDest = reinterpret_cast<uint32_t*>(pOut + size_t(nOutStride) * size_t(y));
        for (int32_t x = 0; x < nWidth; ++x)
        {
            uint32_t nPixel = 0;
            if (nBits == 24)
            {
                const uint8_t* p = pRow + 3 * size_t(x);
                nPixel = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
            else if (nBits == 32)
            {
                const uint32_t v = U32(pRow + 4 * size_t(x));
                uint32_t channel[3];
                for (int i = 0; i < 3; ++i)
                {
                    uint32_t nShift = 0;
                    while (((anMasks[i] >> nShift) & 1u) == 0)
                        ++nShift;
                    channel[i] = (v & anMasks[i]) >> nShift;
                }
                nPixel = channel[0] << 16 | channel[1] << 8 | channel[2];
            }
            else
            {
                const uint32_t nBitIndex = uint32_t(x) * nBits;
                const uint32_t nByte = pRow[nBitIndex / 8];
                const uint32_t nIndex = (nByte >> (8 - nBits - nBitIndex % 8)) & ((1u << nBits) - 1);
                nPixel = nIndex < palette.size() ? palette[nIndex] : 0;
            }
            pDest[x] = nPixel;
        }
    }
    cairo_surface_mark_dirty(pSurface);
    return pSurface;
}

cairo_surface_t* Report_LoadImageFile(const tstring& path)
{
    if (path.empty() || Core_FileExists(path.c_str()) != CORE_RESULT_OK)
        return nullptr;
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes))
        return nullptr;
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return Report_DecodeBmp(bytes.data(), bytes.size());
    static const uint8_t s_png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), s_png, 8) != 0)
        return nullptr;
    struct SReader
    {
        const std::vector<uint8_t>* m_pBytes;
        size_t m_nPos;
    } reader{&bytes, 0};
    cairo_surface_t* pSurface = cairo_image_surface_create_from_png_stream(
        [](void* pClosure, unsigned char* pData, unsigned int nLength) {
            auto* pReader = static_cast<SReader*>(pClosure);
            if (pReader->m_nPos + nLength > pReader->m_pBytes->size())
                return CAIRO_STATUS_READ_ERROR;
            std::memcpy(pData, pReader->m_pBytes->data() + pReader->m_nPos, nLength);
            pReader->m_nPos += nLength;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    if (cairo_surface_status(pSurface) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(pSurface) <= 0 ||
        cairo_image_surface_get_width(pSurface) > REPORT_MAX_IMAGE_SIDE ||
        cairo_image_surface_get_height(pSurface) > REPORT_MAX_IMAGE_SIDE)
    {
        cairo_surface_destroy(pSurface);
        return nullptr;
    }
    return pSurface;
}
