/*
 * hf_plot_test.cpp: the height field's wireframe (outline command count,
 * the thinned grid's spacing and lines, zscale), the refusing
 * tessellation, and the conversion into a displacement map: its
 * placement, its refusals, and a converted map tracing the segments the
 * field traces.
 */
#include <math.h>

#include "hf_test_util.h"
#include "ku/endian.h"
#include "ku/list.h"
#include "kg/tess_tol.h"
#include "kn/vlist.h"
#include "virer/primitives/dsp.h"
#include "virer/primitives/dsp_ray.h"
#include "virer/rtg.h"

using namespace hft;

namespace {

struct Cmd {
    int cmd;
    double p[3];
};

/* The commands rt_hf_plot draws for in at relative tolerance rel. */
std::vector<Cmd> plot(struct rt_db_internal *in, double rel, int *rc = nullptr)
{
    // head is the list's sentinel, so an empty drawing is head linked to itself and both loops
    // below run zero times.
    struct ku_list head;
    ku_list_init(&head);
    // The third value is the relative tolerance. With rel 0 no tolerance is asked for, and the
    // spacing comes from the size of the grid.
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0, rel, 0 };
    int r = rt_hf_plot(&head, in, &tt, nullptr, nullptr);
    if (rc)
        *rc = r;
    std::vector<Cmd> out;
    // Each list node is a chunk holding nused commands and points, so the walk flattens chunks
    // into one vector and tests can index commands without knowing where a chunk ends. The cast
    // needs the links to sit at the start of kn_vlist.
    for (struct ku_list *lp = head.forw; lp != &head; lp = lp->forw) {
        struct kn_vlist *vp = (struct kn_vlist *)lp;
        for (size_t k = 0; k < vp->nused; k++)
            out.push_back({ vp->cmd[k], { vp->pt[k][0], vp->pt[k][1], vp->pt[k][2] } });
    }
    // The chunks go back to the shared free list, after their contents have been copied out. Each
    // is dequeued before it is inserted, because its one pair of links can belong to one list at a
    // time.
    while (!ku_list_is_empty(&head)) {
        struct ku_list *lp = head.forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
    return out;
}

// A height field read from a data file written for the test. The destructor frees the record
// first; the members then go in reverse order, so the directory outlives the grid. A test may edit
// the record or convert it in place, since the free goes through whatever in holds by then.
struct Imported {
    Dir d;
    dsptri::Grid g;
    struct rt_db_internal in;
    int rc;
    Imported(const dsptri::Grid &grid, const std::string &rest = "", const std::string &fmt = "nus")
        : g(grid)
    {
        // Any fmt other than "hus" gets big-endian "nus" bytes, so a field of doubles can't be
        // built through this type.
        std::string f = fmt == "hus" ? d.write("f.bin", hus_bytes(g)) : d.write("f.bin", nus_bytes(g));
        rc = import(&in, text_for(g, f, rest, fmt));
        // A constructor can't use ASSERT, which returns from the function, so a failed import is
        // recorded and the test body still runs.
        EXPECT_EQ(rc, 0);
    }
    ~Imported()
    {
        rt_db_free_internal(&in);
    }
};

TEST(HfPlot, SpacingOfTheThinnedGrid)
{
    // Rows cover each way the step is settled. A relative tolerance scales the longer side: 0.01 *
    // 1000 = 10, while 0.0005 * 1000 = 0.5 is raised to 1, and 1e300 is held to the largest
    // uint32_t. The negative tolerance gives 1. The outline alone needs 2 (w + n) + 9 commands:
    // 5000x4996 makes 20001 and is refused, 4995x5000 makes 19999 and passes with a huge step.
    // half is step / 2 rounded down, but at least 1.
    struct Case {
        uint32_t w, n;
        double rel;
        int ok;
        uint32_t step, half;
    } cases[] = {
        { 2, 2, 0, 1, 1, 1 },         { 100, 100, 0, 1, 2, 1 },     { 50, 50, 0, 1, 1, 1 },
        { 1000, 400, 0.01, 1, 10, 5 }, { 1000, 1000, 0.0005, 1, 1, 1 }, { 5000, 4996, 0, 0, 0, 0 },
        { 4995, 5000, 0, 1, 7067, 3533 }, { 4096, 4096, 0, 1, 97, 48 },  { 3, 3, -0.5, 1, 1, 1 },
        { 65536, 65536, 1e300, 1, 4294967295U, 2147483647U },
    };
    for (const Case &c : cases) {
        uint32_t step = 0, half = 0;
        EXPECT_EQ(hf_plot_spacing(c.w, c.n, c.rel, &step, &half), c.ok) << c.w << "x" << c.n;
        // A refused size has no spacing to compare.
        if (!c.ok)
            continue;
        EXPECT_EQ(step, c.step) << c.w << "x" << c.n << " rel " << c.rel;
        EXPECT_EQ(half, c.half) << c.w << "x" << c.n << " rel " << c.rel;
    }
}

TEST(HfPlot, OutlineOfATwoByTwoFieldIsSeventeenCommands)
{
    Imported f(dsptri::plane_grid(2, 2, 0, 0, 5), "zscale=2 file2mm=3 xlen=10 ylen=20");
    std::vector<Cmd> c = plot(&f.in, 0);
    // 2 * (2 + 2) + 9 = 17, so a field this small gets no thinned lines at all. ASSERT guards the
    // fixed indices used below.
    ASSERT_EQ(c.size(), 17u);
    int moves = 0;
    for (const Cmd &k : c)
        moves += k.cmd == KN_VLIST_LINE_MOVE;
    EXPECT_EQ(moves, 5);
    /* the profile of row 0 goes through the samples at 5 * 3 * 2 */
    EXPECT_EQ(c[5].cmd, KN_VLIST_LINE_MOVE);
    // After the move, the profile rises to the first sample, crosses to x = 10 at the same height
    // and drops back to the base at 0.
    EXPECT_NEAR(c[6].p[2], 30, 1e-12);
    EXPECT_NEAR(c[7].p[0], 10, 1e-12);
    EXPECT_NEAR(c[7].p[2], 30, 1e-12);
    EXPECT_NEAR(c[8].p[2], 0, 1e-12);
}

TEST(HfPlot, ThinnedLinesOfAHundredSquareField)
{
    Imported f(dsptri::plane_grid(100, 100, 1, 0, 0), "xlen=99 ylen=99");
    std::vector<Cmd> c = plot(&f.in, 0);
    /* outline 2 (w + n) + 9, then rows and columns 1, 3, .., 97, each a
     * move and draws at 1, 3, .., 99 */
    ASSERT_EQ(c.size(), 409u + 2 * 49 * 51);
    // 2 * (100 + 100) + 9 = 409 outline commands come first, so index 409 starts the first thinned
    // row, y = 1. It starts on the edge x = 0, not at the first stepped sample.
    const Cmd &first = c[409];
    EXPECT_EQ(first.cmd, KN_VLIST_LINE_MOVE);
    EXPECT_NEAR(first.p[0], 0, 1e-12);
    EXPECT_NEAR(first.p[1], 1, 1e-12);
    EXPECT_NEAR(c[410].p[0], 1, 1e-12);
    EXPECT_NEAR(c[410].p[2], 1, 1e-12); /* E = i */
    // Fifty draws at 1, 3, .., 99 follow the move, so the last lands exactly on the edge and no
    // extra closing draw is needed.
    EXPECT_NEAR(c[409 + 50].p[0], 99, 1e-12);
    EXPECT_EQ(c[409 + 51].cmd, KN_VLIST_LINE_MOVE);
    EXPECT_NEAR(c[409 + 51].p[1], 3, 1e-12);
    for (const Cmd &k : c)
        EXPECT_LE(k.p[0], 99 + 1e-9);
}

TEST(HfPlot, ARelativeToleranceSetsTheStepAndLinesEndOnTheLastSample)
{
    Imported f(dsptri::plane_grid(1000, 400, 0, 0, 0), "xlen=999 ylen=399");
    std::vector<Cmd> c = plot(&f.in, 0.01);
    size_t at = 2 * 1400 + 9;
    /* rows 5, 15, .., 385: move, draws at 5 .. 995, then one at 999 */
    ASSERT_GT(c.size(), at + 102);
    EXPECT_EQ(c[at].cmd, KN_VLIST_LINE_MOVE);
    EXPECT_NEAR(c[at].p[1], 5, 1e-9);
    EXPECT_NEAR(c[at + 100].p[0], 995, 1e-9);
    EXPECT_NEAR(c[at + 101].p[0], 999, 1e-9);
    EXPECT_EQ(c[at + 102].cmd, KN_VLIST_LINE_MOVE);
    EXPECT_NEAR(c[at + 102].p[1], 15, 1e-9);
    // 39 rows of 102 commands, and 99 columns of 42: a move, 40 draws at 5 .. 395 and one at 399.
    EXPECT_EQ(c.size(), at + 39 * 102 + 99 * 42);
}

TEST(HfPlot, AnEditedSizeIsNotDrawnPastTheHeightsHeld)
{
    Imported f(dsptri::plane_grid(3, 3, 0, 0, 1));
    ((struct rt_hf_internal *)f.in.idb_ptr)->w = 300;
    dbi_log log;
    int rc = 0;
    // Nine heights are held but the record now claims 300 * 3, so drawing by the claimed size
    // would read past them. The refusal must leave the list empty as well as return -1.
    EXPECT_TRUE(plot(&f.in, 0, &rc).empty());
    EXPECT_EQ(rc, -1);
    ((struct rt_hf_internal *)f.in.idb_ptr)->w = 3;
    ((struct rt_hf_internal *)f.in.idb_ptr)->shorts = 0;
    // The size is right again, but the heights were read as shorts and the flag now says doubles.
    // The plot, the bounding box and the conversion must each catch this.
    EXPECT_TRUE(plot(&f.in, 0, &rc).empty());
    EXPECT_TRUE(log.has("does not match"));
    point_t mn, mx;
    EXPECT_EQ(rt_hf_bbox(&f.in, &mn, &mx, nullptr), -1);
    EXPECT_EQ(rt_hf_to_dsp(&f.in), RT_HF_NO_DSP);
    ((struct rt_hf_internal *)f.in.idb_ptr)->shorts = 1;
    struct rt_db_internal copy;
    // A second record from the same data file, so that prep meets a wrong n by itself. It must
    // fail without leaving anything in st_specific.
    ASSERT_EQ(import(&copy, text_for(f.g, rec(&f.in)->dfile)), 0);
    ((struct rt_hf_internal *)copy.idb_ptr)->n = 40;
    Solid s(&copy);
    EXPECT_EQ(s.s.prep(), RT_HF_UNUSABLE);
    EXPECT_EQ(s.s.st.st_specific, nullptr);
}

TEST(HfPlot, TessellationRefuses)
{
    Imported f(dsptri::plane_grid(2, 2, 0, 0, 1));
    // A non-null value that is never dereferenced; it shows that the refusal itself clears the
    // pointer.
    struct nmgregion *r = (struct nmgregion *)&f;
    EXPECT_EQ(rt_hf_tess(&r, nullptr, &f.in, nullptr, nullptr), RT_HF_NO_TESS);
    EXPECT_EQ(r, nullptr);
}

TEST(HfToDsp, UnitAxesGiveTheScaleDiagonal)
{
    Imported f(dsptri::plane_grid(101, 101, 0, 0, 3));
    // Conversion replaces the record in place, so the type, the method table and idb_ptr all have
    // to change together.
    ASSERT_EQ(rt_hf_to_dsp(&f.in), 0);
    ASSERT_EQ(f.in.idb_type, ID_DSP);
    EXPECT_EQ(f.in.idb_meth, &OBJ[ID_DSP]);
    const struct rt_dsp_internal *dsp = (const struct rt_dsp_internal *)f.in.idb_ptr;
    RT_CK_DSP(dsp);
    // 101 samples span 100 cells, so 10 per cell makes a side of 1000. Height keeps a scale of 1,
    // and the inverse matrix holds 0.1.
    const double want[16] = { 10, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    for (int k = 0; k < 16; k++)
        EXPECT_NEAR(dsp->dsp_solid_to_model[k], want[k], 1e-12) << k;
    EXPECT_NEAR(dsp->dsp_model_to_solid[0], 0.1, 1e-15);
    EXPECT_EQ(dsp->dsp_width, 101u);
    EXPECT_EQ(dsp->dsp_cut_style, RT_DSP_CUT_ADAPT);
    EXPECT_EQ(dsp->dsp_source, RT_DSP_SRC_FILE);
    ASSERT_NE(dsp->dsp_elevations, nullptr);
    EXPECT_EQ(dsp_elev(dsp, 100, 100), 3);
}

TEST(HfToDsp, RefusesWhatAMapCannotReadAlike)
{
    struct Case {
        const char *what;
        std::string rest, fmt;
        const char *msg;
    } cases[] = {
        { "doubles held", "shorts=0", "nus", "cannot convert float HF to DSP\n" },
        { "default fmt", "", "nd", "'nd' values" },
        { "host order", "", "hus", nullptr },
        { "longer file", "w=3 n=2", "nus", "reads exactly" },
    };
    for (const Case &c : cases) {
        dsptri::Grid g = dsptri::plane_grid(4, 2, 1, 1, 1);
        // Imported can't write doubles, so this case builds its record by hand and must free it
        // before moving on.
        if (c.fmt == "nd") {
            Dir d;
            std::vector<double> v(g.e.begin(), g.e.end());
            std::string f = d.write("d.nd", nd_bytes(v));
            struct rt_db_internal in;
            ASSERT_EQ(import(&in, text_for(g, f, c.rest, c.fmt)), 0);
            dbi_log log;
            EXPECT_EQ(rt_hf_to_dsp(&in), RT_HF_NO_DSP);
            EXPECT_EQ(in.idb_type, ID_HF);
            EXPECT_TRUE(log.has(c.msg)) << log.text;
            rt_db_free_internal(&in);
            continue;
        }
        Imported f(g, c.rest, c.fmt);
        dbi_log log;
        // Host-order shorts match the map's big-endian reading on a big-endian machine, so there
        // the conversion succeeds; elsewhere the bytes would be swapped and it is refused.
        int want = c.fmt == "hus" && ku_byteorder() == KU_BIG_ENDIAN ? 0 : RT_HF_NO_DSP;
        EXPECT_EQ(rt_hf_to_dsp(&f.in), want) << c.what;
        if (want != 0) {
            // A refusal must leave the original height field whole and usable.
            EXPECT_EQ(f.in.idb_type, ID_HF) << c.what;
            RT_CK_HF(rec(&f.in));
            if (c.msg)
                EXPECT_TRUE(log.has(c.msg)) << c.what << ": " << log.text;
        }
    }
}

TEST(HfToDsp, TheConvertedMapTracesTheSameSegments)
{
    // One fixed seed feeds both heights and rays, so each run repeats the same cases.
    uint64_t s = 31;
    struct Case {
        uint32_t w, n;
        const char *frame;
    } cases[] = { { 9, 7, "x=1,0,0 y=0,1,0 xlen=80 ylen=60 file2mm=0.5" },
                  { 6, 11, "v=3,4,5 x=0.6,0.8,0 y=0,0,1 xlen=25 ylen=300 file2mm=2" } };
    for (const Case &c : cases) {
        dsptri::Grid g = dsptri::random_grid(&s, c.w, c.n, 0, 200);
        Imported f(g, c.frame);
        struct rt_db_internal copy;
        // The conversion consumes its record, so a copy is converted and f stays a height field to
        // compare with.
        ASSERT_EQ(import(&copy, text_for(g, rec(&f.in)->dfile, c.frame)), 0);
        ASSERT_EQ(rt_hf_to_dsp(&copy), 0);
        ((struct rt_dsp_internal *)copy.idb_ptr)->dsp_cut_style = RT_DSP_CUT_DIAG_1;
        Solid hs(&f.in), ds(&copy, ID_DSP);
        ASSERT_EQ(hs.s.prep(), 0);
        ASSERT_EQ(ds.s.prep(), 0);
        PrimShot shot;
        point_t mn, mx;
        KN_VMOVE(mn, hs.s.st.st_min);
        KN_VMOVE(mx, hs.s.st.st_max);
        for (int k = 0; k < 300; k++) {
            // p and q fall in the bounding box grown by 0.3 of its span on each side, so some rays
            // graze or miss; two empty lists agree too.
            double p[3], q[3], dir[3];
            for (int a = 0; a < 3; a++) {
                double span = mx[a] - mn[a];
                p[a] = prim_rand(&s, mn[a] - 0.3 * span, mx[a] + 0.3 * span);
                q[a] = prim_rand(&s, mn[a] - 0.3 * span, mx[a] + 0.3 * span);
            }
            KN_VSUB2(dir, q, p);
            KN_VJOIN1(p, p, -3, dir); /* start well outside */
            shot.aim(p, dir);
            dsptri::Intervals a, b;
            for (struct seg *sg : shot.shoot(hs.s))
                a.push_back({ sg->seg_in.hit_dist, sg->seg_out.hit_dist });
            for (struct seg *sg : shot.shoot(ds.s))
                b.push_back({ sg->seg_in.hit_dist, sg->seg_out.hit_dist });
            // Rounding error grows with the size of the coordinates, so the allowance follows the
            // box corners; the 1 keeps it above zero.
            double scale = KN_MAGNITUDE(mx) + KN_MAGNITUDE(mn) + 1;
            EXPECT_LT(dsptri::sym_diff(a, b), 1e-7 * scale) << c.w << "x" << c.n << " ray " << k;
        }
    }
}

} // namespace
