/*
 * bot_tess_test.cpp: the triangle mesh as one non-manifold shell: the
 * shell checked through its own records (closure, counts, divergence
 * volume), repeated points made one vertex, a face dropped by its plane
 * fit taking its lone vertices with it, and the plate-mode listing read
 * from a copy of the record.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bot_test_util.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "shell_check.h"
#include "virer/primitives/bot.h"
#include "voziva/nmg.h"

namespace {

/* rt_bot_tess of one mesh into a fresh model, the shell collected. */
struct BotTess {
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    int ret = -100;
    shell_check::Shell sh;
    std::string log;
    BotTess(BotForm &bf, const struct kn_tol &tol)
    {
        kt::LogCapture cap;
        ret = rt_bot_tess(&r, m, &bf.in, nullptr, &tol);
        log = cap.text;
        if (r)
            sh = shell_check::collect(r);
    }
    ~BotTess()
    {
        nmg_km(m);
    }
};

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

std::vector<int> reversed_faces(std::vector<int> f, const std::vector<size_t> &which)
{
    for (size_t i : which)
        std::swap(f[3 * i + 1], f[3 * i + 2]);
    return f;
}

TEST(BotTess, CubesCloseWithVolumeOneWhateverTheirWinding)
{
    std::vector<size_t> all, some;
    for (size_t i = 0; i < 12; i++)
        all.push_back(i);
    std::mt19937 rng(57);
    for (size_t i = 0; i < 12; i++)
        if (rng() & 1)
            some.push_back(i);
    struct Case {
        const char *what;
        unsigned char orientation;
        std::vector<int> faces;
    } cases[] = {
        { "counter-clockwise", RT_BOT_CCW, bt_cube_faces() },
        { "clockwise", RT_BOT_CW, reversed_faces(bt_cube_faces(), all) },
        { "unoriented, some reversed", RT_BOT_UNORIENTED, reversed_faces(bt_cube_faces(), some) },
        { "unoriented, all reversed", RT_BOT_UNORIENTED, reversed_faces(bt_cube_faces(), all) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BotForm bf(bt_cube_verts(), c.faces, RT_BOT_SOLID, c.orientation);
        BotTess t(bf, kTol);
        ASSERT_EQ(t.ret, 0) << t.log;
        EXPECT_EQ(t.sh.shells, 1);
        EXPECT_EQ(t.sh.faces(), 12);
        EXPECT_EQ(t.sh.edges, 18);
        EXPECT_EQ(t.sh.vertices, 8);
        EXPECT_EQ(shell_check::closed_fault(t.sh), "");
        EXPECT_NEAR((double)shell_check::volume(t.sh), 1.0, 1e-12);
    }
}

TEST(BotTess, SurfaceTrianglesGetBothSidesAndBadFacesAreLeftOut)
{
    /* faces: a good triangle, one with an index past the table, one with
     * a negative index, one on a line, one with two corners on a point */
    std::vector<double> v = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0 };
    std::vector<int> f = { 0, 1, 2, 0, 1, 9, -1, 1, 2, 0, 1, 3, 0, 0, 2 };
    BotForm bf(v, f, RT_BOT_SURFACE);
    BotTess t(bf, kTol);
    ASSERT_EQ(t.ret, 0) << t.log;
    EXPECT_EQ(t.sh.faces(), 2);
    EXPECT_EQ(t.sh.edges, 3);
    EXPECT_EQ(t.sh.vertices, 3);
    ASSERT_EQ(t.sh.same.size(), 2u);
    /* the second face runs the first one's corners backwards */
    const auto &a = t.sh.same[0].vus, &b = t.sh.same[1].vus;
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    bool reverse = false;
    for (int s = 0; s < 3; s++)
        reverse |= a[0]->v_p == b[s]->v_p && a[1]->v_p == b[(s + 2) % 3]->v_p &&
                   a[2]->v_p == b[(s + 1) % 3]->v_p;
    EXPECT_TRUE(reverse);
}

/* The unit cube's vertices, then copies of some of them under higher
 * indices (exact, or moved by less than the tolerance); the faces use
 * the copies in places. */
TEST(BotTess, RepeatedPointsBecomeOneVertexAndTheLowestIndexWins)
{
    const double d = kTol.dist;
    struct Case {
        const char *what;
        double shift; /* of every copy, along x */
        int vertices;
        int edges;
    } cases[] = {
        { "exact copies", 0.0, 8, 18 },
        { "copies within the tolerance", 0.4 * d, 8, 18 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> v = bt_cube_verts();
        for (int i = 0; i < 8; i++) {
            v.push_back(v[3 * i] + c.shift);
            v.push_back(v[3 * i + 1]);
            v.push_back(v[3 * i + 2]);
        }
        std::vector<int> f = bt_cube_faces();
        for (size_t i = 0; i < f.size(); i += 2)
            f[i] += 8; /* every other corner names the copy */
        BotForm bf(v, f);
        BotTess t(bf, kTol);
        ASSERT_EQ(t.ret, 0) << t.log;
        EXPECT_EQ(t.sh.faces(), 12);
        EXPECT_EQ(t.sh.edges, c.edges);
        EXPECT_EQ(t.sh.vertices, c.vertices);
        EXPECT_EQ(shell_check::closed_fault(t.sh), "");
        EXPECT_NEAR((double)shell_check::volume(t.sh), 1.0, 1e-9);
        /* every vertex sits where the lower index put it */
        for (const auto &face : t.sh.same)
            for (const struct vertexuse *vu : face.vus) {
                const double *p = shell_check::at(vu);
                EXPECT_TRUE(p[0] == 0.0 || p[0] == 1.0) << p[0];
            }
    }

    /* points twice the tolerance apart stay two vertices: the copy of
     * corner 0 then makes a face of its own corners */
    std::vector<double> v = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 2.5 * d, 0, 0 };
    std::vector<int> f = { 0, 1, 2, 3, 2, 1 };
    BotForm bf(v, f, RT_BOT_SURFACE);
    BotTess t(bf, kTol);
    ASSERT_EQ(t.ret, 0) << t.log;
    EXPECT_EQ(t.sh.vertices, 4);
}

/* A triangle too small for its winding normal to count (the model takes
 * normals shorter than 2^-52 as zero) but whose corners the tolerance
 * keeps apart and off one line leaves its plane unfitted,
 * and the face is killed with the vertices only it used; the next face on
 * two of those indices must get fresh vertices, not the freed ones. */
TEST(BotTess, AFaceKilledByItsPlaneFitTakesItsVerticesOutOfTheTable)
{
    struct kn_tol tol = kTol;
    tol.dist = 1e-12;
    tol.dist_sq = tol.dist * tol.dist;
    /* the whole mesh small enough for the tolerance to resolve it */
    const double e = 1e-10, h = 1e-3;
    std::vector<double> v = { 0, 0, 0, e, 0, 0, 0, e, 0, 0, 0, h };
    struct Case {
        const char *what;
        std::vector<int> faces;
        int vertices;
    } cases[] = {
        { "then a face on two of its vertices", { 0, 1, 2, 0, 1, 3 }, 3 },
        { "then the same face again", { 0, 1, 2, 0, 1, 2, 1, 0, 3 }, 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BotForm bf(v, c.faces, RT_BOT_SURFACE);
        BotTess t(bf, tol);
        ASSERT_EQ(t.ret, 0) << t.log;
        EXPECT_EQ(t.sh.fault, "");
        EXPECT_EQ(t.sh.faces(), 2); /* the good face, both sides */
        EXPECT_EQ(t.sh.vertices, c.vertices);
        for (const auto &face : t.sh.same)
            for (const struct vertexuse *vu : face.vus) {
                ASSERT_EQ(vu->v_p->magic, NMG_VERTEX_MAGIC);
                const double *p = shell_check::at(vu);
                EXPECT_TRUE((p[0] == 0 || p[0] == e) && p[1] == 0 && (p[2] == 0 || p[2] == h))
                    << p[0] << " " << p[1] << " " << p[2];
            }
    }

    /* a mesh of such faces alone is refused, the model left empty */
    std::vector<int> f = { 0, 1, 2 };
    BotForm bf(v, f);
    BotTess t(bf, tol);
    EXPECT_EQ(t.ret, RT_BOT_TESS_FAIL);
    EXPECT_EQ(t.r, nullptr);
    EXPECT_NE(t.log.find("no face of the mesh spans a plane"), std::string::npos) << t.log;
    EXPECT_TRUE(ku_list_is_empty(&t.m->r_hd));
}

/* A fan of n triangles round vertex 0, with one vertex no face uses in
 * front (so the copy's numbering differs from the record's). */
BotForm *plate_fan(size_t n, bool normals)
{
    std::vector<double> v = { 50, 50, 50, 0, 0, 1 };
    std::vector<int> f;
    for (size_t i = 0; i <= n; i++) {
        double a = 2 * M_PI * (double)i / (double)n;
        v.push_back(cos(a));
        v.push_back(sin(a));
        v.push_back(0);
    }
    for (size_t i = 0; i < n; i++) {
        f.push_back(1);
        f.push_back((int)(2 + i));
        f.push_back((int)(3 + i));
    }
    BotForm *bf = new BotForm(v, f, RT_BOT_PLATE);
    std::vector<double> th(n, 0.5);
    bf->set_thickness(th);
    if (normals) {
        /* normal 0 up, normal 1 down; face 1 names a normal past the table */
        std::vector<int> fn;
        for (size_t i = 0; i < n; i++) {
            int k = i == 1 ? 7 : (int)(i & 1);
            fn.insert(fn.end(), { 0, 0, k });
        }
        bf->set_normals({ 0, 0, 1, 0, 0, -1 }, fn);
    }
    return bf;
}

std::vector<unsigned char> record_bytes(const struct rt_bot_internal *b)
{
    std::vector<unsigned char> out((const unsigned char *)b, (const unsigned char *)(b + 1));
    auto add = [&](const void *p, size_t n) {
        out.insert(out.end(), (const unsigned char *)p, (const unsigned char *)p + n);
    };
    add(b->faces, 3 * b->num_faces * sizeof(int));
    add(b->vertices, 3 * b->num_vertices * sizeof(double));
    add(b->thickness, b->num_faces * sizeof(double));
    if (b->normals)
        add(b->normals, 3 * b->num_normals * sizeof(double));
    if (b->face_normals)
        add(b->face_normals, 3 * b->num_face_normals * sizeof(int));
    return out;
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST(BotTess, PlateMeshesAreListedFromACopyAndLeftAsTheyWere)
{
    const size_t n = 6000;
    for (bool normals : { false, true }) {
        SCOPED_TRACE(normals ? "with normals" : "without normals");
        BotForm *bf = plate_fan(n, normals);
        std::vector<unsigned char> before = record_bytes(bf->bot());
        BotTess t(*bf, kTol);
        EXPECT_EQ(t.ret, RT_BOT_TESS_FAIL);
        EXPECT_EQ(t.r, nullptr);
        EXPECT_EQ(record_bytes(bf->bot()), before);
        /* the copy lost the unused vertex: the centre is the mean of the
         * fan's points (the apex, and the rim with its first point twice) */
        double sum[3] = { 0, 0, 0 };
        for (size_t i = 1; i < bf->bot()->num_vertices; i++)
            for (int k = 0; k < 3; k++)
                sum[k] += bf->bot()->vertices[3 * i + k];
        char centre[128];
        snprintf(centre, sizeof centre, "center pt = (%f %f %f)\n", sum[0] / (double)(n + 2),
                 sum[1] / (double)(n + 2), sum[2] / (double)(n + 2));
        EXPECT_NE(t.log.find(centre), std::string::npos) << t.log.substr(0, 200);
        EXPECT_NE(t.log.find("Vertex #0 appears in 6000 faces\n"), std::string::npos);
        EXPECT_NE(t.log.find("Vertex #1 appears in 1 faces\n"), std::string::npos);
        EXPECT_NE(t.log.find("Vertex #2 appears in 2 faces\n"), std::string::npos);
        EXPECT_NE(t.log.find("Vertex #6001 appears in 1 faces\n"), std::string::npos);
        EXPECT_EQ(t.log.find("Vertex #6002 "), std::string::npos);
        EXPECT_EQ(count_of(t.log, "appears in"), n + 2);
        if (normals) {
            /* three corners a face, one line each; face 1's normal is missing */
            EXPECT_EQ(count_of(t.log, "\tplane #"), 3 * n);
            EXPECT_EQ(count_of(t.log, "has no valid normal"), 3u);
            /* the apex is vertex 0: the planes pass through z = 1 */
            EXPECT_NE(t.log.find("\tplane #0 = (0.000000 0.000000 1.000000 1.000000)\n"),
                      std::string::npos);
            EXPECT_NE(t.log.find("\tplane #5999 = (0.000000 0.000000 -1.000000 -1.000000)\n"),
                      std::string::npos);
        } else {
            EXPECT_EQ(t.log.find("\tplane #"), std::string::npos);
        }
        delete bf;
    }
}

} // namespace
