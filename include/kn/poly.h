/*
 * kn/poly.h: polynomials of degree at most 6 in a fixed-size record, their
 * arithmetic, synthetic division, the closed-form quadratic, cubic and
 * quartic root finders and the printing of roots.
 *
 * Coefficients run from the highest power: coef[0] multiplies x^degree and
 * coef[degree] is the constant.  Records built here hold 0 beyond degree.
 * Nothing allocates or keeps state; outputs must not alias inputs unless
 * a routine says so.
 */
#ifndef KN_POLY_H
#define KN_POLY_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/magic.h"
#include "kn/complex.h"

KORVID_BEGIN_C

#define KN_POLY_MAX_DEGREE 6

typedef struct kn_poly {
    uint32_t magic;                      /* KN_POLY_MAGIC */
    size_t degree;                       /* 0..KN_POLY_MAX_DEGREE */
    double coef[KN_POLY_MAX_DEGREE + 1]; /* highest power first */
} kn_poly_t;

/* sum = a + b (degree of the larger operand, never reduced); returns sum. */
kn_poly_t *kn_poly_add(kn_poly_t *sum, const kn_poly_t *a, const kn_poly_t *b);
/* diff = a - b (degree never reduced); returns diff. */
kn_poly_t *kn_poly_sub(kn_poly_t *diff, const kn_poly_t *a, const kn_poly_t *b);
/* prod = a * b; returns prod, or null when the degree would exceed 6. */
kn_poly_t *kn_poly_mul(kn_poly_t *prod, const kn_poly_t *a, const kn_poly_t *b);
/* Multiplies coefficients 0..degree by factor in place; returns poly. */
kn_poly_t *kn_poly_scale(kn_poly_t *poly, double factor);
/* dividend = quo * divisor + rem.  quo may be the dividend. */
void kn_poly_synthetic_division(kn_poly_t *quo, kn_poly_t *rem, const kn_poly_t *dividend,
                                const kn_poly_t *divisor);

/* Roots of a x^2 + b x + c: 1 when found, 0 when a and b both vanish. */
int kn_poly_quadratic_roots(kn_complex_t roots[2], const kn_poly_t *poly);
/* Roots of the monic cubic (coef[0] taken as 1): 1, or 0 when a coefficient
 * or intermediate exceeds 1e36. */
int kn_poly_cubic_roots(kn_complex_t roots[3], const kn_poly_t *poly);
/* Roots of the monic quartic (coef[0] taken as 1): 1, or 0 when it does not
 * split cleanly into two quadratics. */
int kn_poly_quartic_roots(kn_complex_t roots[4], const kn_poly_t *poly);
/* Logs n roots under title. */
void kn_print_roots(const char *title, const kn_complex_t *roots, int n);

KORVID_END_C

#endif /* KN_POLY_H */
