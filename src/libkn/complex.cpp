/*
 * complex.cpp: complex division and square root for the root finders.
 * Invariant: no state; a zero divisor is reported and yields a fixed huge
 * value instead of infinities.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "kn/complex.h"
#include "kn/vmath.h"

#include "ku/log.h"

void kn_cx_div(kn_complex_t *num, const kn_complex_t *den)
{
    double p = num->re, q = num->im;
    double a = den->re, b = den->im;

    /* divide through by the larger part of den so nothing overflows */
    if (fabs(a) >= fabs(b) && !KN_ZERO(a)) {
        double r = b / a;
        double k = 1.0 / (b * r + a);
        num->re = (q * r + p) * k;
        num->im = (q - r * p) * k;
    } else if (fabs(a) < fabs(b) && !KN_ZERO(b)) {
        double r = a / b;
        double k = 1.0 / (a * r + b);
        num->re = (p * r + q) * k;
        num->im = (q * r - p) * k;
    } else {
        ku_log("kn_cx_div: division by zero: %gR+%gI / %gR+%gI\n", p, q, a, b);
        num->re = 1e20;
        num->im = 1e20;
    }
}

void kn_cx_sqrt(kn_complex_t *out, const kn_complex_t *in)
{
    double x = in->re, y = in->im;

    if (KN_ZERO(x)) {
        if (KN_ZERO(y)) {
            out->re = 0.0;
            out->im = 0.0;
        } else if (y > 0.0) {
            double t = sqrt(y * 0.5);
            out->re = t;
            out->im = t;
        } else {
            double t = sqrt(-y * 0.5);
            out->re = -t;
            out->im = t;
        }
        return;
    }
    if (KN_ZERO(y)) {
        if (x > 0.0) {
            out->re = sqrt(x);
            out->im = 0.0;
        } else {
            out->re = 0.0;
            out->im = sqrt(-x);
        }
        return;
    }

    double m = hypot(x, y);
    double qi = (m - x) * 0.5, qr = (m + x) * 0.5;
    double im = (qi < 0.0) ? 0.0 : sqrt(qi);
    double re = (qr < 0.0) ? 0.0 : sqrt(qr);
    out->re = (y < 0.0) ? -re : re;
    out->im = im;
}
