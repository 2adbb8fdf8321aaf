#include "report/CharPage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <glib.h>
#include <iconv.h>
#include <unistd.h>
#include <unordered_map>

#include "core/CombiningMarks.h"
#include "core/StrFunc.h"

namespace
{

constexpr char16_t SOFT_HYPHEN = u'\u00AD';

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// A Windows code page through iconv's "CP<n>" names; false when iconv does not know it.
bool EncodeWithIconv(const tstring& text, uint32_t codePage, std::string& out)
{
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open(name.c_str(), "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;

    // char16_t is little-endian on every target of this program, so the text's own bytes are
    // the UTF-16LE input.
    char* pIn = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
    size_t nIn = text.size() * sizeof(char16_t);
    std::string buffer(text.size() * 4 + 16, '\0');
    size_t nUsed = 0;
    bool bOk = true;
    for (;;)
    {
        char* pOut = buffer.data() + nUsed;
        size_t nRoom = buffer.size() - nUsed;
        const size_t r = iconv(cd, nIn != 0 ? &pIn : nullptr, nIn != 0 ? &nIn : nullptr, &pOut, &nRoom);
        nUsed = static_cast<size_t>(pOut - buffer.data());
        if (r != static_cast<size_t>(-1))
        {
            if (nIn == 0)
            {
                // The final call without input has returned the shift-state reset, if any.
                break;
            }
            continue;
        }
        if (errno == E2BIG)
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (errno == EILSEQ || errno == EINVAL)
        {
            // What the code page cannot hold becomes '?', as Windows' default character.
            if (buffer.size() - nUsed < 1)
                buffer.resize(buffer.size() * 2);
            buffer[nUsed++] = '?';
            const char16_t c = *reinterpret_cast<const char16_t*>(pIn);
            size_t nSkip = sizeof(char16_t);
            if (IsHighSurrogate(c) && nIn >= 2 * sizeof(char16_t))
                nSkip = 2 * sizeof(char16_t);
            if (nSkip > nIn)
                nSkip = nIn;
            pIn += nSkip;
            nIn -= nSkip;
            continue;
        }
        bOk = false;
        break;
    }
    iconv_close(cd);
    if (!bOk)
        return false;
    buffer.resize(nUsed);
    out = std::move(buffer);
    return true;
}

bool WriteAllToFd(int fd, const char* data, size_t length)
{
    while (length > 0)
    {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAllToStream(Core_CStream& stream, const std::string& bytes)
{
    if (bytes.empty())
        return true;
    // The stream interface counts in 32 bits; a page line never comes near that.
    if (bytes.size() > UINT32_MAX)
        return false;
    return stream.Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())) ==
           CORE_RESULT_OK;
}

// The text in the code page character by character, what it cannot hold as '?'.
bool EncodePlain(const tstring& text, uint32_t codePage, std::string& out)
{
    out.clear();
    if (codePage == REPORT_CP_UTF16LE)
    {
        out.reserve(text.size() * 2);
        for (char16_t c : text)
        {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
        return true;
    }
    if (Core_IsSupportedCodePage(codePage))
        return Core_WideToMultiByteString(out, text.data(), static_cast<ptrdiff_t>(text.size()), codePage) ==
               CORE_RESULT_OK;
    return EncodeWithIconv(text, codePage, out);
}

bool IsUnicodePage(uint32_t codePage)
{
    return codePage == REPORT_CP_UTF16LE || codePage == CORE_CP_UTF8;
}

// Whether the code page holds every character of the text. A character it cannot hold comes out
// as '?', and no code page the grid is written in has a byte 0x3F in a character other than '?'
// (the Unicode ones aside, which hold everything and are never asked).
bool AllHeld(const tstring& text, const std::string& bytes)
{
    return std::count(bytes.begin(), bytes.end(), '?') == std::count(text.begin(), text.end(), u'?');
}

// What a code page holds, each character asked of the encoder once (iconv is opened for each
// question): a line of letters it lacks asks about a few dozen characters, not every column.
class CHeldCharacters
{
public:
    explicit CHeldCharacters(uint32_t codePage) : m_nCodePage(codePage) {}

    bool Character(gunichar c)
    {
        const auto it = m_known.find(c);
        if (it != m_known.end())
            return it->second;
        char utf8[8];
        const tstring text = Core_Utf8ToUtf16(utf8, static_cast<size_t>(g_unichar_to_utf8(c, utf8)));
        std::string bytes;
        const bool bHeld = EncodePlain(text, m_nCodePage, bytes) && AllHeld(text, bytes);
        m_known.emplace(c, bHeld);
        return bHeld;
    }

    // Every character of the UTF-8 text.
    bool Text(const gchar* p)
    {
        for (; *p != '\0'; p = g_utf8_next_char(p))
            if (!Character(g_utf8_get_char(p)))
                return false;
        return true;
    }

private:
    uint32_t m_nCodePage;
    std::unordered_map<gunichar, bool> m_known;
};

// One column (a letter with its marks and format characters) in the characters the code page
// holds: as written when it holds them all; else composed when it holds that; else the letter
// composed with each mark it can take in turn, and the marks and format characters it holds
// (any other one would be a '?' of a column of its own on paper). A letter it holds in no form
// stays, to be a '?' in its column.
tstring FitColumn(const tstring& column, CHeldCharacters& held)
{
    const std::string utf8 = Core_Utf16ToUtf8(column);
    if (held.Text(utf8.c_str()))
        return column;
    // Most letters a code page lacks have no other form: they are its '?' as they are.
    const gunichar first = g_utf8_get_char(utf8.c_str());
    gunichar decomposed[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
    if (*g_utf8_next_char(utf8.c_str()) == '\0' &&
        g_unichar_fully_decompose(first, FALSE, decomposed, G_UNICHAR_MAX_DECOMPOSITION_LENGTH) == 1 &&
        decomposed[0] == first)
        return column;
    gchar* pComposed = g_utf8_normalize(utf8.data(), static_cast<gssize>(utf8.size()), G_NORMALIZE_NFC);
    gchar* pDecomposed = g_utf8_normalize(utf8.data(), static_cast<gssize>(utf8.size()), G_NORMALIZE_NFD);
    tstring fitted = column;
    if (pComposed != nullptr && held.Text(pComposed))
    {
        fitted = Core_Utf8ToUtf16(pComposed, std::strlen(pComposed));
    }
    else if (pDecomposed != nullptr)
    {
        std::string out;
        std::string marks;
        gunichar base = 0;
        bool bBase = false;
        const auto Flush = [&]() {
            char buffer[8];
            if (bBase)
                out.append(buffer, static_cast<size_t>(g_unichar_to_utf8(base, buffer)));
            out += marks;
            marks.clear();
        };
        for (const gchar* p = pDecomposed; *p != '\0'; p = g_utf8_next_char(p))
        {
            const gunichar c = g_utf8_get_char(p);
            gunichar composed = 0;
            if (!Core_ExtendsCluster(c))
            {
                Flush();
                base = c;
                bBase = true;
            }
            else if (bBase && marks.empty() && g_unichar_compose(base, c, &composed) && held.Character(composed))
            {
                base = composed;
            }
            else if (held.Character(c))
            {
                marks.append(p, static_cast<size_t>(g_utf8_next_char(p) - p));
            }
        }
        Flush();
        fitted = Core_Utf8ToUtf16(out);
    }
    g_free(pComposed);
    g_free(pDecomposed);
    return fitted;
}

} // namespace

CCharPage::CCharPage(int columns, int lines)
    : m_nColumns(columns < 0 ? 0 : columns),
      m_lines(static_cast<size_t>(lines < 0 ? 0 : lines), tstring(static_cast<size_t>(m_nColumns), u' '))
{
}

const tstring& CCharPage::GetLine(int line) const
{
    static const tstring s_empty;
    if (line < 0 || line >= GetLineCount())
        return s_empty;
    return m_lines[static_cast<size_t>(line)];
}

void CCharPage::Write(int line, int column, const char16_t* text, size_t length)
{
    // Column == width is still a place for marks that ride on the last column.
    if (text == nullptr || line < 0 || line >= GetLineCount() || column < 0 || column > m_nColumns)
        return;
    tstring& sLine = m_lines[static_cast<size_t>(line)];
    const size_t nColumn = static_cast<size_t>(column);
    // A soft hyphen only marks where a word may be broken, and the grid breaks no word; written,
    // a character printer prints it as a hyphen and the rest of the line a column late (most
    // code pages hold it): the grid holds none.
    tstring sText(text, length);
    sText.erase(std::remove(sText.begin(), sText.end(), SOFT_HYPHEN), sText.end());
    // The screen's bound on what a letter carries, then the text cut to the columns left.
    sText = Core_BoundCombiningMarks(sText.data(), sText.size());
    sText.resize(Core_ColumnOffset(sText.data(), sText.size(), static_cast<size_t>(m_nColumns) - nColumn));
    if (sText.empty())
        return;
    // A control character (a tab, CR, LF or form feed from the document) would move the
    // printer's head or paper on its own: the grid holds it as a blank.
    for (char16_t& c : sText)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            c = u' ';
    const size_t nTextColumns = Core_CountColumns(sText.data(), sText.size());
    // A trimmed line is padded back to where the text ends.
    const size_t nLineColumns = Core_CountColumns(sLine.data(), sLine.size());
    if (nLineColumns < nColumn + nTextColumns)
        sLine.append(nColumn + nTextColumns - nLineColumns, u' ');
    // The columns written over go with what they carried; marks at the text's start join the
    // column before, as the printer prints them.
    const size_t nStart = Core_ColumnOffset(sLine.data(), sLine.size(), nColumn);
    const size_t nEnd = Core_ColumnOffset(sLine.data(), sLine.size(), nColumn + nTextColumns);
    sLine.replace(nStart, nEnd - nStart, sText);
    // Joined to the marks already there, they are bounded together.
    if (Core_ColumnOffset(sText.data(), sText.size(), 0) > 0)
        sLine = Core_BoundCombiningMarks(sLine.data(), sLine.size());
}

void CCharPage::TrimRight()
{
    for (tstring& sLine : m_lines)
    {
        size_t n = sLine.size();
        while (n > 0 && sLine[n - 1] == u' ')
            --n;
        sLine.resize(n);
    }
}

tstring CCharPage::ToString() const
{
    tstring s;
    for (const tstring& sLine : m_lines)
    {
        s += sLine;
        s += u"\r\n";
    }
    return s;
}

bool CCharPage::Encode(const tstring& text, uint32_t codePage, std::string& out)
{
    if (!EncodePlain(text, codePage, out))
        return false;
    if (IsUnicodePage(codePage) || AllHeld(text, out))
        return true;
    // Something the code page cannot hold: each column is fitted to it, so that every one stays
    // one column on paper.
    CHeldCharacters held(codePage);
    tstring fitted;
    fitted.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const size_t n = Core_ColumnOffset(text.data() + i, text.size() - i, 1);
        fitted += FitColumn(text.substr(i, n), held);
        i += n;
    }
    return EncodePlain(fitted, codePage, out);
}

bool CCharPage::WriteToFile(int fd, uint32_t codePage, const std::string& separator,
                            const std::string& terminator) const
{
    std::string probe;
    if (!Encode(tstring(), codePage, probe))
        return false;
    for (const tstring& sLine : m_lines)
    {
        if (!sLine.empty())
        {
            std::string bytes;
            if (!Encode(sLine, codePage, bytes) || bytes.size() > FILE_LINE_BUFFER)
                return false;
            if (!WriteAllToFd(fd, bytes.data(), bytes.size()))
                return false;
        }
        if (!separator.empty() && !WriteAllToFd(fd, separator.data(), separator.size()))
            return false;
    }
    return terminator.empty() || WriteAllToFd(fd, terminator.data(), terminator.size());
}

bool CCharPage::WriteToStream(Core_CStream& stream, uint32_t codePage, const std::string& separator,
                              const std::string& terminator) const
{
    std::string probe;
    if (!Encode(tstring(), codePage, probe))
        return false;
    for (const tstring& sLine : m_lines)
    {
        std::string bytes;
        if (!Encode(sLine, codePage, bytes) || !WriteAllToStream(stream, bytes) ||
            !WriteAllToStream(stream, separator))
            return false;
    }
    return WriteAllToStream(stream, terminator);
}
