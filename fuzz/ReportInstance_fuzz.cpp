// An arbitrary stored report, as a device might send it: parsed, laid out in text mode and at
// two resolutions, its first and last pages printed into a small surface with their variables
// expanded. Nothing may crash, leak, loop or allocate without bound, whatever sizes, nesting or
// variable references the input holds.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Stream.h"
#include "report/Instance.h"

// Fontconfig keeps its configuration for the life of the process and never frees it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    Core_CMemStream stream;
    stream.Write(data, static_cast<uint32_t>(size));
    std::unique_ptr<Report_CInstance> pInstance(Report_ParseInstance(&stream, u"/nonexistent/"));
    if (!pInstance)
        return 0;
    // References to themselves and to each other, for texts that name them.
    pInstance->SetVariable(u"a", Core_CVarValue(u"$(a)$(b)"));
    pInstance->SetVariable(u"b", Core_CVarValue(u"$($(a))"));

    CDeviceContext text;
    pInstance->Layout(text);
    pInstance->Print(text, nullptr, nullptr, false);

    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
    cairo_t* pCr = cairo_create(pSurface);
    for (int nDpi : {24, 600})
    {
        CDeviceContext dc(pCr, nDpi, nDpi, REPORT_QUALITY_CLEARTYPE);
        int nCount = 0;
        const int nFirst = 1;
        pInstance->Print(dc, &nFirst, &nCount, true);
        pInstance->Print(dc, &nCount, nullptr, false);
        pInstance->RenderPage(dc, REPORT_RECT{0, 0, 64, 64}, nCount - 1, nullptr, true);
    }
    cairo_destroy(pCr);
    cairo_surface_destroy(pSurface);
    return 0;
}
