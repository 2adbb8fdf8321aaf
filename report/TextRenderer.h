#pragma once
// Draws the lines of report text as pango would, except the glyphs of a font that fontconfig
// asks to embolden (the bold Tahoma of fonts-wine, whose outlines are its regular face's, and
// a face with no bold weight asked for bold). Cairo's synthetic bold thickens outlines by an
// em/24 all round, raising every glyph by that much: accents of a line then reach into the
// descenders of the line above, whose Windows ascent and descent leave them 51 units of 2048.
// Here such glyphs are drawn from the face's outlines emboldened em/24 across, as cairo does
// (the bold stems the devices print), and em/48 up and down, then brought back to the height
// of the regular glyph: a bold glyph's ink lies where the regular glyph's does from top to
// bottom. Advances and positions are pango's (the bold face's own); only ink changes. In a PDF
// the glyphs stay text (a font of their emboldened outlines, with the characters they show).
//
// Threads: any thread may draw with its own cairo context. The faces read for the outlines
// are opened once per font file for the process and shared under a lock; they live until the
// process ends (cairo's font caches may hold them to its end).

#include <cairo.h>

typedef struct _PangoLayoutLine PangoLayoutLine;

// Emboldening of the glyphs drawn from outlines, in em of the font: across (the right edge of
// each stroke moves out by it) and up (the top by it before the glyph is brought back to its
// regular height).
inline constexpr double REPORT_EMBOLDEN_ACROSS_EM = 1.0 / 24;
inline constexpr double REPORT_EMBOLDEN_UP_EM = 1.0 / 48;

// Draws the line (not null) with its left end of the baseline at cr's current point, as
// pango_cairo_show_layout_line does, the glyphs of emboldened fonts as the header says.
void Report_ShowLayoutLine(cairo_t* cr, PangoLayoutLine* pLine);
