/*
 * brep_serialize.cpp: the prepared state of a B-rep solid as a byte
 * stream for the preparation cache: the writer of every face's curve tree
 * and surface tree, and the reader that rebuilds the state over the
 * record's B-rep from such a stream.
 *
 * Stream (big-endian, doubles bit for bit, no header or gaps): N, the face
 * count (uint32); then for face k its curve-tree nodes (box, u and v
 * ranges, t, start, end, spare point, slope, diagonal, flags byte, face
 * index, trim index, adjacent face, child count, children) followed by
 * its surface-tree nodes (box, u, v, estimate, normal, flags byte, count
 * M of trims above, child count C, M positions into the face's sorted
 * leaves, children).
 *
 * Invariant: the stream comes from a file, so the reader refuses anything
 * malformed with one message and a negative result, never a fatal error:
 * every count is checked against the bytes left before it is acted on,
 * nesting is bounded, and a refused read leaves the solid unprepared with
 * the B-rep back in its record.  The writer changes nothing of the state
 * but each curve tree's leaf_index_map.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <list>
#include <vector>

#include "brep_prep.h"
#include "ku/bomb.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep_ray.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"

using namespace kon;

/* The writer's first buffer. */
static const size_t SERIALIZE_FIRST_CAPACITY = 1048576;
/* Bytes of a node record without its positions and children. */
static const size_t SERIALIZE_CURVE_NODE_BYTES = 201;
static const size_t SERIALIZE_SURFACE_NODE_BYTES = 137;
/* Deeper than any built tree (curve trees stop at 22 levels, surface
   trees at twice the bits of a span count plus the shape depth). */
static const int SERIALIZE_DEPTH_MAX = 256;

/* Flag bits of the node records. */
enum {
    SERIALIZE_X_INCREASING = 1 << 0,
    SERIALIZE_HORIZONTAL = 1 << 1,
    SERIALIZE_VERTICAL = 1 << 2,
    SERIALIZE_IS_SEGMENT = 1 << 3,
    SERIALIZE_INNER_LOOP = 1 << 4,
    SERIALIZE_TRIMMED = 1 << 5,
    SERIALIZE_CURVE_FLAGS = (1 << 6) - 1,
    SERIALIZE_CHECK_TRIM = 1 << 0,
    SERIALIZE_SURFACE_TRIMMED = 1 << 1,
    SERIALIZE_SURFACE_FLAGS = (1 << 2) - 1
};

/* ------------------------------------------------------------------ */
/* Writing                                                            */

struct brep_prep_writer {
    size_t capacity;
    struct ku_external external; /* ext_nbytes: the write position */
};

static void serialize_store_be32(uint8_t *at, uint32_t v)
{
    at[0] = (uint8_t)(v >> 24);
    at[1] = (uint8_t)(v >> 16);
    at[2] = (uint8_t)(v >> 8);
    at[3] = (uint8_t)v;
}

/* The n bytes at the write position, the buffer grown first to twice
   what is needed; the position moves past them. */
static uint8_t *serialize_room(struct brep_prep_writer *w, size_t n)
{
    size_t p = (size_t)w->external.ext_nbytes;
    if (p + n > w->capacity) {
        w->capacity = 2 * (p + n);
        w->external.ext_buf =
            static_cast<uint8_t *>(ku_realloc(w->external.ext_buf, w->capacity, "m_external"));
    }
    w->external.ext_nbytes = p + n;
    return w->external.ext_buf + p;
}

static void serialize_put_int32(struct brep_prep_writer *w, int32_t v)
{
    if (ku_cv_htonsl(serialize_room(w, 4), 4, &v, 1) != 1)
        ku_bomb("ku_cv_htonsl() failed");
}

static void serialize_put_uint32(struct brep_prep_writer *w, uint32_t v)
{
    serialize_store_be32(serialize_room(w, 4), v);
}

static void serialize_put_byte(struct brep_prep_writer *w, uint8_t v)
{
    *serialize_room(w, 1) = v;
}

static void serialize_put_double(struct brep_prep_writer *w, double v)
{
    ku_cv_htond(serialize_room(w, 8), &v, 1);
}

static void serialize_put_point(struct brep_prep_writer *w, double x, double y, double z)
{
    serialize_put_double(w, x);
    serialize_put_double(w, y);
    serialize_put_double(w, z);
}

static void serialize_put_interval(struct brep_prep_writer *w, const ON_Interval &i)
{
    serialize_put_double(w, i.m_t[0]);
    serialize_put_double(w, i.m_t[1]);
}

static void serialize_put_box(struct brep_prep_writer *w, const ON_BoundingBox &b)
{
    serialize_put_point(w, b.m_min.x, b.m_min.y, b.m_min.z);
    serialize_put_point(w, b.m_max.x, b.m_max.y, b.m_max.z);
}

static uint8_t serialize_curve_flags(const trim_curve_node *n)
{
    return (uint8_t)((n->x_increasing ? SERIALIZE_X_INCREASING : 0) |
                     (n->horizontal ? SERIALIZE_HORIZONTAL : 0) |
                     (n->vertical ? SERIALIZE_VERTICAL : 0) |
                     (n->is_segment ? SERIALIZE_IS_SEGMENT : 0) |
                     (n->inner_loop ? SERIALIZE_INNER_LOOP : 0) |
                     (n->trimmed ? SERIALIZE_TRIMMED : 0));
}

static void serialize_write_curve_node(struct brep_prep_writer *w, const trim_curve_node *n)
{
    serialize_put_box(w, n->bbox);
    serialize_put_interval(w, n->u_range);
    serialize_put_interval(w, n->v_range);
    serialize_put_interval(w, n->t);
    serialize_put_point(w, n->start.x, n->start.y, n->start.z);
    serialize_put_point(w, n->end.x, n->end.y, n->end.z);
    serialize_put_point(w, n->spare_point.x, n->spare_point.y, n->spare_point.z);
    serialize_put_double(w, n->slope);
    serialize_put_double(w, n->diag);
    serialize_put_byte(w, serialize_curve_flags(n));
    serialize_put_int32(w, n->face ? n->face->m_face_index : -1);
    serialize_put_int32(w, n->trim_index);
    serialize_put_uint32(w, (uint32_t)n->adj_face_index);
    serialize_put_uint32(w, (uint32_t)n->children.size());
    for (const trim_curve_node *c : n->children)
        serialize_write_curve_node(w, c);
}

/* The sorted positions of trims into at (room for all of them); false
   when one is not a segment of the tree.  Holds containers: reaches
   nothing fatal. */
static bool serialize_fill_positions(uint8_t *at, trim_curve_tree *ct,
                                     const std::list<trim_curve_node *> &trims)
{
    std::vector<int> positions;
    if (!ct->leaf_indexes(trims, positions))
        return false;
    for (int p : positions) {
        serialize_store_be32(at, (uint32_t)p);
        at += 4;
    }
    return true;
}

/* The node and its subtree; false when a trim above a leaf is not one of
   the tree's segments (nothing sensible can be written then). */
static bool serialize_write_surface_node(struct brep_prep_writer *w, trim_curve_tree *ct,
                                         const bv_node *n)
{
    const std::list<trim_curve_node *> &trims = n->children->trims_above;
    serialize_put_box(w, n->bbox);
    serialize_put_interval(w, n->u);
    serialize_put_interval(w, n->v);
    serialize_put_point(w, n->estimate.x, n->estimate.y, n->estimate.z);
    serialize_put_point(w, n->normal.x, n->normal.y, n->normal.z);
    serialize_put_byte(w, (uint8_t)((n->check_trim ? SERIALIZE_CHECK_TRIM : 0) |
                                    (n->trimmed ? SERIALIZE_SURFACE_TRIMMED : 0)));
    serialize_put_uint32(w, (uint32_t)trims.size());
    serialize_put_uint32(w, (uint32_t)n->children->nodes.size());
    if (!trims.empty() && !serialize_fill_positions(serialize_room(w, 4 * trims.size()), ct, trims))
        return false;
    for (const bv_node *c : n->children->nodes) {
        if (!serialize_write_surface_node(w, ct, c))
            return false;
    }
    return true;
}

/* Every face has a surface tree with a curve tree, and the root holds the
   surface trees' roots in face order: then tree k pairs with face k. */
static bool serialize_writable(const struct brep_specific *bs)
{
    if (!bs->brep || !bs->bv_root || !bs->face_trees)
        return false;
    int nf = bs->brep->m_F.Count();
    const std::vector<bv_node *> &roots = bs->bv_root->children->nodes;
    if (nf <= 0 || bs->face_tree_count != nf || roots.size() != (size_t)nf)
        return false;
    for (int k = 0; k < nf; k++) {
        const face_bv_tree *t = bs->face_trees[k];
        if (!t || !t->root || !t->ctree || !t->ctree->root || roots[k] != t->root)
            return false;
    }
    return true;
}

static int serialize_write(const struct brep_specific *bs, struct ku_external *external,
                           size_t *version)
{
    if (!serialize_writable(bs))
        return RT_BREP_STREAM_DECLINED;
    struct brep_prep_writer w;
    w.capacity = SERIALIZE_FIRST_CAPACITY;
    KU_EXTERNAL_INIT(&w.external);
    w.external.ext_buf = static_cast<uint8_t *>(ku_malloc(w.capacity, "m_external"));
    int nf = bs->face_tree_count;
    serialize_put_uint32(&w, (uint32_t)nf);
    for (int k = 0; k < nf; k++) {
        face_bv_tree *t = bs->face_trees[k];
        serialize_write_curve_node(&w, t->ctree->root);
        if (!serialize_write_surface_node(&w, t->ctree, t->root)) {
            ku_free(w.external.ext_buf, "m_external");
            return RT_BREP_STREAM_DECLINED;
        }
    }
    *version = BREP_STREAM_TREES_VERSION;
    external->ext_buf = w.external.ext_buf;
    external->ext_nbytes = w.external.ext_nbytes;
    return RT_BREP_STREAM_OK;
}

/* ------------------------------------------------------------------ */
/* Reading                                                            */

struct brep_prep_reader {
    const struct ku_external *external;
    size_t position;   /* of the next unread byte */
    const char *error; /* why the stream is refused; null while it reads */
};

static size_t serialize_left(const struct brep_prep_reader *r)
{
    return (size_t)r->external->ext_nbytes - r->position;
}

static void serialize_refuse(struct brep_prep_reader *r, const char *why)
{
    if (!r->error)
        r->error = why;
}

/* The next n bytes; null (and the stream refused) past its end or once
   refused. */
static const uint8_t *serialize_take(struct brep_prep_reader *r, size_t n)
{
    if (r->error)
        return nullptr;
    if (n > serialize_left(r)) {
        serialize_refuse(r, "invalid position");
        return nullptr;
    }
    const uint8_t *at = r->external->ext_buf + r->position;
    r->position += n;
    return at;
}

static uint32_t serialize_get_uint32(struct brep_prep_reader *r)
{
    const uint8_t *p = serialize_take(r, 4);
    if (!p)
        return 0;
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

static int32_t serialize_get_int32(struct brep_prep_reader *r)
{
    const uint8_t *p = serialize_take(r, 4);
    int32_t v = 0;
    if (p && ku_cv_ntohsl(&v, 4, p, 1) != 1)
        serialize_refuse(r, "ku_cv_ntohsl() failed");
    return v;
}

static uint8_t serialize_get_byte(struct brep_prep_reader *r)
{
    const uint8_t *p = serialize_take(r, 1);
    return p ? *p : 0;
}

static double serialize_get_double(struct brep_prep_reader *r)
{
    const uint8_t *p = serialize_take(r, 8);
    double d = 0.0;
    if (p)
        ku_cv_ntohd(&d, p, 1);
    return d;
}

static void serialize_get_point(struct brep_prep_reader *r, double *x, double *y, double *z)
{
    *x = serialize_get_double(r);
    *y = serialize_get_double(r);
    *z = serialize_get_double(r);
}

static ON_Interval serialize_get_interval(struct brep_prep_reader *r)
{
    ON_Interval i;
    i.m_t[0] = serialize_get_double(r);
    i.m_t[1] = serialize_get_double(r);
    return i;
}

static ON_BoundingBox serialize_get_box(struct brep_prep_reader *r)
{
    ON_BoundingBox b;
    serialize_get_point(r, &b.m_min.x, &b.m_min.y, &b.m_min.z);
    serialize_get_point(r, &b.m_max.x, &b.m_max.y, &b.m_max.z);
    return b;
}

static bool serialize_finite(const ON_3dPoint &p)
{
    return isfinite(p.x) && isfinite(p.y) && isfinite(p.z);
}

/* count records of at least size bytes each still fit in the stream. */
static void serialize_check_count(struct brep_prep_reader *r, uint64_t count, size_t size)
{
    if (count > serialize_left(r) / size)
        serialize_refuse(r, "invalid position");
}

/* The index and flag fields of a curve node just read, checked against
   the B-rep: the node's face and its trim's curve. */
static void serialize_link_curve_node(struct brep_prep_reader *r, const ON_Brep &b,
                                      trim_curve_node *n, uint8_t flags, int32_t fi)
{
    if (flags & ~SERIALIZE_CURVE_FLAGS)
        serialize_refuse(r, "invalid flags");
    if (fi != -1 && (fi < 0 || fi >= b.m_F.Count()))
        serialize_refuse(r, "invalid face index");
    if (n->trim_index != -1 && (n->trim_index < 0 || n->trim_index >= b.m_T.Count()))
        serialize_refuse(r, "invalid trim index");
    /* end points are the sort keys of the segments */
    if (!serialize_finite(n->start) || !serialize_finite(n->end))
        serialize_refuse(r, "invalid end point");
    if (r->error)
        return;
    n->x_increasing = (flags & SERIALIZE_X_INCREASING) != 0;
    n->horizontal = (flags & SERIALIZE_HORIZONTAL) != 0;
    n->vertical = (flags & SERIALIZE_VERTICAL) != 0;
    n->is_segment = (flags & SERIALIZE_IS_SEGMENT) != 0;
    n->inner_loop = (flags & SERIALIZE_INNER_LOOP) != 0;
    n->trimmed = (flags & SERIALIZE_TRIMMED) != 0;
    n->face = fi == -1 ? nullptr : &b.m_F[fi];
    n->curve = n->trim_index == -1 ? nullptr : b.m_T[n->trim_index].TrimCurveOf();
}

/* A curve node with its subtree; null when the stream is refused. */
static trim_curve_node *serialize_read_curve_node(struct brep_prep_reader *r, const ON_Brep &b,
                                                  int depth)
{
    if (depth > SERIALIZE_DEPTH_MAX) {
        serialize_refuse(r, "trees nested too deep");
        return nullptr;
    }
    trim_curve_node *n = brep_curve_tree_node_new();
    n->bbox = serialize_get_box(r);
    n->u_range = serialize_get_interval(r);
    n->v_range = serialize_get_interval(r);
    n->t = serialize_get_interval(r);
    serialize_get_point(r, &n->start.x, &n->start.y, &n->start.z);
    serialize_get_point(r, &n->end.x, &n->end.y, &n->end.z);
    serialize_get_point(r, &n->spare_point.x, &n->spare_point.y, &n->spare_point.z);
    n->slope = serialize_get_double(r);
    n->diag = serialize_get_double(r);
    uint8_t flags = serialize_get_byte(r);
    int32_t fi = serialize_get_int32(r);
    n->trim_index = serialize_get_int32(r);
    n->adj_face_index = (int32_t)serialize_get_uint32(r);
    uint32_t count = serialize_get_uint32(r);
    serialize_check_count(r, count, SERIALIZE_CURVE_NODE_BYTES);
    if (!r->error)
        serialize_link_curve_node(r, b, n, flags, fi);
    for (uint32_t i = 0; i < count && !r->error; i++) {
        trim_curve_node *c = serialize_read_curve_node(r, b, depth + 1);
        if (c)
            n->children.push_back(c);
    }
    if (r->error) {
        brep_curve_tree_node_free(n);
        return nullptr;
    }
    return n;
}

/* count positions into the face's sorted leaves as the node's trims
   above.  Holds containers: reaches nothing fatal. */
static void serialize_read_positions(struct brep_prep_reader *r, const trim_curve_tree *ct,
                                     uint32_t count, std::list<trim_curve_node *> &trims)
{
    std::vector<int> positions;
    positions.reserve(count);
    for (uint32_t i = 0; i < count && !r->error; i++) {
        uint32_t p = serialize_get_uint32(r);
        if (p > (uint32_t)INT32_MAX)
            serialize_refuse(r, "invalid leaf position");
        positions.push_back((int)p);
    }
    if (!r->error && !ct->leaves_at_indexes(positions, trims))
        serialize_refuse(r, "invalid leaf position");
}

/* A surface node of face (curve tree ct) with its subtree; null when the
   stream is refused. */
static bv_node *serialize_read_surface_node(struct brep_prep_reader *r, const trim_curve_tree *ct,
                                            const ON_BrepFace *face, int depth)
{
    if (depth > SERIALIZE_DEPTH_MAX) {
        serialize_refuse(r, "trees nested too deep");
        return nullptr;
    }
    bv_node *n = bv_node_new(ON_BoundingBox(), ct, face);
    n->bbox = serialize_get_box(r);
    n->u = serialize_get_interval(r);
    n->v = serialize_get_interval(r);
    serialize_get_point(r, &n->estimate.x, &n->estimate.y, &n->estimate.z);
    serialize_get_point(r, &n->normal.x, &n->normal.y, &n->normal.z);
    uint8_t flags = serialize_get_byte(r);
    uint32_t m = serialize_get_uint32(r);
    uint32_t count = serialize_get_uint32(r);
    if (flags & ~SERIALIZE_SURFACE_FLAGS)
        serialize_refuse(r, "invalid flags");
    /* only leaves carry trims */
    if (m != 0 && count != 0)
        serialize_refuse(r, "node with children and trims");
    serialize_check_count(r, m, 4);
    serialize_check_count(r, count, SERIALIZE_SURFACE_NODE_BYTES);
    n->check_trim = (flags & SERIALIZE_CHECK_TRIM) != 0;
    n->trimmed = (flags & SERIALIZE_SURFACE_TRIMMED) != 0;
    for (uint32_t i = 0; i < count && !r->error; i++) {
        bv_node *c = serialize_read_surface_node(r, ct, face, depth + 1);
        if (c)
            n->add_child(c);
    }
    if (m != 0 && !r->error)
        serialize_read_positions(r, ct, m, n->children->trims_above);
    if (r->error) {
        bv_node_free(n);
        return nullptr;
    }
    return n;
}

/* The trees of face k as a face tree owning its curve tree (the root
   goes under the state's root); null when the stream is refused. */
static face_bv_tree *serialize_read_face(struct brep_prep_reader *r, const ON_Brep &b, int k)
{
    const ON_BrepFace &face = b.m_F[k];
    trim_curve_tree *ct = brep_curve_tree_empty(face);
    ct->root = serialize_read_curve_node(r, b, 0);
    if (!ct->root) {
        brep_curve_tree_free(ct);
        return nullptr;
    }
    brep_curve_tree_sort_leaves(ct);
    bv_node *root = serialize_read_surface_node(r, ct, &face, 0);
    if (!root) {
        brep_curve_tree_free(ct);
        return nullptr;
    }
    face_bv_tree *t = new face_bv_tree();
    t->face = &face;
    t->ctree = ct;
    t->root = root;
    t->remove_trimmed = true;
    t->depth_limit = BREP_PREP_DEPTH_LIMIT;
    t->tol = BREP_PREP_TREE_TOL;
    return t;
}

/* One tree per face from the stream into bs, to its last byte. */
static void serialize_read_trees(struct brep_prep_reader *r, struct brep_specific *bs)
{
    ON_Brep &b = *bs->brep;
    int nf = b.m_F.Count();
    uint32_t n = serialize_get_uint32(r);
    /* tree k belongs to face k: any other count pairs trees with the
       wrong faces or with none */
    if (!r->error && (nf <= 0 || n != (uint32_t)nf))
        serialize_refuse(r, "invalid face count");
    if (r->error)
        return;
    bs->face_trees =
        static_cast<face_bv_tree **>(ku_calloc(nf, sizeof(face_bv_tree *), "alloc face array"));
    bs->face_tree_count = nf;
    for (int k = 0; k < nf && !r->error; k++) {
        face_bv_tree *t = serialize_read_face(r, b, k);
        if (!t)
            break;
        bs->face_trees[k] = t;
        b.m_F[k].m_face_user = reinterpret_cast<ON__UINT_PTR>(t);
        bs->bv_root->add_child(t->root);
    }
    if (!r->error && r->position != (size_t)r->external->ext_nbytes)
        serialize_refuse(r, "did not deserialize entire stream");
}

/* A refused read: the B-rep goes back to the record, the rest is freed,
   the solid is left unprepared. */
static void serialize_give_back(struct soltab *stp, struct rt_brep_internal *bi)
{
    struct brep_specific *bs = static_cast<struct brep_specific *>(stp->st_specific);
    for (int k = 0; k < bs->brep->m_F.Count(); k++)
        bs->brep->m_F[k].m_face_user = 0;
    bi->brep = bs->brep;
    bs->brep = nullptr;
    rt_brep_free(stp);
}

static int serialize_read(struct soltab *stp, struct rt_db_internal *ip,
                          const struct ku_external *external)
{
    struct rt_brep_internal *bi = static_cast<struct rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bi);
    if (!bi->brep) {
        ku_log("NULL Brep");
        return RT_BREP_STREAM_REFUSED;
    }
    struct brep_specific *bs = static_cast<struct brep_specific *>(
        ku_calloc(1, sizeof(struct brep_specific), "brep_specific_new"));
    bs->brep = bi->brep;
    bi->brep = nullptr;
    stp->st_specific = bs;
    if (rt_brep_prep_modes(bs, ip->idb_type == ID_BREP, &ip->idb_avs) != BREP_PREP_OK) {
        serialize_give_back(stp, bi);
        return RT_BREP_STREAM_REFUSED;
    }
    bs->bv_root = bv_node_new(bs->brep->BoundingBox(), nullptr, nullptr);
    struct brep_prep_reader r = { external, 0, nullptr };
    serialize_read_trees(&r, bs);
    if (r.error) {
        ku_log("brep: prepared state refused (%s at byte %zu)\n", r.error, r.position);
        serialize_give_back(stp, bi);
        return RT_BREP_STREAM_REFUSED;
    }
    bs->bv_root->build_bbox();
    rt_brep_prep_box(stp, bs->bv_root, stp->st_rtip ? &stp->st_rtip->rti_tol : nullptr);
    return RT_BREP_STREAM_OK;
}

int rt_brep_prep_serialize(struct soltab *stp, const struct rt_db_internal *ip,
                           struct ku_external *external, size_t *version)
{
    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(external);
    if (stp->st_specific)
        return serialize_write(static_cast<const struct brep_specific *>(stp->st_specific),
                               external, version);
    if (*version != BREP_STREAM_TREES_VERSION)
        return RT_BREP_STREAM_VERSION;
    /* a read moves the B-rep out of the record, as preparation does */
    return serialize_read(stp, const_cast<struct rt_db_internal *>(ip), external);
}
