/*
 * walk_test_util.h: building small databases of spheres and combinations
 * through a write handle, for the tree-walk, animation and handle tests.
 */
#ifndef WALK_TEST_UTIL_H
#define WALK_TEST_UTIL_H

#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/primitives/ell.h"
#include "virer/tree.h"
#include "virer/wdb.h"

/* A sphere of radius r at (x, y, z) stored under name; 0 or negative. */
static inline int wt_sphere(struct rt_wdb *wdbp, const char *name, double x, double y = 0,
                            double z = 0, double r = 1)
{
    struct rt_ell_internal *ell = (struct rt_ell_internal *)ku_calloc(1, sizeof(*ell), "test ell");
    ell->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(ell->v, x, y, z);
    KN_VSET(ell->a, r, 0, 0);
    KN_VSET(ell->b, 0, r, 0);
    KN_VSET(ell->c, 0, 0, r);
    return wdb_export(wdbp, name, ell, ID_ELL, 1.0);
}

/* Region data and looks of a test combination. */
struct wt_comb_opts {
    int region = 0;
    int region_id = 0;
    int aircode = 0;
    int gmater = 0;
    int los = 0;
    int rgb[3] = { -1, -1, -1 }; /* -1: no colour */
    float temperature = 0;
    const char *shader = nullptr; /* list form */
    int inherit = 0;
};

/* Store a combination whose tree is given as text ("u {l a} {l b}", or
 * null/"" for an empty one); 0 or negative. */
static inline int wt_comb_tree(struct rt_wdb *wdbp, const char *name, union tree *tree,
                               const wt_comb_opts &o = wt_comb_opts())
{
    struct rt_comb_internal *comb = rt_comb_new();
    comb->tree = tree;
    comb->is_region = (uint8_t)o.region;
    comb->region_id = o.region_id;
    comb->aircode = o.aircode;
    comb->VELTmater = o.gmater;
    comb->los = o.los;
    if (o.rgb[0] >= 0) {
        comb->has_color = 1;
        for (int i = 0; i < 3; i++)
            comb->rgb[i] = (uint8_t)o.rgb[i];
    }
    comb->temperature = o.temperature;
    if (o.shader)
        ku_vls_strcpy(&comb->shader, o.shader);
    comb->inherit = (uint8_t)o.inherit;
    return wdb_export(wdbp, name, comb, ID_COMBINATION, 1.0);
}

static inline union tree *wt_parse(const char *text)
{
    if (!text || !*text)
        return nullptr;
    struct ku_vls msg;
    ku_vls_init(&msg);
    union tree *tp = db_tree_parse(&msg, text, nullptr);
    EXPECT_NE(tp, nullptr) << text << ": " << ku_vls_addr(&msg);
    ku_vls_free(&msg);
    return tp;
}

static inline int wt_comb(struct rt_wdb *wdbp, const char *name, const char *tree,
                          const wt_comb_opts &o = wt_comb_opts())
{
    return wt_comb_tree(wdbp, name, wt_parse(tree), o);
}

static inline std::string wt_mat_text(const mat_t m)
{
    char buf[512];
    snprintf(buf, sizeof(buf), "%g %g %g %g  %g %g %g %g  %g %g %g %g  %g %g %g %g", m[0], m[1],
             m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14],
             m[15]);
    return buf;
}

/* Translation matrix text for a tree leaf. */
static inline std::string wt_xlate(double x, double y, double z)
{
    char buf[256];
    snprintf(buf, sizeof(buf), "{1 0 0 %.17g 0 1 0 %.17g 0 0 1 %.17g 0 0 0 1}", x, y, z);
    return buf;
}

/* An in-memory database with its handle, closed at the end of the test. */
class WalkDbTest : public ::testing::Test {
  protected:
    struct db_i *dbip = nullptr;
    struct rt_wdb *wdbp = nullptr;
    void SetUp() override
    {
        dbip = db_open_inmem();
        ASSERT_NE(dbip, nullptr);
        wdbp = dbip->dbi_wdb;
        ASSERT_NE(wdbp, nullptr);
    }
    void TearDown() override
    {
        if (wdbp)
            wdb_close(wdbp);
    }
    struct directory *dir(const char *name)
    {
        return db_lookup(dbip, name, 0);
    }
};

#endif /* WALK_TEST_UTIL_H */
