#pragma once
// The node of the retained element tree everything on the screen is made of.
//
// Ownership: an element owns its children, its three parts and its name cache; deleting an
// element deletes its children (first to last), then its parts. Deleting an element that
// still has a parent unlinks it first.
//
// Dispatch safety: while any event is being dispatched (a handler is running anywhere in the
// tree), RemoveChild/RemoveAllChildren with delete, and DeleteElement, unlink at once but put
// the deletion off until the outermost dispatch returns, so no handler or sibling walk ever
// touches freed memory.
//
// Lookup by name ignores case and caches its answers per element, misses included; any change
// of the children or of a name below an element drops the caches of that element and of its
// ancestors, so a cache never lists a removed element nor misses an added one.
//
// Layout fields follow the theme: sizes in pixels or percent of the parent, docking, and
// alignment with offsets for undocked elements. Sizes are measured on a measuring cairo
// context (the application view's); painting goes to any cairo context, limited to an update
// region. Everything runs on the user-interface thread.

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "core/Map.h"
#include "core/TString.h"
#include "gui2/ElementParts.h"
#include "gui2/Event.h"
#include "gui2/Rect.h"
#include "gui2/UpdateRegion.h"

namespace GUI2
{

class CAppView;
class CAppViewHost;

// Size modes.
enum : int32_t
{
    GUI2_SIZE_NOTSET = 0,
    GUI2_SIZE_PIXELS = 1,
    GUI2_SIZE_PERCENT = 2,
};

// Docking.
enum : int32_t
{
    GUI2_DOCK_NONE = 0,
    GUI2_DOCK_LEFT = 1,
    GUI2_DOCK_TOP = 2,
    GUI2_DOCK_RIGHT = 3,
    GUI2_DOCK_BOTTOM = 4,
    GUI2_DOCK_FILL = 5,
};

// Horizontal and vertical alignment (of an element in its parent, of text, of a picture).
enum : int32_t
{
    GUI2_ALIGN_NOTSET = 0,
    GUI2_HALIGN_LEFT = 1,
    GUI2_HALIGN_CENTER = 2,
    GUI2_HALIGN_RIGHT = 3,
    GUI2_VALIGN_TOP = 1,
    GUI2_VALIGN_CENTER = 2,
    GUI2_VALIGN_BOTTOM = 3,
};

class CElement
{
public:
    // Empty texts, all layout numbers 0, visible, no parts, no links. pHost (borrowed) may be
    // null: the element then asks the null host.
    explicit CElement(CAppViewHost* pHost);
    virtual ~CElement();
    CElement(const CElement&) = delete;
    CElement& operator=(const CElement&) = delete;

    // The default routing of the event types (commands climb to the parent, input descends to
    // the first visible child that takes it, ticks reach the visible, init and reset every
    // element; set/get text act on the text part). True when handled.
    virtual bool HandleEvent(SEvent& event);
    // The element's own parts: background, image, text.
    virtual void Paint(cairo_t* pCr, const CUpdateRegion& region);
    // Null when invisible or (x, y) lies outside the rectangle relative to pRelativeTo (null:
    // absolute); else the first child hit, else this element.
    virtual CElement* HitTest(int x, int y, CElement* pRelativeTo);

    // ---- Tree ----
    // Appends as last child; false for null or an element that already has a parent or sibling.
    bool AddChild(CElement* pChild);
    // False for null or a child of another element; else unlinks it and (with bDelete) deletes
    // it, deferred while an event is dispatched; true.
    bool RemoveChild(CElement* pChild, bool bDelete);
    // Unlinks every child, deleting each with bDelete (deferred as RemoveChild).
    void RemoveAllChildren(bool bDelete);
    // A deep copy through the element factory (same class word, no parent); selected state,
    // computed geometry, caches and derived-class data are not copied. Null when the factory
    // gives nothing.
    CElement* Clone() const;
    // Deletes the element now, or (during a dispatch) unlinks it now and deletes it when the
    // outermost dispatch ends. Null does nothing.
    static void DeleteElement(CElement* pElement);

    // The controller this element asks: the one given or set, else the null host (never null).
    CAppViewHost& Host() const;
    // The host given or set; null when none.
    CAppViewHost* GetHost() const { return m_pHost; }
    // Sets the host of this element and of every element below it (null: none); the view sets
    // it on attach and clears it on detach, so no element keeps a host that has gone.
    void SetHost(CAppViewHost* pHost);
    CElement* GetParent() const { return m_pParent; }
    CElement* GetPrevSibling() const { return m_pPrevSibling; }
    CElement* GetNextSibling() const { return m_pNextSibling; }
    CElement* GetFirstChild() const { return m_pFirstChild; }
    CElement* GetLastChild() const { return m_pLastChild; }
    int GetChildCount() const;
    // The root of the tree this element is in (itself when it has no parent).
    CElement* GetRoot();
    // The application view at the root, or null when the root is not one.
    CAppView* GetAppView();

    const tstring& GetClassName() const { return m_sClassName; }
    void SetClassName(const tstring& s) { m_sClassName = s; }
    const tstring& GetName() const { return m_sName; }
    // Drops the name caches of this element and its ancestors.
    void SetName(const tstring& s);
    const tstring& GetStateWord() const { return m_sState; }
    void SetStateWord(const tstring& s) { m_sState = s; }
    const tstring& GetSelectedState() const { return m_sSelectedState; }

    bool IsVisible() const { return m_bVisible; }
    // No redraw.
    void SetVisible(bool b) { m_bVisible = b; }
    uintptr_t GetUserData() const { return m_nUserData; }
    void SetUserData(uintptr_t n) { m_nUserData = n; }

    int32_t GetOffsetX() const { return m_nOffsetX; }
    int32_t GetOffsetY() const { return m_nOffsetY; }
    void SetOffsetX(int32_t n) { m_nOffsetX = n; }
    void SetOffsetY(int32_t n) { m_nOffsetY = n; }
    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    int32_t GetWidthMode() const { return m_nWidthMode; }
    int32_t GetHeightMode() const { return m_nHeightMode; }
    // Size and its mode (GUI2_SIZE_*).
    void SetWidth(int32_t n, int32_t nMode = GUI2_SIZE_PIXELS)
    {
        m_nWidth = n;
        m_nWidthMode = nMode;
    }
    void SetHeight(int32_t n, int32_t nMode = GUI2_SIZE_PIXELS)
    {
        m_nHeight = n;
        m_nHeightMode = nMode;
    }
    int32_t GetDock() const { return m_nDock; }
    void SetDock(int32_t n) { m_nDock = n; }
    int32_t GetHAlign() const { return m_nHAlign; }
    int32_t GetVAlign() const { return m_nVAlign; }
    void SetHAlign(int32_t n) { m_nHAlign = n; }
    void SetVAlign(int32_t n) { m_nVAlign = n; }
    int32_t GetComputedWidth() const { return m_nComputedWidth; }
    int32_t GetComputedHeight() const { return m_nComputedHeight; }
    void SetComputedSize(int32_t nWidth, int32_t nHeight)
    {
        m_nComputedWidth = nWidth;
        m_nComputedHeight = nHeight;
    }
    int32_t GetX() const { return m_nX; }
    int32_t GetY() const { return m_nY; }
    void SetPosition(int32_t x, int32_t y)
    {
        m_nX = x;
        m_nY = y;
    }

    // Number of ancestors (0 for the root).
    int GetDepth() const;
    // The names from the root down to this element joined with " > ".
    tstring GetPath() const;
    // The first ancestor (from the parent up) named sName without case; pStop is tested but
    // never passed. Null when none.
    CElement* FindAncestorByName(const tstring& sName, const CElement* pStop) const;
    // True when pAncestor is this element or one of its ancestors; false for null.
    bool IsInside(const CElement* pAncestor) const;
    // Visible itself and through every ancestor up to pTop (pTop itself not asked; null: up to
    // the root): what is on the screen, and so may be pressed or polled.
    bool IsShown(const CElement* pTop = nullptr) const;
    // The selected state ends with "disabled" (without case): "disabled" of a button,
    // "on_disabled" of a check box. Such an element takes no press, not even by a key.
    bool HasDisabledState() const;
    // Position plus computed size, relative to pRelativeTo (an ancestor; null: absolute).
    RECT GetRect(const CElement* pRelativeTo = nullptr) const;
    // The absolute rectangle the element's own text is drawn in: its rectangle less what its
    // visible docked children took from its left and right before a fill child (the theme's
    // borders and spacers), so a caption keeps the padding the theme gives it. The whole
    // rectangle when nothing is docked at the sides.
    RECT GetTextRect() const;
    void GetPosition(int& x, int& y, const CElement* pRelativeTo = nullptr) const;

    // ---- Parts ----
    // The part, made when missing with bCreate; else null when there is none.
    CBackgroundPart* GetBackgroundPart(bool bCreate = false);
    CImagePart* GetImagePart(bool bCreate = false);
    CTextPart* GetTextPart(bool bCreate = false);
    // The text part's text, or the empty text.
    tstring GetText() const;

    // ---- Lookup by name (the subtree includes this element) ----
    // A position for NextFound, or null when nothing matches.
    Core_POSITION FindAllByName(const tstring& sName);
    // The element at pos; pos moves to the next element of that name (null after the last).
    CElement* NextFound(Core_POSITION& pos);
    // The first element of the name, or null.
    CElement* FindByName(const tstring& sName);
    // GUI2_EVENT_SET_TEXT to every element of the name; returns how many there were.
    int SetTextByName(const tstring& sName, const tstring& sText, int32_t nRedraw);
    // The event, unchanged, to every element of the name; returns the count.
    int SendEventByName(const tstring& sName, SEvent& event);
    // Sets the source to the first visible element of the name and hands it the event; true
    // when such an element existed.
    bool SendEventToFirstVisible(const tstring& sName, SEvent& event);
    // Image part (made when missing) of each element of the name; a null image clears existing
    // image parts and skips elements without one. With bRedraw each changed element is
    // invalidated. Returns the count of elements of the name.
    int SetImageByName(const tstring& sName, CResources::Image* pImage, int32_t nOffsetX, int32_t nOffsetY,
                       int32_t nWidth, int32_t nHeight, bool bRedraw);
    // Changes only elements whose visibility differs; returns how many changed.
    int SetVisibleByName(const tstring& sName, bool bVisible, bool bRedraw);
    int CountByVisibility(const tstring& sName, bool bVisible);
    // SetStateSelection on each element of the name whose selected state differs (without
    // case); returns the count changed.
    int SetStateByName(const tstring& sName, const tstring& sState, bool bRedraw);
    // Stores the word, then shows each direct child whose state word equals it (without case)
    // and hides the other children that have a state word. Returns how many were shown.
    int SetStateSelection(const tstring& sState);
    // Number of lookups that had to walk the subtree (a measure of the cache, for tests).
    static uint64_t GetLookupWalkCount() { return s_nLookupWalks; }

    // ---- Events ----
    // Builds the event and hands it to HandleEvent.
    bool SendEvent(int32_t nType, CElement* pSource);
    bool DispatchEvent(SEvent& event);
    // Offers the event to each visible child in order; with bStopAtFirst returns at the first
    // that takes it, else offers it to all and returns whether any took it.
    bool SendToVisibleChildren(SEvent& event, bool bStopAtFirst);
    // The event to every child, visible or not; results ignored.
    void BroadcastToChildren(SEvent& event);
    // True while a handler runs anywhere (deletions are deferred).
    static bool IsDispatching() { return s_nDispatchDepth > 0; }

    // ---- Layout and painting ----
    // Without bForce an invisible element prefers 0; with it, it is measured as if visible.
    int GetPreferredWidth(cairo_t* pMeasure, bool bForce = false);
    int GetPreferredHeight(cairo_t* pMeasure, bool bForce = false);
    void GetPreferredSize(cairo_t* pMeasure, int& nWidth, int& nHeight);
    // Places all children, then each child's subtree. The root takes its explicit size at 0, 0.
    void Layout(cairo_t* pMeasure);
    // The element and its visible subtree, skipping subtrees whose rectangle misses the region.
    void PaintTree(cairo_t* pCr, const CUpdateRegion& region);
    // Black 2-pixel outline of the rectangle, clipped to the region's bounds (debugging aid).
    void DrawOutline(cairo_t* pCr, const CUpdateRegion& region);
    // After a change of text, image, visibility or state: lays out again what the change
    // affects and marks it for repainting in the application view. Nothing outside a view.
    void Invalidate(cairo_t* pMeasure);
    // Invalidate with the application view's measuring context; nothing outside a view.
    void Invalidate();

    // A message with one blank of indent per level, the time and the name, to the trace log
    // (at most 1024 characters). Nothing while no trace log is set.
    template <class... A> void Trace(const char16_t* pszFormat, const A&... args) const
    {
        TraceV(pszFormat, Core_MakeFormatArgs(args...));
    }
    void TraceV(const char16_t* pszFormat, const Core_FormatArgs& args) const;
    // Where traces go (not owned; null: nowhere).
    static void SetTraceLog(Core_CLogStream* pLog);

    // Whether this element's class handles GUI2_EVENT_TICK.
    bool TakesTicks() const { return m_bTakesTicks; }

protected:
    // The text events' default handling.
    bool HandleSetText(const STextEvent& event);
    // For the constructor of a class that handles GUI2_EVENT_TICK: the 500 ms tick goes only
    // down the visible branches that hold such an element (a class that handles ticks without
    // calling this never sees one).
    void SetTakesTicks();

private:
    class CDispatchScope;
    friend class CDispatchScope;

    void DropNameCaches();
    std::vector<CElement*> SnapshotChildren() const;
    void LayoutChildren(cairo_t* pMeasure);
    bool WidthFromAbove(bool bHorizontal) const;
    int PreferredExtent(cairo_t* pMeasure, bool bForce, bool bHorizontal);
    bool InvalidateStep(cairo_t* pMeasure);
    void Unlink(CElement* pChild);
    void AddTickTakers(int nDelta);
    void SendTickToVisibleChildren(SEvent& event);
    static void DeleteNow(CElement* pElement);
    static void FlushDeferred();

    CAppViewHost* m_pHost;
    tstring m_sClassName;
    tstring m_sName;
    Core_CCIStringMap<CElement*, char16_t>* m_pNameCache = nullptr;
    tstring m_sState;
    tstring m_sSelectedState;
    int32_t m_nOffsetX = 0;
    int32_t m_nOffsetY = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nWidthMode = GUI2_SIZE_NOTSET;
    int32_t m_nHeightMode = GUI2_SIZE_NOTSET;
    int32_t m_nDock = GUI2_DOCK_NONE;
    int32_t m_nHAlign = GUI2_ALIGN_NOTSET;
    int32_t m_nVAlign = GUI2_ALIGN_NOTSET;
    bool m_bVisible = true;
    CBackgroundPart* m_pBackground = nullptr;
    CImagePart* m_pImage = nullptr;
    CTextPart* m_pText = nullptr;
    uintptr_t m_nUserData = 0;
    int32_t m_nComputedWidth = 0;
    int32_t m_nComputedHeight = 0;
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    // What the docked children took from each side at the last layout (left, top, right, bottom).
    RECT m_rcDocked{0, 0, 0, 0};
    // The parent last placed this element while it was hidden (at no size, or at a size its
    // content no longer asks for); showing it again is then the parent's change, not its own.
    bool m_bPlacedHidden = false;
    CElement* m_pParent = nullptr;
    CElement* m_pPrevSibling = nullptr;
    CElement* m_pNextSibling = nullptr;
    CElement* m_pFirstChild = nullptr;
    CElement* m_pLastChild = nullptr;
    // Whether this element's class handles GUI2_EVENT_TICK, and how many such elements this
    // subtree holds (this one included).
    bool m_bTakesTicks = false;
    int m_nTickTakers = 0;

    static int s_nDispatchDepth;
    static uint64_t s_nLookupWalks;
};

// Whether the element has the name, in any case; false for a null element.
inline bool NameIs(const CElement* pElement, const char16_t* pszName)
{
    return pElement && pElement->GetName().Equals(pszName, true);
}

} // namespace GUI2
