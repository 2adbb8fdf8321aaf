#pragma once
// A fresh private folder for one test, under $TMPDIR (else /tmp); the template's trailing
// "XXXXXX" is replaced. Gives the empty text when the folder cannot be made.

#include <string>

std::string Test_MakeTempDir(const std::string& nameTemplate);
