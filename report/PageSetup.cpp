/*
 * Reads a report's page setup from element attributes and derives the page geometry from it.
 * ReadAttributes fills the members and leaves each one as it is when its attribute is absent. The
 * geometry methods only ever use clamped copies, so the stored values stay as written while every
 * size handed out lies within the paper and margin limits. GetPrintableRect builds on
 * GetPaperRect, which takes the resolution from the device context and passes it to GetPaperPixels
 * for the landscape swap; GetPaperPoints applies the same swap in points.
 */
#include "report/PageSetup.h"

#include <algorithm>

#include "xml/TagAttributes.h"

namespace
{

// The devices' reader: a present value that is no number stores 0.
void ReadNumber(const XML_CTagAttributes& attributes, const char16_t* pszName, int32_t& n)
{
    int32_t value = 0;
    const char16_t* pszValue = nullptr;
    // An absent attribute returns before n is touched, so a missing attribute never resets a
    // member to 0.
    if (!attributes.Lookup(pszName, pszValue))
        return;
    attributes.GetInt(pszName, value);
    n = value;
}

int32_t ClampPaper(int32_t n)
{
    // Example: a paper side of 50 is used as 100 and one of 20000 as 10000; the member itself
    // keeps its value.
    return std::clamp(n, REPORT_MIN_PAPER, REPORT_MAX_PAPER);
}

int32_t ClampMargin(int32_t n)
{
    // Negative margins are used as 0, and no single margin is wider than the largest paper.
    return std::clamp(n, 0, REPORT_MAX_PAPER);
}

} // namespace

void Report_CPageSetup::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetBool(u"landscape", m_bLandscape);
    attributes.GetBool(u"fit", m_bFit);
    ReadNumber(attributes, u"fitpagesh", m_nFitPagesH);
    ReadNumber(attributes, u"fitpagesv", m_nFitPagesV);
    const char16_t* pszScale = nullptr;
    // The scales change only when "scale" is present, and then both take the same value, so a
    // report without it keeps 100 for both.
    if (attributes.Lookup(u"scale", pszScale))
    {
        ReadNumber(attributes, u"scale", m_nScaleH);
        m_nScaleV = m_nScaleH;
    }
    // Paper sides go through Report_ReadPositive so that a present 0 or an unparsable text falls
    // back to A4's side instead of being clamped to the smallest paper.
    Report_ReadPositive(attributes, u"paperlength", REPORT_DEFAULT_PAPER_LENGTH, m_nPaperLength);
    Report_ReadPositive(attributes, u"paperwidth", REPORT_DEFAULT_PAPER_WIDTH, m_nPaperWidth);
    ReadNumber(attributes, u"printquality", m_nPrintQuality);
    ReadNumber(attributes, u"margintop", m_nMarginTop);
    ReadNumber(attributes, u"marginleft", m_nMarginLeft);
    ReadNumber(attributes, u"marginright", m_nMarginRight);
    ReadNumber(attributes, u"marginbottom", m_nMarginBottom);
    attributes.GetBool(u"gridlines", m_bGridLines);
    attributes.GetBool(u"color", m_bColor);
}

bool Report_CPageSetup::operator==(const Report_CPageSetup& other) const
{
    return m_bLandscape == other.m_bLandscape && m_bFit == other.m_bFit && m_nFitPagesV == other.m_nFitPagesV &&
           m_nFitPagesH == other.m_nFitPagesH && m_nScaleH == other.m_nScaleH && m_nScaleV == other.m_nScaleV &&
           m_nPaperLength == other.m_nPaperLength && m_nPaperWidth == other.m_nPaperWidth &&
           m_nPrintQuality == other.m_nPrintQuality && m_nMarginTop == other.m_nMarginTop &&
           m_nMarginLeft == other.m_nMarginLeft && m_nMarginRight == other.m_nMarginRight &&
           m_nMarginBottom == other.m_nMarginBottom && m_bGridLines == other.m_bGridLines && m_bColor == other.m_bColor;
}

int32_t Report_CPageSetup::GetUsedPaperLength() const
{
    return ClampPaper(m_nPaperLength);
}

int32_t Report_CPageSetup::GetUsedPaperWidth() const
{
    return ClampPaper(m_nPaperWidth);
}

REPORT_RECT Report_CPageSetup::GetPaperRect(const CDeviceContext& dc) const
{
    return GetPaperPixels(dc.GetDeviceCaps(REPORT_LOGPIXELSX), dc.GetDeviceCaps(REPORT_LOGPIXELSY));
}

REPORT_RECT Report_CPageSetup::GetPaperPixels(int nDpiX, int nDpiY) const
{
    // In landscape the portrait length runs across: A4 (2100 wide, 2970 long) gives 2970 across
    // and 2100 down.
    const int32_t nAcross = m_bLandscape ? GetUsedPaperLength() : GetUsedPaperWidth();
    const int32_t nDown = m_bLandscape ? GetUsedPaperWidth() : GetUsedPaperLength();
    REPORT_RECT r;
    // Only right and bottom are set; left and top keep their initial values, so the rectangle
    // starts at the origin.
    r.right = Report_TenthsMmToDevice(nAcross, nDpiX);
    r.bottom = Report_TenthsMmToDevice(nDown, nDpiY);
    return r;
}

void Report_CPageSetup::GetPaperPoints(double& dWidth, double& dHeight) const
{
    const int32_t nAcross = m_bLandscape ? GetUsedPaperLength() : GetUsedPaperWidth();
    const int32_t nDown = m_bLandscape ? GetUsedPaperWidth() : GetUsedPaperLength();
    // 254 tenths of mm make one inch of 72 points: a width of 2100 gives 2100 * 72 / 254, about
    // 595.3 points.
    dWidth = nAcross * 72.0 / 254.0;
    dHeight = nDown * 72.0 / 254.0;
}

REPORT_RECT Report_CPageSetup::GetPrintableRect(const CDeviceContext& dc) const
{
    // The paper rectangle starts at (0, 0), so after the shifts below, left and top equal the left
    // and top margins in device units.
    REPORT_RECT r = GetPaperRect(dc);
    const int nDpiX = dc.GetDeviceCaps(REPORT_LOGPIXELSX);
    const int nDpiY = dc.GetDeviceCaps(REPORT_LOGPIXELSY);
    const int32_t nLeft = ClampMargin(m_nMarginLeft);
    const int32_t nRight = ClampMargin(m_nMarginRight);
    const int32_t nTop = ClampMargin(m_nMarginTop);
    const int32_t nBottom = ClampMargin(m_nMarginBottom);
    // The margins are compared with the portrait sides, also in landscape.
    if (int64_t(nLeft) + nRight < GetUsedPaperWidth())
    {
        // Example: on portrait A4, margins of 10 and 10 sum to 20, which is less than 2100, so
        // both sides move in; margins of 1100 and 1000 sum to 2100, which is not less, so the
        // width stays whole.
        r.left += Report_TenthsMmToDevice(nLeft, nDpiX);
        r.right -= Report_TenthsMmToDevice(nRight, nDpiX);
    }
    if (int64_t(nTop) + nBottom < GetUsedPaperLength())
    {
        r.top += Report_TenthsMmToDevice(nTop, nDpiY);
        r.bottom -= Report_TenthsMmToDevice(nBottom, nDpiY);
    }
    // Landscape margins meant for the other side can still cross: never a negative extent.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

void Report_ReadPositive(const XML_CTagAttributes& attributes, const char16_t* pszName, int32_t nDefault, int32_t& n)
{
    const char16_t* pszValue = nullptr;
    if (!attributes.Lookup(pszName, pszValue))
        return;
    int32_t value = 0;
    // A failed parse and a value of 0 or less both give nDefault, so "-5" and "abc" each become
    // the default.
    n = attributes.GetInt(pszName, value) && value > 0 ? value : nDefault;
}
