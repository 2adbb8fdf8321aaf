#pragma once
// The vocabulary shared by the report instance parser and the template parser: below the root
// "font", "column", "pageheader", "pagefooter", "rows", "pagesetup"; headers hold "left",
// "center", "right", "rows"; rows hold "row", a row "cell", a cell "line", a line "piece" and
// "bitmap". A derived parser registers its root and adds its own tags in its constructor.
// Elements nested deeper than REPORT_MAX_NESTING fail the document, so no input can drive the
// item tree's recursion (clone, measure, draw, delete) deep. One parser per document, one thread.

#include <cstdint>

#include "core/TString.h"
#include "report/PrintItem.h"
#include "xml/GenericParser.h"

// Far more than the vocabulary can nest (a page header's rows, row, cell, line, piece is 7).
inline constexpr uint32_t REPORT_MAX_NESTING = 32;

// The item of a shared element id (piece, bitmap with bitmapFolder, line, cell, row, rows, page
// header, column, font, page setup); null for any other id.
XML_CGenericItem* Report_CreateSharedItem(int tagId, const tstring& bitmapFolder);

template <typename TRoot>
class CReportParser : public XML_CGenericParser<TRoot>
{
public:
    // The root item for the root id, else the shared items; null for ids the vocabulary lacks.
    XML_CGenericItem* CreateItem(int tagId) override
    {
        if (tagId == this->m_nRootId)
            return new TRoot();
        return Report_CreateSharedItem(tagId, m_sBitmapFolder);
    }

    // Fails the document past REPORT_MAX_NESTING open elements.
    bool OnStartTag(const char16_t* tag, const XML_CTagAttributes& attributes) override
    {
        if (this->m_stack.GetCount() >= REPORT_MAX_NESTING)
        {
            // The document fails: the error flag keeps every end tag from attaching, so the open
            // elements are deleted flat by the parser, without recursion. The first element past
            // the limit is where the failure is told to be.
            if (!this->m_bError)
            {
                tstring message;
                message.Format(u"Report nested too deeply: more than %u levels", REPORT_MAX_NESTING);
                this->m_parser.AddError(message.c_str(), nullptr);
            }
            this->m_bError = true;
            this->PushSkippedElement(tag);
            return this->m_bTagSeen;
        }
        return XML_CGenericParser<TRoot>::OnStartTag(tag, attributes);
    }

    const tstring& GetBitmapFolder() const { return m_sBitmapFolder; }

protected:
    // Registers the root (pszRoot, nRootId) and the shared tags; bitmapFolder is given to every
    // bitmap. pLog (may be null: nothing is logged) hears why a document failed.
    CReportParser(const char16_t* pszRoot, int nRootId, const tstring& bitmapFolder, Core_CLogStream* pLog = nullptr)
        : XML_CGenericParser<TRoot>(pLog), m_sBitmapFolder(bitmapFolder)
    {
        this->RegisterRootTag(pszRoot, nRootId);
        this->RegisterChildTag(nRootId, u"font", REPORT_TAG_FONT);
        this->RegisterChildTag(nRootId, u"column", REPORT_TAG_COLUMN);
        this->RegisterChildTag(nRootId, u"pageheader", REPORT_TAG_PAGEHEADER);
        this->RegisterChildTag(nRootId, u"pagefooter", REPORT_TAG_PAGEHEADER);
        this->RegisterChildTag(nRootId, u"rows", REPORT_TAG_ROWS);
        this->RegisterChildTag(nRootId, u"pagesetup", REPORT_TAG_PAGESETUP);
        this->RegisterChildTag(REPORT_TAG_PAGEHEADER, u"left", REPORT_TAG_CELL);
        this->RegisterChildTag(REPORT_TAG_PAGEHEADER, u"center", REPORT_TAG_CELL);
        this->RegisterChildTag(REPORT_TAG_PAGEHEADER, u"right", REPORT_TAG_CELL);
        this->RegisterChildTag(REPORT_TAG_PAGEHEADER, u"rows", REPORT_TAG_ROWS);
        this->RegisterChildTag(REPORT_TAG_ROWS, u"row", REPORT_TAG_ROW);
        this->RegisterChildTag(REPORT_TAG_ROW, u"cell", REPORT_TAG_CELL);
        this->RegisterChildTag(REPORT_TAG_CELL, u"line", REPORT_TAG_LINE);
        this->RegisterChildTag(REPORT_TAG_LINE, u"piece", REPORT_TAG_PIECE);
        this->RegisterChildTag(REPORT_TAG_LINE, u"bitmap", REPORT_TAG_BITMAP);
    }

private:
    tstring m_sBitmapFolder;
};
