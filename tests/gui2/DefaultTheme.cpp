/*
 * Gives tests the default theme from the source tree: one parse per process shared while it logged
 * nothing, a check that a folder is that same folder, and a ready-built view.
 * Test_CDefaultThemeView uses the shared theme when it exists and otherwise parses its own copy
 * into its own log, so the messages reach that view's log.
 */
#include "DefaultTheme.h"

#include "Gui2TestSupport.h"

#include <filesystem>
#include <system_error>

std::string Test_DefaultThemeFolder()
{
    return Test_SourceDir() + "/themes/default";
}

std::shared_ptr<const GUI2::CTheme> Test_SharedDefaultTheme()
{
    // A parse that said anything is not shared: the callers' logs would miss its messages.
    static const std::shared_ptr<const GUI2::CTheme> s_pTheme = []() -> std::shared_ptr<const GUI2::CTheme> {
        Core_CStringLogStream log(CORE_LOGFORMAT_SOURCE | CORE_LOGFORMAT_LEVEL, u"\n");
        tstring sFolder;
        sFolder.FromUTF8(Test_DefaultThemeFolder());
        std::shared_ptr<const GUI2::CTheme> pTheme(GUI2::CThemeParser::ParseFolder(&log, sFolder));
        if (!log.GetText().empty())
            return nullptr;
        return pTheme;
    }();
    return s_pTheme;
}

bool Test_IsDefaultThemeFolder(const tstring& sFolder)
{
    std::error_code ec;
    // Paths are compared by filesystem identity; an error such as a missing path sets ec and gives
    // false.
    return std::filesystem::equivalent(std::filesystem::path(sFolder.ToUTF8()),
                                       std::filesystem::path(Test_DefaultThemeFolder()), ec) &&
           !ec;
}

Test_CDefaultThemeView::Test_CDefaultThemeView(int nWidth, int nHeight)
{
    Test_PinFonts();
    tstring sFolder;
    sFolder.FromUTF8(Test_DefaultThemeFolder());
    m_pTheme = Test_SharedDefaultTheme();
    if (!m_pTheme)
        m_pTheme.reset(GUI2::CThemeParser::ParseFolder(&m_log, sFolder));
    m_pView = std::make_unique<GUI2::CAppView>(nullptr, &m_log, nWidth, nHeight);
    if (m_pTheme)
        m_bBuilt = m_pView->BuildFromTheme(m_pTheme->ChooseLayout(nWidth >= nHeight),
                                           m_pTheme->GetTemplateLayout(), sFolder);
}
