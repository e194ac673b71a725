/*
 * kn/vectfont.h: the built-in stroke font and text drawn with it into
 * vector lists.
 *
 * A glyph is a list of 32-bit stroke values ended by KN_VF_END.  A value v
 * names the grid point (|v| / 11, |v| % 11) in tenths of the character
 * size; v < 0 moves the pen there, v >= 0 draws to it.  KN_VF_BELOW
 * escapes the next value, whose y is then taken below the base line.  The
 * table holds codes 24 to 127; byte values 1 to 8 and 129 to 136 reach the
 * marker symbols 24 to 31, 9 to 31 and 137 to 159 draw "?", 160 to 255
 * draw the glyph of their value less 128, and 0 and 128 have none.
 */
#ifndef KN_VECTFONT_H
#define KN_VECTFONT_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "kn/vmath.h"
#include "ku/list.h"

KORVID_BEGIN_C

#define KN_VF_END        (-128)
#define KN_VF_BELOW      (-127)
#define KN_VF_FIRST_CODE 24
#define KN_VF_NGLYPHS    104

/* The glyph lists of codes 24 to 127 one after another. */
extern const int32_t kn_vectfont_table[];
extern const size_t kn_vectfont_table_len;

/* Stroke list of the byte value of character (its low 8 bits); null for 0
 * and 128.  Builds the glyph index on first use, once, safely under
 * threads. */
const int32_t *kn_glyph_strokes(int character);

/*
 * Append text to the list at head as strokes: character i starts at
 * (i * size, 0, 0) in the text plane, which rotation turns and origin
 * places (M = T(origin) * rotation).  Each character begins with a pen
 * move to its origin.  A null or empty text appends nothing.
 */
void kn_vlist_3d_text(struct ku_list *head, struct ku_list *free_hd, const char *text,
                      const point_t origin, const mat_t rotation, double size);

/* kn_vlist_3d_text in the XY plane from (x, y, 0), turned by angle
 * degrees about Z. */
void kn_vlist_2d_text(struct ku_list *head, struct ku_list *free_hd, const char *text, double x,
                      double y, double size, double angle);

KORVID_END_C

#endif /* KN_VECTFONT_H */
