/*
 * tri_cutjoin.cpp: the two topology edits the triangulator makes on
 * mapped loops (cutting one loop in two between two of its vertexuses,
 * joining two loops at two vertexuses) and the direction searches that
 * choose which use of a vertex a cut or join leaves from.
 *
 * Invariant: every vertexuse an edit makes is entered in the table before
 * the edit returns, so the table stays complete.
 */
#include <math.h>

#include "kn/plot.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "unit_internal.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_tri2d.h"

// Edits go through nmg_cut_loop or nmg_join_2loops, after which vertexuses of the result are
// entered in the tbl2d. When the two points lie in different loops, pick_pt2d_for_cutjoin may
// first swap each entry for another use of the same vertex. It asks nmg_find_first for the uses at
// the extremes of the direction between the points; that calls pick_edges to choose an edge at the
// vertex and pick_eu to choose one edgeuse of that edge. A broken precondition ends in ku_bomb, so
// callers get no error code to test.
static int cutjoin_dbg(void)
{
    return (nmg_debug & NMG_DEBUG_TRI) != 0;
}

static const fastf_t *cutjoin_pt(const struct vertexuse *vu)
{
    return vu->v_p->vg_p->coord;
}

/* The edgeuse after (dir >= 0) or before eu in its loop, circularly. */
static struct edgeuse *cutjoin_step(const struct edgeuse *eu, int dir)
{
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    struct ku_list *p = dir >= 0 ? eu->l.forw : eu->l.back;
    // The list head is a node of the ring but no edgeuse, so it is stepped over. In a loop of one
    // edgeuse the step therefore comes back to eu itself.
    if (p == hd)
        p = dir >= 0 ? p->forw : p->back;
    // The cast relies on the list links being the first member of struct edgeuse.
    return (struct edgeuse *)p;
}

/* The entry of vu, fatal when missing (the table must be complete). */
static struct pt2d *cutjoin_entry(const struct tbl2d *tbl, const struct vertexuse *vu,
                                  const char *fatal)
{
    struct pt2d *p = nmg_tbl2d_find(tbl, vu);
    if (!p)
        ku_bomb(fatal);
    return p;
}

/* "bad_tri_cut.plot3": the attempted cut p1 -> p2 in white between grey
 * lead-in and lead-out stubs. */
static void cutjoin_plot_bad_cut(const struct pt2d *p1, const struct pt2d *p2)
{
    char name[NMG_PLOT_NAME_MAX];
    FILE *fp = nmg_plot_open(name, sizeof(name), "bad_tri_cut.plot3", NULL, NULL);
    if (!fp)
        ku_bomb("cut_mapped_loop() goodnight 2\n");
    const fastf_t *a = cutjoin_pt(p1->vu_p), *b = cutjoin_pt(p2->vu_p);
    vect_t d;
    point_t before, beyond;
    // The stubs are fractions of the cut vector d. With a = (0,0,0) and b = (4,0,0), before is
    // (-1,0,0) and beyond is (6,0,0), so the longer stub marks the p2 end.
    KN_VSUB2(d, b, a);
    KN_VJOIN1(before, a, -0.25, d);
    KN_VJOIN1(beyond, b, 0.5, d);
    kn_plot_color(fp, 100, 100, 100);
    kn_plot3_vline(fp, before, a);
    kn_plot_color(fp, 255, 255, 255);
    kn_plot3_vline(fp, a, b);
    kn_plot_color(fp, 100, 100, 100);
    kn_plot3_vline(fp, b, beyond);
    fclose(fp);
}

/* Gives the uses of v in the three loops round the cut the normal of the
 * entry's vertexuse, turned for each use's faceuse. */
static void cutjoin_spread_normal(const struct pt2d *p, const struct loopuse *old_lu,
                                  const struct loopuse *new_lu)
{
    const struct vertexuse *vu = p->vu_p;
    // The attribute may be null, so it is tested before its magic is read. Without a plane normal
    // on the entry's vertexuse there is nothing to spread.
    if (!vu->a.magic_p || *vu->a.magic_p != NMG_VERTEXUSE_A_PLANE_MAGIC)
        return;
    vect_t m;
    KN_VMOVE(m, vu->a.plane_p->N);
    const struct faceuse *fu = nmg_find_fu_of_vu(vu);
    // m becomes the normal as an OT_SAME faceuse sees it, whichever side the entry's use is on. A
    // use in an OT_OPPOSITE faceuse with N = (0,0,-1) gives m = (0,0,1) and neg = (0,0,-1).
    if (fu && fu->orientation == OT_OPPOSITE)
        KN_VREVERSE(m, m);
    vect_t neg;
    KN_VREVERSE(neg, m);
    struct vertexuse *o;
    KU_LIST_FOR(o, struct vertexuse, &vu->v_p->vu_hd)
    {
        // A use that already carries an attribute keeps it. This also passes over the entry's own
        // vertexuse.
        if (o->a.magic_p)
            continue;
        const struct loopuse *lu = nmg_find_lu_of_vu(o);
        // Only the two loops of the cut and their mates are touched; other loops meeting at this
        // vertex keep their uses as they are.
        if (lu != old_lu && lu != old_lu->lumate_p && lu != new_lu && lu != new_lu->lumate_p)
            continue;
        const struct faceuse *ofu = nmg_find_fu_of_vu(o);
        if (!ofu)
            continue;
        if (ofu->orientation == OT_SAME)
            nmg_vertexuse_nv(o, m);
        else if (ofu->orientation == OT_OPPOSITE)
            nmg_vertexuse_nv(o, neg);
    }
}

// Cuts the loop holding p1 and p2 along a new edge between them; entries from two different loops
// are fatal. The result is the entry for the start of the edgeuse that now comes before p1's use,
// which lets a caller go on from there.
struct pt2d *cut_mapped_loop(struct tbl2d *tbl, struct pt2d *p1, struct pt2d *p2,
                             const struct kn_tol *tol, int join_ok, struct ku_list *vlfree)
{
    NMG_CK_TBL2D(tbl);
    KN_CK_TOL(tol);
    NMG_CK_PT2D(p1);
    NMG_CK_PT2D(p2);
    NMG_CK_VERTEXUSE(p1->vu_p);
    NMG_CK_VERTEXUSE(p2->vu_p);
    if (cutjoin_dbg())
        ku_log("\tcutting loop @ %g %g -> %g %g\n", p1->coord[0], p1->coord[1], p2->coord[0],
               p2->coord[1]);
    if (nmg_find_lu_of_vu(p1->vu_p) != nmg_find_lu_of_vu(p2->vu_p)) {
        ku_log("parent loops are not the same %s %d\n", __FILE__, __LINE__);
        ku_bomb("cut_mapped_loop() goodnight 1\n");
    }
    pick_pt2d_for_cutjoin(tbl, &p1, &p2, tol);
    struct loopuse *old_lu = nmg_find_lu_of_vu(p1->vu_p);
    if (old_lu != nmg_find_lu_of_vu(p2->vu_p)) {
        if (join_ok) {
            if (nmg_debug)
                ku_log("cut_mapped_loop() parent loops are not the same %s %d, trying join\n",
                       __FILE__, __LINE__);
            join_mapped_loops(tbl, p1, p2, vlfree, tol);
            return NULL;
        }
        ku_log("parent loops are not the same %s %d\n", __FILE__, __LINE__);
        /* the picture of the failed cut is a debug aid like the others */
        if (cutjoin_dbg())
            cutjoin_plot_bad_cut(p1, p2);
        ku_bomb("cut_mapped_loop() goodnight 3\n");
    }
    struct loopuse *new_lu = nmg_cut_loop(p1->vu_p, p2->vu_p, vlfree);
    nmg_loop_g(new_lu->l_p, tol);
    cutjoin_spread_normal(p1, old_lu, new_lu);
    cutjoin_spread_normal(p2, old_lu, new_lu);
    // Relies on nmg_cut_loop leaving the edge of the cut last in new_lu's list. That edgeuse and
    // its radial on the other side of the cut start at the vertexuses that need entries.
    struct edgeuse *closing = (struct edgeuse *)new_lu->down_hd.back;
    NMG_CK_EDGEUSE(closing);
    map_new_vertexuse(tbl, closing->vu_p);
    map_new_vertexuse(tbl, closing->radial_p->vu_p);
    // This must follow the mapping above: the edgeuse before p1 can be the cut edge itself, whose
    // start had no entry until then.
    struct edgeuse *before = cutjoin_step(p1->vu_p->up.eu_p, -1);
    return nmg_tbl2d_find(tbl, before->vu_p);
}

/* Enters every start vertexuse of lu that has no entry. */
static void cutjoin_map_loop(struct tbl2d *tbl, const struct loopuse *lu)
{
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    if (!nmg_tbl2d_find(tbl, eu->vu_p))
        map_new_vertexuse(tbl, eu->vu_p);
}

static int cutjoin_orient_ok(int o)
{
    return o == OT_SAME || o == OT_OPPOSITE;
}

// Merges two different loops of which at most one is OT_OPPOSITE. Loops that share the vertex are
// joined at the uses passed in, others at the uses pick_pt2d_for_cutjoin selects. The entries are
// passed by value, so a caller's own p1 and p2 still name the original uses afterwards.
void join_mapped_loops(struct tbl2d *tbl, struct pt2d *p1, struct pt2d *p2, struct ku_list *vlfree,
                       const struct kn_tol *tol)
{
    (void)vlfree;
    NMG_CK_TBL2D(tbl);
    NMG_CK_PT2D(p1);
    NMG_CK_PT2D(p2);
    KN_CK_TOL(tol);
    struct vertexuse *vu1 = p1->vu_p, *vu2 = p2->vu_p;
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_VERTEXUSE(vu2);
    if (cutjoin_dbg())
        ku_log("join_mapped_loops()\n");
    const struct loopuse *lu1 = nmg_find_lu_of_vu(vu1), *lu2 = nmg_find_lu_of_vu(vu2);
    NMG_CK_LOOPUSE(lu1);
    NMG_CK_LOOPUSE(lu2);
    if (!cutjoin_orient_ok(lu1->orientation) || !cutjoin_orient_ok(lu2->orientation))
        ku_bomb("join_mapped_loops(): loopuse orientation is not OT_SAME or OT_OPPOSITE\n");
    if (lu1->orientation == OT_OPPOSITE && lu2->orientation == OT_OPPOSITE)
        ku_bomb("join_mapped_loops(): both loopuse can not have orientation OT_OPPOSITE (1)\n");
    if (p1 == p2 || lu1 == lu2) {
        if (p1 == p2) {
            const fastf_t *c = cutjoin_pt(vu1);
            ku_log("join_mapped_loops(): %s %d Attempting to join loop to itself at (%g %g %g)?\n",
                   __FILE__, __LINE__, c[0], c[1], c[2]);
        } else {
            ku_log("join_mapped_loops(): parent loops are the same %s %d\n", __FILE__, __LINE__);
        }
        ku_bomb("join_mapped_loops(): bombing\n");
    }
    struct vertexuse *vu;
    // Two uses of one vertex have a zero vector between them, which gives the direction search
    // nothing to go by, so the join takes vu1 and vu2 as they are.
    if (vu1->v_p == vu2->v_p) {
        if (cutjoin_dbg()) {
            const fastf_t *c = cutjoin_pt(vu1);
            ku_log("join_mapped_loops(): Joining two loops that share a vertex at (%g %g %g)\n",
                   c[0], c[1], c[2]);
        }
        vu = nmg_join_2loops(vu1, vu2);
    } else {
        pick_pt2d_for_cutjoin(tbl, &p1, &p2, tol);
        // The pick may have moved either entry to another use of its vertex, even one in a
        // different loop, so uses and loops are read again and the checks repeated. If p1's vertex
        // also lies on p2's loop, for example, the pick can land there and make lu1 equal to lu2.
        vu1 = p1->vu_p;
        vu2 = p2->vu_p;
        lu1 = nmg_find_lu_of_vu(vu1);
        lu2 = nmg_find_lu_of_vu(vu2);
        if (lu1 == lu2)
            ku_bomb("join_mapped_loops(): attempting to join a loopuse to itself\n");
        if (vu1 == vu2)
            ku_bomb("join_mapped_loops(): attempting to join a vertexuse to itself\n");
        if (lu1->orientation == OT_OPPOSITE && lu2->orientation == OT_OPPOSITE)
            ku_bomb("join_mapped_loops(): both loopuse can not have orientation OT_OPPOSITE (2)\n");
        if (*vu2->up.magic_p != NMG_EDGEUSE_MAGIC)
            ku_bomb("join_mapped_loops(): vertexuse vu2 must belong to an edgeuse\n");
        if (cutjoin_dbg()) {
            const fastf_t *a = cutjoin_pt(vu1), *b = cutjoin_pt(vu2);
            const fastf_t *an = cutjoin_pt(cutjoin_step(vu1->up.eu_p, 1)->vu_p);
            const fastf_t *bn = cutjoin_pt(cutjoin_step(vu2->up.eu_p, 1)->vu_p);
            ku_log("join_mapped_loops(): joining loops between:\n\t%g %g %g -> (%g %g %g)\n\tand%g "
                   "%g %g -> (%g %g %g)\n",
                   a[0], a[1], a[2], an[0], an[1], an[2], b[0], b[1], b[2], bn[0], bn[1], bn[2]);
        }
        vu = nmg_join_2loops(vu1, vu2);
        if (vu == vu2)
            ku_bomb("join_mapped_loops(): vu == vu2\n");
    }
    // Two loops have become one, so it is reached through the use the join returned and not
    // through lu1 or lu2. Walking all of it means the code need not know which uses are new.
    cutjoin_map_loop(tbl, vu->up.eu_p->up.lu_p);
}

// Replaces *p1 by the use on the edge pointing most along the line from p1 to p2, and *p2 by the
// use on the edge pointing most back along it. With p1 at (0,0,0) and p2 at (4,0,0), p1 gets the
// edge nearest to +x and p2 the edge nearest to -x.
void pick_pt2d_for_cutjoin(struct tbl2d *tbl, struct pt2d **p1, struct pt2d **p2,
                           const struct kn_tol *tol)
{
    struct vertexuse *vu1 = (*p1)->vu_p, *vu2 = (*p2)->vu_p;
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_VERTEXUSE(vu2);
    if (cutjoin_dbg())
        ku_log("\tpick_pt2d_for_cutjoin()\n");
    // Within one loop both entries are left exactly as given.
    if (nmg_find_lu_of_vu(vu1) == nmg_find_lu_of_vu(vu2))
        return;
    vect_t dir;
    KN_VSUB2(dir, cutjoin_pt(vu2), cutjoin_pt(vu1));
    if (cutjoin_dbg())
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "\t\tdir", dir[0], dir[1], dir[2]);
    // The faceuse of vu1 limits the search at both vertices, so both picks lie on the same side of
    // the same face.
    const struct faceuse *fu = nmg_find_fu_of_vu(vu1);
    if (!fu) {
        ku_log("%s: %d no faceuse parent of vu\n", __FILE__, __LINE__);
        ku_bomb("Bye now\n");
    }
    const char *missing = "pick_pt2d_for_cutjoin(): chosen vertexuse has no 2D point\n";
    struct vertexuse *first, *last;
    nmg_find_first(vu1->v_p, &first, &last, dir, fu, tol);
    // Both extremes are looked up although only one is kept, so a missing entry for the unused one
    // is fatal too.
    struct pt2d *f1 = cutjoin_entry(tbl, first, missing), *l1 = cutjoin_entry(tbl, last, missing);
    if (cutjoin_dbg())
        ku_log("\tp1 pick %g %g -> %g %g (first)\n\t\t%g %g -> %g %g (last)\n", (*p1)->coord[0],
               (*p1)->coord[1], f1->coord[0], f1->coord[1], (*p1)->coord[0], (*p1)->coord[1],
               l1->coord[0], l1->coord[1]);
    *p1 = l1;
    // dir is not reversed for the second vertex; here the lowest score, "first", is the edge that
    // points back towards p1.
    nmg_find_first(vu2->v_p, &first, &last, dir, fu, tol);
    struct pt2d *f2 = cutjoin_entry(tbl, first, missing), *l2 = cutjoin_entry(tbl, last, missing);
    if (cutjoin_dbg())
        ku_log("\tp2 pick %g %g -> %g %g (first)\n\t\t%g %g -> %g %g (last)\n", (*p2)->coord[0],
               (*p2)->coord[1], f2->coord[0], f2->coord[1], (*p2)->coord[0], (*p2)->coord[1],
               l2->coord[0], l2->coord[1]);
    *p2 = f2;
}

/* The use of v that E names: E's start when E starts at v, else the start
 * of the edgeuse after E, which must end at v. */
static struct vertexuse *cutjoin_use_at(const struct edgeuse *e, const struct vertex *v,
                                        const char *what)
{
    if (e->vu_p->v_p == v)
        return e->vu_p;
    // The mate runs the opposite way along the edge, so its start is the end of e.
    if (e->eumate_p->vu_p->v_p != v) {
        const fastf_t *a = cutjoin_pt(e->vu_p), *b = cutjoin_pt(e->eumate_p->vu_p);
        ku_log("I got %s: %g %g %g -> %g %g %g but...\n", what, a[0], a[1], a[2], b[0], b[1], b[2]);
        ku_bomb("I can't find the right vertex\n");
    }
    // e ends at v, and the next edgeuse of the loop starts where e ends, so its start is the use
    // wanted.
    return cutjoin_step(e, 1)->vu_p;
}

// Finds the uses of v whose edges lie most against dir (*first) and most along it (*last).
// pick_edges settles the edge by angle; pick_eu then settles which of that edge's uses in fu
// counts, by lowest left-vector score for *first and highest for *last. Both results can be the
// same use.
void nmg_find_first(const struct vertex *v, struct vertexuse **first, struct vertexuse **last,
                    const vect_t dir_in, const struct faceuse *fu, const struct kn_tol *tol)
{
    (void)tol;
    if (!first || !last) {
        ku_log(!first ? "%s: %d first_vu is null ptr\n" : "%s: %d last_vu is null ptr\n", __FILE__,
               __LINE__);
        ku_bomb("terminating\n");
    }
    vect_t dir;
    // dir_in belongs to the caller, so a copy is scaled to unit length.
    KN_VMOVE(dir, dir_in);
    voziva_unitize(dir);
    if (cutjoin_dbg()) {
        const fastf_t *c = v->vg_p->coord;
        ku_log("\t  nmg_find_first(v:(%g %g %g) dir:(%g %g %g))\n", c[0], c[1], c[2], dir[0],
               dir[1], dir[2]);
    }
    struct vertexuse *vmin = NULL, *vmax = NULL;
    int smin = 0, smax = 0;
    pick_edges(v, &vmin, &smin, &vmax, &smax, fu, dir);
    if (!vmin || !vmax)
        ku_bomb("nmg_find_first(): vertex has no edge in the faceuse\n");
    struct edgeuse *e = vmin->up.eu_p;
    // A side of -1 means the edge arrives at v and so belongs to the preceding edgeuse. For the
    // use at B in A->B->C, side 1 stands for B->C and side -1 for A->B.
    e = pick_eu(smin > 0 ? e : cutjoin_step(e, -1), fu, dir, 0);
    if (!e)
        ku_bomb("nmg_find_first(): edge has no use in the faceuse\n");
    *first = cutjoin_use_at(e, v, "eu_first");
    e = vmax->up.eu_p;
    e = pick_eu(smax > 0 ? e : cutjoin_step(e, -1), fu, dir, 1);
    if (!e)
        ku_bomb("nmg_find_first(): edge has no use in the faceuse\n");
    *last = cutjoin_use_at(e, v, "eu_last");
}

/* Scores the edge from v to other against dir for use u and side. */
static void cutjoin_score(const struct vertex *v, const struct vertex *other, const vect_t dir,
                          struct vertexuse *u, int side, double *smin, double *smax,
                          struct vertexuse **vu_min, int *min_side, struct vertexuse **vu_max,
                          int *max_side)
{
    vect_t d;
    KN_VSUB2(d, other->vg_p->coord, v->vg_p->coord);
    // An edge of practically no length has no direction to score. The value compared is the
    // squared length.
    if (KN_MAGSQ(d) <= KN_NEAR_ZERO)
        return;
    voziva_unitize(d);
    // Both vectors have unit length, so s is the cosine of the angle between them: 1 along dir, 0
    // across it, -1 against it.
    double s = KN_VDOT(d, dir);
    if (s > *smax) {
        *smax = s;
        *vu_max = u;
        *max_side = side;
    }
    if (s < *smin) {
        *smin = s;
        *vu_min = u;
        *min_side = side;
    }
}

// Scores both loop edges at each use of v in fu and reports the extremes, with the side telling
// whether the edge leaves (1) or arrives (-1). The vertexuse outputs stay null when no edge
// qualified, which the caller must test.
void pick_edges(const struct vertex *v, struct vertexuse **vu_min, int *min_side,
                struct vertexuse **vu_max, int *max_side, const struct faceuse *fu,
                const vect_t dir)
{
    // A cosine lies within -1 to 1, so these start values lose to the first edge scored. A single
    // edge with s = 0.5 becomes both minimum and maximum.
    double smin = 2, smax = -2;
    *vu_min = *vu_max = NULL;
    *min_side = *max_side = 0;
    struct vertexuse *u;
    KU_LIST_FOR(u, struct vertexuse, &v->vu_hd)
    {
        if (u->v_p != v)
            ku_bomb("vertexuse does not acknowledge parents\n");
        // The parent of a vertexuse need not be an edgeuse, so the magic is checked before up.eu_p
        // is read.
        if (nmg_find_fu_of_vu(u) != fu || *u->up.magic_p != NMG_EDGEUSE_MAGIC) {
            if (cutjoin_dbg())
                ku_log("\t\tskipping irrelevant vertexuse\n");
            continue;
        }
        const struct edgeuse *eu = u->up.eu_p;
        cutjoin_score(v, cutjoin_step(eu, 1)->vu_p->v_p, dir, u, 1, &smin, &smax, vu_min, min_side,
                      vu_max, max_side);
        cutjoin_score(v, cutjoin_step(eu, -1)->vu_p->v_p, dir, u, -1, &smin, &smax, vu_min,
                      min_side, vu_max, max_side);
    }
}

// Walks round the edge of eu and returns the use in fu whose left vector scores highest (find_max)
// or lowest against dir, or null when fu does not use the edge. One faceuse can hold both sides of
// an edge: with dir (0,1,0) and left vectors (0,1,0) and (0,-1,0), find_max takes the first and
// the other mode the second.
struct edgeuse *pick_eu(struct edgeuse *eu, const struct faceuse *fu, const vect_t dir,
                        int find_max)
{
    struct edgeuse *best = NULL;
    double score = find_max ? -2 : 2;
    struct edgeuse *e = eu;
    int to_radial = 1;
    do {
        if (nmg_find_fu_of_eu(e) == fu) {
            vect_t left;
            if (nmg_find_eu_leftvec(left, e) < 0) {
                ku_log("%s %d: edgeuse no longer in faceuse?\n", __FILE__, __LINE__);
                ku_bomb("bombing");
            }
            double s = KN_VDOT(left, dir);
            // The comparison is strict, so on a tie the use met first stays.
            if (find_max ? s > score : s < score) {
                score = s;
                best = e;
            }
        }
        // Alternating radial and mate goes through the faces round the edge and returns to eu.
        // With two faces the path is eu, its radial, that one's mate, the radial of that, then eu
        // again.
        e = to_radial ? e->radial_p : e->eumate_p;
        to_radial = !to_radial;
    } while (e != eu);
    return best;
}
