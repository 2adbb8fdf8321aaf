#include "report/PrintTo.h"

#include <cairo-pdf.h>
#include <cstring>

#include "core/StrFunc.h"
#include "report/PrintJob.h"

namespace
{

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Room of REPORT_DEVMODE::dmDeviceName without its NUL.
constexpr size_t DEVICE_NAME_CHARS = sizeof(REPORT_DEVMODE::dmDeviceName) / sizeof(char16_t) - 1;

} // namespace

void Report_CPageSetup::FillDevMode(tagREPORT_DEVMODE& devMode) const
{
    devMode.dmSize = sizeof(tagREPORT_DEVMODE);
    devMode.dmFields |= REPORT_DM_ORIENTATION | REPORT_DM_PAPERLENGTH | REPORT_DM_PAPERWIDTH | REPORT_DM_SCALE;
    // The default quality (-1) is the printer's own: asked for, it would read as draft.
    if (m_nPrintQuality != REPORT_DEFAULT_PRINT_QUALITY)
        devMode.dmFields |= REPORT_DM_PRINTQUALITY;
    devMode.dmOrientation = m_bLandscape ? REPORT_DMORIENT_LANDSCAPE : REPORT_DMORIENT_PORTRAIT;
    // The sides the pages are drawn at, so that the paper asked for is the paper drawn on.
    devMode.dmPaperLength = GetUsedPaperLength();
    devMode.dmPaperWidth = GetUsedPaperWidth();
    devMode.dmScale = m_nScaleH;
    devMode.dmPrintQuality = m_nPrintQuality;
}

bool Report_RenderPdf(Report_CInstance& instance, std::string& pdf, int* pnPageCount)
{
    pdf.clear();
    if (pnPageCount != nullptr)
        *pnPageCount = 0;
    // Pages of the paper's size in points; the context draws its layout units scaled to them.
    double dWidth = 0;
    double dHeight = 0;
    instance.GetPageSetup().GetPaperPoints(dWidth, dHeight);
    cairo_surface_t* pSurface = cairo_pdf_surface_create_for_stream(AppendToString, &pdf, dWidth, dHeight);
    cairo_t* cr = cairo_create(pSurface);
    int nPages = 0;
    {
        CDeviceContext dc(cr, REPORT_PDF_POINTS_PER_INCH, REPORT_PDF_POINTS_PER_INCH, REPORT_QUALITY_DEFAULT);
        dc.SetPaged(true);
        instance.Print(dc, nullptr, &nPages, true);
    }
    const bool bDrawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(pSurface);
    // A header and footer that leave no body would print their pages without a row.
    const bool bOk = bDrawn && cairo_surface_status(pSurface) == CAIRO_STATUS_SUCCESS && instance.HasRoomForBody();
    cairo_surface_destroy(pSurface);
    if (!bOk)
    {
        pdf.clear();
        return false;
    }
    if (pnPageCount != nullptr)
        *pnPageCount = nPages;
    return true;
}

bool Report_CInstance::PrintTo(const tstring& deviceName, const tstring& /*driverName*/, const tstring& portName)
{
    // A name cut to fit would name another queue: refuse it instead.
    if (deviceName.empty() || deviceName.size() > DEVICE_NAME_CHARS)
        return false;
    REPORT_DEVMODE devMode;
    m_pageSetup.FillDevMode(devMode);
    Core_StrCopy(devMode.dmDeviceName, DEVICE_NAME_CHARS + 1, deviceName.c_str());
    // The pages are drawn in the paper's orientation (landscape pages for a landscape report)
    // on the portrait media, which CUPS's filters turn onto the paper; asked for landscape as
    // well, some drivers would turn them a second time.
    devMode.dmFields &= ~uint32_t(REPORT_DM_ORIENTATION);

    std::string pdf;
    if (!Report_RenderPdf(*this, pdf))
        return false;
    return Report_SubmitCupsJob(portName, devMode, m_sName, pdf, REPORT_PDF_FORMAT, nullptr, nullptr);
}
