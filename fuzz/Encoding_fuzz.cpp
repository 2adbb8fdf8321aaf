// Byte codecs, XML escaping and the stream writer on arbitrary input. The first byte picks
// the piece size used to feed the streams, so short reads and splits at every position
// get exercised; every invariant that fails aborts.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Encoding.h"
#include "core/Stream.h"
#include "core/StreamWriter.h"

namespace
{

// Aborting makes libFuzzer record the current input as a crash.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Hands out its bytes in pieces of a fixed size.
class PieceStream : public Core_CStream
{
public:
    PieceStream(const uint8_t* data, size_t size, uint32_t piece) : m_data(data), m_size(size), m_piece(piece)
    {
    }
    // The stream is read-only, so writes are refused.
    CORE_RESULT Write(const uint8_t*, uint32_t) override { return CORE_RESULT_NOT_SUPPORTED; }
    CORE_RESULT Flush() override { return CORE_RESULT_OK; }
    // Each call hands out min(capacity, piece, left) bytes. For example, piece 5, capacity 333 and
    // 12 bytes left give 5, 5, 2, then CORE_RESULT_END_REACHED with count 0. Because end stays
    // false, callers must stop on the result code.
    CORE_RESULT Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end) override
    {
        size_t left = m_size - m_pos;
        count = static_cast<uint32_t>(std::min<size_t>({size_t{capacity}, size_t{m_piece}, left}));
        end = false;
        if (count == 0)
            return CORE_RESULT_END_REACHED;
        std::memcpy(buffer, m_data + m_pos, count);
        m_pos += count;
        return CORE_RESULT_OK;
    }
    // Reports the full size whatever has already been read.
    CORE_RESULT GetSize(uint32_t& size) override
    {
        size = static_cast<uint32_t>(m_size);
        return CORE_RESULT_OK;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    uint32_t m_piece;
    // Bytes handed out so far; it never passes m_size because count is capped by left.
    size_t m_pos = 0;
};

// Rewinds, then collects every byte until the first read result other than CORE_RESULT_OK.
std::string Contents(Core_CMemStream& stream)
{
    std::string out;
    stream.Rewind();
    uint8_t buffer[333];
    uint32_t count = 0;
    bool end = false;
    while (stream.Read(buffer, sizeof buffer, count, end) == CORE_RESULT_OK)
        out.append(reinterpret_cast<char*>(buffer), count);
    return out;
}

// Checks lead and continuation bit patterns only, so overlong forms and surrogate code points
// pass. For example, 0xE2 0x82 0xAC: 0xE2 >> 4 is 14, so n is 3, and both following bytes match
// 10xxxxxx.
bool IsValidUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();)
    {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no piece byte to read, and inputs over 64 KiB are rejected.
    if (size == 0 || size > 65536)
        return 0;
    // Piece sizes run from 1 to 17; a first byte of 40 gives 40 % 17 + 1 = 7. The remaining bytes
    // are the payload.
    uint32_t piece = data[0] % 17 + 1;
    ++data;
    --size;

    // Base64: buffer round trip, and the stream forms agree with the buffer forms.
    std::string text(Core_Base64EncodedLength(size), '\0');
    size_t length = text.size();
    Check(Core_Base64Encode(data, size, text.data(), length) == CORE_RESULT_OK && length == text.size());
    // The vector is not shrunk to the decoded length, so the check below holds only if the
    // decoded-length bound is exact for this text.
    std::vector<uint8_t> back(Core_Base64DecodedLength(text.size()));
    length = back.size();
    Check(Core_Base64Decode(text.data(), text.size(), back.data(), length) == CORE_RESULT_OK);
    // When size is 0, the memcmp is skipped, since either pointer may then be null.
    Check(back.size() == size && (size == 0 || std::memcmp(back.data(), data, size) == 0));
    {
        PieceStream source(data, size, piece);
        Core_CMemStream target(64);
        Check(Core_Base64EncodeStream(source, target) == CORE_RESULT_OK);
        Check(Contents(target) == text);
        PieceStream encoded(data, size, piece); // arbitrary text decodes without complaint
        Core_CMemStream decoded(64);
        Check(Core_Base64DecodeStream(encoded, decoded) == CORE_RESULT_OK);
    }

    // Hex: stream round trip.
    {
        PieceStream source(data, size, piece);
        Core_CMemStream hex(64);
        Check(Core_HexEncodeStream(source, hex) == CORE_RESULT_OK);
        std::string digits = Contents(hex);
        // Each byte must become exactly two digits.
        Check(digits.size() == 2 * size);
        PieceStream again(reinterpret_cast<const uint8_t*>(digits.data()), digits.size(), piece);
        Core_CMemStream bytes(64);
        Check(Core_HexDecodeStream(again, bytes) == CORE_RESULT_OK);
        Check(Contents(bytes) == std::string(reinterpret_cast<const char*>(data), size));
    }

    // The input as UTF-16LE text: escaping gives valid UTF-8 free of raw markup, and the
    // writer gives the same bytes whether the text comes whole or in pieces.
    std::u16string wide(size / 2, u'\0');
    // Pairs the bytes little-endian into UTF-16 units and drops an odd last byte; bytes 0x41 0x00
    // become u'A'.
    for (size_t k = 0; k < wide.size(); ++k)
        wide[k] = static_cast<char16_t>(data[2 * k] | (data[2 * k + 1] << 8));
    // The escaping functions take terminated strings, so zeros become spaces. The wide text keeps
    // them for the writer, which takes explicit lengths.
    std::u16string zeroFree = wide;
    for (char16_t& c : zeroFree)
        if (c == 0)
            c = u' ';
    for (bool attribute : {false, true})
    {
        size_t needed = Core_XmlEscapedLengthW(zeroFree.c_str(), attribute);
        // The buffer offers one byte more than needed, and the call must still report exactly
        // needed.
        std::string escaped(needed + 1, '\0');
        Check(Core_XmlEscapeW(zeroFree.c_str(), escaped.data(), escaped.size(), &length, attribute) ==
              CORE_RESULT_OK);
        Check(length == needed);
        escaped.resize(length);
        Check(IsValidUtf8(escaped));
        for (char c : escaped)
        {
            // No raw markup character or carriage return may survive the escaping.
            Check(c != '<' && c != '>' && c != '"' && c != '\'' && c != '\r');
            // Other control characters must be escaped; attribute mode must escape tab and newline
            // as well.
            Check(static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n');
            if (attribute)
                Check(c != '\t' && c != '\n');
        }
        // A buffer of exactly needed bytes has no room for the terminator, so the call must refuse
        // it.
        if (needed > 0)
            Check(Core_XmlEscapeW(zeroFree.c_str(), escaped.data(), needed, nullptr, attribute) ==
                  CORE_RESULT_BUFFER_TOO_SMALL);
    }
    Core_CMemStream whole(128), pieces(128);
    {
        Core_CStreamWriter writer(whole, 256);
        Check(writer.WriteWide(wide.data(), wide.size()) == CORE_RESULT_OK);
    }
    {
        Core_CStreamWriter writer(pieces, 256);
        // Piece boundaries can split a surrogate pair across calls, so the writer must carry a
        // half pair over for the result to equal the whole-text output.
        for (size_t k = 0; k < wide.size(); k += piece)
            Check(writer.WriteWide(wide.data() + k, std::min<size_t>(piece, wide.size() - k)) ==
                  CORE_RESULT_OK);
    }
    std::string utf8 = Contents(whole);
    Check(utf8 == Contents(pieces));
    Check(IsValidUtf8(utf8));
    // WriteStream with true must turn the raw bytes into the same UTF-8 that WriteWide made from
    // the paired units, so an odd final byte may add nothing.
    PieceStream wideSource(data, size, piece);
    Core_CMemStream streamed(128);
    {
        Core_CStreamWriter writer(streamed, 256);
        Check(writer.WriteStream(wideSource, true) == CORE_RESULT_OK);
    }
    Check(Contents(streamed) == utf8);
    return 0;
}
