#pragma once
// pango's object types by name only, for headers that hold or pass pointers to them: pango's
// own headers bring in glib and cost every file that includes such a header a large part of
// its compile time. A source file that calls pango includes pango itself
// (<pango/pangocairo.h>); these names are pango's own typedefs, so the two agree.
// Nothing here is defined or owned; whoever holds a pointer says who frees it.

// A font map: the fonts one thread measures and draws with.
typedef struct _PangoFontMap PangoFontMap;
// A font's family, size, weight and style; no glyphs.
typedef struct _PangoFontDescription PangoFontDescription;
// Text attributes (underline, strikethrough) laid over a range of a text.
typedef struct _PangoAttrList PangoAttrList;
// One text laid out into lines in one font.
typedef struct _PangoLayout PangoLayout;
