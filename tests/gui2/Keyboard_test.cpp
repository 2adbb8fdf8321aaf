#include "WidgetTestSupport.h"

#include "DefaultTheme.h"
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
    "</area>"
    "<area name='numbers' state='keyboard.123' dock='fill'>"
    "<area name='one' class='button' dock='left' width='20' text='1'/>"
    "<area name='abckey' class='button' dock='left' width='20' text='abc'/>"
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
        {{u"numkey", u"one"}, {Ch(U'1')}, GUI2_KEYBOARD_LOWER, "100", u"keyboard.123"},
        {{u"capitalcase", u"numkey"}, {}, GUI2_KEYBOARD_LOWER, "100", u"keyboard.123"},
        {{u"capitalcase", u"capitalcase", u"numkey", u"one", u"abckey", u"q"}, {Ch(U'1'), Ch(U'Q')},
         GUI2_KEYBOARD_CAPSLOCK, "001", u"keyboard.abc"},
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
        view.SendEvent(GUI2_EVENT_INIT, nullptr);
        view.SetStateByName(u"display.current", u"tagedit", false);
        CElement* pEdit = view.FindByName(u"tag.value.new");
        ASSERT_NE(pEdit, nullptr);
        CElement* pDisplay = pEdit;
        while (pDisplay->GetParent() && !pDisplay->GetParent()->GetName().Equals(u"display.current"))
            pDisplay = pDisplay->GetParent();
        CElement* pKeyboard = pDisplay->FindByName(u"keyboard");
        ASSERT_NE(pKeyboard, nullptr);
        SEvent activate(GUI2_EVENT_ACTIVATE);
        ASSERT_TRUE(pEdit->DispatchEvent(activate));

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
        SetFocusElement(nullptr);
    }
    ResetElementClasses();
}
