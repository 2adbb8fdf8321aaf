#pragma once
// Test support for the tests over themes/default: the theme read from the source tree and an
// application view built from it at a given size, with the log of the build kept for
// inspection. Fonts are pinned before anything is measured. The theme is parsed once per
// process and shared read-only: views only read the model (they take const layouts and keep
// no pointer into it), so every view of a process can be built from the same copy.

#include <memory>
#include <string>

#include "core/LogStream.h"
#include "core/TString.h"
#include "gui2/AppView.h"
#include "gui2/Theme.h"

// themes/default in the source tree, '/' separated, no trailing '/'.
std::string Test_DefaultThemeFolder();

// The default theme, parsed on the first call and shared afterwards (thread-safe); null when
// it does not parse cleanly, so callers parse it themselves and see the messages in their log.
std::shared_ptr<const GUI2::CTheme> Test_SharedDefaultTheme();
// Whether sFolder names the source tree's themes/default, however written.
bool Test_IsDefaultThemeFolder(const tstring& sFolder);

// The default theme (shared, see above) and a view of nWidth x nHeight built from the layout its
// orientation chooses (with GlobalTemplate) and laid out. m_pTheme is null when the theme
// does not parse (its messages are in m_log); m_bBuilt tells whether the view was built.
struct Test_CDefaultThemeView
{
    Test_CDefaultThemeView(int nWidth, int nHeight);

    Core_CStringLogStream m_log{CORE_LOGFORMAT_SOURCE | CORE_LOGFORMAT_LEVEL, u"\n"};
    std::shared_ptr<const GUI2::CTheme> m_pTheme;
    std::unique_ptr<GUI2::CAppView> m_pView;
    bool m_bBuilt = false;
};
