/*
 * grip_test.cpp: the grip row: both stored forms against byte layouts
 * written out by hand, direction normalizing, unit-factor round trips, the
 * refusals of malformed bodies and singular matrices, describe, the
 * eleven-command wireframe, the refused tessellation, the fatal surface
 * slots, and a tree holding a grip loaded and shot end to end.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/grip.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"
#include "walk_test_util.h"

namespace {

// A grip record wrapped as an object just read would be, for calling the slots directly. The
// destructor frees the record through this wrapper, so a test that changes idb_type sets it back
// before the scope ends.
struct GripForm {
    struct rt_db_internal in;
    GripForm(const double v[3], const double n[3], double l)
    {
        rt_db_internal_init(&in);
        struct rt_grip_internal *g =
            (struct rt_grip_internal *)ku_calloc(1, sizeof(*g), "test grip");
        g->magic = RT_GRIP_INTERNAL_MAGIC;
        KN_VMOVE(g->V, v);
        KN_VMOVE(g->N, n);
        g->L = l;
        in.idb_major_type = 1;
        in.idb_type = ID_GRIP;
        in.idb_meth = &OBJ[ID_GRIP];
        in.idb_ptr = g;
    }
    struct rt_grip_internal *rec()
    {
        return (struct rt_grip_internal *)in.idb_ptr;
    }
    ~GripForm()
    {
        rt_db_free_internal(&in);
    }
};

ot_bytes v5_body(const double vals[7])
{
    // Seven big-endian doubles of 8 bytes: V at bytes 0 to 23, N at 24 to 47, L at 48 to 55.
    ot_bytes b(56);
    for (int i = 0; i < 7; i++)
        ot_put_be_double(&b[8 * i], vals[i]);
    return b;
}

struct ku_external ext_of(ot_bytes &b)
{
    // A view onto the caller's bytes, not a copy. The vector must outlive it and must not be
    // resized meanwhile, and the view must not go to ku_free_external, which here is for buffers
    // an exporter made.
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = b.data();
    e.ext_nbytes = b.size();
    return e;
}

/* Import the body; the result, the record (or null) in *in. */
int import5(struct rt_db_internal *in, ot_bytes body, const fastf_t *mat = nullptr)
{
    // body is this function's own copy, so a temporary can be passed and the view holds for the
    // length of the call. The wrapper is reset first, which lets the refusal tests reuse one
    // wrapper and read a null idb_ptr as the outcome of this very call. After a success the caller
    // frees it.
    struct ku_external e = ext_of(body);
    rt_db_internal_init(in);
    return rt_grip_import5(in, &e, mat, nullptr, nullptr);
}

TEST(GripStorage, Version5BodyIsSevenDoublesWithVAndLScaled)
{
    const double v[3] = { 1, 2, 3 }, n[3] = { 0, 0, 1 };
    GripForm f(v, n, 4);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // A factor of 2 takes V from (1, 2, 3) to (2, 4, 6) and L from 4 to 8, while N, a direction,
    // stays (0, 0, 1).
    ASSERT_EQ(rt_grp_export5(&ext, &f.in, 2.0, nullptr, nullptr), 0);
    const double want[7] = { 2, 4, 6, 0, 0, 1, 8 };
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), v5_body(want));
    ku_free_external(&ext);

    ASSERT_EQ(rt_grp_export4(&ext, &f.in, 2.0, nullptr, nullptr), 0);
    // The version 4 record is 128 bytes with the seven numbers as 4-byte floats from byte 20: V at
    // 20, N at 32, L at 44. Bytes not set here are expected to be zero, so stray data in the
    // record fails the comparison.
    ot_bytes got(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), rec(128, 0);
    rec[0] = 'S';
    rec[1] = 31;
    const float fl[7] = { 2, 4, 6, 0, 0, 1, 8 };
    for (int i = 0; i < 7; i++)
        ot_put_float(&rec[20 + 4 * i], fl[i], false);
    EXPECT_EQ(got, rec);
    ku_free_external(&ext);

    f.in.idb_type = ID_ELL;
    EXPECT_EQ(rt_grp_export5(&ext, &f.in, 1.0, nullptr, nullptr), RT_GRIP_BAD);
    EXPECT_EQ(rt_grp_export4(&ext, &f.in, 1.0, nullptr, nullptr), RT_GRIP_BAD);
    EXPECT_EQ(ext.ext_buf, nullptr);
    f.in.idb_type = ID_GRIP;
}

TEST(GripStorage, DirectionNearUnitIsKeptOthersAreMadeUnit)
{
    // 1.0005 is 0.0005 off unit length and is kept as stored, while 0.998 is 0.002 off and becomes
    // 1, so these cases hold the tolerance between the two figures. (3, 4, 0) has length 5 and
    // gives (0.6, 0.8, 0).
    struct Case {
        double n[3], want[3];
    } cases[] = {
        { { 0, 0, 1.0005 }, { 0, 0, 1.0005 } },
        { { 0, 2, 0 }, { 0, 1, 0 } },
        { { 3, 4, 0 }, { 0.6, 0.8, 0 } },
        { { 0, 0, 0.998 }, { 0, 0, 1 } },
    };
    for (const Case &c : cases) {
        const double vals[7] = { 1, 2, 3, c.n[0], c.n[1], c.n[2], 5 };
        struct rt_db_internal in;
        ASSERT_EQ(import5(&in, v5_body(vals)), 0);
        struct rt_grip_internal *g = (struct rt_grip_internal *)in.idb_ptr;
        for (int k = 0; k < 3; k++)
            EXPECT_DOUBLE_EQ(g->N[k], c.want[k]);
        EXPECT_EQ(in.idb_type, ID_GRIP);
        EXPECT_EQ(in.idb_meth, &OBJ[ID_GRIP]);
        rt_db_free_internal(&in);
    }
}

TEST(GripStorage, FactorRoundTripsInBothVersions)
{
    const double v[3] = { 10, -20, 30.5 }, n[3] = { 0, 0.6, 0.8 };
    GripForm f(v, n, 7.25);
    mat_t m;
    KN_MAT_IDN(m);
    // Element 15 divides lengths on import, so 25.4 here undoes the export factor: V's 10 is
    // stored as 254 and comes back as 10.
    m[15] = 25.4;
    for (int version : { 5, 4 }) {
        SCOPED_TRACE(version);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        if (version == 5) {
            ASSERT_EQ(rt_grp_export5(&ext, &f.in, 25.4, nullptr, nullptr), 0);
            ASSERT_EQ(rt_grip_import5(&in, &ext, m, nullptr, nullptr), 0);
        } else {
            ASSERT_EQ(rt_grp_export4(&ext, &f.in, 25.4, nullptr, nullptr), 0);
            ASSERT_EQ(rt_grp_import4(&in, &ext, m, nullptr, nullptr), 0);
        }
        // Version 4 keeps single precision, about seven digits, hence the wider tolerance. It is
        // multiplied by 30 for V, whose largest coordinate is 30.5, and by 10 for L.
        double tol = version == 5 ? 1e-13 : 1e-5;
        struct rt_grip_internal *g = (struct rt_grip_internal *)in.idb_ptr;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(g->V[k], v[k], tol * 30);
            EXPECT_NEAR(g->N[k], n[k], tol);
        }
        EXPECT_NEAR(g->L, 7.25, tol * 10);
        rt_db_free_internal(&in);
        ku_free_external(&ext);
    }
}

TEST(GripStorage, MalformedInputIsRefusedWithoutFatalError)
{
    const double good[7] = { 1, 2, 3, 0, 0, 1, 4 };
    struct rt_db_internal in;
    kt::LogCapture log;

    /* bodies of another length */
    for (size_t len : { 0, 48, 55, 57, 64 }) {
        SCOPED_TRACE(len);
        ot_bytes b = v5_body(good);
        b.resize(len);
        EXPECT_TRUE(!kt::raises_fatal([&] { EXPECT_EQ(import5(&in, b), RT_GRIP_BAD); }));
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
    /* non-finite numbers anywhere */
    for (int i = 0; i < 7; i++)
        for (double bad : { NAN, INFINITY, -INFINITY }) {
            double vals[7];
            memcpy(vals, good, sizeof(vals));
            vals[i] = bad;
            EXPECT_EQ(import5(&in, v5_body(vals)), RT_GRIP_BAD) << i;
            EXPECT_EQ(in.idb_ptr, nullptr);
        }
    /* a zero direction */
    const double zero_n[7] = { 1, 2, 3, 0, 0, 0, 4 };
    log.text.clear();
    EXPECT_EQ(import5(&in, v5_body(zero_n)), RT_GRIP_BAD);
    EXPECT_NE(log.text.find("bad normal, len=0"), std::string::npos) << log.text;
    /* a matrix from a combination whose element 15 is nearly zero */
    mat_t m;
    KN_MAT_IDN(m);
    m[15] = 0.0005;
    log.text.clear();
    EXPECT_TRUE(!kt::raises_fatal([&] { EXPECT_EQ(import5(&in, v5_body(good), m), RT_GRIP_BAD); }));
    EXPECT_NE(log.text.find("scale factor near zero."), std::string::npos) << log.text;
    EXPECT_EQ(in.idb_ptr, nullptr);
    /* version 4: not a solid record, short record, near-zero element 15 */
    ot_bytes rec(128, 0);
    rec[0] = 'S';
    rec[1] = 31;
    const float fl[7] = { 1, 2, 3, 0, 0, 1, 4 };
    for (int i = 0; i < 7; i++)
        ot_put_float(&rec[20 + 4 * i], fl[i], false);
    // m still carries the near-zero element 15, so this record, good in itself, is refused on
    // account of the matrix.
    struct ku_external e = ext_of(rec);
    rt_db_internal_init(&in);
    EXPECT_EQ(rt_grp_import4(&in, &e, m, nullptr, nullptr), RT_GRIP_BAD);
    EXPECT_EQ(in.idb_ptr, nullptr);
    ot_bytes short_rec(rec.begin(), rec.begin() + 40);
    e = ext_of(short_rec);
    EXPECT_EQ(rt_grp_import4(&in, &e, nullptr, nullptr, nullptr), RT_GRIP_BAD);
    // 'X' is 0x58 in ASCII, which the message shows as x58. e has to be set again since it still
    // views short_rec.
    rec[0] = 'X';
    e = ext_of(rec);
    log.text.clear();
    EXPECT_EQ(rt_grp_import4(&in, &e, nullptr, nullptr, nullptr), RT_GRIP_BAD);
    EXPECT_NE(log.text.find("rt_grp_import4: defective record, id=x58"), std::string::npos);
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST(GripText, DescribePrintsTheDirectionUnscaled)
{
    const double v[3] = { 25.4, 50.8, 0 }, n[3] = { 0, 1, 0 };
    GripForm f(v, n, 254);
    struct ku_vls s;
    ku_vls_init(&s);
    // 1 / 25.4 turns 25.4, 50.8 and 254 into 1, 2 and 10 for the C line, which appears with the
    // verbose argument 1. N is a direction and is printed as stored.
    ASSERT_EQ(rt_grp_describe(&s, &f.in, 0, 1 / 25.4), 0);
    EXPECT_EQ(ot_vls(&s), "grip\n\tN (0, 1, 0)\n");
    ku_vls_trunc(&s, 0);
    ASSERT_EQ(rt_grp_describe(&s, &f.in, 1, 1 / 25.4), 0);
    EXPECT_EQ(ot_vls(&s), "grip\n\tN (0, 1, 0)\n\tC (1 2 0) mag=10\n");
    ku_vls_free(&s);
}

TEST(GripPlot, ElevenCommandsSquareAndTwoTriangles)
{
    const double v[3] = { 0, 0, 0 }, n[3] = { 0, 0, 1 };
    GripForm f(v, n, 4);
    struct ku_list head;
    ku_list_init(&head);
    ASSERT_EQ(rt_grp_plot(&head, &f.in, nullptr, nullptr, nullptr), 0);
    std::vector<std::pair<int, std::vector<double>>> cmds;
    for (struct ku_list *lp = head.forw; lp != &head; lp = lp->forw) {
        struct kn_vlist *vp = (struct kn_vlist *)lp;
        for (size_t i = 0; i < vp->nused; i++)
            cmds.push_back({ vp->cmd[i], { vp->pt[i][0], vp->pt[i][1], vp->pt[i][2] } });
    }
    ASSERT_EQ(cmds.size(), 11u);
    // 0 starts a new line at its point and 1 draws on to its point. Points 0 to 4 go round the
    // square; 5 to 7 and 8 to 10 are the two triangles, the apex in the middle of each. For L = 4
    // the corners are 1 from V and the apex is 4 along N.
    const int want_cmd[11] = { 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1 };
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(cmds[i].first, want_cmd[i]) << i;
        const std::vector<double> &p = cmds[i].second;
        bool apex = i == 6 || i == 9;
        if (apex) {
            EXPECT_NEAR(p[0], 0, 1e-15);
            EXPECT_NEAR(p[1], 0, 1e-15);
            EXPECT_NEAR(p[2], 4, 1e-15);
        } else {
            EXPECT_NEAR(hypot(p[0], p[1]), 1.0, 1e-15) << i;
            EXPECT_NEAR(p[2], 0, 1e-15) << i;
        }
    }
    /* the square closes, its corners a quarter turn apart */
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(cmds[0].second[k], cmds[4].second[k]);
    for (int i = 0; i < 4; i++) {
        const std::vector<double> &a = cmds[i].second, &b = cmds[i + 1].second;
        EXPECT_NEAR(a[0] * b[0] + a[1] * b[1], 0, 1e-15) << i;
    }
    /* the triangles' bases are the square's diagonals */
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(cmds[5].second[k], -cmds[7].second[k], 1e-15);
        EXPECT_NEAR(cmds[8].second[k], -cmds[10].second[k], 1e-15);
    }
    struct kn_vlist *vp;
    while (!ku_list_is_empty(&head)) {
        vp = (struct kn_vlist *)head.forw;
        // The entry leaves the list before it is freed; otherwise head.forw would point at freed
        // memory in the next pass.
        ku_list_dequeue(&vp->l);
        ku_free(vp, "test vlist");
    }
}

TEST(GripRay, PreparedBoxIsVAndEveryRayPassesOver)
{
    const double v[3] = { 5, 6, 7 }, n[3] = { 0, 0, 1 };
    GripForm f(v, n, 4);
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    ASSERT_EQ(rt_grp_prep(&st, &f.in, nullptr), 0);
    // The box is the single point V with both radii 0. The ray below starts at (0, 6, 7) and heads
    // along x, so it goes right through V = (5, 6, 7) and still reports no segment.
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(st.st_min[k], v[k]);
        EXPECT_EQ(st.st_max[k], v[k]);
    }
    EXPECT_EQ(st.st_aradius, 0);
    EXPECT_EQ(st.st_bradius, 0);
    struct xray r;
    memset(&r, 0, sizeof(r));
    KN_VSET(r.r_pt, 0, 6, 7);
    KN_VSET(r.r_dir, 1, 0, 0);
    struct seg head;
    ku_list_init(&head.l);
    EXPECT_EQ(rt_grp_shot(&st, &r, nullptr, &head), 0);
    EXPECT_TRUE(ku_list_is_empty(&head.l));
    rt_grp_free(&st);

    // The out pointer is preset to a non-null address that serves as a marker, so the null seen
    // afterwards was written by the slot. The same is done for brep below.
    struct nmgregion *reg = (struct nmgregion *)&st;
    EXPECT_EQ(rt_grp_tess(&reg, nullptr, &f.in, nullptr, nullptr), RT_GRIP_BAD);
    EXPECT_EQ(reg, nullptr);
    kon::ON_Brep *brep = (kon::ON_Brep *)&st;
    OBJ[ID_GRIP].ft_brep(&brep, &f.in, nullptr);
    EXPECT_EQ(brep, nullptr);

    struct hit h;
    memset(&h, 0, sizeof(h));
    struct hit_curvature cv;
    struct hit_uv uv;
    std::string msg;
    // The normal, curvature and surface parameter slots raise a fatal error with a fixed text.
    // With a null output the last two return quietly instead.
    EXPECT_TRUE(kt::raises_fatal([&] { rt_grp_norm(&h, &st, &r); }, &msg));
    EXPECT_EQ(msg, "rt_grp_norm: grips should never be hit.\n");
    EXPECT_TRUE(kt::raises_fatal([&] { rt_grp_curve(&cv, &h, &st); }, &msg));
    EXPECT_EQ(msg, "rt_grp_curve: nobody should be asking for curve of a grip.\n");
    EXPECT_FALSE(kt::raises_fatal([&] { rt_grp_curve(nullptr, &h, &st); }));
    EXPECT_TRUE(kt::raises_fatal([&] { rt_grp_uv(nullptr, &st, &h, &uv); }, &msg));
    EXPECT_EQ(msg, "rt_grp_uv: nobody should be asking for UV of a grip.\n");
    EXPECT_FALSE(kt::raises_fatal([&] { rt_grp_uv(nullptr, &st, &h, nullptr); }));
}

int e2e_hit(struct application *ap, struct partition *, struct seg *)
{
    // a_user_ptr carries a counter in the test's frame; both rays share it, so it holds the total.
    ++*(int *)ap->a_user_ptr;
    return 1;
}

int e2e_miss(struct application *)
{
    return 0;
}

class GripTree : public WalkDbTest {};

/* A grip far from the sphere: its region is dropped, the model bounds are
 * the sphere's alone, rays through it pass over, nothing leaks. */
TEST_F(GripTree, RegionHoldingOnlyAGripIsDroppedAndNeverStretchesTheBounds)
{
    struct rt_grip_internal *g = (struct rt_grip_internal *)ku_calloc(1, sizeof(*g), "test grip");
    g->magic = RT_GRIP_INTERNAL_MAGIC;
    KN_VSET(g->V, 1000, 1000, 1000);
    KN_VSET(g->N, 0, 0, 1);
    g->L = 10;
    ASSERT_EQ(wdb_export(wdbp, "g.s", g, ID_GRIP, 1.0), 0);
    // The zeroed memory leaves the centre at the origin, so the three unit axes make a sphere of
    // radius 1 there.
    struct rt_ell_internal *e = (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "test ell");
    e->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(e->a, 1, 0, 0);
    KN_VSET(e->b, 0, 1, 0);
    KN_VSET(e->c, 0, 0, 1);
    ASSERT_EQ(wdb_export(wdbp, "s.s", e, ID_ELL, 1.0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "g.r", "l g.s", reg), 0);
    ASSERT_EQ(wt_comb(wdbp, "s.r", "l s.s", reg), 0);
    ASSERT_EQ(wt_comb(wdbp, "all", "u {l g.r} {l s.r}"), 0);

    kt::LogCapture log;
    struct rt_i *rtip = rt_new_rti(dbip);
    ASSERT_NE(rtip, nullptr);
    ASSERT_EQ(rt_gettree(rtip, "all"), 0);
    EXPECT_NE(log.text.find("g.r has no live primitives, dropped"), std::string::npos) << log.text;
    rt_prep(rtip);
    // s.r alone is left. Had the grip at 1000 counted, rti_model_max would be at least 1000, far
    // beyond the limit of 10.
    EXPECT_EQ(rtip->nregions, 1u);
    for (int k = 0; k < 3; k++) {
        EXPECT_LT(rtip->rti_model_max[k], 10.0) << k;
        EXPECT_GT(rtip->rti_model_min[k], -10.0) << k;
    }
    struct resource res;
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 0, rtip);
    int hits = 0;
    // The first ray climbs from (1000, 1000, 0) through the grip's V and must miss; the second
    // goes from (0, 0, -5) through the sphere. The one hit in total is the sphere's.
    const double starts[2][3] = { { 1000, 1000, 0 }, { 0, 0, -5 } };
    for (const auto &p : starts) {
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_rt_i = rtip;
        ap.a_resource = &res;
        ap.a_hit = e2e_hit;
        ap.a_miss = e2e_miss;
        ap.a_user_ptr = &hits;
        KN_VMOVE(ap.a_ray.r_pt, p);
        KN_VSET(ap.a_ray.r_dir, 0, 0, 1);
        rt_shootray(&ap);
    }
    EXPECT_EQ(hits, 1);
    rt_free_rti(rtip);
    rt_clean_resource_complete(NULL, &res);
}

} // namespace
