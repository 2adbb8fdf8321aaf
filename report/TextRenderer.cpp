#include "report/TextRenderer.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

namespace
{

// ---- Emboldened outlines -------------------------------------------------------------------------

// One step of a glyph's path in font space: em 1, y down.
struct SPathStep
{
    enum EKind
    {
        MOVE,
        LINE,
        CURVE
    } m_nKind;
    double m_ad[6];
};

// A font file opened for its outlines. FreeType wants a face, and the library that opened it,
// used by one thread at a time: every use is under g_faceLock.
struct SOutlineFace
{
    FT_Face m_pFace = nullptr;
    cairo_font_face_t* m_pCairoFace = nullptr; // the user font that draws its glyphs emboldened
};

std::mutex g_faceLock;
FT_Library g_pLibrary = nullptr;
// By file and face index; never emptied (see the header).
std::map<std::pair<std::string, int>, SOutlineFace*>* g_pFaces = nullptr;

const cairo_user_data_key_t g_faceKey = {};

// The outline of the glyph emboldened (see the header), as path steps; empty for a glyph
// without outline (a blank) or one FreeType cannot load. dAdvance gets its advance in em.
void LoadEmboldenedGlyph(FT_Face pFace, unsigned long nGlyph, std::vector<SPathStep>& steps, double& dAdvance)
{
    std::lock_guard<std::mutex> lock(g_faceLock);
    const double dEm = pFace->units_per_EM;
    if (dEm <= 0 || FT_Load_Glyph(pFace, static_cast<FT_UInt>(nGlyph),
                                  FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return;
    FT_GlyphSlot pSlot = pFace->glyph;
    dAdvance = double(pSlot->advance.x) / dEm;
    if (pSlot->format != FT_GLYPH_FORMAT_OUTLINE || pSlot->outline.n_points == 0)
        return;
    FT_Outline* pOutline = &pSlot->outline;
    // In 64ths of a font unit, so emboldening rounds nothing a picture could show.
    constexpr int SUB = 64;
    FT_Matrix scale = {SUB * 0x10000L, 0, 0, SUB * 0x10000L};
    FT_Outline_Transform(pOutline, &scale);
    FT_BBox before;
    FT_Outline_Get_BBox(pOutline, &before);
    // FreeType keeps the left and bottom edges where they are and moves the right and top ones.
    FT_Outline_EmboldenXY(pOutline, FT_Pos(std::lround(dEm * SUB * REPORT_EMBOLDEN_ACROSS_EM)),
                          FT_Pos(std::lround(dEm * SUB * REPORT_EMBOLDEN_UP_EM)));
    FT_BBox after;
    FT_Outline_Get_BBox(pOutline, &after);
    // Back to the regular glyph's top, scaled toward the baseline, which stays where it is; a
    // glyph wholly below the baseline keeps its emboldened top, which is still below it.
    double dScaleY = 1;
    if (before.yMax > 0 && after.yMax > before.yMax)
        dScaleY = double(before.yMax) / double(after.yMax);
    const double dX = 1.0 / (dEm * SUB);
    const double dY = -dScaleY / (dEm * SUB);
    struct SDecompose
    {
        std::vector<SPathStep>* m_pSteps;
        double m_dX;
        double m_dY;
        double m_dLastX = 0;
        double m_dLastY = 0;
    } decompose{&steps, dX, dY};
    FT_Outline_Funcs funcs = {};
    funcs.move_to = [](const FT_Vector* p, void* pUser) -> int {
        auto* d = static_cast<SDecompose*>(pUser);
        d->m_dLastX = p->x * d->m_dX;
        d->m_dLastY = p->y * d->m_dY;
        d->m_pSteps->push_back({SPathStep::MOVE, {d->m_dLastX, d->m_dLastY}});
        return 0;
    };
    funcs.line_to = [](const FT_Vector* p, void* pUser) -> int {
        auto* d = static_cast<SDecompose*>(pUser);
        d->m_dLastX = p->x * d->m_dX;
        d->m_dLastY = p->y * d->m_dY;
        d->m_pSteps->push_back({SPathStep::LINE, {d->m_dLastX, d->m_dLastY}});
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* p, void* pUser) -> int {
        // The quadratic as the cubic it is.
        auto* d = static_cast<SDecompose*>(pUser);
        const double cx = c->x * d->m_dX;
        const double cy = c->y * d->m_dY;
        const double x = p->x * d->m_dX;
        const double y = p->y * d->m_dY;
        d->m_pSteps->push_back({SPathStep::CURVE,
                                {d->m_dLastX + 2.0 / 3 * (cx - d->m_dLastX), d->m_dLastY + 2.0 / 3 * (cy - d->m_dLastY),
                                 x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y}});
        d->m_dLastX = x;
        d->m_dLastY = y;
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* p, void* pUser) -> int {
        auto* d = static_cast<SDecompose*>(pUser);
        d->m_dLastX = p->x * d->m_dX;
        d->m_dLastY = p->y * d->m_dY;
        d->m_pSteps->push_back({SPathStep::CURVE,
                                {c1->x * d->m_dX, c1->y * d->m_dY, c2->x * d->m_dX, c2->y * d->m_dY, d->m_dLastX,
                                 d->m_dLastY}});
        return 0;
    };
    if (FT_Outline_Decompose(pOutline, &funcs, &decompose) != 0)
        steps.clear();
}

cairo_status_t InitUserFont(cairo_scaled_font_t* pScaled, cairo_t*, cairo_font_extents_t* pExtents)
{
    auto* pFace = static_cast<SOutlineFace*>(
        cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(pScaled), &g_faceKey));
    if (pFace == nullptr)
        return CAIRO_STATUS_USER_FONT_ERROR;
    std::lock_guard<std::mutex> lock(g_faceLock);
    const double dEm = pFace->m_pFace->units_per_EM;
    pExtents->ascent = pFace->m_pFace->ascender / dEm;
    pExtents->descent = -pFace->m_pFace->descender / dEm;
    pExtents->height = pFace->m_pFace->height / dEm;
    pExtents->max_x_advance = pFace->m_pFace->max_advance_width / dEm;
    pExtents->max_y_advance = 0;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t RenderUserGlyph(cairo_scaled_font_t* pScaled, unsigned long nGlyph, cairo_t* cr,
                               cairo_text_extents_t* pExtents)
{
    auto* pFace = static_cast<SOutlineFace*>(
        cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(pScaled), &g_faceKey));
    if (pFace == nullptr)
        return CAIRO_STATUS_USER_FONT_ERROR;
    std::vector<SPathStep> steps;
    double dAdvance = 0;
    LoadEmboldenedGlyph(pFace->m_pFace, nGlyph, steps, dAdvance);
    pExtents->x_advance = dAdvance;
    // The ink's extents come from what is drawn.
    for (const SPathStep& step : steps)
    {
        const double* d = step.m_ad;
        if (step.m_nKind == SPathStep::MOVE)
            cairo_move_to(cr, d[0], d[1]);
        else if (step.m_nKind == SPathStep::LINE)
            cairo_line_to(cr, d[0], d[1]);
        else
            cairo_curve_to(cr, d[0], d[1], d[2], d[3], d[4], d[5]);
    }
    if (!steps.empty())
        cairo_fill(cr);
    return CAIRO_STATUS_SUCCESS;
}

// The user font drawing the emboldened outlines of the file's face; null when FreeType cannot
// open it as a scalable face (its glyphs are then left to cairo).
cairo_font_face_t* EmboldenedFace(const char* pszFile, int nIndex)
{
    std::lock_guard<std::mutex> lock(g_faceLock);
    if (g_pFaces == nullptr)
    {
        if (FT_Init_FreeType(&g_pLibrary) != 0)
            return nullptr;
        g_pFaces = new std::map<std::pair<std::string, int>, SOutlineFace*>();
    }
    const auto key = std::make_pair(std::string(pszFile), nIndex);
    const auto it = g_pFaces->find(key);
    if (it != g_pFaces->end())
        return it->second != nullptr ? it->second->m_pCairoFace : nullptr;
    SOutlineFace* pFace = nullptr;
    FT_Face pFtFace = nullptr;
    if (FT_New_Face(g_pLibrary, pszFile, nIndex, &pFtFace) == 0)
    {
        if (FT_IS_SCALABLE(pFtFace) && pFtFace->units_per_EM > 0)
        {
            pFace = new SOutlineFace;
            pFace->m_pFace = pFtFace;
            pFace->m_pCairoFace = cairo_user_font_face_create();
            cairo_user_font_face_set_init_func(pFace->m_pCairoFace, InitUserFont);
            cairo_user_font_face_set_render_glyph_func(pFace->m_pCairoFace, RenderUserGlyph);
            cairo_font_face_set_user_data(pFace->m_pCairoFace, &g_faceKey, pFace, nullptr);
        }
        else
        {
            FT_Done_Face(pFtFace);
        }
    }
    // A file that failed is not tried again.
    g_pFaces->emplace(key, pFace);
    return pFace != nullptr ? pFace->m_pCairoFace : nullptr;
}

// The user font for the glyphs of a font fontconfig asks to embolden; null for any other font
// (pango draws it).
cairo_font_face_t* EmboldenedFaceOf(PangoFont* pFont)
{
    if (pFont == nullptr || !PANGO_IS_FC_FONT(pFont))
        return nullptr;
    FcPattern* pPattern = pango_fc_font_get_pattern(PANGO_FC_FONT(pFont));
    FcBool bEmbolden = FcFalse;
    FcChar8* pszFile = nullptr;
    int nIndex = 0;
    if (pPattern == nullptr || FcPatternGetBool(pPattern, FC_EMBOLDEN, 0, &bEmbolden) != FcResultMatch || !bEmbolden ||
        FcPatternGetString(pPattern, FC_FILE, 0, &pszFile) != FcResultMatch)
        return nullptr;
    if (FcPatternGetInteger(pPattern, FC_INDEX, 0, &nIndex) != FcResultMatch)
        nIndex = 0;
    return EmboldenedFace(reinterpret_cast<const char*>(pszFile), nIndex);
}

bool IsDrawnGlyph(const PangoGlyphInfo& info)
{
    return info.glyph != PANGO_GLYPH_EMPTY && !(info.glyph & PANGO_GLYPH_UNKNOWN_FLAG);
}

// Draws the glyphs of an emboldened font with the baseline's left end at (dX, dY): the outline
// glyphs from the user face in pango's scaled font's size and shape, with the text they show
// when there is one (in a PDF); the boxes of unknown characters as pango draws them.
void ShowEmboldenedGlyphs(cairo_t* cr, cairo_font_face_t* pFace, PangoFont* pFont, PangoGlyphString* pGlyphs,
                          const char* pszText, PangoGlyphItem* pItem, double dX, double dY)
{
    cairo_scaled_font_t* pScaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(pFont));
    if (pScaled == nullptr || cairo_scaled_font_status(pScaled) != CAIRO_STATUS_SUCCESS)
    {
        cairo_move_to(cr, dX, dY);
        pango_cairo_show_glyph_string(cr, pFont, pGlyphs);
        return;
    }
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(static_cast<size_t>(pGlyphs->num_glyphs));
    bool bUnknown = false;
    int nPosition = 0;
    for (int i = 0; i < pGlyphs->num_glyphs; ++i)
    {
        const PangoGlyphInfo& info = pGlyphs->glyphs[i];
        if (IsDrawnGlyph(info))
            glyphs.push_back({info.glyph, dX + double(nPosition + info.geometry.x_offset) / PANGO_SCALE,
                              dY + double(info.geometry.y_offset) / PANGO_SCALE});
        bUnknown = bUnknown || (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0;
        nPosition += info.geometry.width;
    }
    // The characters of each cluster with its glyphs, as pango gives them to a PDF.
    std::vector<cairo_text_cluster_t> clusters;
    bool bBackward = false;
    const char* pszRun = nullptr;
    int nRunBytes = 0;
    if (pszText != nullptr && pItem != nullptr)
    {
        bBackward = (pItem->item->analysis.level & 1) != 0;
        pszRun = pszText + pItem->item->offset;
        nRunBytes = pItem->item->length;
        PangoGlyphItemIter iter;
        int nGlyphs = 0;
        int nBytes = 0;
        if (pango_glyph_item_iter_init_start(&iter, pItem, pszText))
            do
            {
                int nClusterGlyphs = 0;
                const int nFirst = std::min(iter.start_glyph, iter.end_glyph + 1);
                const int nEnd = std::max(iter.start_glyph + 1, iter.end_glyph);
                for (int i = nFirst; i < nEnd; ++i)
                    nClusterGlyphs += IsDrawnGlyph(pGlyphs->glyphs[i]) ? 1 : 0;
                const int nClusterBytes = iter.end_index - iter.start_index;
                clusters.push_back({nClusterBytes, nClusterGlyphs});
                nGlyphs += nClusterGlyphs;
                nBytes += nClusterBytes;
            } while (pango_glyph_item_iter_next_cluster(&iter));
        // Clusters that do not add up would put the cairo context in error: glyphs alone then.
        if (nGlyphs != int(glyphs.size()) || nBytes != nRunBytes)
            clusters.clear();
    }
    cairo_matrix_t fontMatrix;
    cairo_scaled_font_get_font_matrix(pScaled, &fontMatrix);
    cairo_font_options_t* pOptions = cairo_font_options_create();
    cairo_scaled_font_get_font_options(pScaled, pOptions);
    cairo_save(cr);
    cairo_set_font_face(cr, pFace);
    cairo_set_font_matrix(cr, &fontMatrix);
    cairo_set_font_options(cr, pOptions);
    if (!clusters.empty())
        cairo_show_text_glyphs(cr, pszRun, nRunBytes, glyphs.data(), int(glyphs.size()), clusters.data(),
                               int(clusters.size()), bBackward ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : cairo_text_cluster_flags_t(0));
    else if (!glyphs.empty())
        cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    cairo_restore(cr);
    cairo_font_options_destroy(pOptions);
    if (bUnknown)
    {
        // Only the boxes, where pango puts them.
        PangoGlyphString* pBoxes = pango_glyph_string_copy(pGlyphs);
        for (int i = 0; i < pBoxes->num_glyphs; ++i)
            if (!(pBoxes->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG))
                pBoxes->glyphs[i].glyph = PANGO_GLYPH_EMPTY;
        cairo_move_to(cr, dX, dY);
        pango_cairo_show_glyph_string(cr, pFont, pBoxes);
        pango_glyph_string_free(pBoxes);
    }
}

// ---- The renderer --------------------------------------------------------------------------------

// A pango renderer onto a cairo context: pango's base renderer walks the runs of a line and
// places underlines and strikethroughs; each run's glyphs go to pango's cairo drawing, or to
// the emboldened outlines.
struct TarvoReportRenderer
{
    PangoRenderer m_parent;
    cairo_t* m_pCairo;
    double m_dX; // the line's origin in cr's user space
    double m_dY;
};

struct TarvoReportRendererClass
{
    PangoRendererClass m_parentClass;
};

G_DEFINE_TYPE(TarvoReportRenderer, tarvo_report_renderer, PANGO_TYPE_RENDERER)

TarvoReportRenderer* AsReport(PangoRenderer* pRenderer)
{
    return reinterpret_cast<TarvoReportRenderer*>(pRenderer);
}

void DrawGlyphs(PangoRenderer* pRenderer, PangoFont* pFont, PangoGlyphString* pGlyphs, int x, int y)
{
    TarvoReportRenderer* p = AsReport(pRenderer);
    const double dX = p->m_dX + double(x) / PANGO_SCALE;
    const double dY = p->m_dY + double(y) / PANGO_SCALE;
    if (cairo_font_face_t* pFace = EmboldenedFaceOf(pFont))
    {
        ShowEmboldenedGlyphs(p->m_pCairo, pFace, pFont, pGlyphs, nullptr, nullptr, dX, dY);
        return;
    }
    cairo_move_to(p->m_pCairo, dX, dY);
    pango_cairo_show_glyph_string(p->m_pCairo, pFont, pGlyphs);
}

void DrawGlyphItem(PangoRenderer* pRenderer, const char* pszText, PangoGlyphItem* pItem, int x, int y)
{
    TarvoReportRenderer* p = AsReport(pRenderer);
    const double dX = p->m_dX + double(x) / PANGO_SCALE;
    const double dY = p->m_dY + double(y) / PANGO_SCALE;
    PangoFont* pFont = pItem->item->analysis.font;
    if (cairo_font_face_t* pFace = EmboldenedFaceOf(pFont))
    {
        ShowEmboldenedGlyphs(p->m_pCairo, pFace, pFont, pItem->glyphs, pszText, pItem, dX, dY);
        return;
    }
    cairo_move_to(p->m_pCairo, dX, dY);
    if (pszText != nullptr)
        pango_cairo_show_glyph_item(p->m_pCairo, pszText, pItem);
    else
        pango_cairo_show_glyph_string(p->m_pCairo, pFont, pItem->glyphs);
}

void DrawRectangle(PangoRenderer* pRenderer, PangoRenderPart, int x, int y, int nWidth, int nHeight)
{
    TarvoReportRenderer* p = AsReport(pRenderer);
    cairo_rectangle(p->m_pCairo, p->m_dX + double(x) / PANGO_SCALE, p->m_dY + double(y) / PANGO_SCALE,
                    double(nWidth) / PANGO_SCALE, double(nHeight) / PANGO_SCALE);
    cairo_fill(p->m_pCairo);
}

void DrawTrapezoid(PangoRenderer* pRenderer, PangoRenderPart, double y1, double x11, double x21, double y2,
                   double x12, double x22)
{
    TarvoReportRenderer* p = AsReport(pRenderer);
    cairo_t* cr = p->m_pCairo;
    cairo_move_to(cr, p->m_dX + x11, p->m_dY + y1);
    cairo_line_to(cr, p->m_dX + x21, p->m_dY + y1);
    cairo_line_to(cr, p->m_dX + x22, p->m_dY + y2);
    cairo_line_to(cr, p->m_dX + x12, p->m_dY + y2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void tarvo_report_renderer_init(TarvoReportRenderer*)
{
}

void tarvo_report_renderer_class_init(TarvoReportRendererClass* pClass)
{
    PangoRendererClass* pRendererClass = &pClass->m_parentClass;
    pRendererClass->draw_glyphs = DrawGlyphs;
    pRendererClass->draw_glyph_item = DrawGlyphItem;
    pRendererClass->draw_rectangle = DrawRectangle;
    pRendererClass->draw_trapezoid = DrawTrapezoid;
}

} // namespace

void Report_ShowLayoutLine(cairo_t* cr, PangoLayoutLine* pLine)
{
    auto* pRenderer = static_cast<TarvoReportRenderer*>(g_object_new(tarvo_report_renderer_get_type(), nullptr));
    pRenderer->m_pCairo = cr;
    cairo_get_current_point(cr, &pRenderer->m_dX, &pRenderer->m_dY);
    cairo_save(cr);
    pango_renderer_draw_layout_line(&pRenderer->m_parent, pLine, 0, 0);
    cairo_restore(cr);
    g_object_unref(pRenderer);
}
