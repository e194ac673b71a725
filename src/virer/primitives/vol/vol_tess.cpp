/*
 * vol_tess.cpp: the voxel volume as a non-manifold region: one
 * quadrilateral of four vertices of its own per face between a solid and
 * an empty voxel, then fused, merged and cleaned into closed shells, all
 * in a model of its own whose region moves into the caller's at the end.
 *
 * Invariant: voxel (x, y, z) spans (x .. x+1, y .. y+1, z .. z+1) *
 * cellsize, as in the ray walk and the measures; every face winds
 * counter-clockwise seen from outside its voxel.  Records the model
 * layer cannot resolve (far placements, voxels below the distance
 * tolerance, perspective matrices, too many faces) are refused before
 * anything is made, and any failure leaves the caller's model as it was.
 */
#include <math.h>
#include <stddef.h>

#include "ku/list.h"
#include "ku/log.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim_tess.h"
#include "virer/primitives/vol.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_shell.h"

#define VOL_TESS_WHO "rt_vol_tess"

/* The neighbours in the order faces are made (+Z, -Z, +Y, -Y, +X, -X)
 * and each face's corners, as offsets from the voxel's low corner. */
static const int vol_tess_step[6][3] = {
    { 0, 0, 1 }, { 0, 0, -1 }, { 0, 1, 0 }, { 0, -1, 0 }, { 1, 0, 0 }, { -1, 0, 0 },
};
static const int vol_tess_corner[6][4][3] = {
    { { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 }, { 0, 0, 1 } }, /* +Z */
    { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 1, 0, 0 } }, /* -Z */
    { { 1, 1, 1 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 1, 1 } }, /* +Y */
    { { 0, 0, 1 }, { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 } }, /* -Y */
    { { 1, 0, 0 }, { 1, 1, 0 }, { 1, 1, 1 }, { 1, 0, 1 } }, /* +X */
    { { 0, 0, 1 }, { 0, 1, 1 }, { 0, 1, 0 }, { 0, 0, 0 } }, /* -X */
};

/* The faces the record makes: one per solid voxel's empty neighbour. */
static double vol_tess_count(const struct rt_vol_internal *vip, const unsigned char *grid)
{
    double faces = 0;
    int64_t x, y, z;
    int f;

    for (x = 0; x < (int64_t)vip->w; x++)
        for (y = 0; y < (int64_t)vip->n; y++)
            for (z = 0; z < (int64_t)vip->d; z++) {
                if (!vol_on(vip, grid, x, y, z))
                    continue;
                for (f = 0; f < 6; f++) {
                    const int *s = vol_tess_step[f];
                    if (!vol_on(vip, grid, x + s[0], y + s[1], z + s[2]))
                        faces++;
                }
            }
    return faces;
}

/* Smallest eigenvalue of the symmetric 3x3 matrix a (closed form). */
static double vol_tess_min_eigen(const double a[3][3])
{
    double p1 = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    double q = (a[0][0] + a[1][1] + a[2][2]) / 3.0, p2, p, b[3][3], r, phi;
    int i, j;

    if (p1 == 0.0)
        return fmin(a[0][0], fmin(a[1][1], a[2][2]));
    p2 = (a[0][0] - q) * (a[0][0] - q) + (a[1][1] - q) * (a[1][1] - q) +
         (a[2][2] - q) * (a[2][2] - q) + 2.0 * p1;
    p = sqrt(p2 / 6.0);
    for (i = 0; i < 3; i++)
        for (j = 0; j < 3; j++)
            b[i][j] = (a[i][j] - (i == j ? q : 0.0)) / p;
    r = (b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
         b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
         b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0])) /
        2.0;
    phi = r <= -1.0 ? M_PI / 3.0 : r >= 1.0 ? 0.0 : acos(r) / 3.0;
    return q + 2.0 * p * cos(phi + 2.0 * M_PI / 3.0);
}

/* 1 when the model layer can resolve the record's voxels: an affine mat,
 * distinct grid points farther apart in the model than the fusing
 * distance (with room to spare: the closest two are the smallest
 * singular value of mat's 3x3 times the cell sizes apart), and the far
 * corners representable to the tolerance; else 0, logged. */
static int vol_tess_resolved(const struct rt_vol_internal *vip, const struct kn_tol *tol)
{
    const double s = 1.0 / vip->mat[15], need = 4.0 * tol->dist;
    double A[3][3], AtA[3][3], corners[8][3];
    point_t hi;
    int i, j, k;

    if (vip->mat[12] != 0.0 || vip->mat[13] != 0.0 || vip->mat[14] != 0.0) {
        ku_log("rt_vol_tess: a matrix with a perspective row cannot be tessellated\n");
        return 0;
    }
    for (i = 0; i < 3; i++)
        for (j = 0; j < 3; j++)
            A[i][j] = vip->mat[4 * i + j] * s * vip->cellsize[j];
    for (i = 0; i < 3; i++)
        for (j = 0; j < 3; j++) {
            AtA[i][j] = 0.0;
            for (k = 0; k < 3; k++)
                AtA[i][j] += A[k][i] * A[k][j];
        }
    if (!(vol_tess_min_eigen(AtA) > need * need)) {
        ku_log("rt_vol_tess: voxels smaller than the distance tolerance cannot be tessellated\n");
        return 0;
    }
    KN_VSET(hi, vip->w * vip->cellsize[0], vip->n * vip->cellsize[1], vip->d * vip->cellsize[2]);
    for (i = 0; i < 8; i++) {
        const double local[3] = { (i & 1) ? hi[0] : 0.0, (i & 2) ? hi[1] : 0.0,
                                  (i & 4) ? hi[2] : 0.0 };
        KN_MAT4X3PNT(corners[i], vip->mat, local);
    }
    return prim_tess_resolvable(VOL_TESS_WHO, &corners[0][0], 8, tol);
}

/* Face f of voxel (x, y, z) as a new quadrilateral of s: 0, or -1 when it
 * gets no plane. */
static int vol_tess_face(struct shell *s, const struct rt_vol_internal *vip, int64_t x, int64_t y,
                         int64_t z, int f, int mirrored, const struct kn_tol *tol)
{
    struct vertex *verts[4] = { NULL, NULL, NULL, NULL };
    struct faceuse *fu = nmg_cface(s, verts, 4);
    int i;

    for (i = 0; i < 4; i++) {
        /* a mirroring placement turns the winding: run the corners back */
        const int *c = vol_tess_corner[f][mirrored ? (4 - i) % 4 : i];
        const double local[3] = { (double)(x + c[0]) * vip->cellsize[0],
                                  (double)(y + c[1]) * vip->cellsize[1],
                                  (double)(z + c[2]) * vip->cellsize[2] };
        point_t p;

        KN_MAT4X3PNT(p, vip->mat, local);
        nmg_vertex_gv(verts[i], p);
    }
    return nmg_fu_planeeqn(fu, tol) < 0 ? -1 : 0;
}

/* Every face between a solid and an empty voxel into s: 0, or -1. */
static int vol_tess_faces(struct shell *s, const struct rt_vol_internal *vip,
                          const unsigned char *grid, const struct kn_tol *tol)
{
    const fastf_t *m = vip->mat;
    double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                 m[2] * (m[4] * m[9] - m[5] * m[8]);
    /* the cell sizes' signs turn the winding as well */
    int mirrored =
        (det * vip->mat[15] * vip->cellsize[0] * vip->cellsize[1] * vip->cellsize[2]) < 0;
    int64_t x, y, z;
    int f;

    for (x = 0; x < (int64_t)vip->w; x++)
        for (y = 0; y < (int64_t)vip->n; y++)
            for (z = 0; z < (int64_t)vip->d; z++) {
                if (!vol_on(vip, grid, x, y, z))
                    continue;
                for (f = 0; f < 6; f++) {
                    const int *st = vol_tess_step[f];
                    if (vol_on(vip, grid, x + st[0], y + st[1], z + st[2]))
                        continue;
                    if (vol_tess_face(s, vip, x, y, z, f, mirrored, tol) < 0)
                        return -1;
                }
            }
    return 0;
}

/* The snakes of every loop of the shell's OT_SAME faces removed; a loop
 * left empty goes, and a face left without loops with it. */
static void vol_tess_kill_snakes(struct shell *s, struct ku_list *vlfree)
{
    struct faceuse *fu = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);

    while ((struct ku_list *)fu != &s->fu_hd) {
        struct faceuse *next = (struct faceuse *)fu->l.forw;
        struct loopuse *lu;

        if (fu->orientation == OT_SAME) {
            lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
            while ((struct ku_list *)lu != &fu->lu_hd) {
                struct loopuse *lnext = (struct loopuse *)lu->l.forw;
                if (nmg_kill_snakes(lu, vlfree))
                    (void)nmg_klu(lu);
                lu = lnext;
            }
            if (ku_list_is_empty(&fu->lu_hd)) {
                /* the mate goes with it: step past it first */
                if (next == fu->fumate_p)
                    next = (struct faceuse *)next->l.forw;
                (void)nmg_kfu(fu);
            }
        }
        fu = next;
    }
}

int rt_vol_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    const struct rt_vol_internal *vip;
    const unsigned char *grid;
    struct ku_list *vlfree = rt_vlfree();
    struct model *tm;
    struct nmgregion *tr;
    struct shell *s;

    NMG_CK_MODEL(m);
    KN_CK_TOL(tol);
    KG_CK_TESS_TOL(ttol);
    RT_CK_DB_INTERNAL(ip);
    vip = (const struct rt_vol_internal *)ip->idb_ptr;
    RT_CK_VOL(vip);
    grid = vol_grid(vip);
    if (!grid) {
        ku_log("rt_vol_tess: no voxels loaded from \"%s\"\n", vip->file);
        return RT_VOL_TESS_FAIL;
    }
    if (!prim_tess_finite(VOL_TESS_WHO, vip->mat, 16) ||
        !prim_tess_finite(VOL_TESS_WHO, vip->cellsize, 3) ||
        !prim_tess_fits(VOL_TESS_WHO, vol_tess_count(vip, grid)) || !vol_tess_resolved(vip, tol))
        return RT_VOL_TESS_FAIL;

    tm = nmg_mm();
    tr = nmg_mrsv(tm);
    s = NMG_LIST_FIRST(struct shell, &tr->s_hd);
    if (vol_tess_faces(s, vip, grid, tol) < 0) {
        nmg_km(tm);
        *r = NULL;
        return RT_VOL_TESS_FAIL;
    }
    nmg_region_a(tr, tol);
    (void)nmg_model_fuse(tm, vlfree, tol);
    nmg_shell_coplanar_face_merge(s, tol, 1, vlfree);
    vol_tess_kill_snakes(s, vlfree);
    (void)nmg_unbreak_region_edges(&s->l.magic, vlfree);
    (void)nmg_mark_edges_real(&s->l.magic, vlfree);
    nmg_merge_models(m, tm);
    *r = tr;
    return 0;
}
