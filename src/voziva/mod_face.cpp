/*
 * mod_face.cpp: faces from vertex lists, loops added to faces, the plane
 * of a face, and the gluing of a set of faces into shared edges.
 *
 * Invariant: a loop is grown from one zero-length edge by splitting its
 * first edgeuse, so it is a closed chain of edgeuses at every step; the
 * vertices named by the caller's lists are the loop's, and null entries are
 * filled with the vertices made here before the call returns.
 */
#include <math.h>

#include "kn/line.h"
#include "kn/plane.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"

// Builds faces from the bottom up: a one-vertex loop is made, wrapped in a faceuse, and only then
// grown to n edges by repeated splits. nmg_cface and nmg_add_loop_to_face share one grower, while
// nmg_cmface takes pointers to the caller's vertex pointers and also joins its new edges to
// matching ones in the shell. nmg_fu_planeeqn comes later, because it needs coordinates on the
// vertices, and it takes the plane from the first loop alone. nmg_gluefaces works on finished
// faces, gathering their edgeuses for a single fuse call.
#define FACE_EDGE_DEBUG 0x40000

/* The loopuse's first edgeuse. */
static struct edgeuse *face_first_eu(struct loopuse *lu)
{
    return NMG_LIST_FIRST(struct edgeuse, &lu->down_hd);
}

/* Turns the vertex loop lu into a loop through verts (array or null):
 * last vertex first, then 0, 1, ..., n-2; null entries filled in. */
static void face_grow_loop(struct loopuse *lu, struct vertex **verts, int n)
{
    // nmg_meonvu turns the lone vertex use into an edge from that vertex to itself, which gives
    // the splits below something to work on. With n = 1 no split follows and this edge is the
    // whole loop.
    struct edgeuse *eu = nmg_meonvu(NMG_LIST_FIRST(struct vertexuse, &lu->down_hd));
    if (!verts) {
        for (int i = n - 2; i >= 0; i--)
            nmg_eusplit(NULL, face_first_eu(lu), 0);
        return;
    }
    if (!verts[n - 1])
        verts[n - 1] = eu->vu_p->v_p;
    // Each split puts the new edgeuse right after the first one, so counting down leaves the list
    // ascending. For n = 4 the loop reads 3, then 3 2, then 3 1 2, then 3 0 1 2. Counting up would
    // reverse the winding.
    for (int i = n - 2; i >= 0; i--) {
        struct edgeuse *neu = nmg_eusplit(verts[i], face_first_eu(lu), 0);
        if (!verts[i])
            verts[i] = neu->vu_p->v_p;
    }
}

static void face_ck_verts(struct vertex **verts, int n)
{
    if (!verts)
        return;
    for (int i = 0; i < n; i++)
        if (verts[i])
            NMG_CK_VERTEX(verts[i]);
}

// With verts null, n new vertices are made and the caller finds them through the returned faceuse.
// Passing the same vertex to two faces shares the vertex but not the edges between them;
// nmg_gluefaces does that afterwards.
struct faceuse *nmg_cface(struct shell *s, struct vertex **verts, int n)
{
    NMG_CK_SHELL(s);
    if (n < 1) {
        ku_log("nmg_cface(s=%p, verts=%p, n=%d.)\n", (void *)s, (void *)verts, n);
        ku_bomb("nmg_cface() trying to make bogus face\n");
    }
    face_ck_verts(verts, n);
    struct loopuse *lu = nmg_mlv(&s->l.magic, verts ? verts[n - 1] : NULL, OT_SAME);
    struct faceuse *fu = nmg_mf(lu);
    face_grow_loop(lu, verts, n);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_cface(s=%p, verts[]=%p, n=%d) fu=%p\n", (void *)s, (void *)verts, n,
               (void *)fu);
    return fu;
}

struct faceuse *nmg_add_loop_to_face(struct shell *s, struct faceuse *fu, struct vertex **verts,
                                     int n, int orientation)
{
    NMG_CK_SHELL(s);
    if (n < 1) {
        ku_log("nmg_add_loop_to_face(s=%p, verts=%p, n=%d.)\n", (void *)s, (void *)verts, n);
        ku_bomb("nmg_add_loop_to_face: request to make 0 faces\n");
    }
    face_ck_verts(verts, n);
    struct vertex *last = verts ? verts[n - 1] : NULL;
    struct loopuse *lu;
    // An existing fu gets the loop directly. With fu null the loop starts under the shell instead
    // and nmg_mf makes a face around it, so the returned faceuse may be one the caller has not
    // seen before.
    if (fu) {
        NMG_CK_FACEUSE(fu);
        lu = nmg_mlv(&fu->l.magic, last, orientation);
    } else {
        lu = nmg_mlv(&s->l.magic, last, orientation);
        fu = nmg_mf(lu);
    }
    face_grow_loop(lu, verts, n);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_add_loop_to_face(s=%p, fu=%p, verts[]=%p, n=%d, %s) fu=%p\n", (void *)s,
               (void *)fu, (void *)verts, n, nmg_orientation(orientation), (void *)fu);
    return fu;
}

/* The refusals of nmg_cmface: a bad count, a null array or a null entry. */
static void face_ck_cmface(struct shell *s, struct vertex ***verts, int n)
{
    if (n < 1) {
        ku_log("nmg_cmface(s=%p, verts=%p, n=%d.)\n", (void *)s, (void *)verts, n);
        ku_bomb("nmg_cmface() trying to make bogus face\n");
    }
    if (!verts) {
        ku_log("nmg_cmface(s=%p, verts=%p, n=%d.) null pointer to array start\n", (void *)s,
               (void *)verts, n);
        ku_bomb("nmg_cmface\n");
    }
    // Two levels of null are told apart: verts[i] must point at a caller's variable, while
    // *verts[i] may be null and is then filled with a new vertex.
    for (int i = 0; i < n; i++) {
        if (!verts[i]) {
            ku_log("nmg_cmface(s=%p, verts=%p, n=%d.) verts[%d]=NULL\n", (void *)s, (void *)verts,
                   n, i);
            ku_bomb("nmg_cmface\n");
        }
        if (*verts[i])
            NMG_CK_VERTEX(*verts[i]);
    }
}

/* Puts eu's new pair onto a free edge of s from a to b, when there is one. */
static void face_share_edge(struct shell *s, struct vertex *a, struct vertex *b,
                            struct edgeuse *excl, struct edgeuse *eu, int ia, int ib)
{
    struct edgeuse *found = nmg_findeu(a, b, s, excl, 1);
    if (found) {
        nmg_je(found, eu);
        if (nmg_debug & FACE_EDGE_DEBUG)
            ku_log("nmg_cmface() found another edgeuse (%8p) between %8p and %8p\n", (void *)found,
                   (void *)a, (void *)b);
    } else if (nmg_debug & FACE_EDGE_DEBUG) {
        ku_log("nmg_cmface() didn't find edge from verts[%d]%8p to verts[%d]%8p\n", ia, (void *)a,
               ib, (void *)b);
    }
}

/* The check run under the trace bit: the loop starts at vertex 0. */
static void face_ck_order(struct loopuse *lu, struct vertex ***verts, int n)
{
    struct edgeuse *eu = face_first_eu(lu);
    if (eu->vu_p->v_p == *verts[0])
        return;
    ku_log("ERROR nmg_cmface() lu first vert s/b %p, was %p\n", (void *)*verts[0],
           (void *)eu->vu_p->v_p);
    for (int i = 0; i < n; i++) {
        ku_log("  *verts[%2d]=%p, eu->vu_p->v_p=%p\n", i, (void *)*verts[i], (void *)eu->vu_p->v_p);
        eu = (struct edgeuse *)eu->l.forw;
        if (&eu->l == &lu->down_hd)
            eu = face_first_eu(lu);
    }
    ku_bomb("nmg_cmface() bogus eu ordering\n");
}

struct faceuse *nmg_cmface(struct shell *s, struct vertex ***verts, int n)
{
    NMG_CK_SHELL(s);
    face_ck_cmface(s, verts, n);
    struct loopuse *lu = nmg_mlv(&s->l.magic, *verts[0], OT_SAME);
    struct faceuse *fu = nmg_mf(lu);
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;
    struct edgeuse *eu = nmg_meonvu(NMG_LIST_FIRST(struct vertexuse, &lu->down_hd));
    // This has to be filled before the loop below, whose first pass (i = n-1, j = 0) already looks
    // for an edge at *verts[0].
    if (!*verts[0])
        *verts[0] = eu->vu_p->v_p;
    // The loop starts at vertex 0 and grows just behind it, so for n = 4 it reads 0, then 0 3,
    // then 0 2 3, then 0 1 2 3. Each new edgeuse runs from vertex i to vertex j, its successor in
    // the ring.
    for (int i = n - 1; i > 0; i--) {
        struct edgeuse *euold = face_first_eu(lu);
        if (nmg_debug & FACE_EDGE_DEBUG)
            ku_log("nmg_cmface() euold: %8p\n", (void *)euold);
        if (*verts[i]) {
            int j = (i + 1) % n;
            // The search runs before the split, so the edge about to be made cannot be found as
            // its own partner; euold is left out for the same reason.
            struct edgeuse *found = nmg_findeu(*verts[j], *verts[i], s, euold, 1);
            struct edgeuse *neu = nmg_eusplit(*verts[i], euold, 0);
            if (found) {
                nmg_je(found, neu);
                if (nmg_debug & FACE_EDGE_DEBUG)
                    ku_log("nmg_cmface() found another edgeuse (%8p) between %8p and %8p\n",
                           (void *)found, (void *)*verts[j], (void *)*verts[i]);
            } else if (nmg_debug & FACE_EDGE_DEBUG) {
                ku_log("nmg_cmface() didn't find edge from verts[%d]%8p to verts[%d]%8p\n", j,
                       (void *)*verts[j], i, (void *)*verts[i]);
            }
        } else {
            // A vertex made here cannot have an edge in the shell yet, so no search is needed.
            struct edgeuse *neu = nmg_eusplit(NULL, euold, 0);
            *verts[i] = neu->vu_p->v_p;
            if (nmg_debug & FACE_EDGE_DEBUG)
                ku_log("nmg_cmface() *verts[%d] was null, is now %8p\n", i, (void *)*verts[i]);
        }
    }
    // The passes above cover the edges leaving vertices n-1 down to 1. The edge from 0 to 1
    // reaches its final ends only after the last split, so it is matched here; with n = 1 there is
    // no such edge.
    if (n > 1) {
        struct edgeuse *first = face_first_eu(lu);
        face_share_edge(s, *verts[0], *verts[1], first, first, 0, 1);
    }
    if (nmg_debug & NMG_DEBUG_BASIC) {
        face_ck_order(lu, verts, n);
        ku_log("nmg_cmface(s=%p, verts[]=%p, n=%d) fu=%p\n", (void *)s, (void *)verts, n,
               (void *)fu);
    }
    return fu;
}

/* ---- The plane of a face ---- */

/* The edgeuse after eu in its loop, the head skipped. */
static struct edgeuse *face_next(struct edgeuse *eu, struct loopuse *lu)
{
    // In a loop of one edgeuse this returns eu itself, which callers use as the sign that they
    // have gone all the way round.
    struct ku_list *p = eu->l.forw;
    if (p == &lu->down_hd)
        p = p->forw;
    return (struct edgeuse *)p;
}

/* The coordinates of an edgeuse's start vertex, verified on the way. */
static const fastf_t *face_pt(const struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    NMG_CK_VERTEXUSE(eu->vu_p);
    NMG_CK_VERTEX(eu->vu_p->v_p);
    NMG_CK_VERTEX_G(eu->vu_p->v_p->vg_p);
    return eu->vu_p->v_p->vg_p->coord;
}

/* The loop's winding (Newell) normal, unnormalised. */
static void face_newell(vect_t n, struct loopuse *lu)
{
    // The sum points along the winding and its length is twice the enclosed area. The unit square
    // (0,0), (1,0), (1,1), (0,1) at z = 0 adds 0, 0, 2 and 0 to n[2], giving (0, 0, 2).
    KN_VZERO(n);
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    {
        const fastf_t *p = face_pt(eu), *q = face_pt(face_next(eu, lu));
        n[0] += (p[1] - q[1]) * (p[2] + q[2]);
        n[1] += (p[2] - q[2]) * (p[0] + q[0]);
        n[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
}

static void face_log_plane(const plane_t pl)
{
    ku_log("%s (%.6f, %.6f, %.6f, %.6f)\n", "plane", pl[0], pl[1], pl[2], pl[3]);
}

/* Finds B then C after A's edgeuse; -1 (logged) when the loop has none. */
static int face_three_points(struct loopuse *lu, struct edgeuse *eu, const fastf_t **pb,
                             const fastf_t **pc, const struct kn_tol *tol)
{
    const struct vertex *va = eu->vu_p->v_p;
    const fastf_t *a = face_pt(eu);
    struct edgeuse *eb = eu;
    for (;;) {
        eb = face_next(eb, lu);
        if (eb == eu) {
            ku_log("nmg_fu_planeeqn(): First loopuse contains only one edgeuse\n");
            return -1;
        }
        // The pointer test spares the distance test when the same vertex returns; the distance
        // test rejects separate vertices that lie within tol of A.
        if (eb->vu_p->v_p != va && !kn_pnt3_pnt3_equal(a, face_pt(eb), tol))
            break;
    }
    const struct vertex *vb = eb->vu_p->v_p;
    const fastf_t *b = face_pt(eb);
    struct edgeuse *ec = eb;
    for (;;) {
        ec = face_next(ec, lu);
        if (ec == eu) {
            ku_log("nmg_fu_planeeqn(): Cannot find three distinct vertices\n");
            return -1;
        }
        const fastf_t *c = face_pt(ec);
        // C may not coincide with A or B nor lie on their line, so a midpoint on a straight side
        // is passed over. Getting back to eu means no remaining vertex qualifies.
        if (ec->vu_p->v_p == vb || kn_pnt3_pnt3_equal(a, c, tol) || kn_pnt3_pnt3_equal(b, c, tol) ||
            kn_3pnts_collinear(a, b, c, tol))
            continue;
        *pb = b;
        *pc = c;
        return 0;
    }
}

int nmg_fu_planeeqn(struct faceuse *fu, const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu);
    KN_CK_TOL(tol);
    // Only this loop supplies the three points and the winding, so it fixes both the plane and the
    // side its normal points to; further loops matter only to the final vertex check.
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    NMG_CK_LOOPUSE(lu);
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC) {
        ku_log("nmg_fu_planeeqn(): First loopuse does not contain edges\n");
        return -1;
    }
    struct edgeuse *eu = face_first_eu(lu);
    const fastf_t *a = face_pt(eu), *b, *c;
    if (face_three_points(lu, eu, &b, &c, tol) < 0)
        return -1;
    plane_t pl;
    if (kn_make_plane_3pnts(pl, a, b, c, tol) < 0) {
        ku_log("nmg_fu_planeeqn(): kn_make_plane_3pnts failed on (%g, %g, %g) (%g, %g, %g) "
               "(%g, %g, %g)\n",
               a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
        face_log_plane(pl);
        return -1;
    }
    // A normal with three vanishing components has no direction, so neither the winding test below
    // nor a later user of the plane could work with it.
    if (pl[0] > -1e-77 && pl[0] < 1e-77 && pl[1] > -1e-77 && pl[1] < 1e-77 && pl[2] > -1e-77 &&
        pl[2] < 1e-77) {
        ku_log("nmg_fu_planeeqn():  Bad plane equation from kn_make_plane_3pnts\n");
        face_log_plane(pl);
        return -1;
    }
    /* three points at a reflex corner of a concave outline face the wrong
     * way: the loop's winding decides */
    vect_t wn;
    face_newell(wn, lu);
    // Take the L outline (0,0), (2,0), (2,1), (1,1), (1,2), (0,2) with its first edgeuse at (2,1).
    // The points (2,1), (1,1), (1,2) turn clockwise, toward -z, while the Newell sum is +6 in z,
    // so the plane is turned over. Negating all four numbers keeps the same set of points.
    if (KN_VDOT(wn, pl) < 0) {
        for (int k = 0; k < 4; k++)
            pl[k] = -pl[k];
    }
    // The plane must be attached first because the check reads it through fu->f_p. A -1 from that
    // check therefore leaves the new plane on the face, unlike the earlier failures.
    nmg_face_g(fu, pl);
    if (nmg_ck_fu_verts(fu, fu->f_p, tol)) {
        ku_log("nmg_fu_planeeqn(fu=%p) ERROR, verts are not within tol of face\n", (void *)fu);
        return -1;
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_fu_planeeqn(fu=%p, tol=%p)\n", (void *)fu, (const void *)tol);
    return 0;
}

void nmg_gluefaces(struct faceuse *fulist[], int n, struct ku_list *vlfree,
                   const struct kn_tol *tol)
{
    struct ku_ptbl ftab;
    ku_ptbl_init(&ftab, 64, "ftab buffer");
    for (int i = 0; i < n; i++) {
        struct faceuse *fu = fulist[i];
        NMG_CK_FACEUSE(fu);
        struct loopuse *lu;
        KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
        {
            NMG_CK_LOOPUSE(lu);
            // A loop that is a lone vertex has no edgeuse to offer.
            if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
                continue;
            struct edgeuse *eu;
            KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
            ku_ptbl_ins(&ftab, eu);
        }
    }
    // One call over the whole table lets edges of different faces meet; fusing face by face would
    // only compare a face with itself. The table holds pointers, so freeing it leaves the edgeuses
    // alone.
    nmg_edge_fuse(&ftab.l.magic, vlfree, tol);
    ku_ptbl_free(&ftab);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_gluefaces(fulist=%p, n=%d)\n", (void *)fulist, n);
}
