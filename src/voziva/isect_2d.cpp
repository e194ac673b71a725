/*
 * isect_2d.cpp: the two-dimensional frame of the face (or edge) being
 * intersected, its per-vertex cache of projected coordinates, and the small
 * in-plane routines built on it: breaking an edge at a vertex, resolving
 * two collinear edges, and placing a vertex into a face.
 *
 * Invariant: vert2d is a hash of maxindex slots (a power of two, at most
 * half in use, probed linearly from the index's hash), each used slot the
 * projection by proj of the vertex of that index; proj and vert2d always
 * describe the element twod.  The cache grows with the vertices one pair
 * meets, so a frame costs what the pair holds, not what the model holds.
 */
#include <math.h>

#include "kn/line.h"
#include "kn/mat.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "unit_internal.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_inter_state.h"
#include "voziva/nmg_mod.h"

#define ISECT_2D_DEBUG_TRACE 0x20U
/* the working list of two collinear edges: each end breaks each edge at
 * most once, so a handful of pieces is all there can be */
#define ISECT_2D_MAX_EU 20

/* the slots of a fresh frame: most pairs meet fewer vertices */
#define ISECT_2D_FIRST_SLOTS 64

/* A table of n free slots (n a power of two). */
static struct nmg_isect2d_slot *isect_2d_table(size_t n)
{
    struct nmg_isect2d_slot *t =
        (struct nmg_isect2d_slot *)nmg_malloc(n * sizeof(struct nmg_isect2d_slot), "vert2d[]");
    for (size_t i = 0; i < n; i++) {
        t[i].index = -1;
        t[i].xy[0] = t[i].xy[1] = 0.0;
    }
    return t;
}

static size_t isect_2d_hash(int32_t i, size_t n)
{
    return (size_t)(((uint32_t)i * 2654435761U) >> 7) & (n - 1);
}

/* The slot of index i in t, or the free slot where it would go. */
static struct nmg_isect2d_slot *isect_2d_probe(struct nmg_isect2d_slot *t, size_t n, int32_t i)
{
    size_t h = isect_2d_hash(i, n);
    while (t[h].index >= 0 && t[h].index != i)
        h = (h + 1) & (n - 1);
    return &t[h];
}

/* The face or edge whose frame assoc_use asks for, or null. */
static uint32_t *isect_2d_element(const uint32_t *assoc_use)
{
    if (*assoc_use == NMG_FACEUSE_MAGIC)
        return &((const struct faceuse *)assoc_use)->f_p->l.magic;
    if (*assoc_use == NMG_EDGEUSE_MAGIC)
        return &((const struct edgeuse *)assoc_use)->e_p->magic;
    return NULL;
}

/* The face's plane turned by its flip, a point mapping to z = 0 and the box
 * centre to the origin. */
static void isect_2d_face_frame(struct nmg_inter_struct *is, const struct faceuse *fu)
{
    const struct face *f = fu->f_p;
    vect_t n;
    KN_VMOVE(n, f->g.plane_p->N);
    fastf_t d = f->g.plane_p->N[3];
    if (f->flip) {
        KN_VREVERSE(n, n);
        d = -d;
    }
    if (nmg_debug & ISECT_2D_DEBUG_TRACE)
        ku_log("nmg_isect2d_prep(f=%p) flip=%d\n\tN=(%g, %g, %g) d=%g\n", (const void *)f,
               f->flip, n[0], n[1], n[2], d);
    static const vect_t zaxis = { 0.0, 0.0, 1.0 };
    kn_mat_fromto(is->proj, n, zaxis, &is->tol);
    point_t centre, c2;
    KN_VADD2(centre, f->min_pt, f->max_pt);
    KN_VSCALE(centre, centre, 0.5);
    KN_MAT4X3PNT(c2, is->proj, centre);
    is->proj[3] = -c2[0];
    is->proj[7] = -c2[1];
    is->proj[11] = -d;
}

/* The line's direction turned to +X, its point moved to the origin. */
static void isect_2d_edge_frame(struct nmg_inter_struct *is, const struct edgeuse *eu)
{
    ku_log("2d prep for edgeuse\n");
    const struct edge_g_lseg *eg = eu->g.lseg_p;
    NMG_CK_EDGE_G_LSEG(eg);
    static const vect_t xaxis = { 1.0, 0.0, 0.0 };
    kn_mat_fromto(is->proj, eg->e_dir, xaxis, &is->tol);
    point_t p;
    KN_MAT4X3PNT(p, is->proj, eg->e_pt);
    is->proj[3] = -p[0];
    is->proj[7] = -p[1];
    is->proj[11] = -p[2];
}

void nmg_isect2d_prep(struct nmg_inter_struct *is, const uint32_t *assoc_use)
{
    NMG_CK_INTER_STRUCT(is);
    uint32_t *elem = isect_2d_element(assoc_use);
    if (!elem)
        ku_bomb("nmg_isect2d_prep() bad assoc_use magic\n");
    if (is->twod == elem)
        return;
    nmg_isect2d_cleanup(is);
    is->maxindex = ISECT_2D_FIRST_SLOTS;
    is->n2d = 0;
    is->vert2d = isect_2d_table(is->maxindex);
    is->twod = elem;
    if (*assoc_use == NMG_FACEUSE_MAGIC)
        isect_2d_face_frame(is, (const struct faceuse *)assoc_use);
    else
        isect_2d_edge_frame(is, (const struct edgeuse *)assoc_use);
}

fastf_t *nmg_isect2d_cached(struct nmg_inter_struct *is, const struct vertex *v)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_VERTEX(v);
    if (!is->vert2d || v->index < 0)
        return NULL;
    struct nmg_isect2d_slot *slot = isect_2d_probe(is->vert2d, is->maxindex, v->index);
    return slot->index == v->index ? slot->xy : NULL;
}

static const char *isect_2d_name(const uint32_t *p)
{
    return p ? ku_identify_magic(*p) : "NULL";
}

/* Fatal unless v's index lies within its model's bound. */
static void isect_2d_ck_index(const struct nmg_inter_struct *is, const struct vertex *v,
                              const uint32_t *assoc_use)
{
    const struct model *m = nmg_find_model(assoc_use);
    if (v->index >= 0 && v->index < m->maxindex)
        return;
    ku_log("nmg_get_2d_vertex:  v=%p, v->index=%ld, is->maxindex=%zu, m->maxindex=%ld\n",
           (const void *)v, (long)v->index, is->maxindex, (long)m->maxindex);
    const fastf_t *p = v->vg_p->coord;
    ku_log("3d vertex (%g, %g, %g)\n", p[0], p[1], p[2]);
    ku_bomb("nmg_get_2d_vertex:  array overrun\n");
}

/* The slot v's projection goes into, the cache doubled first when a new
 * entry would fill more than half of it. */
static struct nmg_isect2d_slot *isect_2d_new_slot(struct nmg_inter_struct *is,
                                                  const struct vertex *v)
{
    if (2 * (is->n2d + 1) > is->maxindex) {
        size_t n = 2 * is->maxindex;
        if (nmg_debug & ISECT_2D_DEBUG_TRACE)
            ku_log("nmg_get_2d_vertex() extending vert2d array from %d to %zu points\n",
                   (int)is->maxindex, n);
        struct nmg_isect2d_slot *t = isect_2d_table(n);
        for (size_t i = 0; i < is->maxindex; i++)
            if (is->vert2d[i].index >= 0)
                *isect_2d_probe(t, n, is->vert2d[i].index) = is->vert2d[i];
        nmg_free(is->vert2d, "vert2d");
        is->vert2d = t;
        is->maxindex = n;
    }
    is->n2d++;
    struct nmg_isect2d_slot *slot = isect_2d_probe(is->vert2d, is->maxindex, v->index);
    slot->index = v->index;
    return slot;
}

/* A projection that leaves the plane: logged, and fatal when the vertex is
 * off the face's plane as well and by ten tolerances or more. */
static void isect_2d_ck_plane(const struct nmg_inter_struct *is, const struct vertex *v,
                              const point_t pt, const uint32_t *assoc_use)
{
    if (fabs(pt[2]) < is->tol.dist)
        return;
    const struct faceuse *fu = (const struct faceuse *)assoc_use;
    NMG_CK_FACEUSE(fu);
    const fastf_t *N = fu->f_p->g.plane_p->N;
    fastf_t sign = ((fu->orientation != OT_SAME) != (fu->f_p->flip != 0)) ? -1.0 : 1.0;
    const fastf_t *p = v->vg_p->coord;
    fastf_t dist3d = sign * (KN_VDOT(N, p) - N[3]);
    ku_log("nmg_get_2d_vertex ERROR #%ld (%g %g %g) becomes (%g, %g)\n\t%g != zero, dist3d=%g, "
           "%g*tol\n",
           (long)v->index, p[0], p[1], p[2], pt[0], pt[1], pt[2], dist3d, dist3d / is->tol.dist);
    if (fabs(dist3d) >= is->tol.dist && fabs(pt[2]) >= 10.0 * is->tol.dist) {
        ku_log("nmg_get_2d_vertex(, assoc_use=%p) f=%p, is->twod=%p\n", (const void *)assoc_use,
               (void *)fu->f_p, (void *)is->twod);
        ku_log("fu->f_p N (%g, %g, %g, %g)\n", N[0], N[1], N[2], N[3]);
        ku_bomb("3D->2D point projection error\n");
    }
}

void nmg_get_2d_vertex(point_t out, const struct vertex *v, struct nmg_inter_struct *is,
                       const uint32_t *assoc_use)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_VERTEX(v);
    if (!is->vert2d)
        nmg_isect2d_prep(is, assoc_use);
    uint32_t *elem = isect_2d_element(assoc_use);
    if (!elem)
        ku_log("nmg_get_2d_vertex - this is NULL\n");
    if (elem != is->twod) {
        ku_log("nmg_get_2d_vertex(, assoc_use=%p %s) this_obj=%p %s, is->twod=%p %s\n",
               (const void *)assoc_use, ku_identify_magic(*assoc_use), (void *)elem,
               isect_2d_name(elem), (void *)is->twod, isect_2d_name(is->twod));
        ku_bomb("nmg_get_2d_vertex:  2d association mis-match\n");
    }
    if (!v->vg_p) {
        ku_log("nmg_get_2d_vertex: v=%p, assoc_use=%p, null vg_p\n", (const void *)v,
               (const void *)assoc_use);
        ku_bomb("nmg_get_2d_vertex:  vertex with no geometry!\n");
    }
    const fastf_t *cached = nmg_isect2d_cached(is, v);
    if (cached) {
        out[0] = cached[0];
        out[1] = cached[1];
        out[2] = 0.0;
        return;
    }
    isect_2d_ck_index(is, v, assoc_use);
    point_t pt;
    KN_MAT4X3PNT(pt, is->proj, v->vg_p->coord);
    struct nmg_isect2d_slot *slot = isect_2d_new_slot(is, v);
    slot->xy[0] = pt[0];
    slot->xy[1] = pt[1];
    out[0] = pt[0];
    out[1] = pt[1];
    out[2] = 0.0;
    isect_2d_ck_plane(is, v, pt, assoc_use);
    if (nmg_debug & ISECT_2D_DEBUG_TRACE) {
        const fastf_t *p = v->vg_p->coord;
        ku_log("2d #%ld (%g %g %g) becomes (%g, %g) %g\n", (long)v->index, p[0], p[1], p[2],
               pt[0], pt[1], pt[2]);
    }
}

/* The edgeuse after eu in its loop, circularly. */
static struct edgeuse *isect_2d_next(const struct edgeuse *eu)
{
    const struct ku_list *n = eu->l.forw;
    if (n == &eu->up.lu_p->down_hd)
        n = n->forw;
    return (struct edgeuse *)n;
}

struct edgeuse *nmg_break_eu_on_v(struct edgeuse *eu, struct vertex *v, struct faceuse *fu,
                                  struct nmg_inter_struct *is)
{
    NMG_CK_EDGEUSE(eu);
    NMG_CK_VERTEX(v);
    NMG_CK_FACEUSE(fu);
    NMG_CK_INTER_STRUCT(is);
    struct vertex *va = eu->vu_p->v_p;
    struct vertex *vb = isect_2d_next(eu)->vu_p->v_p;
    if (v == va || v == vb)
        return NULL;
    point_t a, b, p;
    nmg_get_2d_vertex(a, va, is, &fu->l.magic);
    nmg_get_2d_vertex(b, vb, is, &fu->l.magic);
    nmg_get_2d_vertex(p, v, is, &fu->l.magic);
    fastf_t dist = 0.0;
    int status = kn_isect_pnt2_lseg2(&dist, a, b, p, &is->tol);
    if (status == KN_PNT_ISECT_AT_A) {
        nmg_jv(v, va);
        return NULL;
    }
    if (status == KN_PNT_ISECT_AT_B) {
        nmg_jv(v, vb);
        return NULL;
    }
    if (status != KN_PNT_ISECT_INSIDE)
        return NULL;
    struct edgeuse *neu = nmg_ebreaker(v, eu, &is->tol);
    if (nmg_debug & ISECT_2D_DEBUG_TRACE)
        ku_log("nmg_break_eu_on_v() breaking eu=%p on v=%p, new_eu=%p\n", (void *)eu, (void *)v,
               (void *)neu);
    return neu;
}

/* 1 when the two edgeuses run between the same two vertices. */
static int isect_2d_same_ends(const struct edgeuse *e1, const struct edgeuse *e2)
{
    const struct vertex *a1 = e1->vu_p->v_p, *b1 = e1->eumate_p->vu_p->v_p;
    const struct vertex *a2 = e2->vu_p->v_p, *b2 = e2->eumate_p->vu_p->v_p;
    return (a1 == a2 && b1 == b2) || (a1 == b2 && b1 == a2);
}

int nmg_isect_2colinear_edge2p(struct edgeuse *eu1, struct edgeuse *eu2, struct faceuse *fu,
                               struct nmg_inter_struct *is, struct ku_ptbl *l1,
                               struct ku_ptbl *l2)
{
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    NMG_CK_FACEUSE(fu);
    NMG_CK_INTER_STRUCT(is);
    if (nmg_debug & ISECT_2D_DEBUG_TRACE)
        ku_log("nmg_isect_2colinear_edge2p(eu1=%p, eu2=%p) START\n", (void *)eu1, (void *)eu2);
    struct vertexuse *vu[4] = { eu1->vu_p, isect_2d_next(eu1)->vu_p, eu2->vu_p,
                                isect_2d_next(eu2)->vu_p };
    uint32_t *g1 = eu1->g.magic_p, *g2 = eu2->g.magic_p;
    struct edgeuse *list[ISECT_2D_MAX_EU] = { eu1, eu2 };
    int n = 2;
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 4; k++) {
            struct edgeuse *neu = nmg_break_eu_on_v(list[i], vu[k]->v_p, fu, is);
            if (!neu)
                continue;
            nmg_enlist_vu(is, neu->vu_p, vu[k], NMG_INTER_NO_DIST);
            if (l1 && neu->g.magic_p == g1)
                ku_ptbl_ins_unique(l1, neu);
            else if (l2 && neu->g.magic_p == g2)
                ku_ptbl_ins_unique(l2, neu);
            if (n >= ISECT_2D_MAX_EU)
                ku_bomb("nmg_isect_2colinear_edge2p() too many edgeuses\n");
            list[n++] = neu;
        }
    for (int i = 0; i < n - 1; i++)
        for (int j = i + 1; j < n - 1; j++)
            if (list[i]->e_p != list[j]->e_p && isect_2d_same_ends(list[i], list[j]))
                nmg_radial_join_eu(list[i], list[j], &is->tol);
    for (int k = 0; k < 4; k++) {
        struct vertexuse *other = NULL;
        for (int j = 0; j < 4 && !other; j++)
            if (vu[j] != vu[k] && vu[j]->v_p == vu[k]->v_p)
                other = vu[j];
        nmg_enlist_vu(is, vu[k], other, NMG_INTER_NO_DIST);
    }
    if (nmg_debug & ISECT_2D_DEBUG_TRACE)
        ku_log("nmg_isect_2colinear_edge2p(eu1=%p, eu2=%p) ret #eu=%d\n", (void *)eu1, (void *)eu2,
               n);
    return n;
}

/* Enlists vu1 with vu2 when the state has lists; counts the meeting. */
static void isect_2d_meet(struct nmg_inter_struct *is, struct vertexuse *vu1,
                          struct vertexuse *vu2, int *count)
{
    if (is->l1)
        nmg_enlist_vu(is, vu1, vu2, NMG_INTER_NO_DIST);
    (*count)++;
}

/* vu1's vertex against an edge loop: first every edge holding it is broken
 * (or an end within tolerance joined to it), then each use of the vertex
 * the loop now has is a meeting.  Two passes, so that a vertex joined to
 * an end already walked past is still met. */
static void isect_2d_vert_in_loop(struct nmg_inter_struct *is, struct vertexuse *vu1,
                                  struct loopuse *lu, struct faceuse *fu2, int *count)
{
    struct vertex *v1 = vu1->v_p;
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    if (eu->vu_p->v_p != v1)
        nmg_break_eu_on_v(eu, v1, fu2, is);
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    if (eu->vu_p->v_p == v1)
        isect_2d_meet(is, vu1, eu->vu_p, count);
}

void nmg_isect_vert2p_face2p(struct nmg_inter_struct *is, struct vertexuse *vu1,
                             struct faceuse *fu2)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_FACEUSE(fu2);
    if (nmg_debug & ISECT_2D_DEBUG_TRACE)
        ku_log("nmg_isect_vert2p_face2p(, vu1=%p, fu2=%p)\n", (void *)vu1, (void *)fu2);
    nmg_isect2d_prep(is, &fu2->l.magic);
    int count = 0;
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu2->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
            struct vertexuse *vu2 = NMG_LIST_FIRST(struct vertexuse, &lu->down_hd);
            if (vu2->v_p != vu1->v_p) {
                if (!kn_pnt3_pnt3_equal(vu1->v_p->vg_p->coord, vu2->v_p->vg_p->coord, &is->tol))
                    continue;
                nmg_jv(vu1->v_p, vu2->v_p);
            }
            isect_2d_meet(is, vu1, vu2, &count);
            continue;
        }
        isect_2d_vert_in_loop(is, vu1, lu, fu2, &count);
    }
    if (count)
        return;
    if (nmg_debug & ISECT_2D_DEBUG_TRACE) {
        const fastf_t *p = vu1->v_p->vg_p->coord;
        ku_log("Making vertexloop (%g, %g, %g)\n", p[0], p[1], p[2]);
    }
    struct loopuse *plu = nmg_mlv(&fu2->l.magic, vu1->v_p, OT_BOOLPLACE);
    nmg_loop_g(plu->l_p, &is->tol);
    if (is->l1)
        nmg_enlist_vu(is, vu1, NMG_LIST_FIRST(struct vertexuse, &plu->down_hd), NMG_INTER_NO_DIST);
}
