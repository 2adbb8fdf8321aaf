#pragma once
// The theme's pictures: each PNG named by an image= attribute is loaded once into a cairo
// image surface and handed out by name. The store owns every image; image parts and displays
// borrow them until ClearThemeImages or the store's end. Names are kept exactly as the theme
// writes them ('\' separators) and compared without case; only when a file is opened does
// '\' become '/', and each path component then matches the folder's entries without case, so
// a theme written on a case-blind system still loads. A name that failed stays in the map
// with a null image and is not tried again until the images are cleared.
// User-interface thread only.

#include <cairo.h>

#include "core/LogStream.h"
#include "core/Map.h"
#include "core/TString.h"

namespace GUI2
{

class CThemeArea;
class CThemeLayout;

class CResources
{
public:
    // One picture: a cairo image surface, owned.
    class Image
    {
    public:
        explicit Image(cairo_surface_t* pSurface) : m_pSurface(pSurface) {}
        ~Image();
        Image(const Image&) = delete;
        Image& operator=(const Image&) = delete;
        cairo_surface_t* GetSurface() const { return m_pSurface; }

    private:
        cairo_surface_t* m_pSurface;
    };

    // pLog receives load failures (may be null; not owned).
    explicit CResources(Core_CLogStream* pLog);
    ~CResources();
    CResources(const CResources&) = delete;
    CResources& operator=(const CResources&) = delete;

    void SetLog(Core_CLogStream* pLog) { m_pLog = pLog; }

    // The area's image= (when present and not empty): a name with '*' loads every matching file
    // of that folder, any other name goes to LoadImage. With bRecursive also every child area,
    // depth first in document order. A null area does nothing.
    void LoadAreaImages(const CThemeArea* pArea, const tstring& sThemeFolder, bool bRecursive);
    // False for a null layout or one without a root area; else clears the images and loads
    // those of the whole area tree; true.
    bool LoadLayoutImages(const CThemeLayout* pLayout, const tstring& sThemeFolder);
    // Nothing when the name is already known (loaded or failed); else opens folder + name and
    // enters the image, or null, under the name.
    void LoadImage(const tstring& sName, const tstring& sThemeFolder);
    // The image of a PNG file, or null: a missing file (or a folder) is logged at error level
    // under "Images"; an unreadable PNG is skipped without a message.
    Image* LoadPng(const tstring& sPath);
    // The image entered under the name, or null (also for a name never loaded).
    Image* FindImage(const tstring& sName) const;
    // Pixel size of the image; 0 x 0 for null or a surface in an error state.
    static void GetImageSize(const Image* pImage, int& nWidth, int& nHeight);
    // Destroys every image and empties the map.
    void ClearThemeImages();
    // Number of names known (loaded or failed).
    int GetCount() const { return m_images.GetCount(); }

    // The file a theme-relative name opens: '\' becomes '/', and each component that does not
    // exist with its exact case is matched without case in its folder. Gives folder/name
    // unchanged where nothing matches.
    static tstring ResolveThemePath(const tstring& sThemeFolder, const tstring& sName);

private:
    void LoadWildcard(const tstring& sName, const tstring& sThemeFolder);

    Core_CLogStream* m_pLog;
    Core_CCIStringMap<Image*, char16_t> m_images;
};

} // namespace GUI2
