/*
 * annot_test_util.h: annotations built by hand for the annotation tests:
 * a record with given vertices and anchor, segments appended one kind at
 * a time, and the record hung on an rt_db_internal of row 42.
 *
 * Invariant: every record made here is released by rt_db_free_internal;
 * segments are made with ku_calloc like the library's own.
 */
#ifndef ANNOT_TEST_UTIL_H
#define ANNOT_TEST_UTIL_H

#include <string.h>

#include <initializer_list>
#include <utility>

#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/annot.h"

namespace an {

/* A new record with anchor V and the vertices. */
inline rt_annot_internal *make(std::initializer_list<std::pair<double, double>> verts,
                               double vx = 0, double vy = 0, double vz = 0)
{
    // Zeroed memory gives a segment count of 0 and null arrays, which is the state push starts
    // from.
    rt_annot_internal *a = (rt_annot_internal *)ku_calloc(1, sizeof(*a), "test annot");
    a->magic = RT_ANNOT_INTERNAL_MAGIC;
    KN_VSET(a->V, vx, vy, vz);
    a->vert_count = verts.size();
    // Without vertices the pointer stays null, matching the zero count.
    if (a->vert_count) {
        a->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * a->vert_count, "test verts");
        size_t i = 0;
        for (auto &v : verts) {
            a->verts[i][0] = v.first;
            a->verts[i][1] = v.second;
            i++;
        }
    }
    return a;
}

// The segment and its reverse flag share an index, so both arrays grow together and the count is
// raised last. The record takes over seg, which must come from the library's allocator.
inline void push(rt_annot_internal *a, void *seg, int rev = 0)
{
    size_t n = a->ant.count + 1;
    a->ant.segments = (void **)ku_realloc(a->ant.segments, sizeof(void *) * n, "test segs");
    a->ant.reverse = (int *)ku_realloc(a->ant.reverse, sizeof(int) * n, "test rev");
    a->ant.segments[n - 1] = seg;
    a->ant.reverse[n - 1] = rev;
    a->ant.count = n;
}

// The returned pointer still belongs to the record; it lets a test change fields afterwards. The
// vertex numbers are not checked, so a test can refer to vertices that do not exist.
inline line_seg *line(rt_annot_internal *a, int s, int e, int rev = 0)
{
    line_seg *l = (line_seg *)ku_calloc(1, sizeof(*l), "test line");
    l->magic = CURVE_LSEG_MAGIC;
    l->start = s;
    l->end = e;
    push(a, l, rev);
    return l;
}

// A negative r makes a full circle with its centre at vertex e and vertex s on it. A nonzero cw
// means clockwise.
inline carc_seg *arc(rt_annot_internal *a, int s, int e, double r, int left, int cw, int rev = 0)
{
    carc_seg *c = (carc_seg *)ku_calloc(1, sizeof(*c), "test arc");
    c->magic = CURVE_CARC_MAGIC;
    c->start = s;
    c->end = e;
    c->radius = r;
    c->center_is_left = left;
    c->orientation = cw;
    push(a, c, rev);
    return c;
}

// The degree is one less than the number of control points: three indices give degree 2.
inline bezier_seg *bez(rt_annot_internal *a, std::initializer_list<int> ctl, int rev = 0)
{
    bezier_seg *b = (bezier_seg *)ku_calloc(1, sizeof(*b), "test bezier");
    b->magic = CURVE_BEZIER_MAGIC;
    b->degree = (int)ctl.size() - 1;
    // An empty list still allocates room for one index, so the pointer is not made from a request
    // of size zero.
    b->ctl_points = (int *)ku_malloc(sizeof(int) * (ctl.size() ? ctl.size() : 1), "test ctl");
    int i = 0;
    for (int c : ctl)
        b->ctl_points[i++] = c;
    push(a, b, rev);
    return b;
}

// An empty list gives null and not an empty block; nurb relies on this to leave the weights of a
// non-rational curve null.
inline fastf_t *dup_doubles(std::initializer_list<double> v)
{
    if (!v.size())
        return nullptr;
    fastf_t *out = (fastf_t *)ku_malloc(sizeof(fastf_t) * v.size(), "test doubles");
    int i = 0;
    for (double d : v)
        out[i++] = d;
    return out;
}

// The presence of weights alone decides whether the curve is rational. Nothing checks that the
// number of knots equals order plus control points or that weights and points agree in number, so
// the caller must pass matching lists. The curve is appended with its reverse flag at 0.
inline nurb_seg *nurb(rt_annot_internal *a, int order, std::initializer_list<double> knots,
                      std::initializer_list<int> ctl, std::initializer_list<double> weights = {})
{
    nurb_seg *n = (nurb_seg *)ku_calloc(1, sizeof(*n), "test nurb");
    n->magic = CURVE_NURB_MAGIC;
    n->order = order;
    n->pt_type = weights.size() ? 1 : 0;
    n->k.k_size = (int)knots.size();
    n->k.knots = dup_doubles(knots);
    n->c_size = (int)ctl.size();
    if (ctl.size()) {
        n->ctl_points = (int *)ku_malloc(sizeof(int) * ctl.size(), "test nctl");
        int i = 0;
        for (int c : ctl)
            n->ctl_points[i++] = c;
    }
    n->weights = dup_doubles(weights);
    push(a, n);
    return n;
}

// ref and pos are stored unchecked, so positions outside 1 to 9 can be built on purpose.
inline txt_seg *txt(rt_annot_internal *a, int ref, int pos, const char *label)
{
    txt_seg *t = (txt_seg *)ku_calloc(1, sizeof(*t), "test txt");
    t->magic = ANN_TSEG_MAGIC;
    t->ref_pt = ref;
    t->rel_pos = pos;
    // The label must be initialized before text is copied into it.
    ku_vls_init(&t->label);
    ku_vls_strcpy(&t->label, label);
    push(a, t);
    return t;
}

/* ip holds a as row 42 does after an import. */
inline void hang(rt_db_internal *ip, rt_annot_internal *a)
{
    // The form is initialized first, and the fields are filled in after that.
    rt_db_internal_init(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_ANNOT;
    ip->idb_meth = &OBJ[ID_ANNOT];
    ip->idb_ptr = a;
}

/* An internal form that frees its record at the end. */
struct Form {
    rt_db_internal in;
    explicit Form(rt_annot_internal *a)
    {
        hang(&in, a);
    }
    // The form owns the record from construction on. A test that takes the record away must set
    // idb_ptr to null, or it is released here as well.
    ~Form()
    {
        if (in.idb_ptr)
            rt_db_free_internal(&in);
    }
    // A copy would hold the same record pointer, and both destructors would release it.
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;
    // The pointer is borrowed and may be written through, even from a const form; it ends with the
    // form.
    rt_annot_internal *rec() const
    {
        return (rt_annot_internal *)in.idb_ptr;
    }
};

} // namespace an

#endif /* ANNOT_TEST_UTIL_H */
