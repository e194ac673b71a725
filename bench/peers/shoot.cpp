/*
 * shoot.cpp: the pixel grid shot through a prepared database.  Threads
 * take rows in small batches from one counter (as the peer hands out
 * image blocks), each with a resource of its own on cache lines of its
 * own.  Callers run an untimed pass first to fill the pools, so that a
 * timed pass allocates nothing.
 *
 * Invariant: the instance is prepared before any thread starts and is
 * only read while they run.
 */
#include "shoot.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ku/log.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/directory.h"
#include "virer/rt_tree.h"

namespace peers {

namespace {

const int kRowsPerBatch = 2;

// The alignment also rounds the size up to a multiple of 128, so in the slots array one thread's
// per-ray counter writes stay off its neighbour's lines. The counters are plain longs because one
// thread at a time writes a slot, and shooter_pass reads them after the joins.
struct alignas(128) ThreadSlot {
    struct resource res;
    long hits;
    long partitions;
};

/* What a_hit tallies, and where the depth goes. */
struct PixelUser {
    ThreadSlot *slot;
    double *depth; /* this pixel's, or null */
};

int shoot_hit(struct application *ap, struct partition *PartHeadp, struct seg *)
{
    PixelUser *u = (PixelUser *)ap->a_user_ptr;
    // The partitions form a ring with PartHeadp as its sentinel, so a head that points to itself
    // means an empty list, which is not tallied as a hit.
    struct partition *first = PartHeadp->pt_forw;
    if (first == PartHeadp)
        return 0;
    u->slot->hits++;
    for (struct partition *pp = first; pp != PartHeadp; pp = pp->pt_forw)
        u->slot->partitions++;
    // The entry point's Y: a ray starting at Y = -50 along +Y with hit_dist 30 stores -20.
    if (u->depth)
        *u->depth = ap->a_ray.r_pt[1] + first->pt_inhit->hit_dist * ap->a_ray.r_dir[1];
    return 1;
}

int shoot_miss(struct application *)
{
    return 0;
}

void shoot_no_log(struct application *, const struct partition *, const struct ku_ptbl *,
                  const struct partition *)
{}

// Installed from the end of shooter_open until shooter_close. This file's own messages go through
// fprintf and printf and so do not pass through it.
int shoot_quiet(void *, const char *)
{
    return 0;
}

} // namespace

// Owns the instance and the slots. nslots is fixed at opening and caps the threads of every later
// pass.
struct Shooter {
    struct rt_i *rtip;
    int nslots;
    ThreadSlot *slots;
};

Shooter *shooter_open(const std::string &path, int nthreads)
{
    struct rt_i *rtip = rt_dirbuild(path.c_str(), NULL, 0);
    if (!rtip) {
        fprintf(stderr, "peers: %s is not a database\n", path.c_str());
        return nullptr;
    }
    if (rt_gettree(rtip, kSceneTop) < 0) {
        fprintf(stderr, "peers: %s has no tree %s\n", path.c_str(), kSceneTop);
        rt_free_rti(rtip);
        return nullptr;
    }
    rt_prep(rtip);
    // Setting the variable is enough, even to an empty value.
    if (getenv("PEERS_CUT_INFO"))
        rt_pr_cut_info(rtip, path.c_str());
    Shooter *sh = new Shooter;
    sh->rtip = rtip;
    // At least one slot exists whatever was asked for; shooter_describe and the calling thread of
    // a pass both rely on slot 0.
    sh->nslots = nthreads < 1 ? 1 : nthreads;
    // new leaves the slots uninitialised: the loop below zeroes each resource, and shooter_pass
    // sets the tallies before it shoots.
    sh->slots = new ThreadSlot[(size_t)sh->nslots];
    for (int t = 0; t < sh->nslots; t++) {
        memset(&sh->slots[t].res, 0, sizeof(sh->slots[t].res));
        rt_init_resource(&sh->slots[t].res, t, rtip);
    }
    /* Overlap and grazing messages would be timed with the rays. */
    ku_log_add_hook(shoot_quiet, nullptr);
    return sh;
}

void shooter_close(Shooter *sh)
{
    if (!sh)
        return;
    /* Freeing the instance resets its registered resources; what they
     * hold then goes with them. */
    rt_free_rti(sh->rtip);
    for (int t = 0; t < sh->nslots; t++)
        rt_clean_resource_complete(nullptr, &sh->slots[t].res);
    // Removed after the frees, so the hook is still in place for messages logged during them.
    ku_log_delete_hook(shoot_quiet, nullptr);
    delete[] sh->slots;
    delete sh;
}

namespace {

// Lives on shooter_pass's stack and is shared by its workers, which are joined before it goes
// away. Only next_row changes while they run.
struct PassShared {
    Shooter *sh;
    const View *v;
    int n;
    RowBand band;
    int onehit;
    std::vector<double> *depth;
    std::atomic<int> next_row;
};

void shoot_rows(PassShared *ps, int t)
{
    ThreadSlot *slot = &ps->sh->slots[t];
    // The tally record and the application are local to the thread, so the callbacks need no lock.
    PixelUser user = { slot, nullptr };
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_rt_i = ps->sh->rtip;
    ap.a_resource = &slot->res;
    ap.a_hit = shoot_hit;
    ap.a_miss = shoot_miss;
    ap.a_onehit = ps->onehit;
    ap.a_logoverlap = shoot_no_log;
    ap.a_purpose = "peers";
    ap.a_user_ptr = &user;
    const int n = ps->n, step = ps->band.step;
    for (;;) {
        // next_row counts rows of the band, not of the image. With row0 1, step 4 and row_end 20
        // the draws 0, 2 and 4 give rows 1 and 5, then 9 and 13, then 17 alone; draw 6 gives 25
        // and ends the thread.
        int row0 = ps->band.row0 + step * ps->next_row.fetch_add(kRowsPerBatch);
        if (row0 >= ps->band.row_end)
            return;
        for (int row = row0; row < row0 + step * kRowsPerBatch && row < ps->band.row_end;
             row += step) {
            for (int col = 0; col < n; col++) {
                view_pixel_ray(*ps->v, n, col, row, ap.a_ray.r_pt, ap.a_ray.r_dir);
                ap.a_x = col;
                ap.a_y = row;
                // Indexed by the image row, so a band fills its own places in the full n x n
                // image. Each pixel belongs to one thread, so writes never meet.
                user.depth = ps->depth ? &(*ps->depth)[(size_t)row * n + col] : nullptr;
                rt_shootray(&ap);
            }
        }
    }
}

} // namespace

// Passes on one Shooter must not overlap in time, since they share its slots and reset the
// tallies.
PassResult shooter_pass(Shooter *sh, const View &v, int n, const RowBand &band, int nthreads,
                        int onehit, std::vector<double> *depth)
{
    if (nthreads > sh->nslots)
        nthreads = sh->nslots;
    if (nthreads < 1)
        nthreads = 1;
    // Filled before the clock starts. shoot_hit writes only on a hit, so misses and rows outside
    // the band keep NaN.
    if (depth)
        depth->assign((size_t)n * n, NAN);
    long shots0 = 0, empty0 = 0;
    // The resource counters run on from pass to pass, so their starting sums are kept here and
    // subtracted at the end.
    for (int t = 0; t < sh->nslots; t++) {
        sh->slots[t].hits = sh->slots[t].partitions = 0;
        shots0 += sh->slots[t].res.re_solid_shots;
        empty0 += sh->slots[t].res.re_empty_cells;
    }
    PassShared ps;
    ps.sh = sh;
    ps.v = &v;
    ps.n = n;
    ps.band = band;
    ps.onehit = onehit;
    ps.depth = depth;
    ps.next_row = 0;
    // The measured time includes starting and joining the extra threads.
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works as thread 0; with nthreads 1 no thread is
    // created.
    for (int t = 1; t < nthreads; t++)
        threads.emplace_back(shoot_rows, &ps, t);
    shoot_rows(&ps, 0);
    for (std::thread &th : threads)
        th.join();
    PassResult r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Rounds up to count a partial last step: row0 1, row_end 20, step 4 gives (19 + 3) / 4 = 5
    // rows.
    int rows =
        band.row_end > band.row0 ? (band.row_end - band.row0 + band.step - 1) / band.step : 0;
    r.rays = (long)rows * n;
    for (int t = 0; t < sh->nslots; t++) {
        r.hits += sh->slots[t].hits;
        r.partitions += sh->slots[t].partitions;
        r.solid_shots += sh->slots[t].res.re_solid_shots;
        r.empty_cells += sh->slots[t].res.re_empty_cells;
    }
    r.solid_shots -= shots0;
    r.empty_cells -= empty0;
    return r;
}

namespace {

const char *shoot_solid_name(const struct seg *segp)
{
    return segp && segp->seg_stp && segp->seg_stp->st_dp ? segp->seg_stp->st_dp->d_namep : "?";
}

// Adds distances straight to the start Y, which holds because view rays run along (0, 1, 0).
int shoot_describe_hit(struct application *ap, struct partition *PartHeadp, struct seg *)
{
    for (struct partition *pp = PartHeadp->pt_forw; pp != PartHeadp; pp = pp->pt_forw)
        printf("    %s in %.6f (%s%s) out %.6f (%s%s), Y %.6f .. %.6f\n",
               pp->pt_regionp ? pp->pt_regionp->reg_name : "?", pp->pt_inhit->hit_dist,
               shoot_solid_name(pp->pt_inseg), pp->pt_inflip ? ", flipped" : "",
               pp->pt_outhit->hit_dist, shoot_solid_name(pp->pt_outseg),
               pp->pt_outflip ? ", flipped" : "", ap->a_ray.r_pt[1] + pp->pt_inhit->hit_dist,
               ap->a_ray.r_pt[1] + pp->pt_outhit->hit_dist);
    return 1;
}

int shoot_describe_miss(struct application *)
{
    printf("    miss\n");
    return 0;
}

} // namespace

// Borrows slot 0's resource, so it must not run during a pass. a_onehit stays 0 from the memset,
// which asks for the full partition list.
void shooter_describe(Shooter *sh, const View &v, int n, int col, int row)
{
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_rt_i = sh->rtip;
    ap.a_resource = &sh->slots[0].res;
    ap.a_hit = shoot_describe_hit;
    ap.a_miss = shoot_describe_miss;
    ap.a_logoverlap = shoot_no_log;
    ap.a_purpose = "peers describe";
    view_pixel_ray(v, n, col, row, ap.a_ray.r_pt, ap.a_ray.r_dir);
    printf("  pixel col %d row %d: ray from (%.9f, %.9f, %.9f) along +Y\n", col, row,
           ap.a_ray.r_pt[0], ap.a_ray.r_pt[1], ap.a_ray.r_pt[2]);
    rt_shootray(&ap);
}

} // namespace peers
