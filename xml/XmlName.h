#pragma once
// Which texts may stand as element and attribute names in a document this library writes.
// The writer produces UTF-8 only, and a reader may accept names in other encodings that it
// refuses in UTF-8 (expat takes U+00AA, U+00B5 and U+00BA as name characters in ISO-8859-1,
// not in UTF-8), so a tree read from such a document can hold names that no written document
// can carry. Names with characters from 0x80 up are judged by expat itself reading them from
// UTF-8, so the writer and the reader never disagree. No state; safe from any thread.

#include <cstddef>

// True when the first length units of name read back from a UTF-8 document as the same name:
// below 0x80 only letters, digits, '_', ':', '-' and '.', and not a digit, '-' or '.' first;
// characters from 0x80 up as the UTF-8 reader judges them (an unpaired surrogate never passes).
// False for a null or empty name.
bool XML_IsWritableName(const char16_t* name, size_t length);
