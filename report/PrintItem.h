#pragma once
// Print items: the tree a report is made of. Composites (pages, rows collections, rows, cells,
// lines) lay their children out side by side or on top of each other by their combine modes;
// leaves (text pieces, bitmaps) measure and draw themselves. Every item can measure itself on
// a device context, draw itself into a rectangle, copy itself deeply (Clone), replace the
// variable references in its texts and accept a visitor.
//
// Ownership: a composite owns its children (raw pointers, deleted with it); Clone returns a new
// tree the caller owns. Sizes and coordinates are the units of the context the item was measured
// on (layout units, tenths of a mm, on every drawing context: report/DeviceContext.h); an item
// remembers which context (by its id) its measured size belongs to and measures again on another
// context or after ExpandVariables. Sums of sizes saturate rather than overflow.
//
// Threads: an item tree is used on one thread at a time: a fetched report is read and laid out
// on the request queue's reader thread, then handed to the user-interface thread, which alone
// uses it after.

#include <cstdint>
#include <vector>

#include "report/DeviceContext.h"
#include "xml/GenericItem.h"

class CVisitor;
class CTextAttributes;
class Report_CDataProvider;

// Element ids of the report and template parsers (1009 and 1012 are not used).
enum : int
{
    REPORT_TAG_PIECE = 1000,
    REPORT_TAG_BITMAP = 1001,
    REPORT_TAG_LINE = 1002,
    REPORT_TAG_CELL = 1003,
    REPORT_TAG_ROW = 1004,
    REPORT_TAG_ROWS = 1005,
    REPORT_TAG_SECTION = 1006,
    REPORT_TAG_PAGEHEADER = 1007,
    REPORT_TAG_COLUMN = 1008,
    REPORT_TAG_FONT = 1010,
    REPORT_TAG_TEMPLATE = 1011,
    REPORT_TAG_PAGESETUP = 1013,
    REPORT_TAG_SPREADSHEETCELL = 1014,
    REPORT_TAG_REPORT = 1015,
};

// Alignments: horizontal left, centre, right; vertical top, centre, bottom.
enum : int32_t
{
    REPORT_ALIGN_LEFT = 0,
    REPORT_ALIGN_TOP = 0,
    REPORT_ALIGN_CENTER = 1,
    REPORT_ALIGN_RIGHT = 2,
    REPORT_ALIGN_BOTTOM = 2,
};

// Combine modes of composites: how a child's measured (m) and fixed (f) extent join the
// running value v, and how far the drawing position advances.
enum : int32_t
{
    REPORT_COMBINE_MAX_MEASURED = 0, // max(v, m); the child gets the whole extent
    REPORT_COMBINE_MAX_FIXED = 1,    // max(v, f)
    REPORT_COMBINE_MAX_BOTH = 2,     // max(v, max(m, f))
    REPORT_COMBINE_ADD_MEASURED = 3, // v + m; the child gets m and the position advances
    REPORT_COMBINE_ADD_FIXED = 4,    // v + f
    REPORT_COMBINE_ADD_BOTH = 5,     // v + max(m, f)
};

// What an enclosing report or template lends the elements inside it while they are read: the
// width of columns without their own and the font of cell text shortcuts.
class Report_CLayoutDefaults
{
public:
    virtual ~Report_CLayoutDefaults() = default;
    // Tenths of mm.
    virtual int32_t GetDefaultColumnWidth() const = 0;
    virtual const CTextAttributes& GetDefaultFont() const = 0;
};

// The layout defaults of the nearest enclosing template, else report, on the parse stack; null.
Report_CLayoutDefaults* Report_FindLayoutDefaults(const XML_CStack<tagXML_SParseElement>& openElements);

class CPrintItem : public XML_CGenericItem
{
public:
    // pszTagName is a constant text ("piece", "row", ...; u"" for unnamed items).
    explicit CPrintItem(const char16_t* pszTagName = u"");
    CPrintItem(const CPrintItem& other) = default;
    CPrintItem& operator=(const CPrintItem& other) = default;
    ~CPrintItem() override = default;

    // A new deep copy the caller owns.
    virtual CPrintItem* Clone() const;
    virtual void AcceptConst(CVisitor& visitor) const;
    virtual void Accept(CVisitor& visitor);
    // Replaces the variable references of its texts through the provider (not null).
    virtual void ExpandVariables(Report_CDataProvider& provider);
    // Adds nothing in the base.
    virtual void Measure(CDeviceContext& dc, REPORT_SIZE& size);
    // The base draws the rectangle's outline.
    virtual void Draw(CDeviceContext& dc, const REPORT_RECT& rect);
    // In characters and lines, without any context (text grids).
    virtual void MeasureWithoutDevice(REPORT_SIZE& size);
    virtual void DrawWithoutDevice();

    // The measured size on this context, measuring only when it belongs to another one.
    REPORT_SIZE GetSize(CDeviceContext& dc);
    // GetSize, then Draw into the rectangle of that size aligned inside outer.
    void DrawAt(CDeviceContext& dc, const REPORT_RECT& outer);
    // The size aligned inside outer by the two alignments (values outside 0..2: outer's extent).
    static REPORT_RECT AlignRect(const REPORT_RECT& outer, REPORT_SIZE size, int32_t nHAlign, int32_t nVAlign);
    // The rectangle of the next line of a block, of the size, whose top is y inside outer, across
    // it by nHAlign (values outside 0..2: left, as a line is never stretched); y moves below it.
    static REPORT_RECT StackLine(const REPORT_RECT& outer, REPORT_SIZE size, int32_t nHAlign, int32_t& y);
    // The next GetSize measures again.
    void InvalidateSize() { m_nMeasuredFor = 0; }

    void SetFixedSize(REPORT_SIZE size) { m_fixedSize = size; }
    REPORT_SIZE GetFixedSize() const { return m_fixedSize; }
    REPORT_SIZE GetMeasuredSize() const { return m_measuredSize; }
    const char16_t* GetTagName() const { return m_pszTagName; }
    void SetHAlign(int32_t nAlign) { m_nHAlign = nAlign; }
    void SetVAlign(int32_t nAlign) { m_nVAlign = nAlign; }
    int32_t GetHAlign() const { return m_nHAlign; }
    int32_t GetVAlign() const { return m_nVAlign; }

protected:
    const char16_t* m_pszTagName;
    REPORT_SIZE m_fixedSize;
    REPORT_SIZE m_measuredSize;
    uint64_t m_nMeasuredFor = 0; // the id of the context of m_measuredSize; 0 none
    int32_t m_nHAlign = REPORT_ALIGN_LEFT;
    int32_t m_nVAlign = REPORT_ALIGN_TOP;
};

class CCompositePrintItem : public CPrintItem
{
public:
    explicit CCompositePrintItem(const char16_t* pszTagName = u"", int32_t nHMode = REPORT_COMBINE_ADD_MEASURED,
                                 int32_t nVMode = REPORT_COMBINE_MAX_MEASURED);
    // Copies the members and clones every child.
    CCompositePrintItem(const CCompositePrintItem& other);
    CCompositePrintItem& operator=(const CCompositePrintItem&) = delete;
    ~CCompositePrintItem() override;

    // A print item is appended (owned); anything else is deleted.
    void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child) override;
    CPrintItem* Clone() const override;
    void AcceptConst(CVisitor& visitor) const override;
    void Accept(CVisitor& visitor) override;
    void ExpandVariables(Report_CDataProvider& provider) override;
    void Measure(CDeviceContext& dc, REPORT_SIZE& size) override;
    void Draw(CDeviceContext& dc, const REPORT_RECT& rect) override;
    void MeasureWithoutDevice(REPORT_SIZE& size) override;

    // Takes ownership; null is ignored.
    void AppendChild(CPrintItem* pChild);
    // Deletes every child.
    void DeleteChildren();
    const std::vector<CPrintItem*>& GetChildren() const { return m_children; }
    int32_t GetHMode() const { return m_nHMode; }
    int32_t GetVMode() const { return m_nVMode; }

    // v combined with a child's measured m and fixed f by a mode (saturating).
    static int32_t Combine(int32_t nMode, int32_t v, int32_t m, int32_t f);

protected:
    int32_t m_nHMode;
    int32_t m_nVMode;
    std::vector<CPrintItem*> m_children;
};
