/*
 * rt_shoot_unprepared_test.cpp: fifteen threads start shooting at once
 * into an instance nobody has prepared.  The first ray prepares it, the
 * others wait for it and then see the finished instance: every partition
 * equals the one a serially prepared twin gives, the instance is prepared
 * once (no "invoked a second time" warning from the shooters' own
 * preparation), and a thread-sanitizer build reports no race on the way.
 */
#include <string.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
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

struct Shot {
    int calls = 0;
    std::vector<ShootPt> pts;
};

int shot_hit(struct application *ap, struct partition *PartHeadp, struct seg *)
{
    Shot *s = (Shot *)ap->a_user_ptr;
    s->calls++;
    s->pts = shoot_pts(PartHeadp);
    return 1;
}

int shot_miss(struct application *ap)
{
    ((Shot *)ap->a_user_ptr)->calls++;
    return 0;
}

Shot shoot(struct rt_i *rtip, struct resource *resp, const Ray &r)
{
    Shot s;
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_rt_i = rtip;
    ap.a_resource = resp;
    ap.a_hit = shot_hit;
    ap.a_miss = shot_miss;
    ap.a_user_ptr = &s;
    for (int k = 0; k < 3; k++) {
        ap.a_ray.r_pt[k] = r.p[k];
        ap.a_ray.r_dir[k] = r.d[k];
    }
    rt_shootray(&ap);
    return s;
}

Ray random_ray(std::mt19937 &rng)
{
    std::uniform_real_distribution<double> u(-1, 1);
    Ray r;
    double len = 0;
    for (int k = 0; k < 3; k++) {
        r.p[k] = 40 * u(rng);
        r.d[k] = u(rng);
        len += r.d[k] * r.d[k];
    }
    len = sqrt(len);
    if (len < 1e-3) {
        r.d[0] = 1;
        len = 1;
    }
    for (int k = 0; k < 3; k++) {
        r.p[k] -= 50 * r.d[k] / len; /* start outside, aim through */
        r.d[k] /= len;
    }
    return r;
}

class ShootUnprepared : public WalkDbTest {};

TEST_F(ShootUnprepared, FifteenThreadsPrepareOnceAndSeeTheFinishedInstance)
{
    std::mt19937 rng(915);
    ShootScene scene;
    scene.random(rng, 60, 12, 30, true);
    scene.write(wdbp);
    std::vector<Ray> rays;
    for (int i = 0; i < 1500; i++)
        rays.push_back(random_ray(rng));

    /* The serially prepared twin gives the expected partitions (the
     * scene's overlaps are reported: kept out of the output). */
    kt::LogCapture quiet;
    struct rt_i *twin = rt_new_rti(dbip);
    ASSERT_NE(twin, nullptr);
    twin->rti_use_air = 1;
    ASSERT_EQ(rt_gettree(twin, "all"), 0);
    rt_prep(twin);
    struct resource tres;
    memset(&tres, 0, sizeof(tres));
    rt_init_resource(&tres, 0, twin);
    std::vector<std::vector<ShootPt>> want(rays.size());
    int hits = 0;
    for (size_t i = 0; i < rays.size(); i++) {
        want[i] = shoot(twin, &tres, rays[i]).pts;
        hits += !want[i].empty();
    }
    EXPECT_GT(hits, 100);

    struct rt_i *rtip = rt_new_rti(dbip);
    ASSERT_NE(rtip, nullptr);
    rtip->rti_use_air = 1;
    ASSERT_EQ(rt_gettree(rtip, "all"), 0);
    ASSERT_EQ(rtip->rti_needprep, 1);
    const int nthreads = 15;
    std::vector<struct resource> res(nthreads);
    for (int t = 0; t < nthreads; t++) {
        memset(&res[t], 0, sizeof(res[t]));
        rt_init_resource(&res[t], t + 1, rtip);
    }
    std::vector<std::vector<ShootPt>> got(rays.size());
    std::atomic<int> ready(0), bad(0);
    std::atomic<size_t> next(0);
    kt::LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < nthreads; t++) {
        threads.emplace_back([&, t] {
            /* All start together, so that many find the instance unprepared. */
            ready++;
            while (ready.load() < nthreads)
                std::this_thread::yield();
            for (;;) {
                size_t i = next.fetch_add(1);
                if (i >= rays.size())
                    break;
                Shot s = shoot(rtip, &res[t], rays[i]);
                if (s.calls != 1)
                    bad++;
                got[i] = s.pts;
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(rtip->rti_needprep, 0);
    EXPECT_EQ(log.text.find("invoked a second time"), std::string::npos) << log.text;
    for (size_t i = 0; i < rays.size(); i++) {
        ASSERT_EQ(got[i].size(), want[i].size()) << "ray " << i;
        for (size_t k = 0; k < got[i].size(); k++) {
            EXPECT_EQ(got[i][k].in, want[i][k].in) << "ray " << i;
            EXPECT_EQ(got[i][k].out, want[i][k].out) << "ray " << i;
            EXPECT_EQ(got[i][k].region, want[i][k].region) << "ray " << i;
        }
    }
    /* A second explicit preparation is still the caller's mistake. */
    {
        kt::LogCapture again;
        rt_prep(rtip);
        EXPECT_NE(again.text.find("invoked a second time, ignored"), std::string::npos);
    }
    rt_free_rti(rtip);
    for (int t = 0; t < nthreads; t++)
        rt_clean_resource_complete(NULL, &res[t]);
    rt_free_rti(twin);
    rt_clean_resource_complete(NULL, &tres);
}

} // namespace
