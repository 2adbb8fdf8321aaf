#include "ReportTestSupport.h"

#include <cstdlib>
#include <sys/stat.h>

#include "core/Stream.h"

namespace
{

// Per colour channel, and how many pixels may differ beyond it (antialiasing of a newer
// rasteriser).
constexpr int CHANNEL_TOLERANCE = 24;
constexpr int MAX_PIXELS_OFF = 60;

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int Channel(uint32_t n, int nShift)
{
    return static_cast<int>((n >> nShift) & 0xFF);
}

bool Near(uint32_t a, uint32_t b)
{
    for (int nShift : {0, 8, 16})
        if (std::abs(Channel(a, nShift) - Channel(b, nShift)) > CHANNEL_TOLERANCE)
            return false;
    return true;
}

} // namespace

bool Test_PinReportFonts()
{
    static const bool bPinned = [] {
        // Absolute: fontconfig reads a relative FONTCONFIG_FILE from /etc/fonts, and the
        // source folder may be given relative in TARVO_TEST_SOURCE_DIR.
        char* pszConf = realpath((Test_ReportSourceDir() + "/tests/report/fonts.conf").c_str(), nullptr);
        if (!pszConf)
            return false;
        setenv("FONTCONFIG_FILE", pszConf, 1);
        free(pszConf);
        return FileExists("/usr/share/wine/fonts/tahoma.ttf") &&
               FileExists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    }();
    return bPinned;
}

std::string Test_ReportSourceDir()
{
    if (const char* psz = std::getenv("TARVO_TEST_SOURCE_DIR"))
        return psz;
    // The build's own source folder, not __FILE__: that is relative where the compiler
    // launcher rewrites paths (ccache's base_dir).
    return TARVO_SOURCE_DIR;
}

std::string Test_StreamBytes(Core_CMemStream& stream)
{
    std::string s;
    uint8_t buffer[4096];
    uint32_t count = 0;
    bool end = false;
    stream.Rewind();
    while (stream.Read(buffer, sizeof(buffer), count, end) == CORE_RESULT_OK && count > 0)
        s.append(reinterpret_cast<const char*>(buffer), count);
    return s;
}

std::unique_ptr<Report_CInstance> Test_ParseReport(const std::string& xml, const std::string& bitmapFolder)
{
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
    return std::unique_ptr<Report_CInstance>(Report_ParseInstance(&stream, tstring(bitmapFolder)));
}

Test_CCanvas::Test_CCanvas(int nWidth, int nHeight)
    : m_pSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, nWidth, nHeight)), m_pCairo(cairo_create(m_pSurface))
{
    cairo_set_source_rgb(m_pCairo, 1, 1, 1);
    cairo_paint(m_pCairo);
}

Test_CCanvas::~Test_CCanvas()
{
    cairo_destroy(m_pCairo);
    cairo_surface_destroy(m_pSurface);
}

uint32_t Test_Pixel(cairo_surface_t* pSurface, int x, int y)
{
    cairo_surface_flush(pSurface);
    const int w = cairo_image_surface_get_width(pSurface);
    const int h = cairo_image_surface_get_height(pSurface);
    if (x < 0 || y < 0 || x >= w || y >= h)
        return 0;
    const unsigned char* pData = cairo_image_surface_get_data(pSurface);
    const int nStride = cairo_image_surface_get_stride(pSurface);
    return *reinterpret_cast<const uint32_t*>(pData + y * nStride + x * 4) & 0xFFFFFF;
}

int Test_DiffCount(cairo_surface_t* pA, cairo_surface_t* pB)
{
    const int w = cairo_image_surface_get_width(pA);
    const int h = cairo_image_surface_get_height(pA);
    if (w != cairo_image_surface_get_width(pB) || h != cairo_image_surface_get_height(pB))
        return -1;
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Test_Pixel(pA, x, y) != Test_Pixel(pB, x, y))
                ++n;
    return n;
}

int Test_InkIn(cairo_surface_t* pSurface, int nLeft, int nTop, int nRight, int nBottom)
{
    int n = 0;
    for (int y = nTop; y < nBottom; ++y)
        for (int x = nLeft; x < nRight; ++x)
            if (Test_Pixel(pSurface, x, y) != 0xFFFFFF)
                ++n;
    return n;
}

std::string Test_MatchReportReference(cairo_surface_t* pActual, const char* pszName)
{
    const int w = cairo_image_surface_get_width(pActual);
    const int h = cairo_image_surface_get_height(pActual);
    const std::string reference = Test_ReportSourceDir() + "/tests/report/reference/" + pszName + ".png";
    const char* pszUpdate = std::getenv("TARVO_UPDATE_REFERENCES");
    if (pszUpdate && std::string(pszUpdate) == "1")
    {
        if (cairo_surface_write_to_png(pActual, reference.c_str()) != CAIRO_STATUS_SUCCESS)
            return "could not write " + reference;
        return std::string();
    }
    cairo_surface_t* pReference = cairo_image_surface_create_from_png(reference.c_str());
    const bool bLoaded = cairo_surface_status(pReference) == CAIRO_STATUS_SUCCESS &&
                         cairo_image_surface_get_width(pReference) == w &&
                         cairo_image_surface_get_height(pReference) == h;
    int nOff = w * h;
    cairo_surface_t* pDiff = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (bLoaded)
    {
        nOff = 0;
        cairo_surface_flush(pDiff);
        unsigned char* pData = cairo_image_surface_get_data(pDiff);
        const int nStride = cairo_image_surface_get_stride(pDiff);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint32_t a = Test_Pixel(pActual, x, y);
                uint32_t d;
                if (Near(a, Test_Pixel(pReference, x, y)))
                {
                    const int grey = (Channel(a, 0) + Channel(a, 8) + Channel(a, 16)) / 3 / 4 + 190;
                    d = static_cast<uint32_t>(grey * 0x010101);
                }
                else
                {
                    ++nOff;
                    d = 0xFF0000;
                }
                *reinterpret_cast<uint32_t*>(pData + y * nStride + x * 4) = d;
            }
        cairo_surface_mark_dirty(pDiff);
    }
    std::string failure;
    if (!bLoaded || nOff > MAX_PIXELS_OFF)
    {
        const std::string actual = std::string(pszName) + ".actual.png";
        const std::string diff = std::string(pszName) + ".diff.png";
        cairo_surface_write_to_png(pActual, actual.c_str());
        if (bLoaded)
            cairo_surface_write_to_png(pDiff, diff.c_str());
        failure = (bLoaded ? std::string() : std::string("no usable reference; ")) + std::to_string(nOff) +
                  " pixels differ from " + reference + "; wrote " + actual + (bLoaded ? " and " + diff : std::string());
    }
    cairo_surface_destroy(pDiff);
    cairo_surface_destroy(pReference);
    return failure;
}

// Fontconfig keeps its configuration and font sets for the life of the process and never frees
// them; the leak checker is told so, and only about that library.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
