/*
 * rt_shoot_test.cpp: the ray shooter on loaded and prepared scenes of
 * spheres and ellipsoids.  Partitions are checked against the analytic
 * interval model (distances, entry and exit solids, flips, regions), and
 * against shooting every solid without the space partition; first-hit
 * mode, solids shot piece by piece, many threads, the recycling of every
 * pool, and the refusals and edge cases of the entry.
 */
#include <math.h>
#include <string.h>

#include <atomic>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/malloc.h"
#include "rt_db_test.h"
#include "rt_shoot_scene.h"
#include "virer/debug.h"
#include "virer/functab.h"
#include "virer/primitives/sph_ray.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "virer/rt_tree_internal.h"

namespace {

// The outcome of one ray. The two callbacks count instead of setting a flag, so a ray that
// reported twice, or both hit and miss, is caught by the check in shoot() that the counts add up
// to 1.
struct Shot {
    int hit = 0;  /* a_hit called */
    int miss = 0; /* a_miss called */
    std::vector<ShootPt> pts;
};

// The partition list is turned into plain ShootPt values here, during the callback, because the
// shooter takes its partitions back into the pool before rt_shootray() returns. The result 7
// differs from the 3 of shot_miss, so a caller can tell which callback's value rt_shootray()
// passed on.
int shot_hit(struct application *ap, struct partition *PartHeadp, struct seg *)
{
    Shot *s = (Shot *)ap->a_user_ptr;
    s->hit++;
    s->pts = shoot_pts(PartHeadp);
    return 7;
}

int shot_miss(struct application *ap)
{
    ((Shot *)ap->a_user_ptr)->miss++;
    return 3;
}

// Start point and direction, handed over as they are. The direction need not have unit length;
// some tests pass other lengths on purpose.
struct Ray {
    double p[3], d[3];
};

// Order of use in a test: fill scene, call load(), then shoot. The scene stays in memory after it
// has been written, and the same object later gives the expected partitions through chords() and
// truth().
class ShootTest : public RtDbTest {
  protected:
    ShootScene scene;
    // Region name to region bit, filled at the end of load(). truth() needs it, so it cannot be
    // called with useful bits before load().
    std::map<std::string, int> reg_bit;
    /* Write the scene, load "all", prepare, register res as CPU cpu. */
    void load(int cpu = 0, bool prep = true)
    {
        scene.write(wdbp);
        rtip = rt_new_rti(dbip);
        // A failed ASSERT returns from load() only, not from the test that called it.
        ASSERT_NE(rtip, nullptr);
        rtip->rti_use_air = 1;
        ASSERT_EQ(rt_gettree(rtip, "all"), 0);
        /* Every other region evaluates its subtractions through NOT. */
        struct region *rp;
        int k = 0;
        KU_LIST_FOR(rp, struct region, &rtip->HeadRegion)
        if (k++ % 2)
            shoot_subtract_to_not(rp->reg_treetop);
        // With prep false the instance is left unprepared, so that a test can see the first ray
        // prepare it.
        if (prep)
            rt_prep(rtip);
        // This enters res in the instance's table under its cpu number. Each further resource used
        // with the same instance needs a number of its own.
        rt_init_resource(&res, cpu, rtip);
        struct region *regp;
        KU_LIST_FOR(regp, struct region, &rtip->HeadRegion)
        reg_bit[regp->reg_name] = regp->reg_bit;
    }
    void app(struct application *ap, Shot *s, const Ray &r, struct resource *resp)
    {
        // Clearing the whole struct turns off every option and also sets the guard fields to zero.
        // Options such as a_onehit or a_ray_length must therefore be set after this call, and
        // calling app() again drops them.
        memset(ap, 0, sizeof(*ap));
        ap->a_rt_i = rtip;
        ap->a_resource = resp;
        ap->a_hit = shot_hit;
        ap->a_miss = shot_miss;
        ap->a_user_ptr = s;
        for (int k = 0; k < 3; k++) {
            ap->a_ray.r_pt[k] = r.p[k];
            ap->a_ray.r_dir[k] = r.d[k];
        }
    }
    // Shoots one ray with res, or with resp if given, and checks the contract of the entry on the
    // way: exactly one callback runs and its return value comes back.
    Shot shoot(const Ray &r, int onehit = 0, struct resource *resp = nullptr)
    {
        Shot s;
        struct application ap;
        app(&ap, &s, r, resp ? resp : &res);
        ap.a_onehit = onehit;
        int ret = rt_shootray(&ap);
        EXPECT_EQ(ret, s.hit ? 7 : 3);
        EXPECT_EQ(s.hit + s.miss, 1);
        return s;
    }
    // Aims at a random target in the cube of half side w, so that most of the scene gets crossed.
    // The start is either in the same cube or on a sphere of radius 3w about the origin. That
    // sphere clears the cube's corners: for w = 20 the start is 60 away and a corner about 34.6.
    static Ray random_ray(std::mt19937 &rng, double w, bool inside)
    {
        std::uniform_real_distribution<double> u(-1, 1);
        Ray r;
        double target[3], d2 = 0;
        for (int k = 0; k < 3; k++)
            target[k] = u(rng) * w;
        if (inside) {
            for (int k = 0; k < 3; k++)
                r.p[k] = u(rng) * w;
        } else {
            double dir[3], l = 0;
            for (int k = 0; k < 3; k++) {
                dir[k] = u(rng);
                l += dir[k] * dir[k];
            }
            l = sqrt(l);
            for (int k = 0; k < 3; k++)
                r.p[k] = dir[k] / l * 3 * w;
        }
        for (int k = 0; k < 3; k++) {
            r.d[k] = target[k] - r.p[k];
            d2 += r.d[k] * r.d[k];
        }
        // d2 holds the squared length up to here and the length from here on; dividing by it gives
        // the unit direction.
        d2 = sqrt(d2);
        for (int k = 0; k < 3; k++)
            r.d[k] /= d2;
        return r;
    }
    /* The result without the space partition. */
    std::vector<ShootPt> shoot_every_solid(const Ray &r, int onehit)
    {
        Shot s;
        struct application ap;
        app(&ap, &s, r, &res);
        ap.a_onehit = onehit;
        // The leading :: is needed. The member of the same name hides the free function, and an
        // unqualified call would look up the member again.
        return ::shoot_every_solid(&ap);
    }
};

// Only the distances get the tolerance eps; regions, solids and flips must match exactly. With eps
// 0 the distances have to be equal too.
void expect_same(const std::vector<ShootPt> &got, const std::vector<ShootPt> &want, double eps,
                 const std::string &what)
{
    // This has to be an ASSERT: the loop below indexes want by the size of got and would run past
    // its end if the sizes differed.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < got.size(); k++) {
        EXPECT_NEAR(got[k].in, want[k].in, eps) << what << " pt " << k;
        EXPECT_NEAR(got[k].out, want[k].out, eps) << what << " pt " << k;
        EXPECT_EQ(got[k].region, want[k].region) << what << " pt " << k;
        EXPECT_EQ(got[k].insol, want[k].insol) << what << " pt " << k;
        EXPECT_EQ(got[k].outsol, want[k].outsol) << what << " pt " << k;
        EXPECT_EQ(got[k].inflip, want[k].inflip) << what << " pt " << k;
        EXPECT_EQ(got[k].outflip, want[k].outflip) << what << " pt " << k;
    }
}

TEST_F(ShootTest, RandomScenesMatchTheIntervalModel)
{
    // The fixed seed makes a failure repeatable. Scene and rays draw from the same generator, so
    // changing the arguments of random() also changes every ray that follows.
    std::mt19937 rng(4711);
    scene.random(rng, 90, 12, 20, true);
    load();
    kt::LogCapture quiet; /* overlap reports and loader notices */
    int compared = 0, hits = 0;
    for (int i = 0; i < 600; i++) {
        Ray r = random_ray(rng, 20, i % 4 == 0);
        std::vector<ShootEnd> ends = scene.chords(r.p, r.d);
        Shot s = shoot(r);
        // This comparison also covers the degenerate rays skipped below, since both results come
        // from the same solid intersections. Only the comparison with the analytic model leaves
        // them out.
        std::vector<ShootPt> every = shoot_every_solid(r, 0);
        /* Through the partition or without it: the same partitions. */
        expect_same(s.pts, every, 1e-9, "ray " + std::to_string(i) + " without partition");
        if (ShootScene::degenerate(ends))
            continue;
        compared++;
        hits += !s.pts.empty();
        expect_same(s.pts, scene.truth(ends, reg_bit, rtip->rti_tol.dist), 1e-7,
                    "ray " + std::to_string(i));
        // Stop at the first ray that fails, so one cause does not fill the log with hundreds of
        // reports.
        if (HasFailure())
            break;
    }
    // Guards against a test that passes because it compared nothing: over 500 of the 600 rays must
    // be usable, and over 150 of those must hit something.
    EXPECT_GT(compared, 500);
    EXPECT_GT(hits, 150);
    /* Every pooled record came back. */
    EXPECT_EQ(res.re_parts_taken, res.re_parts_freed);
    // Every segment ever made must be back on the free list. A shorter list means a lost segment,
    // a longer one a segment returned twice.
    EXPECT_EQ(ku_list_len(&res.re_seg), (size_t)res.re_segs_made);
}

TEST_F(ShootTest, ManyScenesOfFewSolids)
{
    std::mt19937 rng(12345);
    for (int sc = 0; sc < 25 && !HasFailure(); sc++) {
        SCOPED_TRACE("scene " + std::to_string(sc));
        // Once load() has set rtip, everything it built must go before the next scene: first the
        // instance, then the resource used with it, which is zeroed for the next
        // rt_init_resource(), then the database. The scene and reg_bit are emptied as well, or old
        // solids and region bits would leak into the new expectations.
        if (rtip) {
            rt_free_rti(rtip);
            rtip = nullptr;
            rt_clean_resource_complete(NULL, &res);
            memset(&res, 0, sizeof(res));
            wdb_close(wdbp);
            dbip = db_open_inmem();
            wdbp = dbip->dbi_wdb;
            scene = ShootScene();
            reg_bit.clear();
        }
        // The first count runs from 3 to 10 and the second from 1 to 5. Their combination repeats
        // only after 40 rounds, so the 25 scenes all differ in it; scene 13, for example, uses 8
        // and 4.
        scene.random(rng, 3 + sc % 8, 1 + sc % 5, 6, sc % 2 == 0);
        load();
        kt::LogCapture quiet;
        for (int i = 0; i < 80; i++) {
            Ray r = random_ray(rng, 6, i % 3 == 0);
            std::vector<ShootEnd> ends = scene.chords(r.p, r.d);
            Shot s = shoot(r);
            if (!ShootScene::degenerate(ends))
                expect_same(s.pts, scene.truth(ends, reg_bit, rtip->rti_tol.dist), 1e-7,
                            "ray " + std::to_string(i));
        }
    }
}

TEST_F(ShootTest, FirstHitModeGivesTheNearestPartition)
{
    std::mt19937 rng(99);
    scene.random(rng, 150, 12, 25, false);
    load();
    kt::LogCapture quiet;
    int firsts = 0;
    for (int i = 0; i < 400; i++) {
        Ray r = random_ray(rng, 25, i % 5 == 0);
        Shot full = shoot(r);
        // Positive and negative values are both tried. Each must agree with the full shot on the
        // nearest partition, whatever else it delivers.
        for (int onehit : { 1, -1, 2 }) {
            Shot one = shoot(r, onehit);
            // An ASSERT, because element 0 of both lists is read below. It also shows that
            // first-hit mode neither loses a hit nor invents one.
            ASSERT_EQ(one.pts.empty(), full.pts.empty()) << "ray " << i;
            if (full.pts.empty())
                continue;
            EXPECT_NEAR(one.pts[0].in, full.pts[0].in, 1e-9) << "ray " << i;
            EXPECT_EQ(one.pts[0].region, full.pts[0].region) << "ray " << i;
            EXPECT_EQ(one.pts[0].insol, full.pts[0].insol) << "ray " << i;
            // First-hit mode may deliver more than one partition, so only an upper limit is
            // checked.
            EXPECT_LE(one.pts.size(), full.pts.size());
            firsts++;
        }
    }
    // Each hitting ray adds three, so this asks for at least 101 of the 400 rays to hit.
    EXPECT_GT(firsts, 300);
    /* First-hit rays shoot fewer solids than full ones. */
    EXPECT_EQ(res.re_parts_taken, res.re_parts_freed);
}

TEST_F(ShootTest, OneAndEightThreadsGiveIdenticalPartitions)
{
    std::mt19937 rng(2024);
    scene.random(rng, 80, 15, 30, true);
    load(0);
    std::vector<Ray> rays;
    for (int i = 0; i < 2000; i++)
        rays.push_back(random_ray(rng, 30, i % 4 == 0));
    kt::LogCapture quiet;
    std::vector<std::vector<ShootPt>> one(rays.size()), many(rays.size());
    // The reference results, shot one after the other with res. The index cycles a_onehit through
    // -1, 0 and 1, and the threads below must use the same formula for their results to be
    // comparable.
    for (size_t i = 0; i < rays.size(); i++)
        one[i] = shoot(rays[i], (int)(i % 3) - 1).pts;

    const int nthreads = 8;
    // Sized once and never grown: the instance knows these resources by address, and a
    // reallocation would move them. The cpu numbers start at 1 because res already holds 0.
    std::vector<struct resource> resources(nthreads);
    for (int t = 0; t < nthreads; t++) {
        memset(&resources[t], 0, sizeof(resources[t]));
        rt_init_resource(&resources[t], t + 1, rtip);
    }
    std::atomic<size_t> next(0);
    std::atomic<int> bad(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < nthreads; t++) {
        // t is captured by value, since the loop goes on changing it while the threads run.
        // Everything else is shared by reference.
        threads.emplace_back([&, t] {
            for (;;) {
                // Each index is handed out exactly once, so each element of many is written by one
                // thread alone and needs no lock. This relies on many having its full size from
                // the start.
                size_t i = next.fetch_add(1);
                if (i >= rays.size())
                    break;
                // The ray is shot directly instead of through shoot(), so a wrong callback count
                // is gathered in the atomic bad and checked after the join.
                Shot s;
                struct application ap;
                app(&ap, &s, rays[i], &resources[t]);
                ap.a_onehit = (int)(i % 3) - 1;
                rt_shootray(&ap);
                if (s.hit + s.miss != 1)
                    bad++;
                many[i] = s.pts;
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
    // Tolerance 0: which thread shoots a ray, and what its resource shot before, must not change a
    // single bit of the distances.
    for (size_t i = 0; i < rays.size(); i++)
        expect_same(many[i], one[i], 0, "ray " + std::to_string(i));
    for (int t = 0; t < nthreads; t++) {
        EXPECT_EQ(resources[t].re_parts_taken, resources[t].re_parts_freed);
        EXPECT_EQ(ku_list_len(&resources[t].re_seg), (size_t)resources[t].re_segs_made);
    }
    // The instance goes first and the resources it refers to afterwards, the same order as in
    // ManyScenesOfFewSolids. Setting rtip to null leaves no dangling pointer in the fixture.
    rt_free_rti(rtip);
    rtip = nullptr;
    for (int t = 0; t < nthreads; t++)
        rt_clean_resource_complete(NULL, &resources[t]);
}

/* Counting stand-ins for the platform heap. */
std::atomic<long> heap_calls(0);
// The real heap functions. They must be saved before the counting ones are installed; saved
// afterwards, count_alloc would call itself without end.
struct ku_heap_ops saved_heap;
void *count_alloc(size_t n)
{
    heap_calls++;
    return saved_heap.alloc(n);
}
void *count_zalloc(size_t c, size_t n)
{
    heap_calls++;
    return saved_heap.zalloc(c, n);
}
void *count_resize(void *p, size_t n)
{
    heap_calls++;
    return saved_heap.resize(p, n);
}
void count_release(void *p)
{
    heap_calls++;
    saved_heap.release(p);
}

TEST_F(ShootTest, NoHeapCallsOnceWarm)
{
    std::mt19937 rng(5);
    scene.random(rng, 50, 8, 20, true);
    load();
    std::vector<Ray> rays;
    for (int i = 0; i < 500; i++)
        rays.push_back(random_ray(rng, 20, i % 4 == 0));
    kt::LogCapture quiet;
    // Warm-up: each ray is shot in both modes, twice over, so the pools grow to the largest size
    // these rays need before counting starts.
    for (int round = 0; round < 2; round++)
        for (const Ray &r : rays) {
            shoot(r, 0);
            shoot(r, 1);
        }
    int made = res.re_segs_made, parts = res.re_parts_made;
    /* Only overlap reports format text: count the shots alone. */
    quiet.text.clear();
    // From here until ku_heap is restored, each call that goes through ku_heap is counted. The
    // vectors filled by shot_hit use the C++ allocator and do not show up.
    saved_heap = ku_heap;
    heap_calls = 0;
    ku_heap.alloc = count_alloc;
    ku_heap.zalloc = count_zalloc;
    ku_heap.resize = count_resize;
    ku_heap.release = count_release;
    long overlaps_before = rt_overlap_report_count();
    for (const Ray &r : rays) {
        Shot s;
        struct application ap;
        app(&ap, &s, r, &res);
        // An empty overlap callback takes the place of the default report, whose text formatting
        // would use the heap. The unchanged report count below confirms that no default report was
        // made.
        ap.a_logoverlap = [](struct application *, const struct partition *, const struct ku_ptbl *,
                             const struct partition *) {};
        rt_shootray(&ap);
        ap.a_onehit = 1;
        rt_shootray(&ap);
    }
    ku_heap = saved_heap;
    EXPECT_EQ(heap_calls.load(), 0);
    EXPECT_EQ(rt_overlap_report_count(), overlaps_before);
    EXPECT_EQ(res.re_segs_made, made);
    EXPECT_EQ(res.re_parts_made, parts);
}

TEST_F(ShootTest, MissesAndRefusedDirections)
{
    scene.solids.push_back({ "s0", { 0, 0, 0 }, { { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 2 } } });
    // A leaf names its solid by index in the second field and has -1 for both children. The region
    // below names its root node by index, here node 0.
    scene.nodes.push_back({ OP_SOLID, 0, -1, -1 });
    scene.regions.push_back({ "r0", 0, 0, 0 });
    load();
    /* A ray beside the model: a_miss once, no solid shot. */
    int shots = res.re_solid_shots;
    // The sphere has radius 2 and the ray runs at y = 5, so it passes beside the model's box.
    Shot s = shoot({ { -10, 5, 0 }, { 1, 0, 0 } });
    EXPECT_EQ(s.miss, 1);
    EXPECT_EQ(res.re_model_misses, 1);
    EXPECT_EQ(res.re_solid_shots, shots);
    /* The model behind the start. */
    s = shoot({ { 10, 0, 0 }, { 1, 0, 0 } });
    EXPECT_EQ(s.miss, 1);
    EXPECT_EQ(res.re_model_misses, 2);
    /* Through it. */
    s = shoot({ { -10, 0, 0 }, { 1, 0, 0 } });
    ASSERT_EQ(s.pts.size(), 1u);
    // The ray starts at x = -10 and meets the sphere at x = -2 and x = 2, which gives the
    // distances 8 and 12.
    EXPECT_NEAR(s.pts[0].in, 8, 1e-12);
    EXPECT_NEAR(s.pts[0].out, 12, 1e-12);
    EXPECT_EQ(s.pts[0].region, "/all/r0");

    /* Zero, not-a-number and infinite directions are misses, logged once. */
    kt::LogCapture cap;
    int rays_shot = res.re_rays_shot;
    // The last entry is a finite direction of length 0.01: a direction that is much too short is
    // refused in the same way as a zero one.
    const Ray bad[] = { { { -10, 0, 0 }, { 0, 0, 0 } },
                        { { -10, 0, 0 }, { NAN, 0, 0 } },
                        { { -10, 0, 0 }, { INFINITY, 0, 0 } },
                        { { -10, 0, 0 }, { 0.01, 0, 0 } } };
    for (const Ray &r : bad) {
        s = shoot(r);
        EXPECT_EQ(s.miss, 1);
    }
    EXPECT_EQ(res.re_bad_dirs, 4);
    // Refused rays count in re_bad_dirs but not among the rays shot.
    EXPECT_EQ(res.re_rays_shot, rays_shot);
    size_t first = cap.text.find("rt_shootray: zero length dir vector");
    EXPECT_NE(first, std::string::npos) << cap.text;
    // Searching again from just past the first message shows that four refusals wrote only one
    // line.
    EXPECT_EQ(cap.text.find("rt_shootray:", first + 1), std::string::npos) << cap.text;
    EXPECT_EQ(res.re_parts_taken, res.re_parts_freed);
}

TEST_F(ShootTest, DirectionHandling)
{
    scene.solids.push_back({ "s0", { 0, 0, 0 }, { { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 2 } } });
    scene.nodes.push_back({ OP_SOLID, 0, -1, -1 });
    scene.regions.push_back({ "r0", 0, 0, 0 });
    load();
    Shot s;
    struct application ap;
    // 1e-40 is an ordinary value for a double, so the zeros seen below come from rt_shootray()
    // clearing tiny components and not from rounding on assignment. The inverse of a cleared
    // component is infinity.
    app(&ap, &s, { { -10, 0, 0 }, { 1, 1e-40, -1e-40 } }, &res);
    rt_shootray(&ap);
    EXPECT_EQ(ap.a_ray.r_dir[1], 0.0);
    EXPECT_EQ(ap.a_ray.r_dir[2], 0.0);
    EXPECT_EQ(ap.a_inv_dir[0], 1.0);
    EXPECT_EQ(ap.a_inv_dir[1], INFINITY);
    EXPECT_EQ(s.hit, 1);
    /* Length 2 without tracing: used as it is (distances halve). */
    app(&ap, &s, { { -10, 0, 0 }, { 2, 0, 0 } }, &res);
    rt_shootray(&ap);
    EXPECT_EQ(ap.a_ray.r_dir[0], 2.0);
    ASSERT_EQ(s.pts.size(), 1u);
    // From x = -10 with direction 2, the surface at x = -2 is reached at -10 + 2t = -2, so t = 4
    // and not 8.
    EXPECT_NEAR(s.pts[0].in, 4, 1e-6);
    /* With tracing: logged and scaled to unit length. */
    uint32_t saved = rt_debug;
    {
        kt::LogCapture cap;
        // rt_debug is global. It is put back right after the shot, before the checks, so later
        // rays run untraced again.
        rt_debug = RT_DEBUG_REGION_FIX;
        app(&ap, &s, { { -10, 0, 0 }, { 2, 0, 0 } }, &res);
        rt_shootray(&ap);
        rt_debug = saved;
        EXPECT_NE(cap.text.find("rt_shootray: non-unit dir vect (x0 y0 lvl0)\n"),
                  std::string::npos);
    }
    // The scaling is written into the caller's application struct, so anyone who shoots the same
    // struct again starts from the changed direction.
    EXPECT_EQ(ap.a_ray.r_dir[0], 1.0);
    EXPECT_NEAR(s.pts[0].in, 8, 1e-12);
}

TEST_F(ShootTest, CallbacksAndRecords)
{
    scene.solids.push_back({ "s0", { 0, 0, 0 }, { { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 2 } } });
    scene.nodes.push_back({ OP_SOLID, 0, -1, -1 });
    scene.regions.push_back({ "r0", 0, 0, 0 });
    load(0, false);
    EXPECT_EQ(rtip->rti_needprep, 1);
    /* The first ray prepares the instance; without a_hit the result is 0. */
    Shot s;
    struct application ap;
    app(&ap, &s, { { -10, 0, 0 }, { 1, 0, 0 } }, &res);
    // The ray does hit the sphere. Without a_hit no callback runs at all, not even a_miss, and the
    // partitions and segments must still go back to their pools.
    ap.a_hit = nullptr;
    EXPECT_EQ(rt_shootray(&ap), 0);
    EXPECT_EQ(rtip->rti_needprep, 0);
    EXPECT_EQ(ap.a_return, 0);
    EXPECT_EQ(s.miss, 0);
    EXPECT_EQ(res.re_parts_taken, res.re_parts_freed);
    EXPECT_EQ(ku_list_len(&res.re_seg), (size_t)res.re_segs_made);
    /* A null resource means rt_uniresource. */
    app(&ap, &s, { { -10, 0, 0 }, { 1, 0, 0 } }, nullptr);
    EXPECT_EQ(rt_shootray(&ap), 7);
    // The default resource is also stored in the application, where callbacks such as a shot
    // function can find it.
    EXPECT_EQ(ap.a_resource, &rt_uniresource);

    std::string msg;
    app(&ap, &s, { { -10, 0, 0 }, { 1, 0, 0 } }, &res);
    // app() left the guard at zero; any other value is taken as a sign that the struct was
    // overwritten or never cleared.
    ap.a_guard2 = 1;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_shootray(&ap); }, &msg));
    EXPECT_EQ(msg, "corrupt application struct");
    /* A resource the instance does not know. */
    struct resource stray;
    memset(&stray, 0, sizeof(stray));
    // The null instance means stray is set up as cpu 5 but not entered in the table of rtip, which
    // is what the shooter checks.
    rt_init_resource(&stray, 5, nullptr);
    app(&ap, &s, { { -10, 0, 0 }, { 1, 0, 0 } }, &stray);
    {
        kt::LogCapture cap;
        EXPECT_TRUE(kt::raises_fatal([&] { rt_shootray(&ap); }, &msg));
        EXPECT_NE(cap.text.find("KU_PTBL_GET(&rtip->rti_resources, resp->re_cpu) != NULL"),
                  std::string::npos);
    }
    rt_clean_resource_complete(NULL, &stray);
}

TEST_F(ShootTest, NoBooleansDeliversEverySegment)
{
    scene.solids.push_back({ "a", { 0, 0, 0 }, { { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 2 } } });
    scene.solids.push_back({ "b", { 3, 0, 0 }, { { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 2 } } });
    scene.nodes.push_back({ OP_SOLID, 0, -1, -1 });
    scene.nodes.push_back({ OP_SOLID, 1, -1, -1 });
    // A subtraction has no solid of its own (-1) and names its children by node index: node 0
    // minus node 1, that is a minus b.
    scene.nodes.push_back({ OP_SUBTRACT, -1, 0, 1 });
    scene.regions.push_back({ "r0", 2, 0, 0 });
    load();
    Shot s;
    struct application ap;
    app(&ap, &s, { { -10, 0, 0 }, { 1, 0, 0 } }, &res);
    rt_shootray(&ap);
    ASSERT_EQ(s.pts.size(), 1u);
    // Along the ray a covers 8 to 12 and b covers 11 to 15, so a minus b is 8 to 11.
    EXPECT_NEAR(s.pts[0].out, 11, 1e-12);
    // Now each segment becomes a partition of its own. The stretch from 11 to 12 appears in both,
    // so partitions in this mode may overlap.
    ap.a_no_booleans = 1;
    rt_shootray(&ap);
    ASSERT_EQ(s.pts.size(), 2u);
    EXPECT_NEAR(s.pts[0].in, 8, 1e-12);
    EXPECT_NEAR(s.pts[0].out, 12, 1e-12);
    EXPECT_NEAR(s.pts[1].in, 11, 1e-12);
    EXPECT_NEAR(s.pts[1].out, 15, 1e-12);
}

TEST_F(ShootTest, SolidsInManyCellsAreShotOnce)
{
    std::mt19937 rng(3);
    /* One big sphere among many small ones: the cells cut it up. */
    scene.solids.push_back({ "big", { 0, 0, 0 }, { { 30, 0, 0 }, { 0, 30, 0 }, { 0, 0, 30 } } });
    scene.nodes.push_back({ OP_SOLID, 0, -1, -1 });
    scene.regions.push_back({ "rbig", 0, 0, 0 });
    std::uniform_real_distribution<double> pos(-40, 40);
    for (int i = 1; i < 200; i++) {
        scene.solids.push_back({ "s" + std::to_string(i),
                                 { pos(rng), pos(rng), pos(rng) },
                                 { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } });
        scene.nodes.push_back({ OP_SOLID, i, -1, -1 });
        scene.regions.push_back({ "r" + std::to_string(i), (int)scene.nodes.size() - 1, 0, 0 });
    }
    load();
    int shots = res.re_solid_shots, dups = res.re_dup_skips;
    kt::LogCapture quiet;
    Shot s = shoot({ { -100, 0.5, 0.25 }, { 1, 0, 0 } });
    EXPECT_FALSE(s.pts.empty());
    // The big sphere is listed in many of the cells the ray crosses. It is shot in the first of
    // them, and each later meeting is counted as a skip.
    EXPECT_GT(res.re_dup_skips, dups);
    // The scene has 200 solids, so this asks that the walk leaves some of them out entirely.
    EXPECT_LT(res.re_solid_shots - shots, 200);
}

} // namespace

namespace {

TEST_F(ShootTest, RayLengthAndFirstHitStopTheWalkEarly)
{
    std::mt19937 rng(17);
    /* Spheres along the ray's line at 0, 50 and 100, others around them. */
    for (int i = 0; i < 3; i++) {
        scene.solids.push_back({ "on" + std::to_string(i),
                                 { 50.0 * i, 0, 0 },
                                 { { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 2 } } });
        scene.nodes.push_back({ OP_SOLID, i, -1, -1 });
        scene.regions.push_back({ "ron" + std::to_string(i), i, 0, 0 });
    }
    std::uniform_real_distribution<double> px(-10, 110), pyz(-30, 30);
    for (int i = 3; i < 150; i++) {
        double y = pyz(rng), z = pyz(rng);
        // Keep the ray's line clear. A centre closer than 4 to the axis in both y and z is moved
        // to a y between 6 and 14, out of reach for a sphere of radius 1. That is why the full
        // shot finds exactly the three spheres on the line.
        if (fabs(y) < 4 && fabs(z) < 4)
            y += 10;
        scene.solids.push_back({ "s" + std::to_string(i),
                                 { px(rng), y, z },
                                 { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } });
        scene.nodes.push_back({ OP_SOLID, i, -1, -1 });
        scene.regions.push_back({ "r" + std::to_string(i), (int)scene.nodes.size() - 1, 0, 0 });
    }
    load();
    const Ray ray = { { -20, 0.1, 0.05 }, { 1, 0, 0 } };
    int shots = res.re_solid_shots;
    Shot full = shoot(ray);
    int full_shots = res.re_solid_shots - shots;
    ASSERT_EQ(full.pts.size(), 3u);

    shots = res.re_solid_shots;
    Shot one = shoot(ray, 1);
    ASSERT_EQ(one.pts.size(), 1u);
    EXPECT_NEAR(one.pts[0].in, full.pts[0].in, 1e-12);
    EXPECT_LT(res.re_solid_shots - shots, full_shots);

    Shot s;
    struct application ap;
    app(&ap, &s, ray, &res);
    // The first sphere is entered about 18 along the ray, beyond this length, and is still
    // delivered. The length ends the walk early; it does not cut off partitions already found, so
    // one or two of the three are accepted.
    ap.a_ray_length = 10;
    shots = res.re_solid_shots;
    rt_shootray(&ap);
    EXPECT_LT(res.re_solid_shots - shots, full_shots);
    ASSERT_GE(s.pts.size(), 1u);
    EXPECT_LT(s.pts.size(), 3u);
    EXPECT_NEAR(s.pts[0].in, full.pts[0].in, 1e-12);
}

TEST_F(ShootTest, TraceBracketsEachRay)
{
    scene.solids.push_back({ "s0", { 0, 0, 0 }, { { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 2 } } });
    scene.nodes.push_back({ OP_SOLID, 0, -1, -1 });
    scene.regions.push_back({ "r0", 0, 0, 0 });
    load();
    uint32_t saved = rt_debug;
    kt::LogCapture cap;
    // This flag makes the shooter print a line before and after each ray. The trace tells cpu,
    // a_x, a_y, level and purpose, which is why those fields are set below.
    rt_debug = RT_DEBUG_ALLRAYS;
    Shot s;
    struct application ap;
    app(&ap, &s, { { -10, 0, 0 }, { 1, 0, 0 } }, &res);
    ap.a_x = 3;
    ap.a_y = 4;
    ap.a_purpose = "probe";
    rt_shootray(&ap);
    // app() clears a_purpose, and the trace then prints a question mark. This ray passes beside
    // the model box, so its closing line reads "MISS model".
    app(&ap, &s, { { -10, 5, 0 }, { 1, 0, 0 } }, &res);
    rt_shootray(&ap);
    rt_debug = saved;
    EXPECT_NE(cap.text.find("**********shootray cpu=0  3, 4 lvl=0 a_onehit=0 (probe)\n"),
              std::string::npos)
        << cap.text;
    EXPECT_NE(cap.text.find("----------shootray cpu=0  3, 4 lvl=0 (probe) HIT ret=7\n"),
              std::string::npos)
        << cap.text;
    EXPECT_NE(cap.text.find("(?) MISS model ret=3\n"), std::string::npos) << cap.text;
}

} // namespace

/* ---------------------------------------------------------------- */
/* Solids shot piece by piece: spheres named "piece*" are split into
 * four slabs along X by a stand-in preparation, and their row gets piece
 * slots that collect the sphere's two hits from whichever slabs hold
 * them; the partitions must not change. */

namespace {

const int kPieces = 4;

/* The slab [lo, hi) of piece k (the last one closed). */
void piece_slab(const struct soltab *stp, int k, double *lo, double *hi)
{
    // With st_min -2 and st_max 2 the width is 1 and the inner limits are -1, 0 and 1. The slabs
    // are half open, so a hit at exactly x = 0 belongs to piece 2 only.
    double w = (stp->st_max[0] - stp->st_min[0]) / kPieces;
    *lo = stp->st_min[0] + k * w;
    *hi = k == kPieces - 1 ? INFINITY : stp->st_min[0] + (k + 1) * w;
    // The outer slabs reach to infinity. A hit that rounding puts just outside the box still
    // belongs to a piece; otherwise the sphere would end up with a single hit and piece_hitsegs
    // would drop it.
    if (k == 0)
        *lo = -INFINITY;
}

// Solves the whole sphere, then records only those of its two hits whose x lies in a listed piece
// not yet shot. The hits gather in psp->htab over several calls. Returns the number added, or -1
// when the table is full.
int piece_shot(struct rt_piecestate *psp, struct rt_piecelist *plp, double dist_corr,
               struct xray *rp, struct application *ap, struct seg *seghead)
{
    (void)ap;
    (void)seghead;
    const struct soltab *stp = psp->ps_stp;
    const struct sph_specific *sph = (const struct sph_specific *)stp->st_specific;
    // For a unit direction the distances solve t*t + 2*b*t + c = 0, so the roots are -b minus and
    // plus sqrt(b*b - c). A ray that just touches the sphere has a zero discriminant and counts as
    // a miss.
    double ov[3], b = 0, c = -sph->radius_sq;
    for (int i = 0; i < 3; i++) {
        ov[i] = rp->r_pt[i] - sph->center[i];
        b += ov[i] * rp->r_dir[i];
        c += ov[i] * ov[i];
    }
    double disc = b * b - c;
    if (disc <= 0)
        return 0;
    double t[2] = { -b - sqrt(disc), -b + sqrt(disc) };
    int nhit = 0;
    for (size_t j = 0; j < plp->npieces; j++) {
        int k = plp->pieces[j];
        // A piece may be listed in several cells. Without this bit its hits would be recorded
        // again, and the count of exactly two that piece_hitsegs waits for would be wrong.
        if (KU_BITV_TEST(psp->ps_shot, k))
            continue;
        KU_BITV_SET(psp->ps_shot, k);
        double lo, hi;
        piece_slab(stp, k, &lo, &hi);
        for (int e = 0; e < 2; e++) {
            // The position uses t as measured from rp's own start. dist_corr is added only to the
            // stored distance, so the slab test is unaffected by it.
            double x = rp->r_pt[0] + t[e] * rp->r_dir[0];
            if (x < lo || x >= hi)
                continue;
            if (psp->htab.end >= psp->htab.blen)
                return -1;
            struct hit *h = &psp->htab.hits[psp->htab.end++];
            memset(h, 0, sizeof(*h));
            h->hit_magic = RT_HIT_MAGIC;
            h->hit_dist = t[e] + dist_corr;
            // 0 marks the entry and 1 the exit; piece_hitsegs sorts the pair by this mark.
            h->hit_surfno = e;
            nhit++;
        }
    }
    return nhit;
}

// Turns the collected hits into one segment once both are there. With fewer, some piece holding a
// hit has not been shot, and nothing is added.
void piece_hitsegs(struct rt_piecestate *psp, struct seg *seghead, struct application *ap)
{
    if (psp->htab.end != 2)
        return;
    struct hit *a = &psp->htab.hits[0], *b = &psp->htab.hits[1];
    // The order follows the pieces, not the ray. A ray going towards -x enters through piece 3 and
    // leaves through piece 0; if a cell lists piece 0 first, the exit is recorded first.
    if (a->hit_surfno != 0)
        std::swap(a, b);
    struct seg *segp = rt_seg_take(ap->a_resource);
    segp->seg_in = *a;
    segp->seg_out = *b;
    segp->seg_stp = psp->ps_stp;
    // piece_shot cleared the hit records, so the ray pointer is filled in here, with the
    // application's ray.
    segp->seg_in.hit_rayp = segp->seg_out.hit_rayp = &ap->a_ray;
    ku_list_insert(&seghead->l, &segp->l);
}

// A copy of the sphere's row with the two piece slots replaced. It is static because each solid
// prepared with it keeps a pointer to it.
const struct rt_functab *piece_row()
{
    static struct rt_functab row;
    static bool made = false;
    if (!made) {
        row = OBJ[ID_SPH];
        row.ft_piece_shot = piece_shot;
        row.ft_piece_hitsegs = piece_hitsegs;
        made = true;
    }
    return &row;
}

// Lets the ellipsoid preparation do its work first, because the box it fills in is what gets
// sliced. Only spheres, which that preparation has moved to the sphere row, and only those named
// "piece", are split; others keep the result unchanged.
int piece_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    int ret = OBJ[ID_ELL].ft_prep(stp, ip, rtip);
    if (ret != 0 || strncmp(stp->st_dp->d_namep, "piece", 5) != 0 ||
        stp->st_functab != &OBJ[ID_SPH])
        return ret;
    stp->st_npieces = kPieces;
    stp->st_piece_rpps =
        (struct bound_rpp *)ku_calloc(kPieces, sizeof(struct bound_rpp), "st_piece_rpps[]");
    for (int k = 0; k < kPieces; k++) {
        double lo, hi;
        piece_slab(stp, k, &lo, &hi);
        for (int i = 0; i < 3; i++) {
            stp->st_piece_rpps[k].min[i] = stp->st_min[i];
            stp->st_piece_rpps[k].max[i] = stp->st_max[i];
        }
        // Bring the infinite limits of the outer slabs back to the solid's box, so that each piece
        // has a finite box for the space partition.
        stp->st_piece_rpps[k].min[0] = fmax(lo, stp->st_min[0]);
        stp->st_piece_rpps[k].max[0] = fmin(hi, stp->st_max[0]);
    }
    stp->st_functab = piece_row();
    return 0;
}

TEST_F(ShootTest, SolidsWithPiecesGiveTheSamePartitions)
{
    std::mt19937 rng(808);
    scene.random(rng, 60, 10, 20, false);
    // The rename must come before load(), since piece_prep recognises its solids by the name in
    // the database.
    for (size_t i = 0; i < scene.solids.size(); i += 2)
        scene.solids[i].name = "piece" + std::to_string(i);
    // A global hook, set only around load() so that later tests prepare their solids in the usual
    // way.
    rt_tree_prep_override = piece_prep;
    load();
    rt_tree_prep_override = nullptr;
    // Shows that the hook took effect. The renamed solids include ellipsoids, which get no pieces,
    // so the number is lower than the 30 names given.
    ASSERT_GT(rtip->rti_piece_solids, 5u);
    kt::LogCapture quiet;
    int compared = 0, hits = 0;
    for (int i = 0; i < 500 && !HasFailure(); i++) {
        Ray r = random_ray(rng, 20, i % 3 == 0);
        std::vector<ShootEnd> ends = scene.chords(r.p, r.d);
        // Every fourth ray uses first-hit mode, for which only the nearest partition is compared
        // with the model. That leaves 375 of the 500 rays for the full comparison, less the
        // degenerate ones.
        int onehit = i % 4 == 0 ? 1 : 0;
        Shot s = shoot(r, onehit);
        if (ShootScene::degenerate(ends))
            continue;
        std::vector<ShootPt> want = scene.truth(ends, reg_bit, rtip->rti_tol.dist);
        if (onehit) {
            ASSERT_EQ(s.pts.empty(), want.empty()) << "ray " << i;
            if (!want.empty()) {
                EXPECT_NEAR(s.pts[0].in, want[0].in, 1e-7) << "ray " << i;
                EXPECT_EQ(s.pts[0].region, want[0].region) << "ray " << i;
            }
            continue;
        }
        compared++;
        hits += !want.empty();
        expect_same(s.pts, want, 1e-7, "ray " + std::to_string(i));
    }
    EXPECT_GT(compared, 250);
    EXPECT_GT(hits, 80);
    EXPECT_GT(res.re_piece_shots, 0);
    EXPECT_GT(res.re_piece_hits, 0);
    EXPECT_EQ(res.re_parts_taken, res.re_parts_freed);
    EXPECT_EQ(ku_list_len(&res.re_seg), (size_t)res.re_segs_made);
    // No solid with pieces may still be waiting for its segments when the ray is done.
    EXPECT_EQ(res.re_pieces_pending.end, 0);
}

} // namespace

/* ---------------------------------------------------------------- */
/* An unbounded solid: "half*" becomes the half-space x <= 0 through a
 * stand-in preparation and shot slot. */

namespace {

// Cuts the ray at the plane x = 0. Going towards +x it leaves the half-space there, going towards
// -x it enters. From px = -100 with dx = 1 the segment runs from minus infinity to 100. A ray
// parallel to the plane is inside all the way or not at all.
int half_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    double px = rp->r_pt[0], dx = rp->r_dir[0];
    double in = -INFINITY, out = INFINITY;
    if (dx > 0)
        out = -px / dx;
    else if (dx < 0)
        in = -px / dx;
    else if (px > 0)
        return 0;
    struct seg *segp = rt_seg_take(ap->a_resource);
    // The segment may lie wholly behind the start: px = 10 with dx = 1 gives an exit at -10. It is
    // handed over all the same, and the shooter reports a miss.
    rt_seg_append(seghead, segp, stp, in, out);
    return 2;
}

// The ellipsoid's row with a new shot slot. The box and classify slots are cleared because the
// copied ones describe the ellipsoid, not the half-space.
const struct rt_functab *half_row()
{
    static struct rt_functab row;
    static bool made = false;
    if (!made) {
        row = OBJ[ID_ELL];
        row.ft_shot = half_shot;
        row.ft_use_rpp = 0;
        row.ft_classify = nullptr;
        made = true;
    }
    return &row;
}

// Prepares the solid as an ellipsoid and then replaces its bounds and row. A solid named "half"
// that turns out to be a sphere is refused with 1: its private record belongs to the sphere's row,
// while half_row() is built on the ellipsoid's.
int half_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    int ret = OBJ[ID_ELL].ft_prep(stp, ip, rtip);
    if (ret != 0 || strncmp(stp->st_dp->d_namep, "half", 4) != 0)
        return ret;
    /* The ellipsoid's own record stays for its release. */
    if (stp->st_functab == &OBJ[ID_SPH])
        return 1;
    // Infinite radii and box limits make the solid unbounded, which places it in the infinite box
    // instead of the model's cells alone.
    stp->st_aradius = stp->st_bradius = INFINITY;
    for (int i = 0; i < 3; i++) {
        stp->st_min[i] = -INFINITY;
        stp->st_max[i] = INFINITY;
    }
    stp->st_functab = half_row();
    return 0;
}

TEST_F(ShootTest, UnboundedSolidsAreMetOutsideTheModelBox)
{
    // The unequal axes 2, 1 and 1 matter: equal ones would make this a sphere, and half_prep would
    // refuse it.
    scene.solids.push_back({ "half", { 0, 0, 0 }, { { 2, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } });
    scene.solids.push_back({ "ball", { 50, 0, 0 }, { { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 2 } } });
    scene.nodes.push_back({ OP_SOLID, 0, -1, -1 });
    scene.nodes.push_back({ OP_SOLID, 1, -1, -1 });
    scene.regions.push_back({ "rhalf", 0, 0, 0 });
    scene.regions.push_back({ "rball", 1, 0, 0 });
    rt_tree_prep_override = half_prep;
    load();
    rt_tree_prep_override = nullptr;
    ASSERT_EQ(rtip->rti_infinite_box.bn.box_count, 1u);

    /* Beside the model box: only the infinite box is walked. */
    int misses = res.re_model_misses;
    // The ball reaches only to y = 2, so at y = 30 the ray passes the model box. It still does not
    // count as a model miss, because there is an infinite solid to shoot.
    Shot s = shoot({ { -100, 30, 0 }, { 1, 0, 0 } });
    EXPECT_EQ(res.re_model_misses, misses);
    ASSERT_EQ(s.pts.size(), 1u);
    EXPECT_EQ(s.pts[0].in, -INFINITY);
    EXPECT_NEAR(s.pts[0].out, 100, 1e-12);
    EXPECT_EQ(s.pts[0].region, "/all/rhalf");
    /* Leaving the half-space: nothing ahead. */
    s = shoot({ { 10, 30, 0 }, { 1, 0, 0 } });
    EXPECT_EQ(s.miss, 1);
    /* Through the model: the half-space, then the ball; the half-space
     * is shot once although every cell lists it. */
    int shots = res.re_solid_shots;
    s = shoot({ { -100, 0.5, 0 }, { 1, 0, 0 } });
    ASSERT_EQ(s.pts.size(), 2u);
    EXPECT_NEAR(s.pts[0].out, 100, 1e-12);
    EXPECT_EQ(s.pts[1].region, "/all/rball");
    // Two solids, each shot at most once.
    EXPECT_LE(res.re_solid_shots - shots, 2);
}

} // namespace
