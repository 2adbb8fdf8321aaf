// Report pictures: every format a report folder may hold (PNG, JPEG, GIF, TIFF and the BMP forms,
// run-length compressed and 16-bit ones too) drawn at their rectangles, and files that must be
// refused rather than read past their end or decoded at an absurd size. The fixtures in
// tests/report/fixtures/pictures were made with ImageMagick from one 16 x 16 picture: red top
// left, green top right, blue bottom left, yellow bottom right (quad-interlaced.png and
// quad-progressive.jpg with "-strip -interlace PNG" and "-strip -interlace JPEG" from quad.gif).
// Pictures are drawn on contexts of 254 dpi, where a layout unit is a pixel.
#include <gtest/gtest.h>

#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

void AppendBigEndian32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void AppendPngChunk(std::vector<uint8_t>& png, const char* pszType, const std::vector<uint8_t>& data)
{
    AppendBigEndian32(png, uint32_t(data.size()));
    const size_t nTypeAt = png.size();
    png.insert(png.end(), pszType, pszType + 4);
    png.insert(png.end(), data.begin(), data.end());
    AppendBigEndian32(png, uint32_t(crc32(0, png.data() + nTypeAt, uInt(png.size() - nTypeAt))));
}

// A black PNG of one bit a pixel: an 8192 x 8192 one is about 8 KB, its rows all alike.
std::vector<uint8_t> BlackPng(uint32_t nWidth, uint32_t nHeight)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    AppendBigEndian32(header, nWidth);
    AppendBigEndian32(header, nHeight);
    header.insert(header.end(), {1, 0, 0, 0, 0}); // 1 bit, grey, deflate, no filter, not interlaced
    AppendPngChunk(png, "IHDR", header);
    const std::vector<uint8_t> rows(size_t(nHeight) * (1 + (nWidth + 7) / 8), 0); // filter 0, black
    uLongf nPacked = compressBound(uLong(rows.size()));
    std::vector<uint8_t> packed(nPacked);
    EXPECT_EQ(compress2(packed.data(), &nPacked, rows.data(), uLong(rows.size()), Z_BEST_SPEED), Z_OK);
    packed.resize(nPacked);
    AppendPngChunk(png, "IDAT", packed);
    AppendPngChunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Where the bytes first hold the sequence at or after nFrom; the end when they do not.
size_t Find(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& sequence, size_t nFrom = 0)
{
    return size_t(std::search(bytes.begin() + std::ptrdiff_t(nFrom), bytes.end(), sequence.begin(), sequence.end()) -
                  bytes.begin());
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

    // A picture's middle, or the grey of a missing picture's box away from its name.
    struct Case
    {
        const char* pszName;
        int nX;
        int nY;
        uint32_t nColour;
    };
    for (const Case& c : {Case{"logo.bmp", 50, 50, 0x00FF00u}, Case{"logo.png", 50, 50, 0x0000FFu},
                          Case{"broken.png", 10, 10, 0x808080u}})
    {
        Test_CCanvas canvas(100, 100);
        CDeviceContext dc(canvas.m_pCairo, 254, 254);
        CCellBitmap bitmap{tstring(folder)};
        bitmap.SetName(tstring(c.pszName));
        bitmap.Draw(dc, REPORT_RECT{0, 0, 100, 100});
        EXPECT_EQ(Test_Pixel(canvas.m_pSurface, c.nX, c.nY), c.nColour) << c.pszName;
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
        CDeviceContext dc(canvas.m_pCairo, 254, 254);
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
    CDeviceContext dc(canvas.m_pCairo, 254, 254);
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

TEST(ImageFile, RefusesMoreThanTheAreaBoundBeforeDecoding)
{
    // Each side within REPORT_MAX_IMAGE_SIDE, the whole above REPORT_MAX_IMAGE_PIXELS: refused at
    // the header, and the decoder never makes the pixel buffer (hundreds of MB for a few KB).
    ASSERT_TRUE(Test_PinReportFonts());
    struct Case
    {
        uint32_t nWidth, nHeight;
        bool bDecoded;
    } const cases[] = {
        {8192, 8192, false},
        {4097, 4096, false}, // just above 16 megapixels
        {8192, 16, true},    // a side as long as a picture may have
        {16, 16, true},
    };
    const std::string folder = Test_MakeTempDir("tarvo-report-area-XXXXXX");
    ASSERT_FALSE(folder.empty());
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> png = BlackPng(c.nWidth, c.nHeight);
        EXPECT_LT(png.size(), 64u * 1024);
        const uint64_t nBefore = Report_GetImageDecodeCount();
        cairo_surface_t* p = Report_DecodeImage(png.data(), png.size());
        EXPECT_EQ(p != nullptr, c.bDecoded) << c.nWidth << " x " << c.nHeight;
        EXPECT_EQ(Report_GetImageDecodeCount() - nBefore, c.bDecoded ? 1u : 0u)
            << c.nWidth << " x " << c.nHeight;
        if (p)
            cairo_surface_destroy(p);
        // A refused picture is drawn as the missing one, not as a black square.
        WriteBytes(folder + "/picture.png", png);
        Test_CCanvas canvas(60, 60);
        CDeviceContext dc(canvas.m_pCairo, 254, 254);
        CCellBitmap bitmap{tstring(folder)};
        bitmap.SetName(u"picture.png");
        bitmap.Draw(dc, REPORT_RECT{10, 10, 50, 50});
        EXPECT_EQ(Test_Pixel(canvas.m_pSurface, 14, 14), c.bDecoded ? 0x000000u : 0x808080u)
            << c.nWidth << " x " << c.nHeight;
    }
    std::filesystem::remove_all(folder);
}

TEST(ImageFile, APngOrJpegCutShortDrawsAsMissing)
{
    // The decoders take such a file without an error, its first rows over a black or grey band:
    // wherever it is cut, the box of a missing picture is drawn instead. A whole file draws,
    // interlaced or progressive, and with bytes after its end mark too.
    ASSERT_TRUE(Test_PinReportFonts());
    const std::string fixtures = Test_ReportSourceDir() + "/tests/report/fixtures/pictures/";
    std::vector<uint8_t> png;
    {
        cairo_surface_t* pPicture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 16, 16);
        cairo_t* cr = cairo_create(pPicture);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, 0, 8, 16, 8);
        cairo_fill(cr);
        cairo_destroy(cr);
        ASSERT_EQ(cairo_surface_write_to_png_stream(
                      pPicture,
                      [](void* pClosure, const unsigned char* pData, unsigned int nLength) {
                          auto* pBytes = static_cast<std::vector<uint8_t>*>(pClosure);
                          pBytes->insert(pBytes->end(), pData, pData + nLength);
                          return CAIRO_STATUS_SUCCESS;
                      },
                      &png),
                  CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(pPicture);
    }
    const std::vector<uint8_t> interlaced = ReadBytes(fixtures + "quad-interlaced.png");
    const std::vector<uint8_t> jpeg = ReadBytes(fixtures + "quad.jpg");
    const std::vector<uint8_t> progressive = ReadBytes(fixtures + "quad-progressive.jpg");
    ASSERT_GT(interlaced.size(), 100u);
    ASSERT_GT(jpeg.size(), 100u);
    ASSERT_GT(progressive.size(), 100u);
    const size_t nPngData = Find(png, {'I', 'D', 'A', 'T'}) + 4;
    const size_t nInterlacedData = Find(interlaced, {'I', 'D', 'A', 'T'}) + 4;
    const std::vector<uint8_t> startOfScan = {0xFF, 0xDA};
    const size_t nScan = Find(jpeg, startOfScan);
    const size_t nSecondScan = Find(progressive, startOfScan, Find(progressive, startOfScan) + 2);
    ASSERT_LT(nPngData, png.size());
    ASSERT_LT(nScan, jpeg.size());
    ASSERT_LT(nSecondScan, progressive.size());

    struct Case
    {
        const char* pszName;
        const std::vector<uint8_t>& whole;
        size_t nCut; // the bytes kept; the whole file when it is its size or more
        bool bDrawn;
    } const cases[] = {
        {"png", png, png.size(), true},
        {"png in its header", png, 20, false},
        {"png after its header", png, nPngData - 8, false},
        {"png in its pixel data", png, nPngData + 20, false},
        {"png before its end chunk", png, png.size() - 12, false},
        {"png one byte short", png, png.size() - 1, false},
        {"interlaced png", interlaced, interlaced.size(), true},
        {"interlaced png in its pixel data", interlaced, nInterlacedData + 20, false},
        {"jpeg", jpeg, jpeg.size(), true},
        {"jpeg in its tables", jpeg, nScan - 10, false},
        {"jpeg in its scan", jpeg, nScan + 16, false},
        {"jpeg before its end marker", jpeg, jpeg.size() - 2, false},
        {"jpeg one byte short", jpeg, jpeg.size() - 1, false},
        {"progressive jpeg", progressive, progressive.size(), true},
        {"progressive jpeg after its first scan", progressive, nSecondScan, false},
        {"progressive jpeg before its end marker", progressive, progressive.size() - 2, false},
    };
    const std::string folder = Test_MakeTempDir("tarvo-report-cut-XXXXXX");
    ASSERT_FALSE(folder.empty());
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes(c.whole.begin(),
                                         c.whole.begin() + std::ptrdiff_t(std::min(c.nCut, c.whole.size())));
        cairo_surface_t* p = Report_DecodeImage(bytes.data(), bytes.size());
        EXPECT_EQ(p != nullptr, c.bDrawn) << c.pszName;
        if (p)
            cairo_surface_destroy(p);
        // Drawn: red on top whatever the picture; cut: the grey box, above and below its name.
        WriteBytes(folder + "/cut", bytes);
        Test_CCanvas canvas(60, 60);
        CDeviceContext dc(canvas.m_pCairo, 254, 254);
        CCellBitmap bitmap{tstring(folder)};
        bitmap.SetName(u"cut");
        bitmap.Draw(dc, REPORT_RECT{10, 10, 50, 50});
        const uint32_t nTop = Test_Pixel(canvas.m_pSurface, 14, 14);
        if (c.bDrawn)
        {
            EXPECT_GT(nTop >> 16, 0xC0u) << c.pszName << ": " << std::hex << nTop;
            EXPECT_LT(nTop & 0xFFFF, 0x4040u) << c.pszName << ": " << std::hex << nTop;
        }
        else
        {
            EXPECT_EQ(nTop, 0x808080u) << c.pszName;
            EXPECT_EQ(Test_Pixel(canvas.m_pSurface, 14, 46), 0x808080u) << c.pszName;
        }
    }
    // Bytes after the end mark (some writers pad their files) change nothing.
    for (const std::vector<uint8_t>* pWhole : std::initializer_list<const std::vector<uint8_t>*>{&png, &jpeg, &progressive})
    {
        std::vector<uint8_t> padded = *pWhole;
        padded.insert(padded.end(), 64, 0);
        cairo_surface_t* p = Report_DecodeImage(padded.data(), padded.size());
        EXPECT_NE(p, nullptr);
        if (p)
            cairo_surface_destroy(p);
    }
    std::filesystem::remove_all(folder);
}
