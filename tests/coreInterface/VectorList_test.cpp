/*
 * VectorList_test.cpp: the display list: elements standing alone and bound
 * to a list (edits through a bound element change the list, copies stand
 * alone), the type-to-command table both ways, blocks of 35 commands,
 * block reuse through the free list (heap calls counted), stopping an
 * iteration, copies and assignment, and lists filled and cleared on
 * several threads at once.
 */
#include <string.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "coreInterface/VectorList.h"
#include "kn/vlist.h"
#include "ku/malloc.h"

using KORVID::Vector3D;
using KORVID::VectorList;

namespace {

/* Every element reported, by type and value (the point, or the number in
 * its first coordinate). */
struct Seen {
    int type;
    double v[3];
};

// Records what an iteration hands over. Only PointSize, LineWidth, LineMove and LineDraw have
// their value read; any other kind, PointDraw included, is recorded with its type and zeros, so a
// test that needs another kind's value has to add a case here.
class Collect : public VectorList::ConstElementCallback {
  public:
    std::vector<Seen> seen;
    // The largest size_t, which seen.size() stays below, so by default the iteration runs to the
    // end.
    size_t stop_after = (size_t)-1;
    bool operator()(const VectorList::Element &e) override
    {
        Seen s = { (int)e.Type(), { 0, 0, 0 } };
        switch (e.Type()) {
        case VectorList::Element::PointSize: s.v[0] = static_cast<const VectorList::PointSize &>(e).Size(); break;
        case VectorList::Element::LineWidth: s.v[0] = static_cast<const VectorList::LineWidth &>(e).Width(); break;
        case VectorList::Element::LineMove: {
            Vector3D p = static_cast<const VectorList::LineMove &>(e).Point();
            memcpy(s.v, p.components, sizeof(s.v));
            break;
        }
        case VectorList::Element::LineDraw: {
            Vector3D p = static_cast<const VectorList::LineDraw &>(e).Point();
            memcpy(s.v, p.components, sizeof(s.v));
            break;
        }
        default: break;
        }
        seen.push_back(s);
        // The element is stored before the test, so stop_after = 1 records one element and then
        // answers false.
        return seen.size() < stop_after;
    }
};

std::vector<Seen> all(const VectorList &l)
{
    Collect c;
    l.Iterate(c);
    return c.seen;
}

/* Heap calls made while counting is on. */
int heap_calls = 0;
// The real heap functions, set by CountHeap. The counting functions forward through this copy,
// since a call through ku_heap would lead back to themselves.
struct ku_heap_ops saved_heap;
void *count_alloc(size_t n)
{
    heap_calls++;
    return saved_heap.alloc(n);
}
void *count_zalloc(size_t c, size_t n)
{
    heap_calls++;
    return saved_heap.zalloc(c, n);
}
void *count_resize(void *b, size_t n)
{
    heap_calls++;
    return saved_heap.resize(b, n);
}

// Counts allocations for the length of a scope. Scopes must not nest: a second one would save the
// counting functions as the real heap, and they would then call themselves without end. The
// counter is a plain int, so count on one thread only. It is zeroed on entry and keeps its value
// after the scope; releases are not counted.
struct CountHeap {
    CountHeap()
    {
        saved_heap = ku_heap;
        heap_calls = 0;
        ku_heap.alloc = count_alloc;
        ku_heap.zalloc = count_zalloc;
        ku_heap.resize = count_resize;
    }
    ~CountHeap()
    {
        ku_heap = saved_heap;
    }
};

TEST(VectorList, ElementsStandAloneWithTheirDefaultsAndValues)
{
    VectorList::PointSize ps;
    EXPECT_EQ(ps.Size(), 1.0);
    EXPECT_EQ(VectorList::LineWidth().Width(), 1.0);
    VectorList::LineMove lm;
    EXPECT_EQ(lm.Point().components[0], 0.0);
    lm.SetPoint(Vector3D(1, 2, 3));
    VectorList::LineMove copy(lm);
    lm.SetPoint(Vector3D(4, 5, 6));
    EXPECT_EQ(copy.Point().components[2], 3.0);
    copy = lm;
    EXPECT_EQ(copy.Point().components[2], 6.0);
    // Self-assignment has to leave the point as it was.
    copy = copy;
    EXPECT_EQ(copy.Point().components[2], 6.0);
    EXPECT_EQ(VectorList::DisplaySpace(Vector3D(7, 8, 9)).ReferencePoint().components[1], 8.0);
    EXPECT_EQ(VectorList::ModelSpace().Type(), VectorList::Element::ModelSpace);
}

TEST(VectorList, EveryKindStoresItsCommandAndComesBackAsItself)
{
    VectorList l;
    const Vector3D p(1, -2, 3);
    // The order matters: each element stands at the index equal to its type's number, PointDraw at
    // 0 up to ModelSpace at 16, and the loop below compares both against k.
    const VectorList::Element *elems[17] = {
        new VectorList::PointDraw(p),     new VectorList::PointSize(2.5),
        new VectorList::LineMove(p),      new VectorList::LineDraw(p),
        new VectorList::LineWidth(4.5),   new VectorList::TriangleStart(p),
        new VectorList::TriangleMove(p),  new VectorList::TriangleDraw(p),
        new VectorList::TriangleEnd(p),   new VectorList::TriangleVertexNormal(p),
        new VectorList::PolygonStart(p),  new VectorList::PolygonMove(p),
        new VectorList::PolygonDraw(p),   new VectorList::PolygonEnd(p),
        new VectorList::PolygonVertexNormal(p), new VectorList::DisplaySpace(p),
        new VectorList::ModelSpace(),
    };
    for (const VectorList::Element *e : elems)
        EXPECT_TRUE(l.Append(*e));
    std::vector<Seen> s = all(l);
    ASSERT_EQ(s.size(), 17u);
    for (int k = 0; k < 17; k++) {
        EXPECT_EQ(s[(size_t)k].type, k);
        EXPECT_EQ(elems[k]->Type(), k);
    }
    EXPECT_EQ(s[1].v[0], 2.5);
    EXPECT_EQ(s[4].v[0], 4.5);
    EXPECT_EQ(s[3].v[1], -2.0);
    for (const VectorList::Element *e : elems)
        delete e;
}

/* An element of no known kind. */
class Stranger : public VectorList::LineMove {
  public:
    ElementType Type() const override
    {
        return (ElementType)17;
    }
};

TEST(VectorList, AnElementOfNoKnownKindIsRefused)
{
    VectorList l;
    EXPECT_FALSE(l.Append(Stranger()));
    EXPECT_TRUE(all(l).empty());
}

TEST(VectorList, BlocksHoldThirtyFiveCommandsAndAreReused)
{
    VectorList l;
    // Clearing a list that was never filled must do no harm.
    l.Clear();
    {
        CountHeap count;
        // Declared after the counter, so it is destroyed first; its 70 commands fill exactly two
        // blocks of 35.
        VectorList warm;
        for (int i = 0; i < 70; i++)
            warm.Append(VectorList::LineDraw(Vector3D(i, 0, 0)));
    } /* two blocks now wait on the free list */
    int calls;
    {
        CountHeap count;
        // 36 commands take two blocks, 35 in the first and one in the second, which is just what
        // the warm list gave back.
        for (int i = 0; i < 36; i++)
            ASSERT_TRUE(l.Append(VectorList::LineDraw(Vector3D(i, 0, 0))));
        calls = heap_calls;
    }
    EXPECT_EQ(calls, 0); /* both blocks came from the free list */
    std::vector<Seen> s = all(l);
    ASSERT_EQ(s.size(), 36u);
    for (int i = 0; i < 36; i++) {
        EXPECT_EQ(s[(size_t)i].type, VectorList::Element::LineDraw);
        EXPECT_EQ(s[(size_t)i].v[0], i);
    }
    {
        CountHeap count;
        // Clear returns both blocks, and the refill of 36 takes two again, so the heap stays
        // untouched.
        l.Clear();
        for (int i = 0; i < 36; i++)
            l.Append(VectorList::LineDraw(Vector3D(i, 0, 0)));
        calls = heap_calls;
    }
    EXPECT_EQ(calls, 0);
    /* a fresh list beyond what the free list holds allocates a block of 35 */
    {
        VectorList big;
        CountHeap count;
        // 106 commands need four blocks, three full and one holding a single command. The check is
        // an upper bound because blocks left on the free list by earlier work lower the count.
        for (int i = 0; i < 35 * 3 + 1; i++)
            big.Append(VectorList::PointDraw(Vector3D(i, 0, 0)));
        calls = heap_calls;
    }
    EXPECT_LE(calls, 4);
}

class EditMoves : public VectorList::ElementCallback {
  public:
    VectorList::LineMove kept;
    bool operator()(VectorList::Element &e) override
    {
        if (e.Type() == VectorList::Element::LineMove) {
            VectorList::LineMove &m = static_cast<VectorList::LineMove &>(e);
            m.SetPoint(Vector3D(9, 9, 9));
            // Assigned from a temporary copy, so kept holds its own point and still reads 9 after
            // the list is cleared.
            kept = VectorList::LineMove(m); /* a copy stands alone */
        }
        return true;
    }
};

TEST(VectorList, BoundElementsEditTheListAndCopiesOutliveIt)
{
    VectorList l;
    l.Append(VectorList::LineMove(Vector3D(1, 1, 1)));
    l.Append(VectorList::LineDraw(Vector3D(2, 2, 2)));
    EditMoves edit;
    l.Iterate(edit);
    std::vector<Seen> s = all(l);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].v[0], 9.0);
    EXPECT_EQ(s[1].v[0], 2.0);
    l.Clear();
    EXPECT_EQ(edit.kept.Point().components[2], 9.0);
    EXPECT_TRUE(all(l).empty());
}

TEST(VectorList, ACallbackAnsweringFalseStopsAtOnce)
{
    VectorList l;
    // 40 commands span two blocks, so stopping after 37 tests the second command of the second
    // block, while stopping after 1 tests the first block.
    for (int i = 0; i < 40; i++)
        l.Append(VectorList::LineDraw(Vector3D(i, 0, 0)));
    Collect c;
    c.stop_after = 1;
    l.Iterate(c);
    EXPECT_EQ(c.seen.size(), 1u);
    // The stop test looks at the size of seen, so leftovers from the first pass would end the
    // second one early.
    c.seen.clear();
    c.stop_after = 37;
    l.Iterate(c);
    EXPECT_EQ(c.seen.size(), 37u);
}

TEST(VectorList, CopiesAndAssignmentAreIndependent)
{
    VectorList a;
    for (int i = 0; i < 50; i++)
        a.Append(VectorList::LineDraw(Vector3D(i, 0, 0)));
    VectorList b(a);
    a.Clear();
    EXPECT_EQ(all(b).size(), 50u);
    VectorList c;
    // Gives c old content that assignment must drop: 50 elements are expected afterwards, not 51.
    c.Append(VectorList::ModelSpace());
    c = b;
    EXPECT_EQ(all(c).size(), 50u);
    c = c;
    EXPECT_EQ(all(c).size(), 50u);
    b.Clear();
    EXPECT_EQ(all(c)[49].v[0], 49.0);
}

TEST(VectorList, ListsOnSeveralThreadsShareTheFreeListSafely)
{
    std::vector<std::thread> t;
    // One counter per thread, sized before the threads start, so each thread writes only its own
    // element and needs no lock.
    std::vector<int> ok(4, 0);
    for (int k = 0; k < 4; k++)
        t.emplace_back([k, &ok] {
            for (int round = 0; round < 200; round++) {
                VectorList l;
                // 100 to 103 commands take three blocks, and the copy three more, so blocks keep
                // moving through the free list on four threads at once.
                for (int i = 0; i < 100 + k; i++)
                    l.Append(VectorList::LineDraw(Vector3D(i, k, round)));
                VectorList copy(l);
                // Returns the blocks before the copy is read, so another thread may be refilling
                // them while this one iterates over its copy.
                l.Clear();
                if (all(copy).size() == (size_t)(100 + k))
                    ok[(size_t)k]++;
            }
        });
    // Joining comes before the counters are read, and a thread destroyed while still joinable
    // would end the program.
    for (std::thread &x : t)
        x.join();
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(ok[(size_t)k], 200);
}

} // namespace
