/*
 * Pipe.cpp: KORVID::Pipe over rt_pipe_internal and its control-point
 * handles.
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one uses the decoded object's record.  The
 * record's count is the length of its point list after every operation
 * here; positions count from the first point after the head.
 */
#include "coreInterface/Pipe.h"

#include <new>

#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "ku/list.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/pipe.h"
#include "pipe_record.h"

namespace KORVID {

using guard::Guarded;

/* ---- records ---- */

static rt_pipe_internal *pipe_new_record()
{
    // Takes no guard of its own, so callers run it inside Guarded, as the constructors do.
    rt_pipe_internal *p = (rt_pipe_internal *)ku_calloc(1, sizeof(*p), "rt_pipe_internal (KU_GET)");
    p->magic = RT_PIPE_INTERNAL_MAGIC;
    // The zeroed links must become an empty ring first: the walks below start at forw and stop
    // when they are back at the head, which null links would never reach.
    ku_list_init(&p->pipe_segs_head);
    p->pipe_count = 0;
    return p;
}

// Makes dst a deep copy of src by emptying its list and appending a copy of the points in order.
// dst must be an initialised record and must not be src, because its points are freed before src
// is read. It takes no guard, so the caller provides one.
void CopyPipeInternal(rt_pipe_internal *dst, const rt_pipe_internal *src)
{
    RT_CK_PIPE(dst);
    RT_CK_PIPE(src);
    ku_list_free(&dst->pipe_segs_head);
    dst->pipe_count = src->pipe_count;
    const ku_list *l = src->pipe_segs_head.forw;
    // Stops at the stored count or at the list head, whichever comes first, so a count larger than
    // the list does not wrap round the ring.
    for (int i = 0; i < src->pipe_count && l != &src->pipe_segs_head; i++, l = l->forw) {
        // The cast from link to point depends on l being the first member of wdb_pipe_pnt.
        const wdb_pipe_pnt *from = (const wdb_pipe_pnt *)l;
        wdb_pipe_pnt *to = (wdb_pipe_pnt *)ku_calloc(1, sizeof(*to), "wdb_pipe_pnt (KU_GET)");
        *to = *from;
        // Must follow the struct copy, which also brought over the source's links; inserting
        // replaces them with links into dst.
        ku_list_insert(&dst->pipe_segs_head, &to->l); /* at the tail */
    }
    // Counts what was really linked: a source that claims 5 points but holds 3 gives a copy with
    // count 3.
    dst->pipe_count = (int)ku_list_len(&dst->pipe_segs_head);
}

// The result belongs to the caller, who releases the points first and then the record, as ~Pipe
// does.
rt_pipe_internal *ClonePipeInternal(const rt_pipe_internal *src)
{
    rt_pipe_internal *p = pipe_new_record();
    CopyPipeInternal(p, src);
    return p;
}

/* The point at position index (below the count), or null. */
static wdb_pipe_pnt *pipe_at(rt_pipe_internal *p, size_t index)
{
    // A negative count is taken as 0; cast directly to size_t it would become a huge limit and let
    // every index through.
    if (index >= (size_t)(p->pipe_count > 0 ? p->pipe_count : 0))
        return nullptr;
    ku_list *l = p->pipe_segs_head.forw;
    for (size_t i = 0; i < index && l != &p->pipe_segs_head; i++)
        l = l->forw;
    // Reaching the head means that the list is shorter than the count, and the head is no point,
    // so the result is null.
    return l == &p->pipe_segs_head ? nullptr : (wdb_pipe_pnt *)l;
}

/* A new point of the given values, linked in front of before. */
static wdb_pipe_pnt *pipe_new_point(ku_list *before, const Vector3D &point, double id, double od,
                                    double bend, const char *label)
{
    // Runs under the caller's guard. The count is left alone, so the caller must raise it after
    // this returns.
    wdb_pipe_pnt *pp = (wdb_pipe_pnt *)ku_calloc(1, sizeof(*pp), label);
    pp->l.magic = WDB_PIPESEG_MAGIC;
    shape::Store(pp->position, point);
    pp->inner_diameter = id;
    pp->outer_diameter = od;
    pp->bend_radius = bend;
    // The point is filled in before it is linked, so the list does not hold a half-made one.
    // Passing the list head as before puts the point last, since the ring closes there.
    ku_list_insert(before, &pp->l);
    return pp;
}

/* ---- control points ---- */

Pipe::ControlPoint::ControlPoint() : m_pipe(nullptr), m_controlPoint(nullptr) {}

Pipe::ControlPoint::ControlPoint(const ControlPoint &original)
    : m_pipe(original.m_pipe), m_controlPoint(original.m_controlPoint)
{}

// A null point makes the whole handle empty, so testing m_pipe alone tells whether there is a
// point.
Pipe::ControlPoint::ControlPoint(rt_pipe_internal *pipe, wdb_pipe_pnt *controlPoint)
    : m_pipe(controlPoint ? pipe : nullptr), m_controlPoint(controlPoint)
{}

const Pipe::ControlPoint &Pipe::ControlPoint::operator=(const ControlPoint &original)
{
    m_pipe = original.m_pipe;
    m_controlPoint = original.m_controlPoint;
    return *this;
}

// Meant for a truth test: non-null when the handle names a point, null when it is empty.
Pipe::ControlPoint::operator void *() const
{
    return m_pipe;
}

// Handles point into the list and own nothing, so copies of a handle edit the same point. A handle
// must not be used after its point is deleted or the pipe is assigned to. On an empty handle the
// getters return default values and the setters do nothing.
Vector3D Pipe::ControlPoint::Point() const
{
    return m_controlPoint ? shape::Load(m_controlPoint->position) : Vector3D();
}

void Pipe::ControlPoint::SetPoint(const Vector3D &point)
{
    if (m_controlPoint)
        shape::Store(m_controlPoint->position, point);
}

double Pipe::ControlPoint::InnerDiameter() const
{
    return m_controlPoint ? m_controlPoint->inner_diameter : 0.0;
}

void Pipe::ControlPoint::SetInnerDiameter(double value)
{
    if (m_controlPoint)
        m_controlPoint->inner_diameter = value;
}

double Pipe::ControlPoint::OuterDiameter() const
{
    return m_controlPoint ? m_controlPoint->outer_diameter : 0.0;
}

void Pipe::ControlPoint::SetOuterDiameter(double value)
{
    if (m_controlPoint)
        m_controlPoint->outer_diameter = value;
}

double Pipe::ControlPoint::BendRadius() const
{
    return m_controlPoint ? m_controlPoint->bend_radius : 0.0;
}

void Pipe::ControlPoint::SetBendRadius(double value)
{
    if (m_controlPoint)
        m_controlPoint->bend_radius = value;
}

/* ---- the pipe ---- */

Pipe::Pipe() : Object(), m_internalp(nullptr)
{
    rt_pipe_internal **slot = &m_internalp;
    Guarded([&] { *slot = pipe_new_record(); });
}

// The points have to be cloned one by one, because a plain struct copy would leave two records
// sharing one list.
Pipe::Pipe(const Pipe &original) : Object(), m_internalp(nullptr)
{
    rt_pipe_internal **slot = &m_internalp;
    const rt_pipe_internal *src = original.Internal();
    Guarded([&] { *slot = ClonePipeInternal(src); });
}

Pipe::Pipe(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

Pipe::~Pipe()
{
    if (m_internalp == nullptr)
        return;
    rt_pipe_internal *p = m_internalp;
    // The list head lies inside the record, so the points are freed before the record.
    Guarded([&] {
        ku_list_free(&p->pipe_segs_head);
        ku_free(p, "KORVID::Pipe::~Pipe::m_internalp");
    });
}

const Pipe &Pipe::operator=(const Pipe &original)
{
    // Self-assignment has to be skipped, since CopyPipeInternal empties the target's list before
    // it reads the source.
    if (&original != this) {
        Copy(original);
        rt_pipe_internal *dst = Internal();
        const rt_pipe_internal *src = original.Internal();
        Guarded([&] { CopyPipeInternal(dst, src); });
    }
    return *this;
}

const Object &Pipe::operator=(const Object &original)
{
    const Pipe *other = dynamic_cast<const Pipe *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *Pipe::Clone() const
{
    return new (std::nothrow) Pipe(*this);
}

const char *Pipe::ClassName()
{
    return "Pipe";
}

const char *Pipe::Type() const
{
    return ClassName();
}

bool Pipe::IsValid() const
{
    const rt_pipe_internal *p = Internal();
    /* fewer than two points is a problem of the pipe's check */
    if ((int)ku_list_len(&p->pipe_segs_head) != p->pipe_count)
        return false;
    // Starts as a failure, so a check cut short by a fatal error reports the pipe as invalid.
    int problems = 1;
    int *pp = &problems;
    Guarded([&] { *pp = rt_pipe_check(&p->pipe_segs_head); });
    return problems == 0;
}

size_t Pipe::NumberOfControlPoints() const
{
    int n = Internal()->pipe_count;
    return n > 0 ? (size_t)n : 0;
}

Pipe::ControlPoint Pipe::GetControlPoint(size_t index)
{
    rt_pipe_internal *p = Internal();
    // An index past the end makes pipe_at return null, which turns into an empty handle.
    return ControlPoint(p, pipe_at(p, index));
}

Pipe::ControlPoint Pipe::AppendControlPoint(const Vector3D &point, double innerDiameter,
                                            double outerDiameter, double bendRadius)
{
    rt_pipe_internal *p = Internal();
    wdb_pipe_pnt *made = nullptr;
    wdb_pipe_pnt **slot = &made;
    if (!Guarded([&] {
            *slot = pipe_new_point(p->pipe_segs_head.forw, point, innerDiameter, outerDiameter,
                                   bendRadius, "KORVID::Pipe::AppendControlPoint: wdb_pipe_pnt");
            p->pipe_count++;
        }))
        return ControlPoint();
    return ControlPoint(p, made);
}

Pipe::ControlPoint Pipe::InsertControlPoint(size_t index, const Vector3D &point,
                                            double innerDiameter, double outerDiameter,
                                            double bendRadius)
{
    rt_pipe_internal *p = Internal();
    // An index equal to the count is allowed and means the end. With 3 points, index 3 inserts
    // after the last one and index 4 gives an empty handle.
    if (index > NumberOfControlPoints())
        return ControlPoint();
    // Below the count, pipe_at is expected to find a point, which relies on the count matching the
    // list.
    ku_list *before = index == NumberOfControlPoints() ? &p->pipe_segs_head : &pipe_at(p, index)->l;
    wdb_pipe_pnt *made = nullptr;
    wdb_pipe_pnt **slot = &made;
    // The count rises only after the point is linked, so a failed allocation leaves list and count
    // unchanged and yields an empty handle.
    if (!Guarded([&] {
            *slot = pipe_new_point(before, point, innerDiameter, outerDiameter, bendRadius,
                                   "KORVID::Pipe::InsertControlPoint: wdb_pipe_pnt");
            p->pipe_count++;
        }))
        return ControlPoint();
    return ControlPoint(p, made);
}

void Pipe::DeleteControlPoint(size_t index)
{
    rt_pipe_internal *p = Internal();
    wdb_pipe_pnt *pp = pipe_at(p, index);
    if (pp == nullptr)
        return;
    // Unlinked before it is freed, because the links are stored in the point itself.
    ku_list_dequeue(&pp->l);
    Guarded([&] { ku_free(pp, "KORVID::Pipe::DeleteControlPoint"); });
    p->pipe_count--;
}

rt_pipe_internal *Pipe::Internal()
{
    rt_pipe_internal *p = m_decoded != nullptr ? (rt_pipe_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_PIPE(p);
    return p;
}

const rt_pipe_internal *Pipe::Internal() const
{
    const rt_pipe_internal *p =
        m_decoded != nullptr ? (const rt_pipe_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_PIPE(p);
    return p;
}

} // namespace KORVID
