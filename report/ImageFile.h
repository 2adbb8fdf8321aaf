#pragma once
// Pictures of report bitmaps, decoded by gdk-pixbuf: PNG, JPEG, GIF (its first frame), TIFF and
// Windows BMP in every form writers produce (1 to 32 bits per pixel, run-length compressed, bit
// fields, bottom-up or top-down). The format is taken from the file's first bytes, never from
// its name, and only these formats' decoders are ever asked. A file larger than
// REPORT_MAX_IMAGE_BYTES, or a picture wider or taller than REPORT_MAX_IMAGE_SIDE or of more
// than REPORT_MAX_IMAGE_PIXELS, is refused before its pixels are decoded: a few hundred bytes of
// compressed PNG can describe a picture that takes seconds and hundreds of MB to decode.
//
// A PNG or JPEG cut short is refused too (its chunks or markers must reach the end-of-picture
// mark): the decoders give such a file's first rows over a grey or black band, without an error.
//
// Threads: any thread; each call decodes on its own.

#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "core/TString.h"

inline constexpr size_t REPORT_MAX_IMAGE_BYTES = 64u * 1024 * 1024;
inline constexpr int32_t REPORT_MAX_IMAGE_SIDE = 8192;
// 16 megapixels (4096 x 4096; 64 MB as a cairo surface): a camera's photograph still draws.
inline constexpr int64_t REPORT_MAX_IMAGE_PIXELS = int64_t(16) * 1024 * 1024;

// A new image surface the caller destroys, or null when the file is missing, unreadable, of
// another format or refused.
cairo_surface_t* Report_LoadImageFile(const tstring& path);
// The same for a picture file's bytes; null for null, empty, unknown, broken or refused input.
// A picture with transparency gives a CAIRO_FORMAT_ARGB32 surface, others CAIRO_FORMAT_RGB24.
cairo_surface_t* Report_DecodeImage(const uint8_t* pData, size_t nSize);
// Pictures whose pixel buffer a decoder made since the process started (any thread): the count
// of real decodes, for tests.
uint64_t Report_GetImageDecodeCount();
