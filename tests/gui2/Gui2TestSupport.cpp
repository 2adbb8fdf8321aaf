#include "Gui2TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace
{
bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
} // namespace

bool Test_PinFonts()
{
    static const bool bPinned = [] {
        // Absolute, because fontconfig reads a relative FONTCONFIG_FILE from its own folder
        // (/etc/fonts), not the working folder, and on failure quietly falls back to the
        // machine's fonts and settings.
        char* pszConf = realpath((Test_SourceDir() + "/tests/gui2/fonts.conf").c_str(), nullptr);
        if (!pszConf)
            return false;
        setenv("FONTCONFIG_FILE", pszConf, 1);
        free(pszConf);
        return FileExists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    }();
    return bPinned;
}

std::string Test_SourceDir()
{
    if (const char* psz = std::getenv("TARVO_TEST_SOURCE_DIR"))
        return psz;
    // The build's own source folder, not __FILE__: that is relative where the compiler
    // launcher rewrites paths (ccache's base_dir).
    return TARVO_SOURCE_DIR;
}

uint32_t Test_GetPixel(cairo_surface_t* pSurface, int x, int y)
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

int Test_CountDifferentPixels(cairo_surface_t* pA, cairo_surface_t* pB, GUI2::RECT* prcBounds)
{
    const int w = cairo_image_surface_get_width(pA);
    const int h = cairo_image_surface_get_height(pA);
    if (w != cairo_image_surface_get_width(pB) || h != cairo_image_surface_get_height(pB))
        return -1;
    int n = 0;
    GUI2::RECT rc{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Test_GetPixel(pA, x, y) != Test_GetPixel(pB, x, y))
            {
                ++n;
                rc.left = std::min(rc.left, x);
                rc.top = std::min(rc.top, y);
                rc.right = std::max(rc.right, x + 1);
                rc.bottom = std::max(rc.bottom, y + 1);
            }
    if (prcBounds)
        *prcBounds = n ? rc : GUI2::RECT{};
    return n;
}

int Test_CountInkPixels(cairo_surface_t* pSurface, const GUI2::RECT& rc, uint32_t nBackground)
{
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            if (Test_GetPixel(pSurface, x, y) != nBackground)
                ++n;
    return n;
}

cairo_surface_t* Test_NewSurface(int nWidth, int nHeight, uint32_t nColor)
{
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, nWidth, nHeight);
    cairo_t* pCr = cairo_create(pSurface);
    cairo_set_source_rgb(pCr, ((nColor >> 16) & 0xFF) / 255.0, ((nColor >> 8) & 0xFF) / 255.0, (nColor & 0xFF) / 255.0);
    cairo_paint(pCr);
    cairo_destroy(pCr);
    return pSurface;
}

// Fontconfig keeps its configuration and font sets for the life of the process and never frees
// them; the leak checker is told so, and only about that library.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
