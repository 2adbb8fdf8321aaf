#pragma once
// The folder display: the children of the current folder page of the device's menu as tiles
// with a picture, a colour and a text; pressing a tile opens the page the child stands for (a
// folder with a single child opens that child directly). It sends no requests: the menu is the
// controller's navigation document.
//
// The controller replaces that document whole when a new one arrives, so an item keeps only
// the child's position in the folder and finds the page again through the current location
// whenever it needs it; a stale tile can never reach a freed page. Paging is the base's (the
// page index is the location parameter) and the list is rebuilt at every show. User-interface
// thread only.

#include "gui2/Display.h"

namespace GUI
{
class CXmlPage;
}

namespace GUI2
{

class CFolderDisplay : public CItemsDisplay
{
public:
    explicit CFolderDisplay(CAppViewHost* pHost);
    ~CFolderDisplay() override;

    // One item per child of the current page when that is a folder page; else none.
    void FillItems() override;
    // Text, picture and colour word of the child the item stands for.
    void UpdateItem(CElement* pElement, bool bRedraw) override;
    // Opens the child's displayed page as a child location; a child that opens nothing does
    // nothing.
    void ItemClicked(CElement* pItem, CElement* pPressed) override;

private:
    // Show rebuilds the list; reset drops it.
    void OnShow() override;
    void OnReset() override;
    // The child page of the current folder the item element stands for, or null.
    const GUI::CXmlPage* PageOf(const CElement* pElement) const;
};

} // namespace GUI2
