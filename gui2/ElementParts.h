#pragma once
// The three visual parts an element may carry: a background fill, a picture and a text. Each
// part belongs to exactly one element (its owner, not owned) and is deleted with it. Parts are
// made on first need through the element. A background copy shares its colour pattern by
// reference; an image part borrows its picture from the image store; a text part owns its
// realised font and caches its measurement and its laid-out text until its text, font or case
// changes.
// User-interface thread only.

#include <cairo.h>

#include <cstdint>

#include "core/TString.h"
#include "gui2/Resources.h"
#include "gui2/TextDraw.h"
#include "report/PangoTypes.h"

namespace GUI2
{

class CElement;
class CUpdateRegion;

// Fill modes of the image part.
enum : int32_t
{
    GUI2_IMAGEFILL_NOTSET = 0,
    GUI2_IMAGEFILL_NONE = 1,
    GUI2_IMAGEFILL_FULL = 2,
    GUI2_IMAGEFILL_TILE = 3,
    GUI2_IMAGEFILL_KEEPASPECT = 4,
    GUI2_IMAGEFILL_WIDTH = 5,
    GUI2_IMAGEFILL_HEIGHT = 6,
};

// Text case of the text part.
enum : int32_t
{
    GUI2_TEXTCASE_INHERIT = 0,
    GUI2_TEXTCASE_ASIS = 1,
    GUI2_TEXTCASE_UPPER = 2,
    GUI2_TEXTCASE_LOWER = 3,
};

// "Take it from an ancestor" for colours, and "none" for the shadow colour.
inline constexpr uint32_t GUI2_COLOR_UNSET = 0xFFFFFFFFu;

class CBackgroundPart
{
public:
    // Opaque black until a colour is set.
    explicit CBackgroundPart(CElement* pOwner);
    // Shares the other part's pattern.
    CBackgroundPart(CElement* pOwner, const CBackgroundPart& other);
    ~CBackgroundPart();
    CBackgroundPart(const CBackgroundPart&) = delete;
    CBackgroundPart& operator=(const CBackgroundPart&) = delete;

    // COLORREF (0x00bbggrr) and opacity in percent (clamped to 0..100).
    void SetColor(uint32_t crColor, int nOpacityPercent = 100);
    cairo_pattern_t* GetPattern() const { return m_pPattern; }
    // Fills the owner's rectangle where it meets the update rectangles.
    void Paint(cairo_t* pCr, const CUpdateRegion& region) const;

private:
    CElement* m_pOwner;
    cairo_pattern_t* m_pPattern;
};

class CImagePart
{
public:
    explicit CImagePart(CElement* pOwner) : m_pOwner(pOwner) {}
    // Field by field, for another owner.
    CImagePart(CElement* pOwner, const CImagePart& other);
    CImagePart(const CImagePart&) = delete;
    CImagePart& operator=(const CImagePart&) = delete;

    // Sets the picture (null: none) and, for a picture, width and height to its own size.
    void SetImage(CResources::Image* pImage);
    CResources::Image* GetImage() const { return m_pImage; }

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nOffsetX = 0;
    int32_t m_nOffsetY = 0;
    int32_t m_nFill = GUI2_IMAGEFILL_NOTSET;
    int32_t m_nHAlign = 0;
    int32_t m_nVAlign = 0;

    // Paints the picture in the owner's rectangle: tiled (through a repeating pattern, so a
    // tile size of 0 draws nothing) or once, unscaled, placed by the alignment.
    void Paint(cairo_t* pCr, const CUpdateRegion& region) const;

private:
    CElement* m_pOwner;
    CResources::Image* m_pImage = nullptr;
};

class CTextPart
{
public:
    explicit CTextPart(CElement* pOwner) : m_pOwner(pOwner) {}
    // Copies the settings and the text, not the realised font or the measurement.
    CTextPart(CElement* pOwner, const CTextPart& other);
    ~CTextPart();
    CTextPart(const CTextPart&) = delete;
    CTextPart& operator=(const CTextPart&) = delete;

    const tstring& GetText() const { return m_sText; }
    // Stores the text converted to the resolved case (once the font is realised); clears the
    // measurement.
    void SetText(const tstring& sText);

    // Each setter clears the realised flag, so the next paint or measurement takes the new value.
    void SetWeight(int32_t n);
    void SetSize(int32_t nPoints);
    void SetFace(const tstring& s);
    void SetHAlign(int32_t n);
    void SetVAlign(int32_t n);
    void SetTextCase(int32_t n);
    void SetColor(uint32_t cr);
    void SetShadowColor(uint32_t cr);

    int32_t GetWeight() const { return m_nWeight; }
    int32_t GetSize() const { return m_nSize; }
    const tstring& GetFace() const { return m_sFace; }
    int32_t GetHAlign() const { return m_nHAlign; }
    int32_t GetVAlign() const { return m_nVAlign; }
    int32_t GetTextCase() const { return m_nTextCase; }
    uint32_t GetColor() const { return m_crColor; }
    uint32_t GetShadowColor() const { return m_crShadow; }
    // Wrapped text (text valign unset or center) is drawn at its own size, cut to at most n whole
    // lines with an ellipsis; 0 (the default; below 0 counts as 0) shrinks it to fit instead.
    // Not inherited; copied with the part.
    void SetMaxLines(int32_t n);
    int32_t GetMaxLines() const { return m_nMaxLines; }

    // Inherits unset values from the ancestors' text parts and makes the font when it is not
    // realised yet. Sizes that stay unset (or are 0 or below) use GUI2_DEFAULT_FONT_POINTS.
    void Realise();
    bool IsRealised() const { return m_bRealised; }
    const PangoFontDescription* GetFont() const { return m_pFont; }
    uint32_t GetResolvedColor() const { return m_crResolved; }
    int32_t GetResolvedTextCase() const { return m_nResolvedCase; }

    // The text's extent without word wrapping (0 x 0 for an empty text); cached per width limit
    // (nLimit <= 0: none).
    void Measure(cairo_t* pMeasure, int nLimit, int& nWidth, int& nHeight);
    // Draws the text in the owner's rectangle: shrink to fit (or the line limit), the part's own
    // alignment, an optional 1-pixel shadow pass.
    void Paint(cairo_t* pCr, const CUpdateRegion& region);
    // The text as the last paint laid it out (empty before one).
    const CPreparedText& GetPainted() const { return m_prepared; }

    // The case conversion applied to stored text.
    static tstring ApplyCase(const tstring& s, int32_t nCase);

private:
    CElement* m_pOwner;
    tstring m_sText;
    int32_t m_nWeight = -1;
    int32_t m_nSize = -1;
    tstring m_sFace;
    int32_t m_nHAlign = 0;
    int32_t m_nVAlign = 0;
    int32_t m_nTextCase = GUI2_TEXTCASE_INHERIT;
    uint32_t m_crColor = GUI2_COLOR_UNSET;
    uint32_t m_crShadow = GUI2_COLOR_UNSET;
    int32_t m_nMaxLines = 0;
    PangoFontDescription* m_pFont = nullptr;
    uint32_t m_crResolved = 0;
    int32_t m_nResolvedCase = GUI2_TEXTCASE_ASIS;
    bool m_bRealised = false;
    bool m_bMeasured = false;
    int m_nMeasuredWidth = 0;
    int m_nMeasuredHeight = 0;
    int m_nMeasuredLimit = 0;
    // The text laid out for the last box it was painted in; kept until text, font or box change.
    CPreparedText m_prepared;
    bool m_bPrepared = false;
    int m_nPreparedWidth = 0;
    int m_nPreparedHeight = 0;
    uint32_t m_nPreparedFlags = 0;
};

} // namespace GUI2
