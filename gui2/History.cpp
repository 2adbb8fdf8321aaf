/*
 * Maps display types to state words and keeps the navigation history. A location is a
 * reference-counted node holding its parent, so a whole parent chain lives as long as any
 * descendant. The history keeps the current location plus a list of visited ones with a cursor.
 * The current pointer, each list entry and each child hold one reference each. Every navigation
 * call builds or picks a location and passes it to SetCurrent, which swaps the current one and,
 * when asked, trims and extends the list.
 */
#include "gui2/History.h"

namespace GUI2
{

namespace
{
// The table is read at nType - 1, so the words must follow the order of the display constants; a
// new display type needs its word at the matching position.
const char16_t* const g_stateWords[] = {
    u"starting", u"disconnected", u"login",     u"folder", u"tags",   u"alarms",     u"alarmedit", u"reports", u"logs",
    u"logentry", u"archives",     u"tagedit",   u"report", u"archive", u"devices",   u"deviceedit", u"kioskpin",
};
} // namespace

const char16_t* GetDisplayStateWord(int32_t nType)
{
    // Types outside the range map to default instead of reading past the table.
    if (nType >= GUI2_DISPLAY_STARTING && nType <= GUI2_DISPLAY_KIOSKPIN)
        return g_stateWords[nType - 1];
    return u"default";
}

bool IsPageBackedDisplay(int32_t nType)
{
    switch (nType)
    {
    case GUI2_DISPLAY_FOLDER:
    case GUI2_DISPLAY_TAGS:
    case GUI2_DISPLAY_ALARMS:
    case GUI2_DISPLAY_REPORTS:
    case GUI2_DISPLAY_LOGS:
    case GUI2_DISPLAY_ARCHIVES:
        return true;
    default:
        return false;
    }
}

// ---- Location ----

CLocation::CLocation(CLocation* pParent, int32_t nType, const tstring& sName, const tstring& sParameter)
    : m_pParent(pParent), m_nType(nType), m_sName(sName), m_sParameter(sParameter)
{
    // The child's reference keeps its parent alive even after the history has dropped the parent.
    if (m_pParent)
        m_pParent->AddRef();
}

CLocation::~CLocation()
{
    if (m_pParent)
        m_pParent->Release();
}

int32_t CLocation::AddRef() { return ++m_nRefCount; }

// The count is copied before the delete, so returning it never reads a freed object.
int32_t CLocation::Release()
{
    const int32_t n = --m_nRefCount;
    if (n == 0)
        delete this;
    return n;
}

// ---- History ----

CLocation* CLocationHistory::NewStart() { return new CLocation(nullptr, GUI2_DISPLAY_FOLDER, tstring(), tstring()); }

// The list starts empty with no cursor; only the current pointer holds the start location.
CLocationHistory::CLocationHistory() : m_pCurrent(NewStart()) { m_pCurrent->AddRef(); }

CLocationHistory::~CLocationHistory()
{
    ClearList();
    m_pCurrent->Release();
}

// Passing false keeps the fresh start location out of the list, so back and forward are
// unavailable afterwards.
void CLocationHistory::Reset()
{
    ClearList();
    SetCurrent(NewStart(), false);
}

void CLocationHistory::ClearList()
{
    CLocation* p = nullptr;
    while (m_list.RemoveHead(p))
        p->Release();
    m_cursor = nullptr;
}

// AddRef comes before Release so that making the current location current again cannot free it; a
// null location changes nothing. With list A B C and the cursor at A, adding D removes B and C and
// leaves A D with the cursor on D.
void CLocationHistory::SetCurrent(CLocation* pLocation, bool bAdd)
{
    if (!pLocation)
        return;
    pLocation->AddRef();
    m_pCurrent->Release();
    m_pCurrent = pLocation;
    if (!bAdd)
        return;
    // Forward entries are dropped: a new visit starts a new branch.
    if (!m_cursor)
    {
        ClearList();
    }
    else
    {
        while (m_list.GetTailPosition() != m_cursor)
        {
            CLocation* p = nullptr;
            m_list.RemoveTail(p);
            p->Release();
        }
    }
    CLocation* pLast = nullptr;
    // A location equal to the tail is not added twice, and the cursor is already there, since the
    // trimming stops at the cursor.
    if (!m_list.GetTail(pLast) || pLast != pLocation)
    {
        pLocation->AddRef();
        m_cursor = m_list.AddTail(pLocation);
    }
    // Above MAX_ENTRIES the oldest entry goes, and the cursor, on the tail, is unaffected.
    if (m_list.GetCount() > MAX_ENTRIES)
    {
        CLocation* p = nullptr;
        m_list.RemoveHead(p);
        p->Release();
    }
}

void CLocationHistory::Navigate(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd)
{
    SetCurrent(new CLocation(nullptr, nType, sName, sParameter), bAdd);
}

void CLocationHistory::NavigateChild(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd)
{
    SetCurrent(new CLocation(m_pCurrent, nType, sName, sParameter), bAdd);
}

// The sibling shares the current location's parent, so going up from either leads to the same
// place.
void CLocationHistory::NavigateSibling(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd)
{
    SetCurrent(new CLocation(m_pCurrent->GetParent(), nType, sName, sParameter), bAdd);
}

// The parent object itself becomes current, not a copy; at a root nothing changes and false is
// returned.
bool CLocationHistory::GoUp(bool bAdd)
{
    CLocation* pParent = m_pCurrent->GetParent();
    if (!pParent)
        return false;
    SetCurrent(pParent, bAdd);
    return true;
}

bool CLocationHistory::CanGoBack() const { return m_cursor && m_cursor != m_list.GetHeadPosition(); }

bool CLocationHistory::CanGoForward() const { return m_cursor && m_cursor != m_list.GetTailPosition(); }

// Back and forward pass false, so they only move the cursor and never change the list.
bool CLocationHistory::GoBack()
{
    if (!CanGoBack())
        return false;
    Core_CList<CLocation*>::MovePrev(m_cursor);
    SetCurrent(m_list.GetAt(m_cursor), false);
    return true;
}

bool CLocationHistory::GoForward()
{
    if (!CanGoForward())
        return false;
    Core_CList<CLocation*>::MoveNext(m_cursor);
    SetCurrent(m_list.GetAt(m_cursor), false);
    return true;
}

// Entries are scanned from the one before the cursor toward the head; a null predicate accepts the
// first. The cursor does not move here: with bAdd false only the current location changes, and
// with bAdd true the found entry is appended again, so list A B C with the cursor on C and B
// skipped becomes A B C A. If every entry is skipped, nothing changes and false is returned.
bool CLocationHistory::GoBackSkipping(bool bAdd, const SkipPredicate& skip)
{
    if (!CanGoBack())
        return false;
    Core_POSITION pos = m_cursor;
    Core_CList<CLocation*>::MovePrev(pos);
    while (pos)
    {
        CLocation* p = m_list.GetAt(pos);
        if (!skip || !skip(p->GetType(), p->GetName(), p->GetParameter()))
        {
            SetCurrent(p, bAdd);
            return true;
        }
        Core_CList<CLocation*>::MovePrev(pos);
    }
    return false;
}

// The cursor's entry becomes current again without touching the list; with an empty list there is
// no cursor and false is returned.
bool CLocationHistory::Reenter()
{
    if (!m_cursor)
        return false;
    SetCurrent(m_list.GetAt(m_cursor), false);
    return true;
}

} // namespace GUI2
