/*
 * kon_brep.cpp: the B-rep's tables and elements: owning curve and surface
 * arrays, the element classes' links, copying and destruction of a B-rep,
 * its accessors, the adding of geometry and its box.
 *
 * Invariant: after any member here returns, every element's m_brep is the
 * B-rep holding it and every proxy views the table entry its index names
 * (or nothing when the index is out of range).
 */
#include "nurbs/kon_brep.h"

#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"

namespace kon {

// Defines the run-time type support of one class: an id that carries the class name and the
// address of its base's id, and casts based on dynamic_cast, which yield null for a null pointer
// or an object of another type. Each class needs exactly one use, with its direct base in the id
// chain.
#define KON_BREP_CLASS(cls, base)                                                                  \
    const ON_ClassId cls::m_class_id(#cls, &base::m_class_id);                                     \
    const ON_ClassId *cls::ClassId() const                                                         \
    {                                                                                              \
        return &m_class_id;                                                                        \
    }                                                                                              \
    cls *cls::Cast(ON_Object *p)                                                                   \
    {                                                                                              \
        return dynamic_cast<cls *>(p);                                                             \
    }                                                                                              \
    const cls *cls::Cast(const ON_Object *p)                                                       \
    {                                                                                              \
        return dynamic_cast<const cls *>(p);                                                       \
    }

KON_BREP_CLASS(ON_BrepVertex, ON_Geometry)
KON_BREP_CLASS(ON_BrepEdge, ON_CurveProxy)
KON_BREP_CLASS(ON_BrepTrim, ON_CurveProxy)
KON_BREP_CLASS(ON_BrepLoop, ON_Geometry)
KON_BREP_CLASS(ON_BrepFace, ON_SurfaceProxy)
KON_BREP_CLASS(ON_Brep, ON_Geometry)

/* ---- owning arrays ---- */

/* The two owning arrays differ only in how an element is duplicated. */
static ON_Curve *kon_brep_dup(const ON_Curve *c)
{
    // These two overloads let the template below copy by static element type; the new object
    // belongs to the caller.
    return c->DuplicateCurve();
}

static ON_Surface *kon_brep_dup(const ON_Surface *s)
{
    return s->DuplicateSurface();
}

template <class T> static void kon_brep_destroy_owned(ON_SimpleArray<T *> &a)
{
    // Deleting a null entry does nothing, so gaps in the table need no test.
    for (int i = 0; i < a.Count(); i++)
        delete a[i];
    // The qualified name reaches the base's Destroy, which drops the pointers. The derived arrays'
    // own Destroy calls this function, so going through it would never end.
    a.ON_SimpleArray<T *>::Destroy();
}

/* Replaces dst's elements with duplicates of src's (null stays null); when
   memory is short dst is left empty. */
template <class T> static void kon_brep_copy_owned(ON_SimpleArray<T *> &dst, const ON_SimpleArray<T *> &src)
{
    // The old elements go first, so dst must not be src; the assignment operators test for that.
    kon_brep_destroy_owned(dst);
    // Reserving up front means that the appends below need no further storage, and no duplicate is
    // lost to a failed Append.
    if (!dst.Reserve(src.Count()))
        return;
    // Null entries are kept in place because edges, trims and faces refer to these tables by
    // index.
    for (int i = 0; i < src.Count(); i++)
        dst.Append(src[i] ? kon_brep_dup(src[i]) : nullptr);
}

// The base is deliberately started empty. Copying it would share the pointers, and both arrays
// would later delete the same curves.
ON_CurveArray::ON_CurveArray(const ON_CurveArray &o) : ON_SimpleArray<ON_Curve *>()
{
    kon_brep_copy_owned<ON_Curve>(*this, o);
}

ON_CurveArray &ON_CurveArray::operator=(const ON_CurveArray &o)
{
    if (this != &o)
        kon_brep_copy_owned<ON_Curve>(*this, o);
    return *this;
}

ON_CurveArray::~ON_CurveArray()
{
    // The curves must be deleted here, before the base destructor releases the table that points
    // to them.
    Destroy();
}

void ON_CurveArray::Destroy()
{
    kon_brep_destroy_owned<ON_Curve>(*this);
}

ON_SurfaceArray::ON_SurfaceArray(const ON_SurfaceArray &o) : ON_SimpleArray<ON_Surface *>()
{
    kon_brep_copy_owned<ON_Surface>(*this, o);
}

ON_SurfaceArray &ON_SurfaceArray::operator=(const ON_SurfaceArray &o)
{
    if (this != &o)
        kon_brep_copy_owned<ON_Surface>(*this, o);
    return *this;
}

ON_SurfaceArray::~ON_SurfaceArray()
{
    Destroy();
}

void ON_SurfaceArray::Destroy()
{
    kon_brep_destroy_owned<ON_Surface>(*this);
}

/* ---- vertex ---- */

bool ON_BrepVertex::IsValid(ON_TextLog *log) const
{
    if (!point.IsValid()) {
        if (log)
            log->Print("ON_BrepVertex[%d]: point not set\n", m_vertex_index);
        return false;
    }
    return true;
}

bool ON_BrepVertex::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    ON_BoundingBox b;
    // The box of a vertex is a single point, which fails for a point that is not set.
    return b.Set(point, false) && b.GetBBox(boxmin, boxmax, grow);
}

bool ON_BrepVertex::Transform(const ON_Xform &xform)
{
    ON_3dPoint p = xform * point;
    // The point is replaced only when its image is valid, so a failed transformation leaves the
    // vertex where it was.
    if (!p.IsValid())
        return false;
    point = p;
    return true;
}

/* ---- edge ---- */

const ON_Curve *ON_BrepEdge::EdgeCurveOf() const
{
    // An edge outside a B-rep falls back on the curve its proxy views. Inside one the index m_c3i
    // decides, looked up afresh on each call, so a changed index takes effect even before the
    // proxies are relinked.
    if (!m_brep)
        return m_real_curve;
    ON_Curve *const *c = m_brep->m_C3.At(m_c3i);
    return c ? *c : nullptr;
}

ON_BrepVertex *ON_BrepEdge::Vertex(int evi) const
{
    // Valid ends are 0 and 1. Null is also returned for an edge outside a B-rep, as m_vi can only
    // be resolved through its tables.
    return (m_brep && (evi == 0 || evi == 1)) ? m_brep->Vertex(m_vi[evi]) : nullptr;
}

ON_BrepTrim *ON_BrepEdge::Trim(int eti) const
{
    // There are two lookups: eti selects an entry of m_ti, and that entry is the index into the
    // B-rep's trim table. Either may fail and give null.
    const int *ti = m_ti.At(eti);
    return (m_brep && ti) ? m_brep->Trim(*ti) : nullptr;
}

bool ON_BrepEdge::IsValid(ON_TextLog *log) const
{
    // The curve is checked before the proxy's own test so that the log names the edge and its
    // index.
    if (!EdgeCurveOf()) {
        if (log)
            log->Print("ON_BrepEdge[%d]: no 3-D curve (m_c3i %d)\n", m_edge_index, m_c3i);
        return false;
    }
    return ON_CurveProxy::IsValid(log);
}

bool ON_BrepEdge::Transform(const ON_Xform &xform)
{
    // Reports failure and changes nothing. The curve is an entry of the B-rep's table and does not
    // belong to the edge.
    return false;
}

/* ---- trim ---- */

const ON_Curve *ON_BrepTrim::TrimCurveOf() const
{
    // Works like the edge's lookup, but in the table of 2-D curves and through m_c2i.
    if (!m_brep)
        return m_real_curve;
    ON_Curve *const *c = m_brep->m_C2.At(m_c2i);
    return c ? *c : nullptr;
}

ON_BrepEdge *ON_BrepTrim::Edge() const
{
    return m_brep ? m_brep->Edge(m_ei) : nullptr;
}

const ON_Curve *ON_BrepTrim::EdgeCurveOf() const
{
    ON_BrepEdge *e = Edge();
    // The trim has no link to the 3-D curve of its own; it goes through its edge. A trim without
    // an edge therefore has none.
    return e ? e->EdgeCurveOf() : nullptr;
}

ON_BrepLoop *ON_BrepTrim::Loop() const
{
    return m_brep ? m_brep->Loop(m_li) : nullptr;
}

ON_BrepFace *ON_BrepTrim::Face() const
{
    // The chain runs from trim to loop to face, and a broken link anywhere gives null. Face index
    // and surface are derived from this one lookup.
    ON_BrepLoop *l = Loop();
    return l ? l->Face() : nullptr;
}

int ON_BrepTrim::FaceIndexOf() const
{
    ON_BrepFace *f = Face();
    // The face's recorded m_face_index is returned, with -1 for a trim that reaches no face.
    return f ? f->m_face_index : -1;
}

const ON_Surface *ON_BrepTrim::SurfaceOf() const
{
    ON_BrepFace *f = Face();
    return f ? f->SurfaceOf() : nullptr;
}

ON_BrepVertex *ON_BrepTrim::Vertex(int tvi) const
{
    return (m_brep && (tvi == 0 || tvi == 1)) ? m_brep->Vertex(m_vi[tvi]) : nullptr;
}

bool ON_BrepTrim::IsValid(ON_TextLog *log) const
{
    if (!TrimCurveOf()) {
        if (log)
            log->Print("ON_BrepTrim[%d]: no 2-D curve (m_c2i %d)\n", m_trim_index, m_c2i);
        return false;
    }
    return ON_CurveProxy::IsValid(log);
}

bool ON_BrepTrim::Transform(const ON_Xform &xform)
{
    // As for an edge, the trim refuses and leaves its 2-D curve alone.
    return false;
}

/* ---- loop ---- */

ON_BrepFace *ON_BrepLoop::Face() const
{
    return m_brep ? m_brep->Face(m_fi) : nullptr;
}

ON_BrepTrim *ON_BrepLoop::Trim(int lti) const
{
    // lti is the position within this loop, not the trim's index in the B-rep.
    const int *ti = m_ti.At(lti);
    return (m_brep && ti) ? m_brep->Trim(*ti) : nullptr;
}

bool ON_BrepLoop::IsValid(ON_TextLog *log) const
{
    // Only the presence of a trim is tested here; whether the trims exist and join up is not
    // looked at.
    if (m_ti.Count() < 1) {
        if (log)
            log->Print("ON_BrepLoop[%d]: no trims\n", m_loop_index);
        return false;
    }
    return true;
}

bool ON_BrepLoop::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    // The stored m_pbox is used as it is and not computed from the trims. Until it has been set
    // there is no box.
    return m_pbox.IsValid() && m_pbox.GetBBox(boxmin, boxmax, grow);
}

bool ON_BrepLoop::Transform(const ON_Xform &xform)
{
    return false;
}

/* ---- face ---- */

const ON_Surface *ON_BrepFace::SurfaceOf() const
{
    // The members below that need a surface fetch it through here, so a face behaves the same
    // standing alone on its proxy surface or sitting in a B-rep, where m_si decides.
    if (!m_brep)
        return m_surface;
    ON_Surface *const *s = m_brep->m_S.At(m_si);
    return s ? *s : nullptr;
}

ON_BrepLoop *ON_BrepFace::Loop(int fli) const
{
    const int *li = m_li.At(fli);
    return (m_brep && li) ? m_brep->Loop(*li) : nullptr;
}

ON_BrepLoop *ON_BrepFace::OuterLoop() const
{
    // The outer loop is found by its type and not by position, so it need not come first. The
    // first match wins, and null means that no loop is marked outer.
    for (int i = 0; i < m_li.Count(); i++) {
        ON_BrepLoop *l = Loop(i);
        if (l && l->m_type == ON_BrepLoop::outer)
            return l;
    }
    return nullptr;
}

bool ON_BrepFace::IsValid(ON_TextLog *log) const
{
    if (!SurfaceOf()) {
        if (log)
            log->Print("ON_BrepFace[%d]: no surface (m_si %d)\n", m_face_index, m_si);
        return false;
    }
    // Trimming plays no part in this result; it is the surface's own verdict.
    return SurfaceOf()->IsValid(log);
}

bool ON_BrepFace::Transform(const ON_Xform &xform)
{
    return false;
}

int ON_BrepFace::Dimension() const
{
    const ON_Surface *s = SurfaceOf();
    // Queries go straight to the untrimmed surface and return 0, false or an empty result without
    // one. The box in particular is that of the whole surface, not of the part inside the loops.
    return s ? s->Dimension() : 0;
}

bool ON_BrepFace::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    const ON_Surface *s = SurfaceOf();
    return s && s->GetBBox(boxmin, boxmax, grow);
}

ON_Interval ON_BrepFace::Domain(int dir) const
{
    const ON_Surface *s = SurfaceOf();
    return s ? s->Domain(dir) : ON_Interval();
}

int ON_BrepFace::SpanCount(int dir) const
{
    const ON_Surface *s = SurfaceOf();
    return s ? s->SpanCount(dir) : 0;
}

bool ON_BrepFace::GetSpanVector(int dir, double *sv) const
{
    const ON_Surface *s = SurfaceOf();
    return s && s->GetSpanVector(dir, sv);
}

int ON_BrepFace::Degree(int dir) const
{
    const ON_Surface *s = SurfaceOf();
    return s ? s->Degree(dir) : 0;
}

bool ON_BrepFace::Evaluate(double u, double v, int der_count, int v_stride, double *out, int side,
                           int *hint) const
{
    const ON_Surface *s = SurfaceOf();
    return s && s->Evaluate(u, v, der_count, v_stride, out, side, hint);
}

bool ON_BrepFace::IsClosed(int dir) const
{
    const ON_Surface *s = SurfaceOf();
    return s && s->IsClosed(dir);
}

bool ON_BrepFace::IsSingular(int side) const
{
    const ON_Surface *s = SurfaceOf();
    return s && s->IsSingular(side);
}

bool ON_BrepFace::IsPlanar(ON_Plane *plane, double tolerance) const
{
    const ON_Surface *s = SurfaceOf();
    return s && s->IsPlanar(plane, tolerance);
}

bool ON_BrepFace::Trim(int dir, const ON_Interval &domain)
{
    // Cutting down the domain is refused, since the surface is a table entry that other faces can
    // name through the same index.
    return false;
}

int ON_BrepFace::GetNurbForm(ON_NurbsSurface &ns, double tolerance) const
{
    const ON_Surface *s = SurfaceOf();
    return s ? s->GetNurbForm(ns, tolerance) : 0;
}

ON_Surface *ON_BrepFace::DuplicateSurface() const
{
    const ON_Surface *s = SurfaceOf();
    // The caller owns the duplicate, which is the whole surface without the face's loops.
    return s ? s->DuplicateSurface() : nullptr;
}

/* ---- B-rep ---- */

ON_Brep::ON_Brep(const ON_Brep &o) : ON_Geometry(o)
{
    *this = o;
}

ON_Brep &ON_Brep::operator=(const ON_Brep &o)
{
    if (this == &o)
        return *this;
    // The old contents go before the copy starts, so a failed assignment cannot bring them back.
    Destroy();
    m_C2 = o.m_C2;
    m_C3 = o.m_C3;
    m_S = o.m_S;
    m_V = o.m_V;
    m_E = o.m_E;
    m_T = o.m_T;
    m_L = o.m_L;
    m_F = o.m_F;
    // A table that could not be allocated shows up as a wrong count. Indices into it would then
    // lead nowhere, so the whole copy is given up.
    if (m_C2.Count() != o.m_C2.Count() || m_C3.Count() != o.m_C3.Count() ||
        m_S.Count() != o.m_S.Count() || m_V.Count() != o.m_V.Count() ||
        m_E.Count() != o.m_E.Count() || m_T.Count() != o.m_T.Count() ||
        m_L.Count() != o.m_L.Count() || m_F.Count() != o.m_F.Count()) {
        Destroy(); /* memory ran short: an empty B-rep rather than half a copy */
        return *this;
    }
    // The user value is not carried over; faces of a copy start at 0.
    for (int i = 0; i < m_F.Count(); i++)
        m_F[i].m_face_user = 0;
    // This comes last because links are resolved through the tables, which must all be filled. On
    // return the elements must refer to this B-rep and its duplicates, not to those of o.
    brep_relink();
    return *this;
}

ON_Brep::~ON_Brep()
{
    Destroy();
}

ON_Brep *ON_Brep::New()
{
    // Running out of memory gives null instead of an exception.
    return new (std::nothrow) ON_Brep();
}

ON_Brep *ON_Brep::New(const ON_Brep &o)
{
    ON_Brep *b = new (std::nothrow) ON_Brep();
    if (b)
        *b = o;
    return b;
}

void ON_Brep::Destroy()
{
    // Elements go before geometry, so no proxy outlives the curve or surface it views.
    m_F.Destroy();
    m_L.Destroy();
    m_T.Destroy();
    m_E.Destroy();
    m_V.Destroy();
    m_S.Destroy();
    m_C3.Destroy();
    m_C2.Destroy();
}

ON_BrepVertex *ON_Brep::Vertex(int vi) const
{
    // Even a const B-rep hands out a modifiable element. The pointer leads into the table's
    // storage, so it must not be kept across anything that can move or free the table.
    return const_cast<ON_BrepVertexArray &>(m_V).At(vi);
}

ON_BrepEdge *ON_Brep::Edge(int ei) const
{
    return const_cast<ON_BrepEdgeArray &>(m_E).At(ei);
}

ON_BrepTrim *ON_Brep::Trim(int ti) const
{
    return const_cast<ON_BrepTrimArray &>(m_T).At(ti);
}

ON_BrepLoop *ON_Brep::Loop(int li) const
{
    return const_cast<ON_BrepLoopArray &>(m_L).At(li);
}

ON_BrepFace *ON_Brep::Face(int fi) const
{
    return const_cast<ON_BrepFaceArray &>(m_F).At(fi);
}

int ON_Brep::AddSurface(ON_Surface *s)
{
    // On success the B-rep owns the surface and deletes it in Destroy. When -1 is returned nothing
    // was stored and the caller still owns it.
    if (!s || !m_S.Append(s))
        return -1;
    return m_S.Count() - 1;
}

int ON_Brep::AddEdgeCurve(ON_Curve *c)
{
    // The result is the index for an edge's m_c3i; ownership passes as in AddSurface.
    if (!c || !m_C3.Append(c))
        return -1;
    return m_C3.Count() - 1;
}

int ON_Brep::AddTrimCurve(ON_Curve *c)
{
    // The result is the index for a trim's m_c2i, with the same ownership rule.
    if (!c || !m_C2.Append(c))
        return -1;
    return m_C2.Count() - 1;
}

/* Points proxy p at c, keeping p's own domain and viewed part when they
   still fit c, else viewing the whole of c. */
static void brep_link_curve(ON_CurveProxy &p, const ON_Curve *c, ON_Interval &real,
                            ON_Interval &mine, bool &rev, const ON_Curve *&slot)
{
    ON_Interval keep_real = real, keep_mine = mine;
    bool keep_rev = rev;
    slot = c;
    // Without a curve the domains and the direction stay as they are, so a later relink can still
    // restore the same view.
    if (!c) {
        return;
    }
    ON_Interval d = c->Domain();
    // On a curve with domain 0 to 10, a viewed part of 2 to 5 is kept along with its direction. A
    // part of 2 to 12 does not fit, so the proxy is reset to the whole curve, unreversed.
    if (keep_real.IsIncreasing() && d.Includes(keep_real) && keep_mine.IsIncreasing()) {
        real = keep_real;
        mine = keep_mine;
        rev = keep_rev;
    } else {
        real = d;
        mine = d;
        rev = false;
    }
}

// Restores the back pointers and the proxies' views from the indices alone. It has to run after
// the tables or the indices have changed, and running it again without a change alters no edge or
// trim.
void ON_Brep::RelinkElements()
{
    for (int i = 0; i < m_E.Count(); i++) {
        ON_BrepEdge &e = m_E[i];
        e.m_brep = this;
        // An index out of range gives null here and leaves the edge without a curve.
        ON_Curve *const *c = m_C3.At(e.m_c3i);
        brep_link_curve(e, c ? *c : nullptr, e.m_real_curve_domain, e.m_this_domain, e.m_bReversed,
                        e.m_real_curve);
    }
    for (int i = 0; i < m_T.Count(); i++) {
        ON_BrepTrim &t = m_T[i];
        t.m_brep = this;
        ON_Curve *const *c = m_C2.At(t.m_c2i);
        brep_link_curve(t, c ? *c : nullptr, t.m_real_curve_domain, t.m_this_domain, t.m_bReversed,
                        t.m_real_curve);
    }
    for (int i = 0; i < m_F.Count(); i++) {
        ON_BrepFace &f = m_F[i];
        f.m_brep = this;
        ON_Surface *const *s = m_S.At(f.m_si);
        /* a face's parameters are its surface's (SetDomain changes both) */
        f.SetProxySurface(s ? *s : nullptr);
    }
    for (int i = 0; i < m_L.Count(); i++)
        m_L[i].m_brep = this;
}

bool ON_Brep::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    ON_BoundingBox box;
    for (int i = 0; i < m_F.Count(); i++) {
        // Only surfaces that a face uses count, so unused table entries do not enlarge the box.
        // Whole surfaces are measured, so the box can reach beyond the trimmed faces.
        const ON_Surface *s = m_F[i].SurfaceOf();
        ON_BoundingBox b;
        if (s && s->GetBoundingBox(b))
            box.Union(b);
    }
    // Edges and vertices are consulted only when no face gave a box, as in a wireframe or a B-rep
    // of points alone.
    if (!box.IsValid()) {
        for (int i = 0; i < m_E.Count(); i++) {
            const ON_Curve *c = m_E[i].EdgeCurveOf();
            ON_BoundingBox b;
            if (c && c->GetBoundingBox(b))
                box.Union(b);
        }
        // The grow flag follows the state of the box: the first usable point starts it if the
        // edges gave nothing, and later ones extend it.
        for (int i = 0; i < m_V.Count(); i++)
            if (m_V[i].point.IsValid())
                box.Set(m_V[i].point, box.IsValid());
    }
    if (!box.IsValid())
        return false;
    return box.GetBBox(boxmin, boxmax, grow);
}

} // namespace kon
