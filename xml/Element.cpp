/*
 * Element trees whose parents own their children through raw pointers. A child constructed with a
 * parent appends itself to that parent's list, and Clear frees a whole subtree without recursion.
 * Write runs Check over the entire tree before WriteChecked emits anything, so an invalid name or
 * value produces no output at all. The document parser registers itself as the start and end tag
 * handler of an XML_CParser. The first start tag fills the root it was given, each later start tag
 * creates a child of the element on top of its stack, and each end tag pops that stack. Every
 * parse clears the root first, and any failure clears it again.
 */
#include "xml/Element.h"

#include "core/StrFunc.h"
#include "xml/XmlName.h"

namespace
{
// True when every character of the text can appear in an XML 1.0 document: no control
// character other than tab, LF and CR, no U+FFFE or U+FFFF, no unpaired surrogate.
bool IsXmlText(const tstring& text)
{
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i)
    {
        // Text is checked one UTF-16 unit at a time; a high surrogate is valid only if a low one
        // follows it.
        char16_t c = text[i];
        if (c < 0x20)
        {
            if (c != u'\t' && c != u'\n' && c != u'\r')
                return false;
        }
        else if (c == 0xFFFE || c == 0xFFFF)
        {
            return false;
        }
        else if (Core_IsHighSurrogate(c))
        {
            if (i + 1 >= n || !Core_IsLowSurrogate(text[i + 1]))
                return false;
            // Skips the low half of the pair, so the next pass does not read it as an unpaired low
            // surrogate.
            ++i;
        }
        else if (Core_IsLowSurrogate(c))
        {
            return false;
        }
    }
    return true;
}

// Names are written unescaped (an entity inside a name would not be a name), so a name must be
// one the parser reads back from what the writer writes.
bool IsTagName(const tstring& name)
{
    return XML_IsWritableName(name.data(), name.size());
}
} // namespace

// ---------------------------------------------------------------------------------------------
// XML_CElement

XML_CElement::XML_CElement(XML_CElement* parent) : m_pParent(parent)
{
    if (parent != nullptr)
        parent->m_children.push_back(this);
}

XML_CElement::~XML_CElement()
{
    // Deleting an element frees its whole subtree through Clear.
    Clear();
}

void XML_CElement::Clear()
{
    // Without recursion: a deep tree must not take the stack with it.
    std::vector<XML_CElement*> pending;
    pending.swap(m_children);
    while (!pending.empty())
    {
        XML_CElement* pElement = pending.back();
        pending.pop_back();
        // Each element's children move onto the work list before it is deleted, and its own list
        // is emptied so that its destructor's Clear has nothing left to free. This keeps the depth
        // on the heap instead of the stack.
        pending.insert(pending.end(), pElement->m_children.begin(), pElement->m_children.end());
        pElement->m_children.clear();
        delete pElement;
    }
    // Clearing the name and attributes too leaves an element that can be reused as a fresh parser
    // root.
    m_attributes.RemoveAll();
    m_sName.clear();
}

bool XML_CElement::operator==(const XML_CElement& other) const
{
    if (m_sName != other.m_sName || m_attributes != other.m_attributes ||
        m_children.size() != other.m_children.size())
        return false;
    for (size_t i = 0; i < m_children.size(); ++i)
    {
        // Children are compared recursively and by position, so the same children in a different
        // order make the elements unequal.
        if (*m_children[i] != *other.m_children[i])
            return false;
    }
    return true;
}

XML_CElement* XML_CElement::FindChild(const char16_t* name) const
{
    XML_CElementPattern pattern(name);
    for (XML_CElement* pChild : m_children)
    {
        if (pattern.Matches(*pChild))
            return pChild;
    }
    return nullptr;
}

CORE_RESULT XML_CElement::Check() const
{
    if (!IsTagName(m_sName))
        return CORE_RESULT_INVALID_ARG;
    const XML_CAttributeMap::Map& map = m_attributes.GetMap();
    for (Core_POSITION pos = map.GetStartPosition(); pos != nullptr;)
    {
        const tstring* pValue = XML_CAttributeMap::Map::GetValueAt(pos);
        const char16_t* pName = nullptr;
        map.GetNextKey(pos, pName);
        if (!IsTagName(tstring(pName)))
            return CORE_RESULT_INVALID_ARG;
        // Within one element, a bad name is reported before a bad value. Across the tree, the
        // first failure in depth-first order is returned.
        if (!IsXmlText(*pValue))
            return CORE_RESULT_CONVERSION_ERROR;
    }
    for (const XML_CElement* pChild : m_children)
    {
        CORE_RESULT result = pChild->Check();
        if (result != CORE_RESULT_OK)
            return result;
    }
    return CORE_RESULT_OK;
}

CORE_RESULT XML_CElement::Write(Core_CStreamWriter& writer) const
{
    // Checked first, so a tree that cannot be written leaves no half element behind.
    CORE_RESULT result = Check();
    if (result != CORE_RESULT_OK)
        return result;
    return WriteChecked(writer);
}

CORE_RESULT XML_CElement::WriteChecked(Core_CStreamWriter& writer) const
{
    CORE_RESULT result;
    // Each chained assignment stops at the first writer failure. The name is always followed by a
    // blank, so an element "a" with x="1" and no children writes <a x="1" />, then CR LF.
    if ((result = writer.Write("<", 1)) != CORE_RESULT_OK ||
        (result = writer.WriteWide(m_sName.data(), m_sName.size())) != CORE_RESULT_OK ||
        (result = writer.Write(" ", 1)) != CORE_RESULT_OK)
        return result;

    const XML_CAttributeMap::Map& map = m_attributes.GetMap();
    for (Core_POSITION pos = map.GetStartPosition(); pos != nullptr;)
    {
        const tstring* pValue = XML_CAttributeMap::Map::GetValueAt(pos);
        const char16_t* pName = nullptr;
        map.GetNextKey(pos, pName);
        if ((result = writer.WriteWide(pName, Core_StrLen(pName))) != CORE_RESULT_OK ||
            (result = writer.Write("=\"", 2)) != CORE_RESULT_OK ||
            (result = writer.WriteEscaped(pValue->data(), pValue->size(), true)) != CORE_RESULT_OK ||
            (result = writer.Write("\" ", 2)) != CORE_RESULT_OK)
            return result;
    }

    if (m_children.empty())
        return writer.Write("/>\r\n", 4);

    if ((result = writer.Write(">\r\n", 3)) != CORE_RESULT_OK)
        return result;
    for (const XML_CElement* pChild : m_children)
    {
        // Children use WriteChecked because Write has already checked the whole tree once.
        if ((result = pChild->WriteChecked(writer)) != CORE_RESULT_OK)
            return result;
    }
    if ((result = writer.Write("</", 2)) != CORE_RESULT_OK ||
        (result = writer.WriteWide(m_sName.data(), m_sName.size())) != CORE_RESULT_OK ||
        (result = writer.Write(">\r\n", 3)) != CORE_RESULT_OK)
        return result;
    return CORE_RESULT_OK;
}

// ---------------------------------------------------------------------------------------------
// XML_CElementPattern

bool XML_CElementPattern::Matches(const XML_CElement& element) const
{
    if (element.GetName() != m_sName)
        return false;
    for (const auto& required : m_attributes)
    {
        tstring value;
        // A missing attribute fails the match just as a different value does.
        if (!element.GetAttributes().Lookup(required.first.c_str(), value) || value != required.second)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// XML_Document_CParser

XML_Document_CParser::XML_Document_CParser(XML_CElement* root) : m_pRoot(root), m_stack(4)
{
    m_parser.SetStartTagHandler(this);
    m_parser.SetEndTagHandler(this);
}

XML_Document_CParser::~XML_Document_CParser()
{
    m_parser.SetStartTagHandler(nullptr);
    m_parser.SetEndTagHandler(nullptr);
}

void XML_Document_CParser::Reset()
{
    if (m_pRoot != nullptr)
        m_pRoot->Clear();
    m_parser.Reset();
    m_stack.Clear();
}

void XML_Document_CParser::Fail()
{
    if (m_pRoot != nullptr)
        m_pRoot->Clear();
    // Fail does not reset m_parser, so its errors can still be read through GetParser until the
    // next Reset.
    m_stack.Clear();
}

bool XML_Document_CParser::Finish()
{
    m_parser.Finish();
    if (m_parser.GetErrors().empty())
        return true;
    Fail();
    return false;
}

bool XML_Document_CParser::ParseFile(const char16_t* path)
{
    Reset();
    // Success needs both the parser's own result and an empty error list.
    if (m_parser.ParseFile(path) && m_parser.GetErrors().empty())
        return true;
    Fail();
    return false;
}

bool XML_Document_CParser::ParseStream(Core_CStream* stream)
{
    Reset();
    // The stream is read through this 1000-byte buffer. Only reaching the end counts as success;
    // any other result clears the root.
    uint8_t buffer[1000];
    if (stream != nullptr && m_parser.ParseRead(stream, buffer, sizeof buffer) == CORE_RESULT_END_REACHED)
        return Finish();
    Fail();
    return false;
}

bool XML_Document_CParser::OnStartTag(const char16_t* name, const XML_CTagAttributes& attributes)
{
    // Without a root the tag is refused.
    if (m_pRoot == nullptr)
        return false;
    XML_CElement* pTop = nullptr;
    // For "<a><b/><c/></a>", the stack is empty at a, so a fills the root; b and c then become
    // children of the root.
    XML_CElement* pElement = m_stack.Top(pTop) ? new XML_CElement(pTop) : m_pRoot;
    pElement->SetName(name);
    pElement->SetAttributes(attributes);
    m_stack.Push(pElement);
    return true;
}

void XML_Document_CParser::OnEndTag(const char16_t* /*name*/)
{
    // The end tag's name is not compared with the top element; matching is left to the parser.
    m_stack.Pop();
}

// ---------------------------------------------------------------------------------------------
// XML_CDocument

XML_CDocument::XML_CDocument() : m_root(nullptr), m_pParser(new XML_Document_CParser(&m_root)) {}

XML_CDocument::~XML_CDocument()
{
    delete m_pParser;
}
