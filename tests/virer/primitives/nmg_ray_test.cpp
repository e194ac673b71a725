// The non-manifold primitive's ray slots: shots through models built in
// memory against hand-worked distances, the segment state machine driven
// cell by cell against the transition table typed out here, the walk and
// the state repair on synthetic hit lists, a tessellated sphere against
// the same triangles as a mesh, volume by ray integration, and shots from
// several threads on one prepared model.
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bot_ray_test_util.h"
#include "kn/mat.h"
#include "kt_fatal.h"
#include "ku/malloc.h"
#include "nmg_row_test_util.h"
#include "prim_ray_test_util.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/nmg_ray.h"
#include "voziva/nmg_rt.h"

namespace {

const double kDist = 0.0005; /* the default tolerance's distance */

/* A prepared solid of row ID_NMG over the model built from t. */
struct NmgSolid {
    // Owned here and deleted by the destructor. The form f in the constructor is only a temporary
    // builder.
    PrimSolid *s = nullptr;
    // The checks are EXPECT, not ASSERT, because an ASSERT failure returns from the function,
    // which a constructor does not allow. A failed build is therefore reported and the constructor
    // still runs on.
    explicit NmgSolid(const NmgText &t)
    {
        NmgForm f;
        std::string msg;
        EXPECT_EQ(f.add(t, &msg), 0) << msg;
        struct model *m = f.m();
        // Hands the model over: with the form's pointer cleared, f no longer refers to it when f
        // goes out of scope, and the PrimSolid made on the next line is its one holder.
        f.in.idb_ptr = nullptr;
        s = new PrimSolid(ID_NMG, m);
        EXPECT_EQ(s->prep(), 0);
    }
    ~NmgSolid()
    {
        delete s;
    }
    // A copy would hold the same raw pointer and delete the solid a second time.
    NmgSolid(const NmgSolid &) = delete;
    NmgSolid &operator=(const NmgSolid &) = delete;
};

// Plain copies of one segment's distances and normals, so that tests can keep and compare results
// without holding pointers into the shot's own segment list.
struct Seg {
    double in, out;
    double nin[3], nout[3];
};

// Aims and shoots once, checks that each returned segment carries its magic number and names this
// solid, then copies it out in list order. If result is given it receives the shot's return value,
// which the cube test reads as 1 for a hit and 0 for a miss.
std::vector<Seg> shoot(NmgSolid &n, PrimShot &sh, const double pt[3], const double dir[3],
                       int *result = nullptr)
{
    sh.aim(pt, dir);
    std::vector<Seg> out;
    for (struct seg *sp : sh.shoot(*n.s, result)) {
        EXPECT_EQ(sp->l.magic, RT_SEG_MAGIC);
        EXPECT_EQ(sp->seg_stp, &n.s->st);
        Seg g = { sp->seg_in.hit_dist, sp->seg_out.hit_dist, {}, {} };
        KN_VMOVE(g.nin, sp->seg_in.hit_normal);
        KN_VMOVE(g.nout, sp->seg_out.hit_normal);
        out.push_back(g);
    }
    return out;
}

// Compares componentwise. A tol of 0 passes only for equal values, which the callers use where
// numbers should be copied or computed exactly.
void expect_vec(const double *got, double x, double y, double z, double tol = 1e-9)
{
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

/* ---- Shots through models ---- */

TEST(NmgShot, UnitCubeThroughFacesAndAlongAnEdge)
{
    NmgSolid cube(nmg_box(0, 0, 0, 1, 1, 1));
    PrimShot sh;
    // The ray starts at x = -1 and meets the faces x = 0 and x = 1, hence distances 1 and 2. The
    // entry normal points back along the ray and the exit normal along it.
    const double p1[3] = { -1, 0.5, 0.5 }, d1[3] = { 1, 0, 0 };
    int r = -1;
    std::vector<Seg> s = shoot(cube, sh, p1, d1, &r);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(r, 1);
    EXPECT_NEAR(s[0].in, 1, 1e-12);
    EXPECT_NEAR(s[0].out, 2, 1e-12);
    expect_vec(s[0].nin, -1, 0, 0);
    expect_vec(s[0].nout, 1, 0, 0);

    /* grazing the edge x = y = 0: one segment of no length */
    const double p2[3] = { -1, 1, 0.5 }, d2[3] = { 1, -1, 0 };
    s = shoot(cube, sh, p2, d2);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].in, sqrt(2.0), 1e-9);
    EXPECT_NEAR(s[0].out, sqrt(2.0), 1e-9);

    /* beside the cube */
    const double p3[3] = { -1, 1.5, 0.5 };
    EXPECT_TRUE(shoot(cube, sh, p3, d1, &r).empty());
    EXPECT_EQ(r, 0);

    /* from inside: the face behind the origin is hit at a negative distance */
    const double p4[3] = { 0.5, 0.25, 0.75 }, d4[3] = { 0, 0, -1 };
    s = shoot(cube, sh, p4, d4);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].in, -0.25, 1e-12);
    EXPECT_NEAR(s[0].out, 0.75, 1e-12);
    expect_vec(s[0].nin, 0, 0, 1);
    expect_vec(s[0].nout, 0, 0, -1);
}

TEST(NmgShot, TinyDirectionComponentsBecomeZero)
{
    NmgSolid cube(nmg_box(0, 0, 0, 1, 1, 1));
    PrimShot sh;
    const double p[3] = { -1, 0.5, 0.5 }, d[3] = { 1, 0, 0 };
    sh.aim(p, d);
    // Written after aim, straight into the ray, so that the tiny values reach the shot exactly as
    // given here.
    sh.ap.a_ray.r_dir[1] = 1e-78;
    sh.ap.a_ray.r_dir[2] = -5e-78;
    std::vector<struct seg *> segs = sh.shoot(*cube.s);
    EXPECT_EQ(sh.ap.a_ray.r_dir[1], 0.0);
    EXPECT_EQ(sh.ap.a_ray.r_dir[2], 0.0);
    // Negative zero compares equal to zero, so the check above would pass for -0.0 too. The sign
    // bit shows that the component was set to plain zero and not merely scaled down from a
    // negative number.
    EXPECT_FALSE(signbit(sh.ap.a_ray.r_dir[2]));
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, 1, 1e-12);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, 2, 1e-12);
}

TEST(NmgShot, SeparatePiecesGiveOneSegmentEach)
{
    NmgText t = nmg_box(0, 0, 0, 1, 1, 1);
    NmgText b = nmg_box(3, 0, 0, 4, 1, 1);
    // The second box's faces index its own vertex list. Once its vertices are appended to the
    // first box's, each index must be raised by the number of vertices already there.
    int base = (int)t.v.size();
    for (const NmgPt &p : b.v)
        t.v.push_back(p);
    // Takes each face by value so that renumbering leaves b unchanged. Only loop 0 is renumbered,
    // which is enough because a box face has a single boundary and no holes.
    for (NmgLoops l : b.f) {
        for (int &i : l[0])
            i += base;
        t.f.push_back(l);
    }
    NmgSolid two(t);
    PrimShot sh;
    // From x = -2 the faces at x = 0, 1, 3 and 4 give distances 2, 3, 5 and 6. The gap from 3 to 5
    // must not be bridged, and the nearer piece must come first.
    const double p[3] = { -2, 0.3, 0.6 }, d[3] = { 1, 0, 0 };
    std::vector<Seg> s = shoot(two, sh, p, d);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0].in, 2, 1e-12);
    EXPECT_NEAR(s[0].out, 3, 1e-12);
    EXPECT_NEAR(s[1].in, 5, 1e-12);
    EXPECT_NEAR(s[1].out, 6, 1e-12);
}

// Follows the model's ownership from the form through preparation to release, and calls the
// remaining slots directly on a hand-made hit.
TEST(NmgShot, PreparationMovesTheModelAndSetsTheBox)
{
    NmgForm f;
    ASSERT_EQ(f.add(nmg_box(1, 2, 3, 3, 4, 7)), 0);
    struct model *m = f.m();
    f.in.idb_ptr = nullptr;
    PrimSolid s(ID_NMG, m);
    ASSERT_EQ(s.prep(), 0);
    // After a successful prep the solid's input pointer is null and the prepared state holds the
    // very same model, so there is one holder at a time and no copy was made.
    EXPECT_EQ(s.in.idb_ptr, nullptr);
    const struct nmg_specific *ns = (const struct nmg_specific *)s.st.st_specific;
    ASSERT_NE(ns, nullptr);
    EXPECT_EQ(ns->nmg_smagic, NMG_SPEC_START_MAGIC);
    EXPECT_EQ(ns->nmg_emagic, NMG_SPEC_END_MAGIC);
    EXPECT_EQ(ns->nmg_model, m);
    EXPECT_EQ(m->manifolds, ns->nmg_manifolds);
    // The box runs from (1,2,3) to (3,4,7), so its centre is (2,3,5) and its half sides are 1, 1
    // and 2. The sphere around it has radius sqrt(6), about 2.449. The loose limits leave room for
    // a box slightly larger than the model.
    expect_vec(s.st.st_center, 2, 3, 5, 1e-3);
    double half = sqrt(1 + 1 + 4);
    EXPECT_NEAR(s.st.st_aradius, half, 2e-3);
    EXPECT_EQ(s.st.st_aradius, s.st.st_bradius);

    struct hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    h.hit_dist = 2;
    KN_VSET(h.hit_normal, 0, 0, 1);
    struct xray ray;
    memset(&ray, 0, sizeof(ray));
    ray.magic = RT_RAY_MAGIC;
    KN_VSET(ray.r_pt, 1, 1, 1);
    KN_VSET(ray.r_dir, 0, 1, 0);
    // The slot fills in the hit point from the ray: (1,1,1) plus 2 times (0,1,0) is (1,3,1),
    // compared with no tolerance.
    s.norm(&h, &ray);
    expect_vec(h.hit_point, 1, 3, 1, 0);
    struct hit_curvature cv;
    // Starts from 9 so that the zeros found afterwards must have been written by the curvature
    // slot. A planar face has no curvature, and any unit vector at right angles to the normal will
    // do for pdir.
    cv.c1 = cv.c2 = 9;
    s.curve(&cv, &h);
    EXPECT_EQ(cv.c1, 0);
    EXPECT_EQ(cv.c2, 0);
    EXPECT_NEAR(KN_VDOT(cv.pdir, h.hit_normal), 0, 1e-12);
    EXPECT_NEAR(KN_MAGNITUDE(cv.pdir), 1, 1e-12);
    // The sevens are markers: finding them again in u and dv shows that the slot leaves these
    // fields alone.
    struct hit_uv uv = { 7, 7, 7, 7 };
    PrimShot sh;
    s.uv(&sh.ap, &h, &uv);
    EXPECT_EQ(uv.u, 7);
    EXPECT_EQ(uv.dv, 7);
    {
        kt::LogCapture log;
        s.row()->ft_print(&s.st);
        EXPECT_FALSE(log.text.empty());
    }
    // Releases the prepared state by hand to check that the slot also clears st_specific, so
    // nothing is left pointing at freed memory.
    s.row()->ft_free(&s.st);
    EXPECT_EQ(s.st.st_specific, nullptr);
}

// When preparation fails, the model must stay with the input form. Were it moved first, the form
// would no longer free it.
TEST(NmgShot, EmptyModelIsNotPrepared)
{
    PrimSolid s(ID_NMG, nmg_mm());
    EXPECT_NE(s.prep(), 0);
    EXPECT_EQ(s.st.st_specific, nullptr);
    EXPECT_NE(s.in.idb_ptr, nullptr); /* still the form's, freed with it */
}

TEST(NmgShot, DamagedPreparedStateIsFatal)
{
    NmgSolid cube(nmg_box(0, 0, 0, 1, 1, 1));
    struct nmg_specific *ns = (struct nmg_specific *)cube.s->st.st_specific;
    PrimShot sh;
    const double p[3] = { -1, 0.5, 0.5 }, d[3] = { 1, 0, 0 };
    sh.aim(p, d);
    // Pairs each guard word with the message its damage must raise, so that the two checks cannot
    // be mistaken for one another.
    const struct {
        uint32_t *word;
        const char *message;
    } cases[] = {
        { &ns->nmg_smagic, "start of NMG st_specific structure corrupted\n" },
        { &ns->nmg_emagic, "end of NMG st_specific structure corrupted\n" },
    };
    // One word is damaged at a time and put back before the next round. Otherwise the second case
    // could stop at the first word's message, and the destructor would meet a damaged structure.
    for (const auto &c : cases) {
        uint32_t keep = *c.word;
        *c.word = 0xdeadbeef;
        std::string msg;
        EXPECT_TRUE(kt::raises_fatal(
            [&] { (void)cube.s->row()->ft_shot(&cube.s->st, &sh.ap.a_ray, &sh.ap, &sh.seghead); },
            &msg));
        EXPECT_EQ(msg, c.message);
        *c.word = keep;
    }
}

/* ---- The state machine, cell by cell ---- */

/* The transition table as written for the machine: per state, the cells
 * of the columns IN_IN/IN_ON/ON_IN/ON_ON, IN_OUT/ON_OUT, OUT_IN/OUT_ON,
 * OUT_OUT and ANY_ANY.  "d<t: A | B" is A when the distance from the open
 * segment's entry is below the tolerance, else B; "d>t: A | B" the same
 * for above. */
const char *const kTable[7][5] = {
    { "error", "error", "entry;1", "entry,exit;3", "entry,exit;4" },
    { "none;1", "exit;2", "none;1", "exit;2", "none;1" },
    { "error", "exit;2", "close,entry;1", "d<t: exit;2 | close,entry,exit;3",
      "d<t: exit;2 | close,entry,exit;4" },
    { "d<t: none;3 | error", "exit;2", "d<t: none;5 | close,entry;1",
      "d>t: close,entry,exit;3 | none;3", "d<t: none;3 | close,entry,exit;4" },
    { "error", "error", "d>t: close,entry;1 | none;1", "d>t: close,entry,exit;3 | none;3",
      "d>t: close,entry,exit;4 | none;4" },
    { "none;1", "exit;2", "d<t: none;5 | close,entry;1", "d<t: none;6 | close,entry,exit;3",
      "d<t: none;5 | close,entry,exit;4" },
    { "none;1", "exit;2", "d<t: none;5 | close,entry;1", "d<t: none;6 | close,entry,exit;3",
      "d<t: none;6 | close,entry,exit;4" },
};

const int kCodes[10] = { HMG_HIT_IN_IN,   HMG_HIT_IN_ON,   HMG_HIT_ON_IN,   HMG_HIT_ON_ON,
                         HMG_HIT_IN_OUT,  HMG_HIT_ON_OUT,  HMG_HIT_OUT_IN,  HMG_HIT_OUT_ON,
                         HMG_HIT_OUT_OUT, HMG_HIT_ANY_ANY };
// Parallel to kCodes: kColumn[k] is the column of kTable for kCodes[k], so the two arrays must
// keep the same order. Index 6, HMG_HIT_OUT_IN, gives column 2.
const int kColumn[10] = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 4 };

// A parsed table cell: whether the step must fail, which of the three actions it takes, and the
// state it moves to. For an error cell next stays -1 and the flags stay false.
struct Expect {
    bool error;
    bool close, entry, exit;
    int next;
};

/* One case of a cell: "none;1", "close,entry,exit;3" or "error". */
Expect parse_case(std::string c)
{
    // Splitting a conditional cell at its bar leaves blanks at both ends, and the comparison with
    // "error" below needs the bare word.
    while (!c.empty() && c[0] == ' ')
        c.erase(0, 1);
    while (!c.empty() && c.back() == ' ')
        c.pop_back();
    Expect e = { false, false, false, false, -1 };
    if (c == "error") {
        e.error = true;
        return e;
    }
    size_t semi = c.find(';');
    // For "close,entry,exit;3" this takes the part before the semicolon and searches it for each
    // action name, and atoi reads the 3 after it. The word "none" contains no action name, so all
    // three flags stay false.
    std::string acts = c.substr(0, semi);
    e.next = atoi(c.c_str() + semi + 1);
    e.close = acts.find("close") != std::string::npos;
    e.entry = acts.find("entry") != std::string::npos;
    e.exit = acts.find("exit") != std::string::npos;
    return e;
}

// Resolves a cell for one distance. Both comparisons are strict, so at d equal to t neither
// condition holds and the part after the bar applies. State 2 with HMG_HIT_OUT_OUT gives "exit;2"
// at half the tolerance, but "close,entry,exit;3" at the tolerance and at twice it.
Expect expected_cell(const char *cell, double d, double t)
{
    std::string c = cell;
    if (c.compare(0, 4, "d<t:") == 0 || c.compare(0, 4, "d>t:") == 0) {
        bool holds = c[1] == '<' ? d < t : d > t;
        size_t bar = c.find('|');
        return parse_case(holds ? c.substr(4, bar - 4) : c.substr(bar + 1));
    }
    return parse_case(c);
}

/* A record of one synthetic hit. */
struct FakeHit {
    struct nmg_hitmiss hm;
    // Stands in for a vertex: hit_private points at this word, so code that looks at the element's
    // magic number finds a vertex. There is no vertex behind it, so a FakeHit serves only where
    // nothing more of the element is read.
    uint32_t priv = NMG_VERTEX_MAGIC;
    FakeHit(int code, double dist)
    {
        memset(&hm, 0, sizeof(hm));
        hm.l.magic = NMG_HITMISS_HIT;
        hm.hit.hit_magic = RT_HIT_MAGIC;
        hm.hit.hit_dist = dist;
        // The record points into its own object. A copied FakeHit would still point at the
        // source's priv, which is why the tests keep them in named variables or on the heap.
        hm.hit.hit_private = &priv;
        hm.in_out = code;
        // The two normals differ in every component, so a test can tell which of them was copied
        // into a segment.
        KN_VSET(hm.in_normal, 1, 2, 3);
        KN_VSET(hm.out_normal, 4, 5, 6);
    }
};

// The third field is the square of the second and must change along with it.
struct kn_tol test_tol()
{
    struct kn_tol t = { KN_TOL_MAGIC, kDist, kDist * kDist, 1e-6, 0.999999 };
    return t;
}

// Runs the step function once for each state, code and distance, and compares its result, the open
// segment and the finished list with the parsed cell. Every case starts with an empty list, a
// count of 0 and, except in state 0, one open segment.
TEST(NmgSegs, EveryCellOfTheTransitionTable)
{
    struct kn_tol tol = test_tol();
    PrimShot sh;
    struct soltab *stp = (struct soltab *)&tol; /* only stored in segments */
    // Below, exactly at and above the tolerance, so that both branches of each conditional cell
    // run and the equal case is pinned down too.
    const double dists[3] = { 0.5 * kDist, kDist, 2 * kDist };
    int cells = 0;
    kt::LogCapture quiet; /* the error cells report themselves */
    for (int state = 0; state < 7; state++)
        for (int k = 0; k < 10; k++)
            for (double d : dists) {
                SCOPED_TRACE(::testing::Message() << "state " << state << " code 0x" << std::hex
                                                  << kCodes[k] << std::dec << " d " << d);
                Expect e = expected_cell(kTable[state][kColumn[k]], d, kDist);
                struct seg *open = nullptr;
                if (state > 0) {
                    open = rt_seg_take(&sh.res);
                    // With the entry at 0, the hit's distance d is also its distance from the
                    // entry, the quantity the table's conditions measure.
                    open->seg_in.hit_dist = 0;
                    // A marker that no hit here can produce, so an exit that should have been left
                    // alone can be told from one that was written.
                    open->seg_out.hit_dist = -7;
                }
                struct seg *before = open;
                int count = 0;
                FakeHit h(kCodes[k], d);
                int next = nmg_ray_state_step(state, &sh.seghead, &open, &count, &h.hm, stp,
                                              &sh.ap, &tol);
                cells++;
                if (e.error) {
                    EXPECT_EQ(next, NMG_RAY_BAD_MOVE);
                    // A refused move must leave everything as it was: the same open segment and
                    // nothing counted.
                    EXPECT_EQ(open, before);
                    EXPECT_EQ(count, 0);
                } else {
                    EXPECT_EQ(next, e.next);
                    EXPECT_EQ(count, e.close ? 1 : 0);
                    if (e.close) {
                        ASSERT_EQ(ku_list_len(&sh.seghead.l), 1u);
                        // The finished segment must be the one that was open before, with its
                        // entry and exit untouched. The hit's values belong to the new segment
                        // opened in its place.
                        struct seg *closed = (struct seg *)sh.seghead.l.forw;
                        EXPECT_EQ(closed, before);
                        EXPECT_EQ(closed->seg_in.hit_dist, 0);
                        EXPECT_EQ(closed->seg_out.hit_dist, -7);
                    }
                    ASSERT_NE(open, nullptr); /* every state but 0 keeps one open */
                    if (!e.close && state > 0)
                        EXPECT_EQ(open, before);
                    if (state == 0 || e.close)
                        EXPECT_EQ(open->seg_stp, stp); /* a segment opened here */
                    // Without an entry action the open segment is still the old one, whose entry
                    // was set to 0 above. In state 0 each cell that is not an error has an entry
                    // action, so a fresh segment is not read before it is filled.
                    EXPECT_EQ(open->seg_in.hit_dist, e.entry ? d : 0);
                    if (e.entry)
                        expect_vec(open->seg_in.hit_normal, 1, 2, 3, 0);
                    if (e.exit) {
                        EXPECT_EQ(open->seg_out.hit_dist, d);
                        expect_vec(open->seg_out.hit_normal, 4, 5, 6, 0);
                    } else if (!e.close && state > 0) {
                        // Checked only for a segment carried over from before the step, as a
                        // freshly opened one was never given the marker.
                        EXPECT_EQ(open->seg_out.hit_dist, -7);
                    }
                }
                // Puts the segment still open on the list with any closed one, so that recycle
                // takes both. The length check above relies on the list being empty when the next
                // case starts.
                if (open)
                    ku_list_insert(&sh.seghead.l, &open->l);
                sh.recycle();
            }
    EXPECT_EQ(cells, 7 * 10 * 3);
}

// Covers the two refusals apart from the table's own error cells: an unknown code, and a needed
// segment that is absent.
TEST(NmgSegs, BogusCodesAndMissingSegments)
{
    struct kn_tol tol = test_tol();
    PrimShot sh;
    int count = 0;
    for (int state = 0; state < 7; state++) {
        SCOPED_TRACE(state);
        kt::LogCapture log;
        FakeHit h(0x33, 1.0);
        // No segment is open even in states above 0, yet the answer is NMG_RAY_BAD_CODE, so the
        // code is judged before the segment is needed.
        struct seg *open = nullptr;
        EXPECT_EQ(nmg_ray_state_step(state, &sh.seghead, &open, &count, &h.hm, nullptr, &sh.ap,
                                     &tol),
                  NMG_RAY_BAD_CODE);
        EXPECT_NE(log.text.find("bogus hit in/out status"), std::string::npos);
    }
    /* a cell that measures the distance with no open segment */
    kt::LogCapture log;
    // This cell must compare the hit with the open segment's entry. With none open the step has to
    // report it and return NMG_RAY_BAD_MOVE, leaving the pointer null and the count at 0.
    FakeHit h(HMG_HIT_OUT_OUT, 1.0);
    struct seg *open = nullptr;
    EXPECT_EQ(nmg_ray_state_step(NMG_RAY_EXITED, &sh.seghead, &open, &count, &h.hm, nullptr,
                                 &sh.ap, &tol),
              NMG_RAY_BAD_MOVE);
    EXPECT_NE(log.text.find("Bad seg_p pointer"), std::string::npos);
    EXPECT_EQ(open, nullptr);
    EXPECT_EQ(count, 0);
}

/* ---- The walk over whole hit lists ---- */

struct WalkCase {
    const char *what;
    std::vector<std::pair<int, double>> hits;
    // Entry and exit of each expected segment in order. An empty list also means that the walk
    // returns 0.
    std::vector<std::pair<double, double>> segs;
    const char *logged; /* or null */
};

TEST(NmgSegs, WalksOverHitLists)
{
    const double t = kDist;
    // The graze cases show that closeness is measured from the entry. With the entry at 1, a graze
    // at 1 + t/2 is within t and only moves the exit there. A graze at 3 is 2 away, so the first
    // segment closes as 1 to 2 and a second runs from 3 to 3. Among the errors, one met while
    // still inside drops the open segment, while one met after an exit keeps the finished one.
    const WalkCase cases[] = {
        { "through a closed box", { { HMG_HIT_OUT_IN, 1 }, { HMG_HIT_IN_OUT, 2 } }, { { 1, 2 } },
          nullptr },
        { "grazing an edge", { { HMG_HIT_OUT_OUT, 1 } }, { { 1, 1 } }, nullptr },
        { "in and out twice",
          { { HMG_HIT_OUT_IN, 1 }, { HMG_HIT_IN_OUT, 2 }, { HMG_HIT_OUT_IN, 3 },
            { HMG_HIT_IN_OUT, 4 } },
          { { 1, 2 }, { 3, 4 } },
          nullptr },
        { "an internal face",
          { { HMG_HIT_OUT_IN, 1 }, { HMG_HIT_IN_IN, 1.5 }, { HMG_HIT_IN_OUT, 2 } },
          { { 1, 2 } },
          nullptr },
        { "a graze near the entry moves the exit",
          { { HMG_HIT_OUT_IN, 1 }, { HMG_HIT_IN_OUT, 1 + t / 5 }, { HMG_HIT_OUT_OUT, 1 + t / 2 } },
          { { 1, 1 + t / 2 } },
          nullptr },
        { "a graze farther on starts a segment of its own",
          { { HMG_HIT_OUT_IN, 1 }, { HMG_HIT_IN_OUT, 2 }, { HMG_HIT_OUT_OUT, 3 } },
          { { 1, 2 }, { 3, 3 } },
          nullptr },
        { "input ending inside", { { HMG_HIT_OUT_IN, 1 } }, {},
          "Input ended at non-terminal FSM state" },
        { "a bogus code while inside", { { HMG_HIT_OUT_IN, 1 }, { 0x33, 2 } }, {},
          "bogus hit in/out status" },
        { "an exit without entry", { { HMG_HIT_IN_OUT, 1 }, { HMG_HIT_OUT_IN, 2 } }, {},
          "exit without entry" },
        { "an error after the exit keeps the segment",
          { { HMG_HIT_OUT_IN, 1 }, { HMG_HIT_IN_OUT, 2 }, { HMG_HIT_IN_IN, 3 } },
          { { 1, 2 } },
          "State transition error." },
    };
    struct kn_tol tol = test_tol();
    for (const WalkCase &c : cases) {
        SCOPED_TRACE(c.what);
        PrimShot sh;
        // Taking one segment makes the pool allocate, and putting it back gives a full count to
        // compare with after the walk.
        struct seg *warm = rt_seg_take(&sh.res); /* fill the pool, then count it */
        ku_list_insert(&sh.res.re_seg, &warm->l);
        size_t pool = ku_list_len(&sh.res.re_seg);
        std::vector<FakeHit *> hits;
        struct ray_data rd;
        memset(&rd, 0, sizeof(rd));
        ku_list_init(&rd.rd_hit);
        for (const auto &h : c.hits) {
            // The list links the records by address, so each is allocated on its own and stays put
            // while the vector of pointers grows.
            hits.push_back(new FakeHit(h.first, h.second));
            ku_list_insert(&rd.rd_hit, &hits.back()->hm.l);
        }
        rd.rd_ray = &sh.ap.a_ray;
        rd.rd_tol = &tol;
        kt::LogCapture log;
        // The result must agree with the list's length. Where input ends inside, the walk has
        // taken a segment but returns 0, and the pool count below shows that the segment went
        // back.
        int n = nmg_ray_walk_states(&rd, &sh.ap, &sh.seghead, nullptr);
        ASSERT_EQ(n, (int)c.segs.size());
        ASSERT_EQ(ku_list_len(&sh.seghead.l), c.segs.size());
        size_t i = 0;
        const struct seg *sp;
        KU_LIST_FOR(sp, const struct seg, &sh.seghead.l)
        {
            EXPECT_EQ(sp->l.magic, RT_SEG_MAGIC);
            // Compared exactly, since the walk copies hit distances into segments without
            // recomputing them.
            EXPECT_EQ(sp->seg_in.hit_dist, c.segs[i].first);
            EXPECT_EQ(sp->seg_out.hit_dist, c.segs[i].second);
            i++;
        }
        /* every segment taken is on the list or back in the pool */
        EXPECT_EQ(ku_list_len(&sh.res.re_seg) + c.segs.size(), pool);
        if (c.logged)
            EXPECT_NE(log.text.find(c.logged), std::string::npos) << log.text;
        for (FakeHit *h : hits)
            delete h;
    }
}

/* ---- State repair on real uses of a cube ---- */

struct CubeUses {
    // Holds the model that all the pointers below lead into, so they are valid only as long as
    // this object lives.
    NmgForm f;
    std::vector<const struct edgeuse *> eus; /* one per edge */
    const struct faceuse *fu = nullptr;
    CubeUses()
    {
        EXPECT_EQ(f.add(nmg_box(0, 0, 0, 1, 1, 1)), 0);
        const struct nmgregion *r = NMG_LIST_FIRST(const struct nmgregion, &f.m()->r_hd);
        const struct shell *s = NMG_LIST_FIRST(const struct shell, &r->s_hd);
        fu = NMG_LIST_FIRST(const struct faceuse, &s->fu_hd);
        // An edge is met again in each face that uses it. Remembering the edges already seen keeps
        // only the first use of each, which leaves the cube's 12.
        std::vector<const struct edge *> seen;
        const struct faceuse *u;
        KU_LIST_FOR(u, const struct faceuse, &s->fu_hd)
        {
            const struct loopuse *lu = NMG_LIST_FIRST(const struct loopuse, &u->lu_hd);
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            {
                if (std::find(seen.begin(), seen.end(), eu->e_p) == seen.end()) {
                    seen.push_back(eu->e_p);
                    eus.push_back(eu);
                }
            }
        }
        EXPECT_EQ(eus.size(), 12u);
    }
    const fastf_t *pt(const struct edgeuse *eu) const
    {
        return eu->vu_p->v_p->vg_p->coord;
    }
    /* An edge sharing nothing with eu's: no vertex (so no face either). */
    const struct edgeuse *disjoint(const struct edgeuse *eu) const
    {
        for (const struct edgeuse *o : eus) {
            const struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
            const struct vertex *c = o->vu_p->v_p, *d = o->eumate_p->vu_p->v_p;
            if (a != c && a != d && b != c && b != d) {
                // Vertices alone do not settle it: opposite edges of one cube face share no vertex
                // but lie in the same face. The faces around both edges are therefore compared
                // too. The edges x = y = 0 and x = y = 1 pass both checks.
                bool shares_face = false;
                for (const struct edgeuse *x = eu;;) {
                    const struct faceuse *fx = (const struct faceuse *)x->up.lu_p->up.fu_p;
                    for (const struct edgeuse *y = o;;) {
                        const struct faceuse *fy = (const struct faceuse *)y->up.lu_p->up.fu_p;
                        shares_face |= fx->f_p == fy->f_p;
                        // Stepping to the mate and then to its radial neighbour leads to a use of
                        // the same edge in the next face around it. Repeated, this returns to the
                        // starting use, which ends the loop.
                        y = y->eumate_p->radial_p;
                        if (y == o)
                            break;
                    }
                    x = x->eumate_p->radial_p;
                    if (x == eu)
                        break;
                }
                if (!shares_face)
                    return o;
            }
        }
        return nullptr;
    }
};

TEST(NmgSegs, StateRepairMeetsAtASharedElement)
{
    CubeUses cube;
    struct kn_tol tol = test_tol();
    PrimShot sh;
    const struct edgeuse *e1 = cube.eus[0];
    // The last two records do not fit together: h1 ends outside while h2 begins inside. The repair
    // has to find an element that both of their uses touch and make them meet on it.
    FakeHit h0(HMG_HIT_OUT_IN, 1), h1(HMG_HIT_IN_OUT, 2), h2(HMG_HIT_IN_OUT, 3);
    h0.hm.out_use = &cube.fu->l.magic;
    h1.hm.out_use = &e1->l.magic;
    h2.hm.out_use = &e1->radial_p->l.magic; /* another use of the same edge */
    struct ray_data rd;
    memset(&rd, 0, sizeof(rd));
    ku_list_init(&rd.rd_hit);
    ku_list_insert(&rd.rd_hit, &h0.hm.l);
    ku_list_insert(&rd.rd_hit, &h1.hm.l);
    ku_list_insert(&rd.rd_hit, &h2.hm.l);
    rd.rd_ray = &sh.ap.a_ray;
    rd.rd_tol = &tol;
    rd.rd_ap = &sh.ap;
    EXPECT_EQ(check_hitstate(&rd.rd_hit, &rd, nullptr), 0);
    EXPECT_EQ(h0.hm.in_out, HMG_HIT_OUT_IN);
    // The pair now joins at the shared element: h1 ends ON and h2 begins ON, while the outer ends
    // of the list keep their states.
    EXPECT_EQ(h1.hm.in_out, HMG_HIT_IN_ON);
    EXPECT_EQ(h2.hm.in_out, HMG_HIT_ON_OUT);
    /* the use it leaves by is now an element both uses touch */
    const uint32_t *u = h1.hm.out_use;
    // Uses are recorded as pointers to magic numbers, so elements are recognised by address. The
    // edge and its two end vertices are the first candidates.
    const void *edge_bits[3] = { e1->e_p, e1->vu_p->v_p, e1->eumate_p->vu_p->v_p };
    bool ok = u == edge_bits[0] || u == edge_bits[1] || u == edge_bits[2];
    const struct edgeuse *x = e1;
    // Goes once around the edge, since a face on any side of it is common to both uses as well.
    do { /* or a face of the edge */
        ok |= u == (const uint32_t *)x->up.lu_p->up.fu_p->f_p;
        x = x->eumate_p->radial_p;
    } while (x != e1);
    EXPECT_TRUE(ok);
    /* and the repaired list walks into one segment */
    EXPECT_EQ(nmg_ray_walk_states(&rd, &sh.ap, &sh.seghead, nullptr), 1);
}

TEST(NmgSegs, StateRepairWithoutACommonElementLeavesTheStates)
{
    CubeUses cube;
    struct kn_tol tol = test_tol();
    PrimShot sh;
    const struct edgeuse *e1 = cube.eus[0];
    // An edge with no vertex or face in common with e1, so the repair finds nothing on which h1
    // and h2 could meet.
    const struct edgeuse *e2 = cube.disjoint(e1);
    ASSERT_NE(e2, nullptr);
    FakeHit h0(HMG_HIT_OUT_IN, 1), h1(HMG_HIT_IN_OUT, 2), h2(HMG_HIT_IN_OUT, 3);
    h0.hm.out_use = &cube.fu->l.magic;
    h1.hm.out_use = &e1->l.magic;
    h2.hm.out_use = &e2->l.magic;
    struct ray_data rd;
    memset(&rd, 0, sizeof(rd));
    ku_list_init(&rd.rd_hit);
    for (FakeHit *h : { &h0, &h1, &h2 })
        ku_list_insert(&rd.rd_hit, &h->hm.l);
    rd.rd_ray = &sh.ap.a_ray;
    rd.rd_tol = &tol;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char dir[] = "/tmp/nmg_segs_XXXXXX"; /* the plot file lands here */
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The failed repair writes its plot into the current directory, so the test works in a
    // directory of its own and goes back before removing it.
    ASSERT_EQ(chdir(dir), 0);
    kt::LogCapture log;
    // Still returns 0 with the mismatch left in place. In this test the log is what tells that the
    // repair failed.
    EXPECT_EQ(check_hitstate(&rd.rd_hit, &rd, nullptr), 0);
    ASSERT_EQ(chdir(cwd), 0);
    std::string cmd = std::string("rm -rf ") + dir;
    EXPECT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(h1.hm.in_out, HMG_HIT_IN_OUT);
    EXPECT_EQ(h2.hm.in_out, HMG_HIT_IN_OUT);
    EXPECT_EQ(h1.hm.out_use, &e1->l.magic);
    EXPECT_NE(log.text.find("Unable to fix state transition--->"), std::string::npos);
    EXPECT_NE(log.text.find("topo table NEXT"), std::string::npos);
}

// The only hit starts inside, so no segment can begin. The test checks that the call still cleans
// up fully after giving up.
TEST(NmgSegs, NoHitFromOutsideMakesNothing)
{
    CubeUses cube;
    struct kn_tol tol = test_tol();
    PrimShot sh;
    /* a real record of the cube, so its table slot can be cleared */
    const struct vertex *v = cube.eus[0]->vu_p->v_p;
    // Taken from the supply and not made as a FakeHit, because nmg_ray_segs gives its records back
    // to the supply, where a local object must not end up.
    struct nmg_hitmiss *a = nmg_hitmiss_get();
    a->l.magic = NMG_HITMISS_HIT;
    a->hit.hit_dist = 1;
    a->hit.hit_private = (void *)v;
    a->in_out = HMG_HIT_IN_OUT;
    // One slot for each index the model has handed out, so that any element's index is valid in
    // the table.
    std::vector<struct nmg_hitmiss *> table((size_t)cube.f.m()->maxindex, nullptr);
    table[v->index] = a;
    struct ray_data rd;
    memset(&rd, 0, sizeof(rd));
    rd.magic = NMG_RAY_DATA_MAGIC;
    rd.rd_model = cube.f.m();
    rd.rd_table = table.data();
    ku_list_init(&rd.rd_hit);
    ku_list_init(&rd.rd_miss);
    ku_list_init(&rd.rd_table_only);
    ku_list_insert(&rd.rd_hit, &a->l);
    rd.rd_ray = &sh.ap.a_ray;
    rd.rd_tol = &tol;
    rd.rd_ap = &sh.ap;
    rd.rd_seghead = &sh.seghead;
    // Counted after the record was taken, so its return shows as exactly one more.
    size_t supply = nmg_hitmiss_supply_len();
    kt::LogCapture log;
    EXPECT_EQ(nmg_ray_segs(&rd, nullptr), 0);
    EXPECT_NE(log.text.find("This better be a 2-manifold face"), std::string::npos);
    EXPECT_TRUE(ku_list_is_empty(&sh.seghead.l));
    EXPECT_TRUE(ku_list_is_empty(&rd.rd_hit));
    EXPECT_EQ(nmg_hitmiss_supply_len(), supply + 1); /* the record went back */
    EXPECT_EQ(table[v->index], nullptr);              /* and its slot was cleared */
}

/* ---- Against the same triangles as a mesh ---- */

struct rt_bot_internal *bot_of(const BotMesh &m)
{
    // Zeroed, so the fields not set below are null or 0.
    struct rt_bot_internal *b = (struct rt_bot_internal *)ku_calloc(1, sizeof(*b), "test bot");
    b->magic = RT_BOT_INTERNAL_MAGIC;
    b->mode = RT_BOT_SOLID;
    b->orientation = RT_BOT_CCW;
    // The mesh keeps its coordinates and vertex indices in flat arrays, three numbers to a vertex
    // and three to a triangle.
    b->num_vertices = m.v.size() / 3;
    // The arrays are copied to the heap, so the form does not depend on the lifetime of the mesh
    // it came from.
    b->vertices = (fastf_t *)ku_malloc(m.v.size() * sizeof(fastf_t), "test verts");
    memcpy(b->vertices, m.v.data(), m.v.size() * sizeof(fastf_t));
    b->num_faces = m.f.size() / 3;
    b->faces = (int *)ku_malloc(m.f.size() * sizeof(int), "test faces");
    memcpy(b->faces, m.f.data(), m.f.size() * sizeof(int));
    return b;
}

/* Rays from a sphere of radius 30 at points within 12 of the centre. */
void random_ray(uint64_t *st, double p[3], double d[3])
{
    // Drawing z evenly from -1 to 1 together with an even angle spreads the points evenly over the
    // sphere, where two even angles would crowd them at the poles. s is the radius of the circle
    // at height z.
    double a = prim_rand(st, 0, 2 * M_PI), z = prim_rand(st, -1, 1);
    double s = sqrt(1 - z * z);
    double q[3] = { 30 * s * cos(a), 30 * s * sin(a), 30 * z };
    // Each coordinate is drawn on its own, so the target can lie up to 12 * sqrt(3), about 20.8,
    // from the centre. That is still inside the starting sphere, and far enough out for some rays
    // to miss a model of radius 10.
    double aim[3] = { prim_rand(st, -12, 12), prim_rand(st, -12, 12), prim_rand(st, -12, 12) };
    KN_VMOVE(p, q);
    KN_VSUB2(d, aim, q);
    kn_vec_unitize(d);
}

std::vector<std::vector<Seg>> shoot_many(NmgSolid &n, int count, uint64_t seed)
{
    // The shot state and the random state are local, so calls from several threads share only the
    // solid. The same seed gives the same rays in the same order.
    PrimShot sh;
    std::vector<std::vector<Seg>> out;
    uint64_t st = seed;
    for (int i = 0; i < count; i++) {
        double p[3], d[3];
        random_ray(&st, p, d);
        out.push_back(shoot(n, sh, p, d));
    }
    return out;
}

/* Segments longer than a graze: a ray passing within the distance
 * tolerance of an edge on the silhouette may graze the model and miss the
 * mesh. */
std::vector<std::pair<double, double>> long_segs(const std::vector<std::pair<double, double>> &s)
{
    std::vector<std::pair<double, double>> out;
    // The limit is 4 * 0.0005 = 0.002, so shorter segments are dropped from both sides before they
    // are compared.
    for (const auto &g : s)
        if (g.second - g.first > 4 * kDist)
            out.push_back(g);
    return out;
}

TEST(NmgShot, SphereModelAgreesWithTheSameTrianglesAsAMesh)
{
    BotMesh mesh = bot_sphere(10, 24, 12);
    // Both solids come from the same vertices and triangles, so differences between them are due
    // to the intersection code and not to the shape.
    NmgSolid model(nmg_from_triangles(mesh.v, mesh.f));
    PrimSolid bot(ID_BOT, bot_of(mesh));
    ASSERT_EQ(bot.prep(), 0);
    PrimShot sh_model, sh_bot;
    uint64_t st = 12345;
    int rays = 10000, hits = 0, exact = 0;
    for (int i = 0; i < rays; i++) {
        double p[3], d[3];
        random_ray(&st, p, d);
        std::vector<std::pair<double, double>> got, want;
        for (const Seg &g : shoot(model, sh_model, p, d)) {
            got.push_back({ g.in, g.out });
            /* the model's normals are its face planes, outward */
            EXPECT_LE(KN_VDOT(g.nin, d), 0) << "ray " << i;
            EXPECT_GE(KN_VDOT(g.nout, d), 0) << "ray " << i;
        }
        sh_bot.aim(p, d);
        for (struct seg *sp : sh_bot.shoot(bot))
            want.push_back({ sp->seg_in.hit_dist, sp->seg_out.hit_dist });
        // First asks for the same number of segments with ends equal to within 1e-9. Only rays
        // that fail this go on to the looser comparison below.
        bool same = got.size() == want.size();
        for (size_t k = 0; same && k < got.size(); k++)
            same = fabs(got[k].first - want[k].first) < 1e-9 &&
                   fabs(got[k].second - want[k].second) < 1e-9;
        exact += same;
        // Counted from the mesh alone, so that the figure does not depend on the code under test.
        hits += !want.empty();
        if (same)
            continue;
        /* near an edge the model meets the edge within its tolerance, the
         * mesh the face exactly: the same segments, a little apart */
        got = long_segs(got);
        want = long_segs(want);
        ASSERT_EQ(got.size(), want.size()) << "ray " << i;
        for (size_t k = 0; k < got.size(); k++) {
            EXPECT_NEAR(got[k].first, want[k].first, 2e-3) << "ray " << i;
            EXPECT_NEAR(got[k].second, want[k].second, 2e-3) << "ray " << i;
        }
    }
    // More than 2500 of the 10000 rays must hit. Without this the test could pass by comparing
    // empty results.
    EXPECT_GT(hits, rays / 4);
    // At least 9900 rays must agree closely, which keeps the looser comparison from hiding a
    // general loss of accuracy.
    EXPECT_GE(exact, rays - rays / 100); /* all but rays grazing an edge */
    // Shots use a table that belongs to the thread. After all of them it must hold no leftover
    // entries, which a later shot could take for its own.
    EXPECT_TRUE(rt_nmg_thread_table_clear());
}

TEST(NmgShot, RayIntegratedVolumeOfTheLPrism)
{
    NmgSolid l(nmg_l_prism());
    PrimShot sh;
    /* along z on a grid of cell centres */
    int n = 40;
    double cell = 2.0 / n, vol = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            double p[3] = { (i + 0.5) * cell, (j + 0.5) * cell, -5 }, d[3] = { 0, 0, 1 };
            for (const Seg &s : shoot(l, sh, p, d))
                vol += (s.out - s.in) * cell * cell;
        }
    EXPECT_NEAR(vol, 3, 1e-9);

    /* obliquely, across a window that covers the prism */
    double d[3] = { 1, 2, 3 };
    kn_vec_unitize(d);
    double u[3], v[3];
    // u is at right angles to d and v to both. With unit lengths, a square of side step in this
    // plane stands for step * step of area across the ray.
    kn_vec_ortho(u, d);
    KN_VCROSS(v, d, u);
    double c[3] = { 1, 1, 0.5 };
    int m = 200;
    // The window reaches 4 to each side of c, and 200 steps across 8 units are 0.04 each.
    double w = 4.0, step = 2 * w / m;
    vol = 0;
    for (int i = 0; i < m; i++)
        for (int j = 0; j < m; j++) {
            double a = -w + (i + 0.5) * step, b = -w + (j + 0.5) * step;
            double p[3];
            KN_VJOIN2(p, c, a, u, b, v);
            // Moves the origin back 10 units against the direction, so that each ray starts
            // outside the prism.
            KN_VJOIN1(p, p, -10, d);
            for (const Seg &s : shoot(l, sh, p, d))
                vol += (s.out - s.in) * step * step;
        }
    // Here the outline cuts through cells, and each cell counts by its centre ray alone. The sum
    // is therefore only close to 3 and needs a wider limit than the grid along z.
    EXPECT_NEAR(vol, 3, 0.02);
}

TEST(NmgShot, ThreadsShootOnePreparedModel)
{
    BotMesh mesh = bot_sphere(10, 16, 8);
    NmgSolid model(nmg_from_triangles(mesh.v, mesh.f));
    const int threads = 8, rays = 1500;
    // Sized before any thread starts, so that each thread writes only its own element and the
    // outer vectors never reallocate.
    std::vector<std::vector<std::vector<Seg>>> ref(threads), got(threads);
    // The reference is shot first, on one thread, with the same seeds the threads will use.
    for (int t = 0; t < threads; t++)
        ref[t] = shoot_many(model, rays, 1000 + t);
    // int and not bool: a vector of bool packs its elements into shared words, and threads writing
    // neighbouring ones would race.
    std::vector<int> clear(threads, 0);
    std::vector<std::thread> pool;
    // t is captured by value because the loop changes it while earlier threads may still be
    // running.
    for (int t = 0; t < threads; t++)
        pool.emplace_back([&, t] {
            got[t] = shoot_many(model, rays, 1000 + t);
            // Asked from inside the thread, as the table is kept per thread and the main thread
            // would see only its own.
            clear[t] = rt_nmg_thread_table_clear();
        });
    // All threads must have finished before their results are read.
    for (std::thread &th : pool)
        th.join();
    for (int t = 0; t < threads; t++) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(clear[t]);
        ASSERT_EQ(got[t].size(), ref[t].size());
        for (size_t i = 0; i < ref[t].size(); i++) {
            ASSERT_EQ(got[t][i].size(), ref[t][i].size()) << "ray " << i;
            for (size_t k = 0; k < ref[t][i].size(); k++) {
                // Exact equality: the same rays on the same model repeat the same arithmetic, so
                // any difference would point to state shared between threads.
                EXPECT_EQ(got[t][i][k].in, ref[t][i][k].in);
                EXPECT_EQ(got[t][i][k].out, ref[t][i][k].out);
            }
        }
    }
}

// A plot file that cannot be opened must cost only the picture. The trace goes on and the segments
// come out as without tracing.
TEST(NmgShot, TraceWithAnUnwritablePlotDirectoryGoesOn)
{
    NmgSolid cube(nmg_box(0, 0, 0, 1, 1, 1));
    PrimShot sh;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char dir[] = "/tmp/nmg_plot_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    ASSERT_EQ(rmdir(dir), 0); /* nothing can be made here now */
    // The debug flags are global, so they are saved here and put back before the later ASSERTs. A
    // failure there then cannot leave tracing on for other tests.
    uint32_t keep = nmg_debug;
    nmg_debug |= NMG_DEBUG_RT_SEGS | NMG_DEBUG_RT_SHOT;
    // Declared outside the log's scope so that the segments can be checked after the flags and the
    // directory are restored.
    std::vector<Seg> s;
    {
        kt::LogCapture log;
        const double p[3] = { -1, 0.5, 0.5 }, d[3] = { 1, 0, 0 };
        s = shoot(cube, sh, p, d);
        // At y = 5 this ray passes well clear of the cube, which brings out the trace's message
        // for a miss.
        const double q[3] = { -1, 5, 0.5 };
        EXPECT_TRUE(shoot(cube, sh, q, d).empty());
        EXPECT_NE(log.text.find(".plot3"), std::string::npos); /* the file it could not make */
        EXPECT_EQ(log.text.find("overlay"), std::string::npos);
        EXPECT_NE(log.text.find("Segment List (1 segments) (after)"), std::string::npos);
        EXPECT_NE(log.text.find("ray missed NMG"), std::string::npos);
    }
    nmg_debug = keep;
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].in, 1, 1e-12);
    EXPECT_NEAR(s[0].out, 2, 1e-12);
}

} // namespace
