#pragma once
// A piece of text in one font: the leaf that most of a report is made of. Its text may hold
// variable references, replaced by ExpandVariables.

#include "core/TString.h"
#include "report/PrintItem.h"
#include "report/TextAttributes.h"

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
    // The text's extent in its font; in text mode (characters, 1).
    void Measure(CDeviceContext& dc, REPORT_SIZE& size) override;
    // One line in its font and colour, placed by the alignments (horizontal values outside 0..2
    // draw left-aligned), clipped to the rectangle.
    void Draw(CDeviceContext& dc, const REPORT_RECT& rect) override;
    void MeasureWithoutDevice(REPORT_SIZE& size) override;

    const tstring& GetText() const { return m_sText; }
    void SetText(const tstring& text);
    const CTextAttributes& GetFont() const { return m_font; }
    CTextAttributes& GetFont() { return m_font; }

private:
    tstring m_sText;
    CTextAttributes m_font;
};
