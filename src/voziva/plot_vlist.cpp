/*
 * plot_vlist.cpp: non-manifold models, shells, loops, wire edges and
 * vertices drawn as vector-list commands, in wireframe or polygon style.
 *
 * Invariant: only appends to the destination list; the model is read and
 * never changed.  Each face is drawn once, from its OT_SAME use; a vertex
 * without coordinates yields no command.
 */
#include "kn/vlist.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_plot.h"

/* The coordinates of vu's vertex, or null for a vertex without them. */
static const fastf_t *plot_vlist_point(const struct vertexuse *vu)
{
    NMG_CK_VERTEXUSE(vu);
    const struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    if (!v->vg_p)
        return NULL;
    NMG_CK_VERTEX_G(v->vg_p);
    // The pointer leads into the model itself, not to a copy, so it is good only as long as the
    // vertex geometry record exists.
    return v->vg_p->coord;
}

/* The normal of vu's vertexuse_a_plane attribute, or null without one. */
static const fastf_t *plot_vlist_vnormal(const struct vertexuse *vu)
{
    // The attribute is a union, and its leading magic word tells which member holds. A vertexuse
    // with a curve attribute has a different magic and gives null here.
    if (!vu->a.magic_p || *vu->a.magic_p != NMG_VERTEXUSE_A_PLANE_MAGIC)
        return NULL;
    return vu->a.plane_p->N;
}

// Draws a point as a line of zero length: a move to the vertex and a draw to the same place.
void nmg_vu_to_vlist(struct ku_list *vhead, const struct vertexuse *vu, struct ku_list *vlfree)
{
    const fastf_t *p = plot_vlist_point(vu);
    if (!p)
        return;
    kn_vlist_append(vhead, vlfree, p, KN_VLIST_LINE_MOVE);
    kn_vlist_append(vhead, vlfree, p, KN_VLIST_LINE_DRAW);
}

// Draws every edgeuse on the list from its own vertex to its mate's. Nothing is skipped as a
// duplicate, so a list that holds both an edgeuse and its mate gets the segment twice, once in
// each direction.
void nmg_eu_to_vlist(struct ku_list *vhead, const struct ku_list *eu_hd, struct ku_list *vlfree)
{
    KU_CK_MAGIC(eu_hd, KU_LIST_HEAD_MAGIC, "ku_list");
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, eu_hd)
    {
        NMG_CK_EDGEUSE(eu);
        const struct edgeuse *mate = eu->eumate_p;
        NMG_CK_EDGEUSE(mate);
        const fastf_t *a = plot_vlist_point(eu->vu_p);
        const fastf_t *b = plot_vlist_point(mate->vu_p);
        // One missing end is enough to drop the edge. The test comes before the first append, so a
        // move is never left without its draw.
        if (!a || !b) {
            ku_log("nmg_eu_to_vlist() no vg or mate?\n");
            continue;
        }
        kn_vlist_append(vhead, vlfree, a, KN_VLIST_LINE_MOVE);
        kn_vlist_append(vhead, vlfree, b, KN_VLIST_LINE_DRAW);
    }
}

/* One counted vertex of a loop: its optional normal in polygon style, then
 * the point with the command for its place in the loop. */
static void plot_vlist_corner(struct ku_list *vhead, const struct vertexuse *vu,
                              const fastf_t *p, int flags, int first, struct ku_list *vlfree)
{
    // Line style has no place for normals, so NMG_DRAW_VERTEX_NORMALS has no effect unless
    // NMG_DRAW_POLYGONS is set too.
    if (!(flags & NMG_DRAW_POLYGONS)) {
        kn_vlist_append(vhead, vlfree, p, first ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
        return;
    }
    const fastf_t *n = plot_vlist_vnormal(vu);
    if ((flags & NMG_DRAW_VERTEX_NORMALS) && n)
        kn_vlist_append(vhead, vlfree, n, KN_VLIST_POLYGON_VERTEX_NORMAL);
    kn_vlist_append(vhead, vlfree, p, first ? KN_VLIST_POLYGON_MOVE : KN_VLIST_POLYGON_DRAW);
}

/* The closing command back at the first counted vertex. */
static void plot_vlist_close(struct ku_list *vhead, const struct vertexuse *vu, const fastf_t *p,
                             int flags, struct ku_list *vlfree)
{
    // The loop's list holds each corner once, so the last side has to be added here. Corners A, B,
    // C become move A, draw B, draw C, draw A in line style; in polygon style the last command is
    // the polygon end at A.
    if (!(flags & NMG_DRAW_POLYGONS)) {
        kn_vlist_append(vhead, vlfree, p, KN_VLIST_LINE_DRAW);
        return;
    }
    const fastf_t *n = plot_vlist_vnormal(vu);
    if ((flags & NMG_DRAW_VERTEX_NORMALS) && n)
        kn_vlist_append(vhead, vlfree, n, KN_VLIST_POLYGON_VERTEX_NORMAL);
    kn_vlist_append(vhead, vlfree, p, KN_VLIST_POLYGON_END);
}

/* A short line from p along dir, f long. */
static void plot_vlist_tick(struct ku_list *vhead, const fastf_t *p, const fastf_t *dir, double f,
                            struct ku_list *vlfree)
{
    point_t tip;
    // The tip is p + f * dir, so the line is f long only for a dir of unit length.
    KN_VJOIN1(tip, p, f, dir);
    kn_vlist_append(vhead, vlfree, p, KN_VLIST_LINE_MOVE);
    kn_vlist_append(vhead, vlfree, tip, KN_VLIST_LINE_DRAW);
}

/* The face-normal line at the loop's centroid and the vertex normals. */
static void plot_vlist_normals(struct ku_list *vhead, const struct loopuse *lu,
                               const vect_t normal, const point_t sum, int count,
                               const fastf_t *first, struct ku_list *vlfree)
{
    point_t c;
    // The caller passes a count of at least 3, which keeps this division defined. The sum and the
    // count cover the same vertices, those with coordinates.
    KN_VSCALE(c, sum, 1.0 / count);
    // Ties the length of the ticks to the size of the loop: half the distance from centroid to
    // first corner. A square (0,0,0), (2,0,0), (2,2,0), (0,2,0) has centroid (1,1,0) and a
    // distance of about 1.414, so f is about 0.707.
    double f = 0.5 * sqrt((first[0] - c[0]) * (first[0] - c[0]) +
                          (first[1] - c[1]) * (first[1] - c[1]) +
                          (first[2] - c[2]) * (first[2] - c[2]));
    // Only a loop under a faceuse has a face to ask. NURBS faces are left out because the normal
    // handed down for them is the fixed (1, 0, 0), not a direction of the surface.
    if (*lu->up.magic_p == NMG_FACEUSE_MAGIC) {
        const struct face *fp = lu->up.fu_p->f_p;
        NMG_CK_FACE(fp);
        if (!fp->g.magic_p || *fp->g.magic_p != NMG_FACE_G_SNURB_MAGIC)
            plot_vlist_tick(vhead, c, normal, f, vlfree);
    }
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        const fastf_t *n = plot_vlist_vnormal(eu->vu_p);
        const fastf_t *p = plot_vlist_point(eu->vu_p);
        if (n && p)
            plot_vlist_tick(vhead, p, n, f, vlfree);
    }
}

void nmg_lu_to_vlist(struct ku_list *vhead, const struct loopuse *lu, int flags,
                     const vect_t normal, struct ku_list *vlfree)
{
    NMG_CK_LOOPUSE(lu);
    // A loop can consist of a single vertexuse instead of edgeuses. It is drawn as a point with
    // line commands, whatever the flags say.
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
        nmg_vu_to_vlist(vhead, NMG_LIST_FIRST(const struct vertexuse, &lu->down_hd), vlfree);
        return;
    }
    int cmd = (flags & NMG_DRAW_POLYGONS) ? KN_VLIST_POLYGON_DRAW : KN_VLIST_LINE_DRAW;
    point_t sum = { 0, 0, 0 };
    // Counts only vertices with coordinates, so first and first_vu name the first drawable corner,
    // which need not be the first on the list.
    int count = 0;
    const struct vertexuse *first_vu = NULL;
    const fastf_t *first = NULL;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        NMG_CK_EDGEUSE(eu);
        const fastf_t *p = plot_vlist_point(eu->vu_p);
        // Leaving out a corner joins its neighbours directly, and the curve of the skipped edgeuse
        // is left out with it.
        if (!p)
            continue;
        KN_VADD2(sum, sum, p);
        // The polygon start waits for the first drawable corner, so a loop without coordinates
        // opens no polygon. The increment happens here, which is why the corner call below tests
        // for count == 1.
        if (count++ == 0) {
            first_vu = eu->vu_p;
            first = p;
            if (flags & NMG_DRAW_POLYGONS)
                kn_vlist_append(vhead, vlfree, normal, KN_VLIST_POLYGON_START);
        }
        plot_vlist_corner(vhead, eu->vu_p, p, flags, count == 1, vlfree);
        // A curved edge is added after its starting corner and before the next one, with the draw
        // command of the loop's style, to keep the commands in loop order.
        if (eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC)
            nmg_cnurb_to_vlist(vhead, eu, 10, cmd, vlfree);
    }
    if (count == 0)
        return;
    plot_vlist_close(vhead, first_vu, first, flags, vlfree);
    if ((flags & NMG_DRAW_NORMALS) && count >= 3)
        plot_vlist_normals(vhead, lu, normal, sum, count, first, vlfree);
}

/* The outward normal a face's loops are drawn with; a NURBS face is drawn
 * first (its net) and gives (1, 0, 0). */
static void plot_vlist_face(struct ku_list *vhead, const struct faceuse *fu, int flags,
                            struct ku_list *vlfree)
{
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    vect_t normal;
    if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC) {
        // NMG_DRAW_NO_SURFACES suppresses only the surface; the trimming loops below are still
        // drawn.
        if (!(flags & NMG_DRAW_NO_SURFACES))
            nmg_snurb_fu_to_vlist(vhead, fu, flags, vlfree);
        KN_VSET(normal, 1, 0, 0);
    } else {
        const struct face_g_plane *fg = f->g.plane_p;
        NMG_CK_FACE_G_PLANE(fg);
        // Takes a copy, so that the reversal below changes the local vector and not the plane in
        // the model. With flip set, a stored (0, 0, 1) is drawn as (0, 0, -1).
        KN_VMOVE(normal, fg->N);
        if (f->flip)
            KN_VREVERSE(normal, normal);
    }
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) nmg_lu_to_vlist(vhead, lu, flags, normal, vlfree);
}

void nmg_s_to_vlist(struct ku_list *vhead, const struct shell *s, int flags,
                    struct ku_list *vlfree)
{
    NMG_CK_SHELL(s);
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        NMG_CK_FACEUSE(fu);
        // The opposite use of the same face would draw the same loops again.
        if (fu->orientation == OT_SAME)
            plot_vlist_face(vhead, fu, flags, vlfree);
    }
    static const vect_t none = { 0, 0, 0 };
    const struct loopuse *lu;
    // Wire loops get flags of 0, so they come out as plain lines even in polygon style, and the
    // zero normal is never put on the list.
    KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd) nmg_lu_to_vlist(vhead, lu, 0, none, vlfree);
    nmg_eu_to_vlist(vhead, &s->eu_hd, vlfree);
    if (s->vu_p)
        nmg_vu_to_vlist(vhead, s->vu_p, vlfree);
}

static void plot_vlist_region(struct ku_list *vhead, const struct nmgregion *r, int flags,
                              struct ku_list *vlfree)
{
    NMG_CK_REGION(r);
    const struct shell *s;
    KU_LIST_FOR(s, const struct shell, &r->s_hd) nmg_s_to_vlist(vhead, s, flags, vlfree);
}

void nmg_m_to_vlist(struct ku_list *vhead, const struct model *m, int flags,
                    struct ku_list *vlfree)
{
    NMG_CK_MODEL(m);
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd) plot_vlist_region(vhead, r, flags, vlfree);
}
