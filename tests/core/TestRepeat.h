#pragma once
// Test texts made of a piece said many times (a letter with hundreds of marks, a long word).
// Header only; any thread.

#include <cstddef>
#include <string>

// The piece n times over (empty for n 0 or an empty piece).
inline std::u16string Test_Repeat(const std::u16string& sPiece, size_t n)
{
    std::u16string out;
    out.reserve(sPiece.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += sPiece;
    return out;
}
