#include "report/DeviceContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>
#include <pango/pangofc-fontmap.h>

#include "core/CombiningMarks.h"
#include "core/FileFunc.h"
#include "core/LogStream.h"
#include "core/StrFunc.h"
#include "report/ImageCache.h"
#include "report/ImageFile.h"
#include "report/TextRenderer.h"

namespace
{

std::atomic<uint64_t> g_nNextContextId{1};
std::atomic<uint64_t> g_nNextFontSerial{1};

int ClampDpi(int n)
{
    return std::clamp(n, REPORT_MIN_DPI, REPORT_MAX_DPI);
}

int32_t ClampExtent(int64_t n)
{
    return static_cast<int32_t>(std::clamp<int64_t>(n, -REPORT_MAX_DEVICE_EXTENT, REPORT_MAX_DEVICE_EXTENT));
}

// Where Debian's fonts-wine puts its metric-compatible Tahoma (outside fontconfig's folders): the
// regular face and the bold one, whose advances are the devices' bold widths (the regular face
// emboldened is narrower than the devices' bold lines). The bold face's outlines are the regular
// face's (its bold look is in embedded bitmap strikes, which reports never use): the rendering
// rules below mark them to be emboldened, which the text drawing does (report/TextRenderer.h).
const char* const g_apszTahomaFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
};

void SetSourceColor(cairo_t* cr, REPORT_COLORREF color)
{
    cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0);
}

} // namespace

int32_t Report_TenthsMmToDevice(int64_t nTenthsMm, int nDpi)
{
    // Clamp the input first: a product of two clamped numbers stays far inside 64 bits.
    const int64_t n = std::clamp<int64_t>(nTenthsMm, -INT32_MAX, INT32_MAX);
    return ClampExtent(n * ClampDpi(nDpi) / 254);
}

int32_t Report_PointsToDevice(int64_t nPoints, int nDpi)
{
    const int64_t n = std::clamp<int64_t>(nPoints, -INT32_MAX, INT32_MAX);
    return ClampExtent(n * ClampDpi(nDpi) / 72);
}

int32_t Report_FontPointsToDevice(int64_t nPoints, int nDpi)
{
    const int64_t n = std::clamp<int64_t>(nPoints, -INT32_MAX, INT32_MAX) * ClampDpi(nDpi);
    // Half away from zero: the remainder counts when it is at least half the divisor.
    const int64_t nRounded = n >= 0 ? (n + 36) / 72 : -((-n + 36) / 72);
    return ClampExtent(nRounded);
}

int32_t Report_ClampFontPoints(int32_t nPoints)
{
    return std::clamp(nPoints, REPORT_MIN_FONT_POINTS, REPORT_MAX_FONT_POINTS);
}

int32_t Report_AddClamped(int32_t a, int32_t b)
{
    const int64_t n = int64_t(a) + int64_t(b);
    return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

namespace
{

// Whether the configuration knows a Tahoma.
bool KnowsTahoma(FcConfig* pConfig)
{
    FcPattern* pPattern = FcNameParse(reinterpret_cast<const FcChar8*>("Tahoma"));
    FcObjectSet* pSet = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* pFonts = FcFontList(pConfig, pPattern, pSet);
    const bool bKnown = pFonts != nullptr && pFonts->nfont > 0;
    if (pFonts)
        FcFontSetDestroy(pFonts);
    FcObjectSetDestroy(pSet);
    FcPatternDestroy(pPattern);
    return bKnown;
}

// Adds the metric-compatible Tahoma, regular and bold, to a configuration that knows none (one
// that knows a Tahoma, the system's or a test's pinned one, is left as it is, and bold is
// synthesised where it has no bold face); false when it still knows none.
bool AddTahoma(FcConfig* pConfig)
{
    if (KnowsTahoma(pConfig))
        return true;
    for (const char* pszFile : g_apszTahomaFiles)
        FcConfigAppFontAddFile(pConfig, reinterpret_cast<const FcChar8*>(pszFile));
    return KnowsTahoma(pConfig);
}

// How report text is rendered, whatever the machine's configuration says: from outlines (never
// the embedded bitmap strikes some faces carry, Tahoma among them, which are hinted and would be
// placed at unhinted positions), unhinted, smoothed in grey; bold asked of a face that has no
// bold weight is the regular face emboldened (a machine's configuration need not say so), and the
// bold Tahoma of fonts-wine (g_apszTahomaFiles) has its regular outlines emboldened. Appended after
// the machine's own rules, so these edits are the last word on every font. The embolden flag
// marks the glyphs; the report's text drawing emboldens them itself, more across than up
// (report/TextRenderer.h). Ink extents pango reads are cairo's emboldening, larger than drawn.
const char g_szRenderingRules[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="font">
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
    <edit name="autohint" mode="assign"><bool>false</bool></edit>
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcdnone</const></edit>
  </match>
  <match target="font">
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <test target="pattern" name="weight" compare="more_eq"><const>bold</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
  <match target="font">
    <test name="file"><string>/usr/share/wine/fonts/tahomabd.ttf</string></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
  </match>
</fontconfig>
)";

// The report fonts' configuration, or why there is none.
struct SReportFontConfig
{
    FcConfig* m_pConfig = nullptr;
    bool m_bTahoma = false;
};

// The machine's configuration with the Tahoma and the rendering rules of the reports, never
// rescanned (a rescan would change it under the threads that read it).
SReportFontConfig MakeReportConfig()
{
    SReportFontConfig config;
    FcConfig* pConfig = FcInitLoadConfigAndFonts();
    if (pConfig == nullptr)
        return config;
    config.m_bTahoma = AddTahoma(pConfig);
    if (!FcConfigParseAndLoadFromMemory(pConfig, reinterpret_cast<const FcChar8*>(g_szRenderingRules), FcTrue))
    {
        FcConfigDestroy(pConfig);
        return config;
    }
    FcConfigSetRescanInterval(pConfig, 0);
    config.m_pConfig = pConfig;
    return config;
}

// Made once for the process, at the first call (Report_InitFonts at start-up), and kept to its
// end; every thread's font map reads it.
const SReportFontConfig& ReportConfig()
{
    static const SReportFontConfig s_config = MakeReportConfig();
    return s_config;
}

// A thread's font map, given back when the thread ends.
struct SThreadFontMap
{
    PangoFontMap* m_pMap = nullptr;
    ~SThreadFontMap()
    {
        if (m_pMap)
            g_object_unref(m_pMap);
    }
};

// The line of a font as the devices measure text, in pango units: the text extent's height is
// the face's Windows ascent plus descent (OS/2 usWinAscent + usWinDescent) at the font's size, the
// baseline the ascent below the line's top. Pango's own line is the face's typographic one where
// the face asks for it (the Tahoma of fonts-wine does), a fifth shorter than the devices' lines.
struct SLineMetrics
{
    double m_dAscent = 0;
    double m_dDescent = 0;
};

// Read from the face pango sets the description in (the fallback face where the machine has no
// Tahoma); a face without Windows metrics gives its hhea line, one without that pango's.
SLineMetrics ReadLineMetrics(PangoContext* pContext, const PangoFontDescription* pDescription)
{
    SLineMetrics metrics;
    PangoFont* pFont = pango_context_load_font(pContext, pDescription);
    if (pFont == nullptr)
        return metrics;
    // An absolute size: the em in layout units times PANGO_SCALE.
    const double dSize = pango_font_description_get_size(pDescription);
    if (PANGO_IS_FC_FONT(pFont))
    {
        // Deprecated for harfbuzz's font, whose ascent is the typographic one such a face asks for;
        // FreeType gives the face's own tables.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        FT_Face pFace = pango_fc_font_lock_face(PANGO_FC_FONT(pFont));
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (pFace != nullptr && pFace->units_per_EM > 0)
        {
            const double dScale = dSize / pFace->units_per_EM;
            const auto* pOs2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(pFace, FT_SFNT_OS2));
            const auto* pHhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(pFace, FT_SFNT_HHEA));
            if (pOs2 != nullptr && pOs2->version != 0xFFFF && int(pOs2->usWinAscent) + int(pOs2->usWinDescent) > 0)
            {
                metrics.m_dAscent = pOs2->usWinAscent * dScale;
                metrics.m_dDescent = pOs2->usWinDescent * dScale;
            }
            else if (pHhea != nullptr && int(pHhea->Ascender) - int(pHhea->Descender) > 0)
            {
                metrics.m_dAscent = pHhea->Ascender * dScale;
                metrics.m_dDescent = -double(pHhea->Descender) * dScale;
            }
        }
        if (pFace != nullptr)
        {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            pango_fc_font_unlock_face(PANGO_FC_FONT(pFont));
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
    }
    if (metrics.m_dAscent + metrics.m_dDescent <= 0)
    {
        PangoFontMetrics* pMetrics = pango_font_get_metrics(pFont, nullptr);
        metrics.m_dAscent = pango_font_metrics_get_ascent(pMetrics);
        metrics.m_dDescent = pango_font_metrics_get_descent(pMetrics);
        pango_font_metrics_unref(pMetrics);
    }
    g_object_unref(pFont);
    return metrics;
}

// The line metrics of every font description measured in the process, read once each: every
// thread's map has the one configuration, so a description is set in the same face everywhere.
// Descriptions are few (one face, sizes and styles), but documents choose them: the table is
// emptied when it grows past the bound.
constexpr size_t MAX_LINE_METRICS = 4096;
std::mutex g_lineMetricsLock;
std::unordered_map<std::string, SLineMetrics> g_lineMetrics;

SLineMetrics LineMetrics(PangoContext* pContext, const PangoFontDescription* pDescription)
{
    char* pszKey = pango_font_description_to_string(pDescription);
    const std::string key = pszKey != nullptr ? pszKey : "";
    g_free(pszKey);
    {
        std::lock_guard<std::mutex> lock(g_lineMetricsLock);
        const auto it = g_lineMetrics.find(key);
        if (it != g_lineMetrics.end())
            return it->second;
    }
    const SLineMetrics metrics = ReadLineMetrics(pContext, pDescription);
    std::lock_guard<std::mutex> lock(g_lineMetricsLock);
    if (g_lineMetrics.size() >= MAX_LINE_METRICS)
        g_lineMetrics.clear();
    g_lineMetrics.emplace(key, metrics);
    return metrics;
}

} // namespace

bool Report_InitFonts(Core_CLogStream* pLog)
{
    const SReportFontConfig& config = ReportConfig();
    if (pLog != nullptr && config.m_pConfig == nullptr)
        pLog->LogError(REPORT_LOG_SOURCE, u"The report fonts cannot be set up: fontconfig could not load the "
                                          u"machine's configuration with the report rules. Reports are set with "
                                          u"the system's fonts and rendering.");
    else if (pLog != nullptr && !config.m_bTahoma)
        pLog->LogWarning(REPORT_LOG_SOURCE, u"No Tahoma for reports: fontconfig knows none, and none could be added "
                                            u"from %S (fonts-wine). Reports are set in DejaVu Sans, which is wider "
                                            u"than the devices' columns are made for.",
                         g_apszTahomaFiles[0]);
    return config.m_pConfig != nullptr;
}

PangoFontMap* Report_GetFontMap()
{
    // The report's own font map: pango's default map keeps the font list it read at its first
    // use, before the view layer's text, and its configuration is the view layer's; the report's
    // has the Tahoma and the rendering rules of the reports. A pango font map and what is made
    // from it belong to one thread, so each thread that measures or draws a report (the request
    // queue's reader lays a fetched report out, the interface thread draws it) has its own, as
    // pango's default map is kept per thread; one configuration makes them measure alike.
    thread_local SThreadFontMap t_map;
    if (t_map.m_pMap == nullptr)
    {
        FcConfig* pConfig = ReportConfig().m_pConfig;
        PangoFontMap* pMap = pango_cairo_font_map_new();
        if (PANGO_IS_FC_FONT_MAP(pMap) && pConfig != nullptr)
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(pMap), pConfig);
        t_map.m_pMap = pMap;
    }
    return t_map.m_pMap;
}

// ---- CReportFont ---------------------------------------------------------------------------------

CReportFont::CReportFont(const REPORT_LOGFONT& lf)
    : m_logFont(lf), m_nSerial(g_nNextFontSerial++), m_pDescription(nullptr), m_pAttributes(nullptr)
{
    m_pDescription = pango_font_description_new();
    // The face asked for comes first; the fallback follows when fontconfig has no such face.
    std::string families = tstring(lf.m_szFaceName).ToUTF8();
    if (families.empty() || families == "Tahoma")
        families = REPORT_FONT_FAMILIES;
    else
        families += ",DejaVu Sans";
    pango_font_description_set_family(m_pDescription, families.c_str());
    const int32_t nPixels = std::clamp<int32_t>(lf.m_nHeight < 0 ? -lf.m_nHeight : lf.m_nHeight, 1,
                                                REPORT_MAX_DEVICE_EXTENT);
    pango_font_description_set_absolute_size(m_pDescription, double(nPixels) * PANGO_SCALE);
    pango_font_description_set_weight(m_pDescription, lf.m_nWeight >= 600 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(m_pDescription, lf.m_bItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    if (lf.m_bUnderline || lf.m_bStrikeOut)
    {
        m_pAttributes = pango_attr_list_new();
        if (lf.m_bUnderline)
            pango_attr_list_insert(m_pAttributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (lf.m_bStrikeOut)
            pango_attr_list_insert(m_pAttributes, pango_attr_strikethrough_new(TRUE));
    }
}

CReportFont::~CReportFont()
{
    if (m_pAttributes)
        pango_attr_list_unref(m_pAttributes);
    pango_font_description_free(m_pDescription);
}

// ---- CDeviceContext ------------------------------------------------------------------------------

CDeviceContext::CDeviceContext()
    : m_pCairo(nullptr), m_nId(g_nNextContextId++), m_nFontQuality(REPORT_QUALITY_DEFAULT), m_bDevice(false),
      m_nDeviceDpiX(0), m_nDeviceDpiY(0)
{
}

CDeviceContext::CDeviceContext(cairo_t* cr, int nDpiX, int nDpiY, uint8_t nFontQuality)
    : m_pCairo(cr), m_nId(g_nNextContextId++), m_nFontQuality(nFontQuality), m_bDevice(true),
      m_nDeviceDpiX(ClampDpi(nDpiX)), m_nDeviceDpiY(ClampDpi(nDpiY))
{
    Report_GetFontMap();
    if (m_pCairo == nullptr)
    {
        // Measuring only: the private surface is in layout units.
        m_pOwnSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        m_pOwnCairo = cairo_create(m_pOwnSurface);
        m_pCairo = m_pOwnCairo;
        return;
    }
    m_bRaster = cairo_surface_get_type(cairo_get_target(m_pCairo)) == CAIRO_SURFACE_TYPE_IMAGE;
    cairo_get_matrix(m_pCairo, &m_previousMatrix);
    cairo_scale(m_pCairo, double(m_nDeviceDpiX) / REPORT_LAYOUT_DPI, double(m_nDeviceDpiY) / REPORT_LAYOUT_DPI);
}

CDeviceContext::~CDeviceContext()
{
    m_selected.reset();
    m_font.reset();
    if (m_pLayout)
        g_object_unref(m_pLayout);
    if (m_pOwnCairo)
        cairo_destroy(m_pOwnCairo);
    else if (m_pCairo)
        cairo_set_matrix(m_pCairo, &m_previousMatrix);
    if (m_pOwnSurface)
        cairo_surface_destroy(m_pOwnSurface);
}

int CDeviceContext::GetDeviceCaps(int nIndex) const
{
    if (!m_bDevice)
        return 0;
    if (nIndex == REPORT_LOGPIXELSX || nIndex == REPORT_LOGPIXELSY)
        return REPORT_LAYOUT_DPI;
    return 0;
}

Report_PFont CDeviceContext::SelectFont(const REPORT_LOGFONT* plf)
{
    if (plf == nullptr)
        return nullptr;
    if (!m_font || !(m_font->GetLogFont() == *plf))
    {
        m_font.reset();
        m_font = std::make_shared<CReportFont>(*plf);
        ++m_nFontsCreated;
    }
    return m_font;
}

Report_PFont CDeviceContext::SelectObject(Report_PFont font)
{
    Report_PFont previous = std::move(m_selected);
    m_selected = std::move(font);
    return previous;
}

REPORT_COLORREF CDeviceContext::SetTextColor(REPORT_COLORREF color)
{
    const REPORT_COLORREF previous = m_nTextColor;
    m_nTextColor = color;
    return previous;
}

PangoLayout* CDeviceContext::Layout()
{
    if (m_pLayout == nullptr)
    {
        PangoContext* pContext = pango_font_map_create_context(Report_GetFontMap());
        // Report text is shaped in layout units, whatever the surface's scale (no matrix from
        // the cairo context), with glyph positions left as the font's outlines give them (never
        // rounded to whole units), from unhinted outlines with unhinted metrics, smoothed in
        // grey, whatever the machine's fontconfig asks for: hinted outlines placed at unhinted
        // positions lose stems and accents at 96 dpi, embedded bitmap strikes and subpixel
        // colours make the page depend on the machine, and a text measures the same on every
        // context and at every resolution, so the preview, a picture, a PDF and the layout agree
        // on where lines and pages break. Cairo scales the glyphs to the surface as it draws.
        pango_context_set_matrix(pContext, nullptr);
        pango_context_set_round_glyph_positions(pContext, FALSE);
        cairo_font_options_t* pOptions = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(pOptions, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(pOptions, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(pOptions, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_subpixel_order(pOptions, CAIRO_SUBPIXEL_ORDER_DEFAULT);
        pango_cairo_context_set_font_options(pContext, pOptions);
        cairo_font_options_destroy(pOptions);
        m_pLayout = pango_layout_new(pContext);
        g_object_unref(pContext);
    }
    return m_pLayout;
}

void CDeviceContext::ApplyFont(PangoLayout* pLayout)
{
    if (m_selected)
    {
        if (m_selected->GetSerial() == m_nLayoutFont)
            return;
        pango_layout_set_font_description(pLayout, m_selected->GetDescription());
        pango_layout_set_attributes(pLayout, m_selected->GetAttributes());
        SetLineMetrics(m_selected->GetDescription());
        m_nLayoutFont = m_selected->GetSerial();
        m_bLayoutFallback = false;
        return;
    }
    if (m_bLayoutFallback)
        return;
    REPORT_LOGFONT lf;
    lf.m_nHeight = -Report_FontPointsToDevice(10, REPORT_LAYOUT_DPI);
    CReportFont fallback(lf);
    pango_layout_set_font_description(pLayout, fallback.GetDescription());
    pango_layout_set_attributes(pLayout, nullptr);
    SetLineMetrics(fallback.GetDescription());
    m_nLayoutFont = 0;
    m_bLayoutFallback = true;
}

void CDeviceContext::SetLineMetrics(const PangoFontDescription* pDescription)
{
    const SLineMetrics metrics = LineMetrics(pango_layout_get_context(Layout()), pDescription);
    // Each line takes whole units, as every line of a cell does (a text of several lines is drawn
    // as those lines would be), never less than it needs.
    const double dHeight = std::ceil((metrics.m_dAscent + metrics.m_dDescent) / PANGO_SCALE);
    m_nLineHeight = static_cast<int32_t>(std::clamp(dHeight, 1.0, double(REPORT_MAX_DEVICE_EXTENT)));
    m_dLineAscent = metrics.m_dAscent / PANGO_SCALE;
}

REPORT_SIZE CDeviceContext::GetTextExtent(const tstring& text)
{
    REPORT_SIZE size;
    if (!m_bDevice)
        return size;
    PangoLayout* pLayout = Layout();
    ApplyFont(pLayout);
    // Laid out with a bounded number of marks on each letter (see core/CombiningMarks.h).
    const std::string utf8 = Core_Utf16ToUtf8(Core_BoundCombiningMarks(text.c_str(), text.size()));
    pango_layout_set_text(pLayout, utf8.data(), static_cast<int>(utf8.size()));
    ++m_nTextLayouts;
    m_nTextLines += static_cast<uint64_t>(pango_layout_get_line_count(pLayout));
    PangoRectangle logical;
    pango_layout_get_extents(pLayout, nullptr, &logical);
    // Round up: a text is never given less room than it takes.
    size.cx = static_cast<int32_t>(std::min<int64_t>((int64_t(logical.width) + PANGO_SCALE - 1) / PANGO_SCALE,
                                                     REPORT_MAX_DEVICE_EXTENT));
    // The devices' lines, not pango's (see SetLineMetrics).
    size.cy = static_cast<int32_t>(
        std::min<int64_t>(int64_t(pango_layout_get_line_count(pLayout)) * m_nLineHeight, REPORT_MAX_DEVICE_EXTENT));
    return size;
}

bool CDeviceContext::IsOutsideClip(const REPORT_RECT& rect, int64_t nReachX, int64_t nReachY) const
{
    if (!m_bDevice || m_pCairo == nullptr)
        return false;
    double dLeft = 0, dTop = 0, dRight = 0, dBottom = 0;
    cairo_clip_extents(m_pCairo, &dLeft, &dTop, &dRight, &dBottom);
    // An empty clip shows nothing; a context in error reports an empty one too, and drawing on
    // it does nothing either.
    if (dRight <= dLeft || dBottom <= dTop)
        return true;
    return double(rect.right) + double(nReachX) < dLeft || double(rect.left) - double(nReachX) > dRight ||
           double(rect.bottom) + double(nReachY) < dTop || double(rect.top) - double(nReachY) > dBottom;
}

void CDeviceContext::SnapToPixels(double& dLeft, double& dTop, double& dRight, double& dBottom, bool bOutward) const
{
    if (!m_bRaster)
        return;
    cairo_user_to_device(m_pCairo, &dLeft, &dTop);
    cairo_user_to_device(m_pCairo, &dRight, &dBottom);
    dLeft = bOutward ? std::floor(dLeft) : std::round(dLeft);
    dTop = bOutward ? std::floor(dTop) : std::round(dTop);
    dRight = bOutward ? std::ceil(dRight) : std::round(dRight);
    dBottom = bOutward ? std::ceil(dBottom) : std::round(dBottom);
    cairo_device_to_user(m_pCairo, &dLeft, &dTop);
    cairo_device_to_user(m_pCairo, &dRight, &dBottom);
}

void CDeviceContext::GetPixelSize(double& dX, double& dY) const
{
    dX = 1;
    dY = 1;
    cairo_device_to_user_distance(m_pCairo, &dX, &dY);
    dX = std::fabs(dX);
    dY = std::fabs(dY);
}

void CDeviceContext::ClipTo(double dLeft, double dTop, double dRight, double dBottom)
{
    // Whole pixels: a clip edge inside a pixel would draw that pixel's row of ink faded.
    SnapToPixels(dLeft, dTop, dRight, dBottom, true);
    cairo_rectangle(m_pCairo, dLeft, dTop, dRight - dLeft, dBottom - dTop);
    cairo_clip(m_pCairo);
}

void CDeviceContext::PushClip(const REPORT_RECT& rect)
{
    if (!m_bDevice)
        return;
    cairo_save(m_pCairo);
    ClipTo(rect.left, rect.top, rect.right, rect.bottom);
}

void CDeviceContext::PopClip()
{
    if (m_bDevice)
        cairo_restore(m_pCairo);
}

int32_t CDeviceContext::SetTopCut(int32_t nTop)
{
    const int32_t nPrevious = m_nTopCut;
    m_nTopCut = nTop;
    return nPrevious;
}

bool CDeviceContext::BeginTopCut(const REPORT_RECT& rect)
{
    if (rect.top >= m_nTopCut)
        return false;
    // Everything below the cut, as far as the context's clip reaches.
    double dLeft = 0, dTop = 0, dRight = 0, dBottom = 0;
    cairo_clip_extents(m_pCairo, &dLeft, &dTop, &dRight, &dBottom);
    cairo_save(m_pCairo);
    cairo_rectangle(m_pCairo, dLeft, m_nTopCut, dRight - dLeft, std::max(0.0, dBottom - m_nTopCut));
    cairo_clip(m_pCairo);
    return true;
}

void CDeviceContext::DrawText(const tstring& text, const REPORT_RECT& rect, uint32_t nFlags)
{
    if (!m_bDevice || text.empty())
        return;
    // Lines of several lines (a line break in the text) keep the rectangle's alignment among
    // themselves; the alignment leaves the measured extents as they are.
    PangoAlignment nAlignment = PANGO_ALIGN_LEFT;
    if (nFlags & REPORT_DT_CENTER)
        nAlignment = PANGO_ALIGN_CENTER;
    else if (nFlags & REPORT_DT_RIGHT)
        nAlignment = PANGO_ALIGN_RIGHT;
    pango_layout_set_alignment(Layout(), nAlignment);
    const REPORT_SIZE size = GetTextExtent(text); // also sets the layout's text and font
    double x = rect.left;
    if (nFlags & REPORT_DT_CENTER)
        x = rect.left + (rect.Width() - size.cx) / 2.0;
    else if (nFlags & REPORT_DT_RIGHT)
        x = rect.right - size.cx;
    double y = rect.top;
    if (nFlags & REPORT_DT_VCENTER)
        y = rect.top + (rect.Height() - size.cy) / 2.0;
    else if (nFlags & REPORT_DT_BOTTOM)
        y = rect.bottom - size.cy;
    // Each line where the devices put it: its baseline the face's Windows ascent below its top,
    // the lines one line height apart (pango's own baselines are those of its shorter lines). The
    // ink of every line moves with it.
    struct SPlacedLine
    {
        PangoLayoutLine* m_pLine;
        double m_dX;
        double m_dBaseline;
    };
    std::vector<SPlacedLine> lines;
    // The ink of all lines relative to the text's top-left corner, as they are placed.
    bool bInk = false;
    double dInkLeft = 0, dInkTop = 0, dInkRight = 0, dInkBottom = 0;
    {
        const double dScale = PANGO_SCALE;
        PangoLayoutIter* pIter = pango_layout_get_iter(m_pLayout);
        int64_t nLine = 0;
        do
        {
            PangoRectangle lineInk;
            PangoRectangle lineLogical;
            pango_layout_iter_get_line_extents(pIter, &lineInk, &lineLogical);
            const double dBaseline = double(nLine) * m_nLineHeight + m_dLineAscent;
            lines.push_back({pango_layout_iter_get_line_readonly(pIter), lineLogical.x / dScale, dBaseline});
            if (lineInk.width > 0 && lineInk.height > 0)
            {
                const double dShift = dBaseline - pango_layout_iter_get_baseline(pIter) / dScale;
                const double dLeft = lineInk.x / dScale;
                const double dTop = lineInk.y / dScale + dShift;
                const double dRight = (double(lineInk.x) + lineInk.width) / dScale;
                const double dBottom = (double(lineInk.y) + lineInk.height) / dScale + dShift;
                dInkLeft = bInk ? std::min(dInkLeft, dLeft) : dLeft;
                dInkTop = bInk ? std::min(dInkTop, dTop) : dTop;
                dInkRight = bInk ? std::max(dInkRight, dRight) : dRight;
                dInkBottom = bInk ? std::max(dInkBottom, dBottom) : dBottom;
                bInk = true;
            }
            ++nLine;
        } while (pango_layout_iter_next_line(pIter));
        pango_layout_iter_free(pIter);
    }
    cairo_save(m_pCairo);
    if (!(nFlags & REPORT_DT_NOCLIP))
    {
        // The rectangle is the text's logical box (ascent to descent), but accented capitals,
        // brackets, the ring of an A and many scripts' marks may reach above the ascent,
        // descenders and underlines below it, and slanted or emboldened glyphs past the advance:
        // the clip takes in the ink extents of the text where it is drawn, and a quarter of the
        // line's height either side of the rectangle, so no glyph is cut. A pixel of the surface
        // around the ink keeps the antialiased edge.
        double dPixelX = 1;
        double dPixelY = 1;
        GetPixelSize(dPixelX, dPixelY);
        const int32_t nOverhang = size.cy / 4;
        double dLeft = double(rect.left) - nOverhang;
        double dTop = rect.top;
        double dRight = double(rect.right) + nOverhang;
        double dBottom = rect.bottom;
        if (bInk)
        {
            dLeft = std::min(dLeft, x + dInkLeft - dPixelX);
            dTop = std::min(dTop, y + dInkTop - dPixelY);
            dRight = std::max(dRight, x + dInkRight + dPixelX);
            dBottom = std::max(dBottom, y + dInkBottom + dPixelY);
        }
        ClipTo(dLeft, dTop, dRight, dBottom);
    }
    // A text that starts above the top cut shows nothing above it.
    const bool bCut = BeginTopCut(rect);
    SetSourceColor(m_pCairo, m_nTextColor);
    for (const SPlacedLine& line : lines)
    {
        cairo_move_to(m_pCairo, x + line.m_dX, y + line.m_dBaseline);
        Report_ShowLayoutLine(m_pCairo, line.m_pLine);
    }
    if (bCut)
        cairo_restore(m_pCairo);
    cairo_restore(m_pCairo);
}

void CDeviceContext::FillRect(const REPORT_RECT& rect, REPORT_COLORREF color)
{
    if (!m_bDevice || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    const bool bCut = BeginTopCut(rect);
    cairo_save(m_pCairo);
    SetSourceColor(m_pCairo, color);
    double dLeft = rect.left, dTop = rect.top, dRight = rect.right, dBottom = rect.bottom;
    SnapToPixels(dLeft, dTop, dRight, dBottom, false);
    cairo_rectangle(m_pCairo, dLeft, dTop, dRight - dLeft, dBottom - dTop);
    cairo_fill(m_pCairo);
    cairo_restore(m_pCairo);
    if (bCut)
        cairo_restore(m_pCairo);
}

void CDeviceContext::FrameRect(const REPORT_RECT& rect, REPORT_COLORREF color)
{
    if (!m_bDevice || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    const bool bCut = BeginTopCut(rect);
    cairo_save(m_pCairo);
    SetSourceColor(m_pCairo, color);
    // One pixel of the surface wide, inside the rectangle.
    double dPixelX = 1;
    double dPixelY = 1;
    GetPixelSize(dPixelX, dPixelY);
    double dLeft = rect.left, dTop = rect.top, dRight = rect.right, dBottom = rect.bottom;
    SnapToPixels(dLeft, dTop, dRight, dBottom, false);
    dPixelX = std::min(dPixelX, (dRight - dLeft) / 2.0);
    dPixelY = std::min(dPixelY, (dBottom - dTop) / 2.0);
    cairo_rectangle(m_pCairo, dLeft, dTop, dRight - dLeft, dBottom - dTop);
    cairo_rectangle(m_pCairo, dRight - dPixelX, dTop + dPixelY, -(dRight - dLeft - 2 * dPixelX),
                    dBottom - dTop - 2 * dPixelY);
    cairo_set_fill_rule(m_pCairo, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(m_pCairo);
    cairo_restore(m_pCairo);
    if (bCut)
        cairo_restore(m_pCairo);
}

bool CDeviceContext::DrawImageFile(const tstring& path, const REPORT_RECT& rect)
{
    if (!m_bDevice || path.empty())
        return false;
    cairo_surface_t* pImage = m_pImages ? m_pImages->Get(path) : Report_LoadImageFile(path);
    if (pImage == nullptr)
        return false;
    const int nWidth = cairo_image_surface_get_width(pImage);
    const int nHeight = cairo_image_surface_get_height(pImage);
    double dLeft = rect.left, dTop = rect.top, dRight = rect.right, dBottom = rect.bottom;
    SnapToPixels(dLeft, dTop, dRight, dBottom, false);
    // A rectangle that covers no pixel shows nothing (and would scale the context by 0).
    if (nWidth > 0 && nHeight > 0 && dRight > dLeft && dBottom > dTop)
    {
        const bool bCut = BeginTopCut(rect);
        cairo_save(m_pCairo);
        cairo_rectangle(m_pCairo, dLeft, dTop, dRight - dLeft, dBottom - dTop);
        cairo_clip(m_pCairo);
        cairo_translate(m_pCairo, dLeft, dTop);
        cairo_scale(m_pCairo, (dRight - dLeft) / nWidth, (dBottom - dTop) / nHeight);
        cairo_set_source_surface(m_pCairo, pImage, 0, 0);
        cairo_paint(m_pCairo);
        cairo_restore(m_pCairo);
        if (bCut)
            cairo_restore(m_pCairo);
    }
    cairo_surface_destroy(pImage);
    return true;
}

void CDeviceContext::StartPage()
{
}

void CDeviceContext::EndPage()
{
    ++m_nPagesEnded;
    if (m_bDevice && m_bPaged)
        cairo_show_page(m_pCairo);
}
