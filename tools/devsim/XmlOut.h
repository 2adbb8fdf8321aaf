#pragma once
// The simulator's own XML writing: one answer document built element by element into a UTF-8
// string. Values are UTF-8 and escaped by the core escaper, so '&', '<', quotes and control
// characters survive a parser; element and attribute names are the simulator's constants and
// are written as given. One writer per answer; not shared between threads.

#include <cstdint>
#include <string>
#include <vector>

class DevSim_CXmlOut
{
public:
    // Starts with the UTF-8 XML declaration unless declaration is false.
    explicit DevSim_CXmlOut(bool declaration = true);

    // Starts a child of the innermost open element; attributes may follow until the next
    // Open, Text or Close.
    DevSim_CXmlOut& Open(const char* name);
    DevSim_CXmlOut& Attr(const char* name, const std::string& value);
    DevSim_CXmlOut& Attr(const char* name, const char* value);
    DevSim_CXmlOut& Attr(const char* name, int64_t value);
    // Escaped element content.
    DevSim_CXmlOut& Text(const std::string& text);
    // Ends the innermost open element ("/>" when it has no content); nothing when none is open.
    DevSim_CXmlOut& Close();
    // Ends every open element and hands the document over; the writer is empty afterwards.
    std::string Finish();

    // The UTF-8 text escaped for a double-quoted attribute value.
    static std::string Escape(const std::string& text, bool attribute);

private:
    void EndStartTag();

    std::string m_sDoc;
    std::vector<std::string> m_openNames;
    bool m_bStartTagOpen = false;
};
