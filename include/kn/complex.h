/*
 * kn/complex.h: the complex number of the root finders, with the division
 * and square root they need.
 */
#ifndef KN_COMPLEX_H
#define KN_COMPLEX_H

#include "korvid_export.h"

KORVID_BEGIN_C

typedef struct kn_complex {
    double re;
    double im;
} kn_complex_t;

/* num = num / den, scaled so that no intermediate overflows.  A zero den
 * is logged and gives (1e20, 1e20). */
void kn_cx_div(kn_complex_t *num, const kn_complex_t *den);
/* out = the square root of in whose imaginary part is not negative. */
void kn_cx_sqrt(kn_complex_t *out, const kn_complex_t *in);

KORVID_END_C

#endif /* KN_COMPLEX_H */
