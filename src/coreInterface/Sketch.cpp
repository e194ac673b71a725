/*
 * Sketch.cpp: KORVID::Sketch over rt_sketch_internal: the embedding plane,
 * the segment list (append, insert, delete, visit) and the object's life.
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one edits the decoded object's record.
 * Every access checks the record's magic.  The curve's two arrays always
 * have count entries (null when count is 0), and deleting a segment
 * releases exactly the vertex uses it held.
 */
#include "coreInterface/Sketch.h"

#include <string.h>

#include <new>

#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/sketch.h"
#include "sketch_verts.h"

namespace KORVID {

using guard::Guarded;

// Manages a sketch record: an embedding plane (V, u_vec, v_vec), a vertex array, and a curve whose
// segments refer to vertices by index. Segments are untyped records that start with a magic
// number, and visiting and freeing both switch on it. Appending and inserting share
// sketch_add_record, which allocates the record and puts it in the curve's parallel segment and
// reverse arrays; the caller gets a typed handle on it. Deleting releases the segment's vertex
// uses through sketchverts before the arrays are closed up. Code that changes the curve runs
// inside Guarded, so a fatal error ends that step and not the program.
static rt_sketch_internal *sketch_new_record()
{
    rt_sketch_internal *made = nullptr;
    rt_sketch_internal **slot = &made;
    Guarded([&] {
        *slot = (rt_sketch_internal *)ku_calloc(1, sizeof(rt_sketch_internal),
                                                "rt_sketch_internal (KU_GET)");
        (*slot)->magic = RT_SKETCH_INTERNAL_MAGIC;
    });
    return made;
}

// Apart from the magic the record stays zeroed: no vertices, no segments and zero plane vectors
// until the caller sets them.
Sketch::Sketch() : Object(), m_internalp(sketch_new_record())
{}

Sketch::Sketch(const Sketch &original) : Object(), m_internalp(nullptr)
{
    rt_sketch_internal **slot = &m_internalp;
    const Sketch *src = &original;
    // If the copy ends in a fatal error, nothing is assigned and m_internalp keeps its null.
    Guarded([&] { *slot = rt_copy_sketch(src->Internal()); });
}

Sketch::Sketch(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

Sketch::~Sketch()
{
    // Null for a bound object, whose decoded record is not freed here.
    if (m_internalp == nullptr)
        return;
    rt_sketch_internal *sp = m_internalp;
    Guarded([&] {
        if (sp->verts)
            ku_free(sp->verts, "KORVID::Sketch::~Sketch::m_internalp->verts");
        // Releases what the curve holds; the curve itself is embedded in sp, so this has to come
        // before sp is freed.
        rt_curve_free(&sp->curve);
        *(unsigned char *)sp = 0;
        ku_free(sp, "rt_sketch_internal (KU_PUT)");
    });
}

const Sketch &Sketch::operator=(const Sketch &original)
{
    // Without this check the vertices and curve would be freed below before being copied from
    // themselves.
    if (&original == this)
        return *this;
    Copy(original);
    const Sketch *src = &original;
    Sketch *dst = this;
    Guarded([&] {
        rt_sketch_internal *d = dst->Internal();
        const rt_sketch_internal *s = src->Internal();
        if (d->verts)
            ku_free(d->verts, "KORVID::Sketch::operator=::Internal->verts");
        // Pointer and count are cleared at once, so a fatal error in a later allocation leaves an
        // empty vertex list and no pointer to freed memory.
        d->verts = nullptr;
        d->vert_count = 0;
        rt_curve_free(&d->curve);
        KN_VMOVE(d->V, s->V);
        KN_VMOVE(d->u_vec, s->u_vec);
        KN_VMOVE(d->v_vec, s->v_vec);
        if (s->vert_count && s->verts) {
            d->verts = (point2d_t *)ku_calloc(s->vert_count, sizeof(point2d_t),
                                              "KORVID::Sketch::operator=::Internal->verts");
            memcpy(d->verts, s->verts, sizeof(point2d_t) * s->vert_count);
            // Set only after the array exists and is filled, so the count does not promise
            // vertices that are missing.
            d->vert_count = s->vert_count;
        }
        // Fills the curve that rt_curve_free emptied above. Segments name vertices by index, so
        // they fit the copied array without translation.
        rt_copy_curve(&d->curve, &s->curve);
    });
    return *this;
}

const Object &Sketch::operator=(const Object &original)
{
    // A source that is not a Sketch gives a null cast and leaves this sketch as it was.
    const Sketch *other = dynamic_cast<const Sketch *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *Sketch::Clone() const
{
    return new (std::nothrow) Sketch(*this);
}

const char *Sketch::ClassName()
{
    return "Sketch";
}

const char *Sketch::Type() const
{
    return ClassName();
}

bool Sketch::IsValid() const
{
    const rt_sketch_internal *sp = Internal();
    return rt_check_sketch_curve(&sp->curve, sp, 1) == 0;
}

Vector3D Sketch::EmbeddingPlaneX() const
{
    return shape::Load(Internal()->u_vec);
}
void Sketch::SetEmbeddingPlaneX(const Vector3D &u)
{
    shape::Store(Internal()->u_vec, u);
}
Vector3D Sketch::EmbeddingPlaneY() const
{
    return shape::Load(Internal()->v_vec);
}
void Sketch::SetEmbeddingPlaneY(const Vector3D &v)
{
    shape::Store(Internal()->v_vec, v);
}
Vector3D Sketch::EmbeddingPlaneOrigin() const
{
    return shape::Load(Internal()->V);
}
void Sketch::SetEmbeddingPlaneOrigin(const Vector3D &p)
{
    shape::Store(Internal()->V, p);
}

size_t Sketch::NumberOfSegments() const
{
    return Internal()->curve.count;
}

/* ---- visiting ---- */

void Sketch::Get(size_t index, SegmentCallback &callback)
{
    rt_sketch_internal *sp = Internal();
    // A bad index or an empty slot returns without calling the callback, so a caller that must
    // know has to note whether it was called.
    if (index >= sp->curve.count || !sp->curve.segment[index])
        return;
    void *seg = sp->curve.segment[index];
    // The record kinds begin with their 32-bit magic, so it can be read before the type is known.
    switch (*(uint32_t *)seg) {
    case CURVE_LSEG_MAGIC: {
        // The view is a local that ends with this block. A callback must not keep a reference to
        // it; Clone gives a segment that outlives the visit.
        Line view((line_seg *)seg, sp);
        callback(view);
        break;
    }
    case CURVE_CARC_MAGIC: {
        CircularArc view((carc_seg *)seg, sp);
        callback(view);
        break;
    }
    case CURVE_NURB_MAGIC: {
        Nurb view((nurb_seg *)seg, sp);
        callback(view);
        break;
    }
    case CURVE_BEZIER_MAGIC: {
        Bezier view((bezier_seg *)seg, sp);
        callback(view);
        break;
    }
    // A record of unknown kind is passed over without a call.
    default: break;
    }
}

// Reuses the non-const visit through an adapter, so the switch over kinds exists only once.
void Sketch::Get(size_t index, ConstSegmentCallback &callback) const
{
    class SegmentCallbackIntern : public SegmentCallback {
      public:
        explicit SegmentCallbackIntern(ConstSegmentCallback &inner) : m_inner(inner)
        {}
        void operator()(Segment &segment) override
        {
            m_inner(segment);
        }

      private:
        ConstSegmentCallback &m_inner;
    };
    SegmentCallbackIntern intern(callback);
    // Casting const away is acceptable because the adapter hands the segment on only as a const
    // reference, so the callback gets no writable access.
    const_cast<Sketch *>(this)->Get(index, intern);
}

Sketch::Segment *Sketch::Get(size_t index) const
{
    class SegmentCallbackIntern : public ConstSegmentCallback {
      public:
        // Stays null when the visit makes no call, so a bad index or unknown kind returns null.
        Segment *copy = nullptr;
        void operator()(const Segment &segment) override
        {
            copy = segment.Clone();
        }
    };
    SegmentCallbackIntern intern;
    // The adapter is a ConstSegmentCallback, which selects the const overload above.
    Get(index, intern);
    return intern.copy;
}

/* ---- adding and removing ---- */

/* Grows the curve of sp by record at position index (count: the end),
 * flag 0.  Under the guard. */
static void sketch_put_segment(rt_sketch_internal *sp, void *record, size_t index)
{
    rt_curve *c = &sp->curve;
    size_t n = c->count;
    // The new pointer is stored at once because the old block may be gone. The arrays are null
    // while count is 0, so the first segment relies on growing from null.
    c->reverse = (int *)ku_realloc(c->reverse, sizeof(int) * (n + 1),
                                   "KORVID sketch interface InsertSegment: reverse");
    c->segment = (void **)ku_realloc(c->segment, sizeof(void *) * (n + 1),
                                     "KORVID sketch interface InsertSegment: segment");
    // Runs from the end so that entries are moved before they are overwritten. With 3 segments and
    // index 1, entry 2 moves to 3 and entry 1 to 2, which frees slot 1; with index 3 nothing
    // moves.
    for (size_t i = n; i > index; i--) {
        c->reverse[i] = c->reverse[i - 1];
        c->segment[i] = c->segment[i - 1];
    }
    c->reverse[index] = 0;
    c->segment[index] = record;
    // Raised last: if the second reallocation fails, the count is unchanged and the longer reverse
    // array merely has an unused entry.
    c->count = n + 1;
}

/* A new zeroed record of size bytes and kind magic added at index, vertex
 * 0 made first when the sketch has none; null after a fatal error. */
static void *sketch_add_record(rt_sketch_internal *sp, size_t size, uint32_t magic, size_t index,
                               const char *label)
{
    void *made = nullptr;
    void **slot = &made;
    Guarded([&] {
        // Held in a local and passed out through slot only once it is in the curve, so a non-null
        // result means that the segment was added.
        void *rec = ku_calloc(1, size, label);
        *(uint32_t *)rec = magic;
        // A zeroed line or arc has start and end 0, which name vertex 0, so that vertex has to
        // exist.
        if (sp->vert_count == 0)
            (void)sketchverts::Add(sp, 0.0, 0.0);
        sketch_put_segment(sp, rec, index);
        *slot = rec;
    });
    return made;
}

Sketch::Line *Sketch::AppendLine()
{
    rt_sketch_internal *sp = Internal();
    // Passing the current count as index puts the record at the end.
    void *rec = sketch_add_record(sp, sizeof(line_seg), CURVE_LSEG_MAGIC, sp->curve.count,
                                  "KORVID::Sketch::AppendLine");
    // The handle refers to the record in the curve, and the sketch's own code frees that record,
    // in DeleteSegment or the destructor.
    return rec ? new (std::nothrow) Line((line_seg *)rec, sp) : nullptr;
}
Sketch::Line *Sketch::InsertLine(size_t index)
{
    rt_sketch_internal *sp = Internal();
    // An index equal to the count is refused, unlike in Pipe::InsertControlPoint. An empty sketch
    // therefore accepts no insertion, and its first segment has to be appended.
    if (index >= sp->curve.count)
        return nullptr;
    void *rec = sketch_add_record(sp, sizeof(line_seg), CURVE_LSEG_MAGIC, index,
                                  "KORVID::Sketch::InsertLine");
    return rec ? new (std::nothrow) Line((line_seg *)rec, sp) : nullptr;
}
Sketch::CircularArc *Sketch::AppendArc()
{
    rt_sketch_internal *sp = Internal();
    void *rec = sketch_add_record(sp, sizeof(carc_seg), CURVE_CARC_MAGIC, sp->curve.count,
                                  "KORVID::Sketch::AppendArc");
    return rec ? new (std::nothrow) CircularArc((carc_seg *)rec, sp) : nullptr;
}
Sketch::CircularArc *Sketch::InsertArc(size_t index)
{
    rt_sketch_internal *sp = Internal();
    // The same limit as for InsertLine: the index must name an existing segment, which then moves
    // up by one.
    if (index >= sp->curve.count)
        return nullptr;
    void *rec = sketch_add_record(sp, sizeof(carc_seg), CURVE_CARC_MAGIC, index,
                                  "KORVID::Sketch::InsertArc");
    return rec ? new (std::nothrow) CircularArc((carc_seg *)rec, sp) : nullptr;
}
Sketch::Nurb *Sketch::AppendNurb()
{
    rt_sketch_internal *sp = Internal();
    // The record starts zeroed, so the new curve has no control points, weights or knots yet.
    void *rec = sketch_add_record(sp, sizeof(nurb_seg), CURVE_NURB_MAGIC, sp->curve.count,
                                  "KORVID::Sketch::AppendNurb");
    return rec ? new (std::nothrow) Nurb((nurb_seg *)rec, sp) : nullptr;
}
Sketch::Nurb *Sketch::InsertNurb(size_t index)
{
    rt_sketch_internal *sp = Internal();
    if (index >= sp->curve.count)
        return nullptr;
    void *rec = sketch_add_record(sp, sizeof(nurb_seg), CURVE_NURB_MAGIC, index,
                                  "KORVID::Sketch::InsertNurb");
    return rec ? new (std::nothrow) Nurb((nurb_seg *)rec, sp) : nullptr;
}
Sketch::Bezier *Sketch::AppendBezier()
{
    rt_sketch_internal *sp = Internal();
    // As with the NURB, ctl_points starts null, which the freeing code below allows for.
    void *rec = sketch_add_record(sp, sizeof(bezier_seg), CURVE_BEZIER_MAGIC, sp->curve.count,
                                  "KORVID::Sketch::AppendBezier");
    return rec ? new (std::nothrow) Bezier((bezier_seg *)rec, sp) : nullptr;
}
Sketch::Bezier *Sketch::InsertBezier(size_t index)
{
    rt_sketch_internal *sp = Internal();
    if (index >= sp->curve.count)
        return nullptr;
    void *rec = sketch_add_record(sp, sizeof(bezier_seg), CURVE_BEZIER_MAGIC, index,
                                  "KORVID::Sketch::InsertBezier");
    return rec ? new (std::nothrow) Bezier((bezier_seg *)rec, sp) : nullptr;
}

/* Releases one vertex use held in *field, which then names nothing. */
static void sketch_release(rt_sketch_internal *sp, int *field)
{
    int v = *field;
    sketchverts::Remove(sp, v);
    *field = -1;
}

/* Releases every vertex use of seg (still in the curve) and frees it. */
static void sketch_free_segment(rt_sketch_internal *sp, void *seg)
{
    switch (*(uint32_t *)seg) {
    case CURVE_LSEG_MAGIC: {
        line_seg *l = (line_seg *)seg;
        sketch_release(sp, &l->start);
        sketch_release(sp, &l->end);
        ku_free(l, "KORVID sketch interface FreeSegment: line");
        return;
    }
    case CURVE_CARC_MAGIC: {
        carc_seg *c = (carc_seg *)seg;
        sketch_release(sp, &c->start);
        sketch_release(sp, &c->end);
        // The centre is released only if it names a vertex, while start and end are released
        // unconditionally.
        if (sketchverts::Valid(sp, c->center))
            sketch_release(sp, &c->center);
        ku_free(c, "KORVID sketch interface FreeSegment: carc");
        return;
    }
    case CURVE_BEZIER_MAGIC: {
        bezier_seg *b = (bezier_seg *)seg;
        // A Bezier curve has degree + 1 control points, hence <=: degree 3 releases entries 0 to
        // 3. With a null array the loop does not run, even though degree 0 would allow one pass.
        for (int i = 0; b->ctl_points && i <= b->degree; i++)
            sketch_release(sp, &b->ctl_points[i]);
        if (b->ctl_points)
            ku_free(b->ctl_points, "KORVID sketch interface FreeSegment: bezier.ctl_points");
        ku_free(b, "KORVID sketch interface FreeSegment: bezier");
        return;
    }
    case CURVE_NURB_MAGIC: {
        nurb_seg *n = (nurb_seg *)seg;
        // Here c_size is the number of control points itself, so the limit is exclusive, unlike
        // the Bezier case.
        for (int i = 0; n->ctl_points && i < n->c_size; i++)
            sketch_release(sp, &n->ctl_points[i]);
        // The array is freed only after the loop, since sketch_release reads and writes its
        // entries.
        if (n->ctl_points)
            ku_free(n->ctl_points, "KORVID sketch interface FreeSegment: nurb.ctl_points");
        if (n->weights)
            ku_free(n->weights, "KORVID sketch interface FreeSegment: nurb.weights");
        if (n->k.knots)
            ku_free(n->k.knots, "KORVID sketch interface FreeSegment: nurb.knots");
        ku_free(n, "KORVID sketch interface FreeSegment: nurb");
        return;
    }
    default: return; /* an unknown record is left as it is */
    }
}

void Sketch::DeleteSegment(size_t index)
{
    rt_sketch_internal *sp = Internal();
    if (index >= sp->curve.count)
        return;
    Guarded([&] {
        rt_curve *c = &sp->curve;
        size_t n = c->count;
        // Allocated before anything is changed, so a fatal error here leaves the sketch intact.
        // Deleting the only segment needs no array and gives null, which matches a count of 0.
        void **rest = n > 1 ? (void **)ku_calloc(n - 1, sizeof(void *),
                                                 "KORVID::Sketch::DeleteSegment")
                            : nullptr;
        // Keeps the order of the other segments: with 3 segments and index 1, rest becomes entries
        // 0 and 2.
        for (size_t i = 0, j = 0; i < n; i++)
            if (i != index)
                rest[j++] = c->segment[i];
        // Done while the old array and count are still in place, because sketch_free_segment
        // expects the segment to be in the curve.
        if (c->segment[index])
            sketch_free_segment(sp, c->segment[index]);
        ku_free(c->segment, "KORVID::Sketch::DeleteSegment");
        c->segment = rest;
        // The flags close the same gap, so reverse[i] still belongs to segment[i]. The block is
        // not shrunk; sketch_put_segment sizes it again on the next addition.
        for (size_t i = index; i + 1 < n; i++)
            c->reverse[i] = c->reverse[i + 1];
        c->count = n - 1;
        // Restores the null arrays that go with a count of 0; segment is already null through
        // rest.
        if (c->count == 0) {
            ku_free(c->reverse, "KORVID sketch interface DeleteSegment: reverse");
            c->reverse = nullptr;
        }
    });
}

rt_sketch_internal *Sketch::Internal()
{
    // A bound sketch is edited in place in its decoded record; only without one is the owned
    // record used.
    rt_sketch_internal *p =
        m_decoded != nullptr ? (rt_sketch_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_SKETCH(p);
    return p;
}

const rt_sketch_internal *Sketch::Internal() const
{
    const rt_sketch_internal *p =
        m_decoded != nullptr ? (const rt_sketch_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_SKETCH(p);
    return p;
}

} // namespace KORVID
