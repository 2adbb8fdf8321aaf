#pragma once
// Shared support of the view tests: pinned fonts, paths of the source tree, and small helpers
// to read back what was painted. Call Test_PinFonts() before anything measures or draws text
// (a test's SetUp is early enough): it points fontconfig at tests/gui2/fonts.conf, which sees
// only the DejaVu fonts of fonts-dejavu-core with fixed rendering options.

#include <cairo.h>

#include <cstdint>
#include <string>

#include "gui2/Rect.h"

// Sets FONTCONFIG_FILE (absolute) once per process; false when the pinned font files are missing
// or tests/gui2/fonts.conf is not found under Test_SourceDir().
bool Test_PinFonts();

// The source tree's root (no trailing '/').
std::string Test_SourceDir();

// Pixel of an RGB24/ARGB32 image surface as 0x00rrggbb (alpha dropped); 0 outside.
uint32_t Test_GetPixel(cairo_surface_t* pSurface, int x, int y);

// How many pixels differ between two surfaces of equal size (-1 when the sizes differ), and the
// bounding rectangle of the differences.
int Test_CountDifferentPixels(cairo_surface_t* pA, cairo_surface_t* pB, GUI2::RECT* prcBounds = nullptr);

// How many pixels of the rectangle are not nBackground (0x00rrggbb).
int Test_CountInkPixels(cairo_surface_t* pSurface, const GUI2::RECT& rc, uint32_t nBackground);

// A new RGB24 surface of that size filled with the colour (0x00rrggbb).
cairo_surface_t* Test_NewSurface(int nWidth, int nHeight, uint32_t nColor = 0xFFFFFF);
