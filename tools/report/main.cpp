// tarvo-report: renders a stored report through the report engine, as it would come off the
// printer.
//
//   tarvo-report [options] INPUT OUTPUT
//
// INPUT is a report instance document, or a report template filled from a record file (by
// default the template's name with ".records.xml" in place of its extension, when there is
// one). OUTPUT's extension picks the output: ".pdf" writes every page into one PDF, ".png"
// writes one picture per page, numbered (out.png gives out-1.png, out-2.png ...), ".txt" the
// text grid of a character printer, its pages joined by form feeds. Each output kind is one
// entry of a table, so further kinds are one function and one line more.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "core/LogStream.h"
#include "core/Stream.h"
#include "core/StrFunc.h"
#include "core/TString.h"
#include "report/CharPage.h"
#include "report/Instance.h"
#include "report/MemoryRecordSet.h"
#include "report/PrintTextVisitor.h"
#include "report/PrintTo.h"
#include "report/ReportTemplate.h"

namespace
{

constexpr int DEFAULT_DPI = 96;
constexpr int MIN_DPI = 24;
constexpr int MAX_DPI = 1200;
// The largest picture of one page: 64 million pixels (A4 at about 900 dpi).
constexpr int64_t MAX_PAGE_PIXELS = 64LL * 1024 * 1024;

struct SOptions
{
    std::string m_sInput;
    std::string m_sOutput;
    std::string m_sBitmapFolder; // empty: the input's folder
    int m_nDpi = 0;              // 0: the output kind's default
    int m_nPage = 0;             // 0: every page
    std::string m_sRecords;      // empty: beside a template input, if there
    int m_nCodePage = 65001;     // of the text grid
};

const char* const g_pszUsage =
    "usage: tarvo-report [options] INPUT OUTPUT\n"
    "  Renders INPUT: a report instance document (root \"report\"), or a report template (root\n"
    "  \"reporttemplate\") whose sections are filled from a record file. OUTPUT ending in .pdf\n"
    "  gets every page in one PDF; ending in .png one picture per page (NAME-1.png, NAME-2.png\n"
    "  ...); ending in .txt the text grid for a character printer: pages of paper width /\n"
    "  charwidth characters and paper length / charheight lines, lines ended by CR LF, pages\n"
    "  joined by a form feed; a text page is at most 400 characters wide and 400 lines long,\n"
    "  as a character printer's. A letter with its marks takes one column; marks the code\n"
    "  page cannot hold are left out.\n"
    "options:\n"
    "  --dpi N       resolution of the pictures (24..1200; default 96); the pages break alike\n"
    "                at every resolution and in the PDF\n"
    "  --page N      only page N (from 1)\n"
    "  --bitmaps DIR folder of the report's bitmaps (default: the input's folder)\n"
    "  --records F   record file of a template (default: the template's name with\n"
    "                .records.xml in place of its extension, when that file exists)\n"
    "  --codepage N  code page of the text grid (default 65001, UTF-8; 1200 UTF-16LE, 1252,\n"
    "                28591, or any Windows code page iconv knows, e.g. 437 or 850)\n"
    "  --help        this text\n"
    "record file (UTF-8 XML; every attribute of a record is a text field, names match without\n"
    "regard to case; a section's filter \"field=value;...\" keeps the records whose fields equal\n"
    "the values):\n"
    "  <records>\n"
    "    <variable name=\"Station\" value=\"North\"/>\n"
    "    <recordset name=\"Runs\">\n"
    "      <record Run=\"1\" Meter=\"A\" Volume=\"12.5\"/>\n"
    "      <record Run=\"2\" Meter=\"B\" Volume=\"20.0\"/>\n"
    "    </recordset>\n"
    "  </records>\n";

bool ParseInt(const char* psz, int& n)
{
    char* pEnd = nullptr;
    const long value = std::strtol(psz, &pEnd, 10);
    if (pEnd == psz || *pEnd != 0 || value < INT32_MIN || value > INT32_MAX)
        return false;
    n = static_cast<int>(value);
    return true;
}

// False with a message on a bad command line; bHelp when --help was asked for.
bool ParseCommandLine(int argc, char** argv, SOptions& options, bool& bHelp, std::string& error)
{
    std::string positional[2];
    int nPositional = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto Value = [&](const char* pszName) -> const char* {
            if (i + 1 >= argc)
            {
                error = std::string(pszName) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h")
        {
            bHelp = true;
            return true;
        }
        if (arg == "--dpi" || arg == "--page" || arg == "--codepage")
        {
            const char* psz = Value(arg.c_str());
            int n = 0;
            if (psz == nullptr)
                return false;
            if (!ParseInt(psz, n))
            {
                error = arg + " needs a number";
                return false;
            }
            if (arg == "--dpi" && (n < MIN_DPI || n > MAX_DPI))
            {
                error = "--dpi must be between " + std::to_string(MIN_DPI) + " and " + std::to_string(MAX_DPI);
                return false;
            }
            if (arg == "--page" && n < 1)
            {
                error = "--page counts from 1";
                return false;
            }
            std::string probe;
            if (arg == "--codepage" && (n < 0 || !CCharPage::Encode(tstring(), uint32_t(n), probe)))
            {
                error = "--codepage " + std::to_string(n) + " is not known";
                return false;
            }
            (arg == "--dpi" ? options.m_nDpi : arg == "--page" ? options.m_nPage : options.m_nCodePage) = n;
        }
        else if (arg == "--bitmaps" || arg == "--records")
        {
            const char* psz = Value(arg.c_str());
            if (psz == nullptr)
                return false;
            (arg == "--bitmaps" ? options.m_sBitmapFolder : options.m_sRecords) = psz;
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            error = "unknown option " + arg;
            return false;
        }
        else if (nPositional < 2)
        {
            positional[nPositional++] = arg;
        }
        else
        {
            error = "too many arguments";
            return false;
        }
    }
    if (nPositional != 2)
    {
        error = "INPUT and OUTPUT are needed";
        return false;
    }
    options.m_sInput = positional[0];
    options.m_sOutput = positional[1];
    return true;
}

std::string Extension(const std::string& path)
{
    const size_t nSlash = path.find_last_of('/');
    const size_t nDot = path.find_last_of('.');
    if (nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash))
        return std::string();
    std::string ext = path.substr(nDot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

std::string FolderOf(const std::string& path)
{
    const size_t nSlash = path.find_last_of('/');
    return nSlash == std::string::npos ? std::string(".") : path.substr(0, nSlash);
}

// A header and footer that fill the printable area leave no page to show a row on.
bool CheckBody(const Report_CInstance& instance)
{
    if (instance.HasRoomForBody())
        return true;
    std::fprintf(stderr, "tarvo-report: the page header and footer are taller than the printable area; no room is "
                         "left for the report's rows\n");
    return false;
}

bool CheckPage(const SOptions& options, int nCount)
{
    if (options.m_nPage > nCount)
    {
        std::fprintf(stderr, "tarvo-report: the report has %d page(s), no page %d\n", nCount, options.m_nPage);
        return false;
    }
    return true;
}

// ---- output kinds ------------------------------------------------------------------------------

bool WritePdf(Report_CInstance& instance, const SOptions& options)
{
    // Pages of the paper's size in points; the layout is the report's own, as at every resolution.
    double dWidth = 0;
    double dHeight = 0;
    instance.GetPageSetup().GetPaperPoints(dWidth, dHeight);
    cairo_surface_t* pSurface = cairo_pdf_surface_create(options.m_sOutput.c_str(), dWidth, dHeight);
    if (cairo_surface_status(pSurface) != CAIRO_STATUS_SUCCESS)
    {
        std::fprintf(stderr, "tarvo-report: cannot write %s\n", options.m_sOutput.c_str());
        cairo_surface_destroy(pSurface);
        return false;
    }
    // The document is named as a printer job is: by the report's name, else the input file's.
    std::string title = instance.GetName().ToUTF8();
    if (title.empty())
        title = options.m_sInput.substr(options.m_sInput.find_last_of('/') + 1);
    cairo_pdf_surface_set_metadata(pSurface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(pSurface, CAIRO_PDF_METADATA_CREATOR, "tarvo-report");
    cairo_t* cr = cairo_create(pSurface);
    int nCount = 0;
    bool bFits = true;
    {
        CDeviceContext dc(cr, REPORT_PDF_POINTS_PER_INCH, REPORT_PDF_POINTS_PER_INCH, REPORT_QUALITY_DEFAULT);
        dc.SetPaged(true);
        instance.Layout(dc);
        nCount = instance.GetPageCount();
        bFits = CheckBody(instance);
        if (bFits && CheckPage(options, nCount))
            instance.Print(dc, options.m_nPage != 0 ? &options.m_nPage : nullptr, nullptr, false);
    }
    cairo_destroy(cr);
    cairo_surface_finish(pSurface);
    if (!bFits)
    {
        cairo_surface_destroy(pSurface);
        std::remove(options.m_sOutput.c_str());
        return false;
    }
    const bool bOk = cairo_surface_status(pSurface) == CAIRO_STATUS_SUCCESS && CheckPage(options, nCount);
    cairo_surface_destroy(pSurface);
    if (bOk)
        std::printf("%s: %d page(s)\n", options.m_sOutput.c_str(), options.m_nPage != 0 ? 1 : nCount);
    else
        std::fprintf(stderr, "tarvo-report: writing %s failed\n", options.m_sOutput.c_str());
    return bOk;
}

bool WritePng(Report_CInstance& instance, const SOptions& options)
{
    const int nDpi = options.m_nDpi != 0 ? options.m_nDpi : DEFAULT_DPI;
    const REPORT_RECT paper = instance.GetPageSetup().GetPaperPixels(nDpi, nDpi);
    if (paper.Width() <= 0 || paper.Height() <= 0 || int64_t(paper.Width()) * paper.Height() > MAX_PAGE_PIXELS)
    {
        std::fprintf(stderr, "tarvo-report: a page of %d x %d pixels is too large; use a lower --dpi\n", paper.Width(),
                     paper.Height());
        return false;
    }
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, paper.Width(), paper.Height());
    cairo_t* cr = cairo_create(pSurface);
    const std::string stem = options.m_sOutput.substr(0, options.m_sOutput.size() - 4);
    bool bOk = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    int nWritten = 0;
    if (bOk)
    {
        CDeviceContext dc(cr, nDpi, nDpi, REPORT_QUALITY_CLEARTYPE);
        instance.Layout(dc);
        const int nCount = instance.GetPageCount();
        bOk = CheckBody(instance) && CheckPage(options, nCount);
        for (int nPage = 1; bOk && nPage <= nCount; ++nPage)
        {
            if (options.m_nPage != 0 && options.m_nPage != nPage)
                continue;
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            instance.Print(dc, &nPage, nullptr, false);
            cairo_surface_flush(pSurface);
            const std::string path = stem + "-" + std::to_string(nPage) + ".png";
            if (cairo_surface_write_to_png(pSurface, path.c_str()) != CAIRO_STATUS_SUCCESS)
            {
                std::fprintf(stderr, "tarvo-report: cannot write %s\n", path.c_str());
                bOk = false;
            }
            else
            {
                std::printf("%s\n", path.c_str());
                ++nWritten;
            }
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(pSurface);
    return bOk && nWritten > 0;
}

bool WriteText(Report_CInstance& instance, const SOptions& options)
{
    Core_CFileStream stream(tstring(options.m_sOutput).c_str(), CORE_FILESTREAM_WRITE);
    if (!stream.IsOpen())
    {
        std::fprintf(stderr, "tarvo-report: cannot write %s\n", options.m_sOutput.c_str());
        return false;
    }
    int nCount = 0;
    std::string error;
    const bool bOk = Report_WriteTextGrid(instance, stream, uint32_t(options.m_nCodePage), options.m_nPage, &nCount,
                                          &error) &&
                     stream.Close() == CORE_RESULT_OK;
    if (!error.empty())
    {
        std::fprintf(stderr, "tarvo-report: %s\n", error.c_str());
        return false;
    }
    if (!CheckPage(options, nCount))
        return false;
    if (bOk)
        std::printf("%s: %d page(s)\n", options.m_sOutput.c_str(), options.m_nPage != 0 ? 1 : nCount);
    else
        std::fprintf(stderr, "tarvo-report: writing %s failed\n", options.m_sOutput.c_str());
    return bOk;
}

struct SOutputKind
{
    const char* m_pszExtension;
    bool (*m_pfnWrite)(Report_CInstance& instance, const SOptions& options);
    bool m_bDraws; // with fonts (the text grid measures characters)
};

const SOutputKind g_outputKinds[] = {
    {".pdf", WritePdf, true},
    {".png", WritePng, true},
    {".txt", WriteText, false},
};

// ---- input -------------------------------------------------------------------------------------

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The record file beside a template: its name with ".records.xml" in place of its extension.
std::string DefaultRecordFile(const std::string& input)
{
    const std::string ext = Extension(input);
    return input.substr(0, input.size() - ext.size()) + ".records.xml";
}

// A template filled from its record file; null with the reason when either cannot be read.
std::unique_ptr<Report_CInstance> LoadTemplate(const SOptions& options, const std::string& folder, std::string& error)
{
    Core_CFileStream stream(tstring(options.m_sInput).c_str(), CORE_FILESTREAM_READ);
    std::unique_ptr<Report_CTemplate> pTemplate(Report_ParseTemplate(&stream, tstring(folder)));
    if (!pTemplate)
    {
        error = options.m_sInput + " is no report instance or template document (or cannot be read)";
        return nullptr;
    }
    Report_CMemoryDataProvider provider;
    std::string records = options.m_sRecords;
    if (records.empty() && FileExists(DefaultRecordFile(options.m_sInput)))
        records = DefaultRecordFile(options.m_sInput);
    if (!records.empty() && !provider.LoadRecordFile(tstring(records)))
    {
        error = records + " is no record file (or cannot be read)";
        return nullptr;
    }
    return std::unique_ptr<Report_CInstance>(pTemplate->CreateInstance(provider));
}

std::unique_ptr<Report_CInstance> LoadInput(const SOptions& options, std::string& error)
{
    std::string folder = options.m_sBitmapFolder.empty() ? FolderOf(options.m_sInput) : options.m_sBitmapFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::unique_ptr<Report_CInstance> pInstance;
    {
        Core_CFileStream stream(tstring(options.m_sInput).c_str(), CORE_FILESTREAM_READ);
        pInstance.reset(Report_ParseInstance(&stream, tstring(folder)));
    }
    if (!pInstance)
        pInstance = LoadTemplate(options, folder, error);
    return pInstance;
}

} // namespace

// Fontconfig keeps its configuration and font sets for the life of the process and never frees
// them; a sanitizer build's leak checker is told so, and only about that library.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    SOptions options;
    bool bHelp = false;
    std::string error;
    if (!ParseCommandLine(argc, argv, options, bHelp, error))
    {
        std::fprintf(stderr, "tarvo-report: %s\n%s", error.c_str(), g_pszUsage);
        return 2;
    }
    if (bHelp)
    {
        std::fputs(g_pszUsage, stdout);
        return 0;
    }
    const SOutputKind* pKind = nullptr;
    const std::string ext = Extension(options.m_sOutput);
    for (const SOutputKind& kind : g_outputKinds)
        if (ext == kind.m_pszExtension)
            pKind = &kind;
    if (pKind == nullptr)
    {
        std::fprintf(stderr, "tarvo-report: OUTPUT must end in .pdf, .png or .txt\n%s", g_pszUsage);
        return 2;
    }
    // The report fonts are set up before anything is read or drawn; a flaw is said on standard
    // error, and the report is drawn all the same.
    if (pKind->m_bDraws)
    {
        Core_CStringLogStream fontLog(0, u"\n");
        Report_InitFonts(&fontLog);
        if (!fontLog.GetText().empty())
            std::fprintf(stderr, "tarvo-report: %s", fontLog.GetText().ToUTF8().c_str());
    }
    std::unique_ptr<Report_CInstance> pInstance = LoadInput(options, error);
    if (!pInstance)
    {
        std::fprintf(stderr, "tarvo-report: %s\n", error.c_str());
        return 1;
    }
    return pKind->m_pfnWrite(*pInstance, options) ? 0 : 1;
}
