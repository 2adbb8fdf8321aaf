/*
 * Supports the report engine's tests with five helpers. It points fontconfig at the test
 * configuration once per process. It parses report text through a memory stream, and draws pages
 * onto white RGB24 cairo surfaces that it checks against stored reference PNGs within a
 * per-channel tolerance. It reads font metrics straight from font files with FreeType, so expected
 * line heights do not depend on pango. It turns `pdftotext -bbox` output into word boxes grouped
 * into lines, and re-runs this same test program as a child with a changed environment.
 */
#include "ReportTestSupport.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include "core/Stream.h"

// The process environment, copied and filtered by Test_RunChild.
extern char** environ;

namespace
{

// Per colour channel, and how many pixels may differ beyond it (antialiasing of a newer
// rasteriser).
constexpr int CHANNEL_TOLERANCE = 24;
// A reference match fails when more than this many pixels fall outside CHANNEL_TOLERANCE. A
// missing or wrongly sized reference counts every pixel.
constexpr int MAX_PIXELS_OFF = 60;

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// In 0x00rrggbb, shift 0 is blue, 8 green and 16 red; e.g. Channel(0x00FF8000, 8) is 0x80.
int Channel(uint32_t n, int nShift)
{
    return static_cast<int>((n >> nShift) & 0xFF);
}

// Every channel must lie within 24; e.g. red 0xFF against 0xE7 differs by 24 and is near, against
// 0xE6 it differs by 25 and is not.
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
    // A function-local static, so the lambda runs once per process and later calls return its
    // cached result, even a false one.
    static const bool bPinned = [] {
        // Absolute: fontconfig reads a relative FONTCONFIG_FILE from /etc/fonts, and the
        // source folder may be given relative in TARVO_TEST_SOURCE_DIR.
        char* pszConf = realpath((Test_ReportSourceDir() + "/tests/report/fonts.conf").c_str(), nullptr);
        // realpath fails when fonts.conf is missing; the environment is then left as it was and
        // fonts are not set up.
        if (!pszConf)
            return false;
        // Overwrite is 1, so an inherited FONTCONFIG_FILE is replaced.
        setenv("FONTCONFIG_FILE", pszConf, 1);
        free(pszConf);
        // As the program's start does, before any thread draws a report.
        Report_InitFonts(nullptr);
        // Checked after Report_InitFonts, so the result only tells whether the pinned font files
        // are present; these are the paths of TEST_TAHOMA_FILE and TEST_DEJAVU_FILE.
        return FileExists("/usr/share/wine/fonts/tahoma.ttf") &&
               FileExists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    }();
    return bPinned;
}

std::string Test_ReportSourceDir()
{
    // The environment variable, when set, wins over the folder compiled in.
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
    // Rewinding first lets a stream that was just written be read from its start.
    stream.Rewind();
    // Reading stops at the first error or empty read; the end flag is not consulted.
    while (stream.Read(buffer, sizeof(buffer), count, end) == CORE_RESULT_OK && count > 0)
        s.append(reinterpret_cast<const char*>(buffer), count);
    return s;
}

std::unique_ptr<Report_CInstance> Test_ParseReport(const std::string& xml, const std::string& bitmapFolder)
{
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
    // The returned pointer owns the parsed report; a null result from the parser stays null.
    return std::unique_ptr<Report_CInstance>(Report_ParseInstance(&stream, tstring(bitmapFolder)));
}

Test_CCanvas::Test_CCanvas(int nWidth, int nHeight)
    : m_pSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, nWidth, nHeight)), m_pCairo(cairo_create(m_pSurface))
{
    // Painting white makes any non-white pixel count as ink for Test_InkIn.
    cairo_set_source_rgb(m_pCairo, 1, 1, 1);
    cairo_paint(m_pCairo);
}

Test_CCanvas::~Test_CCanvas()
{
    // Released in the reverse order of creation: the context before the surface it draws on.
    cairo_destroy(m_pCairo);
    cairo_surface_destroy(m_pSurface);
}

uint32_t Test_Pixel(cairo_surface_t* pSurface, int x, int y)
{
    // Flushing makes cairo's pending drawing visible in the memory read below.
    cairo_surface_flush(pSurface);
    const int w = cairo_image_surface_get_width(pSurface);
    const int h = cairo_image_surface_get_height(pSurface);
    if (x < 0 || y < 0 || x >= w || y >= h)
        return 0;
    const unsigned char* pData = cairo_image_surface_get_data(pSurface);
    const int nStride = cairo_image_surface_get_stride(pSurface);
    // RGB24 stores each pixel as a native 32-bit word whose top byte is unused; the mask drops it.
    // A point outside reads 0, the same as a black pixel.
    return *reinterpret_cast<const uint32_t*>(pData + y * nStride + x * 4) & 0xFFFFFF;
}

// Each Test_Pixel call flushes and bounds-checks again, so this costs w*h such calls per surface.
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

// The rectangle is half-open. Points outside the surface read 0 and so count as ink.
int Test_InkIn(cairo_surface_t* pSurface, int nLeft, int nTop, int nRight, int nBottom)
{
    int n = 0;
    for (int y = nTop; y < nBottom; ++y)
        for (int x = nLeft; x < nRight; ++x)
            if (Test_Pixel(pSurface, x, y) != 0xFFFFFF)
                ++n;
    return n;
}

namespace
{

// A face of a font file, closed with its library.
struct SFtFace
{
    // Each face owns its own FreeType library. On failure the pointer stays null and the
    // destructor frees only what was made.
    explicit SFtFace(const std::string& file)
    {
        if (FT_Init_FreeType(&m_pLibrary) != 0)
            m_pLibrary = nullptr;
        else if (FT_New_Face(m_pLibrary, file.c_str(), 0, &m_pFace) != 0)
            m_pFace = nullptr;
    }
    ~SFtFace()
    {
        if (m_pFace)
            FT_Done_Face(m_pFace);
        if (m_pLibrary)
            FT_Done_FreeType(m_pLibrary);
    }
    SFtFace(const SFtFace&) = delete;
    SFtFace& operator=(const SFtFace&) = delete;

    FT_Library m_pLibrary = nullptr;
    FT_Face m_pFace = nullptr;
};

} // namespace

bool Test_ReadFaceMetrics(const std::string& file, Test_SFaceMetrics& metrics)
{
    SFtFace face(file);
    if (face.m_pFace == nullptr)
        return false;
    // A font without an OS/2 table yields null here, and then no metrics.
    const auto* pOs2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.m_pFace, FT_SFNT_OS2));
    if (pOs2 == nullptr || face.m_pFace->units_per_EM == 0)
        return false;
    // The Windows ascent and descent are unsigned font units, kept as doubles for the division in
    // Test_DeviceLineHeight.
    metrics.m_dWinAscent = pOs2->usWinAscent;
    metrics.m_dWinDescent = pOs2->usWinDescent;
    metrics.m_dUnitsPerEm = face.m_pFace->units_per_EM;
    return true;
}

double Test_FaceAdvanceEm(const std::string& file, const std::u32string& text)
{
    SFtFace face(file);
    if (face.m_pFace == nullptr || face.m_pFace->units_per_EM == 0)
        return -1;
    double dUnits = 0;
    for (char32_t ch : text)
    {
        FT_Fixed nAdvance = 0;
        // FT_LOAD_NO_SCALE gives the advance in font units; a character the font lacks maps to
        // glyph 0, whose advance is added. E.g. advances summing to 1024 at 2048 units per em give
        // 0.5 em.
        if (FT_Get_Advance(face.m_pFace, FT_Get_Char_Index(face.m_pFace, ch), FT_LOAD_NO_SCALE, &nAdvance) != 0)
            return -1;
        dUnits += double(nAdvance);
    }
    return dUnits / face.m_pFace->units_per_EM;
}

double Test_DeviceLineHeight(const std::string& file, int nPoints)
{
    Test_SFaceMetrics metrics;
    if (!Test_ReadFaceMetrics(file, metrics))
        return 0;
    // The em is the point size converted to layout units the way report fonts are.
    const int32_t nEm = Report_FontPointsToDevice(nPoints, REPORT_LAYOUT_DPI);
    // E.g. ascent 1800 and descent 248 at 2048 units per em make a line exactly one em tall.
    return (metrics.m_dWinAscent + metrics.m_dWinDescent) / metrics.m_dUnitsPerEm * nEm;
}

std::string Test_ChosenFontFile(const CReportFont& font)
{
    PangoFontMap* pMap = Report_GetFontMap();
    PangoContext* pContext = pango_font_map_create_context(pMap);
    // Loading can fail and return null; the context is released in either case.
    PangoFont* pFont = pango_font_map_load_font(pMap, pContext, font.GetDescription());
    std::string file;
    if (pFont != nullptr && PANGO_IS_FC_FONT(pFont))
    {
        FcChar8* pszFile = nullptr;
        // The file string belongs to the font's pattern, so it is copied into file before the font
        // is released.
        if (FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(pFont)), FC_FILE, 0, &pszFile) == FcResultMatch)
            file = reinterpret_cast<const char*>(pszFile);
    }
    if (pFont != nullptr)
        g_object_unref(pFont);
    g_object_unref(pContext);
    return file;
}

REPORT_SIZE Test_PaperPixels(const Report_CPageSetup& pageSetup, int nDpi)
{
    // In landscape the paper's length runs across the picture and its width down.
    const int32_t nAcross = pageSetup.m_bLandscape ? pageSetup.GetUsedPaperLength() : pageSetup.GetUsedPaperWidth();
    const int32_t nDown = pageSetup.m_bLandscape ? pageSetup.GetUsedPaperWidth() : pageSetup.GetUsedPaperLength();
    return REPORT_SIZE{Report_TenthsMmToDevice(nAcross, nDpi), Report_TenthsMmToDevice(nDown, nDpi)};
}

cairo_surface_t* Test_RenderPage(Report_CInstance& report, int nPage, int nDpi, int* pnPageCount)
{
    const REPORT_SIZE paper = Test_PaperPixels(report.GetPageSetup(), nDpi);
    Test_CCanvas canvas(paper.cx, paper.cy);
    {
        // The inner block ends the device context before the surface is flushed and handed out.
        CDeviceContext dc(canvas.m_pCairo, nDpi, nDpi, REPORT_QUALITY_CLEARTYPE);
        report.Print(dc, &nPage, pnPageCount, true);
    }
    cairo_surface_flush(canvas.m_pSurface);
    // The added reference keeps the surface alive after the canvas's destructor drops its own; the
    // caller destroys it.
    return cairo_surface_reference(canvas.m_pSurface);
}

namespace
{

// &amp; comes last so that "&amp;lt;" becomes "&lt;" rather than "<". After each replacement the
// search resumes one character on.
std::string UnescapeHtml(const std::string& text)
{
    static const std::pair<const char*, const char*> s_entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    std::string s = text;
    for (const auto& [pszEntity, pszText] : s_entities)
        for (size_t n = s.find(pszEntity); n != std::string::npos; n = s.find(pszEntity, n + 1))
            s.replace(n, std::strlen(pszEntity), pszText);
    return s;
}

} // namespace

bool Test_PdfWords(const std::string& pdfPath, std::vector<Test_SPdfWord>& words)
{
    words.clear();
    // pdftotext writes its XHTML to standard output; its error output is discarded.
    FILE* pText = ::popen(("pdftotext -bbox " + pdfPath + " - 2>/dev/null").c_str(), "r");
    if (pText == nullptr)
        return false;
    std::string html;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pText)) > 0)
        html.append(buffer, n);
    ::pclose(pText);
    // The "<page " alternative has no groups, so an unmatched group 1 marks a new page. Pages
    // therefore count from 1, and words before any page tag would get page 0.
    static const std::regex s_item("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                                   "yMax=\"([0-9.]+)\">([^<]*)</word>");
    int nPage = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), s_item); it != std::sregex_iterator(); ++it)
    {
        const std::smatch& match = *it;
        if (!match[1].matched)
        {
            ++nPage;
            continue;
        }
        Test_SPdfWord word;
        word.m_sText = UnescapeHtml(match[5]);
        word.m_nPage = nPage;
        word.m_dLeft = std::stod(match[1]);
        word.m_dTop = std::stod(match[2]);
        word.m_dRight = std::stod(match[3]);
        word.m_dBottom = std::stod(match[4]);
        words.push_back(word);
    }
    // False both when pdftotext could not run and when it produced no words.
    return !words.empty();
}

std::vector<std::vector<Test_SPdfWord>> Test_PdfLines(const std::vector<Test_SPdfWord>& words)
{
    std::vector<Test_SPdfWord> sorted = words;
    // Words of one line share their baseline, so their bottoms lie within a fraction of a point.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Test_SPdfWord& a, const Test_SPdfWord& b) {
        if (a.m_nPage != b.m_nPage)
            return a.m_nPage < b.m_nPage;
        if (std::fabs(a.m_dBottom - b.m_dBottom) > 1.0)
            return a.m_dBottom < b.m_dBottom;
        return a.m_dLeft < b.m_dLeft;
    });
    std::vector<std::vector<Test_SPdfWord>> lines;
    for (const Test_SPdfWord& word : sorted)
    {
        // A new line starts on a new page or when the bottom differs by more than 1 pt from the
        // previous word's.
        if (lines.empty() || lines.back().back().m_nPage != word.m_nPage ||
            std::fabs(lines.back().back().m_dBottom - word.m_dBottom) > 1.0)
            lines.emplace_back();
        lines.back().push_back(word);
    }
    return lines;
}

std::string Test_LineText(const std::vector<Test_SPdfWord>& line)
{
    std::string text;
    for (const Test_SPdfWord& word : line)
        text += (text.empty() ? "" : " ") + word.m_sText;
    return text;
}

bool Test_RunChild(const char* pszFilter, const std::vector<std::string>& environment)
{
    std::vector<std::string> env;
    // Entries named in environment are dropped so the appended ones replace them, and GTEST_
    // variables are dropped so they cannot override the child's filter. The name keeps its '=', so
    // "FOO=" never matches "FOOBAR=...". An entry without '=' gets an empty name and is dropped
    // whenever environment is non-empty.
    for (char** p = environ; *p; ++p)
    {
        const std::string s = *p;
        const std::string name = s.substr(0, s.find('=') + 1);
        bool bReplaced = name.rfind("GTEST_", 0) == 0;
        for (const std::string& entry : environment)
            bReplaced |= entry.rfind(name, 0) == 0;
        if (!bReplaced)
            env.push_back(s);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    char szSelf[4096] = {};
    // readlink does not terminate the text, hence the zeroed buffer and size minus one.
    const ssize_t nSelf = readlink("/proc/self/exe", szSelf, sizeof szSelf - 1);
    if (nSelf <= 0)
        return false;
    std::string self(szSelf, size_t(nSelf));
    std::string filter = std::string("--gtest_filter=") + pszFilter;
    // argv and envp point into self, filter and env, which outlive the spawn.
    char* argv[] = {self.data(), filter.data(), nullptr};
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return false;
    int nStatus = -1;
    waitpid(pid, &nStatus, 0);
    // A child ended by a signal counts as failed.
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

std::string Test_MatchReportReference(cairo_surface_t* pActual, const char* pszName)
{
    const int w = cairo_image_surface_get_width(pActual);
    const int h = cairo_image_surface_get_height(pActual);
    const std::string reference = Test_ReportSourceDir() + "/tests/report/reference/" + pszName + ".png";
    // Only the exact value "1" rewrites references.
    const char* pszUpdate = std::getenv("TARVO_UPDATE_REFERENCES");
    if (pszUpdate && std::string(pszUpdate) == "1")
    {
        if (cairo_surface_write_to_png(pActual, reference.c_str()) != CAIRO_STATUS_SUCCESS)
            return "could not write " + reference;
        return std::string();
    }
    // On failure cairo returns an error surface rather than null, so the status is checked and the
    // destroy below stays valid.
    cairo_surface_t* pReference = cairo_image_surface_create_from_png(reference.c_str());
    const bool bLoaded = cairo_surface_status(pReference) == CAIRO_STATUS_SUCCESS &&
                         cairo_image_surface_get_width(pReference) == w &&
                         cairo_image_surface_get_height(pReference) == h;
    // Starting at the full pixel count makes an unusable reference report every pixel as
    // differing.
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
                    // Matching pixels become pale grey: white gives 255/4+190 = 253, black gives
                    // 190. Differing pixels are drawn pure red.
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
        // Marking dirty tells cairo that the memory was written directly, before the PNG is saved.
        cairo_surface_mark_dirty(pDiff);
    }
    std::string failure;
    if (!bLoaded || nOff > MAX_PIXELS_OFF)
    {
        // Relative names, so the pictures land in the working folder.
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
    // LeakSanitizer reads this hook for suppressions; the leak: rule silences leaks whose stack
    // passes through the fontconfig library.
    return "leak:libfontconfig.so\n";
}
