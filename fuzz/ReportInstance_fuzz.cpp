// An arbitrary stored report, as a device might send it (or, failing that, a report template
// run over a small record set): parsed, laid out in text mode and at two resolutions, its first
// and last pages printed into a small surface with their variables expanded, printed into
// text-grid pages and saved; a saved report must parse again. Nothing may crash, leak, loop or
// allocate without bound, whatever sizes, fonts, alignments, nesting, texts or variable
// references the input holds.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/Stream.h"
#include "report/CharPage.h"
#include "report/Instance.h"
#include "report/MemoryRecordSet.h"
#include "report/ReportTemplate.h"

// Fontconfig keeps its configuration for the life of the process and never frees it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace
{

// A template's sections named as the seeds name them, and unnamed ones, find one record: more
// would multiply with every level of nesting, which a template may have by design.
std::unique_ptr<Report_CInstance> RunTemplate(Core_CMemStream& stream)
{
    stream.Rewind();
    std::unique_ptr<Report_CTemplate> pTemplate(Report_ParseTemplate(&stream, u"/nonexistent/"));
    if (!pTemplate)
        return nullptr;
    Report_CMemoryDataProvider provider;
    Report_CMemoryRecordSet records;
    records.AddRecord();
    records.SetField(u"Name", Core_CVarValue(u"A"));
    records.SetField(u"Run", Core_CVarValue(u"1"));
    for (const char16_t* set : {u"$Root", u"Runs", u"Meters"})
        provider.AddRecordSet(set, records);
    return std::unique_ptr<Report_CInstance>(pTemplate->CreateInstance(provider));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    Core_CMemStream stream;
    stream.Write(data, static_cast<uint32_t>(size));
    std::unique_ptr<Report_CInstance> pInstance(Report_ParseInstance(&stream, u"/nonexistent/"));
    if (!pInstance)
        pInstance = RunTemplate(stream);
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

    std::vector<CCharPage*> pages;
    pInstance->PrintText(pages, 40, 20, true);
    for (CCharPage* pPage : pages)
        delete pPage;

    Core_CMemStream saved;
    if (pInstance->Save(&saved))
    {
        // What was saved reads back.
        std::unique_ptr<Report_CInstance> pAgain(Report_ParseInstance(&saved, u"/nonexistent/"));
        if (!pAgain)
            abort();
    }
    return 0;
}
