/*
 * Reads, compares and applies the font description of report text. ReadAttributes fills the
 * colour, size and style flags from XML attributes. MakeLogFont turns them into a font request at
 * the context's vertical resolution. Select has the context make that font current and remembers
 * the previous font and colour. Restore puts them back and drops both references, so the two calls
 * must be paired and given the same bKeepColor.
 */
#include "report/TextAttributes.h"

#include <cstdio>

#include "xml/TagAttributes.h"

namespace
{

// A flag attribute: any number, non-zero on; a value that is no number leaves the flag.
void ReadFlag(const XML_CTagAttributes& attributes, const char16_t* pszName, uint8_t& flag)
{
    // A value GetInt cannot read leaves the flag as it was. For example "2" gives 1 and "0" gives
    // 0.
    int32_t n = 0;
    if (attributes.GetInt(pszName, n))
        flag = n != 0 ? 1 : 0;
}

} // namespace

CTextAttributes::CTextAttributes(const CTextAttributes& other)
    : XML_CGenericItem(other), m_nColor(other.m_nColor), m_nSize(other.m_nSize), m_bBold(other.m_bBold),
      m_bItalic(other.m_bItalic), m_bUnderline(other.m_bUnderline), m_bStrikeOut(other.m_bStrikeOut)
{
}

// Only the description is assigned; the target keeps its own selection state.
CTextAttributes& CTextAttributes::operator=(const CTextAttributes& other)
{
    if (this != &other)
    {
        m_nColor = other.m_nColor;
        m_nSize = other.m_nSize;
        m_bBold = other.m_bBold;
        m_bItalic = other.m_bItalic;
        m_bUnderline = other.m_bUnderline;
        m_bStrikeOut = other.m_bStrikeOut;
    }
    return *this;
}

CTextAttributes::~CTextAttributes()
{
#ifndef NDEBUG
    // A font still held here means a Select had no matching Restore.
    if (m_font)
        std::fputs("Someone forgotten to restore DC. Removing font.\n", stderr);
#endif
    // The shared pointers give the font back on their own.
}

void CTextAttributes::ReadAttributes(const XML_CTagAttributes& attributes)
{
    int32_t n = 0;
    if (attributes.GetInt(u"size", n))
        m_nSize = n;
    tstring color;
    // ParseColor writes only on success, so a malformed colour keeps the previous value.
    if (attributes.GetString(u"color", color))
        ParseColor(color, m_nColor);
    ReadFlag(attributes, u"bold", m_bBold);
    ReadFlag(attributes, u"italic", m_bItalic);
    ReadFlag(attributes, u"underline", m_bUnderline);
    ReadFlag(attributes, u"strikeout", m_bStrikeOut);
}

bool CTextAttributes::ParseColor(const tstring& text, REPORT_COLORREF& out)
{
    // Exactly seven characters are required, so "#FFF" and "0000FF" are rejected.
    if (text.size() != 7 || text[0] != u'#')
        return false;
    REPORT_COLORREF value = 0;
    for (size_t i = 1; i < 7; ++i)
    {
        const char16_t ch = text[i];
        uint32_t digit;
        if (ch >= u'0' && ch <= u'9')
            digit = ch - u'0';
        else if (ch >= u'a' && ch <= u'f')
            digit = ch - u'a' + 10;
        else if (ch >= u'A' && ch <= u'F')
            digit = ch - u'A' + 10;
        else
            return false;
        // For example "#0000FF" accumulates to 0x0000FF, which is 255.
        value = value * 16 + digit;
    }
    // The six digits are the COLORREF itself: the first two blue, the last two red.
    out = value;
    return true;
}

REPORT_LOGFONT CTextAttributes::MakeLogFont(const CDeviceContext& dc) const
{
    REPORT_LOGFONT lf;
    // A size of 0 or below would give invisible text: such a document gets the default size.
    const int32_t nPoints = m_nSize <= 0 ? REPORT_DEFAULT_FONT_POINTS : Report_ClampFontPoints(m_nSize);
    // The device height is negated; a result that rounds to 0 becomes -1, so the height is never
    // zero.
    lf.m_nHeight = -Report_FontPointsToDevice(nPoints, dc.GetDeviceCaps(REPORT_LOGPIXELSY));
    if (lf.m_nHeight == 0)
        lf.m_nHeight = -1;
    lf.m_nWeight = m_bBold ? 700 : 400;
    lf.m_bItalic = m_bItalic;
    lf.m_bUnderline = m_bUnderline;
    lf.m_bStrikeOut = m_bStrikeOut;
    lf.m_nQuality = dc.GetFontQuality();
    const char16_t* pszFace = REPORT_FONT_FACE;
    // The copy stops one element short of the end of the face-name buffer.
    for (size_t i = 0; pszFace[i] != 0 && i + 1 < std::size(lf.m_szFaceName); ++i)
        lf.m_szFaceName[i] = pszFace[i];
    return lf;
}

void CTextAttributes::Select(CDeviceContext& dc, bool bKeepColor)
{
    // Restore makes the same check, so in text mode both calls do nothing and stay balanced.
    if (!dc.IsDevice())
        return;
    const REPORT_LOGFONT lf = MakeLogFont(dc);
    m_font = dc.SelectFont(&lf);
    m_previousFont = dc.SelectObject(m_font);
    if (!bKeepColor)
        m_nPreviousColor = dc.SetTextColor(m_nColor);
}

void CTextAttributes::Restore(CDeviceContext& dc, bool bKeepColor)
{
    if (!dc.IsDevice())
        return;
    // The flag must match the one given to Select; otherwise a colour Select never saved would be
    // set here.
    if (!bKeepColor)
        dc.SetTextColor(m_nPreviousColor);
    // The previous font goes back to the context before both references are dropped.
    dc.SelectObject(std::move(m_previousFont));
    m_previousFont.reset();
    m_font.reset();
}

bool CTextAttributes::operator==(const CTextAttributes& other) const
{
    // Only the description is compared; whether a font is selected plays no part.
    return m_nColor == other.m_nColor && m_nSize == other.m_nSize && m_bBold == other.m_bBold &&
           m_bItalic == other.m_bItalic && m_bUnderline == other.m_bUnderline && m_bStrikeOut == other.m_bStrikeOut;
}
