/*
 * Tests the theme parser and the typed attribute readers of theme areas. Two helpers build the
 * inputs: one parses XML text from an in-memory stream, the other makes an area holding a single
 * attribute. Tables of cases then check which texts each reader accepts and what it writes to its
 * output. The parser tests inspect the resulting layouts, root areas and named-area lookup,
 * covering duplicate names, a discarded second root, refused documents and the choice of layout by
 * orientation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/Stream.h"
#include "gui2/Theme.h"

using namespace GUI2;

namespace
{
std::unique_ptr<CTheme> Parse(const char* pszXml)
{
    // The folder passed here is what GetThemeFolder is expected to return, and the null first
    // argument is never checked by these tests.
    CThemeParser parser(nullptr, u"/themes/t");
    Core_CMemStream stream;
    // strlen leaves out the terminator, so an empty text gives a zero-length stream, which the
    // parser is expected to refuse.
    stream.Write(reinterpret_cast<const uint8_t*>(pszXml), static_cast<uint32_t>(strlen(pszXml)));
    // The caller takes ownership of the parsed theme; a failed parse comes back as an empty
    // pointer, which the ASSERT_TRUE checks rely on.
    return std::unique_ptr<CTheme>(parser.ParseStream(&stream));
}

// One area carrying a single attribute.
std::unique_ptr<CThemeArea> AreaWith(const char16_t* pszName, const char16_t* pszValue)
{
    auto pArea = std::make_unique<CThemeArea>(nullptr);
    pArea->SetAttribute(pszName, pszValue);
    return pArea;
}
} // namespace

TEST(ThemeArea, SizeAttribute)
{
    struct Case
    {
        const char16_t* m_pszText;
        bool m_bAccepted;
        int32_t m_nValue;
        bool m_bPercent;
    };
    // Accepted forms are a bare non-negative integer, or an integer of at most 100 followed by one
    // percent sign. So "150%" fails the limit, "-5" and " 5" fail the form, and "99999999999" does
    // not fit in int32_t.
    const Case cases[] = {
        {u"50%", true, 50, true},  {u"100%", true, 100, true}, {u"0%", true, 0, true},   {u"240", true, 240, false},
        {u"0", true, 0, false},    {u"150%", false, 0, false}, {u"%", false, 0, false},  {u"12px", false, 0, false},
        {u"", false, 0, false},    {u"-5", false, 0, false},   {u" 5", false, 0, false}, {u"5%%", false, 0, false},
        {u"99999999999", false, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(tstring(c.m_pszText).ToUTF8());
        const auto pArea = AreaWith(u"width", c.m_pszText);
        // The value -7 is a sentinel: a refused text must leave it untouched.
        int32_t n = -7;
        bool bPercent = false;
        // The attribute is stored as "width" and read as "WIDTH", so attribute lookup ignores
        // case.
        EXPECT_EQ(pArea->GetSizeAttribute(u"WIDTH", n, bPercent), c.m_bAccepted);
        if (c.m_bAccepted)
        {
            EXPECT_EQ(n, c.m_nValue);
            EXPECT_EQ(bPercent, c.m_bPercent);
        }
        else
        {
            EXPECT_EQ(n, -7); // a refused value leaves the output alone
        }
    }
}

TEST(ThemeArea, ColorIntBoolAndPercentAttributes)
{
    struct Case
    {
        const char16_t* m_pszText;
        bool m_bColor;
        uint32_t m_crColor;
    };
    // Only "#" followed by exactly six hex digits is accepted, and the expected value reverses the
    // byte order. For example, "#00FF80" becomes 0x80FF00, with the first pair in the low byte.
    const Case colors[] = {
        {u"#ff0000", true, 0x0000FF}, {u"#00FF80", true, 0x80FF00}, {u"#123456", true, 0x563412},
        {u"#f00", false, 0},          {u"red", false, 0},           {u"ff0000", false, 0},
        {u"#ff00000", false, 0},      {u"#gg0000", false, 0},
    };
    for (const Case& c : colors)
    {
        SCOPED_TRACE(tstring(c.m_pszText).ToUTF8());
        // The value 0xDEAD is a sentinel that shows whether a refused colour wrote anything.
        uint32_t cr = 0xDEAD;
        EXPECT_EQ(AreaWith(u"backcolor", c.m_pszText)->GetColorAttribute(u"backcolor", cr), c.m_bColor);
        EXPECT_EQ(cr, c.m_bColor ? c.m_crColor : 0xDEADu);
    }

    int32_t n = 0;
    bool b = true;
    EXPECT_TRUE(AreaWith(u"fontsize", u"-3")->GetIntAttribute(u"fontsize", n));
    EXPECT_EQ(n, -3);
    EXPECT_TRUE(AreaWith(u"visible", u"0")->GetBoolAttribute(u"visible", b));
    EXPECT_FALSE(b);
    b = false;
    // A bool attribute is read as an integer, so the word "true" is refused.
    EXPECT_FALSE(AreaWith(u"visible", u"true")->GetBoolAttribute(u"visible", b)); // not an integer
    EXPECT_FALSE(AreaWith(u"x", u"1")->GetIntAttribute(u"missing", n));

    int32_t nOpacity = 100;
    // The percent reader insists on the percent sign: the plain "50" is refused and nOpacity keeps
    // 100.
    EXPECT_FALSE(AreaWith(u"backcolor-opacity", u"50")->GetPercentAttribute(u"backcolor-opacity", nOpacity));
    EXPECT_EQ(nOpacity, 100);
    EXPECT_TRUE(AreaWith(u"backcolor-opacity", u"50%")->GetPercentAttribute(u"backcolor-opacity", nOpacity));
    EXPECT_EQ(nOpacity, 50);
}

TEST(ThemeArea, EnumTablesAreWalkedByCount)
{
    // A table starting with the empty word: the words after it must still match.
    const tagSThemeWord table[] = {{1, u""}, {1, u"none"}, {3, u"tile"}, {4, u"keep-aspect"}};
    int32_t n = 0;
    // A count of 4 covers every entry, and "TILE" matches "tile" without case, giving 3.
    EXPECT_TRUE(AreaWith(u"imagefill", u"TILE")->GetEnumAttribute(u"imagefill", table, 4, n));
    EXPECT_EQ(n, 3);
    // An empty value matches the leading empty word, so the walk does not stop there.
    EXPECT_TRUE(AreaWith(u"imagefill", u"")->GetEnumAttribute(u"imagefill", table, 4, n));
    EXPECT_EQ(n, 1);
    n = 9;
    EXPECT_FALSE(AreaWith(u"imagefill", u"stretch")->GetEnumAttribute(u"imagefill", table, 4, n));
    EXPECT_EQ(n, 9);
}

TEST(ThemeParser, ReadsLayoutsAreasAndNames)
{
    // The root area carries both "Width" and "width", a duplicate name "a" and an XML comment. A
    // second layout, GlobalTemplate, holds a named area of its own.
    auto pTheme = Parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<theme name="t" version="1">
 <layout name="Default">
  <area name="root" Width="10" width="20"><area name="a"/><!-- comment --><area name="a" text="later"/></area>
 </layout>
 <layout name="GlobalTemplate"><area><area name="tpl.x"/></area></layout>
</theme>)");
    ASSERT_TRUE(pTheme);
    EXPECT_EQ(pTheme->GetName(), u"t");
    EXPECT_EQ(pTheme->GetThemeFolder(), u"/themes/t");
    ASSERT_EQ(pTheme->GetLayoutCount(), 2);
    // Looking up "default" finds the layout named "Default", so layout names compare without case.
    CThemeLayout* pDefault = pTheme->FindLayout(u"default");
    ASSERT_TRUE(pDefault);
    ASSERT_TRUE(pDefault->GetRootArea());
    tstring s;
    EXPECT_TRUE(pDefault->GetRootArea()->GetStringAttribute(u"width", s));
    EXPECT_EQ(s, u"20"); // a name repeated in another case keeps the last value
    EXPECT_EQ(pDefault->GetRootArea()->GetChildren().size(), 2u);
    // Two areas of one name: the later answers.
    ASSERT_TRUE(pDefault->FindNamedArea(u"A"));
    EXPECT_TRUE(pDefault->FindNamedArea(u"a")->GetStringAttribute(u"text", s));
    EXPECT_EQ(s, u"later");
    EXPECT_TRUE(pTheme->GetTemplateLayout()->FindNamedArea(u"tpl.x"));
    // Names inside the template layout are kept apart from the Default layout's names.
    EXPECT_FALSE(pDefault->FindNamedArea(u"tpl.x"));
}

TEST(ThemeParser, ASecondTopLevelAreaIsDiscardedWithItsNames)
{
    // Only the first top-level area becomes the root. The names registered inside the second area
    // are dropped with it, so "kept" still resolves to the first one, which has no text.
    auto pTheme = Parse(R"(<theme><layout name="Default">
  <area name="first"><area name="kept"/></area>
  <area name="second"><area name="gone"/><area name="kept" text="stale"/></area>
</layout></theme>)");
    ASSERT_TRUE(pTheme);
    CThemeLayout* pLayout = pTheme->GetLayout(0);
    tstring sName;
    pLayout->GetRootArea()->GetStringAttribute(u"name", sName);
    EXPECT_EQ(sName, u"first");
    EXPECT_FALSE(pLayout->FindNamedArea(u"second"));
    EXPECT_FALSE(pLayout->FindNamedArea(u"gone"));
    ASSERT_TRUE(pLayout->FindNamedArea(u"kept"));
    EXPECT_FALSE(pLayout->FindNamedArea(u"kept")->GetStringAttribute(u"text", sName));
}

TEST(ThemeParser, RefusesMalformedThemesAndOtherRoots)
{
    // An unclosed area is refused, and so is a root element spelled "Theme": the root's name is
    // compared with case.
    EXPECT_FALSE(Parse("<theme><layout name='x'><area></layout></theme>"));
    EXPECT_FALSE(Parse("<Theme><layout name='x'/></Theme>"));
    EXPECT_FALSE(Parse(""));
    // Unknown elements are skipped with their content.
    auto pTheme = Parse("<theme><layout name='x'><style><area name='no'/></style><area name='r'/></layout></theme>");
    ASSERT_TRUE(pTheme);
    EXPECT_FALSE(pTheme->GetLayout(0)->FindNamedArea(u"no"));
    EXPECT_TRUE(pTheme->GetLayout(0)->FindNamedArea(u"r"));
}

TEST(ThemeParser, ChoosesTheLayoutForTheOrientation)
{
    struct Case
    {
        const char* m_pszLayouts;
        bool m_bLandscape;
        const char16_t* m_pszChosen; // null: no layout
    };
    // Landscape prefers Horizontal and portrait prefers Vertical. Otherwise a Default or another
    // non-template layout is chosen; a theme with only the template, or a chosen layout without a
    // root area, gives null.
    const Case cases[] = {
        {"<layout name='Vertical'><area/></layout><layout name='Horizontal'><area/></layout>", true, u"Horizontal"},
        {"<layout name='Vertical'><area/></layout><layout name='Horizontal'><area/></layout>", false, u"Vertical"},
        {"<layout name='Default'><area/></layout>", true, u"Default"},
        {"<layout name='Default'><area/></layout>", false, u"Default"},
        {"<layout name='GlobalTemplate'><area/></layout><layout name='Other'><area/></layout>", true, u"Other"},
        {"<layout name='GlobalTemplate'><area/></layout>", true, nullptr},
        {"<layout name='Vertical'></layout>", false, nullptr}, // chosen but without a root area
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszLayouts);
        // Each case's layouts are wrapped in a bare theme element with no name or version.
        auto pTheme = Parse((std::string("<theme>") + c.m_pszLayouts + "</theme>").c_str());
        ASSERT_TRUE(pTheme);
        CThemeLayout* pChosen = pTheme->ChooseLayout(c.m_bLandscape);
        if (!c.m_pszChosen)
            EXPECT_FALSE(pChosen);
        else
            EXPECT_TRUE(pChosen && pChosen->GetName() == c.m_pszChosen);
    }
}
