#pragma once
// Pictures of report bitmaps: PNG (through cairo) and uncompressed Windows BMP (1, 4, 8, 24 and
// 32 bits per pixel, bottom-up or top-down), the formats stored reports refer to. A file larger
// than REPORT_MAX_IMAGE_BYTES or a picture wider or taller than REPORT_MAX_IMAGE_SIDE is refused,
// and every offset and size in a BMP header is checked against the file before it is used.

#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "core/TString.h"

inline constexpr size_t REPORT_MAX_IMAGE_BYTES = 64u * 1024 * 1024;
inline constexpr int32_t REPORT_MAX_IMAGE_SIDE = 8192;

// A new image surface the caller destroys, or null when the file is missing, unreadable, of
// another format or refused.
cairo_surface_t* Report_LoadImageFile(const tstring& path);
// The same for a BMP file's bytes; null when they are no supported BMP.
cairo_surface_t* Report_DecodeBmp(const uint8_t* pData, size_t nSize);
