/*
 * plot.cpp: writers of the plot3 stream.
 *
 * Invariant: every command is written whole: the double-carrying ones are
 * assembled in a buffer (letter, then big-endian IEEE doubles) and go out
 * in one fwrite; the byte commands go out byte by byte.  Nothing here
 * allocates or reaches ku_bomb.
 */
#include "kn/plot.h"

#include <string.h>

#include "ku/endian.h"

/* Write letter and count doubles as one command. */
static void plot3_emit(FILE *fp, int letter, const double *v, size_t count)
{
    unsigned char buf[KN_PLOT3_CMD6_LEN];
    size_t len = 1 + 8 * count;

    buf[0] = (unsigned char)letter;
    ku_cv_htond(buf + 1, v, count);
    if (fwrite(buf, 1, len, fp) != len)
        perror("fwrite");
}

void kn_plot3_dcmd(FILE *fp, double x, double y, double z, int letter)
{
    double v[3] = { x, y, z };
    plot3_emit(fp, letter, v, 3);
}

void kn_plot3_dmove(FILE *fp, double x, double y, double z)
{
    kn_plot3_dcmd(fp, x, y, z, 'O');
}

void kn_plot3_dcont(FILE *fp, double x, double y, double z)
{
    kn_plot3_dcmd(fp, x, y, z, 'Q');
}

void kn_plot3_pcmd(FILE *fp, const point_t pt, int letter)
{
    plot3_emit(fp, letter, pt, 3);
}

void kn_plot3_vmove(FILE *fp, const point_t pt)
{
    plot3_emit(fp, 'O', pt, 3);
}

void kn_plot3_vcont(FILE *fp, const point_t pt)
{
    plot3_emit(fp, 'Q', pt, 3);
}

void kn_plot3_vpoint(FILE *fp, const point_t pt)
{
    plot3_emit(fp, 'X', pt, 3);
}

void kn_plot3_vline(FILE *fp, const point_t p1, const point_t p2)
{
    double v[6] = { p1[0], p1[1], p1[2], p2[0], p2[1], p2[2] };
    plot3_emit(fp, 'V', v, 6);
}

void kn_plot3_dspace(FILE *fp, double x1, double y1, double z1, double x2, double y2, double z2)
{
    double v[6] = { x1, y1, z1, x2, y2, z2 };
    plot3_emit(fp, 'W', v, 6);
}

void kn_plot3_vspace(FILE *fp, const point_t min, const point_t max)
{
    kn_plot3_dspace(fp, min[0], min[1], min[2], max[0], max[1], max[2]);
}

void kn_plot3_vbox(FILE *fp, const point_t a, const point_t b)
{
    /* Both end faces as closed loops, then the four edges between them. */
    kn_plot3_dmove(fp, a[0], a[1], a[2]);
    kn_plot3_dcont(fp, a[0], b[1], a[2]);
    kn_plot3_dcont(fp, a[0], b[1], b[2]);
    kn_plot3_dcont(fp, a[0], a[1], b[2]);
    kn_plot3_dcont(fp, a[0], a[1], a[2]);
    kn_plot3_dcont(fp, b[0], a[1], a[2]);
    kn_plot3_dcont(fp, b[0], b[1], a[2]);
    kn_plot3_dcont(fp, b[0], b[1], b[2]);
    kn_plot3_dcont(fp, b[0], a[1], b[2]);
    kn_plot3_dcont(fp, b[0], a[1], a[2]);
    kn_plot3_dmove(fp, a[0], b[1], a[2]);
    kn_plot3_dcont(fp, b[0], b[1], a[2]);
    kn_plot3_dmove(fp, a[0], a[1], b[2]);
    kn_plot3_dcont(fp, b[0], a[1], b[2]);
    kn_plot3_dmove(fp, a[0], b[1], b[2]);
    kn_plot3_dcont(fp, b[0], b[1], b[2]);
}

void kn_plot3_vray(FILE *fp, const point_t pt, const vect_t dir, double t)
{
    point_t end;

    KN_VJOIN1(end, pt, t, dir);
    kn_plot3_vmove(fp, pt);
    kn_plot3_vcont(fp, end);
}

void kn_plot_color(FILE *fp, int r, int g, int b)
{
    putc('C', fp);
    putc(r & 0xff, fp);
    putc(g & 0xff, fp);
    putc(b & 0xff, fp);
}

void kn_plot_color_rec(FILE *fp, const struct ku_color *color)
{
    int r, g, b;

    if (!ku_color_to_rgb_ints(color, &r, &g, &b))
        return;
    kn_plot_color(fp, r, g, b);
}

void kn_plot_erase(FILE *fp)
{
    putc('e', fp);
}

void kn_plot_label(FILE *fp, const char *text)
{
    putc('t', fp);
    if (text)
        for (const char *s = text; *s; s++)
            putc(*s, fp);
    putc('\n', fp);
}
