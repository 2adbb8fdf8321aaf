#pragma once
// Shared support of the report engine's tests: pinned fonts (tests/report/fonts.conf: the
// metric-compatible Tahoma and DejaVu only, fixed rendering), parsing a report from a text,
// measuring contexts and the reference-picture comparison of the screenshot tests.

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "report/DeviceContext.h"
#include "report/Instance.h"

// Sets FONTCONFIG_FILE once per process, before anything measures text, and makes the report
// fonts' configuration from it (Report_InitFonts); false when the pinned font files are missing.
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

// The paper of the page setup in pixels at the resolution, as a picture of the page is made.
REPORT_SIZE Test_PaperPixels(const Report_CPageSetup& pageSetup, int nDpi);

// Page nPage (from 1) of the report printed (laid out first) on a white picture of the paper at
// the resolution; the caller releases it (cairo_surface_destroy). pnPageCount (may be null) gets
// the page count.
cairo_surface_t* Test_RenderPage(Report_CInstance& report, int nPage, int nDpi, int* pnPageCount = nullptr);

// A word of a PDF as poppler's pdftotext reads it, its box in points from the page's top left.
struct Test_SPdfWord
{
    std::string m_sText;
    int m_nPage = 0; // from 1
    double m_dLeft = 0;
    double m_dTop = 0;
    double m_dRight = 0;
    double m_dBottom = 0;
};
// The words of the PDF in the file, in reading order; false when pdftotext (poppler-utils) cannot
// be run or reads nothing.
bool Test_PdfWords(const std::string& pdfPath, std::vector<Test_SPdfWord>& words);
// The words grouped into the lines they print on (one page after the other, top to bottom, each
// line's words from left to right).
std::vector<std::vector<Test_SPdfWord>> Test_PdfLines(const std::vector<Test_SPdfWord>& words);
// The words of a line joined by blanks.
std::string Test_LineText(const std::vector<Test_SPdfWord>& line);

// Runs this test program again as a child with only the test pszFilter and the environment
// changed by the "NAME=value" entries (GTEST_ variables are dropped); true when the child
// passed.
bool Test_RunChild(const char* pszFilter, const std::vector<std::string>& environment);

// Compares with tests/report/reference/<name>.png within a tolerance; "" when it matches, else
// what failed (the actual and a difference picture are written into the working folder).
// TARVO_UPDATE_REFERENCES=1 rewrites the reference instead.
std::string Test_MatchReportReference(cairo_surface_t* pActual, const char* pszName);
