// Arbitrary bytes as a stored report (or, failing that, a report template run over small record
// sets): parsed, laid out and drawn at 24 dots per inch into a small surface, printed into
// text-grid pages and saved; a saved report must parse again. Nothing may crash, leak or loop,
// whatever sizes, fonts, alignments, nesting or texts the input holds.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    Core_CMemStream stream;
    stream.Write(data, static_cast<uint32_t>(size));
    std::unique_ptr<Report_CInstance> pReport(Report_ParseInstance(&stream, u""));
    if (!pReport)
    {
        stream.Rewind();
        std::unique_ptr<Report_CTemplate> pTemplate(Report_ParseTemplate(&stream, u""));
        if (!pTemplate)
            return 0;
        // Sections named as the seeds name them, and unnamed ones, find one record: more would
        // multiply with every level of nesting, which a template may have by design.
        Report_CMemoryDataProvider provider;
        Report_CMemoryRecordSet records;
        records.AddRecord();
        records.SetField(u"Name", Core_CVarValue(u"A"));
        records.SetField(u"Run", Core_CVarValue(u"1"));
        for (const char16_t* set : {u"$Root", u"Runs", u"Meters"})
            provider.AddRecordSet(set, records);
        pReport.reset(pTemplate->CreateInstance(provider));
    }

    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
    cairo_t* pCr = cairo_create(pSurface);
    {
        CDeviceContext dc(pCr, 24, 24, REPORT_QUALITY_CLEARTYPE);
        int nPages = 0;
        pReport->RenderPage(dc, REPORT_RECT{0, 0, 64, 64}, 0, &nPages, true);
        if (nPages > 1)
            pReport->RenderPage(dc, REPORT_RECT{0, 0, 64, 64}, nPages - 1, nullptr, false);
    }
    cairo_destroy(pCr);
    cairo_surface_destroy(pSurface);

    std::vector<CCharPage*> pages;
    pReport->PrintText(pages, 40, 20, true);
    for (CCharPage* pPage : pages)
        delete pPage;

    Core_CMemStream saved;
    if (pReport->Save(&saved))
    {
        // What was saved reads back.
        std::unique_ptr<Report_CInstance> pAgain(Report_ParseInstance(&saved, u""));
        if (!pAgain)
            abort();
    }
    return 0;
}
