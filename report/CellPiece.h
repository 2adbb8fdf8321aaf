#pragma once
// A piece of text in one font: the leaf that most of a report is made of. Its text may hold
// variable references, replaced by ExpandVariables.
//
// A line break in the text (CR LF, LF or CR, as the devices' tag texts hold) starts a new line
// of the piece on a device; the text grid shows it as blanks.
//
// Limits: its text is kept as it is laid out (each letter with at most the bounded number of
// marks, core/CombiningMarks.h) and cut, never inside a surrogate pair, at
// REPORT_MAX_PIECE_LENGTH characters when it is read and again after each expansion: more than
// a line of the widest page (1 m) shows at the smallest font (1 pt) in the narrowest glyphs,
// and far less than a device can send in one attribute. The excess marks go first, so the text
// after a long run of them stays, on a device and in the text grid. The measured extent is kept
// with the font it was measured in, so a piece (and its copies) is shaped for measuring once per
// font and size, whatever context asks.

#include "core/TString.h"
#include "report/PrintItem.h"
#include "report/TextAttributes.h"

inline constexpr size_t REPORT_MAX_PIECE_LENGTH = 16384;
// How far, in lines of its own height, the ink of a text may reach past its logical box: accents
// stacked on a letter (at most the bounded number of marks, core/CombiningMarks.h), slanted and
// emboldened glyphs. A text further than that outside the clip is not drawn.
inline constexpr int32_t REPORT_INK_REACH_LINES = 32;

class CCellPiece : public CPrintItem
{
public:
    CCellPiece();
    CCellPiece(const CCellPiece& other) = default;

    // A new piece (owned by the caller) with the text and a copy of the font.
    static CCellPiece* Create(const tstring& text, const CTextAttributes& font);

    // "text" and the font attributes ("size", "color", "bold", "italic", "underline",
    // "strikeout").
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    CPrintItem* Clone() const override;
    void AcceptConst(CVisitor& visitor) const override;
    void Accept(CVisitor& visitor) override;
    void ExpandVariables(Report_CDataProvider& provider) override;
    // The text's extent in its font (the kept one when the font and size are those it was
    // measured in); in text mode (characters, 1).
    void Measure(CDeviceContext& dc, REPORT_SIZE& size) override;
    // Its lines in its font and colour, placed by the alignments (horizontal values outside 0..2
    // draw left-aligned), clipped to the rectangle. Nothing is laid out when the extent kept for
    // the context's font places all the ink outside the context's clip.
    void Draw(CDeviceContext& dc, const REPORT_RECT& rect) override;
    void MeasureWithoutDevice(REPORT_SIZE& size) override;

    const tstring& GetText() const { return m_sText; }
    // Limited as LimitText says.
    void SetText(const tstring& text);
    // The text as laid out (marks beyond the bound left out) and cut at REPORT_MAX_PIECE_LENGTH
    // characters (a surrogate pair stays whole or goes).
    static void LimitText(tstring& text);
    const CTextAttributes& GetFont() const { return m_font; }
    CTextAttributes& GetFont() { return m_font; }

private:
    void ForgetExtent() { m_bExtentKept = false; }

    tstring m_sText;
    CTextAttributes m_font;
    // The last extent measured on a device and the font description it was measured in.
    bool m_bExtentKept = false;
    REPORT_LOGFONT m_extentFont;
    REPORT_SIZE m_extent;
};
