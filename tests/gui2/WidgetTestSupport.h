#pragma once
// A small view for the widget tests: the widget classes registered, a theme text built into a
// 400 x 300 view that records the commands and keys reaching its root, and pointer helpers
// that go through the capture routing the window uses.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Gui2TestSupport.h"
#include "core/Stream.h"
#include "gui2/AppView.h"
#include "gui2/Builder.h"
#include "gui2/Widget.h"

// The root of the test tree: records commands (by source name) and keys, then lets keys
// descend to the focused widget. m_onCommand runs for each command (may delete the source).
class CRecordingView : public GUI2::CAppView
{
public:
    CRecordingView() : GUI2::CAppView(nullptr, nullptr, 400, 300) {}

    bool HandleEvent(GUI2::SEvent& event) override
    {
        if (event.m_nType == GUI2::GUI2_EVENT_COMMAND)
        {
            m_commands.push_back(event.m_pSource ? event.m_pSource->GetName() : tstring(u"(none)"));
            if (m_onCommand)
                m_onCommand(event.m_pSource);
            return true;
        }
        if (event.m_nType == GUI2::GUI2_EVENT_KEY)
        {
            const GUI2::SKeyEvent& key = static_cast<const GUI2::SKeyEvent&>(event);
            m_keys.push_back({key.m_nKeyCode, key.m_chCharacter});
        }
        return GUI2::CAppView::HandleEvent(event);
    }

    std::vector<tstring> m_commands;
    std::vector<std::pair<int32_t, char32_t>> m_keys;
    std::function<void(GUI2::CElement*)> m_onCommand;
};

class WidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Test_PinFonts();
        GUI2::RegisterWidgetClasses();
    }
    void TearDown() override { GUI2::ResetElementClasses(); }

    // Builds <root> holding sScreen (400 x 300) and sends init; false when the theme fails.
    bool Build(const std::string& sScreen)
    {
        const std::string xml = "<theme><layout name='Default'><area name='root' width='100%' height='100%'>" +
                                sScreen + "</area></layout><layout name='GlobalTemplate'><area/></layout></theme>";
        GUI2::CThemeParser parser(nullptr, u"");
        Core_CMemStream stream;
        stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
        m_pTheme.reset(parser.ParseStream(&stream));
        if (!m_pTheme || !m_view.BuildFromTheme(m_pTheme->FindLayout(u"Default"), m_pTheme->GetTemplateLayout(), u""))
            return false;
        m_view.SendEvent(GUI2::GUI2_EVENT_INIT, nullptr);
        return true;
    }

    GUI2::CElement* Find(const char16_t* pszName) { return m_view.FindByName(pszName); }
    tstring State(const char16_t* pszName)
    {
        GUI2::CElement* p = Find(pszName);
        return p ? p->GetSelectedState() : tstring(u"(missing)");
    }
    // Pointer events reach the view as the controller hands them over: the view keeps a pressed
    // element's pointer until its release.
    bool Pointer(int32_t nType, int x, int y)
    {
        GUI2::SPointerEvent event(nType, x, y);
        return m_view.DispatchEvent(event);
    }
    bool Down(int x, int y) { return Pointer(GUI2::GUI2_EVENT_POINTER_DOWN, x, y); }
    bool Move(int x, int y) { return Pointer(GUI2::GUI2_EVENT_POINTER_MOVE, x, y); }
    bool Up(int x, int y) { return Pointer(GUI2::GUI2_EVENT_POINTER_UP, x, y); }
    // Presses the first visible element of the name as displays do (a command from it).
    void Press(const char16_t* pszName)
    {
        GUI2::SEvent event(GUI2::GUI2_EVENT_COMMAND);
        m_view.SendEventToFirstVisible(pszName, event);
    }
    tstring GetText(const char16_t* pszName)
    {
        GUI2::STextEvent event(GUI2::GUI2_EVENT_GET_TEXT);
        if (GUI2::CElement* p = Find(pszName))
            p->DispatchEvent(event);
        return event.m_sText;
    }
    void SetText(const char16_t* pszName, const tstring& sText)
    {
        m_view.SetTextByName(pszName, sText, 1);
    }
    bool Key(int32_t nCode, char32_t ch)
    {
        GUI2::SKeyEvent event(nCode, ch);
        return m_view.DispatchEvent(event);
    }

    CRecordingView m_view;
    std::unique_ptr<GUI2::CTheme> m_pTheme;
};
