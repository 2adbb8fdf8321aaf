/*
 * Encodes bytes as Base64 without '=' padding and as upper-case hexadecimal, into buffers or from
 * one stream to another, and decodes Base64 from buffers and both forms from streams. EncodeGroup
 * and DecodeGroup turn a group of three bytes into four characters and back, with a short last
 * group giving fewer units. The buffer functions call them group by group. CodeStream feeds them
 * whole groups gathered from stream reads, so a buffer and a stream give the same output.
 */
#include "core/Encoding.h"

#include <algorithm>
#include <cstring>

#include "core/StrFunc.h"
#include "platform/HexDigit.h"

// The alphabet and its reverse map are built at compile time (constinit), so they are ready before
// any dynamic initialization runs.
constinit const Core_CBase64Table g_Core_Base64Table;

namespace
{

// Encodes one group of up to three bytes (r = bytes available, at least 1); returns the
// characters written (4, 3 or 2).
size_t EncodeGroup(const uint8_t* in, size_t r, char* out)
{
    const char* t = g_Core_Base64Table.alphabet;
    uint8_t b0 = in[0];
    uint8_t b1 = r > 1 ? in[1] : 0;
    uint8_t b2 = r > 2 ? in[2] : 0;
    // Six bits at a time, high bits first: the bytes 0x4D 0x61 0x6E give the indices 19, 22, 5 and
    // 46, and DecodeGroup turns these indices back into the same bytes.
    out[0] = t[b0 >> 2];
    out[1] = t[((b0 & 3) << 4) | (b1 >> 4)];
    // One byte takes two characters (12 bits) and two bytes take three; nothing pads the group.
    if (r == 1)
        return 2;
    out[2] = t[((b1 & 0x0F) << 2) | (b2 >> 6)];
    if (r == 2)
        return 3;
    out[3] = t[b2 & 0x3F];
    return 4;
}

// Decodes one group of up to four characters (r = characters available, at least 1);
// returns the bytes written (3, 2, 1 or 0).
size_t DecodeGroup(const char* in, size_t r, uint8_t* out)
{
    const uint8_t* R = g_Core_Base64Table.reverse;
    uint8_t c0 = R[static_cast<uint8_t>(in[0])];
    uint8_t c1 = r > 1 ? R[static_cast<uint8_t>(in[1])] : 0;
    uint8_t c2 = r > 2 ? R[static_cast<uint8_t>(in[2])] : 0;
    uint8_t c3 = r > 3 ? R[static_cast<uint8_t>(in[3])] : 0;
    // A lone last character holds only six bits, less than a byte, so it gives nothing;
    // Core_Base64DecodedLength counts it as 0 too.
    if (r < 2)
        return 0;
    out[0] = static_cast<uint8_t>((c0 << 2) | (c1 >> 4));
    if (r == 2)
        return 1;
    out[1] = static_cast<uint8_t>((c1 << 4) | (c2 >> 2));
    if (r == 3)
        return 2;
    out[2] = static_cast<uint8_t>((c2 << 6) | c3);
    return 3;
}

// Runs a Base64 group codec (kIn units in, at most kOut out) over a stream. Short reads are gathered
// so that only the last group of the source can be short; code(in, r, out) returns the units written.
template <size_t kIn, size_t kOut, class Code>
CORE_RESULT CodeStream(Core_CStream& source, Core_CStream& target, Code code)
{
    uint8_t in[256 * kIn];
    uint8_t out[256 * kOut];
    uint32_t held = 0;
    bool end = false;
    while (!end)
    {
        uint32_t count = 0;
        CORE_RESULT result = source.Read(in + held, sizeof in - held, count, end);
        // END_REACHED ends the loop, and the count that came with it is not added.
        if (result == CORE_RESULT_END_REACHED)
            break;
        if (result != CORE_RESULT_OK)
            return result;
        held += count;
        // Only whole groups are coded now. With held = 10 and kIn = 3, nine units are coded and
        // one moves to the front for the next read.
        uint32_t whole = held - held % kIn;
        size_t written = 0;
        for (uint32_t k = 0; k < whole; k += kIn)
            written += code(in + k, kIn, out + written);
        if (written > 0)
        {
            result = target.Write(out, static_cast<uint32_t>(written));
            if (result != CORE_RESULT_OK)
                return result;
        }
        std::memmove(in, in + whole, held - whole);
        held -= whole;
    }
    // The short group is coded only after the end, so only the source's last group can be short,
    // as with the buffer functions.
    if (held > 0)
    {
        size_t written = code(in, held, out);
        if (written > 0)
            return target.Write(out, static_cast<uint32_t>(written));
    }
    return CORE_RESULT_OK;
}

const char kHexDigits[] = "0123456789ABCDEF";

template <class C>
CORE_RESULT HexEncode(const uint8_t* data, size_t count, C* output, size_t size, size_t* length,
                      const C* separator)
{
    if (output == nullptr || size == 0 || (data == nullptr && count > 0))
        return CORE_RESULT_INVALID_ARG;
    size_t sepLength = Core_StrLen(separator);
    size_t pos = 0;
    auto put = [&](C c) { output[pos++] = c; };
    auto high = [](uint8_t b) { return static_cast<C>(kHexDigits[b >> 4]); };
    auto low = [](uint8_t b) { return static_cast<C>(kHexDigits[b & 0x0F]); };
    // Each byte followed by a separator takes 2 + separator length units, and one unit is kept for
    // the NUL. With three bytes, ":" and size 8, two bytes fit: "AB:CD:".
    size_t n = std::min(count, (size - 1) / (sepLength + 2));
    for (size_t k = 0; k < n; ++k)
    {
        put(high(data[k]));
        put(low(data[k]));
        if (k + 1 < count)
            for (size_t s = 0; s < sepLength; ++s)
                put(separator[s]);
    }
    // The last byte needs no separator, so it may fit where the formula stopped. Three bytes with
    // ":" write "AB:CD:EF" and succeed at size 9, but write "AB:CD:E" and fail at size 8. Without
    // a separator the second digit is never tried, so a cut output can end in half a byte.
    if (n < count)
    {
        // As much of the next byte as still leaves room for the NUL.
        bool complete = false;
        if (pos < size - 1)
        {
            put(high(data[n]));
            if (sepLength > 0 && pos < size - 1)
            {
                put(low(data[n]));
                complete = n + 1 == count;
            }
        }
        if (!complete)
        {
            output[pos] = 0;
            // On failure *length is the size that would be needed, NUL included: 3 bytes with ":"
            // give 2 + 6 + 1 = 9.
            if (length != nullptr)
                *length = sepLength * (count - 1) + 2 * count + 1;
            return CORE_RESULT_BUFFER_TOO_SMALL;
        }
    }
    output[pos] = 0;
    // On success *length counts the units written, without the NUL.
    if (length != nullptr)
        *length = pos;
    return CORE_RESULT_OK;
}

} // namespace

size_t Core_Base64EncodedLength(size_t n)
{
    // Each full group gives four characters and a rest of r bytes gives r + 1: 5 bytes give 4 + 3
    // = 7.
    return 4 * (n / 3) + (n % 3 == 0 ? 0 : n % 3 + 1);
}

size_t Core_Base64DecodedLength(size_t n)
{
    // The inverse of Core_Base64EncodedLength: 7 characters give 3 + 2 = 5 bytes.
    return 3 * (n / 4) + (n % 4 == 0 ? 0 : n % 4 - 1);
}

CORE_RESULT Core_Base64Encode(const uint8_t* data, size_t count, char* output, size_t& length)
{
    // A null output is accepted only with length 0.
    if ((data == nullptr && count > 0) || (output == nullptr && length > 0))
        return CORE_RESULT_INVALID_ARG;
    size_t needed = Core_Base64EncodedLength(count);
    // When the buffer is too small, length is left unchanged; Core_Base64EncodedLength gives the
    // size needed.
    if (length < needed)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    size_t out = 0;
    for (size_t in = 0; in < count; in += 3)
        out += EncodeGroup(data + in, count - in, output + out);
    // No terminator is written; length becomes the number of characters written.
    length = needed;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_Base64Decode(const char* text, size_t count, uint8_t* output, size_t& length)
{
    if ((text == nullptr && count > 0) || (output == nullptr && length > 0))
        return CORE_RESULT_INVALID_ARG;
    size_t needed = Core_Base64DecodedLength(count);
    if (length < needed)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    size_t out = 0;
    for (size_t in = 0; in < count; in += 4)
        out += DecodeGroup(text + in, count - in, output + out);
    length = needed;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_Base64EncodeStream(Core_CStream& source, Core_CStream& target)
{
    return CodeStream<3, 4>(source, target, [](const uint8_t* in, size_t r, uint8_t* out) {
        return EncodeGroup(in, r, reinterpret_cast<char*>(out));
    });
}

CORE_RESULT Core_Base64DecodeStream(Core_CStream& source, Core_CStream& target)
{
    return CodeStream<4, 3>(source, target, [](const uint8_t* in, size_t r, uint8_t* out) {
        return DecodeGroup(reinterpret_cast<const char*>(in), r, out);
    });
}

CORE_RESULT Core_HexEncodeA(const uint8_t* data, size_t count, char* output, size_t size, size_t* length,
                            const char* separator)
{
    return HexEncode(data, count, output, size, length, separator);
}

CORE_RESULT Core_HexEncodeW(const uint8_t* data, size_t count, char16_t* output, size_t size, size_t* length,
                            const char16_t* separator)
{
    return HexEncode(data, count, output, size, length, separator);
}

CORE_RESULT Core_HexEncodeStream(Core_CStream& source, Core_CStream& target)
{
    uint8_t bytes[512];
    uint8_t text[1024];
    bool end = false;
    while (!end)
    {
        uint32_t count = 0;
        CORE_RESULT result = source.Read(bytes, sizeof bytes, count, end);
        if (result == CORE_RESULT_END_REACHED)
            break;
        if (result != CORE_RESULT_OK)
            return result;
        for (uint32_t k = 0; k < count; ++k)
        {
            text[2 * k] = static_cast<uint8_t>(kHexDigits[bytes[k] >> 4]);
            text[2 * k + 1] = static_cast<uint8_t>(kHexDigits[bytes[k] & 0x0F]);
        }
        if (count > 0)
        {
            result = target.Write(text, 2 * count);
            if (result != CORE_RESULT_OK)
                return result;
        }
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Core_HexDecodeStream(Core_CStream& source, Core_CStream& target)
{
    uint8_t text[1024];
    uint8_t bytes[512];
    uint32_t carried = 0;
    bool end = false;
    while (!end)
    {
        uint32_t count = 0;
        CORE_RESULT result = source.Read(text + carried, sizeof text - carried, count, end);
        if (result == CORE_RESULT_END_REACHED)
            break;
        if (result != CORE_RESULT_OK)
            return result;
        uint32_t total = carried + count;
        uint32_t out = 0;
        CORE_RESULT verdict = CORE_RESULT_OK;
        // Only complete pairs are decoded. With total = 5, two bytes come out and text[4] is
        // carried to text[0] for the next read.
        for (uint32_t k = 0; k + 1 < total; k += 2)
        {
            int hi = Platform_HexDigit(text[k]);
            int lo = Platform_HexDigit(text[k + 1]);
            // A negative from Platform_HexDigit marks a unit that is not a hexadecimal digit and
            // stops decoding.
            if (hi < 0 || lo < 0)
            {
                verdict = CORE_RESULT_FAILED;
                break;
            }
            bytes[out++] = static_cast<uint8_t>((hi << 4) | lo);
        }
        // The bytes before a bad pair are still delivered.
        if (out > 0)
        {
            result = target.Write(bytes, out);
            if (result != CORE_RESULT_OK)
                return result;
        }
        if (verdict != CORE_RESULT_OK)
            return verdict;
        carried = total % 2;
        if (carried != 0)
            text[0] = text[total - 1];
    }
    // An odd number of digits in the whole source fails, after all complete bytes have been
    // written.
    return carried != 0 ? CORE_RESULT_FAILED : CORE_RESULT_OK;
}
