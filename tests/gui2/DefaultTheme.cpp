#include "DefaultTheme.h"

#include "Gui2TestSupport.h"

std::string Test_DefaultThemeFolder()
{
    return Test_SourceDir() + "/themes/default";
}

Test_CDefaultThemeView::Test_CDefaultThemeView(int nWidth, int nHeight)
{
    Test_PinFonts();
    tstring sFolder;
    sFolder.FromUTF8(Test_DefaultThemeFolder());
    m_pTheme.reset(GUI2::CThemeParser::ParseFolder(&m_log, sFolder));
    m_pView = std::make_unique<GUI2::CAppView>(nullptr, &m_log, nWidth, nHeight);
    if (m_pTheme)
        m_bBuilt = m_pView->BuildFromTheme(m_pTheme->ChooseLayout(nWidth >= nHeight),
                                           m_pTheme->GetTemplateLayout(), sFolder);
}
