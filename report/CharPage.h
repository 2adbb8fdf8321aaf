#pragma once
// One page of the text-grid output: a fixed number of lines of UTF-16 characters, made of blanks
// at construction and overwritten by the text visitor. Columns are counted as the printer prints
// them (Core_CountColumns): a letter with its marks is one column, a format character none, a
// surrogate pair one; a letter carries at most the screen's bound of marks. Pages are plain
// values used on one thread. Output leaves the process in the code page the caller names: 1200
// is UTF-16LE, the core's code pages (UTF-8, 1252, ISO-8859-1) go through the core encoders, any
// other Windows code page through iconv ("CP<n>"). Each column stays one column on paper: a
// letter with marks the code page cannot hold is written composed where the code page has the
// composed letter, and the marks and format characters it cannot hold are left out; a letter it
// cannot hold becomes '?'. A code page that is known nowhere makes the write fail before any
// byte is written.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "core/TString.h"

// UTF-16LE, as Windows names it.
inline constexpr uint32_t REPORT_CP_UTF16LE = 1200;

class CCharPage
{
public:
    // Room of the conversion buffer of WriteToFile: a line whose converted form is longer fails.
    static constexpr size_t FILE_LINE_BUFFER = 512;

    // columns x lines blanks; negative counts are taken as 0.
    CCharPage(int columns, int lines);

    int GetColumnCount() const { return m_nColumns; }
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    // The line's text (an empty text for a line outside the page).
    const tstring& GetLine(int line) const;

    // Overwrites the columns of the line from the column on with the text (marks beyond
    // CORE_MAX_MARKS_PER_BASE on a letter left out), cut at the page's width after the last
    // letter's marks; nothing for a line or column outside the page. The columns written over
    // lose their marks; marks at the text's start ride on the column before (at column ==
    // width too). Control characters (C0, DEL, C1: tab, CR, LF, form feed ...) are written as
    // blanks; soft hyphens (U+00AD) are left out, in every code page.
    void Write(int line, int column, const char16_t* text, size_t length);
    void Write(int line, int column, const tstring& text) { Write(line, column, text.data(), text.size()); }
    // Removes the trailing blanks of every line.
    void TrimRight();
    // The lines joined, each followed by CR LF.
    tstring ToString() const;

    // Writes every line to the file descriptor: non-empty lines converted through a buffer of
    // FILE_LINE_BUFFER bytes, the separator after every line and the terminator at the end
    // (each only when not empty). Stops at the first failure; true when everything was written.
    bool WriteToFile(int fd, uint32_t codePage, const std::string& separator,
                     const std::string& terminator) const;
    // The same into a stream, without a limit on the length of a line.
    bool WriteToStream(Core_CStream& stream, uint32_t codePage, const std::string& separator,
                       const std::string& terminator) const;

    // The text in the code page, each column fitted to it as the header says; false (out
    // emptied) when the code page is not known.
    static bool Encode(const tstring& text, uint32_t codePage, std::string& out);

private:
    int m_nColumns;
    std::vector<tstring> m_lines;
};
