/*
 * mat_text.cpp: writing a mat_t as text and reading it back.
 *
 * Invariant: kn_mat_from_string always writes all sixteen output elements
 * (unless text is null), so a caller that ignores a short count still
 * holds no stale values.  Nothing here reaches ku_bomb except a bad vls.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "kn/mat_text.h"

#include <math.h>
#include <string.h>

#include "kn/mat.h"
#include "ku/str.h"

/* Distance from an integer below which an element is written as one. */
#define KN_MAT_TEXT_NEAR_INT 1.1920928955078125e-7

void kn_mat_to_string(struct ku_vls *vls, const mat_t mat, int round_near)
{
    if (mat == NULL) {
        ku_vls_strcat(vls, "I");
        return;
    }
    if (round_near) {
        fastf_t m[16];
        for (int i = 0; i < 16; i++) {
            double r = rint(mat[i]);
            double d = mat[i] - r;
            m[i] = (d > -KN_MAT_TEXT_NEAR_INT && d < KN_MAT_TEXT_NEAR_INT) ? r : mat[i];
        }
        ku_vls_printf(vls, "%g %g %g %g  %g %g %g %g  %g %g %g %g  %g %g %g %g", m[0], m[1], m[2],
                      m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14],
                      m[15]);
        return;
    }
    ku_vls_printf(vls,
                  "%.15g %.15g %.15g %.15g  %.15g %.15g %.15g %.15g  "
                  "%.15g %.15g %.15g %.15g  %.15g %.15g %.15g %.15g",
                  mat[0], mat[1], mat[2], mat[3], mat[4], mat[5], mat[6], mat[7], mat[8], mat[9],
                  mat[10], mat[11], mat[12], mat[13], mat[14], mat[15]);
}

int kn_mat_from_string(mat_t mat, const char *text)
{
    double m[16];
    int n;

    if (text == NULL)
        return -1;
    if (strcmp(text, "I") == 0) {
        KN_MAT_COPY(mat, kn_mat_identity);
        return 16;
    }
    if (*text == '{')
        text++;
    memset(m, 0, sizeof(m));
    n = ku_sscanf(text, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &m[0],
                  &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11],
                  &m[12], &m[13], &m[14], &m[15]);
    for (int i = 0; i < 16; i++)
        mat[i] = m[i];
    return n;
}
