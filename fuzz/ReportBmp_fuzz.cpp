// Arbitrary bytes as a report bitmap file (the corpus holds BMPs): the picture reader either
// refuses them or returns a picture of the size the header gives; it never reads outside the
// input.
#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "report/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024 * 1024)
        return 0;
    cairo_surface_t* pSurface = Report_DecodeImage(data, size);
    if (pSurface != nullptr)
        cairo_surface_destroy(pSurface);
    return 0;
}
