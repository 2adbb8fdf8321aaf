#pragma once
// The value of one hexadecimal digit in either case, or -1; for the small text parsers of the
// platform layer (registry files, interface addresses), which must not depend on the locale.

inline int Platform_HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
