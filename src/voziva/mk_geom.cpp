/*
 * mk_geom.cpp: geometry hung on the topology (vertex coordinates, vertexuse
 * normals and parameters, edge lines and curves, face planes and surfaces)
 * and the bounding boxes of loops, faces, shells and regions.
 *
 * Invariant: a plane, surface or line lists every user in its f_hd or
 * eu_hd2; a line made here is given to every use of the edge; only loop
 * boxes are widened by the distance tolerance.
 */
#include "voziva/nmg.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/mk_internal.h"
#include "voziva/nurb_util.h"

// Components strictly between minus and plus this value count as zero when an edge's length is
// tested.
#define GEOM_SMALL 1e-77
// Start value for face, shell and region boxes; loop boxes start from INFINITY instead.
#define GEOM_BIG   1e73

// Both bounds are exclusive: 1e-78 counts as zero, 1e-77 does not. NaN fails both comparisons and
// so is not zero.
static int geom_is_zero(fastf_t x)
{
    return x > -GEOM_SMALL && x < GEOM_SMALL;
}

// Starts the box inside out, so the first point folded in replaces both corners. A box that
// receives nothing stays that way, and folding it into another box changes nothing.
static void geom_box_start(point_t min_pt, point_t max_pt, fastf_t big)
{
    for (int k = 0; k < 3; k++) {
        min_pt[k] = big;
        max_pt[k] = -big;
    }
}

// The two tests are independent on purpose: in a box just started, one point must set both min and
// max. Callers fold a single point by passing it as both lo and hi.
static void geom_box_fold(point_t min_pt, point_t max_pt, const point_t lo, const point_t hi)
{
    for (int k = 0; k < 3; k++) {
        if (lo[k] < min_pt[k])
            min_pt[k] = lo[k];
        if (hi[k] > max_pt[k])
            max_pt[k] = hi[k];
    }
}

/* The coordinates of the vertex at the start of eu (checked). */
static const fastf_t *geom_start_point(const struct edgeuse *eu)
{
    NMG_CK_VERTEXUSE(eu->vu_p);
    NMG_CK_VERTEX(eu->vu_p->v_p);
    // Coordinates are required here, so callers must have given the vertex a vertex_g beforehand.
    NMG_CK_VERTEX_G(eu->vu_p->v_p->vg_p);
    return eu->vu_p->v_p->vg_p->coord;
}

// An existing record is overwritten in place, so every use of the vertex sees the new point. Lines
// and boxes computed earlier are not refreshed.
void nmg_vertex_gv(struct vertex *v, const point_t pt)
{
    NMG_CK_VERTEX(v);
    struct vertex_g *vg = v->vg_p;
    if (vg) {
        NMG_CK_VERTEX_G(vg);
    } else {
        // A vertex has no link to its parent, so the model is found through its first vertexuse.
        // The vertex must therefore have at least one use.
        struct model *m = nmg_find_model((const uint32_t *)v->vu_hd.forw);
        MK_GET_NUMBERED(vg, vertex_g, m);
        vg->magic = NMG_VERTEX_G_MAGIC;
        v->vg_p = vg;
    }
    for (int k = 0; k < 3; k++)
        vg->coord[k] = pt[k];
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_vertex_gv(v=%p, pt=(%g %g %g))\n", (void *)v, pt[0], pt[1], pt[2]);
}

void nmg_vertexuse_nv(struct vertexuse *vu, const vect_t norm)
{
    NMG_CK_VERTEXUSE(vu);
    // The attribute is either a normal or curve parameters, told apart by the magic both start
    // with. A null attribute passes and gets a new record below.
    if (vu->a.magic_p && *vu->a.magic_p == NMG_VERTEXUSE_A_CNURB_MAGIC)
        ku_bomb(
            "nmg_vertexuse_nv() Illegal assignment of normal vector to edge_g_cnurb vertexuse\n");
    struct vertexuse_a_plane *va = vu->a.plane_p;
    if (va) {
        NMG_CK_VERTEXUSE_A_PLANE(va);
    } else {
        struct model *m = nmg_find_model(&vu->l.magic);
        MK_GET_NUMBERED(va, vertexuse_a_plane, m);
        va->magic = NMG_VERTEXUSE_A_PLANE_MAGIC;
        vu->a.plane_p = va;
    }
    for (int k = 0; k < 3; k++)
        va->N[k] = norm[k];
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_vertexuse_nv(vu=%p, norm=(%g %g %g))\n", (void *)vu, norm[0], norm[1], norm[2]);
}

// Can be set once only, unlike a normal, which nmg_vertexuse_nv overwrites. The vertexuse must
// hang on an edgeuse.
void nmg_vertexuse_a_cnurb(struct vertexuse *vu, const fastf_t *uvw)
{
    NMG_CK_VERTEXUSE(vu);
    if (vu->a.magic_p)
        ku_bomb("nmg_vertexuse_a_cnurb() vu has attribute already\n");
    NMG_CK_EDGEUSE(vu->up.eu_p);
    // Missing edge geometry is accepted, because nmg_edge_g_cnurb needs these parameters in place
    // before it makes a curve with default control points.
    if (vu->up.eu_p->g.magic_p)
        NMG_CK_EDGE_G_CNURB(vu->up.eu_p->g.cnurb_p);
    struct model *m = nmg_find_model(&vu->l.magic);
    struct vertexuse_a_cnurb *vua;
    MK_GET_NUMBERED(vua, vertexuse_a_cnurb, m);
    vua->magic = NMG_VERTEXUSE_A_CNURB_MAGIC;
    // Three values are read in every case, so uvw must hold three even for a curve in two
    // coordinates.
    for (int k = 0; k < 3; k++)
        vua->param[k] = uvw[k];
    vu->a.cnurb_p = vua;
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_vertexuse_a_cnurb(vu=%p, param=(%g %g %g)) vua=%p\n", (void *)vu, uvw[0],
               uvw[1], uvw[2], (void *)vua);
}

/* Puts eu and its mate on the tail of a geometry use list (eu first). */
static void geom_attach_pair(struct edgeuse *eu, struct ku_list *eu_hd2, uint32_t *g)
{
    struct edgeuse *mate = eu->eumate_p;
    struct edgeuse *both[2] = { eu, mate };
    for (int i = 0; i < 2; i++) {
        // A use still on another geometry's list leaves it first; otherwise that list would keep
        // pointing at a use that has moved on. Null or a link to itself means there is nothing to
        // leave.
        if (both[i]->l2.forw && both[i]->l2.forw != &both[i]->l2)
            ku_list_dequeue(&both[i]->l2);
        // The list link and the pointer are set together, so that a geometry's eu_hd2 and the uses
        // naming it in g agree.
        ku_list_insert(eu_hd2, &both[i]->l2);
        both[i]->g.magic_p = g;
    }
}

/* Makes the line of eu (step 3); fatal for an edge without length.  The
 * length is tested before the record is made, so the fatal path leaves
 * nothing unowned behind. */
static struct edge_g_lseg *geom_new_line(struct edgeuse *eu)
{
    const fastf_t *a = geom_start_point(eu);
    const fastf_t *b = geom_start_point(eu->eumate_p);
    vect_t dir;
    // Runs from the mate's start to the start of eu and is not normalised. With eu at (1,0,0) and
    // its mate at (4,0,0), e_dir is (-3,0,0) and e_pt is (1,0,0).
    for (int k = 0; k < 3; k++)
        dir[k] = a[k] - b[k];
    // Short in all three components is needed to refuse; one component above the threshold is
    // enough for a line.
    if (geom_is_zero(dir[0]) && geom_is_zero(dir[1]) && geom_is_zero(dir[2])) {
        ku_log("%s (%.6f, %.6f, %.6f)\n", "nmg_edge_g(): e_dir too small", dir[0], dir[1], dir[2]);
        ku_log("nmg_edge_g(): (%g %g %g) -> (%g %g %g)", b[0], b[1], b[2], a[0], a[1], a[2]);
        ku_log("%s (%.6f, %.6f, %.6f)\n", "nmg_edge_g(): Forcing e_dir to", 1.0, 0.0, 0.0);
        ku_bomb("nmg_edge_g():  0 length edge\n");
    }
    struct model *m = nmg_find_model(&eu->l.magic);
    struct edge_g_lseg *eg;
    MK_GET_NUMBERED(eg, edge_g_lseg, m);
    eg->l.magic = NMG_EDGE_G_LSEG_MAGIC;
    ku_list_init(&eg->eu_hd2);
    for (int k = 0; k < 3; k++) {
        eg->e_pt[k] = a[k];
        eg->e_dir[k] = dir[k];
    }
    return eg;
}

// Reuses a line found on another use of the same edge and makes one only if there is none. Both
// ends need coordinates and distinct vertices, and eu must have no geometry yet.
void nmg_edge_g(struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    struct edgeuse *mate = eu->eumate_p;
    NMG_CK_EDGEUSE(mate);
    geom_start_point(eu);
    geom_start_point(mate);
    if (eu->vu_p->v_p == mate->vu_p->v_p)
        ku_bomb("nmg_edge_g(): Warning - edge runs from+to same vertex, 0 len!\n");
    if (eu->g.magic_p)
        ku_bomb("nmg_edge_g() geometry already assigned\n");
    struct edge_g_lseg *eg = NULL;
    struct edgeuse *e = eu->eumate_p->radial_p;
    // Goes around the edge one pair at a time. Only a straight line is taken over; a curve found
    // on another use is passed by.
    for (; e != eu; e = e->eumate_p->radial_p) {
        if (e->g.magic_p && *e->g.magic_p == NMG_EDGE_G_LSEG_MAGIC) {
            eg = e->g.lseg_p;
            break;
        }
    }
    int made = 0;
    if (!eg) {
        eg = geom_new_line(eu);
        made = 1;
    }
    // With a line that was found, only eu and its mate are attached; the other uses keep what they
    // have.
    geom_attach_pair(eu, &eg->eu_hd2, &eg->l.magic);
    if (made) {
        // A new line goes to the remaining pairs as well. For an edge with two pairs, eu_hd2 ends
        // up with 4 entries.
        for (e = eu->eumate_p->radial_p; e != eu; e = e->eumate_p->radial_p)
            geom_attach_pair(e, &eg->eu_hd2, &eg->l.magic);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_edge_g(eu=%p) eg=%p\n", (void *)eu, (void *)eg);
}

/* Checks common to the curve makers: coordinates at both ends and a face
 * with a NURBS surface around eu. */
static void geom_ck_curve_edge(struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    geom_start_point(eu);
    geom_start_point(eu->eumate_p);
    // Curves are made only for edges in a face whose surface is a NURBS; a wire edge or a planar
    // face does not pass.
    struct faceuse *fu = nmg_find_fu_of_eu(eu);
    NMG_CK_FACEUSE(fu);
    NMG_CK_FACE(fu->f_p);
    NMG_CK_FACE_G_SNURB(fu->f_p->g.snurb_p);
}

// Sets only the order and an empty use list. Knots and control points are left to
// nmg_edge_g_cnurb, and an order of 0 stands for the form without them.
static struct edge_g_cnurb *geom_new_curve(struct edgeuse *eu, int order)
{
    struct model *m = nmg_find_model(&eu->l.magic);
    struct edge_g_cnurb *eg;
    MK_GET_NUMBERED(eg, edge_g_cnurb, m);
    eg->l.magic = NMG_EDGE_G_CNURB_MAGIC;
    ku_list_init(&eg->eu_hd2);
    eg->order = order;
    return eg;
}

/* Fills the first and last control points from the end parameters. */
static void geom_curve_ends(struct edgeuse *eu, fastf_t *pts, int n_pts, int ncoord)
{
    struct vertexuse *ends[2] = { eu->vu_p, eu->eumate_p->vu_p };
    // The second target is the last point: with 4 points of 3 coordinates it starts at offset 9.
    // The points between keep the zeros from nmg_calloc.
    fastf_t *dst[2] = { pts, pts + (size_t)(n_pts - 1) * ncoord };
    for (int i = 0; i < 2; i++) {
        NMG_CK_VERTEXUSE_A_CNURB(ends[i]->a.cnurb_p);
        const fastf_t *p = ends[i]->a.cnurb_p->param;
        dst[i][0] = p[0];
        dst[i][1] = p[1];
        if (ncoord >= 3)
            dst[i][2] = p[2];
        // A fourth coordinate is the weight, set to 1 so that the first three are the plain
        // position.
        if (ncoord == 4)
            dst[i][3] = 1.0;
    }
}

// The kv and points arrays are stored by pointer, not copied, so they must live as long as the
// curve. Where one is missing, a default is allocated instead.
void nmg_edge_g_cnurb(struct edgeuse *eu, int order, int n_knots, fastf_t *kv, int n_pts,
                      int pt_type, fastf_t *points)
{
    geom_ck_curve_edge(eu);
    if (eu->g.magic_p)
        ku_bomb("nmg_edge_g_cnurb() geometry already assigned\n");
    // The coordinate count sits above the low five bits: a pt_type of 0x62, which is 98, gives 3.
    // It is checked only when the points have to be made here.
    int ncoord = pt_type >> 5;
    if (!points && ncoord != 2 && ncoord != 3 && ncoord != 4)
        ku_bomb("nmg_edge_g_cnurb() bad ncoord?\n");
    if (n_pts < 2)
        ku_bomb("nmg_edge_g_cnurb() n_pts < 2\n");
    // The caller's vector is used only if it comes with a positive count, and then it is taken as
    // it is.
    int own_kv = n_knots > 0 && kv;
    /* The default vector holds n_knots - 2 x order interior knots; fewer
     * than 2 x order knots would make that count negative. */
    if (!own_kv && n_knots < 2 * order)
        ku_bomb("nmg_edge_g_cnurb() n_knots < 2 * order\n");
    struct edge_g_cnurb *eg = geom_new_curve(eu, order);
    if (own_kv) {
        eg->k.k_size = n_knots;
        eg->k.knots = kv;
    } else {
        // An order of 4 with 10 knots leaves 2 interior knots between 0 and 1.
        nmg_nurb_kvknot(&eg->k, order, 0.0, 1.0, n_knots - 2 * order);
    }
    eg->k.magic = NMG_KNOT_VECTOR_MAGIC;
    eg->c_size = n_pts;
    eg->pt_type = pt_type;
    if (points) {
        eg->ctl_points = points;
    } else {
        eg->ctl_points =
            (fastf_t *)nmg_calloc((size_t)n_pts * ncoord, sizeof(fastf_t), "cnurb ctl_points[]");
        geom_curve_ends(eu, eg->ctl_points, n_pts, ncoord);
    }
    // Only this pair gets the curve. Its parameters refer to the surface of one face, so other
    // uses of the edge need their own.
    geom_attach_pair(eu, &eg->eu_hd2, &eg->l.magic);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log(
            "nmg_edge_g_cnurb(eu=%p, order=%d, n_knots=%d, kv=%p, n_pts=%d, pt_type=%x, points=%p) eg=%p\n",
            (void *)eu, order, n_knots, (void *)kv, n_pts, (unsigned)pt_type, (void *)points,
            (void *)eg);
}

// Makes an order 0 curve that stores no knots or control points. The shape rests on the parameters
// at the two ends, so both vertexuses must already have them.
void nmg_edge_g_cnurb_plinear(struct edgeuse *eu)
{
    geom_ck_curve_edge(eu);
    NMG_CK_VERTEXUSE_A_CNURB(eu->vu_p->a.cnurb_p);
    NMG_CK_VERTEXUSE_A_CNURB(eu->eumate_p->vu_p->a.cnurb_p);
    if (eu->g.magic_p)
        ku_bomb("nmg_edge_g_cnurb_plinear() geometry already assigned\n");
    struct edge_g_cnurb *eg = geom_new_curve(eu, 0);
    geom_attach_pair(eu, &eg->eu_hd2, &eg->l.magic);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_edge_g_cnurb_plinear(eu=%p) order=0, eg=%p\n", (void *)eu, (void *)eg);
}

/* A new plane holding only face f, flip 0. */
static struct face_g_plane *geom_new_plane(struct face *f)
{
    // The caller fills in N. The face must be on no other f_hd by now, because the insert below
    // overwrites its links.
    struct model *m = nmg_find_model(&f->l.magic);
    struct face_g_plane *fg;
    MK_GET_NUMBERED(fg, face_g_plane, m);
    fg->magic = NMG_FACE_G_PLANE_MAGIC;
    ku_list_init(&fg->f_hd);
    f->flip = 0;
    f->g.plane_p = fg;
    ku_list_insert(&fg->f_hd, &f->l);
    return fg;
}

// The faceuse passed in becomes the side that agrees with the given plane, so choosing fu or its
// mate decides which way the face points.
static void geom_orient_pair(struct faceuse *fu)
{
    NMG_CK_FACEUSE(fu->fumate_p);
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;
}

/* Plane store of nmg_face_g; no trace line. */
static void geom_face_g(struct faceuse *fu, const plane_t p)
{
    struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    geom_orient_pair(fu);
    // Existing geometry must be a plane; the check below refuses a surface.
    struct face_g_plane *fg = f->g.plane_p;
    if (!fg)
        fg = geom_new_plane(f);
    else
        NMG_CK_FACE_G_PLANE(fg);
    // N is stored in the plane's own sense, which a flipped face sees reversed. With flip set, a p
    // of (0,0,1,5) is stored as (0,0,-1,-5).
    fastf_t sign = f->flip ? -1.0 : 1.0;
    for (int k = 0; k < 4; k++)
        fg->N[k] = sign * p[k];
}

// Writes into the existing plane record, so every other face on its f_hd moves too. nmg_face_new_g
// changes one face alone.
void nmg_face_g(struct faceuse *fu, const plane_t p)
{
    NMG_CK_FACEUSE(fu);
    geom_face_g(fu, p);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_face_g(fu=%p, p=(%g %g %g %g))\n", (void *)fu, p[0], p[1], p[2], p[3]);
}

void nmg_face_new_g(struct faceuse *fu, const plane_t pl)
{
    NMG_CK_FACEUSE(fu);
    struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    struct face_g_plane *fg = f->g.plane_p;
    if (fg)
        NMG_CK_FACE_G_PLANE(fg);
    // True when the plane has a second user: the entry after the first is not the head. A sole
    // user has nobody to disturb and is overwritten in place.
    if (fg && fg->f_hd.forw->forw != &fg->f_hd) {
        geom_orient_pair(fu);
        // The face leaves the shared plane's list first, since geom_new_plane links it into the
        // new one.
        ku_list_dequeue(&f->l);
        fg = geom_new_plane(f);
        // No sign is needed, as geom_new_plane has just set flip to 0.
        for (int k = 0; k < 4; k++)
            fg->N[k] = pl[k];
    } else {
        geom_face_g(fu, pl);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_face_new_g(fu=%p, pl=(%g %g %g %g))\n", (void *)fu, pl[0], pl[1], pl[2], pl[3]);
}

// Like the curve maker, keeps the caller's knot and mesh arrays by pointer. Null arrays are
// replaced with zeroed ones of the stated sizes, which the caller then has to fill.
void nmg_face_g_snurb(struct faceuse *fu, int u_order, int v_order, int n_u_knots, int n_v_knots,
                      fastf_t *ukv, fastf_t *vkv, int n_rows, int n_cols, int pt_type,
                      fastf_t *mesh)
{
    NMG_CK_FACEUSE(fu);
    struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    geom_orient_pair(fu);
    if (f->g.magic_p)
        ku_bomb("nmg_face_g_snurb() face already has geometry\n");
    struct model *m = nmg_find_model(&fu->l.magic);
    struct face_g_snurb *fg;
    MK_GET_NUMBERED(fg, face_g_snurb, m);
    fg->l.magic = NMG_FACE_G_SNURB_MAGIC;
    ku_list_init(&fg->f_hd);
    fg->order[0] = u_order;
    fg->order[1] = v_order;
    fg->u.magic = fg->v.magic = NMG_KNOT_VECTOR_MAGIC;
    fg->u.k_size = n_u_knots;
    fg->v.k_size = n_v_knots;
    fg->u.knots =
        ukv ? ukv : (fastf_t *)nmg_calloc((size_t)n_u_knots, sizeof(fastf_t), "u.knots[]");
    fg->v.knots =
        vkv ? vkv : (fastf_t *)nmg_calloc((size_t)n_v_knots, sizeof(fastf_t), "v.knots[]");
    fg->s_size[0] = n_rows;
    fg->s_size[1] = n_cols;
    fg->pt_type = pt_type;
    // The mesh holds rows x columns x coordinates: 4 rows and 4 columns of 3 coordinates make 48
    // values. The size_t cast comes first, so the product is not formed in int.
    fg->ctl_points = mesh ? mesh
                          : (fastf_t *)nmg_calloc((size_t)n_rows * (pt_type >> 5) * n_cols,
                                                  sizeof(fastf_t), "snurb ctl_points[]");
    f->flip = 0;
    f->g.snurb_p = fg;
    ku_list_insert(&fg->f_hd, &f->l);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log(
            "nmg_face_g_snurb(fu=%p, u_order=%d, v_order=%d, n_u_knots=%d, n_v_knots=%d, ukv=%p, vkv=%p, n_rows=%d, n_cols=%d, pt_type=%x, mesh=%p) fg=%p\n",
            (void *)fu, u_order, v_order, n_u_knots, n_v_knots, (void *)ukv, (void *)vkv, n_rows,
            n_cols, (unsigned)pt_type, (void *)mesh, (void *)fg);
}

/* Folds the loop's points into its box (step 3 of nmg_loop_g). */
static void geom_loop_fold(struct loopuse *lu, struct loop_g *lg)
{
    // The magic of the first child tells the two loop forms apart; for a vertex loop down_hd is
    // not a list that can be walked.
    uint32_t child = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
    if (child == NMG_EDGEUSE_MAGIC) {
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        {
            // Start points are enough, because in a loop each edge ends where the next one starts.
            const fastf_t *p = geom_start_point(eu);
            geom_box_fold(lg->min_pt, lg->max_pt, p, p);
            // Measuring a loop also gives lines to edges that have no geometry. An edge that
            // returns to its own vertex is left out, because nmg_edge_g treats it as fatal.
            if (!eu->g.magic_p && eu->vu_p->v_p != eu->eumate_p->vu_p->v_p)
                nmg_edge_g(eu);
        }
        return;
    }
    if (child == NMG_VERTEXUSE_MAGIC) {
        struct vertexuse *vu = NMG_LIST_FIRST(struct vertexuse, &lu->down_hd);
        NMG_CK_VERTEX(vu->v_p);
        NMG_CK_VERTEX_G(vu->v_p->vg_p);
        const fastf_t *p = vu->v_p->vg_p->coord;
        geom_box_fold(lg->min_pt, lg->max_pt, p, p);
        return;
    }
    ku_log("nmg_loop_g() loopuse down is %s (%x)\n", ku_identify_magic(child), (unsigned)child);
    ku_bomb("nmg_loop_g() loopuse has bad child\n");
}

// Measures one loopuse only, since its mate runs over the same vertices. The box record is made on
// the first call and reused later.
void nmg_loop_g(struct loop *l, const struct kn_tol *tol)
{
    NMG_CK_LOOP(l);
    KN_CK_TOL(tol);
    struct loopuse *lu = l->lu_p;
    NMG_CK_LOOPUSE(lu);
    struct loop_g *lg = l->lg_p;
    if (!lg) {
        struct model *m = nmg_find_model(lu->up.magic_p);
        MK_GET_NUMBERED(lg, loop_g, m);
        lg->magic = NMG_LOOP_G_MAGIC;
        l->lg_p = lg;
    } else {
        NMG_CK_LOOP_G(lg);
    }
    geom_box_start(lg->min_pt, lg->max_pt, INFINITY);
    geom_loop_fold(lu, lg);
    for (int k = 0; k < 3; k++) {
        fastf_t extent = lg->max_pt[k] - lg->min_pt[k];
        // A box thinner than the tolerance grows by half of it on each side. With dist 0.005, a
        // flat loop at z = 2 gets 1.9975 to 2.0025; an extent equal to dist is left alone.
        if (extent > -tol->dist && extent < tol->dist) {
            lg->min_pt[k] -= tol->dist / 2;
            lg->max_pt[k] += tol->dist / 2;
        }
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_loop_g(l=%p, tol=%p)\n", (void *)l, (const void *)tol);
}

// Remeasures the loops of one faceuse first, so their boxes need not be current. Without a
// contributing loop or a NURBS surface, the box stays inside out.
void nmg_face_bb(struct face *f, const struct kn_tol *tol)
{
    NMG_CK_FACE(f);
    KN_CK_TOL(tol);
    struct faceuse *fu = f->fu_p;
    NMG_CK_FACEUSE(fu);
    geom_box_start(f->min_pt, f->max_pt, GEOM_BIG);
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        nmg_loop_g(lu->l_p, tol);
        // An OT_BOOLPLACE loop gets its own box but does not enlarge the face.
        if (lu->orientation != OT_BOOLPLACE)
            geom_box_fold(f->min_pt, f->max_pt, lu->l_p->lg_p->min_pt, lu->l_p->lg_p->max_pt);
    }
    if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC) {
        struct face_g_snurb *fg = f->g.snurb_p;
        // A curved surface can bulge beyond the vertices of its loops, so its own bound is folded
        // in as well.
        nmg_nurb_s_bound(fg, fg->min_pt, fg->max_pt);
        geom_box_fold(f->min_pt, f->max_pt, fg->min_pt, fg->max_pt);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_face_bb(f=%p, tol=%p)\n", (void *)f, (const void *)tol);
}

// Rebuilds the boxes below it and then folds in faces, wire loops, wire edges and the lone vertex.
// A shell without children is fatal, so callers must have removed or filled it.
void nmg_shell_a(struct shell *s, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    if (nmg_shell_is_empty(s)) {
        ku_log("nmg_shell_a() at %d in %s. Shell has no children\n", __LINE__, __FILE__);
        ku_bomb("nmg_shell_a\n");
    }
    struct shell_a *sa = s->sa_p;
    if (!sa) {
        struct model *m = nmg_find_model(&s->l.magic);
        MK_GET_NUMBERED(sa, shell_a, m);
        sa->magic = NMG_SHELL_A_MAGIC;
        s->sa_p = sa;
    } else {
        NMG_CK_SHELL_A(sa);
    }
    geom_box_start(sa->min_pt, sa->max_pt, GEOM_BIG);
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        // Both uses of a face are on fu_hd, so its box is computed and folded twice with the same
        // result.
        nmg_face_bb(fu->f_p, tol);
        geom_box_fold(sa->min_pt, sa->max_pt, fu->f_p->min_pt, fu->f_p->max_pt);
    }
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &s->lu_hd)
    {
        nmg_loop_g(lu->l_p, tol);
        geom_box_fold(sa->min_pt, sa->max_pt, lu->l_p->lg_p->min_pt, lu->l_p->lg_p->max_pt);
    }
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &s->eu_hd)
    {
        // Only the start is folded: an edge's mate is on the same list and brings the other end.
        const fastf_t *p = geom_start_point(eu);
        geom_box_fold(sa->min_pt, sa->max_pt, p, p);
    }
    // A lone vertex may still lack coordinates, as after nmg_msv; it is then skipped and the box
    // stays inside out. Wire edges have no such leave, because geom_start_point requires
    // coordinates.
    if (s->vu_p && s->vu_p->v_p->vg_p) {
        const fastf_t *p = s->vu_p->v_p->vg_p->coord;
        geom_box_fold(sa->min_pt, sa->max_pt, p, p);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_shell_a(s=%p, tol=%p)\n", (void *)s, (const void *)tol);
}

// Calls nmg_shell_a for every shell, so one call brings the whole region up to date. A region
// without shells keeps an inside-out box from 1e73 to -1e73.
void nmg_region_a(struct nmgregion *r, const struct kn_tol *tol)
{
    NMG_CK_REGION(r);
    KN_CK_TOL(tol);
    struct nmgregion_a *ra = r->ra_p;
    if (!ra) {
        NMG_CK_MODEL(r->m_p);
        MK_GET_NUMBERED(ra, nmgregion_a, r->m_p);
        ra->magic = NMG_REGION_A_MAGIC;
        r->ra_p = ra;
    } else {
        NMG_CK_REGION_A(ra);
    }
    geom_box_start(ra->min_pt, ra->max_pt, GEOM_BIG);
    struct shell *s;
    KU_LIST_FOR(s, struct shell, &r->s_hd)
    {
        // Has to come before the fold, since it creates s->sa_p when the shell has none.
        nmg_shell_a(s, tol);
        geom_box_fold(ra->min_pt, ra->max_pt, s->sa_p->min_pt, s->sa_p->max_pt);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_region_a(r=%p, tol=%p)\n", (void *)r, (const void *)tol);
}
