/*
 * ConstDatabasePlot.cpp: ConstDatabase::Plot (every leaf's wireframe into
 * a vector list) and ConstDatabase::Facetize (a tree tessellated and
 * evaluated into one model), with the facetizing status; a result with an
 * open shell is a failed facetizing, as no caller can use it for a solid.
 *
 * Invariant: both walk from a fresh walk state on one worker under the
 * call guard.  The plot and tessellation slots take blocks from the
 * shared free list directly and the walk reaches the tree layer's shared
 * state, so both hold the free list's lock and then the database lock for
 * their walk (taken before the guard, given back after it); a facetizing
 * also has a resource of its own.  The failed leaves'
 * names are plain library strings, so the guarded walk holds nothing with
 * a destructor.
 */
#include "coreInterface/ConstDatabase.h"

#include <new>

#include "coreInterface/NonManifoldGeometry.h"
#include "coreInterface/VectorList.h"
#include "coreInterface/guard.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "virer/directory.h"
#include "virer/facet.h"
#include "virer/fullpath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/rtg.h"
#include "virer/rt_i.h"
#include "virer/tree.h"
#include "virer/tree_state.h"
#include "voziva/nmg.h"
#include "voziva/nmg_copy.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_rt.h"
#include "vlist_free.h"

namespace KORVID {

using guard::Guarded;

/* ---- the status ---- */

ConstDatabase::FacetizeStatus::FacetizeStatus()
    : m_result(FacetizeEmpty), m_names(nullptr), m_count(0), m_capacity(0)
{}

ConstDatabase::FacetizeStatus::~FacetizeStatus()
{
    Reset();
}

void ConstDatabase::FacetizeStatus::Reset()
{
    char **names = m_names;
    size_t n = m_count;
    if (names)
        Guarded([&] {
            for (size_t i = 0; i < n; i++)
                ku_free(names[i], "facetize failed leaf");
            ku_free(names, "facetize failed leaves");
        });
    m_names = nullptr;
    m_count = m_capacity = 0;
    m_result = FacetizeEmpty;
}

ConstDatabase::FacetizeResult ConstDatabase::FacetizeStatus::Result() const
{
    return m_result;
}

size_t ConstDatabase::FacetizeStatus::NumberOfFailedLeaves() const
{
    return m_count;
}

const char *ConstDatabase::FacetizeStatus::FailedLeaf(size_t index) const
{
    return index < m_count ? m_names[index] : nullptr;
}

/* ---- the walks ---- */

/* A new empty OP_NOP node. */
static union tree *cdbplot_nop()
{
    union tree *t = (union tree *)ku_calloc(1, sizeof(union tree), "tree (KU_GET)");
    t->magic = RT_TREE_MAGIC;
    t->tr_op = OP_NOP;
    return t;
}

/* The walk state of the instance's database, tolerances and resource. */
static void cdbplot_state(db_tree_state *ts, rt_i *rtip, resource *resp)
{
    db_init_tree_state(ts, rtip->rti_dbip, resp);
    ts->ts_ttol = &rtip->rti_tess_tol;
    ts->ts_tol = &rtip->rti_tol;
}

static union tree *cdbplot_leaf(db_tree_state *tsp, const db_full_path *, rt_db_internal *ip,
                                void *client_data)
{
    ku_list *head = (ku_list *)client_data;
    const rt_functab *ft = ip->idb_meth;
    if (!ft || !ft->ft_plot || ft->ft_plot(head, ip, tsp->ts_ttol, tsp->ts_tol, nullptr) != 0)
        return nullptr;
    return cdbplot_nop();
}

void ConstDatabase::Plot(const char *objectName, VectorList &vectorList) const
{
    if (m_instance == nullptr || objectName == nullptr || vectorList.m_vlist == nullptr)
        return;
    rt_i *rtip = m_instance;
    resource *resp = m_resp;
    ku_list *head = vectorList.m_vlist;
    /* the free list's lock first, then the database lock, as Facetize */
    vlist_free::Lock();
    guard::Serialized([&] {
        db_tree_state ts;
        cdbplot_state(&ts, rtip, resp);
        const char *argv[1] = { objectName };
        (void)db_walk_tree(rtip->rti_dbip, 1, argv, 1, &ts, nullptr, nullptr, cdbplot_leaf, head);
        db_free_tree_state(&ts);
    });
    vlist_free::Unlock();
}

/* What the facetizing walk gathers (plain, so it outlives a fatal jump). */
struct cdbplot_facet {
    union tree *tree; /* the regions joined so far */
    long failed;      /* leaves that could not be tessellated */
    char **names;     /* their names, failed of them */
    size_t capacity;
};

static union tree *cdbplot_facet_leaf(db_tree_state *tsp, const db_full_path *pathp,
                                      rt_db_internal *ip, void *client_data)
{
    cdbplot_facet *acc = (cdbplot_facet *)client_data;
    long before = acc->failed;
    union tree *t = nmg_booltree_leaf_tess(tsp, pathp, ip, nullptr);
    if (acc->failed != before) {
        const char *name =
            pathp && pathp->fp_len > 0 ? pathp->fp_names[pathp->fp_len - 1]->d_namep : "";
        if ((size_t)acc->failed > acc->capacity) {
            acc->capacity = acc->capacity ? 2 * acc->capacity : 8;
            acc->names = (char **)ku_realloc(acc->names, sizeof(char *) * acc->capacity,
                                             "facetize failed leaves");
        }
        acc->names[acc->failed - 1] = ku_strdup(name, "facetize failed leaf");
    }
    return t;
}

static union tree *cdbplot_region_end(db_tree_state *tsp, const db_full_path *pathp,
                                      union tree *curtree, void *client_data)
{
    cdbplot_facet *acc = (cdbplot_facet *)client_data;
    if (tsp)
        RT_CK_DBTS(tsp);
    if (pathp)
        RT_CK_FULL_PATH(pathp);
    if (curtree == nullptr || curtree->tr_op == OP_NOP)
        return curtree;
    if (acc->tree == nullptr) {
        acc->tree = curtree;
        return nullptr;
    }
    union tree *u = (union tree *)ku_calloc(1, sizeof(union tree), "tree (KU_GET)");
    u->magic = RT_TREE_MAGIC;
    u->tr_b.tb_op = OP_UNION;
    u->tr_b.tb_left = acc->tree;
    u->tr_b.tb_right = curtree;
    acc->tree = u;
    return nullptr;
}

/* The shells of m with an edge of a face that no other face of the shell
 * meets: a surface with a gap, which no caller can take for a solid. */
static long cdbplot_open_shells(const model *m, const kn_tol *tol)
{
    long open = 0;
    const nmgregion *r;
    KU_LIST_FOR(r, const nmgregion, &m->r_hd)
    {
        const shell *s;
        KU_LIST_FOR(s, const shell, &r->s_hd) open += nmg_check_closed_shell(s, tol) != 0;
    }
    return open;
}

NonManifoldGeometry *ConstDatabase::Facetize(const char *objectName) const
{
    FacetizeStatus status;
    return Facetize(objectName, status);
}

NonManifoldGeometry *ConstDatabase::Facetize(const char *objectName, FacetizeStatus &status) const
{
    status.Reset();
    NonManifoldGeometry *result = new NonManifoldGeometry();
    if (m_instance == nullptr || objectName == nullptr || result->m_internalp == nullptr)
        return result;
    rt_i *rtip = m_instance;
    resource *resp = m_resp;
    model **slot = &result->m_internalp;
    FacetizeResult outcome = FacetizeEmpty;
    FacetizeResult *pout = &outcome;
    /* tessellation slots and the boolean reach the shared free list and
     * the tree layer's shared state directly: the free list's lock, then
     * the database lock, for the whole stretch */
    vlist_free::Lock();
    resource *own = nullptr;
    resource **pown = &own;
    cdbplot_facet acc = { nullptr, 0, nullptr, 0 };
    cdbplot_facet *pacc = &acc;
    bool ran = guard::Serialized([&] {
        ku_list *vlfree = rt_vlfree();
        *pown = (resource *)ku_calloc(1, sizeof(resource), "facetize resource");
        rt_init_resource(*pown, 0, nullptr);
        db_tree_state ts;
        cdbplot_state(&ts, rtip, resp);
        ts.ts_m = slot;
        ts.ts_failed_leaves = &pacc->failed;
        const char *argv[1] = { objectName };
        int rc = db_walk_tree(rtip->rti_dbip, 1, argv, 1, &ts, nullptr, cdbplot_region_end,
                              cdbplot_facet_leaf, pacc);
        db_free_tree_state(&ts);
        union tree *tree = pacc->tree;
        pacc->tree = nullptr;
        if (rc == 0 && tree != nullptr) {
            int made = nmg_boolean(tree, *slot, vlfree, &rtip->rti_tol, *pown);
            /* an evaluation that stopped keeps its operator at the root */
            bool stopped = made != NMG_BOOLEAN_OK && tree->tr_op != OP_NOP;
            model *old = *slot;
            *slot = nmg_clone_model(old);
            db_free_tree(tree, *pown);
            nmg_km(old);
            *pout = stopped || pacc->failed > 0 ? FacetizeFailed
                    : made == NMG_BOOLEAN_OK    ? FacetizeComplete
                                                : FacetizeEmpty;
            long open = *pout == FacetizeComplete ? cdbplot_open_shells(*slot, &rtip->rti_tol) : 0;
            if (open > 0) {
                ku_log("Facetize(%s): the result is not closed (%ld open shell%s)\n", objectName, open,
                       open == 1 ? "" : "s");
                *pout = FacetizeFailed;
            }
        } else if (tree != nullptr) {
            db_free_tree(tree, *pown);
            *pout = FacetizeFailed;
        } else if (pacc->failed > 0) {
            *pout = FacetizeFailed;
        }
    });
    vlist_free::Unlock();
    if (own)
        Guarded([&] {
            rt_clean_resource_complete(nullptr, own);
            ku_free(own, "facetize resource");
        });
    /* the classifier's ray records are kept per thread: an application
     * thread may end after this call */
    Guarded([] { nmg_hitmiss_free_thread(); });
    status.m_names = acc.names;
    status.m_count = acc.names ? (size_t)acc.failed : 0;
    status.m_capacity = acc.capacity;
    status.m_result = ran ? outcome : FacetizeFailed;
    return result;
}

} // namespace KORVID
