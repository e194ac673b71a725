/*
 * fuse_model.cpp: the whole-model fuse in its fixed order (vertices, edge
 * breaking, planar repair, faces, edges, line geometries) and the check
 * that no two vertices of a region coincide.
 *
 * Invariant: each step sees the topology the previous one left; the
 * vertex check reports the first coinciding pair of the plain pair walk.
 */
#include <math.h>

#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_shell.h"
#include "fuse_internal.h"

static void model_step(const char *what)
{
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_model_fuse: %s\n", what);
}

int nmg_model_fuse(struct model *m, struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_MODEL(m);
    KN_CK_TOL(tol);
    model_step("vertices");
    int clean = 0;
    int total = fuse_vertices_clean(&m->magic, &clean, vlfree, tol);
    model_step("break edges");
    total += nmg_break_e_on_v(&m->magic, vlfree, tol);
    /* breaking edges and fusing faces make and move no vertex; the planar
     * repair may when it finds a face to repair, and then the edge fuse
     * fuses vertices again */
    if (total > 0) {
        struct nmgregion *r;
        KU_LIST_FOR(r, struct nmgregion, &m->r_hd) {
            struct shell *s;
            KU_LIST_FOR(s, struct shell, &r->s_hd) if (fuse_repair_faces(s, vlfree, tol)) clean = 0;
        }
    }
    model_step("faces");
    total += nmg_model_face_fuse(m, vlfree, tol);
    model_step("edges");
    total += clean ? fuse_model_edges(m, vlfree, tol) : nmg_edge_fuse(&m->magic, vlfree, tol);
    model_step("edge geometries");
    total += nmg_edge_g_fuse(&m->magic, vlfree, tol);
    if (total > 0 && (nmg_debug & NMG_DEBUG_BASIC))
        ku_log("nmg_model_fuse(): %d entities fused\n", total);
    return total;
}

void nmg_region_v_unique(struct nmgregion *r, struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_REGION(r);
    KN_CK_TOL(tol);
    struct ku_ptbl t;
    nmg_vertex_tabulate(&t, &r->l.magic, vlfree);
    double(*box)[6] = (double(*)[6])nmg_malloc(sizeof(double[6]) * (size_t)(t.end + 1), "v box");
    for (int64_t i = 0; i < t.end; i++) {
        const struct vertex *v = (const struct vertex *)t.buffer[i];
        for (int k = 0; k < 3; k++)
            box[i][k] = box[i][k + 3] = v->vg_p ? v->vg_p->coord[k] : 0;
    }
    /* the grid is only a filter: its reach covers either tolerance form */
    double reach = fmax(tol->dist, sqrt(tol->dist_sq));
    struct fuse_bgrid g;
    fuse_bgrid_build(&g, box, t.end, 2 * reach);
    struct fuse_ibuf cand = { NULL, 0, 0 };
    for (int64_t i = 0; i < t.end; i++) {
        struct vertex *vi = (struct vertex *)t.buffer[i];
        if (!vi->vg_p)
            continue;
        double q[6];
        for (int k = 0; k < 3; k++) {
            q[k] = box[i][k] - reach;
            q[k + 3] = box[i][k] + reach;
        }
        fuse_bgrid_query(&g, q, &cand);
        for (int64_t c = 0; c < cand.n; c++) {
            struct vertex *vj = (struct vertex *)t.buffer[cand.v[c]];
            if (cand.v[c] <= i || !vj->vg_p ||
                !kn_pnt3_pnt3_equal(vi->vg_p->coord, vj->vg_p->coord, tol))
                continue;
            ku_log("nmg_region_v_unique():  2 verts are the same, within tolerance\n");
            nmg_pr_v(vi, NULL);
            nmg_pr_v(vj, NULL);
            nmg_free(box, "v box");
            fuse_ibuf_free(&cand);
            fuse_bgrid_free(&g);
            ku_ptbl_free(&t);
            ku_bomb("nmg_region_v_unique()\n");
        }
    }
    nmg_free(box, "v box");
    fuse_ibuf_free(&cand);
    fuse_bgrid_free(&g);
    ku_ptbl_free(&t);
}
