// Report pictures: the BMP forms stored reports refer to, PNG, and files that must be refused
// rather than read past their end.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ReportTestSupport.h"
#include "core/TestTempDir.h"
#include "report/CellBitmap.h"
#include "report/ImageFile.h"

namespace
{

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A BMP with a 40-byte header; pixel rows as given (already padded), palette entries 0xRRGGBB.
std::vector<uint8_t> Bmp(int32_t nWidth, int32_t nHeight, uint32_t nBits, const std::vector<uint32_t>& palette,
                         const std::vector<uint8_t>& pixels, uint32_t nCompression = 0)
{
    const size_t nOffset = 14 + 40 + palette.size() * 4;
    std::vector<uint8_t> b(nOffset, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, uint32_t(nOffset + pixels.size()));
    Put32(b, 10, uint32_t(nOffset));
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(nWidth));
    Put32(b, 22, uint32_t(nHeight));
    Put16(b, 26, 1);
    Put16(b, 28, nBits);
    Put32(b, 30, nCompression);
    Put32(b, 46, uint32_t(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i)
    {
        b[54 + 4 * i] = uint8_t(palette[i]);
        b[55 + 4 * i] = uint8_t(palette[i] >> 8);
        b[56 + 4 * i] = uint8_t(palette[i] >> 16);
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

uint32_t PixelOf(cairo_surface_t* pSurface, int x, int y)
{
    return Test_Pixel(pSurface, x, y);
}

} // namespace

TEST(ImageFile, DecodesTheBmpForms)
{
    // 24 bits, bottom-up: the first row in the file is the bottom one. Rows pad to 4 bytes.
    {
        const std::vector<uint8_t> pixels = {0, 0, 255, 0, 255, 0, 0, 0,    // bottom: red, green
                                             255, 0, 0, 255, 255, 255, 0, 0}; // top: blue, white
        const std::vector<uint8_t> bmp = Bmp(2, 2, 24, {}, pixels);
        cairo_surface_t* p = Report_DecodeBmp(bmp.data(), bmp.size());
        ASSERT_TRUE(p);
        EXPECT_EQ(PixelOf(p, 0, 1), 0xFF0000u);
        EXPECT_EQ(PixelOf(p, 1, 1), 0x00FF00u);
        EXPECT_EQ(PixelOf(p, 0, 0), 0x0000FFu);
        EXPECT_EQ(PixelOf(p, 1, 0), 0xFFFFFFu);
        cairo_surface_destroy(p);
    }
    // 8 bits with a palette, top-down.
    {
        const std::vector<uint8_t> pixels = {1, 0, 0, 0, 0, 1, 0, 0};
        const std::vector<uint8_t> bmp = Bmp(2, -2, 8, {0x123456, 0xABCDEF}, pixels);
        cairo_surface_t* p = Report_DecodeBmp(bmp.data(), bmp.size());
        ASSERT_TRUE(p);
        EXPECT_EQ(PixelOf(p, 0, 0), 0xABCDEFu);
        EXPECT_EQ(PixelOf(p, 1, 0), 0x123456u);
        EXPECT_EQ(PixelOf(p, 1, 1), 0xABCDEFu);
        cairo_surface_destroy(p);
    }
    // 1 bit: bits from the most significant one.
    {
        const std::vector<uint8_t> pixels = {0xA0, 0, 0, 0};
        const std::vector<uint8_t> bmp = Bmp(3, 1, 1, {0x000000, 0xFFFFFF}, pixels);
        cairo_surface_t* p = Report_DecodeBmp(bmp.data(), bmp.size());
        ASSERT_TRUE(p);
        EXPECT_EQ(PixelOf(p, 0, 0), 0xFFFFFFu);
        EXPECT_EQ(PixelOf(p, 1, 0), 0x000000u);
        EXPECT_EQ(PixelOf(p, 2, 0), 0xFFFFFFu);
        cairo_surface_destroy(p);
    }
    // 32 bits.
    {
        const std::vector<uint8_t> pixels = {0x10, 0x20, 0x30, 0xFF};
        const std::vector<uint8_t> bmp = Bmp(1, 1, 32, {}, pixels);
        cairo_surface_t* p = Report_DecodeBmp(bmp.data(), bmp.size());
        ASSERT_TRUE(p);
        EXPECT_EQ(PixelOf(p, 0, 0), 0x302010u);
        cairo_surface_destroy(p);
    }
}

TEST(ImageFile, RefusesWhatItCannotReadSafely)
{
    const std::vector<uint8_t> good = Bmp(2, 2, 24, {}, std::vector<uint8_t>(16, 0x80));
    ASSERT_TRUE(good.size() > 20);
    struct Case
    {
        const char* pszName;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
    cases.push_back({"run-length compressed", Bmp(2, 2, 8, {0, 0xFFFFFF}, std::vector<uint8_t>(8, 0), 1)});
    cases.push_back({"16 bits", Bmp(2, 2, 16, {}, std::vector<uint8_t>(8, 0))});
    cases.push_back({"zero width", Bmp(0, 2, 24, {}, std::vector<uint8_t>(16, 0))});
    cases.push_back({"huge", Bmp(100000, 100000, 24, {}, std::vector<uint8_t>(16, 0))});
    cases.push_back({"most negative height", Bmp(2, INT32_MIN, 24, {}, std::vector<uint8_t>(16, 0))});
    Case offset{"pixels past the end", good};
    Put32(offset.bytes, 10, 0xFFFFFFF0u);
    cases.push_back(offset);
    Case header{"header larger than the file", good};
    Put32(header.bytes, 14, 0x7FFFFFFFu);
    cases.push_back(header);
    Case palette{"palette past the end", Bmp(2, 2, 8, {}, std::vector<uint8_t>(8, 0))};
    Put32(palette.bytes, 46, 200);
    palette.bytes.resize(60);
    cases.push_back(palette);
    for (const Case& c : cases)
    {
        cairo_surface_t* p = Report_DecodeBmp(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(p, nullptr) << c.pszName;
        if (p)
            cairo_surface_destroy(p);
    }
    EXPECT_EQ(Report_DecodeBmp(nullptr, 100), nullptr);
}

TEST(ImageFile, BitmapsDrawFromBmpAndPngFiles)
{
    ASSERT_TRUE(Test_PinReportFonts());
    const std::string folder = Test_MakeTempDir("tarvo-report-images-XXXXXX");
    ASSERT_FALSE(folder.empty());
    {
        std::vector<uint8_t> pixels; // 4 x 4 green pixels: rows of 12 bytes need no padding
        for (int i = 0; i < 16; ++i)
            pixels.insert(pixels.end(), {0, 0xFF, 0});
        const std::vector<uint8_t> bmp = Bmp(4, 4, 24, {}, pixels);
        std::ofstream(folder + "/logo.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), bmp.size());
        std::ofstream(folder + "/broken.png", std::ios::binary) << "\x89PNG\r\n\x1a\nnot really";
    }
    cairo_surface_t* pPng = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    cairo_t* cr = cairo_create(pPng);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(pPng, (folder + "/logo.png").c_str());
    cairo_surface_destroy(pPng);

    struct Case
    {
        const char* pszName;
        uint32_t nCentre;
    };
    for (const Case& c : {Case{"logo.bmp", 0x00FF00u}, Case{"logo.png", 0x0000FFu}, Case{"broken.png", 0x808080u}})
    {
        Test_CCanvas canvas(40, 40);
        CDeviceContext dc(canvas.m_pCairo, 96, 96);
        CCellBitmap bitmap{tstring(folder)};
        bitmap.SetName(tstring(c.pszName));
        bitmap.Draw(dc, REPORT_RECT{0, 0, 40, 40});
        EXPECT_EQ(Test_Pixel(canvas.m_pSurface, 10, 10), c.nCentre) << c.pszName;
    }
    std::filesystem::remove_all(folder);
}
