/*
 * bot_plot_test.cpp: the triangle mesh's wireframes: the box past the
 * face threshold written out corner by corner, every valid face drawn
 * below it, and the view-dependent wireframe checked against the mesh's
 * own faces at spacing 0, against nothing past the mesh's size, for
 * monotony in between, and against the plain wireframe when the vertex
 * tree cannot be built.
 */
#include <math.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "kn/vlist.h"
#include "ku/list.h"
#include "virer/functab.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/bot_lod.h"
#include "virer/primitives/bot_plot.h"
#include "virer/rtg.h"
#include "virer/view_info.h"
#include "bot_test_util.h"

namespace {

struct Cmd {
    int cmd;
    std::array<double, 3> p;
};

/* A vector list that gives its chunks back when done. */
struct VList {
    struct ku_list head;
    VList()
    {
        ku_list_init(&head);
    }
    ~VList()
    {
        ku_list_free(&head);
    }
    std::vector<Cmd> cmds() const
    {
        std::vector<Cmd> out;
        for (const struct ku_list *l = head.forw; l != &head; l = l->forw) {
            const struct kn_vlist *v = (const struct kn_vlist *)l;
            for (size_t i = 0; i < v->nused; i++)
                out.push_back({ v->cmd[i], { v->pt[i][0], v->pt[i][1], v->pt[i][2] } });
        }
        return out;
    }
};

struct view_info view(double spacing, size_t threshold = 0)
{
    struct view_info info;
    memset(&info, 0, sizeof(info));
    info.sample_spacing = spacing;
    info.bot_threshold = threshold;
    return info;
}

std::vector<Cmd> plot(BotForm &m, const struct view_info *info)
{
    VList vl;
    EXPECT_EQ(OBJ[ID_BOT].ft_plot(&vl.head, &m.in, nullptr, nullptr, info), 0);
    return vl.cmds();
}

std::vector<Cmd> adaptive(BotForm &m, double spacing)
{
    VList vl;
    struct view_info info = view(spacing);
    EXPECT_EQ(OBJ[ID_BOT].ft_adaptive_plot(&vl.head, &m.in, &info), 0);
    return vl.cmds();
}

/* A zigzag strip of n faces over n + 2 vertices, plus one vertex no face
 * uses far away. */
BotForm *strip(size_t n)
{
    std::vector<double> v;
    std::vector<int> f;
    for (size_t i = 0; i < n + 2; i++)
        v.insert(v.end(), { (double)i, (double)(i % 2), 0.25 * (double)(i % 3) });
    v.insert(v.end(), { 1000, 1000, 1000 });
    for (size_t i = 0; i < n; i++)
        f.insert(f.end(), { (int)i, (int)i + 1, (int)i + 2 });
    return new BotForm(v, f);
}

/* Faces drawn as a move and three draws, each stroke read back as the
 * three vertex indices it visits (by exact position), sorted. */
std::vector<std::array<int, 3>> strokes(const std::vector<Cmd> &c, const std::vector<double> &v)
{
    std::map<std::array<double, 3>, int> at;
    for (size_t i = 0; i < v.size() / 3; i++)
        at[{ v[3 * i], v[3 * i + 1], v[3 * i + 2] }] = (int)i;
    std::vector<std::array<int, 3>> out;
    EXPECT_EQ(c.size() % 4, 0u);
    for (size_t i = 0; i + 3 < c.size(); i += 4) {
        EXPECT_EQ(c[i].cmd, KN_VLIST_LINE_MOVE);
        EXPECT_EQ(c[i + 3].p, c[i].p); /* closed */
        std::array<int, 3> t;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(c[i + 1 + k].cmd, KN_VLIST_LINE_DRAW);
            auto it = at.find(c[i + k].p);
            EXPECT_NE(it, at.end());
            t[k] = it == at.end() ? -1 : it->second;
        }
        std::sort(t.begin(), t.end());
        out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

/* A UV sphere of radius r: seg meridians, rings parallels between the
 * poles; 2 * seg * (rings - 1) faces wound outward. */
void sphere(int seg, int rings, double r, std::vector<double> &v, std::vector<int> &f)
{
    v = { 0, 0, r };
    for (int j = 1; j < rings; j++) {
        double th = M_PI * j / rings;
        for (int i = 0; i < seg; i++) {
            double ph = 2 * M_PI * i / seg;
            v.insert(v.end(), { r * sin(th) * cos(ph), r * sin(th) * sin(ph), r * cos(th) });
        }
    }
    v.insert(v.end(), { 0, 0, -r });
    int south = (int)(v.size() / 3) - 1;
    auto ring = [&](int j, int i) { return 1 + (j - 1) * seg + (i % seg); };
    for (int i = 0; i < seg; i++) {
        f.insert(f.end(), { 0, ring(1, i), ring(1, i + 1) });
        f.insert(f.end(), { south, ring(rings - 1, i + 1), ring(rings - 1, i) });
    }
    for (int j = 1; j < rings - 1; j++)
        for (int i = 0; i < seg; i++) {
            f.insert(f.end(), { ring(j, i), ring(j + 1, i), ring(j + 1, i + 1) });
            f.insert(f.end(), { ring(j, i), ring(j + 1, i + 1), ring(j, i + 1) });
        }
}

TEST(BotPlot, FaceThresholdDrawsTheBoxInItsOrder)
{
    BotForm *big = strip(1000);
    struct view_info info = view(1, 1000);
    std::vector<Cmd> c = plot(*big, &info);
    ASSERT_EQ(c.size(), 16u);
    /* the faces' box, not the unused vertex's: x 0..1001, y 0..1, z 0..0.5 */
    const double m[3] = { 0, 0, 0 }, M[3] = { 1001, 1, 0.5 };
    const char *order[16] = { "Mmm", "MMm", "MMM", "MmM", "mmm", "Mmm", "MmM", "mmM",
                              "mMm", "mmm", "mmM", "mMM", "MMm", "mMm", "mMM", "MMM" };
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(c[i].cmd, i % 4 ? KN_VLIST_LINE_DRAW : KN_VLIST_LINE_MOVE) << i;
        for (int a = 0; a < 3; a++)
            EXPECT_EQ(c[i].p[a], order[i][a] == 'M' ? M[a] : m[a]) << i << " " << a;
    }
    /* every one of the twelve edges once: each pair of consecutive
     * corners in a stroke differs on exactly one axis */
    std::vector<std::pair<std::array<double, 3>, std::array<double, 3>>> edges;
    for (int i = 0; i < 16; i++)
        if (i % 4) {
            auto a = c[i - 1].p, b = c[i].p;
            EXPECT_EQ((a[0] != b[0]) + (a[1] != b[1]) + (a[2] != b[2]), 1);
            edges.push_back(std::min(a, b) == a ? std::make_pair(a, b) : std::make_pair(b, a));
        }
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(std::unique(edges.begin(), edges.end()), edges.end());
    EXPECT_EQ(edges.size(), 12u);
    delete big;

    BotForm *small = strip(999);
    c = plot(*small, &info);
    ASSERT_EQ(c.size(), 3996u);
    std::vector<std::array<int, 3>> s =
        strokes(c, std::vector<double>(small->bot()->vertices,
                                       small->bot()->vertices + 3 * small->bot()->num_vertices));
    ASSERT_EQ(s.size(), 999u);
    for (int i = 0; i < 999; i++)
        EXPECT_EQ(s[i], (std::array<int, 3>{ i, i + 1, i + 2 }));
    /* no view, or no threshold: every face */
    EXPECT_EQ(plot(*small, nullptr).size(), 3996u);
    info.bot_threshold = 0;
    EXPECT_EQ(plot(*small, &info).size(), 3996u);
    delete small;
}

TEST(BotPlot, BadIndicesAndEmptyMeshesDrawNothingOfThem)
{
    const std::vector<double> v = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    BotForm m(v, { 0, 1, 2, 0, 1, 4, -1, 2, 3, 1, 2, 3, 0, 2, 2000000000 });
    const std::vector<std::array<int, 3>> want = { { 0, 1, 2 }, { 1, 2, 3 } };
    EXPECT_EQ(strokes(plot(m, nullptr), v), want);
    EXPECT_EQ(strokes(adaptive(m, 0), v), want);
    /* the box of the valid faces only */
    struct view_info info = view(0, 1);
    std::vector<Cmd> c = plot(m, &info);
    ASSERT_EQ(c.size(), 16u);
    EXPECT_EQ(c[0].p, (std::array<double, 3>{ 1, 0, 0 }));
    EXPECT_EQ(c[2].p, (std::array<double, 3>{ 1, 1, 1 }));

    BotForm none(v, {});
    EXPECT_TRUE(plot(none, nullptr).empty());
    EXPECT_TRUE(adaptive(none, 0).empty());
    BotForm allbad(v, { 0, 1, 9 });
    EXPECT_TRUE(plot(allbad, &info).empty());
    EXPECT_TRUE(adaptive(allbad, 0).empty());
}

TEST(BotPlot, AdaptiveAtSpacingZeroDrawsEveryFace)
{
    std::vector<double> v;
    std::vector<int> f;
    sphere(24, 12, 5.0, v, f);
    const size_t real = f.size() / 3;
    f.insert(f.end(), { 3, 3, 7, 9, 9, 9 }); /* repeated corners: never drawn */
    BotForm m(v, f);
    std::vector<std::array<int, 3>> want;
    for (size_t i = 0; i < real; i++) {
        std::array<int, 3> t = { f[3 * i], f[3 * i + 1], f[3 * i + 2] };
        std::sort(t.begin(), t.end());
        want.push_back(t);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(strokes(adaptive(m, 0), v), want);
    EXPECT_EQ(plot(m, nullptr).size(), 4 * (real + 2));
}

TEST(BotPlot, MeshSmallerThanTheSpacingFoldsEveryNodeWithTriangles)
{
    std::vector<double> v;
    std::vector<int> f;
    sphere(16, 8, 1.0, v, f);
    BotForm m(v, f);
    EXPECT_TRUE(adaptive(m, 2.5).empty()); /* extent 2 */

    /* the fold test itself, over every node of the same tree */
    struct lod_build *b = lod_begin_tree();
    const double n[3] = { 1, 0, 0 };
    const unsigned char c[3] = { 255, 0, 0 };
    for (size_t i = 0; i < v.size() / 3; i++)
        lod_add_node(b, v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    for (size_t i = 0; i < f.size(); i += 3)
        lod_add_tri(b, f[i], f[i + 1], f[i + 2], n, n, n, c, c, c);
    struct lod_node *nodes = lod_end_geometry(b);
    std::vector<struct lod_node *> list;
    for (size_t i = 0; i < v.size() / 3; i++)
        list.push_back(&nodes[i]);
    lod_cluster_octree(b, list.data(), list.size(), 0);
    struct lod_node *root = lod_end_tree(b);
    ASSERT_NE(root, nullptr);
    struct bot_fold_data fd = { 2.0, 2.0, root, 2.5 };
    std::vector<struct lod_node *> stack = { root };
    int holding = 0;
    while (!stack.empty()) {
        struct lod_node *k = stack.back();
        stack.pop_back();
        EXPECT_EQ(rt_bot_adaptive_plot_fold(k, &fd), k->subtri_count > 0 ? LOD_FOLD : 0);
        holding += k->subtri_count > 0;
        for (struct lod_node *ch = k->child; ch; ch = ch->sibling)
            stack.push_back(ch);
    }
    EXPECT_GT(holding, 3);
    /* at spacing 0 no node folds */
    fd.spacing = 0;
    EXPECT_EQ(rt_bot_adaptive_plot_fold(root, &fd), 0);
    lod_free_tree(root);
}

TEST(BotPlot, AdaptiveDetailFallsAsTheSpacingGrows)
{
    std::vector<double> v;
    std::vector<int> f;
    sphere(120, 60, 1.0, v, f);
    BotForm m(v, f);
    const size_t all = 4 * (f.size() / 3);
    size_t last = all + 1;
    std::vector<size_t> counts;
    for (double s : { 0.0, 0.01, 0.05, 0.1, 0.2, 0.3, 0.5, 1.0, 2.5 }) {
        std::vector<Cmd> c = adaptive(m, s);
        EXPECT_LE(c.size(), last) << s;
        EXPECT_EQ(c.size() % 4, 0u);
        counts.push_back(c.size());
        last = c.size();
        /* a drawn triangle's corners are distinct points */
        for (size_t i = 0; i + 3 < c.size(); i += 4)
            ASSERT_TRUE(c[i].p != c[i + 1].p && c[i + 1].p != c[i + 2].p && c[i].p != c[i + 2].p);
    }
    EXPECT_EQ(counts.front(), all);
    EXPECT_EQ(counts.back(), 0u);
    /* views coarser than the mesh's edges (about 0.05 here) still show
     * a simplified sphere, not everything and not nothing */
    EXPECT_LT(counts[3], all);
    EXPECT_LT(counts[4], all / 2);
    EXPECT_GT(counts[4], 0u);
    EXPECT_GT(counts[6], 0u);
}

TEST(BotPlot, LongThinMeshesKeepSmallNodesOpen)
{
    /* extents 21 x 1 x 0.5: past an aspect of 5 a node of fewer than 30
     * triangles never folds, however coarse the view below the mesh size */
    BotForm *m = strip(20);
    EXPECT_EQ(adaptive(*m, 10.0).size(), 80u);
    EXPECT_TRUE(adaptive(*m, 22.0).empty());
    delete m;
}

TEST(BotPlot, AdaptiveFallsBackWhenTheTreeCannotBeBuilt)
{
    /* every split peels off one vertex: deeper than node ids hold */
    std::vector<double> v;
    std::vector<int> f;
    for (int k = 0; k < 40; k++)
        v.insert(v.end(), { ldexp(1.0, -k), 0, 0 });
    for (int k = 0; k + 2 < 40; k++)
        f.insert(f.end(), { k, k + 1, k + 2 });
    BotForm m(v, f);
    std::vector<Cmd> a = adaptive(m, 0.1), p = plot(m, nullptr);
    ASSERT_EQ(a.size(), p.size());
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_EQ(a[i].cmd, p[i].cmd);
        EXPECT_EQ(a[i].p, p[i].p);
    }
}

} // namespace
