#pragma once
// Documents with one child of each kind keep them in typed members; a parsed child is offered
// to each member in turn. Nothing here owns anything beyond what the member held.

#include "xml/GenericItem.h"

namespace GUI
{

// Takes child into rMember when it is of the member's class, deleting what the member held
// (a later duplicate replaces an earlier one). False, with nothing changed, for another class
// or a null child.
template <class T> bool TakeChild(T*& rMember, XML_CGenericItem* child)
{
    T* pPart = dynamic_cast<T*>(child);
    if (pPart == nullptr)
        return false;
    delete rMember;
    rMember = pPart;
    return true;
}

} // namespace GUI
