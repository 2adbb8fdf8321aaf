#pragma once
// The bound on what one character carries in any text that is laid out. A base character
// followed by thousands of combining marks costs the shaper time in the square of their number
// (a device's alarm text of one letter and 32,000 accents holds the interface thread for
// minutes). Invisible format characters between the marks (the joiners, the word joiner, the
// zero-width space, the byte order mark, direction marks, tags) leave the marks on the same
// letter for the shaper, so they count with them: marks and format characters together are
// what a letter carries. None of them takes room, so cutting a text to its box never removes
// them. Text is laid out with at most CORE_MAX_MARKS_PER_BASE of them on each base character
// (the stream-safe limit). Real text comes nowhere near it (an emoji family or a kiss with skin
// tones, a flag spelt in tags, a conjunct with a virama and a joiner carry a handful each) and
// is laid out as it is. The excess is left out; the text after it stays. The text itself, as
// stored, edited and sent, keeps all of it: only what is laid out is bounded.
// On a grid of characters (a character printer's page) a base character takes one column with
// everything it carries, and what extends a cluster takes none: it is printed on the character
// before it. Pure functions, any thread.

#include <cstddef>
#include <cstdint>
#include <string>

// Marks and invisible format characters, counted together, that a base character carries in
// laid-out text; the ones after them are left out.
inline constexpr size_t CORE_MAX_MARKS_PER_BASE = 30;

// Whether the code point is a combining mark (general category Mn, Mc or Me).
bool Core_IsCombiningMark(uint32_t c);

// Whether the code point rides on the character before it rather than being a base of its own:
// a combining mark, or an invisible format character (general category Cf: joiners, zero-width
// space, word joiner, byte order mark, soft hyphen, direction marks and isolates, tags; and the
// unassigned code points reserved for such characters, U+2065, U+FFF0-U+FFF8, U+E0000-U+E0FFF).
// Letters, blanks, line breaks and visible symbols (emoji and their skin tones, regional
// indicators, Hangul fillers) do not.
bool Core_ExtendsCluster(uint32_t c);

// The first nUnits units of p (null: empty) with at most nMaxMarks characters that extend a
// cluster (Core_ExtendsCluster), counted together, after each base character, and before the
// first one; the ones beyond are left out and what follows them stays. Any other character
// starts a new base. Surrogate pairs stay whole (a character outside the basic plane counts
// once); an unpaired surrogate stands for itself as a base.
std::u16string Core_BoundCombiningMarks(const char16_t* p, size_t nUnits,
                                        size_t nMaxMarks = CORE_MAX_MARKS_PER_BASE);

// The text as it is laid out (Core_BoundCombiningMarks with the default bound), then cut to at
// most nMax units, never inside a surrogate pair: a long run of marks never pushes the text
// after it out of a text cut to a length.
void Core_CutForLayout(std::u16string& s, size_t nMax);

// Columns of the first nUnits units of p (null: 0) on a grid of characters: one for each
// character that does not extend a cluster (Core_ExtendsCluster): a letter with its marks and
// format characters, a surrogate pair, an unpaired surrogate, a blank or a control character
// each take one; marks and format characters before the first of them take none. Wide East
// Asian letters take one as well: the grid knows no widths.
size_t Core_CountColumns(const char16_t* p, size_t nUnits);

// The unit offset at which column nColumn (from 0) of the first nUnits units of p starts (null:
// 0): the offset of its base character, just after what the column before carries; nUnits when
// the text has no more than nColumn columns. The first Core_ColumnOffset(p, n, k) units are the
// text cut to k columns, the last one's marks kept and never half a pair.
size_t Core_ColumnOffset(const char16_t* p, size_t nUnits, size_t nColumn);
