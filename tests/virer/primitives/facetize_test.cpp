/*
 * facetize_test.cpp: named objects of a database in memory facetized
 * through the tree walk, the leaf function and the evaluation, then made a
 * triangle mesh; every result checked on its own terms: one closed shell
 * (through the model's records), then the mesh closed, its V - E + F and
 * its long-double volume against the boxes' and the cylinder's own.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bot_test_util.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "mesh_check.h"
#include "shell_check.h"
#include "virer/facet.h"
#include "virer/primitives/nmg_bot.h"
#include "virer/primitives/tgc.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "walk_test_util.h"
#include "zovavo/mk_bot.h"

namespace {

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

/* Box [lo, hi] as a triangle mesh. */
std::vector<double> box_verts(const double lo[3], const double hi[3])
{
    // The cube's coordinates come as a flat x, y, z list, so i % 3 is the axis. A zero becomes
    // that axis's low bound, anything else its high bound: with kBlo and kBhi the corner (0, 1, 0)
    // becomes (0.5, 1.25, 0.125). The vertex order is kept, so bt_cube_faces still fits.
    std::vector<double> v = bt_cube_verts();
    for (size_t i = 0; i < v.size(); i++)
        v[i] = v[i] == 0 ? lo[i % 3] : hi[i % 3];
    return v;
}

int store_box(struct rt_wdb *w, const char *name, const double lo[3], const double hi[3],
              unsigned char mode = RT_BOT_SOLID)
{
    std::vector<double> v = box_verts(lo, hi);
    std::vector<int> f = bt_cube_faces();
    std::vector<double> th(12, 0.1);
    return mk_bot(w, name, mode, RT_BOT_CCW, 0, 8, 12, v.data(), f.data(),
                  mode == RT_BOT_SOLID ? nullptr : th.data(), nullptr);
}

/* A right circular cylinder of radius r about the vertical through (x, y),
 * from z0 to z1. */
int store_cylinder(struct rt_wdb *w, const char *name, double x, double y, double r, double z0,
                   double z1)
{
    struct rt_tgc_internal *t = (struct rt_tgc_internal *)ku_calloc(1, sizeof(*t), "test tgc");
    t->magic = RT_TGC_INTERNAL_MAGIC;
    // The base lies at z0 and the height vector reaches z1. The top radii c and d copy the base
    // radii a and b, which makes it a cylinder and not a cone.
    KN_VSET(t->v, x, y, z0);
    KN_VSET(t->h, 0, 0, z1 - z0);
    KN_VSET(t->a, r, 0, 0);
    KN_VSET(t->b, 0, r, 0);
    KN_VMOVE(t->c, t->a);
    KN_VMOVE(t->d, t->b);
    return wdb_export(w, name, t, ID_TGC, 1.0);
}

// The two unit cubes share the block from (0.5, 0.25, 0.125) to (1, 1, 1), whose volume is 0.5 *
// 0.75 * 0.875 = 0.328125. The union is therefore 2 - 0.328125 = 1.671875 and the difference 1 -
// 0.328125 = 0.671875. The tests below compare against these numbers, so a changed corner changes
// them too.
const double kAlo[3] = { 0, 0, 0 }, kAhi[3] = { 1, 1, 1 };
const double kBlo[3] = { 0.5, 0.25, 0.125 }, kBhi[3] = { 1.5, 1.25, 1.125 };

/* One facetizing run into a fresh model, and the mesh of its shell. */
struct Facetized {
    struct model *m = nmg_mm();
    int ret = -100;
    long failed = -1;
    std::string log;
    struct nmgregion *r = nullptr;
    shell_check::Shell sh;
    struct rt_bot_internal *bot = nullptr;
    Facetized(struct db_i *dbip, const char *name) : Facetized(dbip, { name }, 1)
    {}
    Facetized(struct db_i *dbip, std::vector<const char *> names, int ncpu)
    {
        // The tolerance is the same in each run, so a cylinder facetized alone and the same
        // cylinder inside a tree can be expected to get the same facets; the ring test builds on
        // that.
        struct kg_tess_tol ttol = shell_check::ttol_of(0, 0.01, 0);
        kt::LogCapture cap;
        ret = rt_facetize(m, dbip, (int)names.size(), names.data(), ncpu, &ttol, &kTol, &failed);
        log = cap.text;
        // After a failure, or with no region in the model, r and bot stay null and sh keeps its
        // default state. Tests that dereference either pointer assert on it first.
        if (ret == RT_FACETIZE_FAIL || ku_list_is_empty(&m->r_hd))
            return;
        r = NMG_LIST_FIRST(struct nmgregion, &m->r_hd);
        sh = shell_check::collect(r);
        // The mesh is made from the first shell, which stands for the whole region just when there
        // is one shell. Any other count leaves bot null.
        if (sh.shells == 1) {
            bot = nmg_bot(NMG_LIST_FIRST(struct shell, &r->s_hd), rt_vlfree(), &kTol);
        }
    }
    ~Facetized()
    {
        if (bot)
            rt_bot_internal_free(bot);
        nmg_km(m);
    }
};

class Facetize : public WalkDbTest {};

TEST_F(Facetize, BooleansOfTwoMeshesBecomeOneClosedShell)
{
    ASSERT_EQ(store_box(wdbp, "A", kAlo, kAhi), 0);
    ASSERT_EQ(store_box(wdbp, "B", kBlo, kBhi), 0);
    wt_comb_opts region;
    region.region = 1;
    struct Case {
        const char *name, *tree;
        double volume;
    } cases[] = {
        { "AuB", "u {l A} {l B}", 1.671875 },
        { "AnB", "n {l A} {l B}", 0.328125 },
        { "A-B", "- {l A} {l B}", 0.671875 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(wt_comb(wdbp, c.name, c.tree, region), 0);
        Facetized f(dbip, c.name);
        ASSERT_EQ(f.ret, RT_FACETIZE_OK) << f.log;
        EXPECT_EQ(f.failed, 0);
        ASSERT_NE(f.r, nullptr);
        EXPECT_EQ(f.r->l.forw, &f.m->r_hd); /* one region */
        EXPECT_EQ(f.sh.shells, 1);
        EXPECT_EQ(shell_check::closed_fault(f.sh), "");
        ASSERT_NE(f.bot, nullptr) << f.log;
        EXPECT_EQ(mesh_check::closed_fault(f.bot), "");
        // A closed surface without handles has V - E + F = 2, as a cube of 12 triangles shows: 8 -
        // 18 + 12.
        EXPECT_EQ(mesh_check::euler(f.bot), 2);
        EXPECT_NEAR((double)mesh_check::volume(f.bot), c.volume, 1e-9);
    }
}

TEST_F(Facetize, ABoxLessACylinderThroughItIsARing)
{
    const double lo[3] = { 0, 0, 0 }, hi[3] = { 10, 10, 10 };
    ASSERT_EQ(store_box(wdbp, "box", lo, hi), 0);
    // The cylinder runs from -1 to 11, one unit past the box at both ends, so no cap lies in a
    // face of the box and the cut goes right through.
    ASSERT_EQ(store_cylinder(wdbp, "cyl", 5, 5, 2, -1, 11), 0);
    wt_comb_opts region;
    region.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "ring", "- {l box} {l cyl}", region), 0);
    /* the cylinder alone: its cross-section is its volume over its length */
    double section;
    {
        // The facetized cylinder is a prism over a polygon, not over the true circle, so the
        // volume expected of the ring is built from this measured section and not from pi r^2. The
        // length is 11 - (-1) = 12. The block releases this run and its model before the next one
        // starts.
        Facetized c(dbip, "cyl");
        ASSERT_EQ(c.ret, RT_FACETIZE_OK) << c.log;
        ASSERT_NE(c.bot, nullptr);
        EXPECT_EQ(mesh_check::closed_fault(c.bot), "");
        section = (double)mesh_check::volume(c.bot) / 12.0;
        EXPECT_NEAR(section, M_PI * 4, 0.05 * M_PI * 4);
    }
    Facetized f(dbip, "ring");
    ASSERT_EQ(f.ret, RT_FACETIZE_OK) << f.log;
    EXPECT_EQ(f.sh.shells, 1);
    /* faces with holes: the model's own closure is read from the mesh */
    ASSERT_NE(f.bot, nullptr) << f.log;
    EXPECT_EQ(mesh_check::closed_fault(f.bot), "");
    // One hole through the solid makes the surface a torus, for which V - E + F is 0.
    EXPECT_EQ(mesh_check::euler(f.bot), 0);
    EXPECT_NEAR((double)mesh_check::volume(f.bot), 1000 - 10 * section, 1e-6);
}

TEST_F(Facetize, ALeafOfTwoStoredRegionsKeepsBothThroughAUnion)
{
    /* a stored model of two regions, each one box, and a third box */
    const double lo1[3] = { 0, 0, 0 }, hi1[3] = { 1, 1, 1 };
    const double lo2[3] = { 3, 0, 0 }, hi2[3] = { 4, 2, 1 };
    const double lo3[3] = { 0, 3, 0 }, hi3[3] = { 1, 4, 3 };
    struct model *stored = nmg_mm();
    for (int i = 0; i < 2; i++) {
        BotForm bf(box_verts(i ? lo2 : lo1, i ? hi2 : hi1), bt_cube_faces());
        struct nmgregion *r = nullptr;
        ASSERT_EQ(rt_bot_tess(&r, stored, &bf.in, nullptr, &kTol), 0);
    }
    ASSERT_EQ(wdb_export(wdbp, "two", stored, ID_NMG, 1.0), 0);
    ASSERT_EQ(store_box(wdbp, "third", lo3, hi3), 0);
    wt_comb_opts region;
    region.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "all", "u {l two} {l third}", region), 0);
    Facetized f(dbip, "all");
    ASSERT_EQ(f.ret, RT_FACETIZE_OK) << f.log;
    ASSERT_NE(f.r, nullptr);
    EXPECT_EQ(shell_check::closed_fault(f.sh), "");
    // Three boxes that do not touch, 12 triangles each, give 36 faces; their volumes are 1 * 1 *
    // 1, 1 * 2 * 1 and 1 * 1 * 3. sh is gathered from the first region, so the count also shows
    // that no box was left in a second one.
    EXPECT_EQ(f.sh.faces(), 36);
    EXPECT_NEAR((double)shell_check::volume(f.sh), 1 + 2 + 3, 1e-9);
}

TEST_F(Facetize, AShapeThatCannotBeTessellatedMakesTheResultIncomplete)
{
    ASSERT_EQ(store_box(wdbp, "A", kAlo, kAhi), 0);
    ASSERT_EQ(store_box(wdbp, "P", kBlo, kBhi, RT_BOT_PLATE), 0);
    wt_comb_opts region;
    region.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "A-P", "- {l A} {l P}", region), 0);
    Facetized f(dbip, "A-P");
    EXPECT_EQ(f.ret, RT_FACETIZE_INCOMPLETE);
    EXPECT_EQ(f.failed, 1);
    EXPECT_NE(f.log.find("ERROR(P): tessellation failure\n"), std::string::npos) << f.log;
    EXPECT_NE(f.log.find("the result is incomplete"), std::string::npos);
    /* what could be made is there: A whole */
    ASSERT_NE(f.bot, nullptr);
    // The failed operand takes nothing away: the volume is 1, where a subtracted P would have left
    // 0.671875.
    EXPECT_NEAR((double)mesh_check::volume(f.bot), 1.0, 1e-12);

    /* nothing that can be made: a failure, the model left empty */
    ASSERT_EQ(wt_comb(wdbp, "Ponly", "u {l P} {l P}", region), 0);
    Facetized g(dbip, "Ponly");
    EXPECT_EQ(g.ret, RT_FACETIZE_FAIL);
    // The count is of leaves and not of names: P is one object, but it stands twice in the tree.
    EXPECT_EQ(g.failed, 2);
    EXPECT_TRUE(ku_list_is_empty(&g.m->r_hd));
}

TEST_F(Facetize, FailuresOnSeveralWorkersAreAllCounted)
{
    /* three regions, each with one shape that fails, walked on 3 workers */
    ASSERT_EQ(store_box(wdbp, "A", kAlo, kAhi), 0);
    ASSERT_EQ(store_box(wdbp, "B", kBlo, kBhi), 0);
    ASSERT_EQ(store_box(wdbp, "P", kBlo, kBhi, RT_BOT_PLATE), 0);
    wt_comb_opts region;
    region.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "r1", "- {l A} {l P}", region), 0);
    ASSERT_EQ(wt_comb(wdbp, "r2", "u {l P} {l B}", region), 0);
    ASSERT_EQ(wt_comb(wdbp, "r3", "u {l P} {l P}", region), 0);
    // r1 and r2 lose one leaf each and r3 loses two, so 4 must come out for one worker and for
    // three. r1 still yields A and r2 yields B; together they make the union volume 1.671875, to
    // which r3 adds nothing.
    for (int ncpu : { 1, 3 }) {
        SCOPED_TRACE(ncpu);
        Facetized f(dbip, { "r1", "r2", "r3" }, ncpu);
        EXPECT_EQ(f.ret, RT_FACETIZE_INCOMPLETE) << f.log;
        EXPECT_EQ(f.failed, 4);
        ASSERT_NE(f.bot, nullptr) << f.log;
        EXPECT_NEAR((double)mesh_check::volume(f.bot), 1.671875, 1e-9);
    }
}

TEST_F(Facetize, AStoredExclusiveOrFailsInsteadOfEndingTheProgram)
{
    ASSERT_EQ(store_box(wdbp, "A", kAlo, kAhi), 0);
    ASSERT_EQ(store_box(wdbp, "B", kBlo, kBhi), 0);
    wt_comb_opts region;
    region.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "AxB", "^ {l A} {l B}", region), 0);
    std::string fatal;
    int ret = -100;
    std::string log;
    // ret and log live outside the lambda so that they outlast the run object. If a fatal error
    // did cut the lambda short, ret would still hold -100 and fatal would be printed.
    EXPECT_FALSE(kt::raises_fatal(
        [&] {
            Facetized *f = new Facetized(dbip, "AxB");
            ret = f->ret;
            log = f->log;
            delete f;
        },
        &fatal))
        << fatal;
    EXPECT_EQ(ret, RT_FACETIZE_FAIL);
    EXPECT_NE(log.find("(OP_XOR)"), std::string::npos) << log;
}

} // namespace
