/*
 * kn/plot.h: writers of the plot3 stream, the library's binary plot form.
 *
 * Every command is one letter followed by its operands, self-delimiting,
 * without a header: 'O' move, 'Q' draw to, 'X' point (three big-endian
 * IEEE doubles each); 'V' line and 'W' 3D space (six doubles); 'C' colour
 * (three bytes); 'e' erase; 't' label (text bytes and a newline).  The
 * double-carrying commands go out in one write each; a failed or short
 * write is reported on the standard error stream and not to the caller.
 */
#ifndef KN_PLOT_H
#define KN_PLOT_H

#include <stdio.h>

#include "korvid_export.h"
#include "kn/vmath.h"
#include "ku/color.h"

KORVID_BEGIN_C

/* Bytes of the commands that carry three and six doubles. */
#define KN_PLOT3_CMD3_LEN 25
#define KN_PLOT3_CMD6_LEN 49

void kn_plot3_dcmd(FILE *fp, double x, double y, double z, int letter);
void kn_plot3_dmove(FILE *fp, double x, double y, double z);
void kn_plot3_dcont(FILE *fp, double x, double y, double z);
void kn_plot3_pcmd(FILE *fp, const point_t pt, int letter);
void kn_plot3_vmove(FILE *fp, const point_t pt);
void kn_plot3_vcont(FILE *fp, const point_t pt);
void kn_plot3_vpoint(FILE *fp, const point_t pt);
void kn_plot3_vline(FILE *fp, const point_t p1, const point_t p2);
void kn_plot3_dspace(FILE *fp, double x1, double y1, double z1, double x2, double y2, double z2);
void kn_plot3_vspace(FILE *fp, const point_t min, const point_t max);
/* The twelve edges of the box as 16 moves and draws. */
void kn_plot3_vbox(FILE *fp, const point_t min, const point_t max);
/* Move to pt, draw to pt + t dir. */
void kn_plot3_vray(FILE *fp, const point_t pt, const vect_t dir, double t);
/* 'C' and the low 8 bits of each component. */
void kn_plot_color(FILE *fp, int r, int g, int b);
/* 'C' and the colour as 0..255 integers; a null colour writes nothing. */
void kn_plot_color_rec(FILE *fp, const struct ku_color *color);
void kn_plot_erase(FILE *fp);
/* 't', the text (null writes as empty) and a newline. */
void kn_plot_label(FILE *fp, const char *text);

KORVID_END_C

#endif /* KN_PLOT_H */
