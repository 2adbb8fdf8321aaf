// Arbitrary theme.xml: parsed, the layout chosen for both orientations, built into a view
// with the template layout, laid out and painted into a small surface. Nothing may crash,
// leak or loop, whatever templates, sizes or names the input holds.
//
// The theme folder holds one small picture, "pics/x.png" (any case in the theme's spelling,
// '\' or '/'), so that the picture road (loading, wildcards, drawing, tiling, stretching) is
// fuzzed too; the seeds name it.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Stream.h"
#include "core/StrFunc.h"
#include "gui2/AppView.h"
#include "gui2/Theme.h"

// Fontconfig keeps its configuration for the life of the process and never frees it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace
{
std::string g_sThemeFolder;

void RemoveThemeFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(g_sThemeFolder, ec);
}

// A private folder with the picture, made once per process and removed at its end.
const tstring& ThemeFolder()
{
    static const tstring sFolder = [] {
        const char* pszTemp = getenv("TMPDIR");
        std::string sTemplate = std::string(pszTemp && *pszTemp ? pszTemp : "/tmp") + "/theme-fuzz-XXXXXX";
        if (!mkdtemp(sTemplate.data()))
            abort();
        g_sThemeFolder = sTemplate;
        atexit(RemoveThemeFolder);
        std::filesystem::create_directory(sTemplate + "/pics");
        // 3 by 2 pixels, with alpha: odd sizes make scaling and tiling round.
        cairo_surface_t* pPicture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
        cairo_t* pCr = cairo_create(pPicture);
        cairo_set_source_rgba(pCr, 0.2, 0.6, 0.9, 0.5);
        cairo_paint(pCr);
        cairo_destroy(pCr);
        if (cairo_surface_write_to_png(pPicture, (sTemplate + "/pics/x.png").c_str()) != CAIRO_STATUS_SUCCESS)
            abort();
        cairo_surface_destroy(pPicture);
        return tstring(Core_Utf8ToUtf16(sTemplate));
    }();
    return sFolder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const tstring& sFolder = ThemeFolder();
    GUI2::CThemeParser parser(nullptr, sFolder);
    Core_CMemStream stream;
    stream.Write(data, static_cast<uint32_t>(size));
    std::unique_ptr<GUI2::CTheme> pTheme(parser.ParseStream(&stream));
    if (!pTheme)
        return 0;
    for (bool bLandscape : {false, true})
    {
        const GUI2::CThemeLayout* pLayout = pTheme->ChooseLayout(bLandscape);
        if (!pLayout)
            continue;
        GUI2::CAppView view(nullptr, nullptr, bLandscape ? 64 : 48, bLandscape ? 48 : 64);
        view.BuildFromTheme(pLayout, pTheme->GetTemplateLayout(), sFolder);
        cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
        cairo_t* pCr = cairo_create(pSurface);
        GUI2::CUpdateRegion region;
        region.SetFromRect(GUI2::MakeRect(0, 0, 64, 64));
        view.PaintView(pCr, region);
        cairo_destroy(pCr);
        cairo_surface_destroy(pSurface);
    }
    return 0;
}
