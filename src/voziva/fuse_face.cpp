/*
 * fuse_face.cpp: sharing one plane among coplanar faces.
 *
 * Invariant: two plane geometries are joined only when the faces' boxes
 * meet within dist, the planes' offsets agree for the normals' senses and
 * every vertex of either side lies within dist of the other's plane; a
 * face taken over against its plane's sense has its flip flag inverted so
 * that its outward side stays where it was.  Candidates come from a grid
 * of the face boxes and are visited in the order of the plain pair walk.
 */
#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "fuse_internal.h"

#define FACE_DEBUG 0x800
#define FACE_SMALL 1e-77

int nmg_ck_fg_verts(struct faceuse *fu1, struct face *f2, const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACE(f2);
    const struct face_g_plane *fg1 = fu1->f_p->g.plane_p;
    NMG_CK_FACE_G_PLANE(fg1);
    int count = 0;
    const struct face *f;
    KU_LIST_FOR(f, const struct face, &fg1->f_hd) {
        NMG_CK_FACE(f);
        count += nmg_ck_fu_verts(f->fu_p, f2, tol);
    }
    return count;
}

static int face_is_plane(const struct face *f)
{
    return f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC;
}

static int face_boxes_apart(const struct face *f1, const struct face *f2, double d)
{
    for (int k = 0; k < 3; k++)
        if (f1->min_pt[k] > f2->max_pt[k] + d || f2->min_pt[k] > f1->max_pt[k] + d)
            return 1;
    return 0;
}

static void face_log_plane(const char *title, const struct face_g_plane *fg)
{
    ku_log("%s %gx + %gy + %gz = %g\n", title, fg->N[0], fg->N[1], fg->N[2], fg->N[3]);
}

/* Inverts the flip flag of every face on fg (opposite senses). */
static void face_flip_all(struct face_g_plane *fg)
{
    struct face *f;
    KU_LIST_FOR(f, struct face, &fg->f_hd) {
        f->flip = !f->flip;
        if (nmg_debug & FACE_DEBUG)
            ku_log("f=%p, new flip=%d\n", (void *)f, f->flip);
    }
}

int nmg_two_face_fuse(struct face *f1, struct face *f2, const struct kn_tol *tol)
{
    NMG_CK_FACE(f1);
    NMG_CK_FACE(f2);
    KN_CK_TOL(tol);
    struct face_g_plane *fg1 = f1->g.plane_p, *fg2 = f2->g.plane_p;
    NMG_CK_FACE_G_PLANE(fg1);
    NMG_CK_FACE_G_PLANE(fg2);
    if (fg1 == fg2 || face_boxes_apart(f1, f2, tol->dist))
        return 0;
    /* opposite normals describe one plane when the offsets are opposite */
    int same = KN_VDOT(fg1->N, fg2->N) >= FACE_SMALL;
    double d2 = same ? fg2->N[3] : -fg2->N[3];
    if (!(fabs(fg1->N[3] - d2) < tol->dist))
        return 0;
    if (nmg_ck_fg_verts(f1->fu_p, f2, tol) || nmg_ck_fg_verts(f2->fu_p, f1, tol)) {
        if (nmg_debug & FACE_DEBUG)
            ku_log("nmg_two_face_fuse: verts not within tol of surface, can't fuse\n");
        return 0;
    }
    if (nmg_debug & FACE_DEBUG)
        ku_log("nmg_two_face_fuse(%p, %p) coplanar faces, flip2=%d\n", (void *)f1, (void *)f2, 0);
    if (same) {
        if (nmg_debug & FACE_DEBUG) {
            ku_log("joining face geometry (same dir) f1=%p, f2=%p\n", (void *)f1, (void *)f2);
            face_log_plane(" fg1", fg1);
            face_log_plane(" fg2", fg2);
        }
    } else {
        if (nmg_debug & FACE_DEBUG) {
            ku_log("joining face geometry (opposite dirs)\n");
            ku_log(" f1=%p, flip=%d", (void *)f1, f1->flip);
            ku_log(" f2=%p, flip=%d", (void *)f2, f2->flip);
        }
        face_flip_all(fg2);
    }
    nmg_jfg(f1, f2);
    return 1;
}

/* The grid of the face boxes, cells about one face box wide. */
static void face_grid(struct fuse_bgrid *g, const struct ku_ptbl *fs, const struct kn_tol *tol)
{
    double(*box)[6] = (double(*)[6])nmg_malloc(sizeof(double[6]) * (size_t)(fs->end + 1), "face box");
    double sum = 0;
    for (int64_t i = 0; i < fs->end; i++) {
        const struct face *f = (const struct face *)fs->buffer[i];
        double m = 0;
        for (int k = 0; k < 3; k++) {
            box[i][k] = f->min_pt[k];
            box[i][k + 3] = f->max_pt[k];
            double d = f->max_pt[k] - f->min_pt[k];
            m = d > m ? d : m;
        }
        sum += isfinite(m) ? m : 0;
    }
    fuse_bgrid_build(g, box, fs->end, (fs->end ? sum / (double)fs->end : 0) + 2 * tol->dist);
    nmg_free(box, "face box");
}

int fuse_face_table(const struct ku_ptbl *fs, const struct kn_tol *tol)
{
    struct fuse_bgrid g;
    face_grid(&g, fs, tol);
    struct fuse_ibuf cand = { NULL, 0, 0 };
    int count = 0;
    for (int64_t i = fs->end - 1; i > 0; i--) {
        struct face *fi = (struct face *)fs->buffer[i];
        NMG_CK_FACE(fi);
        if (!face_is_plane(fi))
            continue;
        double q[6];
        for (int k = 0; k < 3; k++) {
            q[k] = fi->min_pt[k] - tol->dist;
            q[k + 3] = fi->max_pt[k] + tol->dist;
        }
        fuse_bgrid_query(&g, q, &cand);
        for (int64_t c = cand.n - 1; c >= 0; c--) {
            if (cand.v[c] >= i)
                continue;
            struct face *fj = (struct face *)fs->buffer[cand.v[c]];
            if (!face_is_plane(fj) || fj->g.plane_p == fi->g.plane_p)
                continue;
            count += nmg_two_face_fuse(fi, fj, tol);
        }
    }
    fuse_ibuf_free(&cand);
    fuse_bgrid_free(&g);
    if (count && (nmg_debug & NMG_DEBUG_BASIC))
        ku_log("nmg_model_face_fuse: %d faces fused\n", count);
    return count;
}

int nmg_model_face_fuse(struct model *m, struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_MODEL(m);
    KN_CK_TOL(tol);
    struct ku_ptbl fs;
    nmg_face_tabulate(&fs, &m->magic, vlfree);
    int count = fuse_face_table(&fs, tol);
    ku_ptbl_free(&fs);
    return count;
}
