#pragma once
// Shared support of the report engine's tests: pinned fonts (tests/report/fonts.conf: the
// metric-compatible Tahoma and DejaVu only, fixed rendering), parsing a report from a text,
// measuring contexts and the reference-picture comparison of the screenshot tests.

#include <cairo.h>

#include <memory>
#include <string>

#include "core/Stream.h"
#include "report/DeviceContext.h"
#include "report/Instance.h"

// Sets FONTCONFIG_FILE once per process, before anything measures text; false when the pinned
// font files are missing.
bool Test_PinReportFonts();

// The source tree's root (no trailing '/').
std::string Test_ReportSourceDir();

// The report parsed from the UTF-8 text (null when the parser refuses it).
std::unique_ptr<Report_CInstance> Test_ParseReport(const std::string& xml, const std::string& bitmapFolder = "");

// The whole content of the stream, read from its start.
std::string Test_StreamBytes(Core_CMemStream& stream);

// A white RGB24 surface and a context on it.
struct Test_CCanvas
{
    Test_CCanvas(int nWidth, int nHeight);
    ~Test_CCanvas();
    Test_CCanvas(const Test_CCanvas&) = delete;
    Test_CCanvas& operator=(const Test_CCanvas&) = delete;

    cairo_surface_t* m_pSurface;
    cairo_t* m_pCairo;
};

// Pixel as 0x00rrggbb; 0 outside.
uint32_t Test_Pixel(cairo_surface_t* pSurface, int x, int y);
// Pixels that differ between two surfaces of equal size; -1 when the sizes differ.
int Test_DiffCount(cairo_surface_t* pA, cairo_surface_t* pB);
// Pixels of the rectangle that are not white.
int Test_InkIn(cairo_surface_t* pSurface, int nLeft, int nTop, int nRight, int nBottom);

// Compares with tests/report/reference/<name>.png within a tolerance; "" when it matches, else
// what failed (the actual and a difference picture are written into the working folder).
// TARVO_UPDATE_REFERENCES=1 rewrites the reference instead.
std::string Test_MatchReportReference(cairo_surface_t* pActual, const char* pszName);
