#pragma once
// Building the element tree from theme areas, and the element factory.
//
// The factory knows 24 class words (matched with case). Every word makes a plain element that
// carries the word as its class name until the class behind it is registered: the widget and
// display code registers its constructors explicitly at start-up (RegisterElementClass), never
// through static self-registration. Registration is meant for start-up, before any build.
//
// A build resolves template= through the search list of layouts (an area never serves as its
// own template), loads the pictures the area names, applies the area's attributes over what
// the template gave and builds the children. Template chains deeper than
// GUI2_MAX_TEMPLATE_DEPTH are cut with a logged error, so a loop in a theme cannot recurse
// without end, and a build never makes more than GUI2_MAX_BUILD_ELEMENTS elements.
// User-interface thread only.

#include <cstdint>
#include <vector>

#include "core/LogStream.h"
#include "core/TString.h"
#include "gui2/Theme.h"

namespace GUI2
{

class CAppViewHost;

class CElement;
class CResources;

// Class numbers of the factory: 0 for an empty word, 1..24 the table, 25 any other word.
enum : int32_t
{
    GUI2_CLASS_PLAIN = 0,
    GUI2_CLASS_BUTTON = 1,
    GUI2_CLASS_ANIMATION = 2,
    GUI2_CLASS_EDIT = 3,
    GUI2_CLASS_CHECK = 4,
    GUI2_CLASS_COMBOBOX = 5,
    GUI2_CLASS_ITEMVIEW = 6,
    GUI2_CLASS_REPORTPREVIEW = 7,
    GUI2_CLASS_FOLDERDISPLAY = 8,
    GUI2_CLASS_REPORTSDISPLAY = 9,
    GUI2_CLASS_TAGSDISPLAY = 10,
    GUI2_CLASS_ARCHIVESDISPLAY = 11,
    GUI2_CLASS_TAGEDITDISPLAY = 12,
    GUI2_CLASS_LOGINDISPLAY = 13,
    GUI2_CLASS_REPORTDISPLAY = 14,
    GUI2_CLASS_KEYBOARD = 15,
    GUI2_CLASS_ARCHIVEDISPLAY = 16,
    GUI2_CLASS_NOTIFICATIONDISPLAY = 17,
    GUI2_CLASS_ALARMSDISPLAY = 18,
    GUI2_CLASS_ALARMEDITDISPLAY = 19,
    GUI2_CLASS_LOGSDISPLAY = 20,
    GUI2_CLASS_LOGENTRYDISPLAY = 21,
    GUI2_CLASS_DEVICESDISPLAY = 22,
    GUI2_CLASS_DEVICEEDITDISPLAY = 23,
    GUI2_CLASS_KIOSKPINDISPLAY = 24,
    GUI2_CLASS_UNKNOWN = 25,
};

// Template chains longer than this are cut (the area is then built from its class=).
inline constexpr int GUI2_MAX_TEMPLATE_DEPTH = 16;
// A build stops adding children past this many elements (logged), so templates that multiply
// each other cannot exhaust memory.
inline constexpr int GUI2_MAX_BUILD_ELEMENTS = 20000;

// Makes an element of a registered class (never null).
typedef CElement* (*GUI2_PFN_CREATEELEMENT)(CAppViewHost* pHost);
// Gives a display its action-ok/-yes/-no/-cancel/-close string (pszAction is "ok", "yes"...).
typedef void (*GUI2_PFN_SETACTION)(CElement* pElement, const char16_t* pszAction, const tstring& sTarget);

// The class number of a word (exact case): 0 for empty, 25 for a word outside the table.
int32_t GetElementClassNumber(const tstring& sClassWord);
// The word of a class number 1..24, else null.
const char16_t* GetElementClassWord(int32_t nClass);
// Registers the constructor (and, for displays, the action setter; may be null) of class
// numbers 1..24; false for another number or a null constructor.
bool RegisterElementClass(int32_t nClass, GUI2_PFN_CREATEELEMENT pfnCreate, GUI2_PFN_SETACTION pfnSetAction);
// The constructor to register for an element class T (constructed from the host).
template <class T> CElement* MakeElement(CAppViewHost* pHost)
{
    return new T(pHost);
}
// Forgets every registration (tests).
void ResetElementClasses();

// Makes the element of the class word (plain and keeping the word for 0, 25 and unregistered
// classes; the class word as class name for 1..24) and, with a parent, appends it as the last
// child. Never null.
CElement* CreateElementByClass(CAppViewHost* pHost, const tstring& sClassWord, CElement* pParent);

// Word tables (without case): dock, halign, valign, textcase and imagefill, with their counts.
extern const tagSThemeWord g_GUI2_DockWords[];
extern const int g_GUI2_DockWordCount;
extern const tagSThemeWord g_GUI2_HAlignWords[];
extern const int g_GUI2_HAlignWordCount;
extern const tagSThemeWord g_GUI2_VAlignWords[];
extern const int g_GUI2_VAlignWordCount;
extern const tagSThemeWord g_GUI2_TextCaseWords[];
extern const int g_GUI2_TextCaseWordCount;
extern const tagSThemeWord g_GUI2_ImageFillWords[];
extern const int g_GUI2_ImageFillWordCount;

// What a build needs besides the area: the layouts searched for templates in order (the
// chosen layout, then the template layout; nulls are skipped), the theme folder, the image
// store pictures are loaded into (may be null: no pictures) and the log for cut template
// chains (may be null).
struct tagSBuildContext
{
    std::vector<const CThemeLayout*> m_layouts;
    tstring m_sThemeFolder;
    CResources* m_pResources = nullptr;
    Core_CLogStream* m_pLog = nullptr;
};

// The template an area names: the first area of that name in the search list that is not
// pArea itself; null when there is none (or no template=).
const CThemeArea* FindTemplateArea(const CThemeArea* pArea, const std::vector<const CThemeLayout*>& layouts);

// Builds one element for the area and its whole subtree, appended to pParent (may be null);
// returns it, null only for a null area.
CElement* BuildElement(CAppViewHost* pHost, const CThemeArea* pArea, const tagSBuildContext& context,
                       CElement* pParent);

} // namespace GUI2
