/*
 * Paints an element's background fill, picture and text with cairo, each limited to the owner's
 * rectangle and to the update region. Every Paint saves the cairo state, clips to the owner's
 * rectangle cut by the region's bounds, adds one path rectangle per update rectangle inside a
 * limit, fills and restores, so nothing outside the dirty area changes. The text part resolves
 * unset font settings from ancestor text parts in Realise. It then caches one measurement per
 * width limit and one layout per box and flag set. Setters clear those flags so the next Measure
 * or Paint rebuilds what changed.
 */
#include "gui2/ElementParts.h"

#include <glib.h>
#include <pango/pango.h>

#include <algorithm>

#include "gui2/Element.h"
#include "gui2/TextDraw.h"
#include "gui2/UpdateRegion.h"

namespace GUI2
{

namespace
{

// Update rectangles that miss rcLimit add nothing, so a following fill covers only the region
// inside the limit; an update rectangle (0,0,50,50) with limit (20,20,100,100) adds a 30 by 30
// rectangle at 20,20.
void AddUpdateRects(cairo_t* pCr, const CUpdateRegion& region, const RECT& rcLimit)
{
    for (int i = 0; i < region.GetRectCount(); ++i)
    {
        RECT r;
        if (IntersectRect(r, region.GetRect(i), rcLimit))
            cairo_rectangle(pCr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}

// The clip lasts until the caller's cairo_restore, which is why every caller brackets it with
// cairo_save.
void ClipTo(cairo_t* pCr, const RECT& rc)
{
    cairo_rectangle(pCr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    cairo_clip(pCr);
}

} // namespace

// ---- Background ----

CBackgroundPart::CBackgroundPart(CElement* pOwner)
    : m_pOwner(pOwner), m_pPattern(cairo_pattern_create_rgba(0, 0, 0, 1))
{
}

// Both parts hold a reference to one pattern and each destructor drops its own, so the pattern
// lives until the last sharer goes.
CBackgroundPart::CBackgroundPart(CElement* pOwner, const CBackgroundPart& other)
    : m_pOwner(pOwner), m_pPattern(cairo_pattern_reference(other.m_pPattern))
{
}

CBackgroundPart::~CBackgroundPart() { cairo_pattern_destroy(m_pPattern); }

// The low byte is red: 0x0000FF00 gives pure green, and an opacity of 150 clamps to 100, alpha
// 1.0. A new pattern replaces the old one rather than being edited, so a part that shares the old
// pattern keeps the old colour.
void CBackgroundPart::SetColor(uint32_t crColor, int nOpacityPercent)
{
    nOpacityPercent = std::clamp(nOpacityPercent, 0, 100);
    cairo_pattern_t* pNew = cairo_pattern_create_rgba((crColor & 0xFF) / 255.0, ((crColor >> 8) & 0xFF) / 255.0,
                                                      ((crColor >> 16) & 0xFF) / 255.0, nOpacityPercent * 0.01);
    cairo_pattern_destroy(m_pPattern);
    m_pPattern = pNew;
}

// The early Intersects test skips the cairo work for an element no update rectangle touches.
void CBackgroundPart::Paint(cairo_t* pCr, const CUpdateRegion& region) const
{
    const RECT rc = m_pOwner->GetRect();
    if (!region.Intersects(rc))
        return;
    RECT rcClip;
    if (!IntersectRect(rcClip, rc, region.GetBounds()))
        return;
    cairo_save(pCr);
    ClipTo(pCr, rcClip);
    cairo_set_source(pCr, m_pPattern);
    AddUpdateRects(pCr, region, rc);
    cairo_fill(pCr);
    cairo_restore(pCr);
}

// ---- Image ----

CImagePart::CImagePart(CElement* pOwner, const CImagePart& other)
    : m_nWidth(other.m_nWidth), m_nHeight(other.m_nHeight), m_nOffsetX(other.m_nOffsetX),
      m_nOffsetY(other.m_nOffsetY), m_nFill(other.m_nFill), m_nHAlign(other.m_nHAlign), m_nVAlign(other.m_nVAlign),
      m_pOwner(pOwner), m_pImage(other.m_pImage)
{
}

void CImagePart::SetImage(CResources::Image* pImage)
{
    m_pImage = pImage;
    if (pImage)
        CResources::GetImageSize(pImage, m_nWidth, m_nHeight);
}

// With rc from 10 to 110 and a 40-pixel-wide picture, left alignment puts the box at 10, right at
// 70, and any other value centres it at 10 + 50 - 20 = 40; the vertical placement works the same
// way.
void CImagePart::Paint(cairo_t* pCr, const CUpdateRegion& region) const
{
    if (!m_pImage)
        return;
    cairo_surface_t* pSurface = m_pImage->GetSurface();
    const RECT rc = m_pOwner->GetRect();
    const int nElementWidth = rc.right - rc.left;
    const int nElementHeight = rc.bottom - rc.top;
    RECT box;
    if (m_nHAlign == GUI2_HALIGN_LEFT)
        box.left = rc.left;
    else if (m_nHAlign == GUI2_HALIGN_RIGHT)
        box.left = rc.right - m_nWidth;
    else
        box.left = rc.left + nElementWidth / 2 - m_nWidth / 2;
    if (m_nVAlign == GUI2_VALIGN_TOP)
        box.top = rc.top;
    else if (m_nVAlign == GUI2_VALIGN_BOTTOM)
        box.top = rc.bottom - m_nHeight;
    else
        box.top = rc.top + nElementHeight / 2 - m_nHeight / 2;
    box.right = box.left + m_nWidth;
    box.bottom = box.top + m_nHeight;

    // The pattern matrix moves the tile origin to the box's corner, and the repeat then covers the
    // whole owner rectangle in both directions, not only the box.
    if (m_nFill == GUI2_IMAGEFILL_TILE)
    {
        // A repeating pattern instead of a loop over tiles: no tile size can make it spin.
        if (m_nWidth <= 0 || m_nHeight <= 0 || !region.Intersects(rc))
            return;
        RECT rcClip;
        if (!IntersectRect(rcClip, rc, region.GetBounds()))
            return;
        int nImageWidth = 0, nImageHeight = 0;
        CResources::GetImageSize(m_pImage, nImageWidth, nImageHeight);
        cairo_surface_t* pTile = pSurface;
        // A part size that differs from the picture's own size gets a fresh m_nWidth by m_nHeight
        // surface with the picture drawn at 0,0, cropped when smaller and transparent beyond it
        // when larger.
        if (nImageWidth != m_nWidth || nImageHeight != m_nHeight)
        {
            // The tile is the part's box: the picture cropped to it, or with a transparent gap.
            pTile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_nWidth, m_nHeight);
            cairo_t* pTileCr = cairo_create(pTile);
            cairo_set_source_surface(pTileCr, pSurface, 0, 0);
            cairo_paint(pTileCr);
            cairo_destroy(pTileCr);
        }
        else
        {
            // Taking a reference here balances the cairo_surface_destroy at the end, which would
            // otherwise release the picture's own surface.
            cairo_surface_reference(pTile);
        }
        cairo_pattern_t* pPattern = cairo_pattern_create_for_surface(pTile);
        cairo_pattern_set_extend(pPattern, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t matrix;
        cairo_matrix_init_translate(&matrix, -box.left, -box.top);
        cairo_pattern_set_matrix(pPattern, &matrix);
        cairo_save(pCr);
        ClipTo(pCr, rcClip);
        cairo_set_source(pCr, pPattern);
        AddUpdateRects(pCr, region, rc);
        cairo_fill(pCr);
        cairo_restore(pCr);
        cairo_pattern_destroy(pPattern);
        cairo_surface_destroy(pTile);
        return;
    }

    // Every other fill value takes this path: the picture drawn once, unscaled, with the clip cut
    // to box, owner rectangle and region bounds in turn, so parts of the box outside the element
    // stay unpainted.
    RECT rcClip;
    if (!region.Intersects(box) || !IntersectRect(rcClip, box, rc) || !IntersectRect(rcClip, rcClip, region.GetBounds()))
        return;
    cairo_save(pCr);
    ClipTo(pCr, rcClip);
    // Placing the surface at the box corner maps device pixel box.left to picture column 0.
    cairo_set_source_surface(pCr, pSurface, box.left, box.top);
    AddUpdateRects(pCr, region, rcClip);
    cairo_fill(pCr);
    cairo_restore(pCr);
}

// ---- Text ----

CTextPart::CTextPart(CElement* pOwner, const CTextPart& other)
    : m_pOwner(pOwner), m_sText(other.m_sText), m_nWeight(other.m_nWeight), m_nSize(other.m_nSize),
      m_sFace(other.m_sFace), m_nHAlign(other.m_nHAlign), m_nVAlign(other.m_nVAlign), m_nTextCase(other.m_nTextCase),
      m_crColor(other.m_crColor), m_crShadow(other.m_crShadow), m_nMaxLines(other.m_nMaxLines)
{
}

// The font exists only after the first Realise, hence the null test.
CTextPart::~CTextPart()
{
    if (m_pFont)
        pango_font_description_free(m_pFont);
}

// Once realised, the text is converted here because Realise converts only when it runs; before
// that the raw text is stored and Realise converts it. The realised flag stays set, so the font is
// kept.
void CTextPart::SetText(const tstring& sText)
{
    m_sText = m_bRealised ? ApplyCase(sText, m_nResolvedCase) : sText;
    m_bMeasured = false;
    m_bPrepared = false;
}

// Only the layout is dropped: Measure does not use the line limit, so its cached size stays valid.
void CTextPart::SetMaxLines(int32_t n)
{
    n = std::max(n, 0);
    if (n == m_nMaxLines)
        return;
    m_nMaxLines = n;
    m_bPrepared = false;
}

// Setters do not compare with the old value, so storing an unchanged value still forces a new
// Realise, measurement and layout.
#define GUI2_TEXTPART_SETTER(name, member, type)                                                                     \
    void CTextPart::name(type v)                                                                                     \
    {                                                                                                                \
        member = v;                                                                                                  \
        m_bRealised = false;                                                                                         \
        m_bMeasured = false;                                                                                         \
        m_bPrepared = false;                                                                                         \
    }
GUI2_TEXTPART_SETTER(SetWeight, m_nWeight, int32_t)
GUI2_TEXTPART_SETTER(SetSize, m_nSize, int32_t)
GUI2_TEXTPART_SETTER(SetFace, m_sFace, const tstring&)
GUI2_TEXTPART_SETTER(SetHAlign, m_nHAlign, int32_t)
GUI2_TEXTPART_SETTER(SetVAlign, m_nVAlign, int32_t)
GUI2_TEXTPART_SETTER(SetTextCase, m_nTextCase, int32_t)
GUI2_TEXTPART_SETTER(SetColor, m_crColor, uint32_t)
GUI2_TEXTPART_SETTER(SetShadowColor, m_crShadow, uint32_t)
#undef GUI2_TEXTPART_SETTER

tstring CTextPart::ApplyCase(const tstring& s, int32_t nCase)
{
    // Values other than upper and lower, including inherit and as-is, return the text unchanged.
    // Conversion runs on the whole UTF-8 string through GLib's Unicode case mapping, and the GLib
    // buffer is copied into a tstring before g_free.
    if (s.IsEmpty() || (nCase != GUI2_TEXTCASE_UPPER && nCase != GUI2_TEXTCASE_LOWER))
        return s;
    const std::string utf8 = s.ToUTF8();
    gchar* pConverted = nCase == GUI2_TEXTCASE_UPPER ? g_utf8_strup(utf8.data(), static_cast<gssize>(utf8.size()))
                                                     : g_utf8_strdown(utf8.data(), static_cast<gssize>(utf8.size()));
    tstring result(pConverted);
    g_free(pConverted);
    return result;
}

// Ancestors are walked nearest first, and a value once taken is no longer unset, so the nearest
// ancestor that sets it wins. With own size 0, parent size -1 and grandparent 12, the size becomes
// 12. Ancestors' raw settings are read, not their resolved ones, which is enough because the walk
// covers the whole chain.
void CTextPart::Realise()
{
    if (m_bRealised)
        return;
    int32_t nWeight = m_nWeight;
    int32_t nSize = m_nSize > 0 ? m_nSize : -1;
    tstring sFace = m_sFace;
    int32_t nCase = m_nTextCase;
    uint32_t crColor = m_crColor;
    for (CElement* p = m_pOwner->GetParent(); p; p = p->GetParent())
    {
        const CTextPart* pPart = p->GetTextPart(false);
        if (!pPart)
            continue;
        if (nWeight < 0 && pPart->m_nWeight >= 0)
            nWeight = pPart->m_nWeight;
        if (nSize <= 0 && pPart->m_nSize > 0)
            nSize = pPart->m_nSize;
        if (sFace.IsEmpty() && !pPart->m_sFace.IsEmpty())
            sFace = pPart->m_sFace;
        if (nCase == GUI2_TEXTCASE_INHERIT && pPart->m_nTextCase != GUI2_TEXTCASE_INHERIT)
            nCase = pPart->m_nTextCase;
        if (crColor == GUI2_COLOR_UNSET && pPart->m_crColor != GUI2_COLOR_UNSET)
            crColor = pPart->m_crColor;
    }
    // Values still unset after the walk get fixed defaults: colour 0, which is black as a
    // COLORREF, as-is case, and weight 400.
    m_crResolved = crColor == GUI2_COLOR_UNSET ? 0 : crColor;
    m_nResolvedCase = nCase == GUI2_TEXTCASE_INHERIT ? GUI2_TEXTCASE_ASIS : nCase;
    // Realise runs again after every setter, so the previous font is freed before the new one
    // replaces it.
    if (m_pFont)
        pango_font_description_free(m_pFont);
    m_pFont = CreateFont(sFace, nWeight < 0 ? 400 : nWeight, PointsToPixels(nSize));
    m_sText = ApplyCase(m_sText, m_nResolvedCase);
    m_bRealised = true;
    m_bMeasured = false;
    m_bPrepared = false;
}

// An empty text or a null context yields 0 by 0 without realising the font. A limit of 0 or below
// measures against a 1000000-pixel width; since the rectangle starts at 0,0, its right and bottom
// after DT_CALCRECT are the width and height.
void CTextPart::Measure(cairo_t* pMeasure, int nLimit, int& nWidth, int& nHeight)
{
    nWidth = nHeight = 0;
    if (m_sText.IsEmpty() || !pMeasure)
        return;
    Realise();
    // The cache is keyed only by the limit; SetText, the setters and Realise clear m_bMeasured for
    // everything else.
    if (m_bMeasured && m_nMeasuredLimit == nLimit)
    {
        nWidth = m_nMeasuredWidth;
        nHeight = m_nMeasuredHeight;
        return;
    }
    RECT rc{0, 0, nLimit > 0 ? nLimit : 1000000, 0};
    DrawTextPlain(pMeasure, m_pFont, m_sText.c_str(), m_sText.GetLength(), &rc, DT_CALCRECT | DT_NOPREFIX);
    m_nMeasuredWidth = rc.right;
    m_nMeasuredHeight = rc.bottom;
    m_nMeasuredLimit = nLimit;
    m_bMeasured = true;
    nWidth = m_nMeasuredWidth;
    nHeight = m_nMeasuredHeight;
}

// The text is drawn into the owner's text rectangle, clipped only to the region's bounds rather
// than to each update rectangle.
void CTextPart::Paint(cairo_t* pCr, const CUpdateRegion& region)
{
    if (m_sText.IsEmpty())
        return;
    Realise();
    const RECT rc = m_pOwner->GetTextRect();
    RECT rcClip;
    if (!IntersectRect(rcClip, rc, region.GetBounds()))
        return;
    uint32_t nFlags = GUI2_DT_SHRINK;
    if (m_nHAlign == GUI2_HALIGN_CENTER)
        nFlags |= DT_CENTER;
    else if (m_nHAlign == GUI2_HALIGN_RIGHT)
        nFlags |= DT_RIGHT;
    // Top placement adds no flags; bottom placement is single-line only when the text has no CR or
    // LF; every other value, centre included, takes the fitted wrapping path.
    if (m_nVAlign == GUI2_VALIGN_TOP)
    {
        // One pass, no word wrap: lines break only where the text breaks them.
    }
    else if (m_nVAlign == GUI2_VALIGN_BOTTOM)
    {
        // Bottom placement is a single-line matter; a text with line breaks starts at the top.
        if (m_sText.find_first_of(u"\r\n") == std::u16string::npos)
            nFlags |= DT_SINGLELINE | DT_BOTTOM;
    }
    else
    {
        nFlags |= GUI2_DT_FITTED;
    }
    const int nWidth = rc.right - rc.left;
    const int nHeight = rc.bottom - rc.top;
    // Position is not part of the key because Draw takes the origin, so a moved box of the same
    // size reuses its layout.
    if (!m_bPrepared || m_nPreparedWidth != nWidth || m_nPreparedHeight != nHeight || m_nPreparedFlags != nFlags)
    {
        // A line limit applies to wrapped text only: a one-pass text has its own lines.
        m_prepared.Prepare(m_pFont, m_sText.c_str(), m_sText.GetLength(), nWidth, nHeight, nFlags,
                           (nFlags & GUI2_DT_FITTED) ? m_nMaxLines : 0);
        m_bPrepared = true;
        m_nPreparedWidth = nWidth;
        m_nPreparedHeight = nHeight;
        m_nPreparedFlags = nFlags;
    }
    cairo_save(pCr);
    ClipTo(pCr, rcClip);
    // The shadow colour is used as stored, never inherited, and it is drawn first, one pixel right
    // and down, so the main pass covers all but its edge.
    if (m_crShadow != GUI2_COLOR_UNSET)
    {
        SetSourceColor(pCr, m_crShadow);
        m_prepared.Draw(pCr, rc.left + 1, rc.top + 1);
    }
    SetSourceColor(pCr, m_crResolved);
    m_prepared.Draw(pCr, rc.left, rc.top);
    cairo_restore(pCr);
}

} // namespace GUI2
