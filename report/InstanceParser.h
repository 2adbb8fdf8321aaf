#pragma once
// The table-driven parser of report instance documents: the root "report" and below it "font",
// "column", "pageheader", "pagefooter", "rows", "pagesetup"; headers hold "left", "center",
// "right", "rows"; rows hold "row", a row "cell", a cell "line", a line "piece" and "bitmap".
// Names below the root match without regard to case. Elements nested deeper than
// REPORT_MAX_NESTING fail the document, so no input can drive the item tree's recursion (clone,
// measure, draw, delete) deep.

#include <cstdint>

#include "core/TString.h"
#include "report/Instance.h"
#include "xml/GenericParser.h"

// Far more than the vocabulary can nest (a page header's rows, row, cell, line, piece is 7).
inline constexpr uint32_t REPORT_MAX_NESTING = 32;

class CReportInstanceParser : public XML_CGenericParser<Report_CInstance>
{
public:
    // bitmapFolder is given to every bitmap; no log stream.
    explicit CReportInstanceParser(const tstring& bitmapFolder);

    // The item class of a report element id; null for ids a report does not hold.
    XML_CGenericItem* CreateItem(int tagId) override;
    // Fails the document past REPORT_MAX_NESTING open elements.
    bool OnStartTag(const char16_t* tag, const XML_CTagAttributes& attributes) override;

    const tstring& GetBitmapFolder() const { return m_sBitmapFolder; }

private:
    tstring m_sBitmapFolder;
};
