#pragma once
// A piece of text in one font: the leaf that most of a report is made of. Its text may hold
// variable references, replaced by ExpandVariables.
//
// Lines: a line break in the text (CR LF, LF or CR, as the devices' tag texts hold, or the
// Unicode line and paragraph separators) ends a line of the piece. Each line is measured and
// drawn on its own, so the cell line a piece sits in flows the piece's lines with those of the
// pieces beside it (CCellLine, report/ReportItems.h); a piece drawn alone stacks its lines, each
// in the piece's horizontal alignment. The text grid shows a break as blanks.
//
// Limits: its text is kept as it is laid out (each letter with at most the bounded number of
// marks, core/CombiningMarks.h) and cut, never inside a surrogate pair, at
// REPORT_MAX_PIECE_LENGTH characters when it is read and again after each expansion: more than
// a line of the widest page (1 m) shows at the smallest font (1 pt) in the narrowest glyphs,
// and far less than a device can send in one attribute. The excess marks go first, so the text
// after a long run of them stays, on a device and in the text grid. The measured extents of its
// lines are kept with the font they were measured in, so a piece (and its copies) is shaped for
// measuring once per font and size, whatever context asks.

#include <vector>

#include "core/TString.h"
#include "report/PrintItem.h"
#include "report/TextAttributes.h"

inline constexpr size_t REPORT_MAX_PIECE_LENGTH = 16384;
// How far, in lines of its own height, the ink of a line of text may reach past its logical box:
// accents stacked on a letter (at most the bounded number of marks, core/CombiningMarks.h),
// slanted and emboldened glyphs. A line further than that outside the clip is not drawn.
inline constexpr int32_t REPORT_INK_REACH_LINES = 32;

// True when no ink of a line of text whose logical box is the rectangle can reach the context's
// clip (REPORT_INK_REACH_LINES of the rectangle's height around it): it need not be laid out.
bool Report_IsLineOutsideClip(const CDeviceContext& dc, const REPORT_RECT& rect);

// One line of a piece's text: where it lies in the text (without its break) and its extent in
// the piece's font.
struct tagREPORT_TEXTLINE
{
    uint32_t m_nStart = 0;
    uint32_t m_nLength = 0;
    REPORT_SIZE m_size;
};
typedef tagREPORT_TEXTLINE REPORT_TEXTLINE;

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
    // Its lines stacked in its font: as wide as the widest, their heights added; in text mode
    // (characters, 1).
    void Measure(CDeviceContext& dc, REPORT_SIZE& size) override;
    // Its lines stacked in its font and colour: the block placed in the rectangle by the vertical
    // alignment, each line by the horizontal one (values outside 0..2 draw left-aligned). A line
    // whose ink cannot reach the context's clip is not laid out.
    void Draw(CDeviceContext& dc, const REPORT_RECT& rect) override;
    void MeasureWithoutDevice(REPORT_SIZE& size) override;

    // The lines of the text with their extents in its font on the context (kept for that font:
    // each text is shaped once); empty in text mode. Valid until the text or the font changes.
    const std::vector<REPORT_TEXTLINE>& GetLines(CDeviceContext& dc);
    // Draws one of its lines (from GetLines) in its font and colour, from the rectangle's left,
    // placed in its height by the vertical alignment.
    void DrawLine(CDeviceContext& dc, const REPORT_TEXTLINE& line, const REPORT_RECT& rect);
    // The lines of a text: its pieces between line breaks (CR LF, LF, CR, U+2028, U+2029), at
    // least one (an empty text is one empty line); the extents are left at 0.
    static void SplitLines(const tstring& text, std::vector<REPORT_TEXTLINE>& lines);
    // The bytes the kept lines hold (a cache's measure).
    size_t GetKeptBytes() const { return m_lines.capacity() * sizeof(REPORT_TEXTLINE); }

    const tstring& GetText() const { return m_sText; }
    // Limited as LimitText says.
    void SetText(const tstring& text);
    // The text as laid out (marks beyond the bound left out) and cut at REPORT_MAX_PIECE_LENGTH
    // characters (a surrogate pair stays whole or goes).
    static void LimitText(tstring& text);
    const CTextAttributes& GetFont() const { return m_font; }
    CTextAttributes& GetFont() { return m_font; }

private:
    void ForgetExtent()
    {
        m_bExtentKept = false;
        m_lines.clear();
    }
    // Draws one line in the selected font (the caller selects and restores it).
    void DrawSelectedLine(CDeviceContext& dc, const REPORT_TEXTLINE& line, const REPORT_RECT& rect, uint32_t nFlags);

    tstring m_sText;
    CTextAttributes m_font;
    // The lines last measured on a device and the font description they were measured in.
    bool m_bExtentKept = false;
    REPORT_LOGFONT m_extentFont;
    std::vector<REPORT_TEXTLINE> m_lines;
};
