/*
 * mat.cpp: 4x4 matrix routines and the small vector helpers beside them.
 *
 * Invariant: every matrix is row-major, transforms column vectors and keeps
 * its homogeneous divisor in element 15; products apply the right operand
 * first.  Only kn_mat_dup allocates; only kn_mat_inv, kn_mat_ck and a bad
 * tolerance record reach ku_bomb, and no frame here holds a destructor.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "kn/mat.h"
#include "kn/line.h"

#include <string.h>
#include <stdio.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"

// Also the byte pattern that kn_mat_is_identity compares against, so the zeros must stay +0.
const mat_t kn_mat_identity = { 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0,
                                0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0 };

// out must not share storage with a or b: its elements are written while later ones still read the
// operands.
void kn_mat_mul(mat_t out, const mat_t a, const mat_t b)
{
    for (int r = 0; r < 4; r++) {
        const fastf_t *ar = &a[r * 4];
        for (int c = 0; c < 4; c++)
            out[r * 4 + c] = ar[0] * b[c] + ar[1] * b[4 + c] + ar[2] * b[8 + c] + ar[3] * b[12 + c];
    }
}

// Both partial products go to locals, so out may be the same matrix as any of the four operands.
void kn_mat_mul4(mat_t out, const mat_t a, const mat_t b, const mat_t c, const mat_t d)
{
    mat_t ab, cd;

    kn_mat_mul(ab, a, b);
    kn_mat_mul(cd, c, d);
    kn_mat_mul(out, ab, cd);
}

// Needs separate matrices; in place, the early rows would overwrite elements that are still to be
// read.
void kn_mat_transpose(mat_t out, const mat_t in)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out[r * 4 + c] = in[c * 4 + r];
}

// The caller owns the returned block.
matp_t kn_mat_dup(const mat_t in)
{
    matp_t m = (matp_t)ku_calloc(1, sizeof(mat_t), "mat_t");
    memcpy(m, in, sizeof(mat_t));
    return m;
}

// Expands along row 0 and builds the 3x3 minors from six shared 2x2 ones. For a diagonal of 2, 3,
// 4, 5: m23 is 20, c0 is 60 and the determinant is 120.
fastf_t kn_mat_det4(const mat_t m)
{
    /* 2x2 minors of rows 2 and 3, columns (i, j) */
    fastf_t m01 = m[8] * m[13] - m[9] * m[12];
    fastf_t m02 = m[8] * m[14] - m[10] * m[12];
    fastf_t m03 = m[8] * m[15] - m[11] * m[12];
    fastf_t m12 = m[9] * m[14] - m[10] * m[13];
    fastf_t m13 = m[9] * m[15] - m[11] * m[13];
    fastf_t m23 = m[10] * m[15] - m[11] * m[14];

    /* 3x3 minors of rows 1..3 without column k */
    fastf_t c0 = m[5] * m23 - m[6] * m13 + m[7] * m12;
    fastf_t c1 = m[4] * m23 - m[6] * m03 + m[7] * m02;
    fastf_t c2 = m[4] * m13 - m[5] * m03 + m[7] * m01;
    fastf_t c3 = m[4] * m12 - m[5] * m02 + m[6] * m01;

    return m[0] * c0 - m[1] * c1 + m[2] * c2 - m[3] * c3;
}

// Gauss-Jordan elimination in place, with column exchanges to get the largest pivot in each row.
// out may be in itself. Returns 1 on success and 0 when a pivot is near zero; out then holds a
// half-reduced matrix that must not be used. The pivot test is absolute, so a matrix of uniformly
// tiny elements also counts as singular.
int kn_mat_inverse(mat_t out, const mat_t in)
{
    // perm[i] is the input column that now stands in column i.
    int perm[4] = { 0, 1, 2, 3 };

    if (out != in)
        memcpy(out, in, sizeof(mat_t));

    for (int i = 0; i < 4; i++) {
        /* pivot along row i; ties keep the lower column */
        int pc = i;
        fastf_t piv = out[i * 4 + i];
        for (int j = i + 1; j < 4; j++) {
            if (fabs(out[i * 4 + j]) > fabs(piv)) {
                pc = j;
                piv = out[i * 4 + j];
            }
        }
        if (KN_ZERO(piv))
            return 0;

        if (pc != i) {
            int t = perm[i];
            perm[i] = perm[pc];
            perm[pc] = t;
            for (int r = 0; r < 4; r++) {
                fastf_t v = out[r * 4 + i];
                out[r * 4 + i] = out[r * 4 + pc];
                out[r * 4 + pc] = v;
            }
        }

        fastf_t inv = 1.0 / piv;
        fastf_t col[4];
        // Column i is saved first because its places are reused for the growing inverse while the
        // elimination still needs the old factors. Row i must be scaled before the other rows,
        // since they subtract multiples of the scaled row.
        for (int r = 0; r < 4; r++)
            col[r] = out[r * 4 + i];
        for (int c = 0; c < 4; c++)
            if (c != i)
                out[i * 4 + c] *= inv;
        for (int r = 0; r < 4; r++) {
            if (r == i)
                continue;
            for (int c = 0; c < 4; c++)
                if (c != i)
                    out[r * 4 + c] -= col[r] * out[i * 4 + c];
            /* subtracted from +0 so zeros stay +0: the inverse of
			 * the identity is the identity bit for bit */
            out[r * 4 + i] = 0.0 - col[r] * inv;
        }
        out[i * 4 + i] = inv;
    }

    /* column exchanges of the input become row exchanges of the inverse */
    for (int j = 0; j < 4; j++) {
        // Each exchange puts row j into its final place k, so the loop ends after at most three
        // swaps. With perm {1,2,0,3}, the first swap settles row 1 and leaves {2,1,0,3}; the
        // second settles row 2 and restores the identity order.
        while (perm[j] != j) {
            int k = perm[j];
            for (int c = 0; c < 4; c++) {
                fastf_t v = out[j * 4 + c];
                out[j * 4 + c] = out[k * 4 + c];
                out[k * 4 + c] = v;
            }
            perm[j] = perm[k];
            perm[k] = k;
        }
    }
    return 1;
}

// The fatal form of kn_mat_inverse, for callers with no way to handle a singular matrix.
void kn_mat_inv(mat_t out, const mat_t in)
{
    mat_t orig;

    // Copied up front because a failed inversion leaves out half reduced, and out may be in; the
    // message has to show the matrix as it was passed.
    memcpy(orig, in, sizeof(mat_t));
    if (kn_mat_inverse(out, in))
        return;
    if (ku_debug & KU_DEBUG_MATH) {
        ku_log("kn_mat_inv:  error!");
        kn_mat_print("singular matrix", orig);
    }
    ku_bomb("kn_mat_inv: singular matrix\n");
}

// Compares bytes with no tolerance, so even a -0.0 in place of 0.0 makes the answer 0. This is why
// kn_mat_inverse takes care over the sign of its zeros.
int kn_mat_is_identity(const mat_t m)
{
    return memcmp(m, kn_mat_identity, sizeof(mat_t)) == 0;
}

// The translation elements 3, 7 and 11 are lengths and use tol->dist; the other thirteen use
// tol->perp. With dist 0.005 and perp 1e-6, a difference of 0.001 passes in element 3 but fails in
// element 0. The bounds are strict, and a NaN difference fails.
int kn_mat_is_equal(const mat_t a, const mat_t b, const struct kn_tol *tol)
{
    static const int trans[3] = { 3, 7, 11 };
    static const int rest[13] = { 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15 };

    KN_CK_TOL(tol);
    for (int i = 0; i < 3; i++) {
        fastf_t d = a[trans[i]] - b[trans[i]];
        if (!(d > -tol->dist && d < tol->dist))
            return 0;
    }
    for (int i = 0; i < 13; i++) {
        fastf_t d = a[rest[i]] - b[rest[i]];
        if (!(d > -tol->perp && d < tol->perp))
            return 0;
    }
    return 1;
}

// Returns 1 when the rows of the upper 3x3 differ in length, 2 when the bottom row holds a
// perspective term, and 0 otherwise. The lengths are compared as ratios of squares, so an overall
// scale does not matter: a factor 2 on the three rows gives ratios of 1, while one row longer by
// 0.1 percent gives 1.002 and fails the 5e-4 limit.
int kn_mat_is_non_uniform(const mat_t m)
{
    fastf_t r0 = KN_MAGSQ(&m[0]);
    fastf_t r1 = KN_MAGSQ(&m[4]);
    fastf_t r2 = KN_MAGSQ(&m[8]);

    if (fabs(1.0 - r1 / r0) > 5e-4 || fabs(1.0 - r2 / r0) > 5e-4)
        return 1;
    if (!KN_ZERO(m[12]) || !KN_ZERO(m[13]) || !KN_ZERO(m[14]))
        return 2;
    return 0;
}

// Checks that the first three rows are mutually perpendicular and that the divisor is not near
// zero; row lengths are not tested. The 1e-5 limit is absolute, so large scales make it stricter.
// A null matrix passes, as kn_mat_print takes null for the identity. A bad matrix returns -1 only
// with both debug flags off; with either one set, the call ends in ku_bomb.
int kn_mat_ck(const char *title, const mat_t m)
{
    if (!m)
        return 0;

    fastf_t fx = KN_VDOT(&m[0], &m[4]);
    fastf_t fy = KN_VDOT(&m[4], &m[8]);
    fastf_t fz = KN_VDOT(&m[0], &m[8]);
    fastf_t s = m[15];

    if (KN_NEAR_EQUAL(fx, 0.0, 1e-5) && KN_NEAR_EQUAL(fy, 0.0, 1e-5) &&
        KN_NEAR_EQUAL(fz, 0.0, 1e-5) && !KN_NEAR_EQUAL(s, 0.0, KN_UNIT_LEN_MIN))
        return 0;

    if (ku_debug & KU_DEBUG_MATH) {
        ku_log("kn_mat_ck(%s):  bad matrix, does not preserve axis perpendicularity.\n"
               "  X.Y=%g, Y.Z=%g, X.Z=%g, s=%g\n",
               title, fx, fy, fz, s);
        kn_mat_print("kn_mat_ck() bad matrix", m);
    }
    if ((ku_debug & (KU_DEBUG_MATH | KU_DEBUG_COREDUMP)) == 0)
        return -1;
    ku_debug |= KU_DEBUG_COREDUMP;
    ku_bomb("kn_mat_ck() bad matrix\n");
}

// Builds the text in one buffer so that the matrix reaches the log in a single ku_log call. Each
// snprintf gets only the room that is left, so an overlong title cuts the output short.
void kn_mat_print(const char *title, const mat_t m)
{
    char buf[1024];
    size_t len;

    snprintf(buf, sizeof(buf), "MATRIX %s:\n  ", title ? title : "(null)");
    if (!m) {
        ku_strlcat(buf, "(Identity)", sizeof(buf), NULL);
    } else {
        for (int i = 0; i < 16; i++) {
            len = strlen(buf);
            snprintf(buf + len, sizeof(buf) - len, " %8.3f", m[i]);
            if (i == 3 || i == 7 || i == 11)
                ku_strlcat(buf, "\n  ", sizeof(buf), NULL);
        }
    }
    ku_log("%s\n", buf);
}

/* Sine that is exactly zero at a half turn, so 180 degrees leaves no
 * rounding residue in the matrix. */
static fastf_t mat_sin_deg(double deg, double rad)
{
    if (KN_ZERO(deg - 180.0))
        return 0.0;
    return sin(rad);
}

// Angles are in degrees. The result is the product of the x rotation by alpha, the y rotation by
// beta and the z rotation by gamma, so a vector is turned about z first and x last. With gamma 90
// alone, out[4] is 1 and the x axis goes to y.
void kn_mat_angles(mat_t out, double alpha, double beta, double gamma)
{
    double ar = alpha * KN_DEG2RAD, br = beta * KN_DEG2RAD, gr = gamma * KN_DEG2RAD;
    fastf_t ca = cos(ar), cb = cos(br), cg = cos(gr);
    fastf_t sa = mat_sin_deg(alpha, ar), sb = mat_sin_deg(beta, br), sg = mat_sin_deg(gamma, gr);

    out[0] = cb * cg;
    out[1] = -cb * sg;
    out[2] = sb;
    out[3] = 0.0;
    out[4] = sa * sb * cg + ca * sg;
    out[5] = ca * cg - sa * sb * sg;
    out[6] = -sa * cb;
    out[7] = 0.0;
    out[8] = sa * sg - ca * sb * cg;
    out[9] = ca * sb * sg + sa * cg;
    out[10] = ca * cb;
    out[11] = 0.0;
    out[12] = out[13] = out[14] = 0.0;
    out[15] = 1.0;
}

// Rotates by angle, in radians, about the line through point along dir, counterclockwise when dir
// points at the viewer. dir must be a unit vector, because its components enter the formula
// unscaled. With point=(1,0,0), dir=(0,0,1) and a quarter turn, (2,0,0) goes to (1,1,0).
void kn_mat_axis_rot(mat_t out, const point_t point, const vect_t dir, double angle)
{
    mat_t rot, tneg, tpos, tmp, res;

    if (KN_ZERO(angle)) {
        memcpy(out, kn_mat_identity, sizeof(mat_t));
        return;
    }

    fastf_t dx = dir[0], dy = dir[1], dz = dir[2];
    fastf_t c = cos(angle), s = sin(angle), t = 1.0 - c;

    memcpy(rot, kn_mat_identity, sizeof(mat_t));
    rot[0] = dx * dx + (1.0 - dx * dx) * c;
    rot[1] = dx * dy * t - dz * s;
    rot[2] = dx * dz * t + dy * s;
    rot[4] = dx * dy * t + dz * s;
    rot[5] = dy * dy + (1.0 - dy * dy) * c;
    rot[6] = dy * dz * t - dx * s;
    rot[8] = dx * dz * t - dy * s;
    rot[9] = dy * dz * t + dx * s;
    rot[10] = dz * dz + (1.0 - dz * dz) * c;

    memcpy(tneg, kn_mat_identity, sizeof(mat_t));
    memcpy(tpos, kn_mat_identity, sizeof(mat_t));
    tneg[3] = -point[0];
    tneg[7] = -point[1];
    tneg[11] = -point[2];
    tpos[3] = point[0];
    tpos[7] = point[1];
    tpos[11] = point[2];

    // tneg acts first and brings point to the origin, rot turns about the axis there, and tpos
    // moves everything back.
    kn_mat_mul(tmp, rot, tneg);
    kn_mat_mul(res, tpos, tmp);
    memcpy(out, res, sizeof(mat_t));
}

// Rotates in the plane of from and to, using a frame whose axes are f, w within that plane and v
// normal to it. Only the directions of from and to matter for the rotation built from that frame.
void kn_mat_fromto(mat_t out, const vect_t from, const vect_t to, const struct kn_tol *tol)
{
    static const point_t origin = { 0.0, 0.0, 0.0 };
    vect_t f, u, v, w;
    mat_t a, at, b, tmp, p;

    KN_VMOVE(f, from);
    kn_vec_unitize(f);
    KN_VMOVE(u, to);
    kn_vec_unitize(u);

    if (kn_lseg3_lseg3_parallel(origin, from, origin, to, tol)) {
        // The parallel test ignores the sense of the vectors, so the dot product separates equal
        // directions, which need no rotation, from opposite ones.
        if (KN_VDOT(from, to) > KN_NEAR_ZERO) {
            memcpy(out, kn_mat_identity, sizeof(mat_t));
            return;
        }
        /* half turn: any axis perpendicular to f will do */
        if (KN_ZERO(f[0]) && KN_ZERO(f[1]) && KN_ZERO(f[2])) {
            KN_VSET(v, 0.0, 0.0, 1.0);
        } else {
            vect_t e = { 0.0, 0.0, 0.0 };
            // Picks the axis of the smallest component of f, the one furthest from parallel to it,
            // so the cross product stays well away from zero. For f=(1,0,0) this is y, and v
            // becomes (0,0,-1).
            int i = (fabs(f[0]) > fabs(f[1])) ? 1 : 0;
            int axis = (fabs(f[i]) > fabs(f[2])) ? 2 : i;
            e[axis] = 1.0;
            KN_VCROSS(v, e, f);
            kn_vec_unitize(v);
        }
    } else {
        KN_VCROSS(v, f, u);
        kn_vec_unitize(v);
    }
    KN_VCROSS(w, v, f);
    kn_vec_unitize(w);

    memcpy(a, kn_mat_identity, sizeof(mat_t));
    for (int r = 0; r < 3; r++) {
        a[r * 4 + 0] = f[r];
        a[r * 4 + 1] = w[r];
        a[r * 4 + 2] = v[r];
    }
    // The columns of a are orthonormal, so the transpose is its inverse and takes vectors into the
    // frame.
    kn_mat_transpose(at, a);

    fastf_t uf = KN_VDOT(u, f), uw = KN_VDOT(u, w), uv = KN_VDOT(u, v);
    memcpy(b, kn_mat_identity, sizeof(mat_t));
    // The first row holds u in frame coordinates; uv is near zero because v is normal to u. Rows
    // rather than columns mean that p turns the opposite way, and the final transpose makes f go
    // to u.
    b[0] = uf;
    b[1] = uw;
    b[2] = uv;
    b[4] = -uw;
    b[5] = uf;
    b[6] = uv;

    kn_mat_mul(tmp, b, at);
    kn_mat_mul(p, a, tmp);
    kn_mat_transpose(out, p);

    /* the result must carry f onto u */
    vect_t g;
    // A failed check is only logged; out keeps the computed matrix and the caller gets no status.
    KN_MAT4X3VEC(g, out, f);
    if (!kn_lseg3_lseg3_parallel(origin, u, origin, g, tol)) {
        ku_log(
            "kn_mat_fromto() ERROR!  from (%g, %g, %g) to (%g, %g, %g) went to (%g, %g, %g), dot=%g?\n",
            from[0], from[1], from[2], to[0], to[1], to[2], g[0], g[1], g[2], KN_VDOT(g, u));
    }
}

// Writes a unit vector perpendicular to in by zeroing the smallest component, swapping the other
// two and negating one. For (3,4,0) that is z: h is 5 and out is (-0.8, 0.6, 0). Input of
// near-zero length gives the zero vector and a log line, so callers must be ready for it.
void kn_vec_ortho(vect_t out, const vect_t in)
{
    fastf_t sq = KN_MAGSQ(in);

    if (sq > -1e-39 && sq < 1e-39) {
        ku_log("kn_vec_ortho(): zero magnitude input vector %g %g %g\n", in[0], in[1], in[2]);
        KN_VZERO(out);
        return;
    }

    fastf_t ax = fabs(in[0]), ay = fabs(in[1]), az = fabs(in[2]);
    int small;
    if (az < ((ax < ay) ? ax : ay))
        small = 2;
    else if (ax > ay)
        small = 1;
    else
        small = 0;

    fastf_t h;
    switch (small) {
    case 2: h = hypot(in[0], in[1]); break;
    case 1: h = hypot(in[0], in[2]); break;
    default: h = hypot(in[1], in[2]); break;
    }
    if (KN_ZERO(h)) {
        ku_log("kn_vec_ortho(): zero hypot on %g %g %g\n", in[0], in[1], in[2]);
        KN_VZERO(out);
        return;
    }
    fastf_t f = 1.0 / h;
    switch (small) {
    case 2: KN_VSET(out, -in[1] * f, in[0] * f, 0.0); break;
    case 1: KN_VSET(out, in[2] * f, 0.0, -in[0] * f); break;
    default: KN_VSET(out, 0.0, -in[2] * f, in[1] * f); break;
    }
}

// Unlike kn_vec_ortho, the result is not normalised: (0,0,5) gives (0,-5,0). A near-zero input
// gives the z axis.
void kn_vec_perp(vect_t out, const vect_t in)
{
    if (KN_ZERO(in[0]) && KN_ZERO(in[1]) && KN_ZERO(in[2])) {
        KN_VSET(out, 0.0, 0.0, 1.0);
        return;
    }
    int i = (fabs(in[0]) > fabs(in[1])) ? 1 : 0;
    int axis = (fabs(in[i]) > fabs(in[2])) ? 2 : i;
    vect_t e = { 0.0, 0.0, 0.0 };
    e[axis] = 1.0;
    KN_VCROSS(out, e, in);
}

// Treats an x within 1e-20 of zero as zero, so the vertical cases are exact and the origin gives 0
// whatever the signs of its zeros; the library atan2 returns pi for y=0, x=-0.0.
double kn_atan2(double y, double x)
{
    if (x > -1e-20 && x < 1e-20) {
        if (y < -1e-20)
            return -KN_HALF_PI;
        if (y > 1e-20)
            return KN_HALF_PI;
        return 0.0;
    }
    return atan2(y, x);
}

// Gives azimuth and elevation in degrees; v need not be a unit vector. Negative angles are moved
// up a full turn: (0,-1,0) gives -90, stored as 270, with elevation 0. Straight up gives azimuth 0
// and elevation 90.
void kn_ae_from_vec(fastf_t *az, fastf_t *el, const vect_t v)
{
    fastf_t a = kn_atan2(v[1], v[0]) * KN_RAD2DEG;

    if (a < 0.0)
        a += 360.0;
    else if (a >= 360.0)
        a -= 360.0;
    *az = a;
    *el = kn_atan2(v[2], hypot(v[0], v[1])) * KN_RAD2DEG;
}

// Solves the symmetric matrix with rows (a,b) and (b,c). val1 is the eigenvalue of smaller
// absolute value, vec1 and vec2 are unit vectors in the xy plane, and vec2 is vec1 turned a
// quarter turn counterclockwise. For a=2, b=1, c=2: h is 0, e is 1 and m is 2, giving values 1 and
// 3 with vec1 along (1,-1) and vec2 along (1,1).
void kn_eigen2x2(fastf_t *val1, fastf_t *val2, vect_t vec1, vect_t vec2, fastf_t a, fastf_t b,
                 fastf_t c)
{
    if (b > -1e-10 && b < 1e-10) {
        // With b near zero the matrix is already diagonal and the axes are its eigenvectors; the
        // -1 in vec2 keeps the same quarter-turn relation as the general case.
        if (fabs(a) > fabs(c)) {
            *val1 = c;
            KN_VSET(vec1, 0.0, 1.0, 0.0);
            *val2 = a;
            KN_VSET(vec2, -1.0, 0.0, 0.0);
        } else {
            *val1 = a;
            KN_VSET(vec1, 1.0, 0.0, 0.0);
            *val2 = c;
            KN_VSET(vec2, 0.0, 1.0, 0.0);
        }
        return;
    }

    fastf_t h = (c - a) / 2.0;
    fastf_t e = sqrt(b * b + h * h);
    fastf_t m = (a + c) / 2.0;

    // The vector is built to match the value chosen as val1. One of its components is b, which is
    // not near zero here, so it has a length to normalise.
    if (fabs(m + e) > fabs(m - e)) {
        *val1 = m - e;
        *val2 = m + e;
        KN_VSET(vec1, b, h - e, 0.0);
    } else {
        *val1 = m + e;
        *val2 = m - e;
        KN_VSET(vec1, e - h, b, 0.0);
    }
    kn_vec_unitize(vec1);
    KN_VSET(vec2, -vec1[1], vec1[0], 0.0);
}
