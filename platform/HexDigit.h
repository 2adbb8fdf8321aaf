#pragma once
// The value of one hexadecimal digit in either case, or -1, for any code unit (narrow, UTF-16 or a
// byte); for the small text parsers that must not depend on the locale (registry files, interface
// addresses, hex and URL decoding, attribute values). A negative char widens to a huge value and
// so gives -1.

#include <cstdint>

inline int Platform_HexDigit(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}
