/*
 * Maps class words to numbered slots, keeps a registry of constructors and action setters for each
 * slot, and turns a tree of theme areas into a tree of elements. BuildElement starts a recursive
 * walk. For each area the walk builds the area's template into an element, or else creates one
 * from its class word. It then loads the area's images, applies the area's attributes over
 * whatever the template set, and recurses into the children. A counter for each build and a
 * template depth passed down the recursion bound the work a theme can cause. The registry is
 * global state read by CreateElementByClass and by the action step of ApplyAttributes, so
 * registration must come before any build.
 */
#include "gui2/Builder.h"

#include "gui2/Element.h"
#include "gui2/Resources.h"

namespace GUI2
{

namespace
{

// The order fixes the class numbers: the word at index i has number i + 1, so this table must stay
// in step with the GUI2_CLASS_ enum; the static_assert below checks only the count.
const char16_t* const g_classWords[] = {
    u"button",          u"animation",       u"edit",           u"check",           u"combobox",
    u"itemview",        u"reportpreview",   u"folderdisplay",  u"reportsdisplay",  u"tagsdisplay",
    u"archivesdisplay", u"tageditdisplay",  u"logindisplay",   u"reportdisplay",   u"keyboard",
    u"archivedisplay",  u"notificationdisplay", u"alarmsdisplay", u"alarmeditdisplay", u"logsdisplay",
    u"logentrydisplay", u"devicesdisplay",  u"deviceeditdisplay", u"kioskpindisplay",
};
constexpr int CLASS_COUNT = static_cast<int>(sizeof(g_classWords) / sizeof(g_classWords[0]));
static_assert(CLASS_COUNT == 24);

// One registry slot per class number; a slot with a null constructor makes the factory fall back
// to a plain element.
struct tagSClassEntry
{
    GUI2_PFN_CREATEELEMENT m_pfnCreate = nullptr;
    GUI2_PFN_SETACTION m_pfnSetAction = nullptr;
};
// Indexed directly by class number, so slot 0 (the plain class) is never filled and only slots
// 1..24 can hold registrations.
tagSClassEntry g_classes[CLASS_COUNT + 1];

// Suffixes of the action-<name> attributes handed to a class's action setter, tried in this order.
const char16_t* const g_actionNames[] = {u"ok", u"yes", u"no", u"cancel", u"close"};

} // namespace

const tagSThemeWord g_GUI2_DockWords[] = {
    {GUI2_DOCK_LEFT, u"left"}, {GUI2_DOCK_TOP, u"top"}, {GUI2_DOCK_RIGHT, u"right"},
    {GUI2_DOCK_BOTTOM, u"bottom"}, {GUI2_DOCK_FILL, u"fill"},
};
const int g_GUI2_DockWordCount = 5;
const tagSThemeWord g_GUI2_HAlignWords[] = {
    {GUI2_HALIGN_LEFT, u"left"}, {GUI2_HALIGN_CENTER, u"center"}, {GUI2_HALIGN_RIGHT, u"right"}};
const int g_GUI2_HAlignWordCount = 3;
const tagSThemeWord g_GUI2_VAlignWords[] = {
    {GUI2_VALIGN_TOP, u"top"}, {GUI2_VALIGN_CENTER, u"center"}, {GUI2_VALIGN_BOTTOM, u"bottom"}};
const int g_GUI2_VAlignWordCount = 3;
const tagSThemeWord g_GUI2_TextCaseWords[] = {
    {GUI2_TEXTCASE_ASIS, u"asis"}, {GUI2_TEXTCASE_LOWER, u"lower"}, {GUI2_TEXTCASE_UPPER, u"upper"}};
const int g_GUI2_TextCaseWordCount = 3;
// Starts with the empty word; the table is walked by count, so the words after it still match.
const tagSThemeWord g_GUI2_ImageFillWords[] = {
    {GUI2_IMAGEFILL_NONE, u""},          {GUI2_IMAGEFILL_NONE, u"none"},
    {GUI2_IMAGEFILL_FULL, u"full"},      {GUI2_IMAGEFILL_TILE, u"tile"},
    {GUI2_IMAGEFILL_KEEPASPECT, u"keepaspect"}, {GUI2_IMAGEFILL_KEEPASPECT, u"keep-aspect"},
    {GUI2_IMAGEFILL_WIDTH, u"width"},    {GUI2_IMAGEFILL_HEIGHT, u"height"},
};
const int g_GUI2_ImageFillWordCount = 8;

// Empty gives 0, a word outside the table gives CLASS_COUNT + 1, and a listed word gives its index
// plus one; for example "edit" sits at index 2 and gives 3.
int32_t GetElementClassNumber(const tstring& sClassWord)
{
    if (sClassWord.IsEmpty())
        return GUI2_CLASS_PLAIN;
    for (int i = 0; i < CLASS_COUNT; ++i)
        if (sClassWord == g_classWords[i])
            return i + 1;
    return GUI2_CLASS_UNKNOWN;
}

const char16_t* GetElementClassWord(int32_t nClass)
{
    // Inverse of GetElementClassNumber for 1..24; the plain and unknown numbers have no word and
    // give null.
    return (nClass >= 1 && nClass <= CLASS_COUNT) ? g_classWords[nClass - 1] : nullptr;
}

bool RegisterElementClass(int32_t nClass, GUI2_PFN_CREATEELEMENT pfnCreate, GUI2_PFN_SETACTION pfnSetAction)
{
    // Slot 0 and the unknown number are refused, so only table classes can hold a constructor; a
    // second call for the same number overwrites the earlier pair.
    if (nClass < 1 || nClass > CLASS_COUNT || !pfnCreate)
        return false;
    g_classes[nClass].m_pfnCreate = pfnCreate;
    g_classes[nClass].m_pfnSetAction = pfnSetAction;
    return true;
}

void ResetElementClasses()
{
    for (tagSClassEntry& entry : g_classes)
        entry = tagSClassEntry();
}

CElement* CreateElementByClass(CAppViewHost* pHost, const tstring& sClassWord, CElement* pParent)
{
    const int32_t nClass = GetElementClassNumber(sClassWord);
    CElement* pElement = nullptr;
    // Plain, unknown and unregistered classes skip the constructor; a constructor that returns
    // null also falls back to a plain CElement below.
    if (nClass >= 1 && nClass <= CLASS_COUNT && g_classes[nClass].m_pfnCreate)
        pElement = g_classes[nClass].m_pfnCreate(pHost);
    if (!pElement)
        pElement = new CElement(pHost);
    // Any non-empty word, even one outside the table, is kept as the class name; ApplyAttributes
    // later derives the class number from it again.
    pElement->SetClassName(nClass == GUI2_CLASS_PLAIN ? tstring() : sClassWord);
    if (pParent)
        pParent->AddChild(pElement);
    return pElement;
}

const CThemeArea* FindTemplateArea(const CThemeArea* pArea, const std::vector<const CThemeLayout*>& layouts)
{
    tstring sTemplate;
    // No area, no template attribute and an empty template attribute all mean there is no
    // template.
    if (!pArea || !pArea->GetStringAttribute(u"template", sTemplate) || sTemplate.IsEmpty())
        return nullptr;
    for (const CThemeLayout* pLayout : layouts)
    {
        if (!pLayout)
            continue;
        const CThemeArea* pFound = pLayout->FindNamedArea(sTemplate);
        // Layouts are searched in order and the first match wins; a match that is the area itself
        // is skipped, so the search goes on into later layouts.
        if (pFound && pFound != pArea)
            return pFound;
    }
    return nullptr;
}

namespace
{

// Each attribute present on the area is pushed into the element; an absent attribute leaves what
// the template or constructor set, which is how an area overrides its template.
void ApplyAttributes(CElement* pElement, const CThemeArea* pArea, const tagSBuildContext& context)
{
    tstring s;
    int32_t n = 0;
    bool b = false;
    uint32_t cr = 0;

    if (pArea->GetStringAttribute(u"name", s))
        pElement->SetName(s);
    if (pArea->GetBoolAttribute(u"visible", b))
        pElement->SetVisible(b);
    // This runs after visible= is read, so an area with a state word always starts hidden, even
    // when it says visible=true.
    if (pArea->GetStringAttribute(u"state", s))
    {
        pElement->SetStateWord(s);
        pElement->SetVisible(false);
    }
    // The flag from GetSizeAttribute chooses a percent size over a pixel size.
    if (pArea->GetSizeAttribute(u"width", n, b))
        pElement->SetWidth(n, b ? GUI2_SIZE_PERCENT : GUI2_SIZE_PIXELS);
    if (pArea->GetSizeAttribute(u"height", n, b))
        pElement->SetHeight(n, b ? GUI2_SIZE_PERCENT : GUI2_SIZE_PIXELS);
    if (pArea->GetIntAttribute(u"offsetx", n))
        pElement->SetOffsetX(n);
    if (pArea->GetIntAttribute(u"offsety", n))
        pElement->SetOffsetY(n);
    if (pArea->GetEnumAttribute(u"dock", g_GUI2_DockWords, g_GUI2_DockWordCount, n))
        pElement->SetDock(n);
    if (pArea->GetEnumAttribute(u"halign", g_GUI2_HAlignWords, g_GUI2_HAlignWordCount, n))
        pElement->SetHAlign(n);
    if (pArea->GetEnumAttribute(u"valign", g_GUI2_VAlignWords, g_GUI2_VAlignWordCount, n))
        pElement->SetVAlign(n);
    if (pArea->GetColorAttribute(u"backcolor", cr))
    {
        // Opacity defaults to 100 and is read only when a back colour is given; on its own it has
        // no effect.
        int32_t nOpacity = 100;
        pArea->GetPercentAttribute(u"backcolor-opacity", nOpacity);
        pElement->GetBackgroundPart(true)->SetColor(cr, nOpacity);
    }
    if (pArea->GetStringAttribute(u"text", s))
    {
        // The text part is created first, and the text then goes through DispatchEvent rather than
        // straight into the part, so a widget such as a button can route it to its named caption
        // children.
        pElement->GetTextPart(true);
        STextEvent event(GUI2_EVENT_SET_TEXT, s, 0);
        pElement->DispatchEvent(event);
    }
    if (pArea->GetColorAttribute(u"textcolor", cr))
        pElement->GetTextPart(true)->SetColor(cr);
    if (pArea->GetColorAttribute(u"textshadowcolor", cr))
        pElement->GetTextPart(true)->SetShadowColor(cr);
    if (pArea->GetEnumAttribute(u"textcase", g_GUI2_TextCaseWords, g_GUI2_TextCaseWordCount, n))
        pElement->GetTextPart(true)->SetTextCase(n);
    if (pArea->GetStringAttribute(u"fontface", s))
        pElement->GetTextPart(true)->SetFace(s);
    if (pArea->GetIntAttribute(u"fontsize", n))
        pElement->GetTextPart(true)->SetSize(n);
    // fontweight wins over fontbold; fontbold turns any non-zero value into weight 700 and zero
    // into 400.
    if (pArea->GetIntAttribute(u"fontweight", n))
        pElement->GetTextPart(true)->SetWeight(n);
    else if (pArea->GetIntAttribute(u"fontbold", n))
        pElement->GetTextPart(true)->SetWeight(n ? 700 : 400);
    if (pArea->GetEnumAttribute(u"texthalign", g_GUI2_HAlignWords, g_GUI2_HAlignWordCount, n))
        pElement->GetTextPart(true)->SetHAlign(n);
    if (pArea->GetEnumAttribute(u"textvalign", g_GUI2_VAlignWords, g_GUI2_VAlignWordCount, n))
        pElement->GetTextPart(true)->SetVAlign(n);
    if (pArea->GetStringAttribute(u"image", s))
    {
        CImagePart* pPart = pElement->GetImagePart(true);
        // The image part exists once image= is given, even with no resource store or an unknown
        // name; the part then simply has no picture.
        if (CResources::Image* pImage = context.m_pResources ? context.m_pResources->FindImage(s) : nullptr)
            pPart->SetImage(pImage);
    }
    if (pArea->GetIntAttribute(u"imagewidth", n))
        pElement->GetImagePart(true)->m_nWidth = n;
    if (pArea->GetIntAttribute(u"imageheight", n))
        pElement->GetImagePart(true)->m_nHeight = n;
    if (pArea->GetIntAttribute(u"imageoffsetx", n))
        pElement->GetImagePart(true)->m_nOffsetX = n;
    if (pArea->GetIntAttribute(u"imageoffsety", n))
        pElement->GetImagePart(true)->m_nOffsetY = n;
    if (pArea->GetEnumAttribute(u"imagefill", g_GUI2_ImageFillWords, g_GUI2_ImageFillWordCount, n))
        pElement->GetImagePart(true)->m_nFill = n;
    if (pArea->GetEnumAttribute(u"imagehalign", g_GUI2_HAlignWords, g_GUI2_HAlignWordCount, n))
        pElement->GetImagePart(true)->m_nHAlign = n;
    if (pArea->GetEnumAttribute(u"imagevalign", g_GUI2_VAlignWords, g_GUI2_VAlignWordCount, n))
        pElement->GetImagePart(true)->m_nVAlign = n;

    // The class number comes from the element's class name, which for an area built through a
    // template is whatever that element was created with.
    const int32_t nClass = GetElementClassNumber(pElement->GetClassName());
    if (nClass >= 1 && nClass <= CLASS_COUNT && g_classes[nClass].m_pfnSetAction)
    {
        for (const char16_t* pszAction : g_actionNames)
        {
            // For example "action-cancel"; only classes with a registered setter read these
            // attributes.
            const tstring sAttribute = tstring(u"action-") + pszAction;
            if (pArea->GetStringAttribute(sAttribute.c_str(), s))
                g_classes[nClass].m_pfnSetAction(pElement, pszAction, s);
        }
    }
}

// Shared across one whole BuildElement call: the elements made so far, and whether the budget
// error was already logged, so it is logged once per build.
struct tagSBuildState
{
    int m_nElements = 0;
    bool m_bBudgetLogged = false;
};

// Template hops are counted along the whole path from the build's start, children included,
// so a loop that runs through a template's child is cut as surely as a direct one.
CElement* BuildArea(CAppViewHost* pHost, const CThemeArea* pArea, const tagSBuildContext& context,
                    CElement* pParent, int nTemplateDepth, tagSBuildState& state)
{
    CElement* pElement = nullptr;
    // The template's element is built first under the same parent; this area's attributes and
    // children are then added on top of it.
    if (const CThemeArea* pTemplate = FindTemplateArea(pArea, context.m_layouts))
    {
        // At the limit the template is ignored and the area falls through to its own class below;
        // with a limit of 16, the area reached after 16 hops is built from class=.
        if (nTemplateDepth >= GUI2_MAX_TEMPLATE_DEPTH)
        {
            if (context.m_pLog)
            {
                tstring sTemplate;
                pArea->GetStringAttribute(u"template", sTemplate);
                context.m_pLog->LogError(u"Theme",
                                         u"Template chain through '%s' is deeper than %d; the area is built "
                                         u"without it (a template loop?)",
                                         sTemplate, GUI2_MAX_TEMPLATE_DEPTH);
            }
        }
        else
        {
            // nTemplateDepth + 1 counts the hop; the template's own children are built inside this
            // call, so they come before this area's children.
            pElement = BuildArea(pHost, pTemplate, context, pParent, nTemplateDepth + 1, state);
        }
    }
    if (!pElement)
    {
        tstring sClass;
        pArea->GetStringAttribute(u"class", sClass);
        pElement = CreateElementByClass(pHost, sClass, pParent);
    }
    // Images are loaded before ApplyAttributes, so the image= lookup there can find the pictures
    // this area names.
    if (context.m_pResources)
        context.m_pResources->LoadAreaImages(pArea, context.m_sThemeFolder, false);
    ApplyAttributes(pElement, pArea, context);
    // Every area built counts, template areas included, so an area reached through several
    // template hops costs one element per hop.
    ++state.m_nElements;
    for (const CThemeArea* pChild : pArea->GetChildren())
    {
        // The budget is checked only before each child, so the area itself and its template chain
        // are always built; once the limit is reached, each level stops at its next child.
        if (state.m_nElements >= GUI2_MAX_BUILD_ELEMENTS)
        {
            if (!state.m_bBudgetLogged && context.m_pLog)
                context.m_pLog->LogError(u"Theme", u"The theme makes more than %d elements; the rest is left out",
                                         GUI2_MAX_BUILD_ELEMENTS);
            state.m_bBudgetLogged = true;
            break;
        }
        // The result is not needed here: the factory has already appended the child to pElement.
        BuildArea(pHost, pChild, context, pElement, nTemplateDepth, state);
    }
    return pElement;
}

} // namespace

CElement* BuildElement(CAppViewHost* pHost, const CThemeArea* pArea, const tagSBuildContext& context,
                       CElement* pParent)
{
    if (!pArea)
        return nullptr;
    // A fresh state for each call, so the element budget and the one-time log apply to a single
    // build.
    tagSBuildState state;
    return BuildArea(pHost, pArea, context, pParent, 0, state);
}

} // namespace GUI2
