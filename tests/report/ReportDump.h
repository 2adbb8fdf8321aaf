#pragma once
// A text form of a whole report instance (every member the parser sets: widths, font, page
// setup, columns, and each item of the header, footer and rows with its class, alignments,
// texts, fonts and sizes), one item a line, so that two trees compare as two texts and a
// mismatch shows where.

#include <string>

class Report_CInstance;

std::string Test_DumpInstance(const Report_CInstance& instance);
