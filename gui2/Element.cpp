/*
 * Implements the element tree: children in an intrusive doubly linked list, per-subtree counts of
 * elements that take ticks, and per-element name caches dropped along the ancestor chain on every
 * change. Events run inside CDispatchScope, so elements a handler asks to delete are deleted only
 * when the outermost dispatch ends. Layout docks children into a shrinking rectangle; invalidation
 * climbs from an element until one absorbs the change in size, and painting walks the visible
 * tree. Dispatch depth, the deferred deletions, the lookup-walk counter and the trace log are
 * shared by all elements.
 */
#include "gui2/Element.h"

#include <algorithm>
#include <vector>

#include "core/FileTime.h"
#include "core/LogStream.h"
#include "gui2/AppView.h"
#include "gui2/Builder.h"

namespace GUI2
{

// Number of open dispatch scopes; while above zero a handler may still be on the stack, so
// DeleteElement defers.
int CElement::s_nDispatchDepth = 0;
// Incremented on each name-lookup walk, that is, each cache miss in FindAllByName.
uint64_t CElement::s_nLookupWalks = 0;

namespace
{
// Elements awaiting deletion at the end of the outermost dispatch, each listed at most once.
std::vector<CElement*> g_deferredDeletes;
Core_CLogStream* g_pTraceLog = nullptr;
} // namespace

// Marks a dispatch in progress; the outermost one deletes what handlers asked to delete.
class CElement::CDispatchScope
{
public:
    CDispatchScope() { ++s_nDispatchDepth; }
    ~CDispatchScope()
    {
        // Only the outermost scope flushes; nested dispatches leave the deletions to it.
        if (--s_nDispatchDepth == 0)
            FlushDeferred();
    }
    CDispatchScope(const CDispatchScope&) = delete;
    CDispatchScope& operator=(const CDispatchScope&) = delete;
};

CElement::CElement(CAppViewHost* pHost) : m_pHost(pHost) {}

CElement::~CElement()
{
    // Unlinked first, so neither parent nor siblings keep a pointer to it.
    if (m_pParent)
        m_pParent->Unlink(this);
    // Children are deleted at once, not deferred; each is unlinked first, so its own destructor
    // sees no parent and does not unlink again.
    while (CElement* pChild = m_pFirstChild)
    {
        Unlink(pChild);
        delete pChild;
    }
    delete m_pImage;
    delete m_pText;
    delete m_pBackground;
    delete m_pNameCache;
}

// ---- Tree ----

bool CElement::AddChild(CElement* pChild)
{
    // Refuses null, an element that is already linked anywhere (parent or sibling set), and the
    // element itself.
    if (!pChild || pChild->m_pParent || pChild->m_pPrevSibling || pChild->m_pNextSibling || pChild == this)
        return false;
    pChild->m_pParent = this;
    pChild->m_pPrevSibling = m_pLastChild;
    if (m_pLastChild)
        m_pLastChild->m_pNextSibling = pChild;
    else
        m_pFirstChild = pChild;
    m_pLastChild = pChild;
    // The child's whole subtree count of tick takers is added to this element and every ancestor,
    // keeping each count the sum over its subtree.
    AddTickTakers(pChild->m_nTickTakers);
    // New names now live in this subtree, so the cached lookups of this element and its ancestors
    // are stale.
    DropNameCaches();
    return true;
}

void CElement::AddTickTakers(int nDelta)
{
    if (nDelta == 0)
        return;
    // Adjusts this element and every ancestor up to the root, so the count at any element covers
    // its whole subtree.
    for (CElement* p = this; p; p = p->m_pParent)
        p->m_nTickTakers += nDelta;
}

void CElement::SetTakesTicks()
{
    // Repeated calls count once, so each element adds at most one to the counts.
    if (m_bTakesTicks)
        return;
    m_bTakesTicks = true;
    AddTickTakers(1);
}

void CElement::Unlink(CElement* pChild)
{
    // Whatever leaves the view's tree lets go of its focus and pointer: the view never points
    // at an element it can no longer reach (it may be deleted later, outside the tree).
    if (CAppView* pView = GetAppView())
        pView->ForgetFocusAndCaptureIn(pChild);
    if (pChild->m_pPrevSibling)
        pChild->m_pPrevSibling->m_pNextSibling = pChild->m_pNextSibling;
    else
        m_pFirstChild = pChild->m_pNextSibling;
    if (pChild->m_pNextSibling)
        pChild->m_pNextSibling->m_pPrevSibling = pChild->m_pPrevSibling;
    else
        m_pLastChild = pChild->m_pPrevSibling;
    // Cleared links let AddChild accept the element again.
    pChild->m_pParent = pChild->m_pPrevSibling = pChild->m_pNextSibling = nullptr;
    // The departing subtree's tick takers leave this element and all its ancestors.
    AddTickTakers(-pChild->m_nTickTakers);
    DropNameCaches();
}

bool CElement::RemoveChild(CElement* pChild, bool bDelete)
{
    if (!pChild || pChild->m_pParent != this)
        return false;
    Unlink(pChild);
    if (bDelete)
        DeleteElement(pChild);
    return true;
}

void CElement::RemoveAllChildren(bool bDelete)
{
    while (CElement* pChild = m_pFirstChild)
        RemoveChild(pChild, bDelete);
}

void CElement::DeleteElement(CElement* pElement)
{
    if (!pElement)
        return;
    if (pElement->m_pParent)
        pElement->m_pParent->Unlink(pElement);
    // Out of the tree at once either way; the memory is freed now only when no dispatch is
    // running, else at the end of the outermost one.
    if (s_nDispatchDepth == 0)
        delete pElement;
    else if (std::find(g_deferredDeletes.begin(), g_deferredDeletes.end(), pElement) == g_deferredDeletes.end())
        g_deferredDeletes.push_back(pElement); // asked twice in one dispatch: deleted once

}

void CElement::FlushDeferred()
{
    // Taken from the back until the list is empty, so anything queued while flushing is deleted as
    // well.
    while (!g_deferredDeletes.empty())
    {
        CElement* p = g_deferredDeletes.back();
        g_deferredDeletes.pop_back();
        delete p;
    }
}

CElement* CElement::Clone() const
{
    // The copy is made by class name; name, state word, user data, size, dock and alignment are
    // copied, while computed positions and sizes come from its next layout.
    CElement* pCopy = CreateElementByClass(m_pHost, m_sClassName, nullptr);
    if (!pCopy)
        return nullptr;
    pCopy->m_sName = m_sName;
    pCopy->m_sState = m_sState;
    pCopy->m_nUserData = m_nUserData;
    pCopy->m_nDock = m_nDock;
    pCopy->m_nOffsetX = m_nOffsetX;
    pCopy->m_nOffsetY = m_nOffsetY;
    pCopy->m_nWidth = m_nWidth;
    pCopy->m_nHeight = m_nHeight;
    pCopy->m_nWidthMode = m_nWidthMode;
    pCopy->m_nHeightMode = m_nHeightMode;
    pCopy->m_nHAlign = m_nHAlign;
    pCopy->m_nVAlign = m_nVAlign;
    pCopy->m_bVisible = m_bVisible;
    if (m_pBackground)
    {
        // Whatever part the class constructor made is replaced by a copy bound to the new element.
        delete pCopy->m_pBackground;
        pCopy->m_pBackground = new CBackgroundPart(pCopy, *m_pBackground);
    }
    if (m_pImage)
    {
        delete pCopy->m_pImage;
        pCopy->m_pImage = new CImagePart(pCopy, *m_pImage);
    }
    if (m_pText)
    {
        delete pCopy->m_pText;
        pCopy->m_pText = new CTextPart(pCopy, *m_pText);
    }
    for (const CElement* pChild = m_pFirstChild; pChild; pChild = pChild->m_pNextSibling)
        if (CElement* pChildCopy = pChild->Clone())
            pCopy->AddChild(pChildCopy);
    return pCopy;
}

int CElement::GetChildCount() const
{
    int n = 0;
    for (const CElement* p = m_pFirstChild; p; p = p->m_pNextSibling)
        ++n;
    return n;
}

CElement* CElement::GetRoot()
{
    CElement* p = this;
    while (p->m_pParent)
        p = p->m_pParent;
    return p;
}

// Only a tree whose root is a CAppView has a view; for a detached subtree this is null and
// invalidation does nothing.
CAppView* CElement::GetAppView() { return dynamic_cast<CAppView*>(GetRoot()); }

// Without a host the shared null host is used, so callers never test for null.
CAppViewHost& CElement::Host() const { return m_pHost ? *m_pHost : CNullAppViewHost::Instance(); }

void CElement::SetHost(CAppViewHost* pHost)
{
    // Applied to the whole subtree.
    m_pHost = pHost;
    for (CElement* pChild = m_pFirstChild; pChild; pChild = pChild->m_pNextSibling)
        pChild->SetHost(pHost);
}

void CElement::SetName(const tstring& s)
{
    m_sName = s;
    DropNameCaches();
}

void CElement::DropNameCaches()
{
    // Every ancestor's cache may hold this element under its old name, so all of them are dropped.
    for (CElement* p = this; p; p = p->m_pParent)
    {
        delete p->m_pNameCache;
        p->m_pNameCache = nullptr;
    }
}

int CElement::GetDepth() const
{
    int n = 0;
    for (const CElement* p = m_pParent; p; p = p->m_pParent)
        ++n;
    return n;
}

tstring CElement::GetPath() const
{
    // Collected from this element upward, then joined root first: an element "ok" in "page" under
    // "root" gives "root > page > ok".
    std::vector<const CElement*> chain;
    for (const CElement* p = this; p; p = p->m_pParent)
        chain.push_back(p);
    tstring sPath;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        if (it != chain.rbegin())
            sPath += u" > ";
        sPath += (*it)->m_sName;
    }
    return sPath;
}

CElement* CElement::FindAncestorByName(const tstring& sName, const CElement* pStop) const
{
    // Starts at the parent, never this element; pStop's own name is still tested before the search
    // stops there.
    for (CElement* p = m_pParent; p; p = p->m_pParent)
    {
        if (p->m_sName.Equals(sName, true))
            return p;
        if (p == pStop)
            break;
    }
    return nullptr;
}

bool CElement::IsInside(const CElement* pAncestor) const
{
    // This element counts as inside itself; a null ancestor gives false.
    for (const CElement* p = this; p && pAncestor; p = p->m_pParent)
        if (p == pAncestor)
            return true;
    return false;
}

bool CElement::IsShown(const CElement* pTop) const
{
    // pTop itself and anything above it are not tested; with null pTop every element up to the
    // root must be visible.
    for (const CElement* p = this; p && p != pTop; p = p->m_pParent)
        if (!p->m_bVisible)
            return false;
    return true;
}

bool CElement::HasDisabledState() const
{
    static const tstring s_sDisabled(u"disabled");
    // Case-insensitive suffix test: "normal;disabled" or "DISABLED" give true, "disabled;x" gives
    // false.
    if (m_sSelectedState.size() < s_sDisabled.size())
        return false;
    return tstring(m_sSelectedState.substr(m_sSelectedState.size() - s_sDisabled.size())).Equals(s_sDisabled, true);
}

RECT CElement::GetRect(const CElement* pRelativeTo) const
{
    int x, y;
    GetPosition(x, y, pRelativeTo);
    return MakeRect(x, y, x + m_nComputedWidth, y + m_nComputedHeight);
}

void CElement::GetPosition(int& x, int& y, const CElement* pRelativeTo) const
{
    x = m_nX;
    y = m_nY;
    // Positions are relative to the parent and summed up to pRelativeTo, excluded: x 10 in a
    // parent at 20 under a root at 0 gives 30; null sums to the root.
    for (const CElement* p = m_pParent; p && p != pRelativeTo; p = p->m_pParent)
    {
        x += p->m_nX;
        y += p->m_nY;
    }
}

// ---- Parts ----

CBackgroundPart* CElement::GetBackgroundPart(bool bCreate)
{
    // Parts are created only on request and owned by the element, which deletes them.
    if (!m_pBackground && bCreate)
        m_pBackground = new CBackgroundPart(this);
    return m_pBackground;
}

CImagePart* CElement::GetImagePart(bool bCreate)
{
    if (!m_pImage && bCreate)
        m_pImage = new CImagePart(this);
    return m_pImage;
}

CTextPart* CElement::GetTextPart(bool bCreate)
{
    if (!m_pText && bCreate)
        m_pText = new CTextPart(this);
    return m_pText;
}

tstring CElement::GetText() const { return m_pText ? m_pText->GetText() : tstring(); }

// ---- Lookup ----

Core_POSITION CElement::FindAllByName(const tstring& sName)
{
    // Each element caches, per name, the matching elements of its own subtree, itself included.
    if (!m_pNameCache)
        m_pNameCache = new Core_CCIStringMap<CElement*, char16_t>(4);
    Core_POSITION pos = nullptr;
    if (!m_pNameCache->Find(sName.c_str(), pos))
    {
        ++s_nLookupWalks;
        std::vector<CElement*> found;
        // Depth-first with children pushed last to first, so they pop first to first: the walk is
        // in document order.
        std::vector<CElement*> stack{this};
        while (!stack.empty())
        {
            CElement* p = stack.back();
            stack.pop_back();
            if (!p->m_sName.IsEmpty() && p->m_sName.Equals(sName, true))
                found.push_back(p);
            for (CElement* c = p->m_pLastChild; c; c = c->m_pPrevSibling)
                stack.push_back(c);
        }
        // Newest entries come back first, so entering them last to first gives document order.
        if (found.empty())
            m_pNameCache->Set(sName.c_str(), nullptr, true);
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            m_pNameCache->Set(sName.c_str(), *it, true);
        // Looked up again to obtain the position of the first entry just stored.
        m_pNameCache->Find(sName.c_str(), pos);
    }
    // A name with no match is stored with a null value, so later misses skip the walk and this
    // null makes the result null.
    CElement* const* ppFirst = Core_CCIStringMap<CElement*, char16_t>::GetValueAt(pos);
    return (ppFirst && *ppFirst) ? pos : nullptr;
}

CElement* CElement::NextFound(Core_POSITION& pos)
{
    // No position or a cache dropped since the lookup ends the iteration.
    if (!pos || !m_pNameCache)
    {
        pos = nullptr;
        return nullptr;
    }
    CElement* p = nullptr;
    m_pNameCache->GetNextSame(pos, p);
    return p;
}

CElement* CElement::FindByName(const tstring& sName)
{
    Core_POSITION pos = FindAllByName(sName);
    // The first match in document order, or null.
    return pos ? NextFound(pos) : nullptr;
}

namespace
{
// The matches copied out first, so a handler that changes the tree cannot pull the cache
// from under the walk.
std::vector<CElement*> CollectByName(CElement* pRoot, const tstring& sName)
{
    std::vector<CElement*> found;
    Core_POSITION pos = pRoot->FindAllByName(sName);
    while (pos)
        if (CElement* p = pRoot->NextFound(pos))
            found.push_back(p);
    return found;
}
} // namespace

int CElement::SetTextByName(const tstring& sName, const tstring& sText, int32_t nRedraw)
{
    // Deletions asked for by handlers wait for the end of the loop, so the collected pointers stay
    // valid.
    CDispatchScope scope;
    const std::vector<CElement*> found = CollectByName(this, sName);
    for (CElement* p : found)
    {
        // A match a handler moved out of this subtree gets no event; the count still covers every
        // match collected.
        if (!p->IsInside(this))
            continue;
        STextEvent event(GUI2_EVENT_SET_TEXT, sText, nRedraw);
        p->HandleEvent(event);
    }
    return static_cast<int>(found.size());
}

int CElement::SendEventByName(const tstring& sName, SEvent& event)
{
    CDispatchScope scope;
    const std::vector<CElement*> found = CollectByName(this, sName);
    for (CElement* p : found)
        if (p->IsInside(this))
            p->HandleEvent(event);
    return static_cast<int>(found.size());
}

bool CElement::SendEventToFirstVisible(const tstring& sName, SEvent& event)
{
    CDispatchScope scope;
    for (CElement* p : CollectByName(this, sName))
    {
        if (p->m_bVisible)
        {
            // The source becomes the receiving element; only the element's own visible flag is
            // tested, not its ancestors'.
            event.m_pSource = p;
            p->HandleEvent(event);
            return true;
        }
    }
    return false;
}

int CElement::SetImageByName(const tstring& sName, CResources::Image* pImage, int32_t nOffsetX, int32_t nOffsetY,
                             int32_t nWidth, int32_t nHeight, bool bRedraw)
{
    const std::vector<CElement*> found = CollectByName(this, sName);
    for (CElement* p : found)
    {
        // A part is created only to set an image; clearing an element without an image part skips
        // it.
        CImagePart* pPart = p->GetImagePart(pImage != nullptr);
        if (!pPart)
            continue;
        pPart->SetImage(pImage);
        // Clearing also zeroes the placement and size.
        pPart->m_nOffsetX = pImage ? nOffsetX : 0;
        pPart->m_nOffsetY = pImage ? nOffsetY : 0;
        pPart->m_nWidth = pImage ? nWidth : 0;
        pPart->m_nHeight = pImage ? nHeight : 0;
        if (bRedraw)
            p->Invalidate();
    }
    return static_cast<int>(found.size());
}

int CElement::SetVisibleByName(const tstring& sName, bool bVisible, bool bRedraw)
{
    int nChanged = 0;
    for (CElement* p : CollectByName(this, sName))
    {
        // Only elements whose flag really changes are counted and redrawn.
        if (p->m_bVisible == bVisible)
            continue;
        p->m_bVisible = bVisible;
        ++nChanged;
        if (bRedraw)
            p->Invalidate();
    }
    return nChanged;
}

int CElement::CountByVisibility(const tstring& sName, bool bVisible)
{
    int n = 0;
    for (CElement* p : CollectByName(this, sName))
        if (p->m_bVisible == bVisible)
            ++n;
    return n;
}

int CElement::SetStateByName(const tstring& sName, const tstring& sState, bool bRedraw)
{
    int nChanged = 0;
    for (CElement* p : CollectByName(this, sName))
    {
        // Case-insensitive comparison; a change also switches the visibility of the element's
        // state children.
        if (p->m_sSelectedState.Equals(sState, true))
            continue;
        p->SetStateSelection(sState);
        ++nChanged;
        if (bRedraw)
            p->Invalidate();
    }
    return nChanged;
}

int CElement::SetStateSelection(const tstring& sState)
{
    // Children with an empty state word are left alone; the others are shown exactly when their
    // word equals the selection, without case. Children "focus" and "normal" under selection
    // "normal" show one child and return 1.
    m_sSelectedState = sState;
    int nShown = 0;
    for (CElement* p = m_pFirstChild; p; p = p->m_pNextSibling)
    {
        if (p->m_sState.IsEmpty())
            continue;
        p->m_bVisible = p->m_sState.Equals(sState, true);
        if (p->m_bVisible)
            ++nShown;
    }
    return nShown;
}

// ---- Events ----

bool CElement::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    // Init and reset reach every child, hidden ones included, and are never consumed.
    case GUI2_EVENT_INIT:
    case GUI2_EVENT_RESET:
        BroadcastToChildren(event);
        return false;
    case GUI2_EVENT_TICK:
        // Only visible children whose subtree takes ticks get the tick.
        SendTickToVisibleChildren(event);
        return false;
    case GUI2_EVENT_COMMAND:
    case GUI2_EVENT_COMMAND_RESERVED1:
    case GUI2_EVENT_COMMAND_RESERVED2:
    case GUI2_EVENT_COMMAND_RESERVED3:
        // Commands bubble up through the parents; the root without parent drops them unconsumed.
        if (!m_pParent)
            return false;
        {
            CDispatchScope scope;
            return m_pParent->HandleEvent(event);
        }
    case GUI2_EVENT_SET_TEXT:
        return HandleSetText(static_cast<const STextEvent&>(event));
    case GUI2_EVENT_GET_TEXT:
        static_cast<STextEvent&>(event).m_sText = GetText();
        return true;
    // A plain element does not handle activation.
    case GUI2_EVENT_ACTIVATE:
        return false;
    default:
        // Anything else goes to the visible children, and the first one that consumes it ends the
        // dispatch.
        return SendToVisibleChildren(event, true);
    }
}

bool CElement::HandleSetText(const STextEvent& event)
{
    if (!event.m_sText.IsEmpty())
    {
        CTextPart* pPart = GetTextPart(true);
        // The case the stored text is kept in decides whether a change of case is a change.
        int32_t nCase = pPart->GetTextCase();
        // An inherited case is taken from the nearest ancestor whose text part sets one; ancestors
        // without a text part are passed over.
        for (CElement* p = m_pParent; p && nCase == GUI2_TEXTCASE_INHERIT; p = p->m_pParent)
            if (const CTextPart* pAncestor = p->m_pText)
                nCase = pAncestor->GetTextCase();
        const bool bFolded = nCase == GUI2_TEXTCASE_UPPER || nCase == GUI2_TEXTCASE_LOWER;
        // Under a forced case a text that differs only in case counts as unchanged: "abc" on a
        // part shown in upper case with stored "ABC" neither sets nor redraws.
        if (pPart->GetText().Equals(event.m_sText, bFolded))
            return true;
        if (bFolded && pPart->GetText() == CTextPart::ApplyCase(event.m_sText, nCase))
            return true;
        pPart->SetText(event.m_sText);
        // The new text is stored in any case; the redraw happens only when the event asks for it.
        if (event.m_nRedraw)
            Invalidate();
        return true;
    }
    // An empty text clears the part and redraws whatever the event's redraw flag, but only when
    // there was text to clear.
    if (m_pText && !m_pText->GetText().IsEmpty())
    {
        m_pText->SetText(tstring());
        Invalidate();
    }
    return true;
}

bool CElement::SendEvent(int32_t nType, CElement* pSource)
{
    SEvent event(nType, pSource);
    return DispatchEvent(event);
}

bool CElement::DispatchEvent(SEvent& event)
{
    // Every dispatch opens a scope, so deletions requested during it are deferred.
    CDispatchScope scope;
    return HandleEvent(event);
}

std::vector<CElement*> CElement::SnapshotChildren() const
{
    std::vector<CElement*> children;
    for (CElement* p = m_pFirstChild; p; p = p->m_pNextSibling)
        children.push_back(p);
    return children;
}

// The children are taken before the first handler runs: a handler may remove any of them (their
// deletion waits for the dispatch scope), and one that left this element is not offered the event.
bool CElement::SendToVisibleChildren(SEvent& event, bool bStopAtFirst)
{
    CDispatchScope scope;
    bool bAny = false;
    for (CElement* p : SnapshotChildren())
    {
        // A child an earlier handler removed from this element, or one that is hidden, is skipped;
        // its deletion is deferred, so the pointer is still valid.
        if (p->m_pParent != this || !p->m_bVisible)
            continue;
        if (p->HandleEvent(event))
        {
            bAny = true;
            if (bStopAtFirst)
                return true;
        }
    }
    return bAny;
}

// The tick goes down only the branches that hold an element taking ticks: the rest of the tree
// would only pass it on, twice a second, for nothing.
void CElement::SendTickToVisibleChildren(SEvent& event)
{
    CDispatchScope scope;
    for (CElement* p : SnapshotChildren())
        if (p->m_pParent == this && p->m_bVisible && p->m_nTickTakers > 0)
            p->HandleEvent(event);
}

void CElement::BroadcastToChildren(SEvent& event)
{
    CDispatchScope scope;
    for (CElement* p : SnapshotChildren())
        if (p->m_pParent == this)
            p->HandleEvent(event);
}

CElement* CElement::HitTest(int x, int y, CElement* pRelativeTo)
{
    // A hidden element hides its whole subtree from the pointer; children are only tried inside
    // this element's rectangle.
    if (!m_bVisible)
        return nullptr;
    const RECT rc = GetRect(pRelativeTo);
    if (x < rc.left || x >= rc.right || y < rc.top || y >= rc.bottom)
        return nullptr;
    // The first child in list order that contains the point wins, else this element itself.
    for (CElement* p = m_pFirstChild; p; p = p->m_pNextSibling)
        if (CElement* pHit = p->HitTest(x, y, pRelativeTo))
            return pHit;
    return this;
}

// ---- Layout ----

bool CElement::WidthFromAbove(bool bHorizontal) const
{
    // Every ancestor must have its size fixed by its own parent or by a pixel size. An undocked
    // ancestor with a pixel size in this direction fixes it for everything below, as the root
    // does (rows an item view places are such ancestors).
    for (const CElement* p = m_pParent; p; p = p->m_pParent)
    {
        switch (p->m_nDock)
        {
        case GUI2_DOCK_FILL:
            break;
        case GUI2_DOCK_NONE:
            if (!p->m_pParent || (bHorizontal ? p->m_nWidthMode : p->m_nHeightMode) == GUI2_SIZE_PIXELS)
                return true;
            return false;
        case GUI2_DOCK_LEFT:
        case GUI2_DOCK_RIGHT:
            if (p->m_nWidthMode != GUI2_SIZE_PIXELS)
                return false;
            break;
        case GUI2_DOCK_TOP:
        case GUI2_DOCK_BOTTOM:
            if (p->m_nHeightMode != GUI2_SIZE_PIXELS)
                return false;
            break;
        default:
            return false;
        }
    }
    // Every ancestor up to the root passed on a size fixed from above.
    return true;
}

int CElement::PreferredExtent(cairo_t* pMeasure, bool bForce, bool bHorizontal)
{
    // A hidden element takes no room unless forced.
    if (!m_bVisible && !bForce)
        return 0;
    const int32_t nMode = bHorizontal ? m_nWidthMode : m_nHeightMode;
    const int32_t nSize = bHorizontal ? m_nWidth : m_nHeight;
    if (nMode == GUI2_SIZE_PIXELS)
        return nSize;
    const bool bAcross = bHorizontal ? (m_nDock == GUI2_DOCK_TOP || m_nDock == GUI2_DOCK_BOTTOM)
                                     : (m_nDock == GUI2_DOCK_LEFT || m_nDock == GUI2_DOCK_RIGHT);
    const bool bFull = m_nDock == GUI2_DOCK_NONE && nMode == GUI2_SIZE_PERCENT && nSize == 100;
    // When the size comes from the parent (fill, docked across this direction, or undocked at 100
    // percent) and every ancestor fixes it, the size of the last layout is the preferred one.
    if ((m_nDock == GUI2_DOCK_FILL || bAcross || bFull) && WidthFromAbove(bHorizontal))
        return bHorizontal ? m_nComputedWidth : m_nComputedHeight;
    int nOwn = 0;
    // Own content wins: the larger of image and measured text extent.
    if (m_pImage)
        nOwn = bHorizontal ? m_pImage->m_nWidth : m_pImage->m_nHeight;
    if (m_pText)
    {
        int nTextWidth = 0, nTextHeight = 0;
        m_pText->Measure(pMeasure, 0, nTextWidth, nTextHeight);
        nOwn = std::max(nOwn, bHorizontal ? nTextWidth : nTextHeight);
    }
    if (nOwn > 0)
        return nOwn;
    // Without own content the children's extents are summed, in either direction: children 30 and
    // 40 wide prefer 70.
    int nSum = 0;
    for (CElement* p = m_pFirstChild; p; p = p->m_pNextSibling)
        nSum += p->PreferredExtent(pMeasure, bForce, bHorizontal);
    return nSum;
}

int CElement::GetPreferredWidth(cairo_t* pMeasure, bool bForce) { return PreferredExtent(pMeasure, bForce, true); }

int CElement::GetPreferredHeight(cairo_t* pMeasure, bool bForce) { return PreferredExtent(pMeasure, bForce, false); }

void CElement::GetPreferredSize(cairo_t* pMeasure, int& nWidth, int& nHeight)
{
    nWidth = GetPreferredWidth(pMeasure);
    nHeight = GetPreferredHeight(pMeasure);
}

void CElement::Layout(cairo_t* pMeasure)
{
    // The root sits at the origin with its own size; other elements got theirs from their parent's
    // LayoutChildren.
    if (!m_pParent)
    {
        m_nX = m_nY = 0;
        m_nComputedWidth = m_nWidth;
        m_nComputedHeight = m_nHeight;
    }
    LayoutChildren(pMeasure);
}

void CElement::LayoutChildren(cairo_t* pMeasure)
{
    // The free rectangle runs from nLeft to nRight and nTop to nBottom; docked children take
    // strips from it in child order.
    const int W = m_nComputedWidth;
    const int H = m_nComputedHeight;
    int nLeft = 0, nTop = 0, nRight = W, nBottom = H;
    bool bFilled = false;
    m_rcDocked = RECT{0, 0, 0, 0};
    for (CElement* c = m_pFirstChild; c; c = c->m_pNextSibling)
    {
        // m_rcDocked records the strips taken before the first visible fill child: left, top, then
        // the widths of the right and bottom strips.
        if (!bFilled && c->m_nDock == GUI2_DOCK_FILL && c->m_bVisible)
        {
            bFilled = true;
            m_rcDocked = RECT{nLeft, nTop, W - nRight, H - nBottom};
        }
        // Remembered so InvalidateStep can tell a child that layout placed hidden and that is
        // visible now.
        c->m_bPlacedHidden = !c->m_bVisible;
        auto widthOf = [&]() {
            // A percent is of the parent's whole size, not of what is left: 25 percent of W 480 is
            // 120; the 64-bit product cannot overflow.
            return c->m_nWidthMode == GUI2_SIZE_PERCENT ? static_cast<int>(static_cast<int64_t>(W) * c->m_nWidth / 100)
                                                        : c->GetPreferredWidth(pMeasure);
        };
        auto heightOf = [&]() {
            return c->m_nHeightMode == GUI2_SIZE_PERCENT
                       ? static_cast<int>(static_cast<int64_t>(H) * c->m_nHeight / 100)
                       : c->GetPreferredHeight(pMeasure);
        };
        // A hidden docked child gets zero size at the current free corner and takes nothing from
        // the free rectangle.
        if (c->m_nDock != GUI2_DOCK_NONE && !c->m_bVisible)
        {
            // A hidden docked child takes no space, whatever its size mode.
            c->m_nX = nLeft;
            c->m_nY = nTop;
            c->m_nComputedWidth = c->m_nComputedHeight = 0;
            continue;
        }
        switch (c->m_nDock)
        {
        case GUI2_DOCK_LEFT:
        {
            // Clamped to the free width: preferred 150 with 100 left gives 100; a negative
            // preference gives 0.
            const int w = std::clamp(widthOf(), 0, std::max(nRight - nLeft, 0));
            c->m_nX = nLeft;
            c->m_nY = nTop;
            c->m_nComputedWidth = w;
            c->m_nComputedHeight = std::max(nBottom - nTop, 0);
            nLeft += w;
            break;
        }
        case GUI2_DOCK_TOP:
        {
            const int h = std::clamp(heightOf(), 0, std::max(nBottom - nTop, 0));
            c->m_nX = nLeft;
            c->m_nY = nTop;
            c->m_nComputedWidth = std::max(nRight - nLeft, 0);
            c->m_nComputedHeight = h;
            nTop += h;
            break;
        }
        case GUI2_DOCK_RIGHT:
        {
            const int w = std::clamp(widthOf(), 0, std::max(nRight - nLeft, 0));
            nRight -= w;
            c->m_nX = nRight;
            c->m_nY = nTop;
            c->m_nComputedWidth = w;
            c->m_nComputedHeight = std::max(nBottom - nTop, 0);
            break;
        }
        case GUI2_DOCK_BOTTOM:
        {
            const int h = std::clamp(heightOf(), 0, std::max(nBottom - nTop, 0));
            nBottom -= h;
            c->m_nX = nLeft;
            c->m_nY = nBottom;
            c->m_nComputedWidth = std::max(nRight - nLeft, 0);
            c->m_nComputedHeight = h;
            break;
        }
        case GUI2_DOCK_FILL:
            c->m_nX = nLeft;
            c->m_nY = nTop;
            c->m_nComputedWidth = std::max(nRight - nLeft, 0);
            c->m_nComputedHeight = std::max(nBottom - nTop, 0);
            // Fill takes all that is left, so docked children after it get zero size.
            nRight = nLeft;
            nBottom = nTop;
            break;
        default:
        {
            // An undocked child takes nothing from the free rectangle and is placed by alignment
            // and offset: centred, W 200 and w 50 give x 75; right aligned with offset 60 gives x
            // 140.
            const int w = widthOf();
            const int h = heightOf();
            c->m_nComputedWidth = w;
            c->m_nComputedHeight = h;
            if (c->m_nHAlign == GUI2_HALIGN_CENTER)
                c->m_nX = c->m_nOffsetX + static_cast<int>(W / 2.0 - w / 2.0);
            else if (c->m_nHAlign == GUI2_HALIGN_RIGHT)
                c->m_nX = W - c->m_nOffsetX;
            else
                c->m_nX = c->m_nOffsetX;
            if (c->m_nVAlign == GUI2_VALIGN_CENTER)
                c->m_nY = c->m_nOffsetY + static_cast<int>(H / 2.0 - h / 2.0);
            else if (c->m_nVAlign == GUI2_VALIGN_BOTTOM)
                c->m_nY = H - c->m_nOffsetY;
            else
                c->m_nY = c->m_nOffsetY;
            break;
        }
        }
        // Placed first, then its own children are laid out in its computed size.
        c->LayoutChildren(pMeasure);
    }
    // Without a visible fill child the strips are what the docked children left, never negative.
    if (!bFilled)
        m_rcDocked = RECT{std::max(nLeft, 0), std::max(nTop, 0), std::max(W - nRight, 0), std::max(H - nBottom, 0)};
}

RECT CElement::GetTextRect() const
{
    RECT rc = GetRect();
    // The sides only: strips along the top and bottom are where a bottom or top placed caption
    // belongs (a tool button's label sits on its lower strip). Never less than nothing.
    rc.left = std::min(rc.left + m_rcDocked.left, rc.right);
    rc.right = std::max(rc.right - m_rcDocked.right, rc.left);
    return rc;
}

// ---- Painting ----

void CElement::Paint(cairo_t* pCr, const CUpdateRegion& region)
{
    // Background, then image, then text, so text is drawn over the image.
    if (m_pBackground)
        m_pBackground->Paint(pCr, region);
    if (m_pImage)
        m_pImage->Paint(pCr, region);
    if (m_pText)
        m_pText->Paint(pCr, region);
}

void CElement::PaintTree(cairo_t* pCr, const CUpdateRegion& region)
{
    // A hidden element or one outside the region skips its whole subtree; children paint after the
    // parent, over it, in child order.
    if (!m_bVisible || !region.Intersects(GetRect()))
        return;
    Paint(pCr, region);
    for (CElement* p = m_pFirstChild; p; p = p->m_pNextSibling)
        p->PaintTree(pCr, region);
}

void CElement::DrawOutline(cairo_t* pCr, const CUpdateRegion& region)
{
    const RECT rc = GetRect();
    const RECT& rcBounds = region.GetBounds();
    // Clipped to the region's bounds and restored afterwards, so the 2-pixel black frame touches
    // nothing else.
    cairo_save(pCr);
    cairo_rectangle(pCr, rcBounds.left, rcBounds.top, rcBounds.right - rcBounds.left, rcBounds.bottom - rcBounds.top);
    cairo_clip(pCr);
    cairo_set_source_rgb(pCr, 0, 0, 0);
    cairo_set_line_width(pCr, 2);
    cairo_rectangle(pCr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    cairo_stroke(pCr);
    cairo_restore(pCr);
}

// ---- Invalidation ----

void CElement::Invalidate()
{
    // An element outside a view's tree invalidates nothing.
    if (CAppView* pView = GetAppView())
        Invalidate(pView->GetMeasureContext());
}

void CElement::Invalidate(cairo_t* pMeasure)
{
    if (!GetAppView())
        return;
    // Climbs from this element until one absorbs the change.
    for (CElement* p = this; p; p = p->m_pParent)
        if (p->InvalidateStep(pMeasure))
            return;
}

// True when this element absorbed the change; false sends it on to the parent.
bool CElement::InvalidateStep(cairo_t* pMeasure)
{
    // Shown again after the parent placed it hidden: a size taken from above is still the zero
    // it was given then, so it would look unchanged and never get its room back.
    if (m_bVisible && m_bPlacedHidden && m_pParent)
        return false;
    CAppView* pView = GetAppView();
    const RECT rc = GetRect();
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    // A percent size is what layout gives, not what the content prefers, so a shown or hidden
    // percent-sized bar is seen to change size and its parent makes room.
    int pw = GetPreferredWidth(pMeasure);
    int ph = GetPreferredHeight(pMeasure);
    if (m_bVisible && m_pParent)
    {
        if (m_nWidthMode == GUI2_SIZE_PERCENT && m_nDock != GUI2_DOCK_TOP && m_nDock != GUI2_DOCK_BOTTOM &&
            m_nDock != GUI2_DOCK_FILL)
            pw = static_cast<int>(static_cast<int64_t>(m_pParent->m_nComputedWidth) * m_nWidth / 100);
        if (m_nHeightMode == GUI2_SIZE_PERCENT && m_nDock != GUI2_DOCK_LEFT && m_nDock != GUI2_DOCK_RIGHT &&
            m_nDock != GUI2_DOCK_FILL)
            ph = static_cast<int>(static_cast<int64_t>(m_pParent->m_nComputedHeight) * m_nHeight / 100);
    }
    // Same size as before: only the inside changed, so its children are laid out again and its
    // rectangle repainted (not when zero-sized).
    if (w == pw && h == ph)
    {
        if (pw != 0 || ph != 0)
            LayoutChildren(pMeasure);
        if (pw > 0 && ph > 0)
            pView->InvalidateRect(rc);
        return true;
    }
    // A top- or bottom-docked element whose height held (or left/right with the same width) takes
    // its other extent from the parent, so it absorbs the change.
    if ((h == ph && (m_nDock == GUI2_DOCK_TOP || m_nDock == GUI2_DOCK_BOTTOM)) ||
        (w == pw && (m_nDock == GUI2_DOCK_LEFT || m_nDock == GUI2_DOCK_RIGHT)))
    {
        LayoutChildren(pMeasure);
        pView->InvalidateRect(rc);
        return true;
    }
    // Its size changed, so the parent must lay it out again.
    return false;
}

// ---- Trace ----

void CElement::SetTraceLog(Core_CLogStream* pLog) { g_pTraceLog = pLog; }

void CElement::TraceV(const char16_t* pszFormat, const Core_FormatArgs& args) const
{
    if (!g_pTraceLog)
        return;
    tstring sMessage;
    sMessage.FormatV(pszFormat, args);
    // Indented one space per level of depth: an element two levels down starts with two spaces.
    tstring sLine(static_cast<size_t>(GetDepth()), u' ');
    sLine += m_sName;
    sLine += u": ";
    sLine += sMessage;
    // Cut to 1024 characters.
    if (sLine.GetLength() > 1024)
        sLine.resize(1024);
    g_pTraceLog->Log(CORE_LOGLEVEL_DEBUG, u"GUI2", sLine.c_str());
}

} // namespace GUI2
