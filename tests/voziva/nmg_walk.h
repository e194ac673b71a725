/*
 * nmg_walk.h: a plain walk of a non-manifold model for the tests, kept
 * apart from the library's own code: it counts records by kind, checks
 * that indices are distinct and below maxindex, and checks the mate,
 * radial and parent links, returning the first fault as text.
 */
#ifndef NMG_WALK_H
#define NMG_WALK_H

#include <map>
#include <set>
#include <string>

#include "voziva/nmg.h"

namespace nw {

// Result of a walk. Records are kept by address under their kind, so one reached along several
// paths counts once; an empty fault means no check failed.
struct Census {
    std::map<std::string, std::set<const void *>> kinds;
    std::set<int32_t> indices;
    std::string fault;
    long arrays = 0; /* knot and control-point arrays seen */

    // Looks up with find, as operator[] would add an empty kind and cannot be used on a const map.
    size_t count(const std::string &k) const
    {
        auto it = kinds.find(k);
        return it == kinds.end() ? 0 : it->second.size();
    }
    /* Records plus arrays: what the allocation wrappers hold for the model. */
    long blocks() const
    {
        // Starts at one because census() never notes the model itself.
        long n = 1; /* the model */
        for (auto &k : kinds)
            n += (long)k.second.size();
        return n + arrays;
    }
};

// Records p under its kind and checks its index on the first sighting only. A vertex shared by
// four uses is noted four times, and without the early return its own index would look repeated.
// The index set is common to all kinds, so a face and an edge with the same index clash.
inline void note(Census &c, const std::string &kind, const void *p, int32_t index,
                 const struct model *m)
{
    if (!p)
        return;
    if (!c.kinds[kind].insert(p).second)
        return;
    // With maxindex 10 the accepted indices are 1 to 9. Once a fault is set neither index check
    // runs, but records are still counted.
    if (c.fault.empty() && (index <= 0 || index >= m->maxindex))
        c.fault = kind + " index out of range";
    if (c.fault.empty() && !c.indices.insert(index).second)
        c.fault = kind + " index repeated";
}

// Keeps the earliest fault; later ones often just follow from it.
inline void fail(Census &c, const std::string &why)
{
    if (c.fault.empty())
        c.fault = why;
}

// The parent is compared by address alone, so the same check serves an edgeuse, a loopuse or a
// shell as owner.
inline void walk_vu(Census &c, const struct model *m, const struct vertexuse *vu,
                    const void *parent)
{
    note(c, "vertexuse", vu, vu->index, m);
    if (vu->up.magic_p != parent)
        fail(c, "vertexuse parent");
    const struct vertex *v = vu->v_p;
    note(c, "vertex", v, v->index, m);
    // Link and list must agree both ways: vu has to be on the list of the vertex it names, and
    // each use on that list has to name the same vertex.
    bool found = false;
    const struct vertexuse *x;
    KU_LIST_FOR(x, const struct vertexuse, &v->vu_hd)
    {
        if (x == vu)
            found = true;
        if (x->v_p != v)
            fail(c, "vertexuse on wrong vertex list");
    }
    if (!found)
        fail(c, "vertexuse missing from its vertex");
    if (v->vg_p)
        note(c, "vertex_g", v->vg_p, v->vg_p->index, m);
    // The magic number at the start of the attribute tells which union member is live; whatever is
    // not a plane is counted as a cnurb.
    if (vu->a.magic_p) {
        if (*vu->a.magic_p == NMG_VERTEXUSE_A_PLANE_MAGIC)
            note(c, "vertexuse_a_plane", vu->a.plane_p, vu->a.plane_p->index, m);
        else
            note(c, "vertexuse_a_cnurb", vu->a.cnurb_p, vu->a.cnurb_p->index, m);
    }
}

inline void walk_eu(Census &c, const struct model *m, const struct edgeuse *eu, const void *parent)
{
    note(c, "edgeuse", eu, eu->index, m);
    if (eu->up.magic_p != parent)
        fail(c, "edgeuse parent");
    if (eu->eumate_p->eumate_p != eu)
        fail(c, "edgeuse mate");
    // Passes also for an edge with a single pair of uses, where each use is the other's radial.
    if (eu->radial_p->radial_p != eu)
        fail(c, "edgeuse radial");
    if (eu->e_p != eu->eumate_p->e_p)
        fail(c, "edgeuse mates on two edges");
    if (eu->g.magic_p != eu->eumate_p->g.magic_p)
        fail(c, "edgeuse mates on two geometries");
    const struct edge *e = eu->e_p;
    note(c, "edge", e, e->index, m);
    /* the fan from e->eu_p must reach eu and run between eu's two vertices */
    bool reached = false;
    const struct edgeuse *f = e->eu_p;
    // Each step crosses to the mate and then to its radial, so f lands on one use of each pair;
    // that is why eu and its mate are both accepted. The guard ends the loop if a broken ring
    // never comes back to e->eu_p.
    int guard = 0;
    do {
        if (f == eu || f == eu->eumate_p)
            reached = true;
        if (f->e_p != e)
            fail(c, "fan member on another edge");
        f = f->eumate_p->radial_p;
    } while (f != e->eu_p && ++guard < 100000);
    if (!reached)
        fail(c, "edgeuse not in its edge's fan");
    if (eu->g.magic_p) {
        if (*eu->g.magic_p == NMG_EDGE_G_LSEG_MAGIC) {
            note(c, "edge_g_lseg", eu->g.lseg_p, eu->g.lseg_p->index, m);
        } else {
            const struct edge_g_cnurb *g = eu->g.cnurb_p;
            // Must come before note(), which puts g in the set; afterwards the curve would look
            // already seen and its arrays would go uncounted. A curve of order 0 adds no arrays.
            if (c.kinds["edge_g_cnurb"].count(g) == 0 && g->order != 0)
                c.arrays += (g->k.knots ? 1 : 0) + (g->ctl_points ? 1 : 0);
            note(c, "edge_g_cnurb", g, g->index, m);
        }
    }
    walk_vu(c, m, eu->vu_p, eu);
}

inline void walk_lu(Census &c, const struct model *m, const struct loopuse *lu, const void *parent)
{
    note(c, "loopuse", lu, lu->index, m);
    if (lu->up.magic_p != parent)
        fail(c, "loopuse parent");
    if (lu->lumate_p->lumate_p != lu || lu->lumate_p->l_p != lu->l_p)
        fail(c, "loopuse mate");
    note(c, "loop", lu->l_p, lu->l_p->index, m);
    if (lu->l_p->lg_p)
        note(c, "loop_g", lu->l_p->lg_p, lu->l_p->lg_p->index, m);
    // The first child's magic separates the two kinds of loop. In a loop of one vertex, forw
    // points straight at the vertexuse and back is null, so it must not be walked as a list.
    uint32_t child = lu->down_hd.forw->magic;
    if (child == NMG_VERTEXUSE_MAGIC) {
        if (lu->down_hd.back != nullptr)
            fail(c, "vertex loop back link");
        walk_vu(c, m, (const struct vertexuse *)lu->down_hd.forw, lu);
        return;
    }
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        walk_eu(c, m, eu, lu);
        // Edge mates must pair up across the two loopuses, not within one.
        if (eu->eumate_p->up.lu_p != lu->lumate_p)
            fail(c, "edgeuse mate outside mate loopuse");
    }
}

// Walks down from regions to shells, then through each shell's faceuses, wire loops, wire edges
// and lone vertexuse, handing each child its owner for the parent check. It does not stop at a
// fault, so the counts cover what the walk reaches.
inline Census census(const struct model *m)
{
    Census c;
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        note(c, "region", r, r->index, m);
        if (r->m_p != m)
            fail(c, "region parent");
        if (r->ra_p)
            note(c, "region_a", r->ra_p, r->ra_p->index, m);
        const struct shell *s;
        KU_LIST_FOR(s, const struct shell, &r->s_hd)
        {
            note(c, "shell", s, s->index, m);
            if (s->r_p != r)
                fail(c, "shell parent");
            if (s->sa_p)
                note(c, "shell_a", s->sa_p, s->sa_p->index, m);
            const struct faceuse *fu;
            KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
            {
                note(c, "faceuse", fu, fu->index, m);
                // Mates must point at each other and lie in the same shell.
                if (fu->s_p != s || fu->fumate_p->fumate_p != fu || fu->fumate_p->s_p != s)
                    fail(c, "faceuse pair");
                const struct face *f = fu->f_p;
                note(c, "face", f, f->index, m);
                if (f->g.magic_p) {
                    if (*f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
                        note(c, "face_g_plane", f->g.plane_p, f->g.plane_p->index, m);
                    } else {
                        const struct face_g_snurb *g = f->g.snurb_p;
                        // The three arrays are the u knots, the v knots and the control points.
                        // They are added before note() so that a surface met through both faceuses
                        // is counted once.
                        if (c.kinds["face_g_snurb"].count(g) == 0)
                            c.arrays += 3;
                        note(c, "face_g_snurb", g, g->index, m);
                    }
                }
                const struct loopuse *lu;
                KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) walk_lu(c, m, lu, fu);
            }
            const struct loopuse *lu;
            KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd) walk_lu(c, m, lu, s);
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &s->eu_hd)
            {
                walk_eu(c, m, eu, s);
                // A wire edge's mate hangs from the shell too, not from a loopuse.
                if (eu->eumate_p->up.s_p != s)
                    fail(c, "wire mate outside shell");
            }
            if (s->vu_p) {
                walk_vu(c, m, s->vu_p, s);
                // A shell may hold a lone vertexuse only while its face, loop and edge lists are
                // all empty.
                if (!ku_list_is_empty(&s->fu_hd) || !ku_list_is_empty(&s->lu_hd) ||
                    !ku_list_is_empty(&s->eu_hd))
                    fail(c, "lone vertexuse beside other children");
            }
        }
    }
    return c;
}

} // namespace nw

#endif /* NMG_WALK_H */
