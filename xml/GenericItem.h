// Base of every object that the table-driven parser builds from XML, and the item that
// collects children of one class in document order.
#pragma once

#include <vector>

#include "core/TString.h"
#include "xml/TagAttributes.h"
#include "xml/XmlStack.h"

class XML_CElement;

class XML_CGenericItem
{
public:
    XML_CGenericItem() = default;
    XML_CGenericItem(const XML_CGenericItem&) = default;
    XML_CGenericItem& operator=(const XML_CGenericItem&) = default;
    virtual ~XML_CGenericItem() = default;

    // Called right after creation, before the item's own entry is pushed: the open elements
    // are its ancestors, the nearest on top. The base ignores them and reads the attributes.
    virtual void ReadAttributesInContext(const XML_CTagAttributes& attributes,
                                         const XML_CStack<tagXML_SParseElement>& openElements);
    virtual void ReadAttributes(const XML_CTagAttributes& attributes);
    // Takes ownership of a finished, valid child; the base deletes it.
    virtual void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child);
    virtual bool IsValid();
    // The base writes baseattribute="basevalue".
    virtual void WriteAttributes(XML_CAttributeMap& out, const XML_CAttributeMap& inherited);
    // A new element under parent (which may be null; a non-null parent owns it) named tagName,
    // with the attributes of WriteAttributes. No children: a class with children overrides it.
    virtual XML_CElement* CreateElement(XML_CElement* parent, const tstring& tagName,
                                        XML_CAttributeMap& inherited);
};

// Collects children of class T (derived from XML_CGenericItem) in the order added; owns them.
// Used as XML_CGenericCollection<CAlarm*>.
template <class P> class XML_CGenericCollection;

template <class T> class XML_CGenericCollection<T*> : public XML_CGenericItem
{
public:
    XML_CGenericCollection() = default;
    XML_CGenericCollection(const XML_CGenericCollection&) = delete;
    XML_CGenericCollection& operator=(const XML_CGenericCollection&) = delete;
    ~XML_CGenericCollection() override
    {
        for (T* pItem : m_items)
            delete pItem;
    }

    // A child of another class is deleted; tag name and id are not looked at.
    void AddChild(const tstring& /*tagName*/, int /*tagId*/, XML_CGenericItem* child) override
    {
        if (child == nullptr)
            return;
        if (T* pItem = dynamic_cast<T*>(child))
            m_items.push_back(pItem);
        else
            delete child;
    }

    std::vector<T*>& GetItems() { return m_items; }
    const std::vector<T*>& GetItems() const { return m_items; }

    // Keeps the first item that match(const T&) accepts and deletes every other one. False, the
    // collection then empty, when no item matches, or when a later match is not the same item
    // by same(const T& first, const T& later): the document contradicts itself about it.
    template <class FMatch, class FSame> bool KeepOnlyOne(FMatch match, FSame same)
    {
        T* pKept = nullptr;
        bool bContradicted = false;
        for (T* pItem : m_items)
        {
            if (!match(*pItem))
                continue;
            if (pKept == nullptr)
                pKept = pItem;
            else if (!same(*pKept, *pItem))
                bContradicted = true;
        }
        if (bContradicted)
            pKept = nullptr;
        for (T* pItem : m_items)
            if (pItem != pKept)
                delete pItem;
        m_items.clear();
        if (pKept != nullptr)
            m_items.push_back(pKept);
        return pKept != nullptr;
    }

protected:
    std::vector<T*> m_items;
};
