#pragma once
// A fresh private folder for one test, under $TMPDIR (else /tmp); the template's trailing
// "XXXXXX" is replaced. Gives the empty text when the folder cannot be made.

#include <string>

std::string Test_MakeTempDir(const std::string& nameTemplate);

// The whole content of a file the test wrote or had written; empty when it cannot be read.
std::string Test_ReadFile(const std::string& path);
