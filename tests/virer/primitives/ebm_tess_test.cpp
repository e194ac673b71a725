/*
 * ebm_tess_test.cpp: the extruded bitmap's outline edges and their loops,
 * checked against the cells (every wall between a solid and an empty
 * cell covered once, from the right side), the area the loops enclose
 * against the solid cells, and the loops where two touch at a corner.
 */
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ebm_test_util.h"
#include "ku/list.h"
#include "ku/malloc.h"
#include "virer/primitives/ebm/ebm_edges.h"

namespace {

using ebmt::Bitmap;

struct Loop {
    std::vector<const struct ebm_edge *> edges;
};

struct Edges {
    struct rt_db_internal in;
    struct ku_list head;
    struct ebm_edge *block = nullptr;
    size_t count = 0;
    int longest = -1;
    std::vector<Loop> loops;

    Edges(const Bitmap &b)
    {
        ebmt::wrap(&in, b, 1.0);
        ku_list_init(&head);
        count = ebm_collect_edges(&head, &block, ebmt::rec(&in));
    }
    ~Edges()
    {
        if (block)
            ku_free(block, "ebm edges");
        rt_db_free_internal(&in);
    }
    /* sort, then cut the list into loops where an edge returns to the
     * loop's first point */
    void sort()
    {
        longest = rt_ebm_sort_edges(&head);
        Loop cur;
        for (struct ku_list *l = head.forw; l != &head; l = l->forw) {
            const struct ebm_edge *e = (const struct ebm_edge *)l;
            cur.edges.push_back(e);
            if (e->x2 == cur.edges[0]->x1 && e->y2 == cur.edges[0]->y1) {
                loops.push_back(cur);
                cur.edges.clear();
            }
        }
        EXPECT_TRUE(cur.edges.empty()) << "an unclosed run of edges at the end";
    }
    Edges(const Edges &) = delete;
    Edges &operator=(const Edges &) = delete;
};

/* Each unit wall, as (x, y, vertical) of its lower-left end. */
typedef std::tuple<int, int, int> Wall;

/* Every edge's unit walls once each, each with the solid on the side its
 * solid_right names; consecutive edges of a loop meet and alternate
 * between vertical and horizontal. */
void expect_walls(const Bitmap &b, const Edges &ed)
{
    std::set<Wall> want, got;
    for (int y = 0; y <= (int)b.n; y++)
        for (int x = 0; x <= (int)b.w; x++) {
            if (!b.at(x - 1, y) != !b.at(x, y) && y < (int)b.n)
                want.insert(Wall(x, y, 1));
            if (!b.at(x, y - 1) != !b.at(x, y) && x < (int)b.w)
                want.insert(Wall(x, y, 0));
        }
    for (const Loop &lp : ed.loops)
        for (size_t i = 0; i < lp.edges.size(); i++) {
            const struct ebm_edge *e = lp.edges[i], *nx = lp.edges[(i + 1) % lp.edges.size()];
            EXPECT_TRUE(e->x2 == nx->x1 && e->y2 == nx->y1);
            EXPECT_NE(e->x1 == e->x2, nx->x1 == nx->x2) << "turns at every joint";
            EXPECT_EQ(e->solid_right, lp.edges[0]->solid_right) << "one side per loop";
            int dx = (e->x2 > e->x1) - (e->x2 < e->x1), dy = (e->y2 > e->y1) - (e->y2 < e->y1);
            ASSERT_TRUE((dx == 0) != (dy == 0));
            for (int x = e->x1, y = e->y1; x != e->x2 || y != e->y2; x += dx, y += dy) {
                /* the unit piece from (x, y) one step on; the cell on its right */
                int wx = dx < 0 ? x - 1 : x, wy = dy < 0 ? y - 1 : y;
                Wall wl(wx, wy, dx == 0);
                EXPECT_TRUE(got.insert(wl).second) << "wall twice";
                int rx = dy > 0 ? x : dy < 0 ? x - 1 : (dx > 0 ? x : x - 1);
                int ry = dx > 0 ? y - 1 : dx < 0 ? y : (dy > 0 ? y : y - 1);
                EXPECT_EQ(b.at(rx, ry) != 0, e->solid_right != 0)
                    << "edge (" << e->x1 << "," << e->y1 << ")-(" << e->x2 << "," << e->y2 << ")";
            }
        }
    EXPECT_EQ(got, want);
}

/* Twice the area a loop winds clockwise seen from +Z. */
long cw_area2(const Loop &lp)
{
    long a = 0;
    for (const struct ebm_edge *e : lp.edges)
        a += (long)e->x1 * e->y2 - (long)e->x2 * e->y1;
    return -a;
}

TEST(EbmEdges, OneCellRingAndCornerTouch)
{
    {
        Edges ed(ebmt::picture({ "#" }));
        EXPECT_EQ(ed.count, 4u);
        ed.sort();
        EXPECT_EQ(ed.longest, 4);
        ASSERT_EQ(ed.loops.size(), 1u);
        EXPECT_EQ(ed.loops[0].edges[0]->x1, 0);
        EXPECT_EQ(ed.loops[0].edges[0]->y1, 0);
        EXPECT_EQ(ed.loops[0].edges[0]->y2, 1); /* up the left side, solid to the right */
        EXPECT_EQ(ed.loops[0].edges[3]->solid_right, 1);
        expect_walls(ebmt::picture({ "#" }), ed);
    }
    {
        Bitmap ring = ebmt::picture({ "###", "#.#", "###" });
        Edges ed(ring);
        EXPECT_EQ(ed.count, 8u); /* runs merge along each grid line */
        ed.sort();
        EXPECT_EQ(ed.longest, 4);
        ASSERT_EQ(ed.loops.size(), 2u);
        EXPECT_EQ(ed.loops[0].edges.back()->solid_right, 1);
        EXPECT_EQ(ed.loops[1].edges.back()->solid_right, 0); /* the hole */
        expect_walls(ring, ed);
    }
    {
        Bitmap touch = ebmt::picture({ ".#", "#." });
        Edges ed(touch);
        EXPECT_EQ(ed.count, 8u); /* the middle lines split where the solid changes side */
        ed.sort();
        EXPECT_EQ(ed.longest, 4);
        ASSERT_EQ(ed.loops.size(), 2u); /* not one figure of eight */
        expect_walls(touch, ed);
    }
    {
        Bitmap apart = ebmt::picture({ "#.#" });
        Edges ed(apart);
        ed.sort();
        EXPECT_EQ(ed.loops.size(), 2u);
        EXPECT_EQ(ed.loops[1].edges.back()->solid_right, 1);
    }
    {
        Bitmap none = ebmt::picture({ "...", "..." });
        Edges ed(none);
        EXPECT_EQ(ed.count, 0u);
        ed.sort();
        EXPECT_EQ(ed.longest, 0);
    }
}

TEST(EbmEdges, RandomBitmapsGiveOneLoopPerAreaAndHole)
{
    uint64_t s = 99;
    for (int k = 0; k < 200; k++) {
        Bitmap b = ebmt::random_bitmap(&s, 1 + k % 13, 1 + (k * 5) % 11, 0.3 + 0.4 * (k % 3) / 2);
        Edges ed(b);
        ed.sort();
        expect_walls(b, ed);
        int longest = 0;
        long area2 = 0, cells = 0;
        for (const Loop &lp : ed.loops) {
            longest = std::max(longest, (int)lp.edges.size());
            /* both run clockwise: outer boundaries with the solid on their
             * right, holes with it on their left */
            EXPECT_GT(cw_area2(lp), 0) << k;
            area2 += lp.edges.back()->solid_right ? cw_area2(lp) : -cw_area2(lp);
        }
        for (uint8_t c : b.cells)
            cells += c != 0;
        EXPECT_EQ(ed.longest, longest);
        EXPECT_EQ(area2, 2 * cells) << k;
    }
}

TEST(EbmEdges, LoopsThatDoNotCloseAreFatal)
{
    struct ebm_edge e[2];
    memset(e, 0, sizeof(e));
    struct ku_list head;
    ku_list_init(&head);
    e[0].l.magic = 0x65626d65U;
    e[0].x1 = 0;
    e[0].y1 = 0;
    e[0].x2 = 0;
    e[0].y2 = 1;
    ku_list_append(&head, &e[0].l);
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_ebm_sort_edges(&head); }, &msg));
    EXPECT_EQ(msg, "rt_ebm_tess: rt_ebm_sort_edges: no edge to continue loop\n");
    ku_list_init(&head);
    e[0] = {};
    e[0].l.magic = 0x65626d65U;
    e[0].x2 = 1; /* horizontal only */
    ku_list_append(&head, &e[0].l);
    EXPECT_TRUE(kt::raises_fatal([&] { rt_ebm_sort_edges(&head); }, &msg));
    EXPECT_EQ(msg, "rt_ebm_tess: rt_ebm_sort_edges: no vertical edges left!\n");
}

} // namespace
