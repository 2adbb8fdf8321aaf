#pragma once
// The theme lint: everything a theme must get right that the program itself never reports,
// because a missing name or a malformed value only leaves a blank or dead spot on the screen.
// Three passes: over the raw theme.xml (structure, attribute names and value forms, pictures),
// over the theme model (templates resolve, no template cycles) and over the element trees the
// screen layouts build at portrait and landscape sizes (the names, states and classes the code
// looks up, keyboards, lists, overlays, docking order, a clean build log, and touch targets on
// every panel size in use: cells of 48 px and drawn faces of 44 px each way).
// Later displays add their names to the tables in ThemeLint.cpp.

#include <string>
#include <vector>

// The problems found in the theme folder, one line each ("where: what"); empty when the theme
// passes. A folder without a readable theme.xml gives one problem.
std::vector<std::string> Test_LintTheme(const std::string& sFolder);

// The problems as one text, a line each, for a failure message.
std::string Test_JoinProblems(const std::vector<std::string>& problems);

// Whether any problem's line holds the text.
bool Test_ProblemsMention(const std::vector<std::string>& problems, const std::string& text);
