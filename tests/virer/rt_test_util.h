/*
 * rt_test_util.h: ray-trace instance tests: an in-memory database of
 * ellipsoids and combinations, an instance on it, and a stand-in
 * preparation of ellipsoids that the loader uses in place of the row's
 * own (which the ellipsoid row does not have yet).
 *
 * The stand-in reads the object name: "bad*" fails, "grip*" prepares to
 * a zero radius (never hit), "half*" is unbounded, "slow*" takes 20 ms
 * first (so that parallel leaves meet it still being prepared), "piece*"
 * is split into 4 pieces along X.  Every call is counted per name.
 */
#ifndef RT_TEST_UTIL_H
#define RT_TEST_UTIL_H

#include <math.h>
#include <string.h>
#include <time.h>

#include <map>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "ku/sem.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "virer/rt_tree_internal.h"
#include "virer_test_util.h"
#include "walk_test_util.h"

struct rt_test_prep_counts {
    std::mutex lock;
    std::map<std::string, int> calls;
    int total = 0;
    void reset()
    {
        std::lock_guard<std::mutex> g(lock);
        calls.clear();
        total = 0;
    }
    int of(const std::string &name)
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = calls.find(name);
        return it == calls.end() ? 0 : it->second;
    }
};

inline rt_test_prep_counts &rt_test_counts()
{
    static rt_test_prep_counts c;
    return c;
}

static inline bool rt_test_prefix(const char *name, const char *p)
{
    return strncmp(name, p, strlen(p)) == 0;
}

/* Box, centre and radius of an ellipsoid as a preparation would set them. */
inline int rt_test_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    (void)rtip;
    const char *name = stp->st_dp->d_namep;
    {
        rt_test_prep_counts &c = rt_test_counts();
        std::lock_guard<std::mutex> g(c.lock);
        c.calls[name]++;
        c.total++;
    }
    if (rt_test_prefix(name, "slow")) {
        struct timespec ts = { 0, 20 * 1000 * 1000 };
        nanosleep(&ts, NULL);
    }
    if (strstr(name, "bad"))
        return -1;
    const struct rt_ell_internal *e = (const struct rt_ell_internal *)ip->idb_ptr;
    if (e->magic != RT_ELL_INTERNAL_MAGIC)
        return -1;
    KN_VMOVE(stp->st_center, e->v);
    double r = 0;
    for (int i = 0; i < 3; i++) {
        double h = sqrt(e->a[i] * e->a[i] + e->b[i] * e->b[i] + e->c[i] * e->c[i]);
        stp->st_min[i] = e->v[i] - h;
        stp->st_max[i] = e->v[i] + h;
    }
    r = fmax(KN_MAGNITUDE(e->a), fmax(KN_MAGNITUDE(e->b), KN_MAGNITUDE(e->c)));
    stp->st_aradius = stp->st_bradius = r;
    if (rt_test_prefix(name, "grip"))
        stp->st_aradius = 0;
    if (rt_test_prefix(name, "piece")) {
        stp->st_npieces = 4;
        stp->st_piece_rpps =
            (struct bound_rpp *)ku_calloc(4, sizeof(struct bound_rpp), "st_piece_rpps[]");
        double w = (stp->st_max[0] - stp->st_min[0]) / 4;
        for (int k = 0; k < 4; k++) {
            KN_VMOVE(stp->st_piece_rpps[k].min, stp->st_min);
            KN_VMOVE(stp->st_piece_rpps[k].max, stp->st_max);
            stp->st_piece_rpps[k].min[0] = stp->st_min[0] + k * w;
            stp->st_piece_rpps[k].max[0] = stp->st_min[0] + (k + 1) * w;
        }
    }
    if (rt_test_prefix(name, "half")) {
        stp->st_aradius = stp->st_bradius = INFINITY;
        KN_VSETALL(stp->st_min, -INFINITY);
        KN_VSETALL(stp->st_max, INFINITY);
    }
    return 0;
}

/* The solids in the instance's chains. */
static inline int rt_test_nchained(const struct rt_i *rtip)
{
    int n = 0;
    for (int i = 0; i < RT_NHASH; i++)
        n += (int)ku_list_len(&rtip->rti_solidheads[i]);
    return n;
}

static inline struct soltab *rt_test_find_solid(const struct rt_i *rtip, const char *name,
                                                int nth = 0)
{
    for (int i = 0; i < RT_NHASH; i++) {
        struct soltab *stp;
        KU_LIST_FOR(stp, struct soltab, &rtip->rti_solidheads[i])
        if (strcmp(stp->st_dp->d_namep, name) == 0 && nth-- == 0)
            return stp;
    }
    return nullptr;
}

static inline struct region *rt_test_find_region(const struct rt_i *rtip, const char *path)
{
    struct region *regp;
    KU_LIST_FOR(regp, struct region, &rtip->HeadRegion)
    if (strcmp(regp->reg_name, path) == 0)
        return regp;
    return nullptr;
}

/* Database fixture with the stand-in preparation installed. */
class RtTest : public WalkDbTest {
  protected:
    struct rt_i *rtip = nullptr;
    void SetUp() override
    {
        WalkDbTest::SetUp();
        rt_tree_prep_override = rt_test_prep;
        rt_test_counts().reset();
    }
    void TearDown() override
    {
        if (rtip)
            rt_free_rti(rtip);
        rtip = nullptr;
        rt_tree_prep_override = nullptr;
        WalkDbTest::TearDown();
    }
    struct rt_i *instance()
    {
        if (!rtip)
            rtip = rt_new_rti(dbip);
        return rtip;
    }
    wt_comb_opts region(int id = 0, int air = 0)
    {
        wt_comb_opts o;
        o.region = 1;
        o.region_id = id;
        o.aircode = air;
        return o;
    }
};

#endif /* RT_TEST_UTIL_H */
