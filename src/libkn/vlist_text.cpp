/*
 * vlist_text.cpp: text drawn with the stroke font into vector lists.
 *
 * Invariant: every character adds one pen move to its own origin and then
 * its glyph's moves and draws, all through the appending rule; nothing is
 * appended for an empty text.  Only a bad list head reaches ku_bomb.
 */
#include "kn/vectfont.h"

#include "kn/mat.h"
#include "kn/vlist.h"

/* Append the local point (x, y, 0) mapped by m. */
static void vt_append(struct ku_list *head, struct ku_list *free_hd, const mat_t m, double x,
                      double y, int cmd)
{
    point_t loc = { x, y, 0.0 };
    point_t p;

    KN_MAT4X3PNT(p, m, loc);
    kn_vlist_append(head, free_hd, p, cmd);
}

void kn_vlist_3d_text(struct ku_list *head, struct ku_list *free_hd, const char *text,
                      const point_t origin, const mat_t rotation, double size)
{
    mat_t t, m;
    double o = 0.0;
    double unit = 0.1 * size; /* one grid step; whole at sizes of ten */

    if (text == NULL || *text == '\0')
        return;
    KN_MAT_IDN(t);
    KN_MAT_DELTAS_VEC(t, origin);
    kn_mat_mul(m, t, rotation);
    for (const unsigned char *s = (const unsigned char *)text; *s; s++, o += size) {
        const int32_t *g = kn_glyph_strokes(*s);
        vt_append(head, free_hd, m, o, 0.0, KN_VLIST_LINE_MOVE);
        /* Byte 128 has no glyph: it advances like a blank. */
        if (g == NULL)
            continue;
        for (; *g != KN_VF_END; g++) {
            int32_t v = *g;
            int below = 0;
            if (v == KN_VF_BELOW) {
                if (g[1] == KN_VF_END)
                    break;
                v = *++g;
                below = 1;
            }
            int32_t a = v < 0 ? -v : v;
            double gx = (double)(a / 11);
            double gy = (double)(a % 11);
            if (below)
                gy = -gy;
            vt_append(head, free_hd, m, o + gx * unit, gy * unit,
                      v < 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
        }
    }
}

void kn_vlist_2d_text(struct ku_list *head, struct ku_list *free_hd, const char *text, double x,
                      double y, double size, double angle)
{
    mat_t rot;
    point_t origin = { x, y, 0.0 };

    kn_mat_angles(rot, 0.0, 0.0, angle);
    kn_vlist_3d_text(head, free_hd, text, origin, rot, size);
}
