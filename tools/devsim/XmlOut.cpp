/*
 * Builds an XML document as one growing string. Open writes "<name" and leaves the start tag open,
 * so Attr can add escaped attributes to it; the next Open, Text or Close ends that tag. A stack of
 * open names tells Close which end tag to write. Finish closes whatever is still open, adds a
 * newline and swaps the string out, which leaves the writer empty.
 */
#include "tools/devsim/XmlOut.h"

#include "core/StreamWriter.h"

DevSim_CXmlOut::DevSim_CXmlOut(bool declaration)
{
    if (declaration)
        m_sDoc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

std::string DevSim_CXmlOut::Escape(const std::string& text, bool attribute)
{
    // The longest escape ("&quot;") is six bytes per input byte.
    std::string out(text.size() * 6 + 1, '\0');
    size_t length = 0;
    // If the escaper reports any failure, the value becomes an empty string instead of being
    // partly written.
    if (Core_XmlEscapeA(text.c_str(), out.data(), out.size(), &length, attribute) != CORE_RESULT_OK)
        return std::string();
    out.resize(length);
    return out;
}

void DevSim_CXmlOut::EndStartTag()
{
    if (m_bStartTagOpen)
    {
        m_sDoc += '>';
        m_bStartTagOpen = false;
    }
}

DevSim_CXmlOut& DevSim_CXmlOut::Open(const char* name)
{
    EndStartTag();
    m_sDoc += '<';
    m_sDoc += name;
    m_openNames.emplace_back(name);
    m_bStartTagOpen = true;
    return *this;
}

DevSim_CXmlOut& DevSim_CXmlOut::Attr(const char* name, const std::string& value)
{
    // An attribute that comes after Text or after a nested Open has already ended the start tag is
    // dropped without notice.
    if (!m_bStartTagOpen)
        return *this;
    m_sDoc += ' ';
    m_sDoc += name;
    m_sDoc += "=\"";
    m_sDoc += Escape(value, true);
    m_sDoc += '"';
    return *this;
}

DevSim_CXmlOut& DevSim_CXmlOut::Attr(const char* name, const char* value)
{
    return Attr(name, std::string(value ? value : ""));
}

DevSim_CXmlOut& DevSim_CXmlOut::Attr(const char* name, int64_t value)
{
    return Attr(name, std::to_string(value));
}

DevSim_CXmlOut& DevSim_CXmlOut::Text(const std::string& text)
{
    EndStartTag();
    m_sDoc += Escape(text, false);
    return *this;
}

DevSim_CXmlOut& DevSim_CXmlOut::Close()
{
    if (m_openNames.empty())
        return *this;
    // With nothing between Open and Close the element collapses. For example, Open("a").Close()
    // gives "<a/>", while Open("a").Text("x").Close() gives "<a>x</a>".
    if (m_bStartTagOpen)
    {
        m_sDoc += "/>";
        m_bStartTagOpen = false;
    }
    else
    {
        m_sDoc += "</";
        m_sDoc += m_openNames.back();
        m_sDoc += '>';
    }
    m_openNames.pop_back();
    return *this;
}

std::string DevSim_CXmlOut::Finish()
{
    while (!m_openNames.empty())
        Close();
    m_sDoc += '\n';
    std::string doc;
    doc.swap(m_sDoc);
    return doc;
}
