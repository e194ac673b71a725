/*
 * rt_shoot_reuse_test.cpp: one resource shooting ray after ray keeps no
 * trace of the rays before.  A scene of many overlapping regions is shot
 * with seeded rays (first hit and every hit, some from inside, some
 * shot again from within a_hit on the same resource), and every answer,
 * overlap claimants included, must equal the one a fresh resource gives;
 * once warm, the reused resource allocates nothing.
 */
#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/malloc.h"
#include "rt_shoot_scene.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"

namespace {

struct Ray {
    double p[3], d[3];
};

/* What a ray delivered: its partitions and each one's claimants. */
struct Answer {
    // Stays false on a miss, since reuse_miss writes nothing to the outer answer.
    bool hit = false;
    std::vector<ShootPt> pts;
    // Runs parallel to pts: entry k holds the sorted region names of pts[k], and is empty where
    // the partition carries no overlap list.
    std::vector<std::vector<std::string>> claimants;
};

// Reaches the callbacks through a_user_ptr. It lives on the stack of whoever calls rt_shootray, so
// it is valid only during that call. When nested is set, nested_out must be set too, because the
// inner shot writes its answer there.
struct HitCtx {
    Answer *out;
    const Ray *nested; /* shot from within a_hit when set */
    Answer *nested_out;
};

// Declared ahead because reuse_hit and shoot_into refer to each other. The default arguments stand
// here only, as C++ does not let the definition repeat them.
void shoot_into(struct rt_i *rtip, struct resource *resp, const Ray &r, int onehit, Answer *out,
                const Ray *nested = nullptr, Answer *nested_out = nullptr);

// The inner shoot_into call passes no nested ray of its own, so the recursion ends after one
// level.
int reuse_hit(struct application *ap, struct partition *hp, struct seg *)
{
    HitCtx *c = (HitCtx *)ap->a_user_ptr;
    /* The nested ray runs first, so the outer partitions must survive it. */
    if (c->nested)
        shoot_into(ap->a_rt_i, ap->a_resource, *c->nested, 0, c->nested_out);
    c->out->hit = true;
    c->out->pts = shoot_pts(hp);
    // The partition list is circular with hp as its head, and shoot_pts walks it in the same
    // order, which keeps claimants[k] in step with pts[k].
    for (const struct partition *pp = hp->pt_forw; pp != hp; pp = pp->pt_forw) {
        std::vector<std::string> names;
        // The list ends with a null pointer and may itself be null; both cases are covered by the
        // loop condition.
        for (struct region **rp = pp->pt_overlap_reg; rp && *rp; rp++)
            names.push_back((*rp)->reg_name);
        // Sorting makes the comparison depend on which regions claim the partition, not on the
        // order they were recorded in.
        std::sort(names.begin(), names.end());
        c->out->claimants.push_back(names);
    }
    return 1;
}

/* Overlaps are the point here, not their report (which formats text). */
void reuse_quiet_overlap(struct application *, const struct partition *, const struct ku_ptbl *,
                         const struct partition *)
{
}

// The nested ray is shot on a miss as well, so got_nested is filled whichever way the outer ray
// goes.
int reuse_miss(struct application *ap)
{
    HitCtx *c = (HitCtx *)ap->a_user_ptr;
    if (c->nested)
        shoot_into(ap->a_rt_i, ap->a_resource, *c->nested, 0, c->nested_out);
    return 0;
}

void shoot_into(struct rt_i *rtip, struct resource *resp, const Ray &r, int onehit, Answer *out,
                const Ray *nested, Answer *nested_out)
{
    HitCtx c = { out, nested, nested_out };
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_rt_i = rtip;
    ap.a_resource = resp;
    ap.a_hit = reuse_hit;
    ap.a_miss = reuse_miss;
    ap.a_logoverlap = reuse_quiet_overlap;
    ap.a_user_ptr = &c;
    ap.a_onehit = onehit;
    for (int k = 0; k < 3; k++) {
        ap.a_ray.r_pt[k] = r.p[k];
        ap.a_ray.r_dir[k] = r.d[k];
    }
    rt_shootray(&ap);
}

/* Exact equality: the same arithmetic on the same inputs. */
void expect_same(const Answer &got, const Answer &want, const std::string &what)
{
    // A failed ASSERT leaves only this function; the test loop stops through HasFailure(). The
    // size check must come first, because the loop below indexes both answers by the same k.
    ASSERT_EQ(got.hit, want.hit) << what;
    ASSERT_EQ(got.pts.size(), want.pts.size()) << what;
    for (size_t k = 0; k < got.pts.size(); k++) {
        EXPECT_EQ(got.pts[k].in, want.pts[k].in) << what << " pt " << k;
        EXPECT_EQ(got.pts[k].out, want.pts[k].out) << what << " pt " << k;
        EXPECT_EQ(got.pts[k].region, want.pts[k].region) << what << " pt " << k;
        EXPECT_EQ(got.pts[k].insol, want.pts[k].insol) << what << " pt " << k;
        EXPECT_EQ(got.pts[k].outsol, want.pts[k].outsol) << what << " pt " << k;
        EXPECT_EQ(got.claimants[k], want.claimants[k]) << what << " pt " << k;
    }
}

/* Counts blocks taken from the heap while installed. */
struct HeapCounter {
    // The heap hooks are plain functions with no context argument, so the count and the real table
    // have to be static. Only one counter may be installed at a time: a second would take the
    // counting hooks as real, and they would then call themselves without end.
    static int taken;
    struct ku_heap_ops saved;
    static struct ku_heap_ops real;
    static void *alloc(size_t n)
    {
        taken++;
        return real.alloc(n);
    }
    static void *zalloc(size_t c, size_t n)
    {
        taken++;
        return real.zalloc(c, n);
    }
    static void *resize(void *b, size_t n)
    {
        taken++;
        return real.resize(b, n);
    }
    HeapCounter()
    {
        // The table must be copied before the hooks replace its entries. The free entry is left
        // alone, so giving blocks back is not counted.
        saved = real = ku_heap;
        taken = 0;
        ku_heap.alloc = alloc;
        ku_heap.zalloc = zalloc;
        ku_heap.resize = resize;
    }
    ~HeapCounter()
    {
        ku_heap = saved;
    }
};
int HeapCounter::taken = 0;
struct ku_heap_ops HeapCounter::real;

class ShootReuseTest : public WalkDbTest {
  protected:
    struct rt_i *rtip = nullptr;
    struct resource res, fresh;
    ShootScene scene;

    void SetUp() override
    {
        WalkDbTest::SetUp();
        // A zero re_magic tells TearDown that a resource was never initialised, as when load stops
        // early.
        memset(&res, 0, sizeof(res));
        memset(&fresh, 0, sizeof(fresh));
    }
    void TearDown() override
    {
        // The resources are cleaned with a null rt_i because rtip is already freed by then. The
        // base fixture goes last, since rtip was built from its database.
        if (rtip)
            rt_free_rti(rtip);
        if (res.re_magic)
            rt_clean_resource_complete(NULL, &res);
        if (fresh.re_magic)
            rt_clean_resource_complete(NULL, &fresh);
        WalkDbTest::TearDown();
    }
    void load(int nsol, int nreg)
    {
        std::mt19937 rng(9191);
        scene.random(rng, nsol, nreg, 40, false);
        scene.write(wdbp);
        rtip = rt_new_rti(dbip);
        ASSERT_NE(rtip, nullptr);
        // Set ahead of the load and prep, for the claimant lists that reuse_hit reads from
        // pt_overlap_reg.
        rtip->rti_save_overlaps = 1;
        ASSERT_EQ(rt_gettree(rtip, "all"), 0);
        rt_prep(rtip);
        rt_init_resource(&res, 0, rtip);
        rt_init_resource(&fresh, 1, rtip);
    }
    /* The answer of a resource that has shot nothing before. */
    Answer fresh_answer(const Ray &r, int onehit)
    {
        Answer a;
        shoot_into(rtip, &fresh, r, onehit, &a);
        // Emptied after each shot so that the next call starts clean. The answer survives this
        // because it holds its own strings and numbers, not pointers into the partitions.
        rt_clean_resource(NULL, &fresh);
        return a;
    }
    // Aims at a point in the scene's cube of half-width 40. An outside start lies on a sphere of
    // radius 150, beyond every solid: the cube's corners are about 69.3 from the centre and no
    // solid reaches more than 13.4 past its own centre. An inside start is drawn from a cube of
    // half-width 30 and may or may not fall within a solid.
    static Ray random_ray(std::mt19937 &rng, bool inside)
    {
        std::uniform_real_distribution<double> u(-1, 1);
        Ray r;
        double l = 0, dl = 0, target[3], dir[3];
        for (int k = 0; k < 3; k++) {
            target[k] = u(rng) * 40;
            dir[k] = u(rng);
            dl += dir[k] * dir[k];
        }
        dl = sqrt(dl);
        // With dir (0, 0, 0.5) and target (35, 0, 30), the start is (0, 0, 150), the difference
        // (35, 0, -120) has length 125, and the unit direction becomes (0.28, 0, -0.96).
        for (int k = 0; k < 3; k++) {
            r.p[k] = inside ? u(rng) * 30 : dir[k] / dl * 150;
            r.d[k] = target[k] - r.p[k];
            l += r.d[k] * r.d[k];
        }
        l = sqrt(l);
        for (int k = 0; k < 3; k++)
            r.d[k] /= l;
        return r;
    }
};

TEST_F(ShootReuseTest, ConsecutiveRaysOnOneResourceMatchFreshResources)
{
    kt::LogCapture quiet;
    load(600, 250);
    std::mt19937 rng(31337);
    int hits = 0, overlapped = 0, nested = 0;
    // The periods 3, 5 and 7 of first-hit, inside and nested rays share no factor, so every
    // combination turns up within 105 rays.
    for (int i = 0; i < 600 && !HasFailure(); i++) {
        int onehit = i % 3 == 1;
        Ray r = random_ray(rng, i % 5 == 0);
        std::string what = "ray " + std::to_string(i) + (onehit ? " first hit" : " every hit");
        Answer got, got_nested;
        // Drawn even when it is not shot, so the sequence of outer rays does not depend on which
        // ones nest.
        Ray inner = random_ray(rng, false);
        bool nest = i % 7 == 3;
        shoot_into(rtip, &res, r, onehit, &got, nest ? &inner : nullptr, &got_nested);
        // The reference is shot without a nested ray, so this also checks that the inner shot left
        // the outer answer unchanged.
        expect_same(got, fresh_answer(r, onehit), what);
        if (nest) {
            expect_same(got_nested, fresh_answer(inner, 0), what + " nested");
            nested++;
        }
        hits += got.hit;
        for (const auto &c : got.claimants)
            overlapped += c.size() > 1;
    }
    // These floors keep the test from passing on rays that hit nothing or meet no overlaps. The
    // nested count is 86 when all 600 rays run.
    EXPECT_GT(hits, 300);
    EXPECT_GT(overlapped, 100);
    EXPECT_GT(nested, 50);
}

TEST_F(ShootReuseTest, AWarmResourceAllocatesNothingPerRay)
{
    kt::LogCapture quiet;
    load(300, 120);
    std::vector<Ray> rays;
    std::mt19937 rng(2718);
    for (int i = 0; i < 300; i++)
        rays.push_back(random_ray(rng, i % 4 == 0));
    // The warm-up shoots the same rays in the same modes as the counted pass, so the resource has
    // already met each ray's demand.
    std::vector<Answer> warm(rays.size());
    for (size_t i = 0; i < rays.size(); i++)
        shoot_into(rtip, &res, rays[i], (int)(i % 2), &warm[i]);
    int overlapped = 0;
    for (const Answer &a : warm)
        for (const auto &c : a.claimants)
            overlapped += c.size() > 1;
    ASSERT_GT(overlapped, 50);
    /* The answers' own vectors are made before counting starts. */
    std::vector<Answer> again(rays.size());
    for (size_t i = 0; i < rays.size(); i++) {
        again[i].pts.reserve(warm[i].pts.size() + 1);
        again[i].claimants.reserve(warm[i].claimants.size() + 1);
    }
    int taken;
    {
        // The enclosing block limits the counter's life: the real heap table is back before the
        // expectations below run.
        HeapCounter count;
        for (size_t i = 0; i < rays.size(); i++) {
            HitCtx c = { &again[i], nullptr, nullptr };
            struct application ap;
            memset(&ap, 0, sizeof(ap));
            ap.a_rt_i = rtip;
            ap.a_resource = &res;
            // Keeps only the flag, since gathering partitions and names would add the test's own
            // work to the counted stretch.
            ap.a_hit = [](struct application *a, struct partition *, struct seg *) {
                ((HitCtx *)a->a_user_ptr)->out->hit = true;
                return 1;
            };
            ap.a_miss = [](struct application *) { return 0; };
            ap.a_logoverlap = reuse_quiet_overlap;
            ap.a_user_ptr = &c;
            // Must follow the same odd and even pattern as the warm-up; a ray switched to the
            // other mode could need storage not yet grown.
            ap.a_onehit = (int)(i % 2);
            for (int k = 0; k < 3; k++) {
                ap.a_ray.r_pt[k] = rays[i].p[k];
                ap.a_ray.r_dir[k] = rays[i].d[k];
            }
            rt_shootray(&ap);
        }
        taken = HeapCounter::taken;
    }
    EXPECT_EQ(taken, 0);
    // Confirms that the counted pass really traced the rays, with the same hits and misses as the
    // warm-up.
    for (size_t i = 0; i < rays.size(); i++)
        EXPECT_EQ(again[i].hit, warm[i].hit) << "ray " << i;
}

} // namespace
