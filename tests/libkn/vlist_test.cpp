// Vector lists: the appending rule and its chunking, copies, bounding boxes,
// plot3 conversion, colour blocks and the shared free list in RTG.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kn/plot.h"
#include "kn/vlist.h"
#include "ku/list.h"
#include "virer/rtg.h"
#include "kn_test_support.h"
#include "vlist_test_util.h"

using kntest::LogCapture;
using kntest::raises_fatal;
using vltest::Cmd;
using vltest::commands_of;
using vltest::Lists;
using vltest::MemStream;

namespace {

// The cast relies on the link being the first member of a chunk. No magic is checked, so chunks
// carrying a foreign number can be listed too.
std::vector<struct kn_vlist *> chunks_of(struct ku_list *hp)
{
    std::vector<struct kn_vlist *> v;
    for (struct ku_list *l = hp->forw; l != hp; l = l->forw)
        v.push_back((struct kn_vlist *)l);
    return v;
}

TEST(KnVlist, AppendFillsAChunkThenStartsANewStampedOne)
{
    Lists ls;
    // One command more than a chunk holds: 35 fill the first and the last one forces a second.
    // Kind and coordinates vary with i, so a misplaced command is noticed.
    for (int i = 0; i < KN_VLIST_CHUNK + 1; i++)
        ls.add(i % 2, i, 2 * i, -i);
    std::vector<struct kn_vlist *> c = chunks_of(&ls.head);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0]->nused, 35u);
    EXPECT_EQ(c[1]->nused, 1u);
    EXPECT_EQ(c[0]->l.magic, KN_VLIST_MAGIC);
    EXPECT_EQ(c[1]->l.magic, KN_VLIST_MAGIC);
    std::vector<Cmd> got = commands_of(&ls.head);
    ASSERT_EQ(got.size(), 36u);
    for (int i = 0; i < 36; i++)
        EXPECT_EQ(got[i], (Cmd{ i % 2, (double)i, 2.0 * i, (double)-i })) << i;
    ku_ck_list_magic(&ls.head, "vlist", KN_VLIST_MAGIC);
}

// A chunk taken from the free list has its fill count restarted, but its magic number is left as
// found. Only a newly allocated chunk gets stamped, which is why releasing code must put properly
// marked chunks on the free list.
TEST(KnVlist, AppendTakesTheFreeListsFirstChunkAndKeepsItsMagic)
{
    Lists ls;
    struct kn_vlist *a = (struct kn_vlist *)ku_calloc(1, sizeof(struct kn_vlist), "test");
    struct kn_vlist *b = (struct kn_vlist *)ku_calloc(1, sizeof(struct kn_vlist), "test");
    a->l.magic = 0x12345678U; // whatever the chunk carried on its last list
    a->nused = 20;
    b->l.magic = KN_VLIST_MAGIC;
    // Inserting at the head links the chunk in last place, so a stays in front of b and is the one
    // taken first.
    ku_list_insert(&ls.free_hd, &a->l);
    ku_list_insert(&ls.free_hd, &b->l);

    ls.add(KN_VLIST_LINE_MOVE, 1, 2, 3);
    std::vector<struct kn_vlist *> c = chunks_of(&ls.head);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0], a);
    EXPECT_EQ(a->l.magic, 0x12345678U);
    // The old count of 20 is gone. Had it been kept, the new command would have landed behind 20
    // stale ones.
    EXPECT_EQ(a->nused, 1u);
    EXPECT_EQ(commands_of(&ls.head), (std::vector<Cmd>{ { 0, 1, 2, 3 } }));
    EXPECT_EQ(chunks_of(&ls.free_hd), (std::vector<struct kn_vlist *>{ b }));
}

TEST(KnVlist, AppendRefusesBrokenListsWithoutLosingChunks)
{
    Lists ls;
    // The links are those of a valid empty list, so the refusal must come from the magic number.
    struct ku_list bad = { 0x0badf00dU, &bad, &bad };
    point_t p = { 0, 0, 0 };
    EXPECT_TRUE(raises_fatal([&] { kn_vlist_append(&bad, &ls.free_hd, p, 0); }));

    // An unset free list has no first link to take.
    struct ku_list unset = { 0, nullptr, nullptr };
    {
        // The capture lives in its own block, so each message is looked for only in the output of
        // its own call.
        LogCapture log;
        EXPECT_TRUE(raises_fatal([&] { kn_vlist_append(&ls.head, &unset, p, 0); }));
        EXPECT_NE(log.text().find("KU_ASSERT((void *)(&((_vp)->l)) != (void *)NULL), failed"),
                  std::string::npos)
            << log.text();
    }
    // A head without a tail link cannot take a chunk.
    struct ku_list noback = { KU_LIST_HEAD_MAGIC, nullptr, nullptr };
    // A forward link to itself makes the head look empty, so the append goes for a new chunk and
    // fails at linking it, where the tail link is needed.
    noback.forw = &noback;
    {
        LogCapture log;
        EXPECT_TRUE(raises_fatal([&] { kn_vlist_append(&noback, &ls.free_hd, p, 0); }));
        EXPECT_NE(log.text().find("KU_ASSERT((void *)((&(_vp->l))->back) != (void *)NULL), failed"),
                  std::string::npos)
            << log.text();
    }
}

TEST(KnVlist, CopyAppendsInOrderAndLeavesTheSourceAlone)
{
    Lists src, dst;
    // Copying an empty list changes nothing.
    dst.add(KN_VLIST_LINE_MOVE, 9, 9, 9);
    // The free list comes first, then the destination, then the source. Swapping the last two
    // still compiles, as all three have the same type.
    kn_vlist_copy(&dst.free_hd, &dst.head, &src.head);
    EXPECT_EQ(commands_of(&dst.head), (std::vector<Cmd>{ { 0, 9, 9, 9 } }));

    // The remainder keeps the commands within 0 to 16, the known kinds, while 40 of them make the
    // source span two chunks.
    for (int i = 0; i < 40; i++)
        src.add(i % 17, i, 0, 0);
    std::vector<Cmd> before = commands_of(&src.head);
    kn_vlist_copy(&dst.free_hd, &dst.head, &src.head);
    EXPECT_EQ(commands_of(&src.head), before);
    std::vector<Cmd> want = { { 0, 9, 9, 9 } };
    want.insert(want.end(), before.begin(), before.end());
    EXPECT_EQ(commands_of(&dst.head), want);
    std::vector<struct kn_vlist *> c = chunks_of(&dst.head);
    ASSERT_EQ(c.size(), 2u);
    // Commands are copied one by one into the destination's open chunk, not chunk by chunk: 1 + 40
    // = 41 gives 35 and 6.
    EXPECT_EQ(c[0]->nused, 35u);
    EXPECT_EQ(c[1]->nused, 6u);

    // A list copied onto itself is doubled, not chased without end.
    kn_vlist_copy(&src.free_hd, &src.head, &src.head);
    std::vector<Cmd> twice = before;
    twice.insert(twice.end(), before.begin(), before.end());
    EXPECT_EQ(commands_of(&src.head), twice);
}

struct BboxCase {
    const char *name;
    std::vector<Cmd> cmds;
    // Zero after a full walk, otherwise the unknown command that stopped it.
    int result;
    // Counts commands by whole chunks already walked, so a walk stopped in the first chunk reports
    // 0.
    int length;
    double min[3], max[3];
};

TEST(KnVlist, BboxWidensPerCommandKind)
{
    // The box is only ever widened, so the caller starts it inside out, with min above max; the
    // first point then sets both ends. An empty list leaves it that way.
    const double I = 1e300;
    std::vector<Cmd> long_list;
    // The 37 draws put 35 in the first chunk and 2 in the second, ahead of the unknown 17. The
    // length is then 35, yet the box reaches 36 because those two draws were already taken in. The
    // draw at 600 lies past the stop and must not count.
    for (int i = 0; i < 37; i++)
        long_list.push_back({ KN_VLIST_LINE_DRAW, (double)i, 0, 0 });
    long_list.push_back({ 17, 500, 500, 500 });
    long_list.push_back({ KN_VLIST_LINE_DRAW, 600, 0, 0 });

    // In the display-space case, command 15 adds a box of half-width one around (10, 10, 10),
    // hence the maximum of 11. Everything up to command 16 is then passed over, even the unknown
    // 99, though it still counts towards the length of 7. The draw to -5 after it widens the box
    // again.
    const BboxCase cases[] = {
        { "point draw is a box of half-width one",
          { { 12, 0, 0, 0 } },
          0,
          1,
          { -1, -1, -1 },
          { 1, 1, 1 } },
        { "moves and draws of every kind",
          { { 0, 1, 2, 3 },
            { 1, -4, 5, 0 },
            { 3, 0, -6, 0 },
            { 4, 0, 0, 7 },
            { 5, 2, 2, 2 },
            { 8, 8, 0, 0 },
            { 9, 0, 9, 0 },
            { 10, 0, 0, -10 } },
          0,
          8,
          { -4, -6, -10 },
          { 8, 9, 7 } },
        { "normals, sizes and widths carry no position",
          { { 0, 0, 0, 0 },
            { 2, 100, 100, 100 },
            { 6, -100, 0, 0 },
            { 7, 0, 100, 0 },
            { 11, 0, 0, 100 },
            { 13, 50, 0, 0 },
            { 14, 60, 0, 0 } },
          0,
          7,
          { 0, 0, 0 },
          { 0, 0, 0 } },
        { "display-space run contributes only its reference point",
          { { 0, 0, 0, 0 },
            { 15, 10, 10, 10 },
            { 1, 100, 100, 100 },
            { 99, 0, 0, 0 },
            { 12, -50, 0, 0 },
            { 16, 0, 0, 0 },
            { 1, -5, 0, 0 } },
          0,
          7,
          { -5, 0, 0 },
          { 11, 11, 11 } },
        { "unknown command ends the walk, counting earlier chunks",
          long_list,
          17,
          35,
          { 0, 0, 0 },
          { 36, 0, 0 } },
        { "negative command is unknown too",
          { { 0, 1, 1, 1 }, { -3, 9, 9, 9 } },
          -3,
          0,
          { 1, 1, 1 },
          { 1, 1, 1 } },
        { "empty list", {}, 0, 0, { I, I, I }, { -I, -I, -I } },
    };
    for (const BboxCase &c : cases) {
        Lists ls;
        for (const Cmd &k : c.cmds)
            ls.add(k.cmd, k.x, k.y, k.z);
        point_t mn = { I, I, I }, mx = { -I, -I, -I };
        // A value no walk can yield, so a length left unwritten is noticed, also for the empty
        // list, which must report 0.
        int len = -99;
        EXPECT_EQ(kn_vlist_bbox(&ls.head, mn, mx, &len), c.result) << c.name;
        EXPECT_EQ(len, c.length) << c.name;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(mn[k], c.min[k]) << c.name << " min " << k;
            EXPECT_EQ(mx[k], c.max[k]) << c.name << " max " << k;
        }
        // The length is optional.
        point_t mn2 = { I, I, I }, mx2 = { -I, -I, -I };
        EXPECT_EQ(kn_vlist_bbox(&ls.head, mn2, mx2, nullptr), c.result) << c.name;
    }
}

// Moves become O records; draws and the closing commands of polygons and triangles become Q
// records. The two start commands carry a normal and are dropped silently, while a vertex normal
// is logged as unknown. Unlike the bounding box walk, an unknown command does not end the
// conversion.
TEST(KnVlist, ToUplotWritesMovesAndDrawsAndLogsTheRest)
{
    Lists ls;
    ls.add(KN_VLIST_LINE_MOVE, 1, 2, 3);
    ls.add(KN_VLIST_LINE_DRAW, 4, 5, 6);
    ls.add(KN_VLIST_POLYGON_START, 0, 0, 1);
    ls.add(KN_VLIST_POLYGON_MOVE, 7, 8, 9);
    ls.add(KN_VLIST_POLYGON_VERTEX_NORMAL, 0, 0, 1);
    ls.add(KN_VLIST_POLYGON_DRAW, 1, 1, 1);
    ls.add(KN_VLIST_POLYGON_END, 2, 2, 2);
    ls.add(KN_VLIST_TRIANGLE_START, 0, 1, 0);
    ls.add(KN_VLIST_TRIANGLE_MOVE, -1, -2, -3);
    ls.add(KN_VLIST_TRIANGLE_DRAW, 0.5, 0.25, 0.125);
    ls.add(KN_VLIST_TRIANGLE_END, 3, 3, 3);
    ls.add(KN_VLIST_MODEL_SPACE, 0, 0, 0);
    ls.add(99, 0, 0, 0);

    MemStream ms;
    LogCapture log;
    kn_vlist_to_uplot(ms.fp(), &ls.head);
    std::string want = vltest::cmd3('O', 1, 2, 3) + vltest::cmd3('Q', 4, 5, 6) +
                       vltest::cmd3('O', 7, 8, 9) + vltest::cmd3('Q', 1, 1, 1) +
                       vltest::cmd3('Q', 2, 2, 2) + vltest::cmd3('O', -1, -2, -3) +
                       vltest::cmd3('Q', 0.5, 0.25, 0.125) + vltest::cmd3('Q', 3, 3, 3);
    EXPECT_EQ(ms.bytes(), want);
    // The numbers are in hexadecimal: x10 is command 16 and x63 is command 99.
    EXPECT_EQ(log.text(), "kn_vlist_to_uplot: unknown vlist cmd x6\n"
                          "kn_vlist_to_uplot: unknown vlist cmd x10\n"
                          "kn_vlist_to_uplot: unknown vlist cmd x63\n");
}

// A block over its own free list, released at the end.
struct Block {
    struct ku_list free_hd;
    struct kn_vlblock *vbp;
    explicit Block(size_t n)
    {
        free_hd.magic = 0;
        free_hd.forw = free_hd.back = nullptr; // unset: init sets it up
        vbp = kn_vlblock_init(&free_hd, n);
    }
    // The block goes first, since freeing it moves its chunks to the free list, and only then can
    // that list be emptied. A test that frees the block itself must set vbp to null, or it would
    // be freed twice.
    ~Block()
    {
        if (vbp)
            kn_vlblock_free(vbp);
        vltest::release_chunks(&free_hd);
    }
    // A copy would share the block, and the block and the links hold the address of this object's
    // own free list.
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    // Appends one move and then draws, with x running up from base, so the contents tell which
    // list they were meant for. The head must come from a lookup made after the last growth,
    // because growing relocates the heads.
    void add(struct ku_list *hp, int n, double base)
    {
        for (int i = 0; i < n; i++) {
            point_t p = { base + i, 0, 0 };
            kn_vlist_append(hp, &free_hd, p, i == 0 ? 0 : 1);
        }
    }
};

TEST(KnVlblock, InitHasYellowAndWhiteAndSetsUpTheFreeList)
{
    Block b(4);
    EXPECT_EQ(b.vbp->magic, KN_VLBLOCK_MAGIC);
    EXPECT_EQ(b.free_hd.magic, KU_LIST_HEAD_MAGIC);
    EXPECT_EQ(b.free_hd.forw, &b.free_hd);
    EXPECT_EQ(b.vbp->free_vlist_hd, &b.free_hd);
    EXPECT_EQ(b.vbp->nused, 2u);
    EXPECT_EQ(b.vbp->max, 4u);
    EXPECT_EQ(b.vbp->rgb[0], 0xffff00u);
    EXPECT_EQ(b.vbp->rgb[1], 0xffffffu);
    EXPECT_EQ(b.vbp->rgb[2], 0u);
    EXPECT_EQ(b.vbp->rgb[3], 0u);
    // Heads of unused slots are also set up as empty lists, so a colour can take one later without
    // further preparation.
    for (size_t i = 0; i < 4; i++)
        EXPECT_TRUE(ku_list_is_empty(&b.vbp->head[i])) << i;

    // Fewer than two slots cannot hold the two fixed colours.
    Block small(0);
    EXPECT_EQ(small.vbp->max, 2u);
    EXPECT_EQ(small.vbp->rgb[1], 0xffffffu);

    LogCapture log;
    EXPECT_TRUE(raises_fatal([] { kn_vlblock_init(nullptr, 4); }));
    EXPECT_NE(log.text().find("KU_ASSERT((void *)(free_vlist_hd) != (void *)NULL), failed"),
              std::string::npos)
        << log.text();
}

TEST(KnVlblock, FindKeysOnTheLow8BitsAndGivesBlackASlot)
{
    Block b(3);
    EXPECT_EQ(kn_vlblock_find(b.vbp, 255, 255, 0), &b.vbp->head[0]);
    // Masked to 8 bits, 0x1ff and 0x3ff are both 255 and 0x100 is 0, which is yellow again.
    EXPECT_EQ(kn_vlblock_find(b.vbp, 0x1ff, 0x3ff, 0x100), &b.vbp->head[0]);
    EXPECT_EQ(kn_vlblock_find(b.vbp, 255, 255, 255), &b.vbp->head[1]);
    // Unused slots also hold colour 0, so a search must stop at nused. Black is then not found the
    // first time and takes slot 2 as its own; the second lookup finds it there.
    EXPECT_EQ(kn_vlblock_find(b.vbp, 0, 0, 0), &b.vbp->head[2]);
    EXPECT_EQ(b.vbp->nused, 3u);
    EXPECT_EQ(b.vbp->rgb[2], 0u);
    EXPECT_EQ(kn_vlblock_find(b.vbp, 0, 0, 0), &b.vbp->head[2]);
    EXPECT_EQ(b.vbp->max, 3u);
}

TEST(KnVlblock, GrowingDoublesAndKeepsEveryListIntact)
{
    Block b(2);
    struct ku_list *yellow = kn_vlblock_find(b.vbp, 255, 255, 0);
    // 50 commands make chunks of 35 and 15. The lists are circular: the first chunk's back link
    // and the last one's forward link hold the head's address, and both must be redirected when
    // the heads move. With a single chunk, both links are in the same one.
    b.add(yellow, 50, 0); // two chunks: first and last links both move
    b.add(kn_vlblock_find(b.vbp, 255, 255, 255), 1, 100); // one chunk
    // Taken before the growth, since the pointer in yellow is stale once the heads have moved. The
    // later checks go through head[0] for that reason.
    std::vector<Cmd> y_before = commands_of(yellow);
    std::vector<Cmd> w_before = commands_of(&b.vbp->head[1]);

    struct ku_list *red = kn_vlblock_find(b.vbp, 255, 0, 0);
    EXPECT_EQ(b.vbp->max, 4u);
    EXPECT_EQ(b.vbp->nused, 3u);
    EXPECT_EQ(red, &b.vbp->head[2]);
    EXPECT_EQ(b.vbp->rgb[2], 0xff0000u);
    EXPECT_EQ(b.vbp->rgb[3], 0u);
    EXPECT_TRUE(ku_list_is_empty(red));
    EXPECT_TRUE(ku_list_is_empty(&b.vbp->head[3]));
    EXPECT_EQ(commands_of(&b.vbp->head[0]), y_before);
    EXPECT_EQ(commands_of(&b.vbp->head[1]), w_before);
    ku_ck_list_magic(&b.vbp->head[0], "yellow", KN_VLIST_MAGIC);
    ku_ck_list_magic(&b.vbp->head[1], "white", KN_VLIST_MAGIC);

    // A slot that was empty during the move works as a list afterwards.
    Block c(2);
    // An empty head points to itself, so a plain memory copy would leave it pointing at its old
    // place. The appends to slot 1 below only work if it was linked to its new address.
    kn_vlblock_find(c.vbp, 1, 2, 3);
    EXPECT_EQ(c.vbp->max, 4u);
    c.add(&c.vbp->head[1], 3, 0);
    EXPECT_EQ(commands_of(&c.vbp->head[1]).size(), 3u);
    ku_ck_list_magic(&c.vbp->head[0], "yellow", KN_VLIST_MAGIC);
    ku_ck_list_magic(&c.vbp->head[1], "white", KN_VLIST_MAGIC);

    // Many colours: repeated doubling.
    Block d(2);
    // 40 colours and the two fixed ones need 42 slots, so the size doubles from 2 up to 64. Each
    // lookup's result is used at once, before the next one can move the heads.
    for (int i = 0; i < 40; i++)
        d.add(kn_vlblock_find(d.vbp, i, 7, 7), 2, i);
    EXPECT_EQ(d.vbp->max, 64u);
    EXPECT_EQ(d.vbp->nused, 42u);
    for (int i = 0; i < 40; i++) {
        struct ku_list *hp = kn_vlblock_find(d.vbp, i, 7, 7);
        std::vector<Cmd> got = commands_of(hp);
        ASSERT_EQ(got.size(), 2u) << i;
        EXPECT_EQ(got[0].x, (double)i);
    }
}

TEST(KnVlblock, UplotWritesColouredListsAndSkipsBlackAndEmpty)
{
    Block b(2);
    b.add(kn_vlblock_find(b.vbp, 255, 255, 0), 2, 0);
    kn_vlblock_find(b.vbp, 255, 255, 255);         // white stays empty
    b.add(kn_vlblock_find(b.vbp, 0, 0, 0), 2, 50); // black
    b.add(kn_vlblock_find(b.vbp, 0x12, 0x34, 0x56), 1, 9);

    MemStream ms;
    kn_uplot_vlblock(ms.fp(), b.vbp);
    // The length is given because yellow's blue byte is zero and would otherwise end the string
    // early. The expected order is slot order, with white and black leaving not even a colour
    // record.
    std::string want = std::string("C\xff\xff\x00", 4) + vltest::cmd3('O', 0, 0, 0) +
                       vltest::cmd3('Q', 1, 0, 0) + std::string("C\x12\x34\x56", 4) +
                       vltest::cmd3('O', 9, 0, 0);
    EXPECT_EQ(ms.bytes(), want);
}

TEST(KnVlblock, FreeMovesEveryChunkToTheFreeList)
{
    Block b(2);
    struct kn_vlist *spare = (struct kn_vlist *)ku_calloc(1, sizeof(struct kn_vlist), "test");
    spare->l.magic = KN_VLIST_MAGIC;
    // Put on the free list before any append, so the first chunk needed, yellow's, is this one.
    ku_list_insert(&b.free_hd, &spare->l);
    b.add(kn_vlblock_find(b.vbp, 255, 255, 0), 40, 0); // two chunks
    b.add(kn_vlblock_find(b.vbp, 0, 0, 0), 1, 0);      // black: one chunk
    b.add(kn_vlblock_find(b.vbp, 1, 1, 1), 1, 0);      // one chunk
    // The spare went to the first list; five chunks exist in all.
    EXPECT_TRUE(ku_list_is_empty(&b.free_hd));
    struct kn_vlist *first_yellow = (struct kn_vlist *)b.vbp->head[0].forw;
    EXPECT_EQ(first_yellow, spare);

    kn_vlblock_free(b.vbp);
    // Keeps the destructor from freeing the block a second time.
    b.vbp = nullptr;
    // Two chunks from yellow, one from black and one from the last colour make 4. Black's chunk
    // must come back too, although black is skipped when plotting.
    EXPECT_EQ(ku_list_len(&b.free_hd), 4u);
    EXPECT_EQ((struct kn_vlist *)b.free_hd.forw, spare); // spliced in order
    ku_ck_list_magic(&b.free_hd, "free", KN_VLIST_MAGIC);
}

TEST(KnVlblock, BadBlocksAreFatal)
{
    // This block lives on the stack with all its pointers null, so each call has to stop at the
    // magic number before it follows a pointer or releases anything.
    struct kn_vlblock bad = {};
    bad.magic = 0x1234;
    MemStream ms;
    EXPECT_TRUE(raises_fatal([&] { kn_vlblock_find(&bad, 1, 2, 3); }));
    EXPECT_TRUE(raises_fatal([&] { kn_uplot_vlblock(ms.fp(), &bad); }));
    EXPECT_TRUE(raises_fatal([&] { kn_vlblock_free(&bad); }));
    EXPECT_TRUE(raises_fatal([&] { kn_vlblock_find(nullptr, 1, 2, 3); }));
}

TEST(RtgVlfree, SharedFreeListIsSetUpOnceOnFirstUse)
{
    EXPECT_EQ(offsetof(struct rt_g, rtg_vlfree), 8u);
    // The list belongs to the whole process, so an earlier test may have set it up already. The
    // untouched state can be checked only if none has.
    if (!rt_vlfree_is_set()) {
        EXPECT_EQ(RTG.rtg_vlfree.magic, 0u);
        EXPECT_EQ(RTG.rtg_vlfree.forw, nullptr);
    }
    struct ku_list *fl = rt_vlfree();
    EXPECT_EQ(fl, &RTG.rtg_vlfree);
    EXPECT_TRUE(rt_vlfree_is_set());
    EXPECT_EQ(fl->magic, KU_LIST_HEAD_MAGIC);

    // Chunks released onto it are reused, and a second call keeps them.
    struct ku_list head;
    ku_list_init(&head);
    point_t p = { 1, 2, 3 };
    kn_vlist_append(&head, fl, p, 0);
    struct ku_list *chunk = head.forw;
    // The chunk must leave its list before it is inserted elsewhere, as it has a single pair of
    // links.
    ku_list_dequeue(chunk);
    ku_list_insert(fl, chunk);
    // Setting the list up again on this call would make it empty and lose the chunk. The insert
    // put it last, so it is found through the back link.
    EXPECT_EQ(rt_vlfree()->back, chunk);
    // The head is empty again after the dequeue, so this append needs a chunk and takes the
    // released one.
    kn_vlist_append(&head, rt_vlfree(), p, 0);
    EXPECT_EQ(head.forw, chunk);
    vltest::release_chunks(&head);
}

} // namespace
