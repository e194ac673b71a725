/*
 * brep_prep.cpp: preparation of a B-rep solid: the plate-mode decision and
 * attributes, the check that an invalid B-rep's indexes stay inside their
 * tables, the face trees built on worker threads that claim faces one at
 * a time, the solid's box and bounding spheres, and the release of it all.
 *
 * Invariant: workers share only the claim array; an entry is null until a
 * worker claims it under KU_SEM_GENERAL, then holds that worker's marker,
 * then its tree, stored atomically by the claimer alone.  The B-rep is
 * only read while the trees are built.
 */
#include "brep_prep.h"

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ku/avs.h"
#include "ku/log.h"
#include "ku/magic.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "ku/sem.h"
#include "ku/str.h"
#include "kn/tol.h"
#include "nurbs/kon_textlog.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/common/prim.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"

using namespace kon;

/* Smallest widening of the solid's box. */
static const double BREP_PREP_MIN_WIDEN = 1e-77;

void rt_brep_read_plate_mode(double *thickness, int *nocos,
                             const struct ku_attribute_value_set *avs)
{
    if (!thickness || !nocos || !avs)
        return;
    *thickness = 0.0;
    *nocos = 0;
    if (avs->magic != KU_AVS_MAGIC)
        return;
    const char *t = ku_avs_get(avs, "_plate_mode_thickness");
    if (t) {
        char *end = nullptr;
        errno = 0;
        double d = strtod(t, &end);
        /* "inf" and "nan" read whole without a range error, but make
           segments without an end: they count as no thickness */
        if (*end != '\0' || errno == ERANGE || !isfinite(d))
            d = 0.0;
        *thickness = fabs(d);
    }
    const char *n = ku_avs_get(avs, "_plate_mode_nocos");
    if (strcmp(n ? n : "", "1") == 0)
        *nocos = 1;
}

/* i is -1 (none) or an index of a table of count entries. */
static bool brep_prep_index_ok(int i, int count)
{
    return i == -1 || (i >= 0 && i < count);
}

static bool brep_prep_list_ok(const ON_SimpleArray<int> &a, int count)
{
    for (int k = 0; k < a.Count(); k++) {
        if (a[k] < 0 || a[k] >= count)
            return false;
    }
    return true;
}

int rt_brep_indices_in_tables(const ON_Brep &b)
{
    const int nv = b.m_V.Count(), ne = b.m_E.Count(), nt = b.m_T.Count();
    const int nl = b.m_L.Count(), nf = b.m_F.Count();
    const int nc2 = b.m_C2.Count(), nc3 = b.m_C3.Count(), ns = b.m_S.Count();
    for (int i = 0; i < nv; i++) {
        if (b.m_V[i].m_vertex_index != i || !brep_prep_list_ok(b.m_V[i].m_ei, ne))
            return 0;
    }
    for (int i = 0; i < ne; i++) {
        const ON_BrepEdge &e = b.m_E[i];
        if (e.m_edge_index != i || !brep_prep_index_ok(e.m_c3i, nc3) ||
            !brep_prep_index_ok(e.m_vi[0], nv) || !brep_prep_index_ok(e.m_vi[1], nv) ||
            !brep_prep_list_ok(e.m_ti, nt))
            return 0;
    }
    for (int i = 0; i < nt; i++) {
        const ON_BrepTrim &t = b.m_T[i];
        if (t.m_trim_index != i || !brep_prep_index_ok(t.m_c2i, nc2) ||
            !brep_prep_index_ok(t.m_ei, ne) || !brep_prep_index_ok(t.m_vi[0], nv) ||
            !brep_prep_index_ok(t.m_vi[1], nv) || !brep_prep_index_ok(t.m_li, nl))
            return 0;
    }
    for (int i = 0; i < nl; i++) {
        const ON_BrepLoop &l = b.m_L[i];
        if (l.m_loop_index != i || !brep_prep_index_ok(l.m_fi, nf) ||
            !brep_prep_list_ok(l.m_ti, nt))
            return 0;
    }
    for (int i = 0; i < nf; i++) {
        const ON_BrepFace &f = b.m_F[i];
        if (f.m_face_index != i || !brep_prep_index_ok(f.m_si, ns) ||
            !brep_prep_list_ok(f.m_li, nl))
            return 0;
    }
    return 1;
}

/* Shared by the workers of one build. */
struct brep_prep_work {
    const ON_Brep *brep;
    face_bv_tree **slots; /* null: unclaimed; else a marker, then the tree */
    int count;
};

/* The first unclaimed face, marked as taken by worker id; -1 when none. */
static int brep_prep_claim(struct brep_prep_work *w, int id)
{
    int found = -1;
    ku_semaphore_acquire(KU_SEM_GENERAL);
    for (int i = 0; i < w->count; i++) {
        if (__atomic_load_n(&w->slots[i], __ATOMIC_ACQUIRE) == nullptr) {
            face_bv_tree *marker = reinterpret_cast<face_bv_tree *>((uintptr_t)id + 1);
            __atomic_store_n(&w->slots[i], marker, __ATOMIC_RELEASE);
            found = i;
            break;
        }
    }
    ku_semaphore_release(KU_SEM_GENERAL);
    return found;
}

static void rt_brep_face_tree_worker(int id, void *data)
{
    struct brep_prep_work *w = static_cast<struct brep_prep_work *>(data);
    for (;;) {
        int fi = brep_prep_claim(w, id);
        if (fi < 0)
            return;
        face_bv_tree *t =
            face_bv_tree_new(w->brep->m_F[fi], true, BREP_PREP_DEPTH_LIMIT, BREP_PREP_TREE_TOL);
        __atomic_store_n(&w->slots[fi], t, __ATOMIC_RELEASE);
    }
}

/* The face trees of a state: their curve trees and records (their roots
   belong to bv_root). */
static void brep_prep_free_face_trees(struct brep_specific *bs)
{
    if (!bs->face_trees)
        return;
    for (int i = 0; i < bs->face_tree_count; i++)
        face_bv_tree_free(bs->face_trees[i], false);
    ku_free(bs->face_trees, "free face array");
    bs->face_trees = nullptr;
    bs->face_tree_count = 0;
}

int rt_brep_build_face_trees(struct brep_specific *bs, size_t ncpu)
{
    if (!bs->brep) {
        ku_log("NULL Brep");
        return BREP_PREP_FAIL;
    }
    ON_Brep &b = *bs->brep;
    bs->bv_root = bv_node_new(b.BoundingBox(), nullptr, nullptr);
    int nf = b.m_F.Count();
    if (nf == 0) {
        ku_log("Empty Brep");
        return BREP_PREP_FAIL;
    }
    struct brep_prep_work w;
    w.brep = &b;
    w.count = nf;
    w.slots =
        static_cast<face_bv_tree **>(ku_calloc(nf, sizeof(face_bv_tree *), "alloc face array"));
    ku_parallel(rt_brep_face_tree_worker, ncpu, &w);
    bs->face_trees = w.slots;
    bs->face_tree_count = nf;
    int result = BREP_PREP_OK;
    for (int i = 0; i < nf; i++) {
        face_bv_tree *t = w.slots[i];
        b.m_F[i].m_face_user = reinterpret_cast<ON__UINT_PTR>(t);
        if (t->estimate_failed) {
            if (result == BREP_PREP_OK)
                ku_log("Could not evaluate estimate point on surface of face %d\n", i);
            result = BREP_PREP_FAIL;
            continue;
        }
        if (t->root_node())
            bs->bv_root->add_child(t->root_node());
    }
    bs->bv_root->build_bbox();
    return result;
}

void rt_brep_prep_box(struct soltab *stp, const bv_node *root, const struct kn_tol *tol)
{
    double g = tol ? tol->dist : 0.0;
    if (!(g > BREP_PREP_MIN_WIDEN))
        g = BREP_PREP_MIN_WIDEN;
    for (int i = 0; i < 3; i++) {
        stp->st_min[i] = root->bbox.m_min[i] - g;
        stp->st_max[i] = root->bbox.m_max[i] + g;
    }
    rt_prim_bound_spheres(stp);
}

/* Closed solid: manifold, oriented and without boundary. */
static bool brep_prep_closed(const ON_Brep &b)
{
    bool oriented = false, boundary = true;
    bool manifold = b.IsManifold(&oriented, &boundary);
    return manifold && oriented && !boundary;
}

int rt_brep_prep_modes(struct brep_specific *bs, int is_type_brep,
                       const struct ku_attribute_value_set *avs)
{
    ON_Brep &b = *bs->brep;
    bool valid = b.IsValid(nullptr);
    bool closed = brep_prep_closed(b);
    bs->plate_mode = 0;
    bs->plate_mode_thickness = 0.0;
    bs->plate_mode_nocos = 0;
    if (is_type_brep && valid && !closed) {
        bs->plate_mode = 1;
        rt_brep_read_plate_mode(&bs->plate_mode_thickness, &bs->plate_mode_nocos, avs);
    }
    if (!valid) {
        ON_TextLog log(stderr);
        b.IsValid(&log);
        if (!rt_brep_indices_in_tables(b)) {
            ku_log("brep: invalid B-rep names elements outside its tables; not prepared\n");
            return BREP_PREP_FAIL;
        }
    }
    bs->is_solid = valid && closed ? 1 : 0;
    return BREP_PREP_OK;
}

/* A second preparation of a prepared solid keeps the state's B-rep:
   the one offered is released, the old trees give way to new ones. */
static void brep_prep_reset(struct brep_specific *bs, ON_Brep *offered)
{
    if (offered != bs->brep)
        delete offered;
    bv_node_free(bs->bv_root);
    bs->bv_root = nullptr;
    brep_prep_free_face_trees(bs);
}

int rt_brep_prep_solid(struct soltab *stp, ON_Brep *brep, int is_type_brep,
                       const struct ku_attribute_value_set *avs, const struct kn_tol *tol,
                       size_t ncpu)
{
    RT_CK_SOLTAB(stp);
    struct brep_specific *bs = static_cast<struct brep_specific *>(stp->st_specific);
    if (bs) {
        brep_prep_reset(bs, brep);
    } else {
        bs = static_cast<struct brep_specific *>(
            ku_calloc(1, sizeof(struct brep_specific), "brep_specific_new"));
        bs->brep = brep;
        stp->st_specific = bs;
    }
    if (!bs->brep) {
        ku_log("NULL Brep");
        return BREP_PREP_FAIL;
    }
    if (rt_brep_prep_modes(bs, is_type_brep, avs) != BREP_PREP_OK)
        return BREP_PREP_FAIL;
    if (rt_brep_build_face_trees(bs, ncpu) != BREP_PREP_OK)
        return BREP_PREP_FAIL;
    rt_brep_prep_box(stp, bs->bv_root, tol);
    return BREP_PREP_OK;
}

int rt_brep_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    RT_CK_DB_INTERNAL(ip);
    struct rt_brep_internal *bi = static_cast<struct rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bi);
    if (rtip)
        RT_CK_RTI(rtip);
    ON_Brep *b = bi->brep;
    bi->brep = nullptr;
    int r = rt_brep_prep_solid(stp, b, ip->idb_type == ID_BREP, &ip->idb_avs,
                               rtip ? &rtip->rti_tol : nullptr, 0);
    /* the engine releases only solids that prepared: a failed state goes
       here, with the B-rep it took */
    if (r != BREP_PREP_OK)
        rt_brep_free(stp);
    return r;
}

void rt_brep_free(struct soltab *stp)
{
    if (!stp)
        return;
    RT_CK_SOLTAB(stp);
    struct brep_specific *bs = static_cast<struct brep_specific *>(stp->st_specific);
    if (!bs)
        return;
    brep_prep_free_face_trees(bs);
    bv_node_free(bs->bv_root);
    delete bs->brep;
    ku_free(bs, "brep_specific_delete");
    stp->st_specific = nullptr;
}

void rt_brep_print(const struct soltab *stp)
{
    if (stp)
        RT_CK_SOLTAB(stp);
}
