#pragma once
// Navigation history: locations (display type, name, parameter, optional parent) and a
// browser-like back/forward list of the locations visited.
//
// Ownership: locations are reference counted (atomic counts); a location deletes itself when
// its count drops to 0 and then releases its parent. The history holds one reference on its
// current location and one per list entry. The list keeps at most MAX_ENTRIES, oldest first.
// The history itself is used on the user-interface thread only.

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/List.h"
#include "core/TString.h"

namespace GUI2
{

// Display types: the kinds of location, and the state words of the current display.
enum : int32_t
{
    GUI2_DISPLAY_STARTING = 1,
    GUI2_DISPLAY_DISCONNECTED = 2,
    GUI2_DISPLAY_LOGIN = 3,
    GUI2_DISPLAY_FOLDER = 4,
    GUI2_DISPLAY_TAGS = 5,
    GUI2_DISPLAY_ALARMS = 6,
    GUI2_DISPLAY_ALARMEDIT = 7,
    GUI2_DISPLAY_REPORTS = 8,
    GUI2_DISPLAY_LOGS = 9,
    GUI2_DISPLAY_LOGENTRY = 10,
    GUI2_DISPLAY_ARCHIVES = 11,
    GUI2_DISPLAY_TAGEDIT = 12,
    GUI2_DISPLAY_REPORT = 13,
    GUI2_DISPLAY_ARCHIVE = 14,
    GUI2_DISPLAY_DEVICES = 15,
    GUI2_DISPLAY_DEVICEEDIT = 16,
    GUI2_DISPLAY_KIOSKPIN = 17,
};

// The state word of a display type ("starting" ... "kioskpin"); "default" for any other value.
const char16_t* GetDisplayStateWord(int32_t nType);
// Whether a location of that type stands for a page of the navigation document.
bool IsPageBackedDisplay(int32_t nType);

class CLocation
{
public:
    // Count 0; takes a reference on pParent (may be null).
    CLocation(CLocation* pParent, int32_t nType, const tstring& sName, const tstring& sParameter);
    CLocation(const CLocation&) = delete;
    CLocation& operator=(const CLocation&) = delete;

    // The new count.
    int32_t AddRef();
    // The new count; at 0 the location is deleted (and its parent released).
    int32_t Release();

    CLocation* GetParent() const { return m_pParent; }
    int32_t GetType() const { return m_nType; }
    const tstring& GetName() const { return m_sName; }
    const tstring& GetParameter() const { return m_sParameter; }

private:
    ~CLocation();

    CLocation* m_pParent;
    std::atomic<int32_t> m_nRefCount{0};
    int32_t m_nType;
    tstring m_sName;
    tstring m_sParameter;
};

class CLocationHistory
{
public:
    static constexpr int MAX_ENTRIES = 100;

    // Answers true to skip a location in GoBackSkipping.
    using SkipPredicate = std::function<bool(int32_t nType, const tstring& sName, const tstring& sParameter)>;

    // Current: a start location (folder, empty name and parameter), not in the list.
    CLocationHistory();
    ~CLocationHistory();
    CLocationHistory(const CLocationHistory&) = delete;
    CLocationHistory& operator=(const CLocationHistory&) = delete;

    // ClearList, then a new start location as current.
    void Reset();
    // Makes pLocation current (a null location is refused and changes nothing); with bAdd drops
    // the entries after the cursor and appends it unless it already is the last entry.
    void SetCurrent(CLocation* pLocation, bool bAdd);
    // A new location without parent / under the current one / beside it (under the current
    // one's parent), made current.
    void Navigate(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd);
    void NavigateChild(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd);
    void NavigateSibling(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd);
    // The parent becomes current (with bAdd); false without a parent.
    bool GoUp(bool bAdd = true);
    // The cursor moves one entry and that entry becomes current without adding; false at the end.
    bool GoBack();
    bool GoForward();
    // The newest entry before the cursor that the predicate does not skip (no predicate: the
    // one just before) becomes current through SetCurrent(bAdd); false when there is none.
    bool GoBackSkipping(bool bAdd, const SkipPredicate& skip);
    // The cursor's entry becomes current again; false without a cursor.
    bool Reenter();
    // Releases every entry; the current location stays.
    void ClearList();

    CLocation* GetCurrent() const { return m_pCurrent; }
    int32_t GetCurrentType() const { return m_pCurrent->GetType(); }
    const tstring& GetCurrentName() const { return m_pCurrent->GetName(); }
    const tstring& GetCurrentParameter() const { return m_pCurrent->GetParameter(); }
    CLocation* GetCurrentParent() const { return m_pCurrent->GetParent(); }
    bool CanGoUp() const { return m_pCurrent->GetParent() != nullptr; }
    bool CanGoBack() const;
    bool CanGoForward() const;
    int GetCount() const { return m_list.GetCount(); }
    // The list oldest first, and the cursor (null when none), for walking entries.
    const Core_CList<CLocation*>& GetList() const { return m_list; }
    Core_POSITION GetCursor() const { return m_cursor; }

private:
    static CLocation* NewStart();

    CLocation* m_pCurrent;
    Core_CList<CLocation*> m_list;
    Core_POSITION m_cursor = nullptr;
};

} // namespace GUI2
