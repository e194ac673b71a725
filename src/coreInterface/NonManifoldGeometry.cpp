/*
 * NonManifoldGeometry.cpp: KORVID::NonManifoldGeometry over a model and
 * its seven walking handles.
 *
 * Invariant: a stand-alone object owns m_internalp; a bound one uses the
 * decoded object's model.  Every element is magic-checked before it is
 * read; a list position runs from the head's forward link and ends (null)
 * when a link leads back to the head or is null.  A replaced model is
 * killed only once its successor exists.
 */
#include "coreInterface/NonManifoldGeometry.h"

#include <new>

#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "kn/tol.h"
#include "ku/list.h"
#include "virer/internal.h"
#include "voziva/nmg.h"
#include "voziva/nmg_copy.h"
#include "voziva/nmg_tri.h"
#include "vlist_free.h"

namespace KORVID {

using guard::Guarded;

/* The first element of the list at head, or null. */
template <typename T> static T *nmgi_first(ku_list *head)
{
    // The list is circular and its head is no element, so an empty list is one whose forward link
    // returns to the head. The cast holds only for structures that begin with their list link.
    ku_list *e = head->forw;
    return e == nullptr || e == head ? nullptr : (T *)e;
}

/* The element after at in the list at head, or null. */
template <typename T> static T *nmgi_next(T *at, ku_list *head)
{
    // Casting at to a list link relies on the same layout. The head must be that of the list at is
    // in, otherwise the end would not be recognised.
    ku_list *e = ((ku_list *)at)->forw;
    return e == nullptr || e == head ? nullptr : (T *)e;
}

/* ---- Vertex ---- */

NonManifoldGeometry::Vertex::Vertex() : m_vertexUse(nullptr) {}
// The handle merely notes the address. It does not keep the model alive, so it must not be used
// after the model has been killed, for instance by assigning another model to the object it came
// from.
NonManifoldGeometry::Vertex::Vertex(vertexuse *vu) : m_vertexUse(vu) {}
NonManifoldGeometry::Vertex::Vertex(const Vertex &original) : m_vertexUse(original.m_vertexUse) {}

const NonManifoldGeometry::Vertex &NonManifoldGeometry::Vertex::operator=(const Vertex &original)
{
    m_vertexUse = original.m_vertexUse;
    return *this;
}

// This lets a handle be tested like a pointer: an empty one, as returned at the end of a walk, is
// null.
NonManifoldGeometry::Vertex::operator const void *() const
{
    return m_vertexUse;
}

Vector3D NonManifoldGeometry::Vertex::Point() const
{
    // The coordinates lie three links away: vertex use, vertex, vertex geometry. Each link is
    // tested for null and then magic-checked before the next is read, and a missing one yields a
    // default Vector3D.
    if (!m_vertexUse)
        return Vector3D();
    NMG_CK_VERTEXUSE(m_vertexUse);
    const vertex *v = m_vertexUse->v_p;
    if (!v)
        return Vector3D();
    NMG_CK_VERTEX(v);
    // A vertex can exist in the topology without having been given coordinates.
    if (!v->vg_p)
        return Vector3D();
    NMG_CK_VERTEX_G(v->vg_p);
    return shape::Load(v->vg_p->coord);
}

/* ---- Edge ---- */

NonManifoldGeometry::Edge::Edge() : m_edgeUse(nullptr) {}
NonManifoldGeometry::Edge::Edge(edgeuse *eu) : m_edgeUse(eu) {}
NonManifoldGeometry::Edge::Edge(const Edge &original) : m_edgeUse(original.m_edgeUse) {}

const NonManifoldGeometry::Edge &NonManifoldGeometry::Edge::operator=(const Edge &original)
{
    m_edgeUse = original.m_edgeUse;
    return *this;
}

NonManifoldGeometry::Edge::operator const void *() const
{
    return m_edgeUse;
}

NonManifoldGeometry::Vertex NonManifoldGeometry::Edge::ForwardVertex() const
{
    if (!m_edgeUse)
        return Vertex();
    NMG_CK_EDGEUSE(m_edgeUse);
    // An edge use refers directly to the vertex at its own start. The Vertex returned may itself
    // be empty if vu_p is null.
    return Vertex(m_edgeUse->vu_p);
}

NonManifoldGeometry::Vertex NonManifoldGeometry::Edge::BackwardVertex() const
{
    if (!m_edgeUse)
        return Vertex();
    NMG_CK_EDGEUSE(m_edgeUse);
    // The mate is the use of the same edge that runs the other way, so its starting vertex is this
    // one's far end. For an edge use from A to B, ForwardVertex gives A and BackwardVertex gives
    // B.
    const edgeuse *mate = m_edgeUse->eumate_p;
    if (!mate)
        return Vertex();
    NMG_CK_EDGEUSE(mate);
    return Vertex(mate->vu_p);
}

/* ---- Loop ---- */

NonManifoldGeometry::Loop::Loop() : m_loopUse(nullptr), m_currentEdgeUse(nullptr) {}
// A new Loop has no current edge; GotoFirstEdge has to be called before CurrentEdge returns
// anything but an empty handle.
NonManifoldGeometry::Loop::Loop(loopuse *lu) : m_loopUse(lu), m_currentEdgeUse(nullptr) {}
// The position is copied too, so the copy continues from the same edge and the two then advance
// independently.
NonManifoldGeometry::Loop::Loop(const Loop &original)
    : m_loopUse(original.m_loopUse), m_currentEdgeUse(original.m_currentEdgeUse)
{}

const NonManifoldGeometry::Loop &NonManifoldGeometry::Loop::operator=(const Loop &original)
{
    m_loopUse = original.m_loopUse;
    m_currentEdgeUse = original.m_currentEdgeUse;
    return *this;
}

// This tells whether there is a loop at all, not whether the walk has ended; for that, test
// CurrentEdge().
NonManifoldGeometry::Loop::operator const void *() const
{
    return m_loopUse;
}

void NonManifoldGeometry::Loop::GotoFirstEdge()
{
    if (!m_loopUse)
        return;
    NMG_CK_LOOPUSE(m_loopUse);
    // The type is provisional: this list may hold a vertex use instead of edge uses, which is why
    // the magic is compared before the pointer is kept.
    edgeuse *eu = nmgi_first<edgeuse>(&m_loopUse->down_hd);
    /* a loop of one vertex use holds no edge */
    m_currentEdgeUse = eu && eu->l.magic == NMG_EDGEUSE_MAGIC ? eu : nullptr;
}

NonManifoldGeometry::Loop &NonManifoldGeometry::Loop::operator++()
{
    // Past the last edge the position is null and further increments do nothing, so the walk does
    // not wrap round. GotoFirstEdge starts it again.
    if (m_loopUse && m_currentEdgeUse)
        m_currentEdgeUse = nmgi_next(m_currentEdgeUse, &m_loopUse->down_hd);
    return *this;
}

NonManifoldGeometry::Edge NonManifoldGeometry::Loop::CurrentEdge() const
{
    if (!m_currentEdgeUse)
        return Edge();
    NMG_CK_EDGEUSE(m_currentEdgeUse);
    return Edge(m_currentEdgeUse);
}

bool NonManifoldGeometry::Loop::IsHole() const
{
    if (!m_loopUse)
        return false;
    NMG_CK_LOOPUSE(m_loopUse);
    // The orientation of the use marks a hole: an opposite loop bounds a cut-out, while any other
    // orientation, or an empty handle, answers false.
    return m_loopUse->orientation == OT_OPPOSITE;
}

/* ---- Face ---- */

NonManifoldGeometry::Face::Face() : m_faceUse(nullptr), m_currentLoopUse(nullptr) {}
// As with Loop, the position starts out empty until GotoFirstLoop is called.
NonManifoldGeometry::Face::Face(faceuse *fu) : m_faceUse(fu), m_currentLoopUse(nullptr) {}
NonManifoldGeometry::Face::Face(const Face &original)
    : m_faceUse(original.m_faceUse), m_currentLoopUse(original.m_currentLoopUse)
{}

const NonManifoldGeometry::Face &NonManifoldGeometry::Face::operator=(const Face &original)
{
    m_faceUse = original.m_faceUse;
    m_currentLoopUse = original.m_currentLoopUse;
    return *this;
}

// Non-null means the handle refers to a face, whatever the state of its loop walk.
NonManifoldGeometry::Face::operator const void *() const
{
    return m_faceUse;
}

void NonManifoldGeometry::Face::GotoFirstLoop()
{
    if (!m_faceUse)
        return;
    NMG_CK_FACEUSE(m_faceUse);
    // With no loops in the face the position becomes null, and CurrentLoop then returns an empty
    // handle.
    m_currentLoopUse = nmgi_first<loopuse>(&m_faceUse->lu_hd);
}

NonManifoldGeometry::Face &NonManifoldGeometry::Face::operator++()
{
    // The head passed on must be this face's lu_hd, because reaching it again is what ends the
    // walk.
    if (m_faceUse && m_currentLoopUse)
        m_currentLoopUse = nmgi_next(m_currentLoopUse, &m_faceUse->lu_hd);
    return *this;
}

NonManifoldGeometry::Loop NonManifoldGeometry::Face::CurrentLoop() const
{
    if (!m_currentLoopUse)
        return Loop();
    NMG_CK_LOOPUSE(m_currentLoopUse);
    // Each call builds a fresh Loop whose edge position is unset. Keep the returned Loop in a
    // variable to walk its edges; asking again would lose the place.
    return Loop(m_currentLoopUse);
}

/* ---- Shell ---- */

NonManifoldGeometry::Shell::Shell()
    : m_shell(nullptr), m_currentFaceUse(nullptr), m_currentLoopUse(nullptr),
      m_currentEdgeUse(nullptr), m_currentVertexUse(nullptr)
{}

// A shell has four separate positions, for faces, loops, edges and the vertex. Each has its own
// Goto functions, so the walks can be interleaved without disturbing one another.
NonManifoldGeometry::Shell::Shell(shell *s)
    : m_shell(s), m_currentFaceUse(nullptr), m_currentLoopUse(nullptr), m_currentEdgeUse(nullptr),
      m_currentVertexUse(nullptr)
{}

NonManifoldGeometry::Shell::Shell(const Shell &original)
    : m_shell(original.m_shell), m_currentFaceUse(original.m_currentFaceUse),
      m_currentLoopUse(original.m_currentLoopUse), m_currentEdgeUse(original.m_currentEdgeUse),
      m_currentVertexUse(original.m_currentVertexUse)
{}

// All four positions are taken over with the shell; leaving one behind would make it point into
// the list of another shell.
const NonManifoldGeometry::Shell &NonManifoldGeometry::Shell::operator=(const Shell &original)
{
    m_shell = original.m_shell;
    m_currentFaceUse = original.m_currentFaceUse;
    m_currentLoopUse = original.m_currentLoopUse;
    m_currentEdgeUse = original.m_currentEdgeUse;
    m_currentVertexUse = original.m_currentVertexUse;
    return *this;
}

NonManifoldGeometry::Shell::operator const void *() const
{
    return m_shell;
}

/* fu itself or the first same-side use after it in the list at head. */
static faceuse *nmgi_same_side(faceuse *fu, ku_list *head)
{
    // A face is listed through two uses, one for each side. Keeping only OT_SAME visits each face
    // once: from uses F1 same, F1 opposite, F2 same, F2 opposite the walk yields F1 and F2.
    while (fu) {
        // The check has to come before orientation is read and is repeated for each element the
        // loop moves to.
        NMG_CK_FACEUSE(fu);
        if (fu->orientation == OT_SAME)
            return fu;
        fu = nmgi_next(fu, head);
    }
    return nullptr;
}

void NonManifoldGeometry::Shell::GotoFirstFace()
{
    if (!m_shell)
        return;
    NMG_CK_SHELL(m_shell);
    // The first use in the list need not be a same-side one, so the filter is applied here as well
    // as when advancing.
    m_currentFaceUse = nmgi_same_side(nmgi_first<faceuse>(&m_shell->fu_hd), &m_shell->fu_hd);
}

NonManifoldGeometry::Shell &NonManifoldGeometry::Shell::GotoNextFace()
{
    // The search starts at the element after the current one; starting at the current one would
    // return it again, since it already is a same-side use.
    if (m_shell && m_currentFaceUse)
        m_currentFaceUse =
            nmgi_same_side(nmgi_next(m_currentFaceUse, &m_shell->fu_hd), &m_shell->fu_hd);
    return *this;
}

NonManifoldGeometry::Face NonManifoldGeometry::Shell::CurrentFace() const
{
    if (!m_currentFaceUse)
        return Face();
    NMG_CK_FACEUSE(m_currentFaceUse);
    return Face(m_currentFaceUse);
}

void NonManifoldGeometry::Shell::GotoFirstLoop()
{
    if (!m_shell)
        return;
    NMG_CK_SHELL(m_shell);
    // These are the loops attached directly to the shell. Loops that bound a face are reached
    // through CurrentFace().
    m_currentLoopUse = nmgi_first<loopuse>(&m_shell->lu_hd);
}

NonManifoldGeometry::Shell &NonManifoldGeometry::Shell::GotoNextLoop()
{
    if (m_shell && m_currentLoopUse)
        m_currentLoopUse = nmgi_next(m_currentLoopUse, &m_shell->lu_hd);
    return *this;
}

NonManifoldGeometry::Loop NonManifoldGeometry::Shell::CurrentLoop() const
{
    if (!m_currentLoopUse)
        return Loop();
    NMG_CK_LOOPUSE(m_currentLoopUse);
    return Loop(m_currentLoopUse);
}

void NonManifoldGeometry::Shell::GotoFirstEdge()
{
    if (!m_shell)
        return;
    NMG_CK_SHELL(m_shell);
    // Likewise, this list has only edges held by the shell itself, not those belonging to loops,
    // so no magic test is needed to tell edge uses from a vertex use.
    m_currentEdgeUse = nmgi_first<edgeuse>(&m_shell->eu_hd);
}

NonManifoldGeometry::Shell &NonManifoldGeometry::Shell::GotoNextEdge()
{
    if (m_shell && m_currentEdgeUse)
        m_currentEdgeUse = nmgi_next(m_currentEdgeUse, &m_shell->eu_hd);
    return *this;
}

NonManifoldGeometry::Edge NonManifoldGeometry::Shell::CurrentEdge() const
{
    if (!m_currentEdgeUse)
        return Edge();
    NMG_CK_EDGEUSE(m_currentEdgeUse);
    return Edge(m_currentEdgeUse);
}

void NonManifoldGeometry::Shell::GotoFirstVertex()
{
    if (!m_shell)
        return;
    NMG_CK_SHELL(m_shell);
    // The shell has room for a single vertex use of its own, kept as a plain pointer and not a
    // list; it may be null.
    m_currentVertexUse = m_shell->vu_p;
}

NonManifoldGeometry::Shell &NonManifoldGeometry::Shell::GotoNextVertex()
{
    // With at most one vertex there is no second to move to, so advancing always ends the walk.
    m_currentVertexUse = nullptr;
    return *this;
}

NonManifoldGeometry::Vertex NonManifoldGeometry::Shell::CurrentVertex() const
{
    if (!m_currentVertexUse)
        return Vertex();
    NMG_CK_VERTEXUSE(m_currentVertexUse);
    return Vertex(m_currentVertexUse);
}

/* ---- Region ---- */

NonManifoldGeometry::Region::Region() : m_region(nullptr), m_currentShell(nullptr) {}
// The region is only referred to, and the shell position waits for GotoFirstShell.
NonManifoldGeometry::Region::Region(nmgregion *r) : m_region(r), m_currentShell(nullptr) {}
NonManifoldGeometry::Region::Region(const Region &original)
    : m_region(original.m_region), m_currentShell(original.m_currentShell)
{}

const NonManifoldGeometry::Region &NonManifoldGeometry::Region::operator=(const Region &original)
{
    m_region = original.m_region;
    m_currentShell = original.m_currentShell;
    return *this;
}

NonManifoldGeometry::Region::operator const void *() const
{
    return m_region;
}

void NonManifoldGeometry::Region::GotoFirstShell()
{
    if (!m_region)
        return;
    NMG_CK_REGION(m_region);
    // Only the position is set; the Shell handle is made later by CurrentShell.
    m_currentShell = nmgi_first<shell>(&m_region->s_hd);
}

NonManifoldGeometry::Region &NonManifoldGeometry::Region::operator++()
{
    // Both tests are needed: the position is null before GotoFirstShell and after the last shell,
    // and in either state the increment leaves it so.
    if (m_region && m_currentShell)
        m_currentShell = nmgi_next(m_currentShell, &m_region->s_hd);
    return *this;
}

NonManifoldGeometry::Shell NonManifoldGeometry::Region::CurrentShell() const
{
    if (!m_currentShell)
        return Shell();
    NMG_CK_SHELL(m_currentShell);
    // The new Shell starts with all four of its positions empty, whatever walks were made through
    // an earlier handle to the same shell.
    return Shell(m_currentShell);
}

/* ---- RegionIterator ---- */

NonManifoldGeometry::RegionIterator::RegionIterator() : m_model(nullptr), m_currentRegion(nullptr) {}
// The iterator refers to the model without owning it, so it is usable only as long as that model
// is.
NonManifoldGeometry::RegionIterator::RegionIterator(model *m) : m_model(m), m_currentRegion(nullptr) {}
NonManifoldGeometry::RegionIterator::RegionIterator(const RegionIterator &original)
    : m_model(original.m_model), m_currentRegion(original.m_currentRegion)
{}

const NonManifoldGeometry::RegionIterator &
NonManifoldGeometry::RegionIterator::operator=(const RegionIterator &original)
{
    m_model = original.m_model;
    m_currentRegion = original.m_currentRegion;
    return *this;
}

void NonManifoldGeometry::RegionIterator::GotoFirstRegion()
{
    if (!m_model)
        return;
    NMG_CK_MODEL(m_model);
    // This is the outermost walk. A full traversal goes from regions to shells, then to faces,
    // loops and edges, with a GotoFirst call at each level.
    m_currentRegion = nmgi_first<nmgregion>(&m_model->r_hd);
}

NonManifoldGeometry::RegionIterator &NonManifoldGeometry::RegionIterator::operator++()
{
    if (m_model && m_currentRegion)
        m_currentRegion = nmgi_next(m_currentRegion, &m_model->r_hd);
    return *this;
}

NonManifoldGeometry::Region NonManifoldGeometry::RegionIterator::CurrentRegion() const
{
    // An empty Region is the end signal, so a loop over regions runs for as long as
    // CurrentRegion() converts to non-null.
    if (!m_currentRegion)
        return Region();
    NMG_CK_REGION(m_currentRegion);
    return Region(m_currentRegion);
}

/* ---- the model ---- */

NonManifoldGeometry::NonManifoldGeometry() : Object(), m_internalp(nullptr)
{
    // If nmg_mm raises a fatal error, nothing is assigned and m_internalp stays null.
    model **slot = &m_internalp;
    Guarded([&] { *slot = nmg_mm(); });
}

NonManifoldGeometry::NonManifoldGeometry(const NonManifoldGeometry &original)
    : Object(original), m_internalp(nullptr)
{
    model **slot = &m_internalp;
    // Internal() finds the source model whether the original is stand-alone or bound; the clone
    // belongs to the new object alone.
    const model *src = original.Internal();
    Guarded([&] {
        // The check sits inside the guard, so a null or damaged source leaves this object without
        // a model instead of ending the program.
        NMG_CK_MODEL(src);
        *slot = nmg_clone_model(src);
    });
}

NonManifoldGeometry::NonManifoldGeometry(resource *resp, directory *entry, rt_db_internal *decoded,
                                         db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

NonManifoldGeometry::~NonManifoldGeometry()
{
    // Null here means a bound object, whose model is the decoded object's, or a model that was
    // never made.
    if (m_internalp == nullptr)
        return;
    model *m = m_internalp;
    Guarded([&] { nmg_km(m); });
}

model *NonManifoldGeometry::Internal() const
{
    // Unlike the record lookup of the other shapes, this one makes no magic check, so it can
    // return null. Regions, IsValid and the copying code make the check themselves.
    return m_decoded != nullptr ? (model *)m_decoded->idb_ptr : m_internalp;
}

void NonManifoldGeometry::Install(model *m)
{
    // Only the pointer is replaced, in the place Internal() reads it from. The former model is not
    // killed here, so the caller must have fetched it beforehand.
    if (m_decoded != nullptr)
        m_decoded->idb_ptr = m;
    else
        m_internalp = m;
}

const NonManifoldGeometry &NonManifoldGeometry::operator=(const NonManifoldGeometry &original)
{
    if (&original == this)
        return *this;
    // The name and attributes are copied ahead of the model, so they have been taken over even if
    // the clone then fails.
    Copy(original);
    const model *src = original.Internal();
    model *made = nullptr;
    model **slot = &made;
    /* the clone first: a failed one leaves this object's model as it was */
    if (!Guarded([&] {
            // A source that fails the check counts as a failed clone, which ends the assignment
            // before the present model is touched.
            NMG_CK_MODEL(src);
            *slot = nmg_clone_model(src);
        }) ||
        made == nullptr)
        return *this;
    // The old model must be fetched before Install overwrites the pointer to it. Killing it comes
    // last, and from then on handles into it are no longer valid.
    model *old = Internal();
    Install(made);
    if (old != nullptr)
        Guarded([&] { nmg_km(old); });
    return *this;
}

const Object &NonManifoldGeometry::operator=(const Object &original)
{
    const NonManifoldGeometry *other = dynamic_cast<const NonManifoldGeometry *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *NonManifoldGeometry::Clone() const
{
    // The copy constructor clones the model, so changes to the clone do not reach this object.
    return new (std::nothrow) NonManifoldGeometry(*this);
}

const char *NonManifoldGeometry::ClassName()
{
    return "NonManifoldGeometry";
}

const char *NonManifoldGeometry::Type() const
{
    return ClassName();
}

bool NonManifoldGeometry::IsValid() const
{
    // Validate asks for a non-empty name, so a sound model without a name is still reported as not
    // valid.
    if (!Validate())
        return false;
    const model *m = Internal();
    // Under the guard a failed magic check becomes a false result. The null test comes first, so
    // an object without a model never gets that far.
    return m != nullptr && Guarded([&] { NMG_CK_MODEL(m); });
}

NonManifoldGeometry::RegionIterator NonManifoldGeometry::Regions() const
{
    model *m = Internal();
    NMG_CK_MODEL(m);
    // The iterator is returned without a current region; GotoFirstRegion has to be called on it
    // first.
    return RegionIterator(m);
}

/* body(vlfree, tol) under the guard, with the shared free list borrowed. */
template <typename F> static void nmgi_triangulate(const F &body)
{
    ku_list local;
    // The values go in pairs: 2.5e-7 is 0.0005 squared, and 0.999999 is 1 minus 1e-6. Whoever
    // changes one must change its partner.
    const kn_tol tol = { KN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999 };
    vlist_free::Borrow(&local);
    ku_list *vlfree = &local;
    const kn_tol *ptol = &tol;
    // The guard returns even after a fatal error in body, so the borrowed list is handed back on
    // both paths. Give must therefore stay outside the guarded call.
    Guarded([&] { body(vlfree, ptol); });
    vlist_free::Give(&local);
}

void NonManifoldGeometry::Triangulate()
{
    model *m = Internal();
    // The object's live model is passed, not a clone, so for a bound object the decoded model
    // itself is changed.
    nmgi_triangulate([&](ku_list *vlfree, const kn_tol *tol) { nmg_triangulate_model(m, vlfree, tol); });
}

void NonManifoldGeometry::Triangulate(Shell &s)
{
    // The shell comes from the handle alone; this object's own model plays no part in the call.
    shell *sp = s.m_shell;
    nmgi_triangulate([&](ku_list *vlfree, const kn_tol *tol) { nmg_triangulate_shell(sp, vlfree, tol); });
}

void NonManifoldGeometry::Triangulate(Face &f)
{
    // As with the shell, the work is done on the face use the handle refers to, and its loop
    // position is not consulted.
    faceuse *fu = f.m_faceUse;
    nmgi_triangulate([&](ku_list *vlfree, const kn_tol *tol) { (void)nmg_triangulate_fu(fu, vlfree, tol); });
}

} // namespace KORVID
