#include "WidgetTestSupport.h"

#include <cstdio>
#include <set>

#include "DefaultTheme.h"
#include "KeyboardWalk.h"
#include "LiveProgram.h"
#include "gui2/Keyboard.h"

using namespace GUI2;

namespace
{
// A focused edit above a keyboard with a letter and a number layout. Letter captions are
// written in lower case except "W", to show that the sent character follows the case state.
const char* const kKeyboard =
    "<area name='field' class='edit' dock='top' height='40'/>"
    "<area name='keyboard' class='keyboard' dock='fill'>"
    "<area name='keyboard.abc' state='keyboard.abc' dock='fill'>"
    "<area name='q' class='button' dock='left' width='20' text='q'/>"
    "<area name='w' class='button' dock='left' width='20'><area name='button.text' text='W'/></area>"
    "<area name='e' class='button' dock='left' width='20' text='\xc3\xa9'/>"
    "<area name='emoji' class='button' dock='left' width='20' text='\xf0\x9f\x98\x80'/>"
    "<area name='two' class='button' dock='left' width='20' text='ab'/>"
    "<area name='empty' class='button' dock='left' width='20'/>"
    "<area class='button' dock='left' width='20' text='x'/>"
    "<area name='capitalcase' class='button' dock='left' width='20' text='shift'/>"
    "<area name='capitalcase.lower' dock='left' width='5'/>"
    "<area name='capitalcase.shift' dock='left' width='5' visible='0'/>"
    "<area name='capitalcase.capslock' dock='left' width='5' visible='0'/>"
    "<area name='backspace' class='button' dock='left' width='20' text='back'/>"
    "<area name='clear' class='button' dock='left' width='20' text='CLEAR'/>"
    "<area name='space' class='button' dock='left' width='20' text='space'/>"
    "<area name='numkey' class='button' dock='left' width='20' text='123'/>"
    "<area name='enter' class='button' dock='left' width='20' text='E'/>"
    "</area>"
    "<area name='numbers' state='keyboard.123' dock='fill'>"
    "<area name='one' class='button' dock='left' width='20' text='1'/>"
    "<area name='abckey' class='button' dock='left' width='20' text='abc'/>"
    "<area name='layout.keyboard.signs' class='button' dock='left' width='20' text='#'/>"
    "</area>"
    "<area name='signs' state='keyboard.signs' dock='fill'>"
    "<area name='nbsp' class='button' dock='left' width='20' text='nbsp'/>"
    "<area name='softhyphen' class='button' dock='left' width='20' text='shy'/>"
    "<area name='layout.keyboard.accents' class='button' dock='left' width='20' text='\xc3\xa4'/>"
    "</area>"
    "<area name='keyboard.abc' state='keyboard.accents' dock='fill'>"
    "<area name='ue' class='button' dock='left' width='20' text='\xc3\xbc'/>"
    "<area name='sz' class='button' dock='left' width='20' text='\xc3\x9f'/>"
    "<area name='layout.nowhere' class='button' dock='left' width='20' text='?'/>"
    "</area>"
    "</area>";

class KeyboardTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        ASSERT_TRUE(Build(kKeyboard));
        SEvent activate(GUI2_EVENT_ACTIVATE);
        Find(u"field")->DispatchEvent(activate);
    }
    CKeyboard* Keyboard() { return static_cast<CKeyboard*>(Find(u"keyboard")); }
    std::string Indicators()
    {
        std::string s;
        for (const char16_t* psz : {u"capitalcase.lower", u"capitalcase.shift", u"capitalcase.capslock"})
            s += Find(psz)->IsVisible() ? "1" : "0";
        return s;
    }
};

// The view of the default theme initialised, showing that display with the focus in the edit of
// that name; the edit, or null when it is missing or takes no focus.
CElement* ShowWithFocus(CAppView& view, const char16_t* pszDisplay, const char16_t* pszEdit)
{
    view.SendEvent(GUI2_EVENT_INIT, nullptr);
    view.SetStateByName(u"display.current", pszDisplay, false);
    CElement* pEdit = view.FindByName(pszEdit);
    SEvent activate(GUI2_EVENT_ACTIVATE);
    return pEdit && pEdit->DispatchEvent(activate) ? pEdit : nullptr;
}

using SentKey = std::pair<int32_t, char32_t>;
SentKey Ch(char32_t ch) { return {GUI2_KEY_NONE, ch}; }
SentKey Code(int32_t n) { return {n, 0}; }
} // namespace

TEST_F(KeyboardTest, KeysSendTheirCharacterInTheCaseState)
{
    struct Case
    {
        std::vector<const char16_t*> m_presses;
        std::vector<SentKey> m_keys;
        int32_t m_nCaseAfter;
        const char* m_pszIndicators;
        const char16_t* m_pszLayout;
    };
    const Case cases[] = {
        {{u"q"}, {Ch(U'q')}, GUI2_KEYBOARD_LOWER, "100", u"keyboard.abc"},
        {{u"w"}, {Ch(U'w')}, GUI2_KEYBOARD_LOWER, "100", u"keyboard.abc"}, // caption painted "W"
        {{u"capitalcase"}, {}, GUI2_KEYBOARD_SHIFT, "010", u"keyboard.abc"},
        {{u"capitalcase", u"q", u"q"}, {Ch(U'Q'), Ch(U'q')}, GUI2_KEYBOARD_LOWER, "100", u"keyboard.abc"},
        {{u"capitalcase", u"capitalcase", u"q", u"e"}, {Ch(U'Q'), Ch(U'\u00c9')}, GUI2_KEYBOARD_CAPSLOCK, "001",
         u"keyboard.abc"},
        {{u"capitalcase", u"capitalcase", u"capitalcase", u"q"}, {Ch(U'q')}, GUI2_KEYBOARD_LOWER, "100",
         u"keyboard.abc"},
        {{u"emoji", u"e"}, {Ch(U'\U0001F600'), Ch(U'\u00e9')}, GUI2_KEYBOARD_LOWER, "100", u"keyboard.abc"},
        {{u"two", u"empty"}, {}, GUI2_KEYBOARD_LOWER, "100", u"keyboard.abc"}, // send nothing
        {{u"clear", u"backspace", u"space"}, {Code(GUI2_KEY_CLEAR), Code(GUI2_KEY_BACKSPACE), Code(GUI2_KEY_SPACE)},
         GUI2_KEYBOARD_LOWER, "100", u"keyboard.abc"},
        {{u"capitalcase", u"backspace", u"q"}, {Code(GUI2_KEY_BACKSPACE), Ch(U'q')}, GUI2_KEYBOARD_LOWER, "100",
         u"keyboard.abc"},
        // Enter is a key code whatever its caption, and ends a shift.
        {{u"capitalcase", u"enter", u"q"}, {Code(GUI2_KEY_ENTER), Ch(U'q')}, GUI2_KEYBOARD_LOWER, "100",
         u"keyboard.abc"},
        {{u"numkey", u"one"}, {Ch(U'1')}, GUI2_KEYBOARD_LOWER, "100", u"keyboard.123"},
        {{u"capitalcase", u"numkey"}, {}, GUI2_KEYBOARD_LOWER, "100", u"keyboard.123"},
        {{u"capitalcase", u"capitalcase", u"numkey", u"one", u"abckey", u"q"}, {Ch(U'1'), Ch(U'Q')},
         GUI2_KEYBOARD_CAPSLOCK, "001", u"keyboard.abc"},
        // Layout keys name any layout by its state word; a second letter page follows the case
        // keys too, and a letter without a single-letter capital is sent as it is.
        {{u"numkey", u"layout.keyboard.signs", u"nbsp", u"softhyphen"}, {Ch(U'\u00a0'), Ch(U'\u00ad')},
         GUI2_KEYBOARD_LOWER, "100", u"keyboard.signs"},
        {{u"capitalcase", u"numkey", u"layout.keyboard.signs", u"layout.keyboard.accents", u"ue"},
         {Ch(U'\u00fc')}, GUI2_KEYBOARD_LOWER, "100", u"keyboard.accents"},
        {{u"capitalcase", u"capitalcase", u"numkey", u"layout.keyboard.signs", u"layout.keyboard.accents", u"ue",
          u"sz"},
         {Ch(U'\u00dc'), Ch(U'\u00df')}, GUI2_KEYBOARD_CAPSLOCK, "001", u"keyboard.accents"},
        {{u"numkey", u"layout.keyboard.signs", u"layout.keyboard.accents", u"capitalcase", u"ue", u"ue"},
         {Ch(U'\u00dc'), Ch(U'\u00fc')}, GUI2_KEYBOARD_LOWER, "100", u"keyboard.accents"},
        // A layout key naming no layout hides every layout, as the displays' keyboard.none does.
        {{u"numkey", u"layout.keyboard.signs", u"layout.keyboard.accents", u"layout.nowhere"}, {},
         GUI2_KEYBOARD_LOWER, "100", u"nowhere"},
    };
    int nCase = 0;
    for (const Case& c : cases)
    {
        ++nCase;
        // Each case starts from lower case on the letter layout.
        Keyboard()->CycleCase(true);
        Press(u"abckey");
        m_view.m_keys.clear();
        m_view.m_commands.clear();
        for (const char16_t* psz : c.m_presses)
            Press(psz);
        EXPECT_EQ(m_view.m_keys, c.m_keys) << "case " << nCase;
        EXPECT_EQ(Keyboard()->GetCaseState(), c.m_nCaseAfter) << "case " << nCase;
        EXPECT_EQ(Indicators(), c.m_pszIndicators) << "case " << nCase;
        EXPECT_EQ(Keyboard()->GetSelectedState(), c.m_pszLayout) << "case " << nCase;
        EXPECT_TRUE(m_view.m_commands.empty()) << "case " << nCase; // no key's command passes the keyboard
    }
}

TEST_F(KeyboardTest, TypedKeysReachTheFocusedEdit)
{
    for (const char16_t* psz : {u"capitalcase", u"q", u"w", u"emoji", u"space", u"e", u"backspace"})
        Press(psz);
    EXPECT_EQ(GetText(u"field"), u"Qw\U0001F600 ");
    Press(u"clear");
    EXPECT_EQ(GetText(u"field"), u"");
}

TEST_F(KeyboardTest, TouchedKeyGoesThroughTheWholePointerPath)
{
    // The first key "q" sits at x 0-20 just below the edit (y 40 on).
    m_view.Layout(m_view.GetMeasureContext());
    const RECT rc = Find(u"q")->GetRect();
    Down(rc.left + 5, rc.top + 5);
    Up(rc.left + 5, rc.top + 5);
    EXPECT_EQ(GetText(u"field"), u"q");
}

TEST_F(KeyboardTest, CaseStepsSetTheLetterCaptionsButNotTheSpecialKeys)
{
    Press(u"capitalcase");
    EXPECT_EQ(Find(u"q")->GetTextPart()->GetTextCase(), GUI2_TEXTCASE_UPPER);
    EXPECT_EQ(Find(u"w")->FindByName(u"button.text")->GetTextPart()->GetTextCase(), GUI2_TEXTCASE_UPPER);
    for (const char16_t* psz : {u"backspace", u"clear", u"space"})
        EXPECT_EQ(Find(psz)->GetTextPart()->GetTextCase(), GUI2_TEXTCASE_INHERIT) << tstring(psz).ToUTF8();
    Press(u"q");
    EXPECT_EQ(Find(u"q")->GetTextPart()->GetTextCase(), GUI2_TEXTCASE_LOWER);
}

TEST_F(KeyboardTest, EveryLetterPageTakesTheCaseAndTheSharpSKeepsItsOwn)
{
    Press(u"capitalcase");
    Press(u"capitalcase");
    EXPECT_EQ(Find(u"q")->GetTextPart()->GetTextCase(), GUI2_TEXTCASE_UPPER);
    EXPECT_EQ(Find(u"ue")->GetTextPart()->GetTextCase(), GUI2_TEXTCASE_UPPER);
    // Painted in upper case it would read "SS" while the key sends the one letter.
    EXPECT_EQ(Find(u"sz")->GetTextPart()->GetTextCase(), GUI2_TEXTCASE_ASIS);
    // Not on a letter page: as captioned.
    EXPECT_EQ(Find(u"nbsp")->GetTextPart()->GetTextCase(), GUI2_TEXTCASE_INHERIT);
}

TEST_F(KeyboardTest, KeyboardWithoutLetterElementKeepsLowerCase)
{
    ASSERT_TRUE(Build("<area name='field' class='edit' dock='top' height='40'/>"
                      "<area name='keyboard' class='keyboard' dock='fill'>"
                      "<area name='capitalcase' class='button' dock='left' width='20' text='shift'/>"
                      "<area name='k' class='button' dock='left' width='20' text='K'/></area>"));
    Press(u"capitalcase");
    EXPECT_EQ(Keyboard()->GetCaseState(), GUI2_KEYBOARD_LOWER);
    SEvent activate(GUI2_EVENT_ACTIVATE);
    Find(u"field")->DispatchEvent(activate);
    Press(u"k"); // not a letter key of a letter layout: sent as captioned
    EXPECT_EQ(GetText(u"field"), u"K");
}

// The keyboard of the default theme: every letter key is named "key" and captioned in lower
// case, and the tag edit field is the focused edit. Nothing is painted here, so the captions
// still read in lower case after the shift: the capital can only come from the case state.
TEST(KeyboardInDefaultTheme, TypesIntoTheTagEditField)
{
    ASSERT_TRUE(Test_PinFonts());
    RegisterWidgetClasses();
    {
        Test_CDefaultThemeView themed(800, 480);
        ASSERT_TRUE(themed.m_bBuilt);
        CAppView& view = *themed.m_pView;
        CElement* pEdit = ShowWithFocus(view, u"tagedit", u"tag.value.new");
        ASSERT_NE(pEdit, nullptr);
        CElement* pDisplay = pEdit;
        while (pDisplay->GetParent() && !pDisplay->GetParent()->GetName().Equals(u"display.current"))
            pDisplay = pDisplay->GetParent();
        CElement* pKeyboard = pDisplay->FindByName(u"keyboard");
        ASSERT_NE(pKeyboard, nullptr);

        auto PressCaption = [&](const char16_t* pszCaption) {
            for (Core_POSITION pos = pKeyboard->FindAllByName(u"key"); pos;)
            {
                CElement* pKey = pKeyboard->NextFound(pos);
                if (pKey && pKey->GetParent()->IsVisible() && pKey->GetText().Equals(pszCaption))
                {
                    pKey->SendEvent(GUI2_EVENT_COMMAND, pKey);
                    return true;
                }
            }
            return false;
        };
        auto PressName = [&](const char16_t* pszName) {
            SEvent event(GUI2_EVENT_COMMAND);
            pKeyboard->SendEventToFirstVisible(pszName, event);
        };
        PressName(u"capitalcase");
        EXPECT_TRUE(PressCaption(u"q"));
        EXPECT_TRUE(PressCaption(u"w"));
        PressName(u"numkey");
        EXPECT_TRUE(PressCaption(u"7"));
        PressName(u"space");
        PressName(u"abckey");
        EXPECT_TRUE(PressCaption(u"e"));
        PressName(u"backspace");
        STextEvent value(GUI2_EVENT_GET_TEXT);
        pEdit->DispatchEvent(value);
        EXPECT_EQ(value.m_sText, u"Qw7 ");
        view.SetFocusElement(nullptr);
    }
    ResetElementClasses();
}

// Every printable character of Latin-1 (what the devices' texts hold) can be typed by touch
// from the text layout of the default theme, on both panels: the walk finds the presses through
// the layout and case keys, the presses type the character into the login's user field, and
// every key pressed on the way is a touch target of at least 48 x 48 pixels.
TEST(KeyboardInDefaultTheme, TypesEveryPrintableLatin1CharacterFromTheTextLayout)
{
    ASSERT_TRUE(Test_PinFonts());
    RegisterWidgetClasses();
    std::vector<char32_t> characters;
    for (char32_t ch = 0x20; ch <= 0x7E; ++ch)
        characters.push_back(ch);
    for (char32_t ch = 0xA0; ch <= 0xFF; ++ch)
        characters.push_back(ch);
    const struct
    {
        int m_nWidth, m_nHeight;
    } panels[] = {{480, 800}, {1024, 768}};
    for (const auto& panel : panels)
    {
        SCOPED_TRACE(std::to_string(panel.m_nWidth) + " x " + std::to_string(panel.m_nHeight));
        Test_CDefaultThemeView themed(panel.m_nWidth, panel.m_nHeight);
        ASSERT_TRUE(themed.m_bBuilt);
        CAppView& view = *themed.m_pView;
        CElement* pEdit = ShowWithFocus(view, u"login", u"login.username");
        ASSERT_NE(pEdit, nullptr);
        CKeyboard* pKeyboard = Test_ShownKeyboard(&view);
        ASSERT_NE(pKeyboard, nullptr);
        std::set<CElement*> measured;
        for (char32_t ch : characters)
        {
            char szCode[16];
            std::snprintf(szCode, sizeof szCode, "U+%04X", static_cast<unsigned>(ch));
            SCOPED_TRACE(szCode);
            STextEvent empty(GUI2_EVENT_SET_TEXT, tstring(), 0);
            pEdit->DispatchEvent(empty);
            // The text layout in lower case, as the login display shows it.
            pKeyboard->CycleCase(true);
            pKeyboard->SetStateSelection(u"keyboard.abc");
            const std::vector<CElement*> keys = Test_KeysToType(*pKeyboard, ch);
            ASSERT_FALSE(keys.empty()) << "no key types it";
            for (CElement* pKey : keys)
            {
                if (measured.insert(pKey).second)
                {
                    view.SetViewSize(view.GetWidth(), view.GetHeight());
                    const RECT rc = pKey->GetRect();
                    EXPECT_GE(rc.right - rc.left, 48) << pKey->GetText().ToUTF8();
                    EXPECT_GE(rc.bottom - rc.top, 48) << pKey->GetText().ToUTF8();
                }
                EXPECT_TRUE(pKey->IsShown()) << pKey->GetName().ToUTF8();
                SEvent command(GUI2_EVENT_COMMAND, pKey);
                pKey->DispatchEvent(command);
            }
            STextEvent value(GUI2_EVENT_GET_TEXT);
            pEdit->DispatchEvent(value);
            std::u16string sExpected;
            sExpected.push_back(static_cast<char16_t>(ch));
            EXPECT_EQ(value.m_sText, tstring(sExpected));
        }
        view.SetFocusElement(nullptr);
    }
    ResetElementClasses();
}

// The keyboard's pages as the operator reaches them on the login display, on both panels: the
// number page with its way to the signs, both sign pages and the accented letters, lower and
// upper case. Only the keyboard is compared.
TEST(KeyboardInDefaultTheme, PageScreenshots)
{
    const struct
    {
        int32_t m_nWidth, m_nHeight;
        const char* m_pszPanel;
    } panels[] = {{480, 800, "portrait"}, {1024, 768, "landscape"}};
    const struct
    {
        const char16_t* m_pszKey;
        const char* m_pszPage;
    } pages[] = {
        {u"numkey", "123"},
        {u"layout.keyboard.symbols", "symbols"},
        {u"layout.keyboard.symbols2", "symbols2"},
        {u"abckey", nullptr},
        {u"layout.keyboard.accents", "accents"},
        {u"capitalcase", "accents-shift"},
    };
    for (const auto& panel : panels)
    {
        Test_CLiveProgram program;
        ASSERT_TRUE(program.Start(panel.m_nWidth, panel.m_nHeight)) << program.Failure();
        ASSERT_TRUE(program.Click(u"login"));
        for (const auto& page : pages)
        {
            ASSERT_TRUE(program.Click(page.m_pszKey)) << tstring(page.m_pszKey).ToUTF8();
            if (!page.m_pszPage)
                continue;
            const std::string sName = std::string("keyboard-") + panel.m_pszPanel + "-" + page.m_pszPage;
            SCOPED_TRACE(sName);
            CKeyboard* pKeyboard = Test_ShownKeyboard(&program.View());
            ASSERT_NE(pKeyboard, nullptr);
            const RECT rc = pKeyboard->GetRect();
            cairo_surface_t* pScreen = program.Paint();
            cairo_surface_t* pKeys = cairo_image_surface_create(CAIRO_FORMAT_RGB24, rc.right - rc.left, rc.bottom - rc.top);
            cairo_t* cr = cairo_create(pKeys);
            cairo_set_source_surface(cr, pScreen, -rc.left, -rc.top);
            cairo_paint(cr);
            cairo_destroy(cr);
            EXPECT_EQ(Test_MatchReference(pKeys, sName.c_str()), "");
            cairo_surface_destroy(pKeys);
            cairo_surface_destroy(pScreen);
        }
    }
}
