#include "WidgetTestSupport.h"

#include "gui2/Animation.h"
#include "gui2/Button.h"
#include "gui2/CheckBox.h"
#include "gui2/ComboBox.h"
#include "gui2/EditField.h"

using namespace GUI2;

namespace
{
// A row of three 100-pixel buttons at the top (x 0-100, 100-200, 200-300; y 0-50), each with a
// child per state word, and a check box below (x 0-100, y 50-100).
const char* const kButtons = "<area name='row' dock='top' height='50'>"
                             "<area name='first' class='button' dock='left' width='100'>"
                             "<area state='normal'/><area state='pressed'/><area state='disabled'/>"
                             "<area name='button.text'/></area>"
                             "<area name='second' class='button' dock='left' width='100' text='Second'>"
                             "<area state='normal'/><area state='pressed'/></area>"
                             "<area name='third' class='button' dock='left' width='100'/>"
                             "</area>"
                             "<area name='row2' dock='top' height='50'>"
                             "<area name='tick' class='check' dock='left' width='100'>"
                             "<area name='check.text'/></area>"
                             "</area>";

// A combo box (y 0-40) and an edit (y 40-80) with a text child, and a password edit (y 80-120).
const char* const kFields = "<area name='lang' class='combobox' dock='top' height='40'>"
                            "<area name='edit.text'/></area>"
                            "<area name='field' class='edit' dock='top' height='40'>"
                            "<area name='edit.text'/></area>"
                            "<area name='pin' class='edit' dock='top' height='40'>"
                            "<area name='edit.passwordchar' text='*' visible='0'/>"
                            "<area name='edit.cursorchar' text='_' visible='0'/></area>";
} // namespace

// ---- Buttons ----

TEST_F(WidgetTest, ButtonPressMoveReleaseFollowsThePointer)
{
    ASSERT_TRUE(Build(kButtons));
    EXPECT_EQ(State(u"first"), u"normal");

    EXPECT_TRUE(Down(50, 25));
    EXPECT_EQ(State(u"first"), u"pressed");
    Move(350, 25); // off the button: shown released, still armed
    EXPECT_EQ(State(u"first"), u"normal");
    EXPECT_TRUE(static_cast<CButton*>(Find(u"first"))->IsArmed());
    Move(60, 30); // back in: pressed again
    EXPECT_EQ(State(u"first"), u"pressed");
    Up(60, 30);
    EXPECT_EQ(State(u"first"), u"normal");
    EXPECT_EQ(m_view.m_commands, std::vector<tstring>{u"first"});

    // Released outside: no command, back to normal.
    m_view.m_commands.clear();
    Down(50, 25);
    Up(350, 25);
    EXPECT_TRUE(m_view.m_commands.empty());
    EXPECT_EQ(State(u"first"), u"normal");
    EXPECT_FALSE(static_cast<CButton*>(Find(u"first"))->IsArmed());
}

TEST_F(WidgetTest, PressedButtonKeepsThePointerOverAnEarlierSibling)
{
    ASSERT_TRUE(Build(kButtons));
    // The second button takes the down; the first one (earlier in the tree, so offered the
    // pointer first) lies under the move and the release.
    Down(150, 25);
    EXPECT_EQ(m_view.GetPointerCapture(), Find(u"second"));
    Move(50, 25);
    EXPECT_EQ(State(u"second"), u"normal");
    EXPECT_EQ(State(u"first"), u"normal");
    Up(50, 25);
    EXPECT_TRUE(m_view.m_commands.empty());
    EXPECT_FALSE(static_cast<CButton*>(Find(u"second"))->IsArmed());
    EXPECT_EQ(m_view.GetPointerCapture(), nullptr);

    // A later release over the second button without a press of its own sends nothing.
    Up(150, 25);
    EXPECT_TRUE(m_view.m_commands.empty());
}

TEST_F(WidgetTest, LostReleaseDisarmsTheHolderAtTheNextPress)
{
    ASSERT_TRUE(Build(kButtons));
    Down(150, 25); // its release never comes
    Down(250, 25);
    EXPECT_FALSE(static_cast<CButton*>(Find(u"second"))->IsArmed());
    EXPECT_EQ(State(u"second"), u"normal");
    Up(250, 25);
    EXPECT_EQ(m_view.m_commands, std::vector<tstring>{u"third"});
}

TEST_F(WidgetTest, ButtonHiddenWhilePressedSendsNothing)
{
    ASSERT_TRUE(Build(kButtons));
    Down(50, 25);
    Find(u"row")->SetVisible(false); // its display went away under the finger
    Up(50, 25);
    EXPECT_TRUE(m_view.m_commands.empty());
    EXPECT_FALSE(static_cast<CButton*>(Find(u"first"))->IsArmed());
    EXPECT_EQ(m_view.GetPointerCapture(), nullptr);
}

TEST_F(WidgetTest, CommandMayDeleteTheButtonThatSentIt)
{
    ASSERT_TRUE(Build(kButtons));
    m_view.m_onCommand = [](CElement* pSource) { CElement::DeleteElement(pSource); };
    Down(150, 25);
    Up(150, 25);
    EXPECT_EQ(m_view.m_commands, std::vector<tstring>{u"second"});
    EXPECT_EQ(Find(u"second"), nullptr);
    EXPECT_EQ(m_view.GetPointerCapture(), nullptr);

    // Delivered straight to the button, outside any routing: the deletion is then immediate.
    CElement* pThird = Find(u"third");
    SPointerEvent down(GUI2_EVENT_POINTER_DOWN, 250, 25);
    pThird->HandleEvent(down);
    SPointerEvent up(GUI2_EVENT_POINTER_UP, 250, 25);
    EXPECT_TRUE(pThird->HandleEvent(up));
    EXPECT_EQ(Find(u"third"), nullptr);
}

TEST_F(WidgetTest, DisabledButtonNeitherArmsNorChangesItsLook)
{
    ASSERT_TRUE(Build(kButtons));
    m_view.SetStateByName(u"first", u"disabled", true);
    Down(50, 25);
    EXPECT_EQ(State(u"first"), u"disabled");
    Move(55, 25);
    Up(50, 25);
    EXPECT_EQ(State(u"first"), u"disabled");
    EXPECT_TRUE(m_view.m_commands.empty());
}

TEST_F(WidgetTest, ButtonCaptionGoesToItsTextChildElseItsOwnText)
{
    ASSERT_TRUE(Build(kButtons));
    SetText(u"first", u"Accept");
    EXPECT_EQ(Find(u"button.text")->GetText(), u"Accept");
    EXPECT_EQ(Find(u"first")->GetText(), u"");
    EXPECT_EQ(GetText(u"first"), u"Accept");

    EXPECT_EQ(Find(u"second")->GetText(), u"Second");
    SetText(u"second", u"Again");
    EXPECT_EQ(GetText(u"second"), u"Again");
}

// ---- Check box ----

TEST_F(WidgetTest, CheckBoxReportsPressesAndItsOwnerTogglesIt)
{
    ASSERT_TRUE(Build(kButtons));
    EXPECT_EQ(State(u"tick"), u"off");
    // The owner flips the box; the box never flips itself.
    m_view.m_onCommand = [](CElement* p) {
        p->SetStateSelection(p->GetSelectedState().Equals(u"on") ? u"off" : u"on");
    };
    struct Case
    {
        const char16_t* m_pszStateBefore;
        int m_nUpX;
        const char16_t* m_pszStateAfter;
        size_t m_nCommands;
    };
    const Case cases[] = {
        {u"off", 50, u"on", 1},
        {u"on", 50, u"off", 1},
        {u"off", 150, u"off", 0},              // released outside
        {u"off_disabled", 50, u"off_disabled", 0},
        {u"on_DISABLED", 50, u"on_DISABLED", 0}, // the ending is compared without case
    };
    for (const Case& c : cases)
    {
        Find(u"tick")->SetStateSelection(c.m_pszStateBefore);
        m_view.m_commands.clear();
        Down(50, 75);
        Up(c.m_nUpX, 75);
        EXPECT_EQ(State(u"tick"), c.m_pszStateAfter) << tstring(c.m_pszStateBefore).ToUTF8() << " up at " << c.m_nUpX;
        EXPECT_EQ(m_view.m_commands.size(), c.m_nCommands) << tstring(c.m_pszStateBefore).ToUTF8();
    }
    SetText(u"tick", u"Enabled");
    EXPECT_EQ(Find(u"check.text")->GetText(), u"Enabled");
    EXPECT_EQ(GetText(u"tick"), u"Enabled");
}

// ---- Combo box and edit ----

TEST_F(WidgetTest, ComboBoxTakesTheFocusAndShowsTheChosenValue)
{
    ASSERT_TRUE(Build(kFields));
    EXPECT_EQ(State(u"lang"), u"normal;empty");
    SEvent activate(GUI2_EVENT_ACTIVATE);
    EXPECT_TRUE(Find(u"lang")->DispatchEvent(activate));
    EXPECT_EQ(m_view.GetFocusElement(), Find(u"lang"));
    EXPECT_EQ(State(u"lang"), u"focus;empty");

    SetText(u"lang", u"Deutsch");
    EXPECT_EQ(State(u"lang"), u"focus");
    EXPECT_EQ(GetText(u"lang"), u"Deutsch");
    EXPECT_EQ(Find(u"lang")->FindByName(u"edit.text")->GetText(), u"Deutsch");

    // A touch on the edit moves the focus away.
    Down(10, 60);
    EXPECT_EQ(m_view.GetFocusElement(), Find(u"field"));
    EXPECT_EQ(State(u"lang"), u"normal");
    Down(10, 10);
    EXPECT_EQ(m_view.GetFocusElement(), Find(u"lang"));
}

TEST_F(WidgetTest, EveryWidgetLearnsOfAFocusChange)
{
    ASSERT_TRUE(Build(kFields));
    CEdit* pField = static_cast<CEdit*>(Find(u"field"));
    CEdit* pPin = static_cast<CEdit*>(Find(u"pin"));
    Down(10, 60);
    EXPECT_TRUE(pField->IsFocused());
    // The combo box, first in the tree, takes the focus: the edit after it must still hear of it.
    Down(10, 10);
    EXPECT_FALSE(pField->IsFocused());
    EXPECT_EQ(State(u"field"), u"normal;empty");
    EXPECT_EQ(pField->FindByName(u"edit.text")->GetText(), u""); // no cursor left behind
    Down(10, 100);
    EXPECT_TRUE(pPin->IsFocused());
    EXPECT_FALSE(static_cast<CComboBox*>(Find(u"lang"))->IsFocused());
}

TEST_F(WidgetTest, EditHiddenWhenTheFocusMovedTakesNoKeys)
{
    ASSERT_TRUE(Build(kFields));
    SEvent activate(GUI2_EVENT_ACTIVATE);
    Find(u"field")->DispatchEvent(activate);
    Find(u"field")->SetVisible(false);
    SEvent activatePin(GUI2_EVENT_ACTIVATE);
    Find(u"pin")->DispatchEvent(activatePin);
    Find(u"field")->SetVisible(true);
    // The edit before the focused one in the tree is offered the key first.
    EXPECT_TRUE(Key(GUI2_KEY_NONE, U'7'));
    EXPECT_EQ(GetText(u"field"), u"");
    EXPECT_EQ(GetText(u"pin"), u"7");
    EXPECT_EQ(State(u"field"), u"normal;empty");
}

TEST_F(WidgetTest, EditTypesWholeCharactersAndBlinks)
{
    ASSERT_TRUE(Build(kFields));
    CElement* pShown = Find(u"field")->FindByName(u"edit.text");
    EXPECT_FALSE(Key(GUI2_KEY_NONE, U'a')); // not focused: the key travels on
    Down(10, 60);
    EXPECT_EQ(State(u"field"), u"focus");
    EXPECT_EQ(pShown->GetText(), u"|");

    struct Case
    {
        int32_t m_nCode;
        char32_t m_ch;
        bool m_bHandled;
        const char16_t* m_pszValue;
    };
    const Case cases[] = {
        {GUI2_KEY_NONE, U'a', true, u"a"},
        {GUI2_KEY_NONE, U'\u00e9', true, u"a\u00e9"},
        {GUI2_KEY_NONE, U'\U0001F600', true, u"a\u00e9\U0001F600"},
        {GUI2_KEY_SPACE, 0, true, u"a\u00e9\U0001F600 "},
        {GUI2_KEY_BACKSPACE, 0, true, u"a\u00e9\U0001F600"},
        {GUI2_KEY_BACKSPACE, 0, true, u"a\u00e9"}, // the whole pair goes
        {GUI2_KEY_ENTER, 0, false, u"a\u00e9"},    // not an edit's key: travels on
        {GUI2_KEY_NONE, 0xD800, false, u"a\u00e9"},   // a lone surrogate is no character
        {GUI2_KEY_NONE, 0x110000, false, u"a\u00e9"},
        {GUI2_KEY_NONE, U'\t', false, u"a\u00e9"},
        {GUI2_KEY_CLEAR, 0, true, u""},
        {GUI2_KEY_BACKSPACE, 0, true, u""},
        {GUI2_KEY_NONE, U'\U00010348', true, u"\U00010348"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Key(c.m_nCode, c.m_ch), c.m_bHandled) << c.m_nCode << " " << static_cast<uint32_t>(c.m_ch);
        EXPECT_EQ(GetText(u"field"), c.m_pszValue) << c.m_nCode << " " << static_cast<uint32_t>(c.m_ch);
    }
    EXPECT_EQ(pShown->GetText(), u"\U00010348|");
    STickEvent tick(1);
    m_view.DispatchEvent(tick);
    EXPECT_EQ(pShown->GetText(), u"\U00010348 ");
    m_view.DispatchEvent(tick);
    EXPECT_EQ(pShown->GetText(), u"\U00010348|");
}

TEST_F(WidgetTest, PasswordEditMasksEveryCharacterButReturnsTheValue)
{
    ASSERT_TRUE(Build(kFields));
    SEvent activate(GUI2_EVENT_ACTIVATE);
    Find(u"pin")->DispatchEvent(activate);
    Key(GUI2_KEY_NONE, U'1');
    Key(GUI2_KEY_NONE, U'\U0001F511');
    Key(GUI2_KEY_NONE, U'x');
    EXPECT_EQ(Find(u"pin")->GetText(), u"***_"); // one mark per character, then the cursor
    EXPECT_EQ(GetText(u"pin"), u"1\U0001F511x");
    m_view.SetFocusElement(nullptr);
    EXPECT_EQ(Find(u"pin")->GetText(), u"***");
    EXPECT_EQ(State(u"pin"), u"normal");
}

TEST_F(WidgetTest, PasswordGivenByTheThemeIsMaskedFromInit)
{
    ASSERT_TRUE(Build("<area name='pin' class='edit' dock='top' height='40' text='secret'>"
                      "<area name='edit.passwordchar' text='#' visible='0'/></area>"));
    EXPECT_EQ(Find(u"pin")->GetText(), u"######");
    EXPECT_EQ(GetText(u"pin"), u"secret");
}

TEST_F(WidgetTest, DeletedFocusedEditLeavesNoFocusBehind)
{
    ASSERT_TRUE(Build(kFields));
    Down(10, 60);
    CElement::DeleteElement(Find(u"field"));
    EXPECT_EQ(m_view.GetFocusElement(), nullptr);
    EXPECT_FALSE(Key(GUI2_KEY_NONE, U'a'));
}

// ---- Input state of a view ----

// Two views in one process (two displays' tests, say) each keep their own focus and pointer:
// a press or a focus in one neither takes nor releases anything in the other.
TEST_F(WidgetTest, EachViewKeepsItsOwnFocusAndCapture)
{
    const std::string sScreen = std::string(kButtons) + "<area name='fields' dock='top' height='120'>" + kFields +
                                "</area>";
    ASSERT_TRUE(Build(sScreen));
    CRecordingView other; // built from the same theme
    ASSERT_TRUE(other.BuildFromTheme(m_pTheme->FindLayout(u"Default"), m_pTheme->GetTemplateLayout(), u""));
    other.SendEvent(GUI2_EVENT_INIT, nullptr);

    Down(150, 25); // this view's second button holds the pointer
    SPointerEvent otherDown(GUI2_EVENT_POINTER_DOWN, 50, 25);
    other.DispatchEvent(otherDown); // the other view's first button holds its own
    EXPECT_EQ(m_view.GetPointerCapture(), Find(u"second"));
    EXPECT_EQ(other.GetPointerCapture(), other.FindByName(u"first"));
    EXPECT_TRUE(static_cast<CButton*>(Find(u"second"))->IsArmed());

    SPointerEvent otherUp(GUI2_EVENT_POINTER_UP, 50, 25);
    other.DispatchEvent(otherUp);
    EXPECT_EQ(other.m_commands, std::vector<tstring>{u"first"});
    EXPECT_EQ(m_view.GetPointerCapture(), Find(u"second")); // untouched by the other release
    Up(150, 25);
    EXPECT_EQ(m_view.m_commands, std::vector<tstring>{u"second"});

    Down(10, 140); // this view's edit (the fields start at y 100)
    SPointerEvent otherFocus(GUI2_EVENT_POINTER_DOWN, 10, 110);
    other.DispatchEvent(otherFocus); // the other view's combo box
    EXPECT_EQ(m_view.GetFocusElement(), Find(u"field"));
    EXPECT_EQ(other.GetFocusElement(), other.FindByName(u"lang"));
    EXPECT_TRUE(static_cast<CEdit*>(Find(u"field"))->IsFocused());
    EXPECT_FALSE(static_cast<CComboBox*>(Find(u"lang"))->IsFocused());
    // Keys typed into one view reach its own focused field only.
    EXPECT_TRUE(Key(GUI2_KEY_NONE, U'x'));
    EXPECT_EQ(GetText(u"field"), u"x");
    STextEvent otherValue(GUI2_EVENT_GET_TEXT);
    other.FindByName(u"field")->DispatchEvent(otherValue);
    EXPECT_EQ(otherValue.m_sText, u"");

    // An element of another view is no holder here.
    m_view.SetFocusElement(other.FindByName(u"pin"));
    EXPECT_EQ(m_view.GetFocusElement(), Find(u"field"));
    m_view.SetPointerCapture(other.FindByName(u"third"));
    EXPECT_EQ(m_view.GetPointerCapture(), nullptr);
}

// A holder that leaves the tree lets go at once, even when its deletion waits for the end of a
// dispatch: the view never keeps a pointer it cannot reach.
TEST_F(WidgetTest, HolderLeavingTheTreeLetsGoOfFocusAndPointer)
{
    ASSERT_TRUE(Build(std::string(kButtons) + "<area name='fields' dock='top' height='120'>" + kFields + "</area>"));
    Down(10, 140);
    CElement* pField = Find(u"field");
    ASSERT_EQ(m_view.GetFocusElement(), pField);
    ASSERT_TRUE(pField->GetParent()->RemoveChild(pField, false));
    EXPECT_EQ(m_view.GetFocusElement(), nullptr);
    delete pField; // outside the tree: nothing of the view is touched (ASan watches)

    // The second button is removed from the tree by a handler while it holds the pointer.
    m_view.m_onCommand = [this](CElement*) { CElement::DeleteElement(Find(u"second")); };
    Down(150, 25);
    ASSERT_EQ(m_view.GetPointerCapture(), Find(u"second"));
    Press(u"first"); // a command while the second still holds the pointer
    EXPECT_EQ(Find(u"second"), nullptr);
    EXPECT_EQ(m_view.GetPointerCapture(), nullptr);
    Up(150, 25); // reaches nothing that was deleted
    EXPECT_EQ(m_view.m_commands, std::vector<tstring>{u"first"});
}

// ---- Animation ----

TEST_F(WidgetTest, AnimationShowsTheFrameOfTheTickCounter)
{
    ASSERT_TRUE(Build("<area name='spin' class='animation' dock='left' width='20'>"
                      "<area name='f0'/><area name='f1'/><area name='f2'/></area>"
                      "<area name='still' class='animation' dock='left' width='20'><area name='only'/></area>"));
    auto Shown = [&]() {
        std::string s;
        for (const char16_t* psz : {u"f0", u"f1", u"f2"})
            s += Find(psz)->IsVisible() ? "1" : "0";
        return s;
    };
    EXPECT_EQ(Shown(), "100");
    const struct
    {
        int32_t m_nTick;
        const char* m_pszShown;
    } cases[] = {{1, "010"}, {2, "001"}, {3, "100"}, {7, "010"}, {8, "001"}, {-1, "001"}, {-3, "100"}};
    for (const auto& c : cases)
    {
        STickEvent tick(c.m_nTick);
        m_view.DispatchEvent(tick);
        EXPECT_EQ(Shown(), c.m_pszShown) << c.m_nTick;
        EXPECT_TRUE(Find(u"only")->IsVisible());
    }
    // A frame removed later is never touched again.
    Find(u"spin")->RemoveChild(Find(u"f2"), true);
    STickEvent tick(5);
    m_view.DispatchEvent(tick);
    EXPECT_TRUE(Find(u"f1")->IsVisible());
    EXPECT_FALSE(Find(u"f0")->IsVisible());
}
