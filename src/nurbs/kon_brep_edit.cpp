/*
 * kon_brep_edit.cpp: edits of a whole B-rep: transformation, cutting
 * surfaces to their faces, dropping unused geometry, appending another
 * B-rep, and a face's change of parameters.
 *
 * Invariant: each edit keeps the B-rep's validity and every vertex and
 * trim point where it was on the (transformed) model; an edit that cannot
 * be done whole changes nothing.
 */
#include <cmath>
#include <vector>

#include "nurbs/kon_brep.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_xform.h"

#include "kon_brep_build.h"

namespace kon {

// Moves, trims, renumbers and merges the tables of a B-rep, whose elements name each other and
// their geometry by table index. Transform, Append and SetDomain prepare their new geometry or
// room aside first and swap it in at the end, so an early return leaves the old contents in place.
// Edges, trims and faces also hold proxy pointers to their curves and surfaces, so edits that
// replace or move table entries must link them again: brep_relink does it for the whole B-rep,
// brep_edit_face_relink and SetProxySurface for one face.
bool ON_Brep::Transform(const ON_Xform &xform)
{
    if (!xform.IsValid())
        return false;
    // Replacements are collected by the same index as the tables, and an empty slot stays null in
    // both. m_C2 is left out because trim curves lie in the surfaces' parameters, not in model
    // space.
    std::vector<ON_Curve *> c3((size_t)m_C3.Count(), nullptr);
    std::vector<ON_Surface *> s((size_t)m_S.Count(), nullptr);
    std::vector<ON_3dPoint> p((size_t)m_V.Count());
    bool ok = true;
    for (int i = 0; ok && i < m_C3.Count(); i++)
        if (m_C3[i] && !(c3[(size_t)i] = kon_brep_moved_curve(*m_C3[i], xform)))
            ok = false;
    for (int i = 0; ok && i < m_S.Count(); i++)
        if (m_S[i] && !(s[(size_t)i] = kon_brep_moved_surface(*m_S[i], xform)))
            ok = false;
    // An unset vertex point passes through unchanged; a valid one that becomes invalid under xform
    // fails the whole edit.
    for (int i = 0; ok && i < m_V.Count(); i++) {
        p[(size_t)i] = m_V[i].point.IsValid() ? xform * m_V[i].point : m_V[i].point;
        if (m_V[i].point.IsValid() && !p[(size_t)i].IsValid())
            ok = false;
    }
    // The tables are still untouched here, so dropping the replacements is the whole undo; slots
    // not reached are null and deleting them does nothing.
    if (!ok) {
        for (size_t i = 0; i < c3.size(); i++)
            delete c3[i];
        for (size_t i = 0; i < s.size(); i++)
            delete s[i];
        return false;
    }
    // Nothing from here on reports failure: each slot gives up its old object and takes ownership
    // of the new one.
    for (int i = 0; i < m_C3.Count(); i++) {
        delete m_C3[i];
        m_C3[i] = c3[(size_t)i];
    }
    for (int i = 0; i < m_S.Count(); i++) {
        delete m_S[i];
        m_S[i] = s[(size_t)i];
    }
    for (int i = 0; i < m_V.Count(); i++)
        m_V[i].point = p[(size_t)i];
    /* a mirror turns every surface's normal inside out */
    if (xform.Determinant() < 0.0)
        for (int i = 0; i < m_F.Count(); i++)
            m_F[i].m_bRev = !m_F[i].m_bRev;
    // The proxies still point at the curves and surfaces just deleted, so they must be linked
    // again before anything evaluates an edge or face.
    brep_relink();
    return true;
}

/* The box of the face's outer loop in parameters, from its trims' curves;
   false when it has none. */
static bool brep_edit_outer_box(const ON_BrepFace &f, ON_BoundingBox &box)
{
    const ON_BrepLoop *l = f.OuterLoop();
    // Starting from an empty box makes the validity test at the end answer whether some trim had a
    // curve with a box; trims without one are passed over.
    box.Destroy();
    for (int k = 0; l && k < l->m_ti.Count(); k++) {
        const ON_BrepTrim *t = l->Trim(k);
        const ON_Curve *c = t ? t->TrimCurveOf() : nullptr;
        ON_BoundingBox b;
        if (c && c->GetBoundingBox(b))
            box.Union(b);
    }
    return box.IsValid();
}

/* Cuts surface s of face f of b to f's outer loop's box, the iso flags of
   f's trims following the new domain; false when f has no outer loop. */
static bool brep_edit_shrink(ON_Brep &b, ON_BrepFace &f, ON_Surface *s)
{
    ON_BoundingBox box;
    if (!brep_edit_outer_box(f, box))
        return false;
    double lo[2] = { box.m_min.x, box.m_min.y }, hi[2] = { box.m_max.x, box.m_max.y };
    for (int dir = 0; dir < 2; dir++) {
        // A closed direction stays whole, since cutting it would open the surface and take away
        // its seam.
        if (s->IsClosed(dir))
            continue;
        // With domain [0, 10] and a box from -1 to 4, cut becomes [0, 4]. An overlap that is empty
        // or has no width cannot be a domain, and a cut equal to the domain leaves nothing to do.
        ON_Interval d = s->Domain(dir), cut(lo[dir], hi[dir]);
        if (!cut.Intersection(d) || !(cut[0] < cut[1]) || cut == d)
            continue;
        // Trimming narrows the domain without rescaling it, so the trims' 2-D curves still fit as
        // they are.
        s->Trim(dir, cut);
    }
    // The face takes up the cut surface before the iso flags are worked out, as they depend on
    // where the domain's edges now lie.
    f.SetProxySurface(s);
    /* a trim along the new edge of the domain is iso now */
    b.SetTrimIsoFlags(f);
    return true;
}

bool ON_Brep::ShrinkSurface(ON_BrepFace &face)
{
    ON_Surface **sp = m_S.At(face.m_si);
    if (!sp || !*sp)
        return false;
    /* a surface other faces share stays whole */
    for (int i = 0; i < m_F.Count(); i++)
        if (&m_F[i] != &face && m_F[i].m_si == face.m_si)
            return false;
    return brep_edit_shrink(*this, face, *sp);
}

bool ON_Brep::ShrinkSurfaces()
{
    /* first every face but a surface's first gets its own copy, made
       before any cut */
    std::vector<bool> taken((size_t)m_S.Count(), false);
    // The first face on a surface keeps it and later ones move to copies: three faces on surface 0
    // of a one-surface table end on 0, 1 and 2. taken needs no room for the copies, because a
    // face's index changes only after the face has been visited.
    for (int i = 0; i < m_F.Count(); i++) {
        ON_BrepFace &f = m_F[i];
        ON_Surface **sp = m_S.At(f.m_si);
        if (!sp || !*sp)
            continue;
        if (!taken[(size_t)f.m_si]) {
            taken[(size_t)f.m_si] = true;
            continue;
        }
        // A copy taken after a cut would lack the part this face needs. sp must not be used after
        // AddSurface, which may move the table.
        int si = AddSurface((*sp)->DuplicateSurface());
        if (si >= 0)
            f.m_si = si;
    }
    // Counted again over the grown table, so a failed copy shows up as two or more users.
    std::vector<int> users((size_t)m_S.Count(), 0);
    for (int i = 0; i < m_F.Count(); i++)
        if (m_S.At(m_F[i].m_si))
            users[(size_t)m_F[i].m_si]++;
    for (int i = 0; i < m_F.Count(); i++) {
        ON_BrepFace &f = m_F[i];
        ON_Surface **sp = m_S.At(f.m_si);
        /* a surface still shared (a copy failed) stays whole */
        if (sp && *sp && users[(size_t)f.m_si] == 1)
            brep_edit_shrink(*this, f, *sp);
    }
    return true;
}

bool ON_Brep::Compact()
{
    // Each map holds -1 for an unused entry and 0 for a used one; the packing loops then replace
    // the 0 with the entry's new index. A slot that is named but null counts as unused, and its
    // users end up with -1.
    std::vector<int> m2((size_t)m_C2.Count(), -1), m3((size_t)m_C3.Count(), -1),
        ms((size_t)m_S.Count(), -1);
    for (int i = 0; i < m_T.Count(); i++)
        if (m_C2.At(m_T[i].m_c2i) && m_C2[m_T[i].m_c2i])
            m2[(size_t)m_T[i].m_c2i] = 0;
    for (int i = 0; i < m_E.Count(); i++)
        if (m_C3.At(m_E[i].m_c3i) && m_C3[m_E[i].m_c3i])
            m3[(size_t)m_E[i].m_c3i] = 0;
    for (int i = 0; i < m_F.Count(); i++)
        if (m_S.At(m_F[i].m_si) && m_S[m_F[i].m_si])
            ms[(size_t)m_F[i].m_si] = 0;
    int n = 0;
    // With three curves of which 0 and 2 are used, curve 1 is deleted, curve 2 moves to slot 1 and
    // m2 becomes 0, -1, 1. Since n never passes i, no entry is overwritten before it has been
    // moved or deleted.
    for (int i = 0; i < m_C2.Count(); i++) {
        if (m2[(size_t)i] < 0) {
            delete m_C2[i];
            continue;
        }
        m2[(size_t)i] = n;
        m_C2[n++] = m_C2[i];
    }
    m_C2.SetCount(n);
    n = 0;
    for (int i = 0; i < m_C3.Count(); i++) {
        if (m3[(size_t)i] < 0) {
            delete m_C3[i];
            continue;
        }
        m3[(size_t)i] = n;
        m_C3[n++] = m_C3[i];
    }
    m_C3.SetCount(n);
    n = 0;
    for (int i = 0; i < m_S.Count(); i++) {
        if (ms[(size_t)i] < 0) {
            delete m_S[i];
            continue;
        }
        ms[(size_t)i] = n;
        m_S[n++] = m_S[i];
    }
    m_S.SetCount(n);
    // The elements are renumbered through the finished maps; an index outside the old table
    // becomes -1.
    for (int i = 0; i < m_T.Count(); i++) {
        int c = m_T[i].m_c2i;
        m_T[i].m_c2i = (c >= 0 && c < (int)m2.size()) ? m2[(size_t)c] : -1;
    }
    for (int i = 0; i < m_E.Count(); i++) {
        int c = m_E[i].m_c3i;
        m_E[i].m_c3i = (c >= 0 && c < (int)m3.size()) ? m3[(size_t)c] : -1;
    }
    for (int i = 0; i < m_F.Count(); i++) {
        int c = m_F[i].m_si;
        m_F[i].m_si = (c >= 0 && c < (int)ms.size()) ? ms[(size_t)c] : -1;
    }
    brep_relink();
    return true;
}

/* x moved by off, -1 and other negative values kept. */
static int brep_edit_shift(int x, int off)
{
    return x >= 0 ? x + off : x;
}

static void brep_edit_shift_all(ON_SimpleArray<int> &a, int off)
{
    for (int k = 0; k < a.Count(); k++)
        a[k] = brep_edit_shift(a[k], off);
}

bool ON_Brep::Append(const ON_Brep &b)
{
    // The copy supplies geometry this B-rep can take over, and being complete before any table
    // grows it also lets b be this same B-rep.
    ON_Brep copy(b);
    if (copy.m_F.Count() != b.m_F.Count() || copy.m_V.Count() != b.m_V.Count() ||
        copy.m_T.Count() != b.m_T.Count())
        return false;
    // The counts before appending are the offsets for the indexes of the appended elements.
    int c2 = m_C2.Count(), c3 = m_C3.Count(), s = m_S.Count(), v = m_V.Count(), e = m_E.Count(),
        t = m_T.Count(), l = m_L.Count(), f = m_F.Count();
    // All the room is taken before the first Append, so a shortage returns with the contents
    // unchanged and the copy still owning its geometry.
    if (!m_C2.Reserve(c2 + copy.m_C2.Count()) || !m_C3.Reserve(c3 + copy.m_C3.Count()) ||
        !m_S.Reserve(s + copy.m_S.Count()) || !m_V.Reserve(v + copy.m_V.Count()) ||
        !m_E.Reserve(e + copy.m_E.Count()) || !m_T.Reserve(t + copy.m_T.Count()) ||
        !m_L.Reserve(l + copy.m_L.Count()) || !m_F.Reserve(f + copy.m_F.Count()))
        return false;
    // Each pointer changes owner; the null left behind keeps the copy's destructor from deleting a
    // curve now held here.
    for (int i = 0; i < copy.m_C2.Count(); i++) {
        m_C2.Append(copy.m_C2[i]);
        copy.m_C2[i] = nullptr;
    }
    for (int i = 0; i < copy.m_C3.Count(); i++) {
        m_C3.Append(copy.m_C3[i]);
        copy.m_C3[i] = nullptr;
    }
    for (int i = 0; i < copy.m_S.Count(); i++) {
        m_S.Append(copy.m_S[i]);
        copy.m_S[i] = nullptr;
    }
    // Appended to a B-rep of 8 vertices and 12 edges, vertex 0 with edge 3 becomes vertex 8 with
    // edge 15.
    for (int i = 0; i < copy.m_V.Count(); i++) {
        ON_BrepVertex x = copy.m_V[i];
        x.m_vertex_index += v;
        brep_edit_shift_all(x.m_ei, e);
        m_V.Append(x);
    }
    for (int i = 0; i < copy.m_E.Count(); i++) {
        ON_BrepEdge x = copy.m_E[i];
        x.m_edge_index += e;
        x.m_c3i = brep_edit_shift(x.m_c3i, c3);
        x.m_vi[0] = brep_edit_shift(x.m_vi[0], v);
        x.m_vi[1] = brep_edit_shift(x.m_vi[1], v);
        brep_edit_shift_all(x.m_ti, t);
        m_E.Append(x);
    }
    // A singular trim has no edge, and its m_ei of -1 comes through the shift unchanged.
    for (int i = 0; i < copy.m_T.Count(); i++) {
        ON_BrepTrim x = copy.m_T[i];
        x.m_trim_index += t;
        x.m_c2i = brep_edit_shift(x.m_c2i, c2);
        x.m_ei = brep_edit_shift(x.m_ei, e);
        x.m_vi[0] = brep_edit_shift(x.m_vi[0], v);
        x.m_vi[1] = brep_edit_shift(x.m_vi[1], v);
        x.m_li = brep_edit_shift(x.m_li, l);
        m_T.Append(x);
    }
    for (int i = 0; i < copy.m_L.Count(); i++) {
        ON_BrepLoop x = copy.m_L[i];
        x.m_loop_index += l;
        x.m_fi = brep_edit_shift(x.m_fi, f);
        brep_edit_shift_all(x.m_ti, t);
        m_L.Append(x);
    }
    for (int i = 0; i < copy.m_F.Count(); i++) {
        ON_BrepFace x = copy.m_F[i];
        x.m_face_index += f;
        x.m_si = brep_edit_shift(x.m_si, s);
        brep_edit_shift_all(x.m_li, l);
        m_F.Append(x);
    }
    brep_relink();
    return true;
}

/* The 2-D curve indexes of face f's trims, each once. */
static std::vector<int> brep_edit_face_curves(const ON_Brep &b, const ON_BrepFace &f)
{
    std::vector<int> out;
    for (int k = 0; k < f.m_li.Count(); k++) {
        const ON_BrepLoop *l = f.Loop(k);
        for (int j = 0; l && j < l->m_ti.Count(); j++) {
            const ON_BrepTrim *t = l->Trim(j);
            if (!t || !b.m_C2.At(t->m_c2i) || !b.m_C2[t->m_c2i])
                continue;
            // Two trims may name the same curve; listing it once means one copy is made and
            // swapped in.
            bool seen = false;
            for (size_t d = 0; d < out.size() && !seen; d++)
                seen = out[d] == t->m_c2i;
            if (!seen)
                out.push_back(t->m_c2i);
        }
    }
    return out;
}

/* Re-links face f's trims to their curves (some may be new) and redoes the
   trims' and loops' boxes. */
static void brep_edit_face_relink(ON_Brep &b, const ON_BrepFace &f)
{
    for (int k = 0; k < f.m_li.Count(); k++) {
        ON_BrepLoop *l = f.Loop(k);
        if (!l)
            continue;
        l->m_pbox.Destroy();
        for (int j = 0; j < l->m_ti.Count(); j++) {
            ON_BrepTrim *t = l->Trim(j);
            ON_Curve **cp = t ? b.m_C2.At(t->m_c2i) : nullptr;
            if (!cp || !*cp)
                continue;
            if (t->ProxyCurve() != *cp)
                t->SetProxyCurve(*cp);
            ON_BoundingBox box;
            if ((*cp)->GetBoundingBox(box)) {
                // Parameter boxes are flat, so any z extent of the curve is dropped before the
                // loop's box takes it in.
                box.m_min.z = box.m_max.z = 0.0;
                t->m_pbox = box;
                l->m_pbox.Union(box);
            }
        }
    }
}

bool ON_BrepFace::SetDomain(int dir, double t0, double t1)
{
    // Written as !(t0 < t1), the test turns away NaN as well as an empty or decreasing interval.
    if ((dir != 0 && dir != 1) || !(t0 < t1) || !std::isfinite(t0) || !std::isfinite(t1) || !m_brep)
        return false;
    ON_Surface **sp = m_brep->m_S.At(m_si);
    if (!sp || !*sp)
        return false;
    ON_Interval old = (*sp)->Domain(dir);
    if (!old.IsIncreasing())
        return false;
    if (old[0] == t0 && old[1] == t1)
        return true;
    // Whether the surface is shared is all that matters, so counting stops at two. A shared one is
    // copied, leaving the other faces' parameters alone.
    int users = 0;
    for (int i = 0; i < m_brep->m_F.Count() && users < 2; i++)
        if (m_brep->m_F[i].m_si == m_si)
            users++;
    ON_Surface *s = *sp;
    ON_Surface *own = nullptr;
    if (users > 1) {
        own = s->DuplicateSurface();
        // Reserve may move the table, so sp is not used past this point; s already holds the
        // surface itself.
        if (!own || !m_brep->m_S.Reserve(m_brep->m_S.Count() + 1)) {
            delete own;
            return false;
        }
        s = own;
    }
    /* every moved curve first, so a failure leaves all as it was */
    double a = (t1 - t0) / old.Length(), c = t0 - a * old[0];
    ON_Xform x;
    x.m_xform[dir][dir] = a;
    x.m_xform[dir][3] = c;
    std::vector<int> ci = brep_edit_face_curves(*m_brep, *this);
    std::vector<ON_Curve *> moved(ci.size(), nullptr);
    bool ok = true;
    for (size_t k = 0; ok && k < ci.size(); k++)
        ok = (moved[k] = kon_brep_moved_curve(*m_brep->m_C2[ci[k]], x)) != nullptr;
    // The surface changes only once every moved curve exists, since it may be the table's own
    // object and is not restored afterwards.
    if (!ok || !s->SetDomain(dir, t0, t1)) {
        for (size_t k = 0; k < moved.size(); k++)
            delete moved[k];
        delete own;
        return false;
    }
    // The old curves are deleted here, which leaves the trims' proxies stale until
    // brep_edit_face_relink runs.
    for (size_t k = 0; k < ci.size(); k++) {
        delete m_brep->m_C2[ci[k]];
        m_brep->m_C2[ci[k]] = moved[k];
    }
    brep_edit_face_relink(*m_brep, *this);
    if (own) {
        m_si = m_brep->AddSurface(own); /* room was reserved above */
    }
    SetProxySurface(m_brep->m_S[m_si]);
    return true;
}

} // namespace kon
