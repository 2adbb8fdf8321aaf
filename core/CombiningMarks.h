#pragma once
// The bound on combining marks that any text is laid out with. A base character followed by
// thousands of combining marks costs the shaper time in the square of their number (a device's
// alarm text of one letter and 32,000 accents holds the interface thread for minutes), and
// marks take no room, so cutting a text to its box never removes them. Text is laid out with
// at most CORE_MAX_MARKS_PER_BASE marks on each base character (the stream-safe limit), which no
// real script comes near; the text itself, as stored and edited, keeps all of them.
// Pure functions, any thread.

#include <cstddef>
#include <cstdint>
#include <string>

// Combining marks a base character carries in laid-out text; the ones after them are left out.
inline constexpr size_t CORE_MAX_MARKS_PER_BASE = 30;

// Whether the code point is a combining mark (general category Mn, Mc or Me).
bool Core_IsCombiningMark(uint32_t c);

// The first nUnits units of p (null: empty) with at most nMaxMarks combining marks after each
// base character, and before the first one; the marks beyond are left out. A line break or any
// other character that is no mark starts a new base. Surrogate pairs stay whole (a mark outside
// the basic plane counts once); an unpaired surrogate stands for itself as a base.
std::u16string Core_BoundCombiningMarks(const char16_t* p, size_t nUnits,
                                        size_t nMaxMarks = CORE_MAX_MARKS_PER_BASE);
