/*
 * VectorList.cpp: the display list and its element kinds.
 *
 * Invariant: m_vlist is a valid empty-or-filled ku_list head for the
 * list's whole life; blocks enter it from the shared free list (or fresh
 * zeroed allocation) and leave it only back to that list, always through
 * vlist_free's locked splices.  A bound element reads and writes the
 * point of its block's slot, a standing-alone one its own value; the
 * element type and the block command translate by one table.
 */
#include "coreInterface/VectorList.h"

#include <string.h>

#include "guard.h"
#include "kn/vlist.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/magic.h"
#include "ku/malloc.h"
#include "vlist_free.h"

namespace KORVID {

/* The block command of each element type, in type order. */
static const int vectorlist_command[17] = {
    KN_VLIST_POINT_DRAW,      KN_VLIST_POINT_SIZE,
    KN_VLIST_LINE_MOVE,       KN_VLIST_LINE_DRAW,
    KN_VLIST_LINE_WIDTH,      KN_VLIST_TRIANGLE_START,
    KN_VLIST_TRIANGLE_MOVE,   KN_VLIST_TRIANGLE_DRAW,
    KN_VLIST_TRIANGLE_END,    KN_VLIST_TRIANGLE_VERTEX_NORMAL,
    KN_VLIST_POLYGON_START,   KN_VLIST_POLYGON_MOVE,
    KN_VLIST_POLYGON_DRAW,    KN_VLIST_POLYGON_END,
    KN_VLIST_POLYGON_VERTEX_NORMAL, KN_VLIST_DISPLAY_SPACE,
    KN_VLIST_MODEL_SPACE,
};

// Index of an element that stands alone, all 64 bits set. It is only a marker: Slot() decides by
// the null chunk and never uses this value as a subscript.
#define VECTORLIST_ALONE (~(uint64_t)0)

/* ---- elements ---- */

VectorList::Element::Element() : m_chunk(nullptr), m_index(VECTORLIST_ALONE) {}

// A copy deliberately drops the binding. The derived copy constructors read the original's current
// value through its getter, so a copy made in a callback keeps that value after the block changes
// or goes back to the free list.
VectorList::Element::Element(const Element &) : m_chunk(nullptr), m_index(VECTORLIST_ALONE) {}

// Binds to slot index of chunk without checking either. The element does not own the block, so the
// block must stay in its list for as long as the element is used, and index must be below the
// block's used count.
VectorList::Element::Element(kn_vlist *chunk, uint64_t index) : m_chunk(chunk), m_index(index) {}

VectorList::Element::~Element() {}

// Gives the three doubles of the bound slot, or null for an element that stands alone. Getters and
// setters both branch on that null, which is how one class serves both as a plain value and as a
// view into a list.
double *VectorList::Element::Slot() const
{
    return m_chunk ? m_chunk->pt[m_index] : nullptr;
}

VectorList::ElementCallback::~ElementCallback() {}

VectorList::ConstElementCallback::~ConstElementCallback() {}

// Generates an element kind whose value is three doubles; Get and Set are the accessor names that
// kind exposes. Assignment goes through Set, so assigning to a bound element overwrites the point
// in the list and leaves the binding as it was. Get returns by value, so two elements bound to the
// same slot can be assigned to each other without an overlapping memcpy. In a bound element
// m_value is not read.
#define VECTORLIST_POINT_ELEMENT(Name, Get, Set)                                                   \
    VectorList::Name::Name() : Element(), m_value() {}                                             \
    VectorList::Name::Name(const Vector3D &value) : Element(), m_value(value) {}                   \
    VectorList::Name::Name(const Name &original) : Element(original), m_value(original.Get()) {}   \
    VectorList::Name::Name(kn_vlist *chunk, uint64_t index) : Element(chunk, index), m_value() {}  \
    VectorList::Name::~Name() {}                                                                   \
    const VectorList::Name &VectorList::Name::operator=(const Name &original)                      \
    {                                                                                              \
        if (&original != this)                                                                     \
            Set(original.Get());                                                                   \
        return *this;                                                                              \
    }                                                                                              \
    VectorList::Element::ElementType VectorList::Name::Type() const                                \
    {                                                                                              \
        return Element::Name;                                                                      \
    }                                                                                              \
    Vector3D VectorList::Name::Get() const                                                         \
    {                                                                                              \
        const double *p = Slot();                                                                  \
        return p ? Vector3D(p) : m_value;                                                          \
    }                                                                                              \
    void VectorList::Name::Set(const Vector3D &value)                                              \
    {                                                                                              \
        if (double *p = Slot())                                                                    \
            memcpy(p, value.components, sizeof(value.components));                                 \
        else                                                                                       \
            m_value = value;                                                                       \
    }

// Same scheme for a kind with a single number, 1.0 by default. A bound one uses only p[0] of its
// slot; the other two doubles are neither read nor written, so they may hold leftovers.
#define VECTORLIST_VALUE_ELEMENT(Name, Get, Set)                                                   \
    VectorList::Name::Name() : Element(), m_value(1.0) {}                                          \
    VectorList::Name::Name(double value) : Element(), m_value(value) {}                            \
    VectorList::Name::Name(const Name &original) : Element(original), m_value(original.Get()) {}   \
    VectorList::Name::Name(kn_vlist *chunk, uint64_t index) : Element(chunk, index), m_value(1.0) {} \
    VectorList::Name::~Name() {}                                                                   \
    const VectorList::Name &VectorList::Name::operator=(const Name &original)                      \
    {                                                                                              \
        if (&original != this)                                                                     \
            Set(original.Get());                                                                   \
        return *this;                                                                              \
    }                                                                                              \
    VectorList::Element::ElementType VectorList::Name::Type() const                                \
    {                                                                                              \
        return Element::Name;                                                                      \
    }                                                                                              \
    double VectorList::Name::Get() const                                                           \
    {                                                                                              \
        const double *p = Slot();                                                                  \
        return p ? p[0] : m_value;                                                                 \
    }                                                                                              \
    void VectorList::Name::Set(double value)                                                       \
    {                                                                                              \
        if (double *p = Slot())                                                                    \
            p[0] = value;                                                                          \
        else                                                                                       \
            m_value = value;                                                                       \
    }

// The accessor names given here must match those in vectorlist_write: the start and vertex-normal
// kinds carry a normal, DisplaySpace a reference point, and the two value kinds a size or a width.
VECTORLIST_POINT_ELEMENT(PointDraw, Point, SetPoint)
VECTORLIST_VALUE_ELEMENT(PointSize, Size, SetSize)
VECTORLIST_POINT_ELEMENT(LineMove, Point, SetPoint)
VECTORLIST_POINT_ELEMENT(LineDraw, Point, SetPoint)
VECTORLIST_VALUE_ELEMENT(LineWidth, Width, SetWidth)
VECTORLIST_POINT_ELEMENT(TriangleStart, Normal, SetNormal)
VECTORLIST_POINT_ELEMENT(TriangleMove, Point, SetPoint)
VECTORLIST_POINT_ELEMENT(TriangleDraw, Point, SetPoint)
VECTORLIST_POINT_ELEMENT(TriangleEnd, Point, SetPoint)
VECTORLIST_POINT_ELEMENT(TriangleVertexNormal, Normal, SetNormal)
VECTORLIST_POINT_ELEMENT(PolygonStart, Normal, SetNormal)
VECTORLIST_POINT_ELEMENT(PolygonMove, Point, SetPoint)
VECTORLIST_POINT_ELEMENT(PolygonDraw, Point, SetPoint)
VECTORLIST_POINT_ELEMENT(PolygonEnd, Point, SetPoint)
VECTORLIST_POINT_ELEMENT(PolygonVertexNormal, Normal, SetNormal)
VECTORLIST_POINT_ELEMENT(DisplaySpace, ReferencePoint, SetReferencePoint)

VectorList::ModelSpace::ModelSpace() : Element() {}
VectorList::ModelSpace::ModelSpace(const ModelSpace &original) : Element(original) {}
VectorList::ModelSpace::ModelSpace(kn_vlist *chunk, uint64_t index) : Element(chunk, index) {}
VectorList::ModelSpace::~ModelSpace() {}

// There is no value to transfer, so assignment leaves the target and its binding untouched.
const VectorList::ModelSpace &VectorList::ModelSpace::operator=(const ModelSpace &)
{
    return *this;
}

VectorList::Element::ElementType VectorList::ModelSpace::Type() const
{
    // The Element:: qualifier is needed: inside this class a plain ModelSpace names the class
    // itself, not the enumerator.
    return Element::ModelSpace;
}

/* ---- the list ---- */

/* A new empty head (null only when the library failed). */
static ku_list *vectorlist_new_head()
{
    ku_list *head = nullptr;
    // head is captured by reference and stays null when the allocation fails inside the guard,
    // which is what the test below relies on.
    guard::Guarded([&] { head = (ku_list *)ku_calloc(1, sizeof(ku_list), "VectorList head"); });
    if (head)
        ku_list_init(head);
    return head;
}

/* Appends every command of src to dest, the library copying with the
 * shared free list borrowed for the while. */
static void vectorlist_copy(ku_list *dest, const ku_list *src)
{
    ku_list local;
    vlist_free::Borrow(&local);
    guard::Guarded([&] { kn_vlist_copy(&local, dest, src); });
    // Stands outside the guarded call so that the borrowed blocks return to the shared list even
    // when the copy failed part way.
    vlist_free::Give(&local);
}

/* The head's magic checked (a damaged head is fatal, as in the library). */
static void vectorlist_check(const ku_list *head)
{
    guard::Guarded([&] { KU_CK_LIST_HEAD(head); });
}

// m_vlist may be null after a failed allocation, so the members test it before use; Append then
// reports false, while Clear and Iterate do nothing.
VectorList::VectorList() : m_vlist(vectorlist_new_head()) {}

VectorList::VectorList(const VectorList &original) : m_vlist(vectorlist_new_head())
{
    if (m_vlist)
        vectorlist_copy(m_vlist, original.m_vlist);
}

VectorList::~VectorList()
{
    if (!m_vlist)
        return;
    vectorlist_check(m_vlist);
    // The blocks go back before the head is freed, because they are reachable only through it.
    // They are kept for reuse by later appends rather than freed one by one.
    vlist_free::Give(m_vlist);
    guard::Guarded([&] { ku_free(m_vlist, "VectorList head"); });
}

const VectorList &VectorList::operator=(const VectorList &original)
{
    // The identity test matters: giving back the blocks first would empty the source as well, and
    // self-assignment would lose the list.
    if (&original != this && m_vlist) {
        vectorlist_check(m_vlist);
        // Empties the target, since vectorlist_copy appends. Doing it before the copy also puts
        // these blocks on the shared list that the copy borrows.
        vlist_free::Give(m_vlist);
        vectorlist_copy(m_vlist, original.m_vlist);
    }
    return *this;
}

void VectorList::Clear()
{
    if (!m_vlist)
        return;
    vectorlist_check(m_vlist);
    // Only the blocks leave; the head stays allocated and empty, so the list can be appended to
    // again.
    vlist_free::Give(m_vlist);
}

/* The last block of head with room, taken from the free list or newly
 * allocated when the last one is full (or there is none). */
static kn_vlist *vectorlist_room(ku_list *head)
{
    // Only the last block is considered. Filling a gap in an earlier one would place the new
    // command ahead of later ones and break the drawing order.
    if (!ku_list_is_empty(head)) {
        // The cast from list link to block requires the link l to be the first member of kn_vlist;
        // Iterate depends on the same layout.
        kn_vlist *last = (kn_vlist *)head->back;
        if (last->nused < KN_VLIST_CHUNK)
            return last;
    }
    kn_vlist *vp = vlist_free::Take();
    if (!vp) {
        vp = (kn_vlist *)ku_calloc(1, sizeof(kn_vlist), "struct kn_vlist (KU_ALLOC)");
        // A fresh block is all zero and needs its magic set; a block from the free list is taken
        // as already carrying it.
        vp->l.magic = KN_VLIST_MAGIC;
    }
    // A recycled block can still hold its former count. Resetting it hides the old commands and
    // points, because readers stop at nused.
    vp->nused = 0;
    ku_list_insert(head, &vp->l); /* at the tail */
    return vp;
}

/* The value of element e written into slot i of vp. */
static void vectorlist_write(kn_vlist *vp, size_t i, const VectorList::Element &e)
{
    typedef VectorList VL;
    // No default case is needed, as Append has already limited the type to 0..16. Each static_cast
    // relies on Type() naming the element's real class.
    switch (e.Type()) {
    // Only the first double is set; in a recycled block the other two may keep old values, which
    // the Size and Width getters never read.
    case VL::Element::PointSize: vp->pt[i][0] = static_cast<const VL::PointSize &>(e).Size(); return;
    case VL::Element::LineWidth: vp->pt[i][0] = static_cast<const VL::LineWidth &>(e).Width(); return;
    case VL::Element::ModelSpace: return;
// The value is fetched into a local before the write, so e may itself be bound to a slot, even one
// in this list.
#define VECTORLIST_WRITE(Name, Get)                                                                \
    case VL::Element::Name: {                                                                      \
        Vector3D v = static_cast<const VL::Name &>(e).Get();                                       \
        memcpy(vp->pt[i], v.components, sizeof(v.components));                                     \
        return;                                                                                    \
    }
        // These fourteen kinds, with the three cases above, cover the seventeen entries of
        // vectorlist_command. A new kind needs an entry in both places and in Iterate.
        VECTORLIST_WRITE(PointDraw, Point)
        VECTORLIST_WRITE(LineMove, Point)
        VECTORLIST_WRITE(LineDraw, Point)
        VECTORLIST_WRITE(TriangleStart, Normal)
        VECTORLIST_WRITE(TriangleMove, Point)
        VECTORLIST_WRITE(TriangleDraw, Point)
        VECTORLIST_WRITE(TriangleEnd, Point)
        VECTORLIST_WRITE(TriangleVertexNormal, Normal)
        VECTORLIST_WRITE(PolygonStart, Normal)
        VECTORLIST_WRITE(PolygonMove, Point)
        VECTORLIST_WRITE(PolygonDraw, Point)
        VECTORLIST_WRITE(PolygonEnd, Point)
        VECTORLIST_WRITE(PolygonVertexNormal, Normal)
        VECTORLIST_WRITE(DisplaySpace, ReferencePoint)
#undef VECTORLIST_WRITE
    }
}

bool VectorList::Append(const Element &element)
{
    int type = (int)element.Type();
    // The type is the subscript into the 17-entry command table, hence the limits: type 2 gives
    // KN_VLIST_LINE_MOVE and type 16 the last entry, KN_VLIST_MODEL_SPACE.
    if (!m_vlist || type < 0 || type > 16)
        return false; /* no command for it: nothing appended */
    kn_vlist *vp = nullptr;
    // Both the magic check and the allocation can fail in the library, so they run guarded.
    // vectorlist_room links a block in as its last step, so a failed allocation leaves the list as
    // it was.
    bool ran = guard::Guarded([&] {
        KU_CK_LIST_HEAD(m_vlist);
        vp = vectorlist_room(m_vlist);
    });
    if (!ran || !vp)
        return false;
    // nused is the free slot, so it is raised last, once value and command are in place. With
    // nused at 5, slot 5 is filled and the count becomes 6; when it reaches KN_VLIST_CHUNK, the
    // next append moves to another block.
    vectorlist_write(vp, vp->nused, element);
    vp->cmd[vp->nused] = vectorlist_command[type];
    vp->nused++;
    return true;
}

/* The const callback behind the one iteration. */
class vectorlist_const_adapter : public VectorList::ElementCallback {
  public:
    explicit vectorlist_const_adapter(VectorList::ConstElementCallback &c) : m_c(c) {}
    bool operator()(VectorList::Element &element) override
    {
        // The result is handed on unchanged, so a const callback can end the walk early too.
        return m_c(element);
    }

  private:
    // Held by reference only; the callback must outlive the adapter, which lives just for one
    // Iterate call.
    VectorList::ConstElementCallback &m_c;
};

// Visits the commands in the order they were appended, giving the callback a temporary element
// bound to each slot, so its setters edit the list in place. The callback must not keep that
// element beyond the call, nor clear the list, since the walk still follows the current block's
// link.
void VectorList::Iterate(ElementCallback &callback)
{
    if (!m_vlist)
        return;
    // The list is circular through its head: an empty one has forw pointing at the head, and the
    // loop body never runs.
    for (ku_list *l = m_vlist->forw; l != m_vlist; l = l->forw) {
        kn_vlist *vp = (kn_vlist *)l;
        for (uint64_t i = 0; i < vp->nused; i++) {
            // Starts true so that a command matching no case is passed over and the walk goes on.
            bool go = true;
            switch (vp->cmd[i]) {
// The break leaves only the switch, so the callback's answer is carried out in go and tested after
// it.
#define VECTORLIST_VISIT(Name, Command)                                                            \
    case Command: {                                                                                \
        Name e(vp, i);                                                                             \
        go = callback(e);                                                                          \
        break;                                                                                     \
    }
                // This is the inverse of vectorlist_command and must agree with it; a mismatched
                // pair would hand an appended element back as another kind.
                VECTORLIST_VISIT(PointDraw, KN_VLIST_POINT_DRAW)
                VECTORLIST_VISIT(PointSize, KN_VLIST_POINT_SIZE)
                VECTORLIST_VISIT(LineMove, KN_VLIST_LINE_MOVE)
                VECTORLIST_VISIT(LineDraw, KN_VLIST_LINE_DRAW)
                VECTORLIST_VISIT(LineWidth, KN_VLIST_LINE_WIDTH)
                VECTORLIST_VISIT(TriangleStart, KN_VLIST_TRIANGLE_START)
                VECTORLIST_VISIT(TriangleMove, KN_VLIST_TRIANGLE_MOVE)
                VECTORLIST_VISIT(TriangleDraw, KN_VLIST_TRIANGLE_DRAW)
                VECTORLIST_VISIT(TriangleEnd, KN_VLIST_TRIANGLE_END)
                VECTORLIST_VISIT(TriangleVertexNormal, KN_VLIST_TRIANGLE_VERTEX_NORMAL)
                VECTORLIST_VISIT(PolygonStart, KN_VLIST_POLYGON_START)
                VECTORLIST_VISIT(PolygonMove, KN_VLIST_POLYGON_MOVE)
                VECTORLIST_VISIT(PolygonDraw, KN_VLIST_POLYGON_DRAW)
                VECTORLIST_VISIT(PolygonEnd, KN_VLIST_POLYGON_END)
                VECTORLIST_VISIT(PolygonVertexNormal, KN_VLIST_POLYGON_VERTEX_NORMAL)
                VECTORLIST_VISIT(DisplaySpace, KN_VLIST_DISPLAY_SPACE)
                VECTORLIST_VISIT(ModelSpace, KN_VLIST_MODEL_SPACE)
#undef VECTORLIST_VISIT
            default: break; /* the library writes no other codes */
            }
            // Returning here leaves both loops, so later blocks are not visited either.
            if (!go)
                return;
        }
    }
}

void VectorList::Iterate(ConstElementCallback &callback) const
{
    vectorlist_const_adapter adapter(callback);
    // The cast selects the non-const overload so that the walk exists only once. The walk itself
    // writes nothing to the list; it only hands elements to the adapter.
    const_cast<VectorList *>(this)->Iterate(adapter);
}

} // namespace KORVID
