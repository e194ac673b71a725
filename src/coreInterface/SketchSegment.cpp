/*
 * SketchSegment.cpp: the segment views of KORVID::Sketch (Line,
 * CircularArc, Nurb, Bezier) and the callback bases.
 *
 * Invariant: a view owns nothing; every read checks that it is attached
 * and that the index it follows names a vertex (else (0, 0), 0); every
 * change runs inside the call guard through the shared vertex rules, so
 * other segments' indices keep naming their vertices.
 */
#include "coreInterface/Sketch.h"

#include <new>

#include "coreInterface/guard.h"
#include "ku/malloc.h"
#include "virer/primitives/sketch.h"
#include "sketch_verts.h"

namespace KORVID {

using guard::Guarded;

/* The vertex index names, or (0, 0). */
static Vector2D sketchseg_vertex(const rt_sketch_internal *sp, long index)
{
    if (sp == nullptr || !sketchverts::Valid(sp, index))
        return Vector2D();
    return Vector2D(sp->verts[index][0], sp->verts[index][1]);
}

/* *field becomes the vertex of p, under the guard. */
static void sketchseg_move(rt_sketch_internal *sp, int *field, const Vector2D &p)
{
    Guarded([&] {
        *field = sketchverts::Replace(sp, *field, p.components[0], p.components[1]);
    });
}

/* ---- Segment ---- */

Sketch::Segment::Segment() : m_sketch(nullptr)
{}
Sketch::Segment::Segment(rt_sketch_internal *sketch) : m_sketch(sketch)
{}
Sketch::Segment::Segment(const Segment &original) : m_sketch(original.m_sketch)
{}
Sketch::Segment::~Segment()
{}
const Sketch::Segment &Sketch::Segment::operator=(const Segment &original)
{
    m_sketch = original.m_sketch;
    return *this;
}
void Sketch::Segment::Destroy()
{
    delete this;
}
void Sketch::Segment::Destroy(Segment *segment)
{
    delete segment;
}

Sketch::SegmentCallback::~SegmentCallback()
{}
Sketch::ConstSegmentCallback::~ConstSegmentCallback()
{}

/* ---- Line ---- */

Sketch::Line::Line() : Segment(), m_segment(nullptr)
{}
Sketch::Line::Line(line_seg *segment, rt_sketch_internal *sketch)
    : Segment(sketch), m_segment(segment)
{}
Sketch::Line::Line(const Line &original) : Segment(original), m_segment(original.m_segment)
{}
Sketch::Line::~Line()
{}
const Sketch::Line &Sketch::Line::operator=(const Line &original)
{
    Segment::operator=(original);
    m_segment = original.m_segment;
    return *this;
}
Sketch::Segment *Sketch::Line::Clone() const
{
    return new (std::nothrow) Line(*this);
}
Sketch::Segment::SegmentType Sketch::Line::Type() const
{
    return m_segment && m_sketch ? Segment::Line : Segment::Null;
}
Vector2D Sketch::Line::StartPoint() const
{
    return m_segment ? sketchseg_vertex(m_sketch, m_segment->start) : Vector2D();
}
void Sketch::Line::SetStartPoint(const Vector2D &startPoint)
{
    if (m_segment && m_sketch)
        sketchseg_move(m_sketch, &m_segment->start, startPoint);
}
Vector2D Sketch::Line::EndPoint() const
{
    return m_segment ? sketchseg_vertex(m_sketch, m_segment->end) : Vector2D();
}
void Sketch::Line::SetEndPoint(const Vector2D &endPoint)
{
    if (m_segment && m_sketch)
        sketchseg_move(m_sketch, &m_segment->end, endPoint);
}

/* ---- CircularArc ---- */

Sketch::CircularArc::CircularArc() : Segment(), m_segment(nullptr)
{}
Sketch::CircularArc::CircularArc(carc_seg *segment, rt_sketch_internal *sketch)
    : Segment(sketch), m_segment(segment)
{}
Sketch::CircularArc::CircularArc(const CircularArc &original)
    : Segment(original), m_segment(original.m_segment)
{}
Sketch::CircularArc::~CircularArc()
{}
const Sketch::CircularArc &Sketch::CircularArc::operator=(const CircularArc &original)
{
    Segment::operator=(original);
    m_segment = original.m_segment;
    return *this;
}
Sketch::Segment *Sketch::CircularArc::Clone() const
{
    return new (std::nothrow) CircularArc(*this);
}
Sketch::Segment::SegmentType Sketch::CircularArc::Type() const
{
    return m_segment && m_sketch ? Segment::CircularArc : Segment::Null;
}
Vector2D Sketch::CircularArc::StartPoint() const
{
    return m_segment ? sketchseg_vertex(m_sketch, m_segment->start) : Vector2D();
}
void Sketch::CircularArc::SetStartPoint(const Vector2D &startPoint)
{
    if (m_segment && m_sketch)
        sketchseg_move(m_sketch, &m_segment->start, startPoint);
}
Vector2D Sketch::CircularArc::EndPoint() const
{
    return m_segment ? sketchseg_vertex(m_sketch, m_segment->end) : Vector2D();
}
void Sketch::CircularArc::SetEndPoint(const Vector2D &endPoint)
{
    if (m_segment && m_sketch)
        sketchseg_move(m_sketch, &m_segment->end, endPoint);
}
Vector3D Sketch::CircularArc::Center() const
{
    if (!m_segment || !m_sketch)
        return Vector3D();
    if (m_segment->radius <= 0.0) {
        Vector2D e = sketchseg_vertex(m_sketch, m_segment->end);
        const rt_sketch_internal *sp = m_sketch;
        double out[3];
        for (int k = 0; k < 3; k++)
            out[k] = sp->V[k] + e.components[0] * sp->u_vec[k] + e.components[1] * sp->v_vec[k];
        return Vector3D(out);
    }
    Vector2D c = sketchseg_vertex(m_sketch, m_segment->center);
    return Vector3D(c.components[0], c.components[1], 0.0);
}
void Sketch::CircularArc::SetCenter(const Vector2D &c)
{
    if (m_segment && m_sketch)
        sketchseg_move(m_sketch, &m_segment->center, c);
}
double Sketch::CircularArc::Radius() const
{
    return m_segment ? m_segment->radius : 0.0;
}
void Sketch::CircularArc::SetRadius(double radius)
{
    if (m_segment)
        m_segment->radius = radius;
}
bool Sketch::CircularArc::CenterIsLeft() const
{
    return m_segment && m_segment->center_is_left != 0;
}
void Sketch::CircularArc::SetCenterIsLeft(bool centerIsLeft)
{
    if (m_segment)
        m_segment->center_is_left = centerIsLeft ? 1 : 0;
}
bool Sketch::CircularArc::ClockwiseOriented() const
{
    return m_segment && m_segment->orientation != 0;
}
void Sketch::CircularArc::SetClockwiseOriented(bool clockwiseOriented)
{
    if (m_segment)
        m_segment->orientation = clockwiseOriented ? 1 : 0;
}

/* ---- Nurb ---- */

Sketch::Nurb::Nurb() : Segment(), m_segment(nullptr)
{}
Sketch::Nurb::Nurb(nurb_seg *segment, rt_sketch_internal *sketch)
    : Segment(sketch), m_segment(segment)
{}
Sketch::Nurb::Nurb(const Nurb &original) : Segment(original), m_segment(original.m_segment)
{}
Sketch::Nurb::~Nurb()
{}
const Sketch::Nurb &Sketch::Nurb::operator=(const Nurb &original)
{
    Segment::operator=(original);
    m_segment = original.m_segment;
    return *this;
}
Sketch::Segment *Sketch::Nurb::Clone() const
{
    return new (std::nothrow) Nurb(*this);
}
Sketch::Segment::SegmentType Sketch::Nurb::Type() const
{
    return m_segment && m_sketch ? Segment::Nurb : Segment::Null;
}
Vector2D Sketch::Nurb::StartPoint() const
{
    return ControlPoint(0);
}
void Sketch::Nurb::SetStartPoint(const Vector2D &startPoint)
{
    if (m_segment && m_sketch && m_segment->ctl_points && m_segment->c_size > 0)
        sketchseg_move(m_sketch, &m_segment->ctl_points[0], startPoint);
}
Vector2D Sketch::Nurb::EndPoint() const
{
    if (!m_segment || m_segment->c_size < 1)
        return Vector2D();
    return ControlPoint((size_t)m_segment->c_size - 1);
}
void Sketch::Nurb::SetEndPoint(const Vector2D &endPoint)
{
    if (m_segment && m_sketch && m_segment->ctl_points && m_segment->c_size > 0)
        sketchseg_move(m_sketch, &m_segment->ctl_points[m_segment->c_size - 1], endPoint);
}
int Sketch::Nurb::Order() const
{
    return m_segment ? m_segment->order : 0;
}
void Sketch::Nurb::SetOrder(int order)
{
    if (m_segment)
        m_segment->order = order;
}
bool Sketch::Nurb::IsRational() const
{
    return m_segment && m_segment->weights != nullptr;
}
size_t Sketch::Nurb::NumberOfKnots() const
{
    return m_segment && m_segment->k.k_size > 0 ? (size_t)m_segment->k.k_size : 0;
}
double Sketch::Nurb::Knot(size_t index) const
{
    if (!m_segment || !m_segment->k.knots || index >= NumberOfKnots())
        return 0.0;
    return m_segment->k.knots[index];
}
void Sketch::Nurb::AddKnot(double value)
{
    if (!m_segment)
        return;
    nurb_seg *n = m_segment;
    Guarded([&] {
        size_t k = n->k.k_size > 0 ? (size_t)n->k.k_size : 0;
        n->k.knots = (fastf_t *)ku_realloc(n->k.knots, sizeof(fastf_t) * (k + 1),
                                           "KORVID::Sketch::Nurb::AddKnot");
        n->k.knots[k] = value;
        n->k.k_size = (int)k + 1;
    });
}
size_t Sketch::Nurb::NumberOfControlPoints() const
{
    return m_segment && m_segment->c_size > 0 ? (size_t)m_segment->c_size : 0;
}
Vector2D Sketch::Nurb::ControlPoint(size_t index) const
{
    if (!m_segment || !m_segment->ctl_points || index >= NumberOfControlPoints())
        return Vector2D();
    return sketchseg_vertex(m_sketch, m_segment->ctl_points[index]);
}
double Sketch::Nurb::ControlPointWeight(size_t index) const
{
    if (!m_segment || !m_segment->weights || index >= NumberOfControlPoints())
        return 0.0;
    return m_segment->weights[index];
}

/* Appends the vertex of point to n's control points; weights, when n has
 * them, grow by weight.  Under the guard. */
static void sketchseg_nurb_append(rt_sketch_internal *sp, nurb_seg *n, const Vector2D &point,
                                  double weight)
{
    int index = sketchverts::Add(sp, point.components[0], point.components[1]);
    size_t c = n->c_size > 0 ? (size_t)n->c_size : 0;
    n->ctl_points = (int *)ku_realloc(n->ctl_points, sizeof(int) * (c + 1),
                                      "KORVID::Sketch::Nurb::AddControlPoint");
    n->ctl_points[c] = index;
    if (n->weights) {
        n->weights = (fastf_t *)ku_realloc(n->weights, sizeof(fastf_t) * (c + 1),
                                           "KORVID::Sketch::Nurb::AddControlPoint: weights");
        n->weights[c] = weight;
    }
    n->c_size = (int)c + 1;
}

void Sketch::Nurb::AddControlPoint(const Vector2D &point)
{
    if (!m_segment || !m_sketch)
        return;
    rt_sketch_internal *sp = m_sketch;
    nurb_seg *n = m_segment;
    Guarded([&] { sketchseg_nurb_append(sp, n, point, 1.0); });
}

void Sketch::Nurb::AddControlPointWeight(const Vector2D &point, double weight)
{
    if (!m_segment || !m_sketch)
        return;
    rt_sketch_internal *sp = m_sketch;
    nurb_seg *n = m_segment;
    Guarded([&] {
        if (!n->weights) {
            /* the curve becomes rational: its earlier points weigh 1 */
            size_t c = n->c_size > 0 ? (size_t)n->c_size : 0;
            n->weights = (fastf_t *)ku_malloc(sizeof(fastf_t) * (c + 1),
                                              "KORVID::Sketch::Nurb::AddControlPointWeight");
            for (size_t i = 0; i < c; i++)
                n->weights[i] = 1.0;
            n->pt_type |= 1;
        }
        sketchseg_nurb_append(sp, n, point, weight);
    });
}

/* ---- Bezier ---- */

Sketch::Bezier::Bezier() : Segment(), m_segment(nullptr)
{}
Sketch::Bezier::Bezier(bezier_seg *segment, rt_sketch_internal *sketch)
    : Segment(sketch), m_segment(segment)
{}
Sketch::Bezier::Bezier(const Bezier &original) : Segment(original), m_segment(original.m_segment)
{}
Sketch::Bezier::~Bezier()
{}
const Sketch::Bezier &Sketch::Bezier::operator=(const Bezier &original)
{
    Segment::operator=(original);
    m_segment = original.m_segment;
    return *this;
}
Sketch::Segment *Sketch::Bezier::Clone() const
{
    return new (std::nothrow) Bezier(*this);
}
Sketch::Segment::SegmentType Sketch::Bezier::Type() const
{
    return m_segment && m_sketch ? Segment::Bezier : Segment::Null;
}
Vector2D Sketch::Bezier::StartPoint() const
{
    return ControlPoint(0);
}
void Sketch::Bezier::SetStartPoint(const Vector2D &startPoint)
{
    if (m_segment && m_sketch && m_segment->ctl_points && m_segment->degree >= 0)
        sketchseg_move(m_sketch, &m_segment->ctl_points[0], startPoint);
}
Vector2D Sketch::Bezier::EndPoint() const
{
    if (!m_segment || m_segment->degree < 0)
        return Vector2D();
    return ControlPoint((size_t)m_segment->degree);
}
void Sketch::Bezier::SetEndPoint(const Vector2D &endPoint)
{
    if (m_segment && m_sketch && m_segment->ctl_points && m_segment->degree >= 0)
        sketchseg_move(m_sketch, &m_segment->ctl_points[m_segment->degree], endPoint);
}
size_t Sketch::Bezier::Degree() const
{
    return m_segment && m_segment->degree > 0 ? (size_t)m_segment->degree : 0;
}
Vector2D Sketch::Bezier::ControlPoint(size_t index) const
{
    if (!m_segment || !m_segment->ctl_points || m_segment->degree < 0 ||
        index > (size_t)m_segment->degree)
        return Vector2D();
    return sketchseg_vertex(m_sketch, m_segment->ctl_points[index]);
}
void Sketch::Bezier::AddControlPoint(const Vector2D &point)
{
    if (!m_segment || !m_sketch)
        return;
    rt_sketch_internal *sp = m_sketch;
    bezier_seg *b = m_segment;
    Guarded([&] {
        int index = sketchverts::Add(sp, point.components[0], point.components[1]);
        /* a Bezier without control points takes its first at position 0 */
        int at = b->ctl_points ? b->degree + 1 : 0;
        b->ctl_points = (int *)ku_realloc(b->ctl_points, sizeof(int) * ((size_t)at + 1),
                                          "KORVID::Sketch::Bezier::AddControlPoint");
        b->ctl_points[at] = index;
        b->degree = at;
    });
}

} // namespace KORVID
