/*
 * Shows the children of the current folder page as tiles and opens a child's page when its tile is
 * pressed. FillItems hands the view one index per child, and PageOf reads an element's user data
 * as that index. PageOf then looks the page up afresh in the current folder at every call, so no
 * page pointer is held between calls. UpdateItem fills a tile's text, picture and colour word from
 * that page; ItemClicked navigates to the page the child displays.
 */
#include "gui2/FolderDisplay.h"

#include "gui/model/Navigation.h"
#include "gui2/AppView.h"
#include "gui2/ItemView.h"

namespace GUI2
{

namespace
{

// Null when there is no view or the current page is not a folder page.
const GUI::CFolderPage* CurrentFolder(CAppView* pView)
{
    return pView ? dynamic_cast<const GUI::CFolderPage*>(pView->GetCurrentPage()) : nullptr;
}

} // namespace

CFolderDisplay::CFolderDisplay(CAppViewHost* pHost) : CItemsDisplay(pHost) {}

CFolderDisplay::~CFolderDisplay() = default;

void CFolderDisplay::OnShow() { Rebuild(); }

void CFolderDisplay::OnReset()
{
    if (!GetItemView())
        return;
    // The tiles stand for pages of a document that is going away.
    GetItemView()->Clear();
    GetItemView()->MaterialiseItemPage();
}

void CFolderDisplay::FillItems()
{
    const GUI::CFolderPage* pFolder = CurrentFolder(GetAppView());
    if (!pFolder || !GetItemView())
        return;
    const size_t nCount = pFolder->GetChildren().size();
    for (size_t i = 0; i < nCount; ++i)
        GetItemView()->AddItem(i);
}

// An index past the end yields null: if the folder shrank from five children to three, a tile
// holding index 4 finds nothing.
const GUI::CXmlPage* CFolderDisplay::PageOf(const CElement* pElement) const
{
    CAppView* pView = const_cast<CFolderDisplay*>(this)->GetAppView();
    const GUI::CFolderPage* pFolder = CurrentFolder(pView);
    if (!pFolder || !pElement)
        return nullptr;
    const std::vector<GUI::CXmlPage*>& children = pFolder->GetChildren();
    const uintptr_t nIndex = pElement->GetUserData();
    return nIndex < children.size() ? children[nIndex] : nullptr;
}

// The colour word defaults to black. A style element named pageimage. plus the page's image word
// may supply the colour from its text and a picture from its image part. Without a picture the
// theme's pics\pageimages folder is searched for that word, then for folder.png; a page word of
// tags tries the style pageimage.tags, then tags.png.
void CFolderDisplay::UpdateItem(CElement* pElement, bool bRedraw)
{
    const GUI::CXmlPage* pPage = PageOf(pElement);
    CAppView* pView = GetAppView();
    if (!pPage || !pView)
        return;
    pElement->SetTextByName(u"view.item.text", pPage->GetEffectiveText(), bRedraw ? 1 : 0);

    tstring sColor(u"black");
    CResources::Image* pImage = nullptr;
    tstring sStyle;
    sStyle.Format(u"pageimage.%s", pPage->m_sImage);
    if (CElement* pStyle = pView->FindByName(sStyle))
    {
        if (const CTextPart* pText = pStyle->GetTextPart())
            sColor = pText->GetText();
        if (const CImagePart* pPart = pStyle->GetImagePart())
            pImage = pPart->GetImage();
    }
    // Only pictures the theme loaded: the device's word picks one, it never names a file.
    if (!pImage)
    {
        tstring sName;
        sName.Format(u"pics\\pageimages\\%s.png", pPage->m_sImage);
        pImage = pView->GetResources().FindImage(sName);
    }
    if (!pImage)
        pImage = pView->GetResources().FindImage(u"pics\\pageimages\\folder.png");
    if (pImage)
    {
        int nWidth = 0, nHeight = 0;
        CResources::GetImageSize(pImage, nWidth, nHeight);
        // The picture is shown at its own size, from offset 0,0.
        pElement->SetImageByName(u"view.item.image", pImage, 0, 0, nWidth, nHeight, bRedraw);
    }
    else
        pElement->SetImageByName(u"view.item.image", nullptr, 0, 0, 0, 0, bRedraw);
    // The colour word goes through the item's state, so the theme decides what each word looks
    // like.
    pElement->SetStateByName(u"view.item.color", sColor, bRedraw);
}

// The pressed element is not used; a page whose displayed page is null opens nothing. The target
// is named by its numeric id with an empty parameter and is added to the history.
void CFolderDisplay::ItemClicked(CElement* pItem, CElement*)
{
    const GUI::CXmlPage* pPage = PageOf(pItem);
    const GUI::CXmlPage* pTarget = pPage ? pPage->GetDisplayedPage() : nullptr;
    CAppView* pView = GetAppView();
    if (!pTarget || !pView)
        return;
    tstring sName;
    sName.Format(u"%ld", pTarget->m_nId);
    pView->NavigateChild(pTarget->GetPageType(), sName, tstring(), true);
}

} // namespace GUI2
