// Feeds arbitrary bytes to the XML library: the element-tree document parser (in pieces whose
// size the input chooses), a write-and-reload round trip of every tree it accepts, and the
// table-driven parser with a small recursive vocabulary whose items read every attribute type.
#include <cstdint>
#include <cstdlib>

#include "core/Stream.h"
#include "core/StreamWriter.h"
#include "xml/Element.h"
#include "xml/GenericParser.h"

namespace
{
class FuzzItem : public XML_CGenericCollection<FuzzItem*>
{
public:
    void ReadAttributesInContext(const XML_CTagAttributes& attributes,
                                 const XML_CStack<tagXML_SParseElement>& openElements) override
    {
        m_pAbove = openElements.FindItem(1);
        XML_CGenericCollection<FuzzItem*>::ReadAttributesInContext(attributes, openElements);
    }
    void ReadAttributes(const XML_CTagAttributes& attributes) override
    {
        attributes.GetString(u"s", m_sText);
        attributes.GetInt(u"id", m_nId);
        attributes.GetUInt(u"n", m_nCount);
        attributes.GetBool(u"on", m_bOn);
        attributes.GetColor(u"c", m_nColor);
        const char16_t* value;
        m_bValid = !attributes.Lookup(u"bad", value);
        for (uint32_t i = 0; i < attributes.GetCount(); ++i)
        {
            const char16_t* name;
            if (attributes.GetAt(i, name, value))
                m_nAttributeUnits += tstring(name).size() + tstring(value).size();
        }
    }
    bool IsValid() override { return m_bValid; }

    tstring m_sText;
    int32_t m_nId = 0;
    uint32_t m_nCount = 0;
    bool m_bOn = false;
    uint32_t m_nColor = 0;
    bool m_bValid = true;
    size_t m_nAttributeUnits = 0;
    XML_CGenericItem* m_pAbove = nullptr;
};

class FuzzRoot : public FuzzItem
{
};

class FuzzParser : public XML_CGenericParser<FuzzRoot>
{
public:
    FuzzParser() : XML_CGenericParser<FuzzRoot>(&m_log)
    {
        RegisterRootTag(u"r", 0);
        RegisterChildTag(0, u"a", 1);
        RegisterChildTag(1, u"a", 1);
        RegisterChildTag(1, u"b", 2);
        RegisterChildTag(0, u"n", 3);
        RegisterChildTag(3, u"a", 1);
    }
    XML_CGenericItem* CreateItem(int tagId) override
    {
        switch (tagId)
        {
        case 0:
            return new FuzzRoot;
        case 1:
        case 2:
            return new FuzzItem;
        default:
            return nullptr; // "n": known, without an item
        }
    }

private:
    Core_CLogStream m_log; // accepts entries and drops them; the formatting still runs
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// True when a name anywhere in the tree has a character from 0x80 up.
bool HasWideName(const XML_CElement& element)
{
    auto wide = [](const char16_t* p) {
        for (; *p != 0; ++p)
            if (*p >= 0x80)
                return true;
        return false;
    };
    if (wide(element.GetName().c_str()))
        return true;
    const XML_CAttributeMap::Map& map = element.GetAttributes().GetMap();
    for (Core_POSITION pos = map.GetStartPosition(); pos != nullptr;)
    {
        const char16_t* name = nullptr;
        map.GetNextKey(pos, name);
        if (wide(name))
            return true;
    }
    for (const XML_CElement* child : element.GetChildren())
        if (HasWideName(*child))
            return true;
    return false;
}

// What the writer accepts must reload as the same tree. It may refuse a name the reader took
// from another encoding (ISO-8859-1 has name characters that UTF-8 has not), never anything else.
void RoundTrip(const XML_CElement& root)
{
    Core_CMemStream written;
    {
        Core_CStreamWriter writer(written, 4096);
        const CORE_RESULT result = root.Write(writer);
        if (result == CORE_RESULT_INVALID_ARG && HasWideName(root))
            return;
        Check(result == CORE_RESULT_OK);
        Check(writer.Flush() == CORE_RESULT_OK);
    }
    XML_CDocument reloaded;
    Check(reloaded.ParseStream(&written));
    Check(reloaded.GetRoot() == root);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const uint8_t piece = size > 0 ? static_cast<uint8_t>(data[0] % 64 + 1) : 1;

    XML_CDocument document;
    document.Reset();
    for (size_t pos = 0; pos < size; pos += piece)
    {
        size_t n = size - pos < piece ? size - pos : piece;
        document.ParseChunk(reinterpret_cast<const char*>(data + pos), static_cast<int>(n));
    }
    if (document.Finish())
        RoundTrip(document.GetRoot());

    Core_CMemStream stream;
    if (size > 0)
        stream.Write(data, static_cast<uint32_t>(size));
    FuzzParser parser;
    delete parser.ParseStream(&stream);
    return 0;
}
