#pragma once
// Test support for the tests over themes/default: the theme read from the source tree and an
// application view built from it at a given size, with the log of the build kept for
// inspection. Fonts are pinned before anything is measured.

#include <memory>
#include <string>

#include "core/LogStream.h"
#include "gui2/AppView.h"
#include "gui2/Theme.h"

// themes/default in the source tree, '/' separated, no trailing '/'.
std::string Test_DefaultThemeFolder();

// The default theme parsed and a view of nWidth x nHeight built from the layout its
// orientation chooses (with GlobalTemplate) and laid out. m_pTheme is null when the theme
// does not parse; m_bBuilt tells whether the view was built.
struct Test_CDefaultThemeView
{
    Test_CDefaultThemeView(int nWidth, int nHeight);

    Core_CStringLogStream m_log{CORE_LOGFORMAT_SOURCE | CORE_LOGFORMAT_LEVEL, u"\n"};
    std::unique_ptr<GUI2::CTheme> m_pTheme;
    std::unique_ptr<GUI2::CAppView> m_pView;
    bool m_bBuilt = false;
};
