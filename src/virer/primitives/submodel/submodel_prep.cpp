/*
 * submodel_prep.cpp: the submodel's nested instance — found or made,
 * loaded once, shared by every placement of the same tree top in the same
 * database — and the placement, release and print slots.
 *
 * Invariants: the instances of a database's client table are searched
 * and changed only under RT_SEM_MODEL.  A nested instance is registered
 * in the state RT_SUBMODEL_LOADING with its loading thread, and only the
 * loader loads it: other placements wait until it is RT_SUBMODEL_READY,
 * or until the loader, having failed, took it out of the table (they then
 * try again on their own).  A loader that meets its own instance is
 * looking at a tree top that contains itself.  rti_submodel_uses counts
 * the placements beyond the first; the last one freed frees the instance.
 */
#include "virer/primitives/submodel.h"

#include <math.h>
#include <string.h>
#include <time.h>

#include "ku/bomb.h"
#include "ku/file.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "ku/sem.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/dirbuild.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_pr.h"
#include "virer/rt_prep.h"
#include "virer/rt_tree.h"

/* One byte per thread: its address tells a loader its own instances. */
static thread_local char submodel_prep_thread_mark;

/* The one space-partition method the engine builds. */
#define SUBMODEL_PREP_METHOD_NUBSP 0

#define SUBMODEL_PREP_TRACE (rt_debug & (RT_DEBUG_DB | RT_DEBUG_SOLIDS))

static const char *submodel_prep_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

/* The database holding the tree: the object's file opened read-only
 * (*opened set) with its directory, or the preparing instance's own. */
static struct db_i *submodel_prep_database(const struct rt_submodel_internal *sip,
                                           struct rt_i *rtip, const char *name, int *opened)
{
    const char *file = ku_vls_addr(&sip->file);
    struct db_i *dbip;

    *opened = 0;
    if (ku_vls_strlen(&sip->file) == 0)
        return rtip->rti_dbip;
    /* A name from a stored object must not reach a device or a FIFO. */
    if (!ku_file_regular(file)) {
        ku_log("rt_submodel_prep(%s): %s is not a regular file\n", name, file);
        return NULL;
    }
    dbip = db_open(file, "r");
    if (!dbip)
        return NULL;
    if (dbip->dbi_nobj == 0 && db_dirbuild(dbip) < 0) {
        db_close(dbip);
        return NULL;
    }
    *opened = 1;
    return dbip;
}

/* The instance of dbip's clients made for treetop, last registered
 * first; RT_SEM_MODEL held. */
static struct rt_i *submodel_prep_find(struct db_i *dbip, const char *treetop)
{
    int64_t i;

    for (i = dbip->dbi_clients.end - 1; i >= 0; i--) {
        struct rt_i *rtip = (struct rt_i *)dbip->dbi_clients.buffer[i];
        RT_CK_RTI(rtip);
        if (rtip->rti_tree_name && ku_strcmp(rtip->rti_tree_name, treetop) == 0)
            return rtip;
    }
    return NULL;
}

static void submodel_prep_pause(void)
{
    struct timespec ts = { 0, 200000 };
    nanosleep(&ts, NULL);
}

/* Shares the ready instance of treetop, or registers a new one for this
 * thread to load (*made set).  Null for a tree top inside itself. */
static struct rt_i *submodel_prep_claim(struct db_i *dbip, const char *treetop, const char *name,
                                        int *made)
{
    struct rt_i *nested;

    *made = 0;
    ku_semaphore_acquire((unsigned)RT_SEM_MODEL);
    while ((nested = submodel_prep_find(dbip, treetop)) != NULL &&
           nested->rti_tree_state != RT_SUBMODEL_READY) {
        if (nested->rti_tree_loader == &submodel_prep_thread_mark) {
            ku_semaphore_release((unsigned)RT_SEM_MODEL);
            ku_log("rt_submodel_prep(%s): tree top %s contains this submodel\n", name, treetop);
            return NULL;
        }
        ku_semaphore_release((unsigned)RT_SEM_MODEL);
        submodel_prep_pause();
        ku_semaphore_acquire((unsigned)RT_SEM_MODEL);
    }
    if (nested) {
        nested->rti_submodel_uses++;
        ku_semaphore_release((unsigned)RT_SEM_MODEL);
        if (SUBMODEL_PREP_TRACE)
            ku_log("rt_submodel_prep(%s): Re-used already prepped database %s, rtip=%p\n", name,
                   dbip->dbi_filename, (void *)nested);
        return nested;
    }
    nested = rt_new_rti(dbip);
    nested->rti_tree_name = ku_strdup(treetop, "rti_tree_name");
    nested->rti_tree_state = RT_SUBMODEL_LOADING;
    nested->rti_tree_loader = &submodel_prep_thread_mark;
    ku_semaphore_release((unsigned)RT_SEM_MODEL);
    *made = 1;
    if (SUBMODEL_PREP_TRACE)
        ku_log("rt_submodel_prep(%s): Opened database %s\n", name, dbip->dbi_filename);
    return nested;
}

/* Frees a nested instance with the resources its shots made. */
static void submodel_prep_free_instance(struct rt_i *nested)
{
    int64_t i;

    for (i = nested->rti_resources.end - 1; i >= 0; i--) {
        struct resource *resp = (struct resource *)nested->rti_resources.buffer[i];
        if (!resp || resp == &rt_uniresource)
            continue;
        rt_clean_resource_complete(nested, resp);
        ku_free(resp, "struct resource (submodel)");
        nested->rti_resources.buffer[i] = NULL;
    }
    rt_free_rti(nested);
}

/* Loads and prepares a new nested instance: 0, -2 or -3. */
static int submodel_prep_load(struct rt_i *nested, const struct rt_submodel_internal *sip,
                              const struct rt_i *rtip, const char *name)
{
    const char *treetop = ku_vls_addr(&sip->treetop);
    struct resource *resp = (struct resource *)ku_calloc(1, sizeof(*resp), "struct resource (submodel)");

    rt_init_resource(resp, 0, nested);
    nested->rti_use_air = rtip->rti_use_air;
    nested->rti_no_sharing = rtip->rti_no_sharing;
    nested->rti_shallow_cut = rtip->rti_shallow_cut;
    nested->rti_tol = rtip->rti_tol;
    nested->rti_tess_tol = rtip->rti_tess_tol;
    nested->rti_cut_method = sip->meth ? sip->meth : rtip->rti_cut_method;
    if (rt_gettrees(nested, 1, &treetop, 1) < 0) {
        ku_log("submodel(%s) rt_gettrees(%s) failed\n", name, treetop);
        return RT_SUBMODEL_NO_TREE;
    }
    if (nested->nsolids == 0) {
        ku_log("rt_submodel_prep(%s): %s No primitives found\n", name, ku_vls_addr(&sip->file));
        return RT_SUBMODEL_NO_PRIMS;
    }
    rt_prep_parallel(nested, 1);
    ku_ptbl_trunc(&nested->rti_resources, (int64_t)nested->rti_resources.blen);
    if (rt_debug)
        rt_pr_cut_info(nested, name);
    return 0;
}

/* Marks a loaded instance ready, or takes a failed one out of the table
 * and frees it. */
static void submodel_prep_settle(struct rt_i *nested, int ok)
{
    ku_semaphore_acquire((unsigned)RT_SEM_MODEL);
    if (ok) {
        nested->rti_tree_state = RT_SUBMODEL_READY;
        nested->rti_tree_loader = NULL;
    } else {
        ku_ptbl_rm(&nested->rti_dbip->dbi_clients, nested);
    }
    ku_semaphore_release((unsigned)RT_SEM_MODEL);
    if (!ok)
        submodel_prep_free_instance(nested);
}

/* The solid's box: the nested model box's corners placed in the model. */
static void submodel_prep_bounds(struct soltab *stp, const struct submodel_specific *sp)
{
    const fastf_t *lo = sp->rtip->rti_model_min, *hi = sp->rtip->rti_model_max;
    int i;

    KN_VSETALL(stp->st_min, INFINITY);
    KN_VSETALL(stp->st_max, -INFINITY);
    for (i = 0; i < 8; i++) {
        point_t c = { (i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2] };
        point_t p;
        KN_MAT4X3PNT(p, sp->subm2m, c);
        KN_VMINMAX(stp->st_min, stp->st_max, p);
    }
    rt_prim_bound_spheres(stp);
    stp->st_aradius = stp->st_bradius;
}

/* Refuses a placement the shot cannot map back, or a partition method
 * the engine does not build (its cutter would end the process): 1 when
 * usable. */
static int submodel_prep_placement(const struct rt_submodel_internal *sip, mat_t m2subm,
                                   const struct rt_i *rtip, const char *name)
{
    int meth = sip->meth ? sip->meth : rtip->rti_cut_method;

    if (meth != SUBMODEL_PREP_METHOD_NUBSP) {
        ku_log("rt_submodel_prep(%s): unknown space partitioning method %d\n", name, meth);
        return 0;
    }
    if (!(sip->placement[15] > 0.0)) {
        ku_log("rt_submodel_prep(%s): placement scale (element 15) %g is not positive\n", name,
               sip->placement[15]);
        return 0;
    }
    if (!kn_mat_inverse(m2subm, sip->placement)) {
        ku_log("rt_submodel_prep(%s): placement matrix cannot be inverted\n", name);
        return 0;
    }
    return 1;
}

int rt_submodel_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_submodel_internal *sip;
    const char *name = submodel_prep_name(stp);
    struct submodel_specific *sp;
    struct rt_i *nested;
    struct db_i *dbip;
    mat_t m2subm;
    int opened, made, ret = 0;

    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    sip = (const struct rt_submodel_internal *)ip->idb_ptr;
    RT_CK_SUBMODEL(sip);
    RT_CK_RTI(rtip);
    if (!submodel_prep_placement(sip, m2subm, rtip, name))
        return RT_SUBMODEL_NO_DB;

    rt_register_engine_semaphores();
    dbip = submodel_prep_database(sip, rtip, name, &opened);
    if (!dbip)
        return RT_SUBMODEL_NO_DB;
    nested = submodel_prep_claim(dbip, ku_vls_addr(&sip->treetop), name, &made);
    /* The instance holds a use of its own: this open's use ends here. */
    if (opened)
        db_close(dbip);
    if (!nested)
        return RT_SUBMODEL_NO_DB;
    if (made) {
        ret = submodel_prep_load(nested, sip, rtip, name);
        submodel_prep_settle(nested, ret == 0);
        if (ret < 0)
            return ret;
    }

    sp = (struct submodel_specific *)ku_calloc(1, sizeof(*sp), "submodel_specific");
    sp->magic = RT_SUBMODEL_SPECIFIC_MAGIC;
    KN_MAT_COPY(sp->subm2m, sip->placement);
    KN_MAT_COPY(sp->m2subm, m2subm);
    sp->rtip = nested;
    stp->st_specific = sp;
    submodel_prep_bounds(stp, sp);
    if (SUBMODEL_PREP_TRACE)
        ku_log("rt_submodel_prep(%s): finished loading database %s\n", name, dbip->dbi_filename);
    return 0;
}

void rt_submodel_free(struct soltab *stp)
{
    struct submodel_specific *sp;
    struct rt_i *nested;
    int last;

    RT_CK_SOLTAB(stp);
    sp = (struct submodel_specific *)stp->st_specific;
    if (!sp)
        return;
    RT_CK_SUBMODEL_SPECIFIC(sp);
    nested = sp->rtip;
    RT_CK_RTI(nested);
    ku_semaphore_acquire((unsigned)RT_SEM_MODEL);
    last = nested->rti_submodel_uses == 0;
    if (last)
        ku_ptbl_rm(&nested->rti_dbip->dbi_clients, nested);
    else
        nested->rti_submodel_uses--;
    ku_semaphore_release((unsigned)RT_SEM_MODEL);
    if (last)
        submodel_prep_free_instance(nested);
    rt_prim_free_specific(stp, "submodel_specific");
}

void rt_submodel_print(const struct soltab *stp)
{
    const struct submodel_specific *sp = (const struct submodel_specific *)stp->st_specific;
    int i;

    RT_CK_SUBMODEL_SPECIFIC(sp);
    kn_mat_print("subm2m", sp->subm2m);
    kn_mat_print("m2subm", sp->m2subm);
    ku_log_indent_delta(4);
    ku_log("submodel->rtip=%p\n", (void *)sp->rtip);
    for (i = 0; i < RT_NHASH; i++) {
        const struct ku_list *head = &sp->rtip->rti_solidheads[i];
        for (const struct ku_list *lp = head->forw; lp != head; lp = lp->forw)
            rt_pr_soltab((const struct soltab *)lp);
    }
    ku_log_indent_delta(-4);
}
