/*
 * Tests that the GUI2 builder turns parsed theme XML into an element tree inside a CAppView, and
 * that the element factory maps class words to numbers and constructors. Each fixture test parses
 * a small theme from a string, builds its "Default" layout with the "GlobalTemplate" layout as
 * templates, then finds elements by name to check sizes, parts, template merging, loop cutting,
 * actions and picture loading. Builder messages go to the fixture's string log, which tests search
 * for expected text. Class registrations stay in effect until ResetElementClasses is called, so
 * tests that register call it before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "Gui2TestSupport.h"
#include "core/LogStream.h"
#include "core/Stream.h"
#include "core/TestTempDir.h"
#include "gui2/AppView.h"
#include "gui2/Builder.h"

using namespace GUI2;

namespace
{
// The XML bytes go through an in-memory stream into a parser with no log and an empty folder; a
// null result from ParseStream makes Build return false.
std::unique_ptr<CTheme> Parse(const std::string& xml)
{
    CThemeParser parser(nullptr, u"");
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
    return std::unique_ptr<CTheme>(parser.ParseStream(&stream));
}

// A theme with one "Default" screen (the given areas inside a root) and "GlobalTemplate".
std::string ThemeXml(const std::string& screen, const std::string& templates = std::string())
{
    // For example, ThemeXml("<area name='a'/>") yields a Default layout whose full-size root holds
    // 'a', and a template layout with one empty area.
    return "<theme><layout name='Default'><area name='root' width='100%' height='100%'>" + screen +
           "</area></layout><layout name='GlobalTemplate'><area>" + templates + "</area></layout></theme>";
}

class BuilderTest : public ::testing::Test
{
protected:
    void SetUp() override { Test_PinFonts(); }

    // Builds the theme's Default layout into the view; the root element is m_pRoot.
    bool Build(const std::string& xml, const tstring& sFolder = tstring())
    {
        // The theme is held by the fixture rather than a local, so it lives as long as the test; a
        // later Build replaces it.
        m_pTheme = Parse(xml);
        if (!m_pTheme)
            return false;
        const bool bBuilt = m_view.BuildFromTheme(m_pTheme->FindLayout(u"Default"), m_pTheme->GetTemplateLayout(), sFolder);
        // m_pRoot is set even when the build reports failure, so tests can inspect a partial tree.
        m_pRoot = m_view.GetFirstChild();
        return bBuilt;
    }

    CElement* Find(const char16_t* pszName) { return m_view.FindByName(pszName); }

    Core_CStringLogStream m_log{CORE_LOGFORMAT_SOURCE, u"\n"};
    // The view has no host, sends its messages to m_log and is 400 by 300 pixels.
    CAppView m_view{nullptr, &m_log, 400, 300};
    std::unique_ptr<CTheme> m_pTheme;
    CElement* m_pRoot = nullptr;
};

// A registered class that can be told apart from a plain element.
class CMarked : public CElement
{
public:
    using CElement::CElement;
    // Each action call appends "name=target;" in call order, so the string records both the
    // actions and their order.
    tstring m_sActions;
};
CElement* NewMarked(CAppViewHost* pHost) { return new CMarked(pHost); }
void SetMarkedAction(CElement* p, const char16_t* pszAction, const tstring& sTarget)
{
    // For example, action "ok" with target "tag.accept" appends "ok=tag.accept;".
    static_cast<CMarked*>(p)->m_sActions += tstring(pszAction) + u"=" + sTarget + u";";
}
} // namespace

// An unknown word gets GUI2_CLASS_UNKNOWN but keeps its text as the class name, and the match is
// case-sensitive, so "Button" is unknown while "button" is not.
TEST(ElementFactory, ClassWordsAndNumbers)
{
    struct Case
    {
        const char16_t* m_pszWord;
        int32_t m_nNumber;
        const char16_t* m_pszClassName;
    };
    const Case cases[] = {
        {u"", GUI2_CLASS_PLAIN, u""},
        {u"button", GUI2_CLASS_BUTTON, u"button"},
        {u"kioskpindisplay", GUI2_CLASS_KIOSKPINDISPLAY, u"kioskpindisplay"},
        {u"notificationdisplay", GUI2_CLASS_NOTIFICATIONDISPLAY, u"notificationdisplay"},
        {u"Button", GUI2_CLASS_UNKNOWN, u"Button"}, // case matters
        {u"slider", GUI2_CLASS_UNKNOWN, u"slider"},
    };
    CElement parent(nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(tstring(c.m_pszWord).ToUTF8());
        EXPECT_EQ(GetElementClassNumber(c.m_pszWord), c.m_nNumber);
        CElement* p = CreateElementByClass(nullptr, c.m_pszWord, &parent);
        EXPECT_EQ(p->GetClassName(), c.m_pszClassName);
        // Creating with a parent appends the new element, so it must be the parent's last child
        // after each case.
        EXPECT_EQ(parent.GetLastChild(), p);
    }
    EXPECT_EQ(tstring(GetElementClassWord(GUI2_CLASS_ITEMVIEW)), u"itemview");
    // 25 has no class word, so the lookup gives null.
    EXPECT_EQ(GetElementClassWord(25), nullptr);
}

TEST(ElementFactory, RegisteredClassesAreMadeAndClonedAsThemselves)
{
    // Registering a constructor for the button class makes "button" produce CMarked, and clones of
    // it keep that type.
    ASSERT_TRUE(RegisterElementClass(GUI2_CLASS_BUTTON, NewMarked, nullptr));
    // GUI2_CLASS_UNKNOWN cannot take a constructor, so registering it fails.
    EXPECT_FALSE(RegisterElementClass(GUI2_CLASS_UNKNOWN, NewMarked, nullptr));
    std::unique_ptr<CElement> p(CreateElementByClass(nullptr, u"button", nullptr));
    EXPECT_TRUE(dynamic_cast<CMarked*>(p.get()));
    std::unique_ptr<CElement> pCopy(p->Clone());
    EXPECT_TRUE(dynamic_cast<CMarked*>(pCopy.get()));
    std::unique_ptr<CElement> pOther(CreateElementByClass(nullptr, u"Button", nullptr));
    EXPECT_FALSE(dynamic_cast<CMarked*>(pOther.get()));
    // After the reset "button" goes back to the built-in element, as the last check shows.
    ResetElementClasses();
    std::unique_ptr<CElement> pPlain(CreateElementByClass(nullptr, u"button", nullptr));
    EXPECT_FALSE(dynamic_cast<CMarked*>(pPlain.get()));
}

// Area "a" sets every supported attribute plus one unknown one, "b" holds values that are skipped
// or overridden, and "c" shows state overriding visible.
TEST_F(BuilderTest, AttributesAreApplied)
{
    ASSERT_TRUE(Build(ThemeXml(R"(<area name="a" width="50%" height="40" offsetx="3" offsety="-4" dock="LEFT"
 halign="center" valign="bottom" backcolor="#102030" text="Hello" textcolor="#ff0000" textshadowcolor="#000000"
 textcase="upper" fontface="DejaVu Sans Mono" fontsize="14" fontweight="300" fontbold="1" texthalign="right"
 textvalign="top" imagewidth="7" imageheight="8" imageoffsetx="1" imageoffsety="2" imagefill="tile"
 imagehalign="left" imagevalign="top" unknown="x"/>
<area name="b" dock="none" fontbold="1" visible="0" width="12px" imagefill="stretch"/>
<area name="c" visible="1" state="on" backcolor="#ffffff" backcolor-opacity="50"/>)")));
    CElement* a = Find(u"a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetWidth(), 50);
    EXPECT_EQ(a->GetWidthMode(), GUI2_SIZE_PERCENT);
    EXPECT_EQ(a->GetHeight(), 40);
    EXPECT_EQ(a->GetHeightMode(), GUI2_SIZE_PIXELS);
    EXPECT_EQ(a->GetOffsetX(), 3);
    EXPECT_EQ(a->GetOffsetY(), -4);
    EXPECT_EQ(a->GetDock(), GUI2_DOCK_LEFT);
    EXPECT_EQ(a->GetHAlign(), GUI2_HALIGN_CENTER);
    EXPECT_EQ(a->GetVAlign(), GUI2_VALIGN_BOTTOM);
    ASSERT_TRUE(a->GetBackgroundPart());
    CTextPart* pText = a->GetTextPart();
    ASSERT_TRUE(pText);
    EXPECT_EQ(pText->GetText(), u"Hello");
    // "#ff0000" is stored with its bytes reversed, so red lands in the low byte as 0x0000FF.
    EXPECT_EQ(pText->GetColor(), 0x0000FFu);
    EXPECT_EQ(pText->GetShadowColor(), 0u);
    EXPECT_EQ(pText->GetTextCase(), GUI2_TEXTCASE_UPPER);
    EXPECT_EQ(pText->GetFace(), u"DejaVu Sans Mono");
    EXPECT_EQ(pText->GetSize(), 14);
    EXPECT_EQ(pText->GetWeight(), 300); // fontweight wins over fontbold
    EXPECT_EQ(pText->GetHAlign(), GUI2_HALIGN_RIGHT);
    EXPECT_EQ(pText->GetVAlign(), GUI2_VALIGN_TOP);
    CImagePart* pImage = a->GetImagePart();
    ASSERT_TRUE(pImage);
    EXPECT_EQ(pImage->m_nWidth, 7);
    EXPECT_EQ(pImage->m_nHeight, 8);
    EXPECT_EQ(pImage->m_nOffsetX, 1);
    EXPECT_EQ(pImage->m_nOffsetY, 2);
    EXPECT_EQ(pImage->m_nFill, GUI2_IMAGEFILL_TILE);
    EXPECT_EQ(pImage->m_nHAlign, GUI2_HALIGN_LEFT);
    EXPECT_EQ(pImage->m_nVAlign, GUI2_VALIGN_TOP);

    CElement* b = Find(u"b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetDock(), GUI2_DOCK_NONE);
    EXPECT_FALSE(b->IsVisible());
    // "12px" is not an accepted width form, so the width mode stays unset rather than pixels.
    EXPECT_EQ(b->GetWidthMode(), GUI2_SIZE_NOTSET);
    // With fontbold alone the weight becomes 700; in "a" the explicit fontweight of 300 takes
    // precedence.
    EXPECT_EQ(b->GetTextPart()->GetWeight(), 700);
    EXPECT_FALSE(b->GetImagePart()); // a word outside the table is skipped like any malformed value

    CElement* c = Find(u"c");
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->IsVisible()); // state wins over visible
    EXPECT_EQ(c->GetStateWord(), u"on");
}

TEST_F(BuilderTest, OpacityNeedsThePercentForm)
{
    // Only the percent form is used here; black at 50% over a white surface should leave each
    // channel near 255 / 2 = 127.5.
    ASSERT_TRUE(Build(ThemeXml(R"(<area name="half" dock="fill" backcolor="#000000" backcolor-opacity="50%"/>)")));
    cairo_surface_t* pSurface = Test_NewSurface(400, 300, 0xFFFFFF);
    cairo_t* pCr = cairo_create(pSurface);
    CUpdateRegion region;
    region.SetFromRect(MakeRect(0, 0, 400, 300));
    m_view.PaintView(pCr, region);
    const uint32_t nPixel = Test_GetPixel(pSurface, 10, 10);
    // The low byte of the pixel at (10, 10) is checked against 128 within 2 to allow for rounding
    // in the blend.
    EXPECT_NEAR(static_cast<int>(nPixel & 0xFF), 128, 2);
    cairo_destroy(pCr);
    cairo_surface_destroy(pSurface);
}

// A template's children are placed before the instance's own, the instance's attributes override
// the template's, and the template's class replaces the instance's even when the template has
// none.
TEST_F(BuilderTest, TemplatesComeFirstAndTheirClassWins)
{
    ASSERT_TRUE(Build(ThemeXml(R"(<area name="inst" template="tpl.box" class="button" height="30"><area name="own"/></area>
<area name="plainuse" template="tpl.plain" class="button"/>)",
                               R"(<area name="tpl.box" class="check" height="10" width="20"><area name="t1"/><area name="t2"/></area>
<area name="tpl.plain"/>)")));
    CElement* pInst = Find(u"inst");
    ASSERT_TRUE(pInst);
    EXPECT_EQ(pInst->GetClassName(), u"check");
    EXPECT_EQ(pInst->GetHeight(), 30); // the instance overrides
    EXPECT_EQ(pInst->GetWidth(), 20);  // the template's stays
    // Three children: t1 and t2 from the template, then "own" from the instance.
    ASSERT_EQ(pInst->GetChildCount(), 3);
    EXPECT_EQ(pInst->GetFirstChild()->GetName(), u"t1");
    EXPECT_EQ(pInst->GetLastChild()->GetName(), u"own");
    // tpl.plain has no class, so the instance's class="button" is dropped and the class name is
    // empty.
    EXPECT_TRUE(Find(u"plainuse")->GetClassName().IsEmpty());
    EXPECT_FALSE(Find(u"tpl.box")); // templates are not built on their own
}

TEST_F(BuilderTest, AnInstanceWithoutANameTakesItsTemplates)
{
    // The unnamed instance takes the template's name, which is why it is found as "tpl.key".
    ASSERT_TRUE(Build(ThemeXml(R"(<area template="tpl.key"/>)", R"(<area name="tpl.key" text="k"/>)")));
    CElement* p = Find(u"tpl.key");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetText(), u"k");
}

TEST_F(BuilderTest, SelfReferenceExtendsTheGlobalTemplate)
{
    // The screen area named tpl.row refers to itself and extends the global tpl.row, so "use" gets
    // width 100 and a background from the global template and height 56 from the screen's version.
    ASSERT_TRUE(Build(ThemeXml(R"(<area name="tpl.row" template="tpl.row" height="56"/>
<area name="use" template="tpl.row"/>)",
                               R"(<area name="tpl.row" width="100" height="40" backcolor="#ffffff"/>)")));
    // Every area of the name in the screen layout is the extended one.
    CElement* pUse = Find(u"use");
    ASSERT_TRUE(pUse);
    EXPECT_EQ(pUse->GetWidth(), 100);
    EXPECT_EQ(pUse->GetHeight(), 56);
    EXPECT_TRUE(pUse->GetBackgroundPart());
}

TEST_F(BuilderTest, AnUnknownTemplateFallsBackToTheClass)
{
    // The template is not found, so the instance's own class "edit" is used.
    ASSERT_TRUE(Build(ThemeXml(R"(<area name="x" template="nowhere" class="edit"/>)")));
    EXPECT_EQ(Find(u"x")->GetClassName(), u"edit");
}

TEST_F(BuilderTest, TemplateLoopsAreCutAndLogged)
{
    // Three loop shapes: two templates naming each other, a template whose child uses it, and a
    // screen template extending a global one that names itself.
    struct Case
    {
        const char* m_pszName;
        std::string m_screen;
        std::string m_templates;
    };
    const Case cases[] = {
        {"two areas", R"(<area name="use" template="tpl.a"/>)",
         R"(<area name="tpl.a" template="tpl.b"/><area name="tpl.b" template="tpl.a"/>)"},
        {"through a child", R"(<area name="use" template="tpl.a"/>)",
         R"(<area name="tpl.a"><area template="tpl.a"/></area>)"},
        {"across layouts", R"(<area name="tpl.a" template="tpl.a"/>)", R"(<area name="tpl.a" template="tpl.a"/>)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        // The log is cleared so each case's "deeper than" message is its own.
        m_log.Clear();
        EXPECT_TRUE(Build(ThemeXml(c.m_screen, c.m_templates)));
        EXPECT_NE(tstring(m_log.GetText()).Find(u"deeper than"), -1);
        // The loop is cut instead of expanding, so the view holds no more than the root.
        EXPECT_LE(m_view.GetChildCount(), 1);
    }
}

TEST_F(BuilderTest, TextIsAppliedBeforeTheAreasOwnChildren)
{
    // The button's text is set before its child named button.text is added, so the text stays on
    // the parent and the child's text is empty.
    ASSERT_TRUE(Build(ThemeXml(R"(<area name="btn" text="Go"><area name="button.text"/></area>)")));
    EXPECT_EQ(Find(u"btn")->GetText(), u"Go");
    EXPECT_TRUE(Find(u"button.text")->GetText().IsEmpty());
}

TEST_F(BuilderTest, ActionsReachRegisteredDisplaysOnly)
{
    // Only TAGSDISPLAY gets an action setter, so "p", a plain area, has nowhere to receive its
    // action; actions reach "d" in attribute order.
    RegisterElementClass(GUI2_CLASS_TAGSDISPLAY, NewMarked, SetMarkedAction);
    ASSERT_TRUE(Build(ThemeXml(R"(<area name="d" class="tagsdisplay" action-ok="tag.accept" action-cancel="#back"/>
<area name="p" action-ok="x"/>)")));
    CMarked* pDisplay = dynamic_cast<CMarked*>(Find(u"d"));
    ASSERT_TRUE(pDisplay);
    EXPECT_EQ(pDisplay->m_sActions, u"ok=tag.accept;cancel=#back;");
    ResetElementClasses();
}

TEST_F(BuilderTest, PicturesAreLoadedOnceAndMissingOnesLoggedOnce)
{
    // A temporary theme folder gets pics/red.png, a 6 by 5 red picture, so that image paths can be
    // resolved against it.
    const std::string dir = Test_MakeTempDir("gui2_builder_XXXXXX");
    ASSERT_FALSE(dir.empty());
    mkdir((dir + "/pics").c_str(), 0755);
    cairo_surface_t* pPicture = Test_NewSurface(6, 5, 0xFF0000);
    cairo_surface_write_to_png(pPicture, (dir + "/pics/red.png").c_str());
    cairo_surface_destroy(pPicture);

    m_log.Clear();
    // Image paths use backslashes and mixed case and are resolved against the given folder; two
    // areas name the same missing file.
    ASSERT_TRUE(Build(ThemeXml(R"(<area name="a" image="pics\red.png"/><area name="b" image="PICS\Red.PNG"/>
<area name="m1" image="pics\missing.png"/><area name="m2" image="pics\missing.png"/>)"),
                      tstring(dir.c_str())));
    CImagePart* pA = Find(u"a")->GetImagePart();
    ASSERT_TRUE(pA && pA->GetImage());
    EXPECT_EQ(pA->m_nWidth, 6);
    EXPECT_EQ(pA->m_nHeight, 5);
    // "PICS\Red.PNG" resolves to the same cached picture as "pics\red.png", and a and b share one
    // of the two resource entries.
    EXPECT_EQ(Find(u"b")->GetImagePart()->GetImage(), pA->GetImage()); // names ignore case: one entry
    EXPECT_EQ(m_view.GetResources().GetCount(), 2);
    EXPECT_FALSE(Find(u"m1")->GetImagePart()->GetImage());
    const tstring sLog(m_log.GetText());
    const int nFirst = sLog.Find(u"Unable to load image");
    EXPECT_NE(nFirst, -1);
    // The rest of the log after the first match's start is searched again to prove the missing
    // file was reported only once.
    EXPECT_EQ(tstring(sLog.substr(static_cast<size_t>(nFirst) + 1)).Find(u"Unable to load image"), -1);
}
