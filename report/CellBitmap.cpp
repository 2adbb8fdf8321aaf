/*
 * Puts a picture from a file into a report cell. It reads its name and sizes from tag attributes
 * and chooses the file to draw: a shared temporary file when one is set, or else the name joined
 * to the bitmap folder once IsPlainFileName accepts it. It measures itself in device units from
 * point sizes, or in text-grid characters, and draws either the image or a grey box with its name.
 * Clone copies share the temporary file through the shared_ptr, so the file is removed only with
 * the last copy.
 */
#include "report/CellBitmap.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/FileFunc.h"
#include "report/TextAttributes.h"
#include "report/Visitor.h"
#include "xml/TagAttributes.h"

// An empty path has nothing to delete. A failed removal is caught in error and ignored, so the
// destructor never throws.
Report_CTempFile::~Report_CTempFile()
{
    if (m_sPath.empty())
        return;
    std::error_code error;
    std::filesystem::remove(Core_ToSystemPath(m_sPath), error);
}

CCellBitmap::CCellBitmap(const tstring& bitmapFolder) : CPrintItem(u"bitmap"), m_sBitmapFolder(bitmapFolder)
{
    m_nHAlign = REPORT_ALIGN_LEFT;
    m_nVAlign = REPORT_ALIGN_BOTTOM;
}

void CCellBitmap::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"name", m_sName);
    int32_t n = 0;
    // A value that GetInt rejects leaves the previous one in place, which starts at
    // REPORT_DEFAULT_BITMAP_POINTS.
    if (attributes.GetInt(u"width", n))
        m_nWidth = n;
    if (attributes.GetInt(u"height", n))
        m_nHeight = n;
}

CPrintItem* CCellBitmap::Clone() const
{
    return new CCellBitmap(*this);
}

void CCellBitmap::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitBitmap(*this);
}

void CCellBitmap::Accept(CVisitor& visitor)
{
    visitor.VisitBitmap(*this);
}

void CCellBitmap::SetTempFile(const tstring& path)
{
    // Resetting the pointer drops only this copy's hold; the old file is deleted once no other
    // copy shares it.
    m_tempFile = path.empty() ? nullptr : std::make_shared<Report_CTempFile>(path);
}

const tstring& CCellBitmap::GetTempFile() const
{
    // The static empty string keeps the returned reference valid when no temporary file is set.
    static const tstring s_empty;
    return m_tempFile ? m_tempFile->GetPath() : s_empty;
}

bool CCellBitmap::IsPlainFileName(const tstring& name)
{
    // ".." is refused anywhere in the name, so "a..b.png" fails along with "../x.png". "pic.png"
    // passes, while "c:x" and "a/b" fail in the loop below.
    if (name.empty() || name == u"." || name.find(u"..") != tstring::npos)
        return false;
    for (char16_t ch : name)
    {
        // Separators of both systems, and a drive letter's colon.
        if (ch == u'/' || ch == u'\\' || ch == u':' || ch == 0)
            return false;
    }
    return true;
}

tstring CCellBitmap::GetFilePath() const
{
    if (m_tempFile)
        return m_tempFile->GetPath();
    if (!IsPlainFileName(m_sName))
        return tstring();
    tstring path = m_sBitmapFolder;
    // A separator is added only to a non-empty folder that lacks one; an empty folder yields the
    // bare name.
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\')
        path += u'/';
    path += m_sName;
    return path;
}

void CCellBitmap::Measure(CDeviceContext& dc, REPORT_SIZE& size)
{
    if (!dc.IsDevice())
    {
        MeasureWithoutDevice(size);
        return;
    }
    // Each axis uses the context's own pixels per inch, and negative results become 0.
    size.cx = std::max(0, Report_PointsToDevice(m_nWidth, dc.GetDeviceCaps(REPORT_LOGPIXELSX)));
    size.cy = std::max(0, Report_PointsToDevice(m_nHeight, dc.GetDeviceCaps(REPORT_LOGPIXELSY)));
}

void CCellBitmap::MeasureWithoutDevice(REPORT_SIZE& size)
{
    // Text mode counts the name plus two columns, capped at INT32_MAX, on one row.
    size.cx = static_cast<int32_t>(std::min<size_t>(m_sName.size() + 2, INT32_MAX));
    size.cy = 1;
}

void CCellBitmap::Draw(CDeviceContext& dc, const REPORT_RECT& rect)
{
    if (!dc.IsDevice())
        return;
    // When DrawImageFile returns false, whatever the cause, the placeholder is drawn.
    if (dc.DrawImageFile(GetFilePath(), rect))
        return;
    // The missing picture: a grey box with its name, so the reader sees what should be there.
    dc.FillRect(rect, REPORT_MISSING_BITMAP_COLOR);
    // The name stays inside the box (text clips only to its own ink), as a picture would.
    dc.PushClip(rect);
    // Default text attributes, selected and restored around the name alone.
    CTextAttributes font;
    font.Select(dc, false);
    dc.DrawText(m_sName, rect, REPORT_DT_SINGLELINE | REPORT_DT_CENTER | REPORT_DT_VCENTER);
    font.Restore(dc, false);
    dc.PopClip();
}
