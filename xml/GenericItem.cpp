/*
 * Default behaviour for items built by the parser: attribute reading ignores the ancestors and
 * reads nothing, children are discarded, every item counts as valid, and CreateElement names a new
 * element and fills it from WriteAttributes.
 */
#include "xml/GenericItem.h"

#include "xml/Element.h"

void XML_CGenericItem::ReadAttributesInContext(const XML_CTagAttributes& attributes,
                                               const XML_CStack<tagXML_SParseElement>& /*openElements*/)
{
    ReadAttributes(attributes);
}

void XML_CGenericItem::ReadAttributes(const XML_CTagAttributes& /*attributes*/) {}

void XML_CGenericItem::AddChild(const tstring& /*tagName*/, int /*tagId*/, XML_CGenericItem* child)
{
    // The child is owned from here on, so a base item frees each child it is given.
    delete child;
}

bool XML_CGenericItem::IsValid()
{
    return true;
}

void XML_CGenericItem::WriteAttributes(XML_CAttributeMap& out, const XML_CAttributeMap& /*inherited*/)
{
    out.SetString(u"baseattribute", u"basevalue");
}

XML_CElement* XML_CGenericItem::CreateElement(XML_CElement* parent, const tstring& tagName,
                                              XML_CAttributeMap& inherited)
{
    XML_CElement* pElement = new XML_CElement(parent);
    pElement->SetName(tagName.c_str());
    XML_CAttributeMap attributes;
    // The element gets only what WriteAttributes puts in this fresh map; inherited is just passed
    // along.
    WriteAttributes(attributes, inherited);
    pElement->SetAttributes(attributes);
    return pElement;
}
