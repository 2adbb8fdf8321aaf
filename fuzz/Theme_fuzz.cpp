// Arbitrary theme.xml: parsed, the layout chosen for both orientations, built into a view
// with the template layout, laid out and painted into a small surface. Nothing may crash,
// leak or loop, whatever templates, sizes or names the input holds.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Stream.h"
#include "gui2/AppView.h"
#include "gui2/Theme.h"

// Fontconfig keeps its configuration for the life of the process and never frees it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    GUI2::CThemeParser parser(nullptr, u"");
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
        view.BuildFromTheme(pLayout, pTheme->GetTemplateLayout(), u"");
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
