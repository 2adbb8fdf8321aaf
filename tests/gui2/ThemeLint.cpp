/*
 * Checks a theme folder in three passes and returns every problem as one sentence in a shared
 * list. The raw pass reads theme.xml as written: it checks element and attribute names against a
 * table, checks each value with the builder's own getters, and compares image= names with the
 * files on disk. The model pass parses the theme and follows each area's template chain through
 * its layout and the GlobalTemplate layout. The tree pass builds a CAppView for several screen
 * sizes and checks names, classes, state children, touch-target sizes, key actions and forms
 * beside the keyboard; to measure, it changes state selections and visibility, re-applies the view
 * size, and puts most of them back. Test_JoinProblems and Test_ProblemsMention format and search
 * the returned list.
 */
#include "ThemeLint.h"

#include <cairo.h>
#include <fnmatch.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "Gui2TestSupport.h"
#include "core/FileFunc.h"
#include "core/LogStream.h"
#include "gui2/AppView.h"
#include "gui2/Builder.h"
#include "gui2/Element.h"
#include "gui2/ElementParts.h"
#include "gui2/Theme.h"
#include "gui2/Widget.h"
#include "xml/Element.h"

using namespace GUI2;

namespace
{

using Problems = std::vector<std::string>;

// Converts to UTF-8, since every problem message is built as a std::string.
std::string U8(const tstring& s)
{
    return s.ToUTF8();
}

// Converts UTF-8 back into the string type that the GUI, XML and core calls take.
tstring W(const std::string& s)
{
    tstring t;
    t.FromUTF8(s);
    return t;
}

// Lowers byte by byte. The cast through unsigned char keeps std::tolower from receiving a negative
// value for bytes above 0x7F. Names, state words, layout names and attribute keys are compared
// case-insensitively through this helper.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// ---------------------------------------------------------------------------------------
// Raw pass: theme.xml as written.

enum AttributeForm
{
    // Each form selects the getter or test that HasForm applies to an attribute value.
    FORM_TEXT,
    FORM_INT,
    FORM_SIZE,
    FORM_COLOR,
    FORM_PERCENT,
    FORM_DOCK,
    FORM_HALIGN,
    FORM_VALIGN,
    FORM_TEXTCASE,
    FORM_IMAGEFILL,
    FORM_CLASS,
    FORM_FONTFACE,
    FORM_PICTURE,
};

// Keys are lower case because Area lowers each attribute key before looking it up here. A key
// missing from the table is reported as unknown. The function-local static is built once, on first
// use.
const std::map<std::string, AttributeForm>& AreaAttributes()
{
    static const std::map<std::string, AttributeForm> s_forms = {
        {"template", FORM_TEXT},        {"class", FORM_CLASS},          {"name", FORM_TEXT},
        {"visible", FORM_INT},          {"state", FORM_TEXT},           {"width", FORM_SIZE},
        {"height", FORM_SIZE},          {"offsetx", FORM_INT},          {"offsety", FORM_INT},
        {"dock", FORM_DOCK},            {"halign", FORM_HALIGN},        {"valign", FORM_VALIGN},
        {"backcolor", FORM_COLOR},      {"backcolor-opacity", FORM_PERCENT}, {"text", FORM_TEXT},
        {"textcolor", FORM_COLOR},      {"textshadowcolor", FORM_COLOR}, {"textcase", FORM_TEXTCASE},
        {"fontface", FORM_FONTFACE},    {"fontsize", FORM_INT},         {"fontweight", FORM_INT},
        {"fontbold", FORM_INT},         {"texthalign", FORM_HALIGN},    {"textvalign", FORM_VALIGN},
        {"image", FORM_PICTURE},        {"imagewidth", FORM_INT},       {"imageheight", FORM_INT},
        {"imageoffsetx", FORM_INT},     {"imageoffsety", FORM_INT},     {"imagefill", FORM_IMAGEFILL},
        {"imagehalign", FORM_HALIGN},   {"imagevalign", FORM_VALIGN},   {"action-ok", FORM_TEXT},
        {"action-yes", FORM_TEXT},      {"action-no", FORM_TEXT},       {"action-cancel", FORM_TEXT},
        {"action-close", FORM_TEXT},
    };
    return s_forms;
}

// Whether the value has the form the builder accepts (the builder's own getters decide).
bool HasForm(AttributeForm nForm, const tstring& sValue)
{
    // Stores the value under the key "v" on a throwaway area that has no parent, then asks the
    // getter for the form. The getter's boolean result is the answer, and the values it writes
    // into n, b or cr are discarded.
    CThemeArea area(nullptr);
    area.SetAttribute(u"v", sValue.c_str());
    int32_t n = 0;
    bool b = false;
    uint32_t cr = 0;
    switch (nForm)
    {
    // Text and picture values are accepted as they are. Whether a named picture exists is checked
    // apart from this, in RawPass::Picture.
    case FORM_TEXT:
    case FORM_PICTURE:
        return true;
    case FORM_INT:
        return area.GetIntAttribute(u"v", n);
    case FORM_SIZE:
        return area.GetSizeAttribute(u"v", n, b);
    case FORM_COLOR:
        return area.GetColorAttribute(u"v", cr);
    case FORM_PERCENT:
        return area.GetPercentAttribute(u"v", n);
    case FORM_DOCK:
        return area.GetEnumAttribute(u"v", g_GUI2_DockWords, g_GUI2_DockWordCount, n);
    case FORM_HALIGN:
        return area.GetEnumAttribute(u"v", g_GUI2_HAlignWords, g_GUI2_HAlignWordCount, n);
    case FORM_VALIGN:
        return area.GetEnumAttribute(u"v", g_GUI2_VAlignWords, g_GUI2_VAlignWordCount, n);
    case FORM_TEXTCASE:
        return area.GetEnumAttribute(u"v", g_GUI2_TextCaseWords, g_GUI2_TextCaseWordCount, n);
    case FORM_IMAGEFILL:
        return area.GetEnumAttribute(u"v", g_GUI2_ImageFillWords, g_GUI2_ImageFillWordCount, n);
    case FORM_CLASS:
    {
        // A class word passes only when its number lies in the inclusive range from
        // GUI2_CLASS_BUTTON to GUI2_CLASS_KIOSKPINDISPLAY; any number outside that range fails.
        const int32_t nClass = GetElementClassNumber(sValue);
        return nClass >= GUI2_CLASS_BUTTON && nClass <= GUI2_CLASS_KIOSKPINDISPLAY;
    }
    case FORM_FONTFACE:
        // A font face passes up to 31 units as GetLength counts them, so a 32-unit name fails.
        return sValue.GetLength() <= 31;
    }
    // Reached only for a value outside the enumerators handled above.
    return false;
}

// Every file below the folder, relative, '/' separated.
void ListFiles(const std::string& sFolder, const std::string& sPrefix, std::set<std::string>& files)
{
    // Walks the folder recursively and builds relative paths from the prefix. For example, a file
    // a.png inside pics/pageimages becomes "pics/pageimages/a.png". The case of each name is kept,
    // so later set lookups are case-sensitive.
    std::vector<tstring> folders;
    std::map<tstring, uint64_t> names;
    // A folder that cannot be listed adds nothing and ends that branch of the walk without a
    // message.
    if (Core_ListDirectory(W(sFolder).c_str(), &folders, &names) != CORE_RESULT_OK)
        return;
    for (const auto& [sName, nSize] : names)
        files.insert(sPrefix + U8(sName));
    for (const tstring& sName : folders)
        ListFiles(sFolder + "/" + U8(sName), sPrefix + U8(sName) + "/", files);
}

struct RawPass
{
    // Holds the theme folder, without a trailing separator, because paths are joined with "/".
    std::string m_sFolder;
    // A reference to the caller's list, which must outlive the pass.
    Problems& m_problems;
    // Filled by Run before any area is walked; Picture looks names up in it.
    std::set<std::string> m_files;     // every file of the theme
    // Collected while areas are walked; Run then reports every .png that is not in this set.
    std::set<std::string> m_pictures;  // files some image= names

    // Theme names use '\' as the separator, while m_files uses '/'. The name is rejected if it
    // contains '/', and otherwise converted before comparison. An empty value is ignored.
    void Picture(const std::string& sWhere, const std::string& sName)
    {
        if (sName.empty())
            return;
        if (sName.find('/') != std::string::npos)
        {
            m_problems.push_back(sWhere + ": picture name '" + sName + "' uses '/' (write '\\')");
            return;
        }
        std::string sPath = sName;
        std::replace(sPath.begin(), sPath.end(), '\\', '/');
        if (sPath.find('*') != std::string::npos || sPath.find('?') != std::string::npos)
        {
            const size_t nSlash = sPath.find_last_of('/');
            const std::string sDir = nSlash == std::string::npos ? "" : sPath.substr(0, nSlash + 1);
            // A wildcard in the folder part is reported, and matching still goes on, using that
            // folder text as a literal prefix.
            if (sDir.find_first_of("*?") != std::string::npos)
                m_problems.push_back(sWhere + ": wildcard in a folder of '" + sName + "'");
            bool bAny = false;
            for (const std::string& f : m_files)
                if (f.compare(0, sDir.size(), sDir) == 0 && f.find('/', sDir.size()) == std::string::npos &&
                    fnmatch(sPath.c_str(), f.c_str(), FNM_PATHNAME) == 0)
                {
                    m_pictures.insert(f);
                    bAny = true;
                }
            // A pattern that matches no file is reported once. Each file it does match counts as
            // named.
            if (!bAny)
                m_problems.push_back(sWhere + ": wildcard '" + sName + "' matches no picture");
            return;
        }
        // A plain name must equal a listed path exactly. The set comparison is case-sensitive,
        // which is why the message mentions case.
        if (!m_files.count(sPath))
            m_problems.push_back(sWhere + ": missing picture '" + sName + "' (names must match the file's case)");
        else
            m_pictures.insert(sPath);
    }

    // Walks one element and its subtree. sWhere grows like "layout Default > root > button", and
    // an unnamed area appears as "area". An element other than <area> is reported and its subtree
    // is not walked.
    void Area(const XML_CElement& e, const std::string& sWhere)
    {
        if (e.GetName() != u"area")
        {
            m_problems.push_back(sWhere + ": unknown element <" + U8(e.GetName()) + "> (skipped by the parser)");
            return;
        }
        tstring sName;
        e.GetAttributes().Lookup(u"name", sName);
        const std::string sHere = sWhere + " > " + (sName.IsEmpty() ? std::string("area") : U8(sName));
        // Each attribute gets at most one report: unknown key first, then wrong form. A key that
        // passes and is a picture is then checked against the files.
        const auto& map = e.GetAttributes().GetMap();
        for (Core_POSITION pos = map.GetStartPosition(); pos;)
        {
            const char16_t* pszKey = nullptr;
            tstring sValue;
            map.GetNextAssoc(pos, pszKey, sValue);
            const std::string sKey = Lower(U8(tstring(pszKey)));
            const auto it = AreaAttributes().find(sKey);
            if (it == AreaAttributes().end())
                m_problems.push_back(sHere + ": unknown attribute " + sKey);
            else if (!HasForm(it->second, sValue))
                m_problems.push_back(sHere + ": " + sKey + "=\"" + U8(sValue) + "\" has not the form the builder reads");
            else if (it->second == FORM_PICTURE)
                Picture(sHere, U8(sValue));
        }
        // Children are walked whatever their parent's attributes held.
        for (const XML_CElement* pChild : e.GetChildren())
            Area(*pChild, sHere);
    }

    void Run()
    {
        // The whole file is read as bytes. A file that cannot be read and an empty file both give
        // empty text, and both are reported the same way.
        const std::string sFile = m_sFolder + "/theme.xml";
        std::vector<uint8_t> bytes;
        Core_ReadFileToVector(W(sFile).c_str(), bytes);
        const std::string sText(bytes.begin(), bytes.end());
        if (sText.empty())
        {
            m_problems.push_back(sFile + ": missing or empty");
            // Returning here leaves m_files unlisted, so none of the picture checks run.
            return;
        }
        // A plain substring search, so it also finds "${" inside comments and attribute values.
        if (sText.find("${") != std::string::npos)
            m_problems.push_back("theme.xml: holds '${', which the program never substitutes");
        // The files are listed before parsing, so Picture can look names up as the areas are
        // walked.
        ListFiles(m_sFolder, "", m_files);

        XML_CDocument doc;
        // Only the result of Finish decides whether the text counts as well-formed.
        doc.ParseChunk(sText.data(), static_cast<int>(sText.size()));
        if (!doc.Finish())
        {
            m_problems.push_back("theme.xml: not well-formed XML");
            return;
        }
        const XML_CElement& root = doc.GetRoot();
        // A wrong root name is reported, but its children are still walked as layouts.
        if (root.GetName() != u"theme")
            m_problems.push_back("theme.xml: root element is <" + U8(root.GetName()) + ">, must be exactly <theme>");
        std::vector<std::string> layouts;
        for (const XML_CElement* pLayout : root.GetChildren())
        {
            if (pLayout->GetName() != u"layout")
            {
                m_problems.push_back("theme: unknown element <" + U8(pLayout->GetName()) + ">");
                continue;
            }
            tstring sName;
            pLayout->GetAttributes().Lookup(u"name", sName);
            // Lowered names are collected in document order for the Default and GlobalTemplate
            // checks after the loop.
            layouts.push_back(Lower(U8(sName)));
            const std::string sWhere = "layout " + U8(sName);
            int nAreas = 0;
            // Only <area> children are counted. Other children still go to Area, which reports
            // them as unknown elements.
            for (const XML_CElement* pArea : pLayout->GetChildren())
            {
                nAreas += pArea->GetName() == u"area";
                Area(*pArea, sWhere);
            }
            if (nAreas != 1)
                m_problems.push_back(sWhere + ": " + std::to_string(nAreas) + " top-level areas, must be exactly one");
            // Each layout other than GlobalTemplate must set the four text defaults on its root
            // area. A count of at least one means an <area> child exists for FindChild to return,
            // and this check reads only that child.
            if (nAreas >= 1 && Lower(U8(sName)) != "globaltemplate")
            {
                const XML_CElement* pRoot = pLayout->FindChild(u"area");
                for (const char16_t* psz : {u"fontface", u"fontsize", u"textcolor", u"fontweight"})
                {
                    tstring s;
                    if (!pRoot->GetAttributes().Lookup(psz, s))
                        m_problems.push_back(sWhere + ": root area sets no " + U8(tstring(psz)) +
                                             " (nothing else gives text a default)");
                }
            }
        }
        // The names were lowered, so "Default" in any case passes.
        if (std::find(layouts.begin(), layouts.end(), "default") == layouts.end())
            m_problems.push_back("theme: no Default layout");
        const auto itGlobal = std::find(layouts.begin(), layouts.end(), "globaltemplate");
        // Only the first GlobalTemplate entry is tested, and it must be the final element of the
        // list.
        if (itGlobal != layouts.end() && itGlobal + 1 != layouts.end())
            m_problems.push_back("theme: GlobalTemplate is not the last layout");

        // Holds one fixed path, written with '/' as m_files stores it.
        for (const char* psz : {"pics/pageimages/folder.png"})
            if (!m_files.count(psz))
                m_problems.push_back(std::string("theme: ") + psz + " is missing (the folder tiles' last fallback)");
        // Each .png file must be named by an image= and must decode. The suffix test is
        // case-sensitive, and names of four bytes or fewer are skipped.
        for (const std::string& f : m_files)
        {
            if (f.size() <= 4 || f.compare(f.size() - 4, 4, ".png") != 0)
                continue;
            if (!m_pictures.count(f))
                m_problems.push_back("theme: picture " + f + " is never named by an image=");
            // On failure cairo returns a surface in an error status rather than null, so the
            // status test and the destroy below both run on every file.
            cairo_surface_t* pImage = cairo_image_surface_create_from_png((m_sFolder + "/" + f).c_str());
            if (cairo_surface_status(pImage) != CAIRO_STATUS_SUCCESS)
                m_problems.push_back("theme: picture " + f + " is no readable PNG");
            cairo_surface_destroy(pImage);
        }
    }
};

// ---------------------------------------------------------------------------------------
// Model pass: template resolution over the search list each screen layout builds with.

void CheckTemplates(const CTheme& theme, Problems& problems)
{
    // Each layout other than the GlobalTemplate resolves templates through itself and then the
    // GlobalTemplate. The walk covers both trees, so GlobalTemplate areas are checked once per
    // layout that uses them.
    const CThemeLayout* pGlobal = theme.GetTemplateLayout();
    for (int i = 0; i < theme.GetLayoutCount(); ++i)
    {
        const CThemeLayout* pLayout = theme.GetLayout(i);
        if (pLayout == pGlobal)
            continue;
        const std::vector<const CThemeLayout*> search = {pLayout, pGlobal};
        // A std::function, so the lambda can call itself on each child.
        std::function<void(const CThemeArea*)> walk = [&](const CThemeArea* pArea) {
            const char16_t* pszTemplate = nullptr;
            if (pArea->GetAttribute(u"template", pszTemplate) && *pszTemplate)
            {
                // The chain starts with its own area already in seen, so a chain that leads back
                // to it counts as a cycle. Example: A has template B and B has template A. B is
                // added, its template resolves to A, A is already seen, and "template cycle B ->
                // A" is reported.
                std::set<const CThemeArea*> seen = {pArea};
                std::string sChain = U8(tstring(pszTemplate));
                const CThemeArea* p = FindTemplateArea(pArea, search);
                if (!p)
                    problems.push_back("layout " + U8(pLayout->GetName()) + ": template '" + sChain +
                                       "' does not resolve");
                // A link that fails to resolve further along the chain ends this loop without a
                // message. It is reported when the walk reaches the area that holds it, if that
                // area lies in the searched trees.
                while (p)
                {
                    if (!seen.insert(p).second)
                    {
                        problems.push_back("layout " + U8(pLayout->GetName()) + ": template cycle " + sChain);
                        break;
                    }
                    const char16_t* pszNext = nullptr;
                    if (!p->GetAttribute(u"template", pszNext) || !*pszNext)
                        break;
                    sChain += " -> " + U8(tstring(pszNext));
                    p = FindTemplateArea(p, search);
                }
            }
            for (const CThemeArea* pChild : pArea->GetChildren())
                walk(pChild);
        };
        // The GlobalTemplate entry may be null when the theme has none; Test_LintTheme reports
        // that separately.
        for (const CThemeLayout* p : search)
            if (p && p->GetRootArea())
                walk(p->GetRootArea());
    }
}

// ---------------------------------------------------------------------------------------
// Tree pass: what the code looks up in the built view.

struct DisplaySpec
{
    // The state word, in lower case, that DisplayOfState matches against children of
    // display.current.
    const char* m_pszState;
    // Compared exactly with the built element's class name.
    const char* m_pszClass; // "" for a plain area
    // Each name must be found at least once below the display.
    std::vector<const char*> m_names;
};

// Expands to the four paging button names inside the braced lists below.
#define PAGING "page.start", "page.previous", "page.next", "page.end"
// One entry per child of display.current that the code selects. CheckDisplayTouchTargets selects
// the entries in this order, so display.current ends on the last entry's state. The "default"
// entry requires only a plain child with that state word.
const std::vector<DisplaySpec>& Displays()
{
    static const std::vector<DisplaySpec> s_displays = {
        {"starting", "", {"status.text", "button.devices"}},
        {"disconnected", "", {"status.text", "button.devices"}},
        {"login", "logindisplay", {"login.username", "login.password", "login.language", "login.execute", "keyboard",
                                   "languages", "keyboard.list", "view.item.text", "view.item.state"}},
        {"folder", "folderdisplay", {"view.items", "view.item", "view.item.text", "view.item.image", "view.item.color",
                                     "page.range", PAGING}},
        {"tags",
         "tagsdisplay",
         {"view.items", "view.item", "view.headeritem", "view.headeritem.text", "view.item.button",
          "view.item.tag.text", "view.item.tag.help", "view.item.tag.edit", "view.item.tag.value",
          "view.item.tag.value.text", "view.item.tag.unit.text", "view.item.tag.check", "view.item.tag.command",
          "view.loading", "view.message", "page.range", PAGING}},
        {"tagedit", "tageditdisplay", {"tag.text", "tag.desc", "tag.desc.text", "tag.unit.text", "tag.type",
                                       "tag.value.current.text", "tag.value.current.check", "tag.value.new",
                                       "tag.value.new.check", "tag.accept", "keyboard", "enums", "keyboard.list",
                                       "view.item.text", "view.item.state", "view.loading", "tag.value.stale",
                                       "tag.value.stale.text"}},
        {"alarms", "alarmsdisplay", {"button.ack", "view.items", "view.item", "view.item.alarm.state",
                                     "view.item.alarm.text", PAGING}},
        {"alarmedit", "alarmeditdisplay", {"alarm.text", "alarm.timestamp.text", "alarm.desc.text", "alarm.acknowledge"}},
        {"logs", "logsdisplay", {"view.items", "view.item", "view.item.text", PAGING}},
        {"logentry", "logentrydisplay", {"item.text", "item.timestamp.text", "item.tags.text"}},
        {"archives", "archivesdisplay", {"view.items", "view.item", "view.item.text", PAGING}},
        {"archive", "archivedisplay", {"view.items", "view.item", "view.item.text", "view.item.value",
                                       "view.item.value.text", "view.item.unit.text", PAGING}},
        {"reports", "reportsdisplay", {"view.items", "view.item", "view.item.text", PAGING}},
        {"report", "reportdisplay", {"view.report", PAGING}},
        {"devices", "devicesdisplay", {"button.edit", "button.browse", "button.specify", "button.add", "view.items",
                                       "view.item", "view.item.text", "view.item.image", "view.item.color", PAGING}},
        {"deviceedit", "deviceeditdisplay", {"device.address", "device.accept", "keyboard"}},
        {"kioskpin", "kioskpindisplay", {"kiosk.pin", "kiosk.accept", "kiosk.cancel", "keyboard"}},
        {"default", "", {}},
    };
    return s_displays;
}

// The class every element of a name must have.
const std::map<std::string, std::string>& NamedClasses()
{
    // Every element with one of these lower-case names, anywhere in the tree, must have exactly
    // the class given; CheckTree compares the class name as written.
    static const std::map<std::string, std::string> s_classes = {
        {"home", "button"}, {"up", "button"}, {"back", "button"}, {"forward", "button"}, {"login", "button"},
        {"close", "button"}, {"button.devices", "button"}, {"alarmbutton", "button"},
        {"fullscreen.close", "button"}, {"notification.yes", "button"}, {"notification.no", "button"},
        {"notification.close", "button"}, {"page.start", "button"}, {"page.previous", "button"},
        {"page.next", "button"}, {"page.end", "button"}, {"view.item.button", "button"},
        {"view.item.tag.command", "button"}, {"view.item.tag.check", "check"}, {"view.item.delete", "button"},
        {"tag.accept", "button"}, {"tag.desc", "button"}, {"tag.value.new", "edit"}, {"button.ack", "button"},
        {"alarm.acknowledge", "button"}, {"alarm.desc", "button"}, {"button.print", "button"},
        {"button.fullscreen", "button"}, {"button.edit", "button"}, {"button.browse", "button"},
        {"button.specify", "button"}, {"button.add", "button"}, {"button.addall", "button"},
        {"login.username", "edit"}, {"login.password", "edit"}, {"login.language", "combobox"},
        {"login.execute", "button"}, {"kiosk.pin", "edit"}, {"kiosk.accept", "button"}, {"kiosk.cancel", "button"},
        {"device.address", "edit"}, {"device.default", "check"}, {"device.accept", "button"},
        {"view.items", "itemview"}, {"keyboard.list", "itemview"}, {"keyboard", "keyboard"},
        {"view.report", "reportpreview"}, {"view.fullscreen.report", "reportpreview"},
        {"notificationdisplay", "notificationdisplay"},
    };
    return s_classes;
}

// The state words the direct children of every element of a name must offer.
const std::map<std::string, std::vector<const char*>>& NamedStates()
{
    // Each listed word must be the state word of some direct child, compared in lower case. A word
    // such as "normal;empty" is compared as one whole word. The "edit" and "combobox" entries are
    // also applied by class in CheckTree, whatever the element's name.
    static const std::map<std::string, std::vector<const char*>> s_states = {
        {"user.state", {"loggedin", "loggedout"}},
        {"alarmbuttonstate", {"red_blink", "red_normal", "green_blink", "green_normal", "off"}},
        {"alarmbutton.count", {"normal", "large"}},
        {"seal", {"locked", "unlocked"}},
        {"notificationdisplay", {"style-normal", "style-transparent"}},
        {"notification.type", {"info", "error", "question", "enable", "disable"}},
        {"view.item.tag.value", {"number", "check", "command", "default"}},
        {"view.item.tag.edit", {"editable", "disabled", "readonly"}},
        {"view.item.tag.check", {"on", "off", "on_disabled", "off_disabled"}},
        {"view.item.alarm.state",
         {"active_unacked", "active_acked", "inactive_unacked", "inactive_acked", "suppressed", "disabled"}},
        {"alarm.state", {"active_unacked", "active_acked", "inactive_unacked", "inactive_acked", "suppressed", "disabled"}},
        {"view.item.datetime", {"datetime"}},
        {"view.item.status", {"good", "unknown", "bad"}},
        {"view.item.value", {"default", "number"}},
        {"view.item.color", {"black"}},
        {"device.edit.mode", {"add", "specify", "edit"}},
        {"device.default", {"on", "off"}},
        {"edit", {"normal", "normal;empty", "focus"}},
        {"combobox", {"normal", "normal;empty", "focus", "focus;empty"}},
        {"keyboard", {"keyboard.abc", "keyboard.123", "keyboard.numpad"}},
    };
    return s_states;
}

// Buttons the code disables: they need a look for it.
const std::set<std::string>& DisabledButtons()
{
    // Each button with one of these names needs a child with the state word "disabled".
    static const std::set<std::string> s_names = {
        "home", "up", "back", "forward", "login", "page.start", "page.previous", "page.next", "page.end",
        "view.item.button", "view.item.tag.command", "button.ack", "alarm.acknowledge", "button.print",
        "notification.yes", "notification.no"};
    return s_names;
}

// Keys that send no caption character.
const std::set<std::string>& SpecialKeys()
{
    // These key names are exempt from the one-printable-character caption test, and the number pad
    // check does not count their captions as typed characters.
    static const std::set<std::string> s_names = {"capitalcase", "backspace", "clear",      "space",
                                                  "numkey",      "abckey",    "nbsp",       "softhyphen",
                                                  "enter"};
    return s_names;
}

// A key that switches to the layout its name gives.
bool IsLayoutKey(const std::string& sName)
{
    // rfind from position 0 is a prefix test: "layout.keyboard.123" passes, and the text after the
    // first 7 characters names the layout.
    return sName.rfind("layout.", 0) == 0;
}

// The keyboard's layouts: its direct children with a state word.
std::vector<std::string> KeyboardLayouts(CElement* pKeyboard)
{
    // State words keep their case here; callers lower them where they compare.
    std::vector<std::string> layouts;
    for (CElement* c = pKeyboard->GetFirstChild(); c; c = c->GetNextSibling())
        if (!c->GetStateWord().IsEmpty())
            layouts.push_back(U8(c->GetStateWord()));
    return layouts;
}

// Names a display repeats (the value line and the new-value line both follow the tag's type):
// each word the code sets needs a look in at least one copy, else the display shows a blank.
struct DisplayStateSpec
{
    const char* m_pszDisplay;
    const char* m_pszName;
    // Words that the union of the children's state words, over all copies of the name in the
    // display, must cover.
    std::vector<const char*> m_words;
};

const std::vector<DisplayStateSpec>& DisplayStates()
{
    // For example, tagedit's copies of tag.type must together offer number, check, enum and
    // default. One copy with number and check, plus another with enum and default, passes.
    static const std::vector<DisplayStateSpec> s_states = {
        {"tagedit", "tag.type", {"number", "check", "enum", "default"}},
        {"tagedit", "tag.value.current.check", {"on", "off"}},
        {"tagedit", "tag.value.new.check", {"on", "off"}},
        {"tagedit", "view.item.state", {"selected"}},
        {"login", "view.item.state", {"selected"}},
    };
    return s_states;
}

// The pick lists and the container their display shows instead of the keyboard.
const std::map<std::string, std::string>& PickListContainers()
{
    // Maps a display's state word to the name of the container that must hold its keyboard.list.
    static const std::map<std::string, std::string> s_containers = {{"tagedit", "enums"}, {"login", "languages"}};
    return s_containers;
}

// The looks the code gives a pick list's item template by the number of entries.
const std::vector<const char*>& PickSizes()
{
    // Every word must be the state of a direct child of the pick list's view.item template, and
    // each such child must hold the text and the selection mark.
    static const std::vector<const char*> s_sizes = {"large", "medium", "small", "tiny", "micro"};
    return s_sizes;
}

// Lowered, so it can be looked up in the tables above.
std::string Name(const CElement* p)
{
    return Lower(U8(p->GetName()));
}

// The element's path, used both to start messages and as the key in the reported set.
std::string Where(const CElement* p)
{
    return U8(p->GetPath());
}

// Direct children only. Children without a state word are ignored, and words are lowered.
std::set<std::string> ChildStates(const CElement* p)
{
    std::set<std::string> words;
    for (const CElement* c = p->GetFirstChild(); c; c = c->GetNextSibling())
        if (!c->GetStateWord().IsEmpty())
            words.insert(Lower(U8(c->GetStateWord())));
    return words;
}

// Pre-order and including p itself; the recursion is as deep as the tree.
void ForEach(CElement* p, const std::function<void(CElement*)>& fn)
{
    fn(p);
    for (CElement* c = p->GetFirstChild(); c; c = c->GetNextSibling())
        ForEach(c, fn);
}

// Counts p itself when its name matches.
int CountNamed(CElement* pRoot, const char* pszName)
{
    int n = 0;
    ForEach(pRoot, [&](CElement* p) { n += Name(p) == pszName; });
    return n;
}

// An exact comparison of the class name; "" matches a plain area.
bool IsClass(const CElement* p, const char* pszClass)
{
    return U8(p->GetClassName()) == pszClass;
}

// The classes a finger presses, and so the ones held to touch-target sizes.
bool IsTouchable(const CElement* p)
{
    return IsClass(p, "button") || IsClass(p, "check") || IsClass(p, "edit") || IsClass(p, "combobox");
}

// The colour an element's background paints, when it paints one that hides what lies behind.
bool OpaqueBackground(const CElement* p, std::string& sColour)
{
    // A background counts only when cairo reads a solid RGBA from its pattern and the alpha is at
    // least 0.999. Other pattern types return an error status here and count as not opaque.
    // Channels are rounded to 0..255 and joined as "r,g,b"; for example, 0.5 gives 128.
    const CBackgroundPart* pBack = const_cast<CElement*>(p)->GetBackgroundPart();
    double r = 0, g = 0, b = 0, a = 0;
    if (!pBack || !pBack->GetPattern() || cairo_pattern_get_rgba(pBack->GetPattern(), &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS ||
        a < 0.999)
        return false;
    sColour = std::to_string(static_cast<int>(r * 255 + 0.5)) + "," + std::to_string(static_cast<int>(g * 255 + 0.5)) +
              "," + std::to_string(static_cast<int>(b * 255 + 0.5));
    return true;
}

// What the operator sees of a touch target: its own background less the edge strips painted in
// the colour behind it (the gaps between the faces of a bar's buttons); without a background
// of its own, the box around what it paints inside (a picture on a white square).
RECT FaceOf(CElement* p)
{
    // With an opaque background of its own, the face is the element's rect less strips. A strip is
    // a visible child docked on an edge whose colour equals that of the nearest opaque ancestor.
    // Example: a button from 0 to 100 with a strip docked right from 96 to 100 in the parent's
    // colour gets a face that ends at 96.
    RECT rc = p->GetRect();
    std::string sOwn;
    if (OpaqueBackground(p, sOwn))
    {
        std::string sBehind;
        // The empty body is deliberate: the condition stops at the first ancestor with an opaque
        // background and leaves its colour in sBehind. With no such ancestor sBehind stays empty,
        // and no strip colour equals it.
        for (const CElement* a = p->GetParent(); a && !OpaqueBackground(a, sBehind); a = a->GetParent())
        {
        }
        for (const CElement* c = p->GetFirstChild(); c; c = c->GetNextSibling())
        {
            std::string sStrip;
            if (!c->IsVisible() || !OpaqueBackground(c, sStrip) || sStrip != sBehind)
                continue;
            const RECT rcStrip = c->GetRect();
            // Only edge docks trim the face. The max and min keep it from growing when a strip
            // lies outside it.
            switch (c->GetDock())
            {
            case GUI2_DOCK_LEFT: rc.left = std::max(rc.left, rcStrip.right); break;
            case GUI2_DOCK_RIGHT: rc.right = std::min(rc.right, rcStrip.left); break;
            case GUI2_DOCK_TOP: rc.top = std::max(rc.top, rcStrip.bottom); break;
            case GUI2_DOCK_BOTTOM: rc.bottom = std::min(rc.bottom, rcStrip.top); break;
            default: break;
            }
        }
        return rc;
    }
    // Without an opaque background of its own, the face is the union of rects of visible
    // descendants that paint an opaque colour or an image. Hidden children are skipped along with
    // their subtrees, and empty rects are ignored. If nothing paints, the whole rect is returned.
    bool bAny = false;
    RECT rcPainted = {0, 0, 0, 0};
    std::function<void(CElement*)> collect = [&](CElement* e) {
        for (CElement* c = e->GetFirstChild(); c; c = c->GetNextSibling())
        {
            if (!c->IsVisible())
                continue;
            std::string sColour;
            const bool bPaints = OpaqueBackground(c, sColour) || (c->GetImagePart() && c->GetImagePart()->GetImage());
            const RECT r = c->GetRect();
            if (bPaints && r.right > r.left && r.bottom > r.top)
            {
                rcPainted = bAny ? RECT{std::min(rcPainted.left, r.left), std::min(rcPainted.top, r.top),
                                        std::max(rcPainted.right, r.right), std::max(rcPainted.bottom, r.bottom)}
                                 : r;
                bAny = true;
            }
            collect(c);
        }
    };
    collect(p);
    return bAny ? rcPainted : rc;
}

void CheckTouchTarget(CElement* p, const std::string& sScreen, std::set<std::string>& reported, Problems& problems)
{
    // The element's cell must be 48 px each way. A 40 x 60 cell is reported as "40 x 60". The keys
    // in reported let each element, and each face, be reported once across every state and layout
    // that passes the same set.
    const RECT rc = p->GetRect();
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if ((w < 48 || h < 48) && reported.insert(Where(p)).second)
        problems.push_back(sScreen + ": " + Where(p) + " is " + std::to_string(w) + " x " + std::to_string(h) +
                           ", a touch target needs at least 48 x 48");
    // The face the finger aims at: gaps drawn inside the cell must leave 44 px each way.
    const RECT rcFace = FaceOf(p);
    const int fw = rcFace.right - rcFace.left, fh = rcFace.bottom - rcFace.top;
    if ((fw < 44 || fh < 44) && reported.insert(Where(p) + " face").second)
        problems.push_back(sScreen + ": " + Where(p) + " shows a face of " + std::to_string(fw) + " x " +
                           std::to_string(fh) + ", a touch target needs at least 44 x 44");
}

void CheckTouchTargets(CAppView& view, CElement* pScope, const std::string& sScreen, std::set<std::string>& reported,
                       Problems& problems)
{
    // Re-applies the current size before any rect is read. Every caller does this after changing a
    // selection or visibility, so the rects match what is now shown.
    view.SetViewSize(view.GetWidth(), view.GetHeight());
    // Only touchable elements that IsShown reports are measured; hidden ones are handled by
    // CheckHiddenTouchTargets.
    ForEach(pScope, [&](CElement* p) {
        if (IsTouchable(p) && p->IsShown())
            CheckTouchTarget(p, sScreen, reported, problems);
    });
}

// Touch targets the code shows later (description and mode buttons, the list templates and
// what they hold): each is shown with its hidden ancestors, a state ancestor by selecting its
// word in the parent, measured, and everything is put back.
void CheckHiddenTouchTargets(CAppView& view, CElement* pDisplay, const std::string& sScreen,
                             std::set<std::string>& reported, Problems& problems)
{
    // Collects the elements first, so the changes made while measuring do not disturb the walk.
    // Elements under an element named keyboard are left out, because CheckDisplayTouchTargets
    // measures keys per keyboard layout.
    std::vector<CElement*> hidden;
    ForEach(pDisplay, [&](CElement* p) {
        if (IsTouchable(p) && !p->IsShown() && !p->FindAncestorByName(u"keyboard", nullptr))
            hidden.push_back(p);
    });
    for (CElement* p : hidden)
    {
        std::vector<std::function<void()>> undo;
        // Climbs from the target to the display, exclusive. An ancestor that is not visible and
        // carries a state word is shown by selecting that word in its parent; any other hidden
        // ancestor is set visible. Each change records its undo.
        for (CElement* a = p; a && a != pDisplay; a = a->GetParent())
        {
            if (a->IsVisible())
                continue;
            CElement* pParent = a->GetParent();
            if (!a->GetStateWord().IsEmpty() && pParent)
            {
                const tstring sOld = pParent->GetSelectedState();
                pParent->SetStateSelection(a->GetStateWord());
                undo.push_back([pParent, sOld] { pParent->SetStateSelection(sOld); });
            }
            else
            {
                a->SetVisible(true);
                undo.push_back([a] { a->SetVisible(false); });
            }
        }
        view.SetViewSize(view.GetWidth(), view.GetHeight());
        CheckTouchTarget(p, sScreen + " (shown by the code)", reported, problems);
        // Undo runs in reverse, so a parent whose selection was changed more than once ends on the
        // selection it had first.
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            (*it)();
    }
}

void CheckKeyboard(CElement* pKeyboard, Problems& problems)
{
    // Checks the keyboard's descendants: only plain areas and buttons, no keyboard.list, each key
    // named, each layout key naming a layout, and other keys captioned with one printable
    // character.
    const std::string sWhere = Where(pKeyboard);
    if (!pKeyboard->FindByName(u"keyboard.abc"))
        problems.push_back(sWhere + ": no element named keyboard.abc (case keys do nothing)");
    ForEach(pKeyboard, [&](CElement* p) {
        if (p == pKeyboard)
            return;
        if (!IsClass(p, "") && !IsClass(p, "button"))
            problems.push_back(Where(p) + ": a " + U8(p->GetClassName()) + " inside a keyboard, which takes every command");
        if (Name(p) == "keyboard.list")
            problems.push_back(Where(p) + ": keyboard.list inside a keyboard");
        if (!IsClass(p, "button"))
            return;
        const std::string sName = Name(p);
        if (sName.empty())
            problems.push_back(Where(p) + ": a key without a name sends nothing");
        else if (IsLayoutKey(sName))
        {
            bool bFound = false;
            for (const std::string& sLayout : KeyboardLayouts(pKeyboard))
                bFound = bFound || Lower(sLayout) == Lower(sName.substr(7));
            if (!bFound)
                problems.push_back(Where(p) + ": " + sName + " names no layout of the keyboard");
        }
        else if (!SpecialKeys().count(sName))
        {
            // One printable character: a control character would never reach a field.
            const tstring sText = p->GetText();
            // A caption with no code points or several gives 0 and fails. The test rejects C0
            // controls below 0x20, DEL and C1 controls (0x7F to 0x9F), the no-break space 0xA0 and
            // the soft hyphen 0xAD.
            const char32_t ch = CountCodePoints(sText) == 1 ? FirstCodePoint(sText) : 0;
            if (ch < 0x20 || (ch >= 0x7F && ch <= 0xA0) || ch == 0xAD)
                problems.push_back(Where(p) + ": key caption '" + U8(sText) + "' is not one printable character");
        }
    });
    // Visits every element with each name; NextFound returns the current match and moves pos on.
    for (const char* psz : {"capitalcase.shift", "capitalcase.capslock"})
        for (Core_POSITION pos = pKeyboard->FindAllByName(W(psz)); pos;)
            if (pKeyboard->NextFound(pos)->IsVisible())
                problems.push_back(sWhere + ": " + psz + " must start hidden");
}

// The display shows the container in place of the keyboard; a list outside it would stay on
// screen, and a size look without the text or the selection mark shows an empty or unmarked pick.
void CheckPickList(CElement* pDisplay, const std::string& sContainer,
                   const std::function<void(const std::string&)>& report)
{
    // Without a keyboard.list there is nothing to check here; Displays lists it among the names
    // the pick-list displays need.
    CElement* pList = pDisplay->FindByName(u"keyboard.list");
    if (!pList)
        return;
    // The ancestor search stops at the display, so a container elsewhere in the view does not
    // count.
    if (!pList->FindAncestorByName(W(sContainer), pDisplay))
        report(Where(pList) + " is not inside " + sContainer + ", which the display shows and hides");
    CElement* pTemplate = nullptr;
    // The template is the first direct child named view.item; the loop stops once it is set.
    for (CElement* c = pList->GetFirstChild(); c && !pTemplate; c = c->GetNextSibling())
        pTemplate = Name(c) == "view.item" ? c : nullptr;
    if (!pTemplate)
        return;
    for (const char* pszSize : PickSizes())
    {
        CElement* pLook = nullptr;
        // The first direct child whose lowered state word equals the size word is taken as that
        // size's look.
        for (CElement* c = pTemplate->GetFirstChild(); c && !pLook; c = c->GetNextSibling())
            pLook = Lower(U8(c->GetStateWord())) == pszSize ? c : nullptr;
        if (!pLook)
        {
            report(Where(pTemplate) + " has no child for the size state '" + pszSize + "'");
            continue;
        }
        for (const char* pszName : {"view.item.text", "view.item.state"})
            if (!pLook->FindByName(W(pszName)))
                report(Where(pTemplate) + " in the size state '" + pszSize + "' has no " + pszName);
    }
}

// An action names the element Enter or Escape presses: below the display, or anywhere in the
// view after a '#'. A name that is not there makes the key do nothing.
const CThemeArea* ResolvedTemplate(const CThemeArea* pArea, const std::vector<const CThemeLayout*>& search)
{
    // Gives the next area in a template chain, or null when the area has no template, an empty
    // one, or one that does not resolve. Callers step with this function up to 16 times, which
    // also ends a cyclic chain.
    const char16_t* psz = nullptr;
    if (!pArea->GetAttribute(u"template", psz) || !*psz)
        return nullptr;
    return FindTemplateArea(pArea, search);
}

void CheckActions(CAppView& view, const CThemeLayout& layout, const CThemeLayout* pGlobal, const std::string& sScreen,
                  Problems& problems)
{
    // Each child of the theme's display.current area that has a state attribute is matched,
    // ignoring case, to the built child with that state word. Its actions are then resolved
    // against the built display.
    const std::vector<const CThemeLayout*> search = {&layout, pGlobal};
    CElement* pCurrent = view.FindByName(u"display.current");
    auto check = [&](const CThemeArea* pArea, CElement* pDisplay) {
        for (const char* pszAction : {"action-ok", "action-yes", "action-no", "action-cancel", "action-close"})
        {
            tstring sTarget;
            bool bFound = false;
            int nDepth = 0;
            // The first area in the template chain that sets the action supplies it, within 16
            // steps. An unset or empty action is skipped.
            for (const CThemeArea* p = pArea; p && !bFound && nDepth < 16; p = ResolvedTemplate(p, search), ++nDepth)
                bFound = p->GetStringAttribute(W(pszAction).c_str(), sTarget);
            if (!bFound || sTarget.IsEmpty())
                continue;
            CElement* pScope = pDisplay;
            tstring sName = sTarget;
            // Index 0 exists because empty targets were skipped. For example, "#back" is looked up
            // as "back" in the whole view, while "tag.accept" is looked up below the display only.
            if (sName[0] == u'#')
            {
                pScope = &view;
                sName = tstring(sName.substr(1));
            }
            if (!pScope->FindByName(sName))
                problems.push_back(sScreen + ": " + Where(pDisplay) + ": " + pszAction + "=\"" + U8(sTarget) +
                                   "\" names no element " + (pScope == &view ? "in the view" : "below the display") +
                                   ", so the key presses nothing");
        }
    };
    // Skipped when the layout has no display.current area or the view has no element of that name.
    if (const CThemeArea* pArea = layout.FindNamedArea(u"display.current"); pArea && pCurrent)
        for (const CThemeArea* pChild : pArea->GetChildren())
        {
            tstring sState;
            if (!pChild->GetStringAttribute(u"state", sState))
                continue;
            for (CElement* c = pCurrent->GetFirstChild(); c; c = c->GetNextSibling())
                if (c->GetStateWord().CompareNoCase(sState) == 0)
                {
                    check(pChild, c);
                    break;
                }
        }
    // For the notification, names without '#' are looked up below the notification element.
    if (const CThemeArea* pArea = layout.FindNamedArea(u"notificationdisplay"))
        if (CElement* pNotification = view.FindByName(u"notificationdisplay"))
            check(pArea, pNotification);
}

// The event log and its entry: the rows open an entry, so each row is one button that carries
// the date and time look; the log keeps "page.end" disabled, so it needs that look. The entry's
// tags box starts hidden, sits right below the text and the time stamp and stays a card of a
// few lines: a box filling the rest of the screen leaves its lines floating in the middle.
void CheckLogDisplays(CAppView& view, CElement* pCurrent, const std::string& sScreen, Problems& problems)
{
    // Takes the first child of display.current for "logs" and for "logentry". The checks cover the
    // rows' class and date look, the overlays and the disabled page.end look, then measure the
    // entry's tags box.
    auto report = [&](const std::string& s) { problems.push_back(sScreen + ": " + s); };
    CElement* pLogs = nullptr;
    CElement* pEntry = nullptr;
    for (CElement* c = pCurrent->GetFirstChild(); c; c = c->GetNextSibling())
    {
        const std::string sState = Lower(U8(c->GetStateWord()));
        if (sState == "logs" && !pLogs)
            pLogs = c;
        if (sState == "logentry" && !pEntry)
            pEntry = c;
    }
    if (pLogs)
    {
        CElement* pItem = pLogs->FindByName(u"view.item");
        if (pItem && !IsClass(pItem, "button"))
            report(Where(pItem) + ": a log row opens its entry, so it must be a button");
        CElement* pDateTime = pItem ? pItem->FindByName(u"view.item.datetime") : nullptr;
        // A missing datetime element, or one without the "datetime" look, gives a single report;
        // otherwise the date and time texts are looked up inside it.
        if (!pDateTime || !ChildStates(pDateTime).count("datetime"))
            report("the logs display's rows have no view.item.datetime with a 'datetime' look");
        else
            for (const char* psz : {"view.item.date.text", "view.item.time.text"})
                if (!pDateTime->FindByName(W(psz)))
                    report(std::string("the logs display's view.item.datetime has no ") + psz);
        for (const char* psz : {"view.message", "view.loading", "view.empty"})
            if (!pLogs->FindByName(W(psz)))
                report(std::string("the logs display has no ") + psz + ": its errors, waits or \"No events.\" go unseen");
        CElement* pEnd = pLogs->FindByName(u"page.end");
        if (pEnd && !ChildStates(pEnd).count("disabled"))
            report(Where(pEnd) + ": the logs display keeps it disabled, it needs a 'disabled' look");
    }
    if (!pEntry)
        return;
    CElement* pTags = pEntry->FindByName(u"item.tags");
    if (!pTags)
    {
        report("the logentry display has no item.tags box");
        return;
    }
    if (pTags->IsVisible())
        report(Where(pTags) + " must start hidden (an event without tags shows no box)");
    if (!pTags->FindByName(u"item.tags.text"))
        report(Where(pTags) + " holds no item.tags.text");
    // Measures with the entry display selected and the tags box shown, then hides the box,
    // restores the selection and lays out again.
    const tstring sShown = pCurrent->GetSelectedState();
    pCurrent->SetStateSelection(u"logentry");
    pTags->SetVisible(true);
    view.SetViewSize(view.GetWidth(), view.GetHeight());
    const RECT rcTags = pTags->GetRect();
    const RECT rcEntry = pEntry->GetRect();
    // The box must be at most a quarter of the entry's height. For an entry 600 px high, 150 px
    // passes (600 is not above 600) and 160 px is reported (640 > 600).
    if ((rcTags.bottom - rcTags.top) * 4 > rcEntry.bottom - rcEntry.top)
        report(Where(pTags) + " is " + std::to_string(rcTags.bottom - rcTags.top) +
               " px high, more than a quarter of the display: a card of a few lines is wanted");
    // Each text's bottom must not pass the box's top.
    for (const char* psz : {"item.text", "item.timestamp.text"})
        if (CElement* p = pEntry->FindByName(W(psz)); p && p->GetRect().bottom > rcTags.top)
            report(std::string(psz) + " is not above item.tags");
    pTags->SetVisible(false);
    pCurrent->SetStateSelection(sShown);
    view.SetViewSize(view.GetWidth(), view.GetHeight());
}

// The devices display: every mode button, the overlays its texts go to, and tiles that can show
// each kind of device (the colour word of each pageimage.<kind>, a picture for it), its status
// and, in the edit mode, a remove button that leaves the picture free.
void CheckDevicesDisplay(CAppView& view, const std::string& sScreen, Problems& problems)
{
    // If several children of display.current carry "devices", the loop keeps the last one.
    auto report = [&](const std::string& s) { problems.push_back(sScreen + ": devices: " + s); };
    CElement* pCurrent = view.FindByName(u"display.current");
    CElement* pDisplay = nullptr;
    for (CElement* p = pCurrent ? pCurrent->GetFirstChild() : nullptr; p; p = p->GetNextSibling())
        if (p->GetStateWord().CompareNoCase(u"devices") == 0)
            pDisplay = p;
    if (!pDisplay)
        return; // reported with the displays
    for (const char* psz : {"button.edit", "button.browse", "button.specify", "button.add", "button.addall",
                            "view.empty", "view.message", "view.item.status", "view.item.delete", "view.item.image",
                            "view.item.text", "view.item.color"})
        if (!pDisplay->FindByName(W(psz)))
            report(std::string("no element named ") + psz);
    CElement* pTile = pDisplay->FindByName(u"view.item");
    CElement* pColor = pTile ? pTile->FindByName(u"view.item.color") : nullptr;
    const std::set<std::string> colours = pColor ? ChildStates(pColor) : std::set<std::string>();
    // The colour word for each kind comes from the text of pageimage.<kind>, or "black" when it is
    // missing or empty. The tile's colour element must offer that word as a state, and the kind
    // needs a picture, either on the style element or as a loaded pics\pageimages\<kind>.png.
    for (const char* pszKind : {"panel", "module", "device"})
    {
        CElement* pStyle = view.FindByName(W((std::string("pageimage.") + pszKind).c_str()));
        const std::string sColour = pStyle && !pStyle->GetText().IsEmpty() ? U8(pStyle->GetText()) : "black";
        if (pColor && !colours.count(sColour))
            report("the tile colour has no state '" + sColour + "' for the kind " + pszKind);
        const bool bPicture = (pStyle && pStyle->GetImagePart() && pStyle->GetImagePart()->GetImage()) ||
                              view.GetResources().FindImage(W((std::string("pics\\pageimages\\") + pszKind + ".png").c_str()));
        if (!bPicture)
            report(std::string("no picture for the kind ") + pszKind);
    }
    // The remove button beside the picture, not over it: measured as the edit mode shows it.
    CElement* pDelete = pTile ? pTile->FindByName(u"view.item.delete") : nullptr;
    CElement* pImage = pTile ? pTile->FindByName(u"view.item.image") : nullptr;
    if (!pDelete || !pImage)
        return;
    // Saves the visibility of the tile, the remove button and the display, and the current
    // selection, so the measurement below can be undone.
    const bool bTile = pTile->IsVisible(), bDelete = pDelete->IsVisible(), bDisplay = pDisplay->IsVisible();
    const tstring sOld = pCurrent->GetSelectedState();
    pCurrent->SetStateSelection(u"devices");
    pTile->SetVisible(true);
    pDelete->SetVisible(true);
    view.SetViewSize(view.GetWidth(), view.GetHeight());
    const RECT rcImage = pImage->GetRect();
    int nImageWidth = 0, nImageHeight = 0;
    // Without a loaded device.png the size stays 0 by 0, and the picture's left edge is taken as
    // the image area's centre.
    if (CResources::Image* pPicture = view.GetResources().FindImage(u"pics\\pageimages\\device.png"))
        CResources::GetImageSize(pPicture, nImageWidth, nImageHeight);
    // The picture is drawn centred in its area.
    const int nPictureLeft = (rcImage.left + rcImage.right - nImageWidth) / 2;
    // Follows first children down from the remove button to the first element that has an image or
    // a background part. Only that element's rect is compared, and if nothing on the chain paints,
    // nothing is compared.
    for (CElement* p = pDelete; p; p = p->GetFirstChild())
    {
        if (!p->GetImagePart() && !p->GetBackgroundPart())
            continue;
        const RECT rc = p->GetRect();
        if (rc.right > nPictureLeft && rc.bottom > rcImage.top)
            report("the remove button's face covers the tile's picture");
        break;
    }
    // A part of the tile, not a square laid over its corner: colour all around it.
    if (pColor)
    {
        // The face must sit at least 4 px inside the colour's rect on every side. With the colour
        // starting at left 0, a face at left 2 is reported, since 2 < 4.
        const RECT rcFace = FaceOf(pDelete), rcColour = pColor->GetRect();
        if (rcFace.left < rcColour.left + 4 || rcFace.top < rcColour.top + 4 || rcFace.right > rcColour.right - 4 ||
            rcFace.bottom > rcColour.bottom - 4)
            report("the remove button's face lies over the edge of the tile's colour (4 px of it must show around it)");
    }
    // The display's visibility is restored too, since changing the selection of display.current
    // can change it.
    pDelete->SetVisible(bDelete);
    pTile->SetVisible(bTile);
    pCurrent->SetStateSelection(sOld);
    pDisplay->SetVisible(bDisplay);
    view.SetViewSize(view.GetWidth(), view.GetHeight());
}

// The first child of display.current for the state word (lower case); null when none.
CElement* DisplayOfState(CElement* pCurrent, const char* pszState)
{
    // The lowered word must equal pszState exactly, so callers pass lower-case words.
    for (CElement* c = pCurrent->GetFirstChild(); c; c = c->GetNextSibling())
        if (Lower(U8(c->GetStateWord())) == pszState)
            return c;
    return nullptr;
}

// Touch targets as each display shows them, with each keyboard layout in turn, those the code
// shows later, and the notification's.
void CheckDisplayTouchTargets(CAppView& view, CElement* pCurrent, const std::string& sScreen,
                              std::set<std::string>& reported, Problems& problems)
{
    // Each display present is selected and the whole view measured. Each keyboard in the display
    // is then shown in each of its layouts, and the display's hidden targets are measured. The
    // keyboard's visibility is put back, while its selected layout stays on the last one measured.
    for (const DisplaySpec& spec : Displays())
    {
        CElement* pDisplay = DisplayOfState(pCurrent, spec.m_pszState);
        if (!pDisplay)
            continue;
        pCurrent->SetStateSelection(W(spec.m_pszState));
        const std::string sShown = sScreen + " " + spec.m_pszState;
        CheckTouchTargets(view, &view, sShown, reported, problems);
        ForEach(pDisplay, [&](CElement* p) {
            if (!IsClass(p, "keyboard"))
                return;
            const bool bVisible = p->IsVisible();
            p->SetVisible(true);
            for (const std::string& sLayout : KeyboardLayouts(p))
            {
                p->SetStateSelection(W(sLayout.c_str()));
                CheckTouchTargets(view, pDisplay, sShown + " " + sLayout, reported, problems);
            }
            p->SetVisible(bVisible);
        });
        CheckHiddenTouchTargets(view, pDisplay, sShown, reported, problems);
    }
    // The notification is measured in its normal style for the info and question types, then
    // hidden again.
    if (CElement* pNotification = view.FindByName(u"notificationdisplay"))
    {
        pNotification->SetVisible(true);
        pNotification->SetStateSelection(u"style-normal");
        for (const char* pszType : {"info", "question"})
        {
            pNotification->SetStateByName(u"notification.type", W(pszType), false);
            CheckTouchTargets(view, pNotification, sScreen + " notification " + pszType, reported, problems);
        }
        pNotification->SetVisible(false);
    }
}

void CheckTree(CAppView& view, const std::string& sScreen, Problems& problems)
{
    CElement* pRoot = &view;
    auto report = [&](const std::string& s) { problems.push_back(sScreen + ": " + s); };

    // Each of these names must occur exactly once in the whole view.
    for (const char* psz : {"display.current", "notificationdisplay"})
        if (CountNamed(pRoot, psz) != 1)
            report(std::string("exactly one ") + psz + " is needed, found " + std::to_string(CountNamed(pRoot, psz)));
    // These may be absent, but not repeated.
    for (const char* psz : {"fullscreendisplay", "content"})
        if (CountNamed(pRoot, psz) > 1)
            report(std::string("more than one ") + psz);
    // Required somewhere in the view; only one match is needed.
    for (const char* psz : {"home", "up", "back", "forward", "notification.title", "notification.text",
                            "notification.type", "notification.yes", "notification.no", "notification.close"})
        if (!pRoot->FindByName(W(psz)))
            report(std::string("no element named ") + psz);

    // Classes, states and starting visibility by name, over the whole tree.
    ForEach(pRoot, [&](CElement* p) {
        const std::string sName = Name(p);
        // The class table applies by name wherever the element sits.
        if (const auto it = NamedClasses().find(sName); it != NamedClasses().end() && !IsClass(p, it->second.c_str()))
            report(Where(p) + " is of class '" + U8(p->GetClassName()) + "', the code needs '" + it->second + "'");
        const std::set<std::string> states = ChildStates(p);
        auto need = [&](const std::vector<const char*>& words) {
            for (const char* psz : words)
                if (!states.count(psz))
                    report(Where(p) + " has no child for the state '" + psz + "'");
        };
        if (const auto it = NamedStates().find(sName); it != NamedStates().end())
            need(it->second);
        // Every edit and every combobox needs the state children of its class, whatever its name.
        if (IsClass(p, "edit"))
            need(NamedStates().at("edit"));
        if (IsClass(p, "combobox"))
            need(NamedStates().at("combobox"));
        // The ancestor test is by name, so buttons below an element named keyboard (the keys) need
        // no "pressed" look.
        if (IsClass(p, "button") && !p->FindAncestorByName(u"keyboard", nullptr) && !states.count("pressed"))
            report(Where(p) + " shows no 'pressed' look");
        if (IsClass(p, "button") && DisabledButtons().count(sName) && !states.count("disabled"))
            report(Where(p) + " shows no 'disabled' look, and the code disables it");
        if (IsClass(p, "keyboard"))
            CheckKeyboard(p, problems);
        // Elements the code shows on demand must be hidden in the built tree.
        for (const char* psz : {"view.fullscreen", "view.message", "view.loading", "view.empty", "notificationdisplay",
                                "fullscreendisplay", "edit.passwordchar", "edit.cursorchar", "edit.emptycursorchar"})
            if (sName == psz && p->IsVisible())
                report(Where(p) + " must start hidden");
        // Any class whose name contains "display", except the notification display, must be a
        // direct child of display.current.
        if (U8(p->GetClassName()).find("display") != std::string::npos && !IsClass(p, "notificationdisplay") &&
            !(p->GetParent() && Name(p->GetParent()) == "display.current"))
            report(Where(p) + ": a display outside display.current starves the one inside");
        // An item view holds only the row and header templates, with exactly one view.item. In
        // keyboard.list that template must be a plain area.
        if (IsClass(p, "itemview"))
        {
            int nItems = 0;
            for (const CElement* c = p->GetFirstChild(); c; c = c->GetNextSibling())
            {
                nItems += Name(c) == "view.item";
                if (Name(c) != "view.item" && Name(c) != "view.headeritem")
                    report(Where(c) + ": only view.item and view.headeritem may be children of an item view");
                if (Name(p) == "keyboard.list" && Name(c) == "view.item" && !IsClass(c, ""))
                    report(Where(c) + ": a pick-list template must be plain, a clone would lose its size state");
            }
            if (nItems != 1)
                report(Where(p) + " needs exactly one view.item template, has " + std::to_string(nItems));
        }
        if ((sName == "login.password" || sName == "kiosk.pin") && !p->FindByName(u"edit.passwordchar"))
            report(Where(p) + " has no edit.passwordchar: the secret would be shown");
        // A fill child takes what is left, so docked siblings after it get nothing.
        bool bFill = false;
        // Children with a state word, and undocked children, are ignored. After the first fill
        // child, every later docked sibling is reported. With the children top, fill and bottom,
        // bottom is reported.
        for (const CElement* c = p->GetFirstChild(); c; c = c->GetNextSibling())
        {
            if (!c->GetStateWord().IsEmpty() || c->GetDock() == GUI2_DOCK_NONE)
                continue;
            if (bFill)
                report(Where(c) + " is docked after a fill sibling and gets no space");
            bFill = bFill || c->GetDock() == GUI2_DOCK_FILL;
        }
    });

    // Tile colours the style areas name exist as states of every tile.
    std::set<std::string> colours = {"black"};
    // Collects the lowered colour words named by the pageimage.* style elements, in addition to
    // black.
    ForEach(pRoot, [&](CElement* p) {
        if (Name(p).rfind("pageimage.", 0) == 0 && !p->GetText().IsEmpty())
            colours.insert(Lower(U8(p->GetText())));
    });
    // Every view.item.color in the view must offer each collected word as a state.
    ForEach(pRoot, [&](CElement* p) {
        if (Name(p) != "view.item.color")
            return;
        const std::set<std::string> states = ChildStates(p);
        for (const std::string& s : colours)
            if (!states.count(s))
                report(Where(p) + " has no state for the colour word '" + s + "'");
    });
    if (!view.GetResources().FindImage(u"pics\\pageimages\\folder.png"))
        report("pics\\pageimages\\folder.png is not loaded by any area");

    // The displays: one per state word, with its class and the names the code needs.
    CElement* pCurrent = pRoot->FindByName(u"display.current");
    if (!pCurrent)
        return;
    // Shared by every touch check of this screen in CheckTree, so an element too small in several
    // states is reported once.
    std::set<std::string> reported;
    // The whole tree is first measured in the state it was built in, before any display is
    // selected.
    CheckTouchTargets(view, pRoot, sScreen, reported, problems);
    CheckLogDisplays(view, pCurrent, sScreen, problems);
    // A missing display is reported and the checks that need it are skipped; a present one is
    // checked for its class, its names and the counts of its inputs.
    for (const DisplaySpec& spec : Displays())
    {
        CElement* pDisplay = DisplayOfState(pCurrent, spec.m_pszState);
        if (!pDisplay)
        {
            report(std::string("display.current has no child for the state '") + spec.m_pszState + "'");
            continue;
        }
        if (!IsClass(pDisplay, spec.m_pszClass))
            report(Where(pDisplay) + " is of class '" + U8(pDisplay->GetClassName()) + "', the " + spec.m_pszState +
                   " display needs '" + spec.m_pszClass + "'");
        for (const char* psz : spec.m_names)
            if (!pDisplay->FindByName(W(psz)))
                report(std::string("the ") + spec.m_pszState + " display has no element named " + psz);
        for (const char* psz : {"view.items", "tag.value.new", "login.username", "login.password", "kiosk.pin",
                                "device.address", "view.report", "view.fullscreen", "keyboard.list"})
            if (CountNamed(pDisplay, psz) > 1)
                report(std::string("the ") + spec.m_pszState + " display has more than one " + psz);

        // Applies only the entries for this display. The state words of all copies of the name are
        // pooled, so one look in any copy covers a word.
        for (const DisplayStateSpec& states : DisplayStates())
        {
            if (std::string(states.m_pszDisplay) != spec.m_pszState)
                continue;
            std::set<std::string> offered;
            for (Core_POSITION pos = pDisplay->FindAllByName(W(states.m_pszName)); pos;)
                for (const std::string& s : ChildStates(pDisplay->NextFound(pos)))
                    offered.insert(s);
            for (const char* psz : states.m_words)
                if (!offered.count(psz))
                    report(std::string("the ") + spec.m_pszState + " display has no look for " + states.m_pszName +
                           " in the state '" + psz + "'");
        }
        // Only the displays listed in PickListContainers get the pick-list check.
        if (const auto it = PickListContainers().find(spec.m_pszState); it != PickListContainers().end())
            CheckPickList(pDisplay, it->second, report);

    }
    // Runs after the name checks, because it changes the selection of display.current and the
    // visibility of keyboards.
    CheckDisplayTouchTargets(view, pCurrent, sScreen, reported, problems);
    if (CElement* pFull = pRoot->FindByName(u"fullscreendisplay"))
    {
        // Only a direct child named content and docked fill satisfies this test.
        bool bContent = false;
        for (const CElement* c = pFull->GetFirstChild(); c; c = c->GetNextSibling())
            bContent = bContent || (Name(c) == "content" && c->GetDock() == GUI2_DOCK_FILL);
        if (!bContent)
            report("fullscreendisplay has no direct child 'content' docked fill");
        if (!pFull->FindByName(u"fullscreen.close"))
            report("fullscreendisplay has no fullscreen.close: nothing could close it");
    }
    CheckDevicesDisplay(view, sScreen, problems);
}

// The pictures and backgrounds an element and its children show, as one comparable text.
std::string LookOf(CElement* p)
{
    // The signature lists, in pre-order, each shown image by its pointer value and each solid
    // background by its four channels printed with std::to_string. Two states look the same only
    // when they share the same loaded image objects and colours in the same order. An empty result
    // means nothing is painted.
    std::string sLook;
    ForEach(p, [&](CElement* c) {
        if (const CImagePart* pImage = c->GetImagePart(); pImage && pImage->GetImage())
            sLook += "i" + std::to_string(reinterpret_cast<uintptr_t>(pImage->GetImage())) + ";";
        double r = 0, g = 0, b = 0, a = 0;
        if (const CBackgroundPart* pBack = c->GetBackgroundPart(); pBack && pBack->GetPattern() &&
            cairo_pattern_get_rgba(pBack->GetPattern(), &r, &g, &b, &a) == CAIRO_STATUS_SUCCESS)
            sLook += "b" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," +
                     std::to_string(a) + ";";
    });
    return sLook;
}

// The alarm displays: the state looks tell the six states apart, the areas the code fills and
// reports in exist, Enter acknowledges and Escape goes back, and no suppress button offers what
// no request can do.
void CheckAlarmDisplays(CAppView& view, const CThemeLayout& layout, const CThemeLayout* pGlobal,
                        const std::string& sScreen, Problems& problems)
{
    // Reports the suppress buttons, then checks the first alarms and alarmedit displays for their
    // names, their Enter and Escape actions and their state looks.
    auto report = [&](const std::string& s) { problems.push_back(sScreen + ": " + s); };
    for (const char* psz : {"alarm.suppress", "alarm.unsuppress"})
        if (view.FindByName(W(psz)))
            report(std::string(psz) + " is in the theme, and the device has no request for it: it would do nothing");
    CElement* pCurrent = view.FindByName(u"display.current");
    if (!pCurrent)
        return;
    CElement* pList = nullptr;
    CElement* pEdit = nullptr;
    for (CElement* c = pCurrent->GetFirstChild(); c; c = c->GetNextSibling())
    {
        if (!pList && Lower(U8(c->GetStateWord())) == "alarms")
            pList = c;
        if (!pEdit && Lower(U8(c->GetStateWord())) == "alarmedit")
            pEdit = c;
    }
    // Pairs each display with the names it needs; a display not found is skipped by the test
    // below.
    const std::pair<CElement*, std::vector<const char*>> needs[] = {
        {pList,
         {"view.message", "view.loading", "view.empty", "view.item.datetime", "view.item.date.text",
          "view.item.time.text"}},
        {pEdit, {"alarm.state", "alarm.desc", "view.message", "view.loading"}},
    };
    for (const auto& [pDisplay, names] : needs)
        for (const char* psz : names)
            if (pDisplay && !pDisplay->FindByName(W(psz)))
                report(Where(pDisplay) + " has no element named " + psz);
    // The keys, as the theme gives them to the display (through its templates).
    const std::vector<const CThemeLayout*> search = {&layout, pGlobal};
    // Reads an action from the theme's alarmedit area as given through its template chain, within
    // 16 steps. It returns "" when the layout has no display.current area, no alarmedit child, or
    // no such action.
    auto action = [&](const char16_t* pszAction) {
        tstring sTarget;
        const CThemeArea* pArea = layout.FindNamedArea(u"display.current");
        const CThemeArea* pDisplayArea = nullptr;
        // An empty list for the range loop to walk when the layout has no display.current area.
        static const std::vector<CThemeArea*> s_none;
        for (const CThemeArea* pChild : pArea ? pArea->GetChildren() : s_none)
        {
            tstring sState;
            if (!pDisplayArea && pChild->GetStringAttribute(u"state", sState) && sState.CompareNoCase(u"alarmedit") == 0)
                pDisplayArea = pChild;
        }
        int nDepth = 0;
        for (const CThemeArea* p = pDisplayArea; p && nDepth < 16; p = ResolvedTemplate(p, search), ++nDepth)
            if (p->GetStringAttribute(pszAction, sTarget))
                break;
        return U8(sTarget);
    };
    // Compared exactly, so a target with other letter case is reported.
    if (pEdit && action(u"action-ok") != "alarm.acknowledge")
        report(Where(pEdit) + ": Enter should press alarm.acknowledge");
    if (pEdit && action(u"action-cancel") != "#back")
        report(Where(pEdit) + ": Escape should go back (#back)");
    // Every state child of each alarm state element must paint something, and no two states may
    // paint the same. If active_acked and inactive_acked show the same picture and colours, the
    // later one is reported together with the first one seen.
    for (const char* pszName : {"view.item.alarm.state", "alarm.state"})
        ForEach(&view, [&](CElement* p) {
            if (Name(p) != pszName)
                return;
            std::map<std::string, std::string> looks;
            for (CElement* c = p->GetFirstChild(); c; c = c->GetNextSibling())
            {
                const std::string sWord = Lower(U8(c->GetStateWord()));
                if (sWord.empty())
                    continue;
                const std::string sLook = LookOf(c);
                if (sLook.empty())
                    report(Where(p) + " shows nothing in the state '" + sWord + "'");
                else if (const auto it = looks.find(sLook); it != looks.end())
                    report(Where(p) + " looks the same in the states '" + it->second + "' and '" + sWord + "'");
                else
                    looks[sLook] = sWord;
            }
        });
}

// The archives list and the archive record: the list asks the device for as many records as
// its item template fits, so the template needs a pixel height of a touch target; its rows
// open records (buttons with a pressed look), the record's rows are only read; every overlay
// the two displays set exists and starts hidden over the list.
void CheckArchiveDisplays(CAppView& view, const std::string& sScreen, Problems& problems)
{
    CElement* pCurrent = view.FindByName(u"display.current");
    if (!pCurrent)
        return;
    // Unlike the other display finders, this one compares the state word as written, without
    // lowering it.
    auto displayOf = [&](const char* pszState) -> CElement* {
        for (CElement* c = pCurrent->GetFirstChild(); c; c = c->GetNextSibling())
            if (U8(c->GetStateWord()) == pszState)
                return c;
        return nullptr;
    };
    struct SArchiveSpec
    {
        const char* m_pszState;
        bool m_bPressed;
        std::vector<const char*> m_itemNames;
        std::vector<const char*> m_overlays;
    };
    // The list rows open records and so must be pressable buttons; the record rows are only read.
    // Each kind lists the names its row template holds and the overlays its display reports
    // through.
    const SArchiveSpec specs[] = {
        {"archives", true, {"view.item.datetime", "view.item.date.text", "view.item.time.text", "view.item.text"},
         {"view.loading", "view.message", "view.empty"}},
        {"archive", false, {"view.item.text", "view.item.value", "view.item.value.text", "view.item.unit.text"},
         {"view.loading", "view.message"}},
    };
    for (const SArchiveSpec& spec : specs)
    {
        CElement* pDisplay = displayOf(spec.m_pszState);
        if (!pDisplay)
            continue;
        auto report = [&](const std::string& s) { problems.push_back(sScreen + " " + spec.m_pszState + ": " + s); };
        CElement* pItems = pDisplay->FindByName(u"view.items");
        CElement* pItem = pItems ? pItems->FindByName(u"view.item") : nullptr;
        // A missing template is reported by CheckTree with the display's names, so it is skipped
        // here.
        if (!pItem)
            continue; // reported with the display's names
        // The size mode must be pixels and the height at least 48. A percent height fails even if
        // it would be tall on screen.
        if (pItem->GetHeightMode() != GUI2_SIZE_PIXELS || pItem->GetHeight() < 48)
            report("view.item needs a pixel height of at least 48: the records asked for are the rows that fit");
        if (spec.m_bPressed && (!IsClass(pItem, "button") || !ChildStates(pItem).count("pressed")))
            report("view.item opens a record: it must be a button with a 'pressed' look");
        if (!spec.m_bPressed && IsClass(pItem, "button"))
            report("view.item of a record is only read: a button would look pressable");
        for (const char* psz : spec.m_itemNames)
            if (!pItem->FindByName(W(psz)))
                report(std::string("view.item holds no ") + psz);
        // In a record, the copies of view.item.value must together offer the "default" and
        // "number" states, each holding a value text.
        if (!spec.m_bPressed)
            for (const char* pszWord : {"default", "number"})
            {
                bool bText = false;
                for (Core_POSITION pos = pItem->FindAllByName(u"view.item.value"); pos;)
                    for (CElement* c = pItem->NextFound(pos)->GetFirstChild(); c; c = c->GetNextSibling())
                        if (U8(c->GetStateWord()) == pszWord && c->FindByName(u"view.item.value.text"))
                            bText = true;
                if (!bText)
                    report(std::string("view.item.value shows no view.item.value.text in the state '") + pszWord + "'");
            }
        // Each overlay must exist, start hidden and be undocked, so that it lies over the list
        // when shown.
        for (const char* psz : spec.m_overlays)
        {
            CElement* pOverlay = pDisplay->FindByName(W(psz));
            if (!pOverlay)
                report(std::string("no ") + psz + ": the display reports through it");
            else if (pOverlay->IsVisible() || pOverlay->GetDock() != GUI2_DOCK_NONE)
                report(std::string(psz) + " must start hidden and undocked over the list");
        }
    }
}

// The reports list and the report display: what their rows, page and full-screen copy need
// beyond the names every display is checked for, and a full-screen view an operator can close.
void CheckReportDisplays(CAppView& view, const std::string& sScreen, Problems& problems)
{
    // Checks the reports list's names. It then shows the full-screen display to measure its
    // targets and content, and checks the report display's names, preview size and background and
    // its full-screen model.
    auto report = [&](const std::string& s) { problems.push_back(sScreen + ": " + s); };
    CElement* pCurrent = view.FindByName(u"display.current");
    CElement* pList = nullptr;
    CElement* pReport = nullptr;
    for (CElement* c = pCurrent ? pCurrent->GetFirstChild() : nullptr; c; c = c->GetNextSibling())
    {
        if (Lower(U8(c->GetStateWord())) == "reports" && !pList)
            pList = c;
        if (Lower(U8(c->GetStateWord())) == "report" && !pReport)
            pReport = c;
    }
    if (pList)
    {
        // The time stamp (shown by the page's flag), the text, the "noreports" text and errors.
        for (const char* psz : {"view.item.datetime", "view.item.date.text", "view.item.time.text", "view.empty",
                                "view.loading", "view.message", "page.range"})
            if (!pList->FindByName(W(psz)))
                report(std::string("the reports display has no element named ") + psz);
    }
    // The full-screen view as the report display shows it: its close button must be a target.
    if (CElement* pFull = view.FindByName(u"fullscreendisplay"))
    {
        // Uses a reported set of its own, so full-screen targets are reported apart from those of
        // the displays.
        pFull->SetVisible(true);
        std::set<std::string> reported;
        CheckTouchTargets(view, pFull, sScreen + " full screen", reported, problems);
        if (CElement* pContent = pFull->FindByName(u"content"))
        {
            const RECT rc = pContent->GetRect();
            // The content must get at least half of the view's height; with a 768 px screen, 383
            // px is reported.
            if (rc.bottom - rc.top < view.GetHeight() / 2)
                report(Where(pContent) + " leaves the report less than half of the screen");
        }
        pFull->SetVisible(false);
        view.SetViewSize(view.GetWidth(), view.GetHeight());
    }
    if (!pReport)
        return;
    for (const char* psz : {"button.print", "button.fullscreen", "view.fullscreen", "view.loading", "view.message",
                            "page.range"})
        if (!pReport->FindByName(W(psz)))
            report(std::string("the report display has no element named ") + psz);
    // The page needs room to be read; the desk around the sheet is the preview's background.
    pCurrent->SetStateSelection(u"report");
    view.SetViewSize(view.GetWidth(), view.GetHeight());
    if (CElement* pPreview = pReport->FindByName(u"view.report"))
    {
        const RECT rc = pPreview->GetRect();
        // Either side below 320 px is reported, with the preview's measured size.
        if (rc.right - rc.left < 320 || rc.bottom - rc.top < 320)
            report(Where(pPreview) + " is " + std::to_string(rc.right - rc.left) + " x " +
                   std::to_string(rc.bottom - rc.top) + ", too small to read a report page");
        if (!pPreview->GetBackgroundPart())
            report(Where(pPreview) + " has no backcolor: the desk around the sheet would not be painted");
    }
    // The full-screen model is cloned into the full-screen area's content: undocked, the whole
    // of it, with exactly one preview.
    if (CElement* pModel = pReport->FindByName(u"view.fullscreen"))
    {
        // The model must be undocked and exactly 100% by 100%, in percent mode.
        if (pModel->GetDock() != GUI2_DOCK_NONE || pModel->GetWidthMode() != GUI2_SIZE_PERCENT ||
            pModel->GetWidth() != 100 || pModel->GetHeightMode() != GUI2_SIZE_PERCENT || pModel->GetHeight() != 100)
            report(Where(pModel) + " must be undocked, 100% x 100%: its copy fills the full-screen area");
        if (CountNamed(pModel, "view.fullscreen.report") != 1)
            report(Where(pModel) + " needs exactly one view.fullscreen.report");
        if (!view.FindByName(u"fullscreendisplay"))
            report("the report display has a full-screen model, but the layout has no fullscreendisplay");
    }
}

// The device edit display types an address on its number pad: the pad must hold every digit,
// the dot and backspace.
void CheckDeviceEditPad(CAppView& view, const std::string& sScreen, Problems& problems)
{
    // Finds the first deviceedit display, its keyboard and the keyboard's numpad layout. It shows
    // that layout and collects the shown keys: backspace by name, every other key that is not
    // special by its caption.
    auto report = [&](const std::string& s) { problems.push_back(sScreen + " deviceedit: " + s); };
    CElement* pCurrent = view.FindByName(u"display.current");
    CElement* pDisplay = nullptr;
    for (CElement* c = pCurrent ? pCurrent->GetFirstChild() : nullptr; c && !pDisplay; c = c->GetNextSibling())
        pDisplay = Lower(U8(c->GetStateWord())) == "deviceedit" ? c : nullptr;
    CElement* pKeyboard = pDisplay ? pDisplay->FindByName(u"keyboard") : nullptr;
    if (!pKeyboard)
        return;
    CElement* pPad = nullptr;
    for (CElement* c = pKeyboard->GetFirstChild(); c && !pPad; c = c->GetNextSibling())
        pPad = Lower(U8(c->GetStateWord())) == "keyboard.numpad" ? c : nullptr;
    // Without a numpad layout there is nothing to check; the keyboard's state check in CheckTree
    // reports it.
    if (!pPad)
        return; // named by the keyboard's own state check

    const bool bKeyboardVisible = pKeyboard->IsVisible();
    pCurrent->SetStateSelection(u"deviceedit");
    pKeyboard->SetVisible(true);
    pKeyboard->SetStateSelection(u"keyboard.numpad");
    view.SetViewSize(view.GetWidth(), view.GetHeight());

    std::set<std::string> keys;
    ForEach(pPad, [&](CElement* p) {
        if (!IsClass(p, "button") || !p->IsShown())
            return;
        if (Name(p) == "backspace")
            keys.insert("backspace");
        else if (!SpecialKeys().count(Name(p)))
            keys.insert(U8(p->GetText()));
    });
    // Each digit, the dot and backspace must be among the shown keys.
    for (const char* psz : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "backspace"})
        if (!keys.count(psz))
            report(std::string("the number pad has no shown key '") + psz + "' for an address");

    // Only the keyboard's visibility is put back; the display and keyboard selections stay as set
    // above.
    pKeyboard->SetVisible(bKeyboardVisible);
    view.SetViewSize(view.GetWidth(), view.GetHeight());
}

// A display that takes text keeps its fields and its action buttons usable while its keyboard is
// shown, in each layout the display gives the keyboard: each is on the screen, at the full pixel
// height the theme gives it (a form squeezed into the height a keyboard leaves has fields of
// 0 px that no press finds), clear of the keyboard, and the element a press at its centre reaches.
void CheckFormsBesideKeyboard(CAppView& view, const std::string& sScreen, Problems& problems)
{
    // For each display and keyboard layout, the display is selected, the keyboard is shown in that
    // layout and the view is laid out. Each named element is then tested in order, and only its
    // first failure is reported.
    struct SForm
    {
        const char* m_pszDisplay;
        const char* m_pszLayout;
        std::vector<const char*> m_names;
    };
    const SForm forms[] = {
        {"login", "keyboard.abc", {"login.username", "login.password", "login.language", "login.execute"}},
        {"tagedit", "keyboard.numpad", {"tag.value.new", "tag.accept", "back"}},
        {"tagedit", "keyboard.123", {"tag.value.new", "tag.accept", "back"}},
        {"deviceedit", "keyboard.numpad", {"device.address", "device.default", "device.accept", "back"}},
        {"kioskpin", "keyboard.numpad", {"kiosk.pin", "kiosk.accept", "kiosk.cancel"}},
    };
    CElement* pCurrent = view.FindByName(u"display.current");
    if (!pCurrent)
        return;
    // Saved once and restored after every form, while each keyboard's layout and visibility are
    // restored inside the loop.
    const tstring sCurrentState = pCurrent->GetSelectedState();
    for (const SForm& form : forms)
    {
        auto report = [&](const std::string& s) {
            problems.push_back(sScreen + " " + form.m_pszDisplay + " with " + form.m_pszLayout + ": " + s);
        };
        CElement* pDisplay = nullptr;
        for (CElement* c = pCurrent->GetFirstChild(); c && !pDisplay; c = c->GetNextSibling())
            pDisplay = Lower(U8(c->GetStateWord())) == form.m_pszDisplay ? c : nullptr;
        CElement* pKeyboard = pDisplay ? pDisplay->FindByName(u"keyboard") : nullptr;
        if (!pKeyboard)
            continue; // named by the display's own checks
        const bool bKeyboardVisible = pKeyboard->IsVisible();
        const tstring sLayout = pKeyboard->GetSelectedState();
        pCurrent->SetStateSelection(W(form.m_pszDisplay));
        pKeyboard->SetVisible(true);
        pKeyboard->SetStateSelection(W(form.m_pszLayout));
        view.SetViewSize(view.GetWidth(), view.GetHeight());

        const RECT rcKeyboard = pKeyboard->GetRect();
        for (const char* psz : form.m_names)
        {
            CElement* p = nullptr;
            // Takes the first copy of the name that is shown, skipping copies in other states.
            for (Core_POSITION pos = pDisplay->FindAllByName(W(psz)); pos && !p;)
                if (CElement* pFound = pDisplay->NextFound(pos); pFound->IsShown())
                    p = pFound;
            // A zero rect when no shown copy exists, so the first test reports it.
            const RECT rc = p ? p->GetRect() : RECT{0, 0, 0, 0};
            if (!p || rc.right <= rc.left || rc.bottom <= rc.top)
                report(std::string(psz) + " is not on the screen");
            else if (rc.left < 0 || rc.top < 0 || rc.right > view.GetWidth() || rc.bottom > view.GetHeight())
                report(std::string(psz) + " reaches past the screen");
            else if (p->GetHeightMode() == GUI2_SIZE_PIXELS && rc.bottom - rc.top < p->GetHeight())
                report(std::string(psz) + " is cut to " + std::to_string(rc.bottom - rc.top) + " of its " +
                       std::to_string(p->GetHeight()) + " px");
            else if (rc.left < rcKeyboard.right && rcKeyboard.left < rc.right && rc.top < rcKeyboard.bottom &&
                     rcKeyboard.top < rc.bottom)
                report(std::string(psz) + " lies under the keyboard");
            else
            {
                // The press at the centre must land on the element or one of its descendants;
                // climbing from the hit through its parents finds out which.
                CElement* pHit = view.HitTest((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2, nullptr);
                while (pHit && pHit != p)
                    pHit = pHit->GetParent();
                if (!pHit)
                    report("a press at the centre of " + std::string(psz) + " does not reach it");
            }
        }
        pKeyboard->SetStateSelection(sLayout);
        pKeyboard->SetVisible(bKeyboardVisible);
    }
    pCurrent->SetStateSelection(sCurrentState);
    view.SetViewSize(view.GetWidth(), view.GetHeight());
}

} // namespace

std::vector<std::string> Test_LintTheme(const std::string& sFolder)
{
    // The raw pass runs first and its problems are kept even when parsing fails afterwards.
    Problems problems;
    RawPass raw{sFolder, problems, {}, {}};
    raw.Run();

    Test_PinFonts();
    // Collects what the parser and builder log, so any message counts as a problem.
    Core_CStringLogStream log(CORE_LOGFORMAT_SOURCE | CORE_LOGFORMAT_LEVEL, u"\n");
    std::unique_ptr<CTheme> pTheme(CThemeParser::ParseFolder(&log, W(sFolder)));
    // Without a parsed theme none of the view checks can run, so the list is returned as it
    // stands.
    if (!pTheme)
    {
        problems.push_back("theme.xml: the theme parser gives no theme");
        return problems;
    }
    // Reported, but the checks go on; CheckTemplates and the builders receive a null template
    // layout.
    if (!pTheme->GetTemplateLayout())
        problems.push_back("theme: no GlobalTemplate layout");
    CheckTemplates(*pTheme, problems);

    struct Screen
    {
        int m_nWidth;
        int m_nHeight;
    };
    // One portrait and two landscape sizes. A width at least equal to the height chooses the
    // landscape layout, so 480x800 builds the portrait one.
    for (const Screen& screen : {Screen{480, 800}, Screen{1024, 768}, Screen{1280, 800}})
    {
        const std::string sScreen = std::to_string(screen.m_nWidth) + "x" + std::to_string(screen.m_nHeight);
        const CThemeLayout* pLayout = pTheme->ChooseLayout(screen.m_nWidth >= screen.m_nHeight);
        if (!pLayout)
        {
            problems.push_back(sScreen + ": no layout with a root area for this orientation");
            continue;
        }
        // Cleared per screen, so the logged text reported belongs to this build only.
        log.Clear();
        CAppView view(nullptr, &log, screen.m_nWidth, screen.m_nHeight);
        if (!view.BuildFromTheme(pLayout, pTheme->GetTemplateLayout(), W(sFolder)))
        {
            problems.push_back(sScreen + ": the layout builds nothing");
            continue;
        }
        if (!log.GetText().IsEmpty())
            problems.push_back(sScreen + ": building logged:\n" + U8(log.GetText()));
        // Each check receives the same view in the state the previous check left it in.
        CheckTree(view, sScreen, problems);
        CheckDeviceEditPad(view, sScreen, problems);
        CheckFormsBesideKeyboard(view, sScreen, problems);
        CheckActions(view, *pLayout, pTheme->GetTemplateLayout(), sScreen, problems);
        CheckAlarmDisplays(view, *pLayout, pTheme->GetTemplateLayout(), sScreen, problems);
        CheckArchiveDisplays(view, sScreen, problems);
        CheckReportDisplays(view, sScreen, problems);
    }
    // The landscape panels sold most: the forms that take text must be usable by touch there too,
    // and every touch target.
    for (const Screen& screen : {Screen{800, 480}, Screen{1024, 600}})
    {
        const std::string sScreen = std::to_string(screen.m_nWidth) + "x" + std::to_string(screen.m_nHeight);
        CAppView view(nullptr, &log, screen.m_nWidth, screen.m_nHeight);
        if (!view.BuildFromTheme(pTheme->ChooseLayout(true), pTheme->GetTemplateLayout(), W(sFolder)))
            continue;
        CheckFormsBesideKeyboard(view, sScreen, problems);
        std::set<std::string> reported;
        CheckTouchTargets(view, &view, sScreen, reported, problems);
        if (CElement* pCurrent = view.FindByName(u"display.current"))
            CheckDisplayTouchTargets(view, pCurrent, sScreen, reported, problems);
    }
    return problems;
}

std::string Test_JoinProblems(const std::vector<std::string>& problems)
{
    // Each problem is indented by two spaces and ended with a newline; an empty list gives "".
    std::string text;
    for (const std::string& s : problems)
        text += "  " + s + "\n";
    return text;
}

bool Test_ProblemsMention(const std::vector<std::string>& problems, const std::string& text)
{
    // A substring test on each problem. An empty text is found in any problem, so it matches any
    // list that is not empty.
    for (const std::string& s : problems)
        if (s.find(text) != std::string::npos)
            return true;
    return false;
}
