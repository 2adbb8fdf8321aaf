#pragma once
// A picture in a cell line: a PNG, JPEG, GIF, TIFF or BMP file (report/ImageFile.h) inside the
// bitmap folder, drawn stretched to its size in points. The name is a plain file name: one
// holding '/', '\', ".." or a drive or root is refused and drawn like a missing file, as a grey
// box with the name in it; so is a picture the decoding refuses (too large, cut short).
//
// A temporary file (set by whoever produced the picture) is shared by every copy of the bitmap
// and deleted when the last copy is gone.

#include <cstdint>
#include <memory>

#include "core/TString.h"
#include "report/PrintItem.h"

// A temporary file deleted with its last owner.
class Report_CTempFile
{
public:
    explicit Report_CTempFile(const tstring& path) : m_sPath(path) {}
    ~Report_CTempFile();
    Report_CTempFile(const Report_CTempFile&) = delete;
    Report_CTempFile& operator=(const Report_CTempFile&) = delete;
    const tstring& GetPath() const { return m_sPath; }

private:
    tstring m_sPath;
};

// Sizes of a bitmap without its own, in points.
inline constexpr int32_t REPORT_DEFAULT_BITMAP_POINTS = 10;
// The fill of a missing picture (the stock grey brush).
inline constexpr REPORT_COLORREF REPORT_MISSING_BITMAP_COLOR = 0x808080;

class CCellBitmap : public CPrintItem
{
public:
    explicit CCellBitmap(const tstring& bitmapFolder = tstring());
    CCellBitmap(const CCellBitmap& other) = default;

    // "name", "width", "height" (points; a value that is not a number keeps the previous one).
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    CPrintItem* Clone() const override;
    void AcceptConst(CVisitor& visitor) const override;
    void Accept(CVisitor& visitor) override;
    // Its size in points in the context's units (clamped); in text mode (name + 2, 1).
    void Measure(CDeviceContext& dc, REPORT_SIZE& size) override;
    // The picture stretched into the rectangle, or the missing-bitmap box.
    void Draw(CDeviceContext& dc, const REPORT_RECT& rect) override;
    void MeasureWithoutDevice(REPORT_SIZE& size) override;

    // The temporary file replaces the previous one (deleted when no other copy holds it);
    // an empty path sets none.
    void SetTempFile(const tstring& path);
    const tstring& GetTempFile() const;
    // The file to draw: the temporary file when set, else folder + "/" + name; empty when the
    // name is refused.
    tstring GetFilePath() const;
    // True for a plain file name (not empty; no '/', '\', "..", ':' drive).
    static bool IsPlainFileName(const tstring& name);

    const tstring& GetName() const { return m_sName; }
    void SetName(const tstring& name) { m_sName = name; }
    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    void SetWidth(int32_t n) { m_nWidth = n; }
    void SetHeight(int32_t n) { m_nHeight = n; }
    const tstring& GetBitmapFolder() const { return m_sBitmapFolder; }

private:
    int32_t m_nWidth = REPORT_DEFAULT_BITMAP_POINTS;
    int32_t m_nHeight = REPORT_DEFAULT_BITMAP_POINTS;
    tstring m_sName;
    std::shared_ptr<Report_CTempFile> m_tempFile;
    tstring m_sBitmapFolder;
};
