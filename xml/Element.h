// Plain element trees: nodes with a name, attributes and owned children that can be compared,
// searched and written out as XML; a document parser that builds such a tree from XML text,
// and a document that bundles a root element with its parser.
#pragma once

#include <utility>
#include <vector>

#include "core/Result.h"
#include "core/Stream.h"
#include "core/StreamWriter.h"
#include "core/TString.h"
#include "xml/TagAttributes.h"
#include "xml/XmlParser.h"
#include "xml/XmlStack.h"

class XML_CElement
{
public:
    // A non-null parent takes the new element as its last child and owns it.
    explicit XML_CElement(XML_CElement* parent = nullptr);
    virtual ~XML_CElement();
    XML_CElement(const XML_CElement&) = delete;
    XML_CElement& operator=(const XML_CElement&) = delete;

    void SetName(const char16_t* name) { m_sName = name; }
    const tstring& GetName() const { return m_sName; }
    XML_CAttributeMap& GetAttributes() { return m_attributes; }
    const XML_CAttributeMap& GetAttributes() const { return m_attributes; }
    XML_CElement* GetParent() const { return m_pParent; }
    const std::vector<XML_CElement*>& GetChildren() const { return m_children; }

    // Inserts or replaces; attributes absent from the source stay.
    void SetAttributes(const XML_CAttributeMap& attributes) { m_attributes = attributes; }
    void SetAttributes(const XML_CTagAttributes& attributes) { m_attributes = attributes; }

    // Deletes the whole subtree, every attribute and the name.
    void Clear();

    // Names exact, attribute maps equal, children equal position by position.
    bool operator==(const XML_CElement& other) const;
    bool operator!=(const XML_CElement& other) const { return !(*this == other); }

    // The first child of that name (exact), or null.
    XML_CElement* FindChild(const char16_t* name) const;

    // Writes the element and its subtree: no indentation, every attribute followed by one
    // blank, CR LF after each tag. Attribute values are escaped so that they reload to the
    // same text (tab, CR and LF as character references). Nothing is written when a name would
    // not read back from UTF-8 (xml/XmlName.h; CORE_RESULT_INVALID_ARG) or a value holds a character that XML
    // cannot carry (CORE_RESULT_CONVERSION_ERROR); otherwise the first failure of the writer
    // is returned.
    CORE_RESULT Write(Core_CStreamWriter& writer) const;

private:
    CORE_RESULT Check() const;
    CORE_RESULT WriteChecked(Core_CStreamWriter& writer) const;

    tstring m_sName;
    XML_CAttributeMap m_attributes;
    XML_CElement* m_pParent;
    std::vector<XML_CElement*> m_children;
};

// A search pattern: a name and the attributes an element must carry.
class XML_CElementPattern
{
public:
    explicit XML_CElementPattern(const char16_t* name) : m_sName(name) {}

    void AddAttribute(const char16_t* name, const char16_t* value)
    {
        m_attributes.emplace_back(tstring(name), tstring(value));
    }
    // Name exact; each required attribute present (name ignoring case) with an exactly equal value.
    bool Matches(const XML_CElement& element) const;

    const tstring& GetName() const { return m_sName; }

private:
    tstring m_sName;
    std::vector<std::pair<tstring, tstring>> m_attributes;
};

// Builds an element tree in the root it is given (not owned) from XML text. Every parse starts
// by clearing the root; a failed parse leaves it cleared.
class XML_Document_CParser : public XML_CParserStartTagHandler, public XML_CParserEndTagHandler
{
public:
    explicit XML_Document_CParser(XML_CElement* root);
    ~XML_Document_CParser() override;
    XML_Document_CParser(const XML_Document_CParser&) = delete;
    XML_Document_CParser& operator=(const XML_Document_CParser&) = delete;

    void Reset();
    void ParseChunk(const char* data, int length) { m_parser.ParseChunk(data, length); }
    // True when the wrapper recorded no error; otherwise the root is cleared.
    bool Finish();
    bool ParseFile(const char16_t* path);
    // Reads to the end; a read failure clears the root and gives false.
    bool ParseStream(Core_CStream* stream);

    bool OnStartTag(const char16_t* name, const XML_CTagAttributes& attributes) override;
    void OnEndTag(const char16_t* name) override;

    const XML_CParser& GetParser() const { return m_parser; }

private:
    void Fail();

    XML_CElement* m_pRoot;
    XML_CParser m_parser;
    XML_CStack<XML_CElement*> m_stack;
};

// A root element with its own document parser; the root is the content after a successful parse.
class XML_CDocument
{
public:
    XML_CDocument();
    ~XML_CDocument();
    XML_CDocument(const XML_CDocument&) = delete;
    XML_CDocument& operator=(const XML_CDocument&) = delete;

    void Reset() { m_pParser->Reset(); }
    void ParseChunk(const char* data, int length) { m_pParser->ParseChunk(data, length); }
    bool Finish() { return m_pParser->Finish(); }
    bool ParseStream(Core_CStream* stream) { return m_pParser->ParseStream(stream); }
    bool ParseFile(const char16_t* path) { return m_pParser->ParseFile(path); }

    XML_CElement& GetRoot() { return m_root; }
    const XML_CElement& GetRoot() const { return m_root; }
    const XML_Document_CParser& GetParser() const { return *m_pParser; }

private:
    XML_CElement m_root;
    XML_Document_CParser* m_pParser;
};
