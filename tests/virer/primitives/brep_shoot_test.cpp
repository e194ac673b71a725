// B-reps traced by the engine through row 37: stored with mk_brep, loaded
// and prepared by the engine (its record gives up the B-rep), shot with
// rt_shootray, plate attributes read from the object, and preparation
// refusing a B-rep without faces.
#include <math.h>
#include <string.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "brep_test_shapes.h"
#include "prim_db_test_util.h"
#include "kt_fatal.h"
#include "ku/avs.h"
#include "virer/db5_update.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep_ray.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "walk_test_util.h"
#include "zovavo/mk_brep.h"
#include "zovavo/wdb.h"

namespace {

// Each test writes its B-reps to the database first, then loads one by name and shoots it, so the
// distances checked have passed through storage and the engine's own preparation.
class BrepShoot : public PrimDbTest {
  protected:
    // Takes ownership of b and frees it on return, even when the assertion fails. That assertion
    // leaves only this function, so the calling test carries on.
    void store(const char *name, kon::ON_Brep *b)
    {
        std::unique_ptr<kon::ON_Brep> keep(b);
        ASSERT_EQ(mk_brep(wdbp, name, b), 0);
    }
};

} // namespace

TEST(BrepRaySlots, RowCarriesTheRaySlots)
{
    // The engine reaches a primitive through this table, so a wrong slot here would also upset the
    // traced tests below.
    const struct rt_functab &row = OBJ[ID_BREP];
    EXPECT_EQ(row.ft_prep, rt_brep_prep);
    EXPECT_EQ(row.ft_shot, rt_brep_shot);
    EXPECT_EQ(row.ft_print, rt_brep_print);
    EXPECT_EQ(row.ft_norm, rt_brep_norm);
    EXPECT_EQ(row.ft_uv, rt_brep_uv);
    EXPECT_EQ(row.ft_curve, rt_brep_curve);
    EXPECT_EQ(row.ft_free, rt_brep_free);
}

TEST_F(BrepShoot, SphereAndTorusThroughTheEngine)
{
    store("sph", brepshape::sphere(kon::ON_3dPoint(0, 0, 0), 10));
    store("box", brepshape::box(1, 2, 3));
    load("sph");
    // The box is stored but not loaded, so one solid shows that only the named object was taken
    // in.
    ASSERT_EQ(rtip->nsolids, 1u);
    // At y = 6 the half chord is sqrt(100 - 36) = 8, so the ray from x = -20 enters at x = -8 (12)
    // and leaves at x = 8 (28).
    double p[3] = { -20, 6, 0 }, d[3] = { 1, 0, 0 };
    std::vector<ShootPt> got = shoot(p, d);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].in, 12, 1e-6);
    EXPECT_NEAR(got[0].out, 28, 1e-6);
    EXPECT_EQ(got[0].insol, "sph");
    double miss[3] = { -20, 11, 0 };
    EXPECT_TRUE(shoot(miss, d).empty());
}

TEST_F(BrepShoot, BoxAxisRayAndPlateAttributes)
{
    store("box", brepshape::box(1, 2, 3));
    store("disc", brepshape::disc_plate(0, 0, 5));
    struct directory *dp = dir("disc");
    ASSERT_NE(dp, nullptr);
    struct ku_attribute_value_set avs;
    ku_avs_init_empty(&avs);
    // The attributes must be on the stored object before load("disc"), since preparation reads
    // them. The ray meets the disc at distance 10, and thickness 2 is centred there, giving 9 and
    // 11.
    ku_avs_add(&avs, "_plate_mode_thickness", "2");
    ku_avs_add(&avs, "_plate_mode_nocos", "1");
    ASSERT_EQ(db5_update_attributes(dp, &avs, dbip), 0);
    load("box");
    double p[3] = { 0.5, 1, -2 }, d[3] = { 0, 0, 1 };
    std::vector<ShootPt> got = shoot(p, d);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].in, 2, 1e-9);
    EXPECT_NEAR(got[0].out, 5, 1e-9);
    // The second load needs a fresh start: the first instance and its resource are released, then
    // cleared so no stale pointers remain.
    rt_free_rti(rtip);
    rt_clean_resource_complete(NULL, &res);
    memset(&res, 0, sizeof(res));
    rtip = nullptr;
    load("disc");
    double q[3] = { 1, 1, -10 };
    got = shoot(q, d);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].in, 9, 1e-9);
    EXPECT_NEAR(got[0].out, 11, 1e-9);
}

TEST_F(BrepShoot, BrepWithoutFacesIsDropped)
{
    store("empty", kon::ON_Brep::New());
    // Capture starts before the tree is read and prepared, so the message is caught whichever step
    // logs it.
    kt::LogCapture log;
    rtip = rt_new_rti(dbip);
    rt_gettree(rtip, "empty");
    rt_prep(rtip);
    rt_init_resource(&res, 0, rtip);
    EXPECT_NE(log.text.find("Empty Brep"), std::string::npos) << log.text;
    double p[3] = { 0, 0, -10 }, d[3] = { 0, 0, 1 };
    // With its only solid dropped, the instance must still accept a ray and report no hits.
    EXPECT_TRUE(shoot(p, d).empty());
}
