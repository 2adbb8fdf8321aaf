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

// The font files of the pinned fonts: the Tahoma of fonts-wine, regular and bold, and the fallback.
inline constexpr const char* TEST_TAHOMA_FILE = "/usr/share/wine/fonts/tahoma.ttf";
inline constexpr const char* TEST_TAHOMA_BOLD_FILE = "/usr/share/wine/fonts/tahomabd.ttf";
inline constexpr const char* TEST_DEJAVU_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* TEST_DEJAVU_BOLD_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// What a font file says of itself, read with FreeType: the Windows ascent and descent of its OS/2
// table and its units per em, and the advances of a text's characters (their default glyphs,
// no kerning) in em.
struct Test_SFaceMetrics
{
    double m_dWinAscent = 0;
    double m_dWinDescent = 0;
    double m_dUnitsPerEm = 0;
};
// False when the file cannot be read or has no OS/2 table.
bool Test_ReadFaceMetrics(const std::string& file, Test_SFaceMetrics& metrics);
// -1 when the file cannot be read.
double Test_FaceAdvanceEm(const std::string& file, const std::u32string& text);
// The height of one line of text of the face at the size in points, in layout units, as the
// devices measure it: (Windows ascent + descent) / units per em x the font's em (the size in
// layout units, rounded as a font height is); 0 when the file cannot be read.
double Test_DeviceLineHeight(const std::string& file, int nPoints);
// The file pango chose for the font's description on the calling thread's report font map
// (the PangoFcFont's FC_FILE); "" when none.
std::string Test_ChosenFontFile(const CReportFont& font);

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
