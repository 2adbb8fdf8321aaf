// Report pictures: every format a report folder may hold (PNG, JPEG, GIF, TIFF and the BMP forms,
// run-length compressed and 16-bit ones too) drawn at their rectangles, and files that must be
// refused rather than read past their end or decoded at an absurd size. The fixtures in
// tests/report/fixtures/pictures were made with ImageMagick from one 16 x 16 picture: red top
// left, green top right, blue bottom left, yellow bottom right.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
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
        cairo_surface_t* p = Report_DecodeImage(bmp.data(), bmp.size());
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
        cairo_surface_t* p = Report_DecodeImage(bmp.data(), bmp.size());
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
        cairo_surface_t* p = Report_DecodeImage(bmp.data(), bmp.size());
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
        cairo_surface_t* p = Report_DecodeImage(bmp.data(), bmp.size());
        ASSERT_TRUE(p);
        EXPECT_EQ(PixelOf(p, 0, 0), 0x302010u);
        cairo_surface_destroy(p);
    }
    // 16 bits without bit fields: five bits each of red, green and blue (0x7C00 is pure red).
    {
        const std::vector<uint8_t> pixels = {0x00, 0x7C, 0x1F, 0x00}; // red, blue
        const std::vector<uint8_t> bmp = Bmp(2, 1, 16, {}, pixels);
        cairo_surface_t* p = Report_DecodeImage(bmp.data(), bmp.size());
        ASSERT_TRUE(p);
        EXPECT_EQ(PixelOf(p, 0, 0), 0xFF0000u);
        EXPECT_EQ(PixelOf(p, 1, 0), 0x0000FFu);
        cairo_surface_destroy(p);
    }
    // Run-length compressed, 8 bits: a run of three of colour 1, an absolute run of 0, 1, 0 (padded
    // to a word), end of line; then a run of six of colour 0, end of picture.
    {
        const std::vector<uint8_t> pixels = {3, 1, 0, 3, 0, 1, 0, 0, 0, 0, 6, 0, 0, 1};
        const std::vector<uint8_t> bmp = Bmp(6, 2, 8, {0x102030, 0xA0B0C0}, pixels, 1);
        cairo_surface_t* p = Report_DecodeImage(bmp.data(), bmp.size());
        ASSERT_TRUE(p);
        const uint32_t anBottom[6] = {0xA0B0C0, 0xA0B0C0, 0xA0B0C0, 0x102030, 0xA0B0C0, 0x102030};
        for (int x = 0; x < 6; ++x)
        {
            EXPECT_EQ(PixelOf(p, x, 1), anBottom[x]) << x;
            EXPECT_EQ(PixelOf(p, x, 0), 0x102030u) << x;
        }
        cairo_surface_destroy(p);
    }
    // Run-length compressed, 4 bits: a run of four alternating 1 and 2, end of picture.
    {
        const std::vector<uint8_t> pixels = {4, 0x12, 0, 1};
        const std::vector<uint8_t> bmp = Bmp(4, 1, 4, {0x000000, 0xFF0000, 0x00FF00}, pixels, 2);
        cairo_surface_t* p = Report_DecodeImage(bmp.data(), bmp.size());
        ASSERT_TRUE(p);
        EXPECT_EQ(PixelOf(p, 0, 0), 0xFF0000u);
        EXPECT_EQ(PixelOf(p, 1, 0), 0x00FF00u);
        EXPECT_EQ(PixelOf(p, 2, 0), 0xFF0000u);
        EXPECT_EQ(PixelOf(p, 3, 0), 0x00FF00u);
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
    // Cut short in the pixels or the palette: the decoder may give what it read, at the size the
    // header gives, but never more.
    for (const Case& c : {Case{"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)},
                          Case{"palette past the end", [] {
                                   std::vector<uint8_t> b = Bmp(2, 2, 8, {}, std::vector<uint8_t>(8, 0));
                                   Put32(b, 46, 200);
                                   b.resize(60);
                                   return b;
                               }()}})
    {
        cairo_surface_t* p = Report_DecodeImage(c.bytes.data(), c.bytes.size());
        if (p)
        {
            EXPECT_EQ(cairo_image_surface_get_width(p), 2) << c.pszName;
            EXPECT_EQ(cairo_image_surface_get_height(p), 2) << c.pszName;
            cairo_surface_destroy(p);
        }
    }
    std::vector<Case> cases;
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
    cases.push_back({"not a picture", std::vector<uint8_t>{'<', 'r', 'e', 'p', 'o', 'r', 't', '>'}});
    cases.push_back({"a format no report folder holds", std::vector<uint8_t>{'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0, 0, 0}});
    cases.push_back({"a PNG signature and nothing else", std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}});
    cases.push_back({"a JPEG start and nothing else", std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 16}});
    cases.push_back({"zero width", Bmp(0, 2, 24, {}, std::vector<uint8_t>(16, 0))});
    cases.push_back({"huge", Bmp(100000, 100000, 24, {}, std::vector<uint8_t>(16, 0))});
    cases.push_back({"most negative height", Bmp(2, INT32_MIN, 24, {}, std::vector<uint8_t>(16, 0))});
    Case offset{"pixels past the end", good};
    Put32(offset.bytes, 10, 0xFFFFFFF0u);
    cases.push_back(offset);
    Case header{"header larger than the file", good};
    Put32(header.bytes, 14, 0x7FFFFFFFu);
    cases.push_back(header);
    for (const Case& c : cases)
    {
        cairo_surface_t* p = Report_DecodeImage(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(p, nullptr) << c.pszName;
        if (p)
            cairo_surface_destroy(p);
    }
    EXPECT_EQ(Report_DecodeImage(nullptr, 100), nullptr);
}

TEST(ImageFile, BitmapsDrawFromBmpAndPngFilesMadeHere)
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

TEST(ImageFile, EveryFormatOfAReportFolderDrawsAtItsRectangle)
{
    ASSERT_TRUE(Test_PinReportFonts());
    const std::string folder = Test_ReportSourceDir() + "/tests/report/fixtures/pictures";
    struct Case
    {
        const char* pszName;
        int nTolerance; // per channel: JPEG is lossy
    } const cases[] = {
        {"quad.jpg", 40},     {"quad.gif", 0},      {"quad.tif", 0},
        {"quad-rle8.bmp", 0}, {"quad-565.bmp", 0}, {"quad-555.bmp", 0},
    };
    struct Probe
    {
        int x, y;
        uint32_t nColor;
    } const probes[] = {
        {20, 20, 0xFF0000}, {40, 20, 0x00FF00}, {20, 40, 0x0000FF}, {40, 40, 0xFFFF00}, // quadrants
        {5, 5, 0xFFFFFF},   {55, 55, 0xFFFFFF},                                         // outside
    };
    for (const Case& c : cases)
    {
        Test_CCanvas canvas(60, 60);
        CDeviceContext dc(canvas.m_pCairo, 96, 96);
        CCellBitmap bitmap{tstring(folder)};
        bitmap.SetName(tstring(c.pszName));
        bitmap.Draw(dc, REPORT_RECT{10, 10, 50, 50});
        for (const Probe& probe : probes)
        {
            const uint32_t nActual = Test_Pixel(canvas.m_pSurface, probe.x, probe.y);
            for (int nShift : {0, 8, 16})
            {
                const int nGot = int((nActual >> nShift) & 0xFF);
                const int nWant = int((probe.nColor >> nShift) & 0xFF);
                EXPECT_LE(std::abs(nGot - nWant), c.nTolerance)
                    << c.pszName << " at " << probe.x << "," << probe.y << ": " << std::hex << nActual;
            }
        }
    }
}

TEST(ImageFile, TransparencyShowsThePaper)
{
    // A PNG whose left half is transparent: the paper shows through, premultiplied correctly.
    const std::string folder = Test_MakeTempDir("tarvo-report-alpha-XXXXXX");
    ASSERT_FALSE(folder.empty());
    cairo_surface_t* pPng = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cr = cairo_create(pPng);
    cairo_rectangle(cr, 2, 0, 2, 4);
    cairo_set_source_rgba(cr, 0, 0, 1, 0.5);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(pPng, (folder + "/half.png").c_str());
    cairo_surface_destroy(pPng);
    Test_CCanvas canvas(40, 40);
    CDeviceContext dc(canvas.m_pCairo, 96, 96);
    EXPECT_TRUE(dc.DrawImageFile(tstring(folder + "/half.png"), REPORT_RECT{0, 0, 40, 40}));
    EXPECT_EQ(Test_Pixel(canvas.m_pSurface, 5, 20), 0xFFFFFFu);
    // Between the centres of the two blue columns, away from the picture's edge.
    const uint32_t nBlend = Test_Pixel(canvas.m_pSurface, 30, 20);
    EXPECT_NEAR(int(nBlend >> 16), 0x7F, 2);
    EXPECT_NEAR(int(nBlend & 0xFF), 0xFF, 2);
    std::filesystem::remove_all(folder);
}

TEST(ImageFile, RefusesAbsurdSizesBeforeDecodingThem)
{
    // Headers that claim more pixels than a report picture may have: refused when the size is
    // known, before a buffer for them is made. Each has only a few bytes of pixels.
    std::vector<std::vector<uint8_t>> cases;
    cases.push_back(Bmp(REPORT_MAX_IMAGE_SIDE + 1, 1, 24, {}, std::vector<uint8_t>(64, 0)));
    cases.push_back(Bmp(1, -(REPORT_MAX_IMAGE_SIDE + 1), 24, {}, std::vector<uint8_t>(64, 0)));
    cases.push_back(Bmp(60000, 60000, 8, {0, 0xFFFFFF}, {0, 1}, 1));
    // A GIF screen of 65535 x 65535 with one 1 x 1 image in it.
    cases.push_back({'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                     ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'});
    for (size_t i = 0; i < cases.size(); ++i)
    {
        cairo_surface_t* p = Report_DecodeImage(cases[i].data(), cases[i].size());
        EXPECT_EQ(p, nullptr) << i;
        if (p)
            cairo_surface_destroy(p);
    }
}
