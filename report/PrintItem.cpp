/*
 * Implements the print-item tree: measuring with a per-context cache, aligning a measured size
 * inside a rectangle, and laying out a composite's children along each axis by a combine mode.
 * GetSize caches the result of the virtual Measure under the context's id. DrawAt takes that size,
 * aligns it by the item's own alignments and calls the virtual Draw. A composite's Measure folds
 * its children's measured and fixed sizes with Combine. Its Draw reads each child's cached
 * GetMeasuredSize, so it depends on a measure having run first. Composites own their children, and
 * copying clones them deeply.
 */
#include "report/PrintItem.h"

#include <algorithm>

#include "report/Visitor.h"

Report_CLayoutDefaults* Report_FindLayoutDefaults(const XML_CStack<tagXML_SParseElement>& openElements)
{
    // The template id is looked up before the report id, so a template's defaults take precedence
    // over a report's.
    for (int nId : {int(REPORT_TAG_TEMPLATE), int(REPORT_TAG_REPORT)})
    {
        if (XML_CGenericItem* pItem = openElements.FindItem(nId))
        {
            // An open item with the id that does not provide layout defaults is passed over, and
            // the next id is tried.
            if (auto* pDefaults = dynamic_cast<Report_CLayoutDefaults*>(pItem))
                return pDefaults;
        }
    }
    return nullptr;
}

// ---- CPrintItem ------------------------------------------------------------------------------------

CPrintItem::CPrintItem(const char16_t* pszTagName) : m_pszTagName(pszTagName != nullptr ? pszTagName : u"")
{
}

CPrintItem* CPrintItem::Clone() const
{
    // The default copy takes every member, including the cached size and its context id, so the
    // copy does not measure again on the same context.
    return new CPrintItem(*this);
}

void CPrintItem::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitItem(*this);
}

void CPrintItem::Accept(CVisitor& visitor)
{
    visitor.VisitItem(*this);
}

void CPrintItem::ExpandVariables(Report_CDataProvider& /*provider*/)
{
}

void CPrintItem::Measure(CDeviceContext& /*dc*/, REPORT_SIZE& /*size*/)
{
}

void CPrintItem::Draw(CDeviceContext& dc, const REPORT_RECT& rect)
{
    // The base item's only drawing is the outline of the rectangle it is given.
    dc.FrameRect(rect, 0);
}

void CPrintItem::MeasureWithoutDevice(REPORT_SIZE& /*size*/)
{
}

void CPrintItem::DrawWithoutDevice()
{
}

REPORT_SIZE CPrintItem::GetSize(CDeviceContext& dc)
{
    // Ids are compared, not sizes: the first call after InvalidateSize (id 0) or on another
    // context measures, and later calls on the same context return the cache.
    if (m_nMeasuredFor != dc.GetId())
    {
        m_nMeasuredFor = dc.GetId();
        // Reset before Measure, because Measure adds to the size it is given: a composite combines
        // each child into the incoming value.
        m_measuredSize = REPORT_SIZE();
        Measure(dc, m_measuredSize);
    }
    return m_measuredSize;
}

namespace
{

// One axis of AlignRect: the span [nLow, nHigh) (outer's on entry) of the extent placed near
// (left/top), centred or far (right/bottom); any other alignment keeps outer's span.
void AlignSpan(int32_t nAlign, int32_t nExtent, int32_t& nLow, int32_t& nHigh)
{
    // 64-bit sums: the halves of two clamped extents never overflow, but their sum might.
    switch (nAlign)
    {
    case REPORT_ALIGN_LEFT:
        nHigh = Report_AddClamped(nLow, nExtent);
        break;
    case REPORT_ALIGN_CENTER:
        // Centre: with outer 0..100 and extent 30, low = (0 + 100 - 30) / 2 = 35 and high = 65. An
        // extent wider than outer starts before outer's low.
        nLow = static_cast<int32_t>((int64_t(nLow) + nHigh - nExtent) / 2);
        nHigh = Report_AddClamped(nLow, nExtent);
        break;
    case REPORT_ALIGN_RIGHT:
        // Right: the span ends at outer's high and starts the extent before it.
        nLow = Report_AddClamped(nHigh, -nExtent);
        break;
    default:
        break;
    }
}

} // namespace

REPORT_RECT CPrintItem::AlignRect(const REPORT_RECT& outer, REPORT_SIZE size, int32_t nHAlign, int32_t nVAlign)
{
    REPORT_RECT r = outer;
    // The axes are independent, and each call changes only its own pair of edges.
    AlignSpan(nVAlign, size.cy, r.top, r.bottom);
    AlignSpan(nHAlign, size.cx, r.left, r.right);
    return r;
}

REPORT_RECT CPrintItem::StackLine(const REPORT_RECT& outer, REPORT_SIZE size, int32_t nHAlign, int32_t& y)
{
    // Without this, an unknown value would make AlignRect keep outer's whole width for the line.
    if (nHAlign < REPORT_ALIGN_LEFT || nHAlign > REPORT_ALIGN_RIGHT)
        nHAlign = REPORT_ALIGN_LEFT;
    REPORT_RECT r = AlignRect(outer, size, nHAlign, REPORT_ALIGN_TOP);
    // The vertical span from AlignRect is replaced. The line's top is the running y, and its
    // bottom becomes the next line's top: y 40 with height 12 gives 40..52 and leaves y at 52.
    r.top = y;
    r.bottom = Report_AddClamped(y, size.cy);
    y = r.bottom;
    return r;
}

void CPrintItem::DrawAt(CDeviceContext& dc, const REPORT_RECT& outer)
{
    const REPORT_SIZE size = GetSize(dc);
    Draw(dc, AlignRect(outer, size, m_nHAlign, m_nVAlign));
}

// ---- CCompositePrintItem ---------------------------------------------------------------------------

CCompositePrintItem::CCompositePrintItem(const char16_t* pszTagName, int32_t nHMode, int32_t nVMode)
    : CPrintItem(pszTagName), m_nHMode(nHMode), m_nVMode(nVMode)
{
}

CCompositePrintItem::CCompositePrintItem(const CCompositePrintItem& other)
    : CPrintItem(other), m_nHMode(other.m_nHMode), m_nVMode(other.m_nVMode)
{
    // Each child is copied through its virtual Clone, so it keeps its own type, and the copy
    // shares no child with other.
    m_children.reserve(other.m_children.size());
    for (const CPrintItem* pChild : other.m_children)
        AppendChild(pChild->Clone());
}

CCompositePrintItem::~CCompositePrintItem()
{
    DeleteChildren();
}

void CCompositePrintItem::DeleteChildren()
{
    for (CPrintItem* pChild : m_children)
        delete pChild;
    // Clearing after the deletes leaves no dangling pointers, so a later call, such as the
    // destructor's, deletes nothing twice.
    m_children.clear();
}

void CCompositePrintItem::AppendChild(CPrintItem* pChild)
{
    if (pChild != nullptr)
        m_children.push_back(pChild);
}

void CCompositePrintItem::AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child)
{
    // Only print items join the children; any other parsed item is passed to the base AddChild.
    if (auto* pItem = dynamic_cast<CPrintItem*>(child))
        AppendChild(pItem);
    else
        CPrintItem::AddChild(tagName, tagId, child);
}

CPrintItem* CCompositePrintItem::Clone() const
{
    return new CCompositePrintItem(*this);
}

void CCompositePrintItem::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitComposite(*this);
}

void CCompositePrintItem::Accept(CVisitor& visitor)
{
    visitor.VisitComposite(*this);
}

void CCompositePrintItem::ExpandVariables(Report_CDataProvider& provider)
{
    for (CPrintItem* pChild : m_children)
        pChild->ExpandVariables(provider);
    // Expanded texts can change size, so this composite's cached size is dropped. Whether a
    // child's cache is dropped depends on that child's ExpandVariables.
    InvalidateSize();
}

int32_t CCompositePrintItem::Combine(int32_t nMode, int32_t v, int32_t m, int32_t f)
{
    switch (nMode)
    {
    case REPORT_COMBINE_MAX_MEASURED:
        return std::max(v, m);
    case REPORT_COMBINE_MAX_FIXED:
        return std::max(v, f);
    case REPORT_COMBINE_MAX_BOTH:
        return std::max(v, std::max(m, f));
    case REPORT_COMBINE_ADD_MEASURED:
        // Sums go through Report_AddClamped so that large extents saturate instead of wrapping to
        // negative values.
        return Report_AddClamped(v, m);
    case REPORT_COMBINE_ADD_FIXED:
        return Report_AddClamped(v, f);
    case REPORT_COMBINE_ADD_BOTH:
        return Report_AddClamped(v, std::max(m, f));
    default:
        // An unknown mode leaves v unchanged, so a child adds nothing to the size on that axis.
        return v;
    }
}

void CCompositePrintItem::Measure(CDeviceContext& dc, REPORT_SIZE& size)
{
    for (CPrintItem* pChild : m_children)
    {
        // GetSize measures the child on this context and fills its cache, which Draw later reads
        // through GetMeasuredSize.
        const REPORT_SIZE m = pChild->GetSize(dc);
        const REPORT_SIZE f = pChild->GetFixedSize();
        size.cx = Combine(m_nHMode, size.cx, m.cx, f.cx);
        size.cy = Combine(m_nVMode, size.cy, m.cy, f.cy);
    }
}

void CCompositePrintItem::MeasureWithoutDevice(REPORT_SIZE& size)
{
    for (CPrintItem* pChild : m_children)
    {
        // Each child gets its own fresh size to add to; no cache is used without a context.
        REPORT_SIZE m;
        pChild->MeasureWithoutDevice(m);
        const REPORT_SIZE f = pChild->GetFixedSize();
        size.cx = Combine(m_nHMode, size.cx, m.cx, f.cx);
        size.cy = Combine(m_nVMode, size.cy, m.cy, f.cy);
    }
}

namespace
{

// The extent a child gets along one axis, and whether the position advances by it.
int32_t ChildExtent(int32_t nMode, int32_t m, int32_t f, int32_t nWhole, bool& bAdvance)
{
    bAdvance = true;
    switch (nMode)
    {
    case REPORT_COMBINE_ADD_MEASURED:
        return m;
    case REPORT_COMBINE_ADD_FIXED:
        return f;
    case REPORT_COMBINE_ADD_BOTH:
        return std::max(m, f);
    default:
        bAdvance = false;
        // The max modes give every child the composite's whole extent on that axis and keep the
        // position, so the children overlap there.
        return nWhole;
    }
}

} // namespace

void CCompositePrintItem::Draw(CDeviceContext& dc, const REPORT_RECT& rect)
{
    int32_t x = rect.left;
    int32_t y = rect.top;
    for (CPrintItem* pChild : m_children)
    {
        const REPORT_SIZE m = pChild->GetMeasuredSize();
        const REPORT_SIZE f = pChild->GetFixedSize();
        bool bAdvanceX = false;
        bool bAdvanceY = false;
        // Example: a row that adds measured sizes across and takes the maximum down, drawn in a
        // 100 by 20 rectangle at 0,0. Children 30 and 50 wide get 0..30 and 30..80 across, and
        // both get the full height 0..20.
        const int32_t cx = ChildExtent(m_nHMode, m.cx, f.cx, rect.Width(), bAdvanceX);
        const int32_t cy = ChildExtent(m_nVMode, m.cy, f.cy, rect.Height(), bAdvanceY);
        REPORT_RECT child;
        child.left = x;
        child.top = y;
        child.right = Report_AddClamped(x, cx);
        child.bottom = Report_AddClamped(y, cy);
        // DrawAt aligns the child's own size inside its slot, so in a slot larger than the child,
        // the child's alignments decide where it sits.
        pChild->DrawAt(dc, child);
        if (bAdvanceX)
            x = child.right;
        if (bAdvanceY)
            y = child.bottom;
    }
}
