#pragma once
// The page setup of a report ("pagesetup"): orientation, paper size in portrait (tenths of mm),
// margins (tenths of mm) and the printer options that are stored and saved. The geometry is
// computed in 64 bits and clamped: paper sides to [REPORT_MIN_PAPER, REPORT_MAX_PAPER] tenths
// of mm, margins to [0, REPORT_MAX_PAPER], and every device extent to REPORT_MAX_DEVICE_EXTENT,
// so no document can ask for a page the size of a field.

#include <cstdint>

#include "report/DeviceContext.h"
#include "xml/GenericItem.h"

struct tagREPORT_DEVMODE;

inline constexpr int32_t REPORT_DEFAULT_PAPER_LENGTH = 2970; // A4
inline constexpr int32_t REPORT_DEFAULT_PAPER_WIDTH = 2100;
inline constexpr int32_t REPORT_DEFAULT_MARGIN = 10;
inline constexpr int32_t REPORT_MIN_PAPER = 100;   // 1 cm
inline constexpr int32_t REPORT_MAX_PAPER = 10000; // 1 m
// The print quality of a report that names none: the printer's default.
inline constexpr int32_t REPORT_DEFAULT_PRINT_QUALITY = -1;

class XML_CTagAttributes;

// The attribute pszName read into n as a positive number: nDefault when it is present but no
// positive number (a 0 would become the smallest size, not what the writer meant); n is left
// as it is when the attribute is absent.
void Report_ReadPositive(const XML_CTagAttributes& attributes, const char16_t* pszName, int32_t nDefault, int32_t& n);

class Report_CPageSetup : public XML_CGenericItem
{
public:
    Report_CPageSetup() = default;
    Report_CPageSetup(const Report_CPageSetup&) = default;
    Report_CPageSetup& operator=(const Report_CPageSetup&) = default;

    // Numbers that do not parse become 0 (as the devices' own reader does), except a paper
    // side that is no positive number, which becomes A4's; flags are true unless they begin
    // with '0'. "scale" sets both scales.
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    // (0, 0) to the paper's size in the context's units (layout units on every drawing context),
    // width and length swapped in landscape.
    REPORT_RECT GetPaperRect(const CDeviceContext& dc) const;
    // The same at a resolution (pixels to the inch), as a picture of the page is made: the page
    // bitmap of the preview, the pictures of tarvo-report.
    REPORT_RECT GetPaperPixels(int nDpiX, int nDpiY) const;
    // The paper's width and height in points, as a PDF page is made (not rounded).
    void GetPaperPoints(double& dWidth, double& dHeight) const;
    // The paper rectangle less the margins; the left and right margins only when their sum is
    // less than the paper width, the top and bottom ones only when less than the length
    // (portrait values, also in landscape).
    REPORT_RECT GetPrintableRect(const CDeviceContext& dc) const;

    // Printer settings of a job (report/PrintJob.h): orientation, paper sides as used, scale
    // and print quality, with their field bits added (the quality's only when the report sets
    // one: REPORT_DEFAULT_PRINT_QUALITY leaves it to the printer); other fields stay.
    void FillDevMode(tagREPORT_DEVMODE& devMode) const;

    // The paper sides as used: clamped to [REPORT_MIN_PAPER, REPORT_MAX_PAPER].
    int32_t GetUsedPaperLength() const;
    int32_t GetUsedPaperWidth() const;

    // Every member equal.
    bool operator==(const Report_CPageSetup& other) const;

    bool m_bLandscape = false;
    bool m_bFit = false;
    int32_t m_nFitPagesV = 1;
    int32_t m_nFitPagesH = 1;
    int32_t m_nScaleH = 100; // percent; both scales come from the one attribute "scale"
    int32_t m_nScaleV = 100;
    int32_t m_nPaperLength = REPORT_DEFAULT_PAPER_LENGTH;
    int32_t m_nPaperWidth = REPORT_DEFAULT_PAPER_WIDTH;
    int32_t m_nPrintQuality = REPORT_DEFAULT_PRINT_QUALITY;
    int32_t m_nMarginTop = REPORT_DEFAULT_MARGIN;
    int32_t m_nMarginLeft = REPORT_DEFAULT_MARGIN;
    int32_t m_nMarginRight = REPORT_DEFAULT_MARGIN;
    int32_t m_nMarginBottom = REPORT_DEFAULT_MARGIN;
    bool m_bGridLines = false;
    bool m_bColor = false;
};
