// Compressed data from anywhere: inflating must end cleanly, and what inflates must come back
// unchanged through our own deflate.
#include "core/Zip.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

struct Input
{
    const uint8_t* data;
    size_t size;
    size_t pos;
};

CORE_RESULT Read(void* ctx, uint8_t* buf, uint32_t cap, uint32_t* count, bool* end)
{
    Input* in = static_cast<Input*>(ctx);
    size_t n = in->size - in->pos;
    if (n > cap)
        n = cap;
    if (n > 977) // odd pieces, so that stream boundaries fall anywhere
        n = 977;
    for (size_t i = 0; i < n; ++i)
        buf[i] = in->data[in->pos + i];
    in->pos += n;
    *count = static_cast<uint32_t>(n);
    *end = in->pos == in->size;
    return CORE_RESULT_OK;
}

CORE_RESULT Write(void* ctx, const uint8_t* data, uint32_t len, bool)
{
    auto* out = static_cast<std::vector<uint8_t>*>(ctx);
    if (out->size() + len > (64u << 20))
        return CORE_RESULT_BUFFER_TOO_SMALL; // a bomb: stop feeding it
    out->insert(out->end(), data, data + len);
    return CORE_RESULT_OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint8_t kNothing = 0;
    Input in{size ? data : &kNothing, size, 0};
    std::vector<uint8_t> plain;
    if (Core_Inflate(Read, &in, Write, &plain) != CORE_RESULT_OK)
        return 0;
    for (bool gzip : {false, true})
    {
        Input again{plain.empty() ? &kNothing : plain.data(), plain.size(), 0};
        std::vector<uint8_t> packed;
        if (Core_Deflate(Read, &again, Write, &packed, gzip) != CORE_RESULT_OK)
            abort();
        Input back{packed.data(), packed.size(), 0};
        std::vector<uint8_t> check;
        if (Core_Inflate(Read, &back, Write, &check) != CORE_RESULT_OK || check != plain)
            abort();
    }
    return 0;
}
