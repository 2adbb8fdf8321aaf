/*
 * Loads the theme's PNG pictures into cairo image surfaces and keeps them in a case-blind map from
 * theme name to owned image. LoadLayoutImages empties the map and walks the layout's area tree
 * through LoadAreaImages. That hands each image= value to LoadImage, or to LoadWildcard for a name
 * with '*'. Both turn the theme-relative name into a file path with ResolveThemePath and open it
 * with LoadPng. Images live until ClearThemeImages deletes them, which the destructor also calls.
 */
#include "gui2/Resources.h"

#include <map>
#include <vector>

#include "core/FileFunc.h"
#include "core/StrFunc.h"
#include "gui2/Theme.h"

namespace GUI2
{

CResources::Image::~Image()
{
    if (m_pSurface)
        cairo_surface_destroy(m_pSurface);
}

CResources::CResources(Core_CLogStream* pLog) : m_pLog(pLog), m_images(4) {}

CResources::~CResources() { ClearThemeImages(); }

void CResources::ClearThemeImages()
{
    // Failed names hold a null pointer, which delete ignores, so every entry can be deleted the
    // same way before the map is emptied.
    for (Core_POSITION pos = m_images.GetStartPosition(); pos;)
    {
        Image* pImage = nullptr;
        m_images.GetNext(pos, pImage);
        delete pImage;
    }
    m_images.RemoveAll();
}

CResources::Image* CResources::FindImage(const tstring& sName) const
{
    Image* pImage = nullptr;
    return m_images.Lookup(sName.c_str(), pImage) ? pImage : nullptr;
}

void CResources::GetImageSize(const Image* pImage, int& nWidth, int& nHeight)
{
    nWidth = nHeight = 0;
    if (!pImage || !pImage->GetSurface() || cairo_surface_status(pImage->GetSurface()) != CAIRO_STATUS_SUCCESS)
        return;
    nWidth = cairo_image_surface_get_width(pImage->GetSurface());
    nHeight = cairo_image_surface_get_height(pImage->GetSurface());
}

tstring CResources::ResolveThemePath(const tstring& sThemeFolder, const tstring& sName)
{
    tstring sPath = sThemeFolder;
    // Trailing separators are trimmed so each component is joined with exactly one '/', e.g.
    // "theme/" and "img\btn.png" give "theme/img/btn.png".
    while (!sPath.IsEmpty() && (sPath.back() == u'/' || sPath.back() == u'\\'))
        sPath.pop_back();
    size_t nStart = 0;
    // The <= also visits the empty part after a trailing separator or in an empty name. For "a/b",
    // the parts "a" (end 1) and "b" (end 3) are read, then nStart is 4 and the loop stops.
    while (nStart <= sName.size())
    {
        size_t nEnd = sName.find_first_of(u"\\/", nStart);
        if (nEnd == std::u16string::npos)
            nEnd = sName.size();
        tstring sPart(sName.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
        // Empty, "." and ".." components never reach the file system: a theme stays inside its folder.
        if (sPart.IsEmpty() || sPart == u"." || sPart == u"..")
            continue;
        tstring sExact = sPath + u'/' + sPart;
        // The folder is listed only when the exact spelling is missing. Files are tried before
        // folders, each in map order, and the first match without case wins; with no match the
        // part is kept as written.
        if (Core_FileExists(sExact.c_str()) != CORE_RESULT_OK && Core_DirectoryExists(sExact.c_str()) != CORE_RESULT_OK)
        {
            std::vector<tstring> folders;
            std::map<tstring, uint64_t> files;
            // An empty path here means the folder was empty or only separators, so the root is
            // listed.
            if (Core_ListDirectory(sPath.IsEmpty() ? u"/" : sPath.c_str(), &folders, &files) == CORE_RESULT_OK)
            {
                bool bFound = false;
                for (const auto& file : files)
                    if (!bFound && file.first.Equals(sPart, true))
                    {
                        sPart = file.first;
                        bFound = true;
                    }
                for (const tstring& folder : folders)
                    if (!bFound && folder.Equals(sPart, true))
                    {
                        sPart = folder;
                        bFound = true;
                    }
            }
        }
        sPath += u'/';
        sPath += sPart;
    }
    return sPath;
}

void CResources::LoadAreaImages(const CThemeArea* pArea, const tstring& sThemeFolder, bool bRecursive)
{
    if (!pArea)
        return;
    // Children are pushed in reverse so the first child is popped first, keeping the walk depth
    // first in document order.
    std::vector<const CThemeArea*> stack{pArea};
    while (!stack.empty())
    {
        const CThemeArea* p = stack.back();
        stack.pop_back();
        tstring sName;
        if (p->GetStringAttribute(u"image", sName) && !sName.IsEmpty())
        {
            if (sName.find(u'*') != std::u16string::npos)
                LoadWildcard(sName, sThemeFolder);
            else
                LoadImage(sName, sThemeFolder);
        }
        if (!bRecursive)
            break;
        const std::vector<CThemeArea*>& children = p->GetChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
}

bool CResources::LoadLayoutImages(const CThemeLayout* pLayout, const tstring& sThemeFolder)
{
    if (!pLayout || !pLayout->GetRootArea())
        return false;
    // The old layout's images go first, so names it loaded are opened again for the new layout.
    ClearThemeImages();
    LoadAreaImages(pLayout->GetRootArea(), sThemeFolder, true);
    return true;
}

void CResources::LoadImage(const tstring& sName, const tstring& sThemeFolder)
{
    // Contains is true for failed names too, since their null entry stays; that is why a failure
    // is not retried.
    if (m_images.Contains(sName.c_str()))
        return;
    Image* pImage = LoadPng(ResolveThemePath(sThemeFolder, sName));
    m_images.Set(sName.c_str(), pImage);
}

void CResources::LoadWildcard(const tstring& sName, const tstring& sThemeFolder)
{
    // The prefix keeps its trailing separator, so prefix plus file name is the theme-style name
    // stored. For "img\btn*.png", the file "btn1.png" is entered as "img\btn1.png".
    const size_t nSlash = sName.find_last_of(u"\\/");
    const tstring sPrefix = nSlash == std::u16string::npos ? tstring() : tstring(sName.substr(0, nSlash + 1));
    const tstring sPattern(nSlash == std::u16string::npos ? sName : tstring(sName.substr(nSlash + 1)));
    const tstring sFolder = ResolveThemePath(sThemeFolder, sPrefix);
    std::map<tstring, uint64_t> files;
    // A folder that cannot be listed loads nothing and enters no name.
    if (Core_ListDirectory(sFolder.c_str(), nullptr, &files) != CORE_RESULT_OK)
        return;
    for (const auto& file : files)
        if (Core_WildcardMatch(sPattern.c_str(), file.first.c_str()) == CORE_RESULT_OK)
            LoadImage(sPrefix + file.first, sThemeFolder);
}

CResources::Image* CResources::LoadPng(const tstring& sPath)
{
    if (Core_FileExists(sPath.c_str()) != CORE_RESULT_OK)
    {
        if (m_pLog)
            m_pLog->LogError(u"Images", u"Unable to load image '%s' (file does not exist).", sPath);
        return nullptr;
    }
    const std::string path = Core_ToSystemPath(sPath);
    cairo_surface_t* pSurface = cairo_image_surface_create_from_png(path.c_str());
    // cairo gives a surface in an error state rather than null, so that surface is destroyed here.
    if (cairo_surface_status(pSurface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(pSurface);
        return nullptr;
    }
    return new Image(pSurface);
}

} // namespace GUI2
