/*
 * ours.cpp: our side of the mesh comparison, as a user drives it: the
 * mesh stored as a bot in an in-memory database under one region,
 * loaded with rt_gettrees, prepared with rt_prep_parallel and shot with
 * rt_shootray, one resource per thread.  VIRER_BOT_MINTIE, when set in
 * the environment, applies as it would for any user.
 *
 * Invariant: the resources are initialised on the current instance, and
 * a timed pass runs only after a warm-up pass on that instance has filled
 * every thread's pools.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "bot_peer.h"
#include "ku/log.h"
#include "virer/db_i.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/bot_ray.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "virer/wdb.h"
#include "zovavo/mk_bot.h"
#include "zovavo/wdb.h"

namespace botpeer {

namespace {

struct alignas(128) Slot {
    struct resource res;
};

int quiet(void *, const char *)
{
    return 0;
}

/* Where a_hit puts its answer for the current ray. */
struct RayOut {
    double first;
    int hits;
};

int on_hit(struct application *ap, struct partition *head, struct seg *)
{
    RayOut *o = (RayOut *)ap->a_user_ptr;
    struct partition *pp = head->pt_forw;
    if (pp == head)
        return 0;
    o->first = pp->pt_inhit->hit_dist;
    for (; pp != head; pp = pp->pt_forw)
        o->hits += 1 + (pp->pt_outhit->hit_dist > pp->pt_inhit->hit_dist);
    return 1;
}

int on_miss(struct application *)
{
    return 0;
}

void no_overlap_log(struct application *, const struct partition *, const struct ku_ptbl *,
                    const struct partition *)
{}

} // namespace

struct Ours {
    struct db_i *dbip = nullptr;
    struct rt_i *rtip = nullptr;
    int nslots = 0;
    Slot *slots = nullptr;
    size_t faces = 0;
    bool warm = false;
};

Ours *ours_open(const Mesh &m, int max_threads)
{
    ku_log_add_hook(quiet, nullptr);
    unsetenv("VIRER_CACHE"); /* time the preparation, not a cache read */
    Ours *o = new Ours;
    o->faces = m.m.faces();
    o->dbip = db_open_inmem();
    struct rt_wdb *wdbp = o->dbip->dbi_wdb;
    mk_bot(wdbp, "m.bot", m.closed ? RT_BOT_SOLID : RT_BOT_SURFACE,
           m.closed ? RT_BOT_CCW : RT_BOT_UNORIENTED, 0, m.m.v.size() / 3, m.m.faces(),
           m.m.v.data(), m.m.f.data(), nullptr, nullptr);
    mk_region1(wdbp, "r", "m.bot", nullptr, nullptr, nullptr);
    o->nslots = max_threads < 1 ? 1 : max_threads;
    o->slots = new Slot[(size_t)o->nslots];
    for (int t = 0; t < o->nslots; t++)
        memset(&o->slots[t].res, 0, sizeof(o->slots[t].res));
    return o;
}

double ours_prep(Ours *o, int ncpu)
{
    bool had = o->rtip != nullptr;
    if (had)
        rt_free_rti(o->rtip); /* resets the registered resources */
    double t0 = now_seconds();
    o->rtip = rt_new_rti(o->dbip);
    const char *top = "r";
    rt_gettrees(o->rtip, 1, &top, ncpu);
    rt_prep_parallel(o->rtip, ncpu);
    double secs = now_seconds() - t0;
    for (int t = 0; t < o->nslots; t++) {
        if (had)
            rt_clean_resource_complete(nullptr, &o->slots[t].res);
        memset(&o->slots[t].res, 0, sizeof(o->slots[t].res));
        rt_init_resource(&o->slots[t].res, t, o->rtip);
    }
    o->warm = false;
    return secs;
}

double ours_bytes_per_tri(const Ours *o)
{
    if (!o->rtip || o->rtip->nsolids < 1)
        return 0;
    return (double)rt_bot_prepared_bytes(o->rtip->rti_Solids[0]) / (double)o->faces;
}

namespace {

/* An application shooting for thread t of pass p into *out. */
void ours_app(Ours *o, const Pass &p, int t, RayOut *out, struct application *ap)
{
    memset(ap, 0, sizeof(*ap));
    ap->a_magic = RT_AP_MAGIC;
    ap->a_rt_i = o->rtip;
    ap->a_resource = &o->slots[t].res;
    ap->a_hit = on_hit;
    ap->a_miss = on_miss;
    ap->a_onehit = p.onehit;
    ap->a_logoverlap = no_overlap_log;
    ap->a_purpose = "bot_peer";
    ap->a_user_ptr = out;
}

/* Rays i0, i0 + step, .. below i1 of p shot with ap, answers stored. */
void ours_shoot(const Pass &p, struct application *ap, size_t i0, size_t i1, size_t step)
{
    RayOut *out = (RayOut *)ap->a_user_ptr;
    for (size_t i = i0; i < i1; i += step) {
        const Ray &r = p.rays[i];
        for (int k = 0; k < 3; k++) {
            ap->a_ray.r_pt[k] = r.o[k];
            ap->a_ray.r_dir[k] = r.d[k];
        }
        out->first = NAN;
        out->hits = 0;
        rt_shootray(ap);
        if (p.first)
            p.first[i] = out->first;
        if (p.hits)
            p.hits[i] = out->hits;
    }
}

void ours_body(int t, PassRun *run, void *side)
{
    RayOut out;
    struct application ap;
    ours_app((Ours *)side, *run->p, t, &out, &ap);
    for (long b; (b = run->take()) >= 0;)
        ours_shoot(*run->p, &ap, (size_t)b * kBlock, (size_t)(b + 1) * kBlock, 1);
}

/* The pools of every thread filled, untimed: thread t shoots every 8th
 * ray of a block of its own, first hit and every hit. */
void ours_warm_body(int t, PassRun *run, void *side)
{
    Pass p = *run->p;
    p.first = nullptr;
    p.hits = nullptr;
    size_t start = (size_t)t * p.nblocks / (size_t)p.threads * kBlock;
    RayOut out;
    struct application ap;
    for (int onehit : { 1, 0 }) {
        p.onehit = onehit;
        ours_app((Ours *)side, p, t, &out, &ap);
        ours_shoot(p, &ap, start, start + kBlock, 8);
    }
}

} // namespace

PassResult ours_pass(Ours *o, const Pass &p)
{
    if (!o->warm) {
        Pass all = p;
        all.threads = o->nslots;
        pass_run(all, o, ours_warm_body);
        o->warm = true;
    }
    return pass_run(p, o, ours_body);
}

void ours_close(Ours *o)
{
    if (!o)
        return;
    if (o->rtip)
        rt_free_rti(o->rtip);
    for (int t = 0; t < o->nslots; t++)
        rt_clean_resource_complete(nullptr, &o->slots[t].res);
    delete[] o->slots;
    wdb_close(o->dbip->dbi_wdb); /* the in-memory database goes with its handle */
    ku_log_delete_hook(quiet, nullptr);
    delete o;
}

} // namespace botpeer
