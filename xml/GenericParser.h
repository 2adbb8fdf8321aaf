// The table-driven parser: turns one XML document into a tree of generic items whose root is
// a T. A derived parser registers the document's vocabulary (which tag may appear under which,
// by integer tag ids) and makes the item for a tag id in CreateItem. Unregistered tags are
// skipped with everything inside them, each with a log entry. A document that fails is logged
// with the parser's first reason and the line and column where it stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "core/LogStream.h"
#include "core/Map.h"
#include "core/Stream.h"
#include "core/TString.h"
#include "xml/GenericItem.h"
#include "xml/TagAttributes.h"
#include "xml/XmlParser.h"
#include "xml/XmlStack.h"

template <class T>
class XML_CGenericParser : public XML_CParserStartTagHandler, public XML_CParserEndTagHandler
{
public:
    // Read size of ParseStream.
    static constexpr uint32_t READ_CHUNK = 4096;

    // log may be null: then nothing is logged. It is not owned.
    explicit XML_CGenericParser(Core_CLogStream* log) : m_pLog(log), m_nRootId(0), m_tagTable(4)
    {
        m_parser.SetStartTagHandler(this);
        m_parser.SetEndTagHandler(this);
    }

    ~XML_CGenericParser() override
    {
        m_parser.SetStartTagHandler(nullptr);
        m_parser.SetEndTagHandler(nullptr);
        DeleteOpenItems();
        for (Core_POSITION pos = m_tagTable.GetStartPosition(); pos != nullptr;)
        {
            int id;
            tagXML_SParseElement entry;
            m_tagTable.GetNextAssoc(pos, id, entry);
            delete entry.m_pChildNames;
        }
    }

    XML_CGenericParser(const XML_CGenericParser&) = delete;
    XML_CGenericParser& operator=(const XML_CGenericParser&) = delete;

    // Call before RegisterChildTag. Child tags already registered for the id are kept.
    void RegisterRootTag(const char16_t* name, int id)
    {
        m_sRootTag = name;
        m_nRootId = id;
        tagXML_SParseElement entry;
        tagXML_SParseElement* pExisting = nullptr;
        if (m_tagTable.FindValue(id, pExisting))
            entry.m_pChildNames = pExisting->m_pChildNames;
        entry.m_nId = id;
        entry.m_bKnown = true;
        m_tagTable.Set(id, entry);
    }

    // A tag id may sit under several parents and under itself; a name registered twice under one
    // parent keeps the last id.
    void RegisterChildTag(int parentId, const char16_t* name, int childId)
    {
        tagXML_SParseElement entry;
        m_tagTable.Lookup(parentId, entry);
        entry.m_nId = parentId;
        entry.m_bKnown = true;
        if (entry.m_pChildNames == nullptr)
            entry.m_pChildNames = new Core_CCIStringMap<int, char16_t>(4);
        entry.m_pChildNames->Set(name, childId);
        m_tagTable.Set(parentId, entry);
    }

    // The flag that gives a document up (null: none; not owned; set from any thread, for
    // instance by the thread that waits for the document): once it is set, ParseStream stops at
    // the next tag or part read and returns null, logging nothing, since the document is not at
    // fault. It stays for later documents.
    void SetGiveUp(const std::atomic<bool>* pGiveUp) { m_parser.SetGiveUp(pGiveUp); }

    // The root item, owned by the caller, or null.
    T* ParseStream(Core_CStream* stream)
    {
        DeleteOpenItems();
        m_pResult = nullptr;
        m_bError = false;
        m_bTagSeen = false;
        m_parser.Reset();

        CORE_RESULT readResult = CORE_RESULT_INVALID_ARG;
        if (stream != nullptr)
        {
            uint8_t buffer[READ_CHUNK];
            readResult = m_parser.ParseRead(stream, buffer, READ_CHUNK);
        }
        // Refused within the text (a control character, a bad character reference, invalid
        // UTF-8, a mismatched end tag, nesting past the limit), not only at its end: the open
        // tags are no news then.
        const bool bRefused = m_parser.HasFailed() && !m_parser.GetErrors().empty();
        m_parser.Finish();
        if (m_parser.GivenUp())
        {
            DeleteOpenItems();
            delete m_pResult;
            m_pResult = nullptr;
            return nullptr;
        }

        const bool bReadFailed = readResult != CORE_RESULT_END_REACHED;
        const bool bUnclosed = !m_stack.IsEmpty();
        if (bReadFailed)
            LogMessage(CORE_LOGLEVEL_ERROR, u"debug.genxml.parsestream",
                       u"ParseStream: Could not read the stream (%s)", Core_GetResultNameW(readResult));
        if (m_bError)
            LogMessage(CORE_LOGLEVEL_ERROR, u"debug.genxml.parsestream",
                       u"ParseStream: Parsing error occurred");
        if (!m_bTagSeen)
            LogMessage(CORE_LOGLEVEL_WARNING, u"debug.genxml.parsestream", u"ParseStream: No tags found");
        // A document that ends inside an element (cut short) is refused only by the final call.
        if (bUnclosed && !bRefused)
            LogMessage(CORE_LOGLEVEL_ERROR, u"debug.genxml.parsestream",
                       u"ParseStream: Some tags were not closed");

        const bool bFailed = bReadFailed || m_bError || !m_bTagSeen || bUnclosed || m_parser.DepthExceeded();
        // The reason the parser gave first and where it stopped (columns counted from 1), for
        // every failed document: refused within its text, cut short or nested too deep.
        if (bFailed && !bReadFailed && !m_parser.GetErrors().empty())
        {
            const XML_CError* pError = m_parser.GetErrors().front();
            LogMessage(CORE_LOGLEVEL_ERROR, u"debug.genxml.parsestream", u"ParseStream: %s (line %d, column %d)",
                       pError->GetMessage(), pError->GetLine(), pError->GetColumn() + 1);
        }

        if (bFailed)
        {
            DeleteOpenItems();
            delete m_pResult;
            m_pResult = nullptr;
            return nullptr;
        }
        T* pResult = m_pResult;
        m_pResult = nullptr;
        return pResult;
    }

    // Why the last ParseStream gave null, in one line for the operator: the XML parser's own
    // reason with its line and column (from 1) where it refused the text, else what the
    // document lacked. Only meaningful after a parse that gave null.
    tstring GetFailureReason() const
    {
        tstring sReason;
        const std::vector<XML_CError*>& errors = m_parser.GetErrors();
        if (!errors.empty())
            sReason.Format(u"%s (line %d, column %d)", errors.front()->GetMessage(), errors.front()->GetLine(),
                           errors.front()->GetColumn() + 1);
        else if (!m_bTagSeen)
            sReason = u"No tags found";
        else
            sReason.Format(u"No valid '%s' element at the root", m_sRootTag);
        return sReason;
    }

    // The file read through a file stream; a null result is logged with the path.
    T* Parse(const tstring& path)
    {
        Core_CFileStream stream(path.c_str(), CORE_FILESTREAM_READ);
        T* pResult = ParseStream(&stream);
        if (pResult == nullptr)
            LogMessage(CORE_LOGLEVEL_ERROR, u"debug.genxml.parse", u"Parse: could not parse file %s", path);
        return pResult;
    }

    bool OnStartTag(const char16_t* tag, const XML_CTagAttributes& attributes) override
    {
        if (const tagXML_SParseElement* pTop = m_stack.TopPtr())
        {
            int childId = 0;
            if (pTop->m_pChildNames != nullptr && pTop->m_pChildNames->Lookup(tag, childId))
            {
                PushElement(childId, tag, attributes);
            }
            else
            {
                LogMessage(CORE_LOGLEVEL_INFO, u"debug.genxml.starttag", u"Unknown tag: %s", tag);
                PushSkippedElement(tag);
            }
        }
        else if (m_sRootTag == tag)
        {
            PushElement(m_nRootId, tag, attributes);
        }
        else
        {
            LogMessage(CORE_LOGLEVEL_WARNING, u"debug.genxml.starttag", u"Unknown root tag: %s", tag);
            PushSkippedElement(tag);
        }
        bool bPrevious = m_bTagSeen;
        m_bTagSeen = true;
        return bPrevious;
    }

    void OnEndTag(const char16_t* tag) override
    {
        if (m_bError)
            return;
        tagXML_SParseElement* pTop = m_stack.TopPtr();
        if (pTop == nullptr)
        {
            LogMessage(CORE_LOGLEVEL_ERROR, u"debug.genxml.endtag",
                       u"Start of tag expected, end of tag occurred: %s", tag);
            m_bError = true;
            return;
        }
        if (!pTop->m_bKnown)
        {
            LogMessage(CORE_LOGLEVEL_INFO, u"debug.genxml.endtag", u"Ignoring unknown tag: %s", tag);
            m_stack.Pop();
            return;
        }
        if (pTop->m_sName.AsStdString().compare(tag) != 0)
        {
            LogMessage(CORE_LOGLEVEL_ERROR, u"debug.genxml.endtag",
                       u"End of tag '%s' doesn't match start tag '%s'", tag, pTop->m_sName);
            m_bError = true;
            return;
        }

        tagXML_SParseElement child = std::move(*pTop);
        if (m_stack.GetCount() == 1 && child.m_pItem != nullptr)
        {
            T* pRoot = dynamic_cast<T*>(child.m_pItem);
            if (pRoot == nullptr)
            {
                delete child.m_pItem;
            }
            else if (!pRoot->IsValid())
            {
                LogMessage(CORE_LOGLEVEL_ERROR, u"debug.genxml.validate", u"Item '%s' is not valid", tag);
                delete pRoot;
                pRoot = nullptr;
            }
            delete m_pResult; // only ever set once per document; guards a second root
            m_pResult = pRoot;
            child.m_pItem = nullptr;
        }
        m_stack.Pop();

        if (child.m_pItem == nullptr)
            return;
        tagXML_SParseElement* pParent = m_stack.TopPtr();
        if (pParent == nullptr || pParent->m_pItem == nullptr)
        {
            delete child.m_pItem;
            return;
        }
        if (child.m_pItem->IsValid())
        {
            pParent->m_pItem->AddChild(child.m_sName, child.m_nId, child.m_pItem);
        }
        else
        {
            LogMessage(CORE_LOGLEVEL_ERROR, u"debug.genxml.validate", u"Item '%s' is not valid",
                       child.m_sName);
            delete child.m_pItem;
        }
    }

    // Makes the item for a registered tag id; null parses the element without an item.
    virtual XML_CGenericItem* CreateItem(int tagId) = 0;

protected:
    void PushElement(int tagId, const char16_t* tag, const XML_CTagAttributes& attributes)
    {
        // Of the table entry only the child names matter: every other field is set here.
        tagXML_SParseElement entry;
        tagXML_SParseElement* pTableEntry = nullptr;
        if (m_tagTable.FindValue(tagId, pTableEntry))
            entry.m_pChildNames = pTableEntry->m_pChildNames;
        entry.m_bKnown = true;
        entry.m_pItem = CreateItem(tagId);
        entry.m_sName = tag;
        entry.m_nId = tagId;
        // Before the push: the stack then holds the item's ancestors only.
        if (entry.m_pItem != nullptr)
            entry.m_pItem->ReadAttributesInContext(attributes, m_stack);
        m_stack.Push(std::move(entry));
    }

    void PushSkippedElement(const char16_t* /*tag*/) { m_stack.Push(tagXML_SParseElement()); }

    template <class... A>
    void LogMessage(uint32_t level, const char16_t* source, const char16_t* format, const A&... args)
    {
        if (m_pLog != nullptr)
            m_pLog->LogFormatV(level, source, format, Core_MakeFormatArgs(args...));
    }

    const XML_CStack<tagXML_SParseElement>& GetOpenElements() const { return m_stack; }
    const XML_CParser& GetParser() const { return m_parser; }

    Core_CLogStream* m_pLog;
    XML_CParser m_parser;
    XML_CStack<tagXML_SParseElement> m_stack;
    tstring m_sRootTag;
    int m_nRootId;
    T* m_pResult = nullptr;
    bool m_bError = false;
    bool m_bTagSeen = false;
    Core_CMap<int, tagXML_SParseElement> m_tagTable;

private:
    void DeleteOpenItems()
    {
        while (tagXML_SParseElement* pTop = m_stack.TopPtr())
        {
            delete pTop->m_pItem;
            pTop->m_pItem = nullptr;
            m_stack.Pop();
        }
        // The bottom block stays for the next document: freeing and taking it again for every
        // answer costs more than the block itself.
    }
};
