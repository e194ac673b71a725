/*
 * kn/mat.h: 4x4 matrix and vector routines: products, transpose, inverse,
 * determinant, comparison, checks, printing, rotations, perpendiculars,
 * azimuth/elevation and the symmetric 2x2 eigen-decomposition.
 *
 * Results go through the first argument.  Unless a routine says otherwise
 * the output must not share storage with an input.  Nothing here keeps
 * state, takes a lock or allocates, except kn_mat_dup.
 */
#ifndef KN_MAT_H
#define KN_MAT_H

#include "korvid_export.h"
#include "kn/vmath.h"
#include "kn/tol.h"

KORVID_BEGIN_C

/* The identity matrix; copy it to initialise matrices. */
extern const mat_t kn_mat_identity;

/* out = a * b (b applied first). */
void kn_mat_mul(mat_t out, const mat_t a, const mat_t b);
/* out = (a * b) * (c * d); out may alias any input. */
void kn_mat_mul4(mat_t out, const mat_t a, const mat_t b, const mat_t c, const mat_t d);
/* out = transpose of in; out must differ from in. */
void kn_mat_transpose(mat_t out, const mat_t in);
/* A fresh copy of in from ku_calloc (label "mat_t"); free with ku_free. */
matp_t kn_mat_dup(const mat_t in);
/* Determinant of the full 4x4 matrix. */
fastf_t kn_mat_det4(const mat_t m);
/* 1 with out the inverse of in, 0 when in is singular (out then holds
 * partial work).  out may be in. */
int kn_mat_inverse(mat_t out, const mat_t in);
/* As kn_mat_inverse; a singular matrix is a fatal error. */
void kn_mat_inv(mat_t out, const mat_t in);
/* 1 when m is bit for bit kn_mat_identity (so -0.0 does not count), else 0. */
int kn_mat_is_identity(const mat_t m);
/* 1 when a and b agree: translation within tol->dist, every other element
 * within tol->perp (strict bounds); else 0.  A bad tol is fatal. */
int kn_mat_is_equal(const mat_t a, const mat_t b, const struct kn_tol *tol);
/* 0 uniform scaling, 1 non-uniform scaling, 2 perspective. */
int kn_mat_is_non_uniform(const mat_t m);
/* 0 when m is null or keeps its axes perpendicular with a usable global
 * scale, -1 otherwise (fatal when the math or core-dump debug bits are
 * set). */
int kn_mat_ck(const char *title, const mat_t m);
/* Logs m under title; a null m prints as "(Identity)". */
void kn_mat_print(const char *title, const mat_t m);

/* Rotation Rx(alpha) * Ry(beta) * Rz(gamma), angles in degrees. */
void kn_mat_angles(mat_t out, double alpha, double beta, double gamma);
/* Rotation by angle (radians) about the line through point along the unit
 * vector dir. */
void kn_mat_axis_rot(mat_t out, const point_t point, const vect_t dir, double angle);
/* Rotation carrying the direction from onto the direction to; tol decides
 * when the two are parallel. */
void kn_mat_fromto(mat_t out, const vect_t from, const vect_t to, const struct kn_tol *tol);

/* A unit vector perpendicular to in; zero (with a log line) for a zero in. */
void kn_vec_ortho(vect_t out, const vect_t in);
/* A vector perpendicular to in, not normalised; (0, 0, 1) for a zero in. */
void kn_vec_perp(vect_t out, const vect_t in);
/* Azimuth in [0, 360) and elevation of v, in degrees. */
void kn_ae_from_vec(fastf_t *az, fastf_t *el, const vect_t v);
/* atan2(y, x) with x inside (-1e-20, 1e-20) read as zero. */
double kn_atan2(double y, double x);
/* Eigenvalues and unit eigenvectors of [[a, b], [b, c]]: val1 is the one of
 * smaller magnitude.  Third components of the vectors are 0. */
void kn_eigen2x2(fastf_t *val1, fastf_t *val2, vect_t vec1, vect_t vec2, fastf_t a, fastf_t b,
                 fastf_t c);

KORVID_END_C

#endif /* KN_MAT_H */
