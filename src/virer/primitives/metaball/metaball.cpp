/*
 * metaball.cpp: the metaball's control-point list, its version 5 body,
 * release, describe, params and box.
 *
 * Invariant: an import leaves on ip either a record whose list holds
 * exactly the stored points in stored order or no record at all.  Stored
 * bytes are outside input: a body shorter than its point count needs
 * (computed in 64 bits before anything is allocated) or a method outside
 * 0-2 is a negative result with a message, never a fatal error.
 */
#include "virer/primitives/metaball.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

/* Values per stored point. */
#define METABALL_NVALS 5

// Indexed directly by the method number, so the order must follow the numbering 0 to 2 that import
// accepts; describe checks the range before it indexes.
static const char *const metaball_method_names[3] = { "Metaball", "Isopotential", "Blob" };

/* ---- control points ---- */

struct wdb_metaball_pnt *rt_metaball_add_point(struct rt_metaball_internal *mb, const point_t p,
                                               fastf_t strength, fastf_t blobbiness)
{
    struct wdb_metaball_pnt *mp =
        (struct wdb_metaball_pnt *)ku_calloc(1, sizeof(*mp), "struct wdb_metaball_pnt (KU_GET)");

    // A zeroed record has a head with magic 0, so the first point added sets up the list. A list
    // already set up is left alone, since initialising it again would lose its points.
    if (mb->metaball_ctrl_head.magic == 0)
        ku_list_init(&mb->metaball_ctrl_head);
    mp->l.magic = WDB_METABALLPT_MAGIC;
    mp->strength = strength;
    mp->blobbiness = blobbiness;
    KN_VMOVE(mp->coord, p);
    // Import adds points in stored order and relies on this insert placing each one at the end of
    // the list.
    ku_list_insert(&mb->metaball_ctrl_head, &mp->l);
    return mp;
}

void rt_metaball_free_points(struct rt_metaball_internal *mb)
{
    struct ku_list *head = &mb->metaball_ctrl_head;

    // Magic 0 means the list was never set up and its links cannot be followed, so there is
    // nothing to release.
    if (head->magic == 0)
        return;
    while (head->forw && head->forw != head) {
        // The cast from link to point holds only while l is the first member of the point struct.
        struct wdb_metaball_pnt *mp = (struct wdb_metaball_pnt *)head->forw;
        RT_CK_METABALL_PNT(mp);
        // Unlinking comes before the release because it moves head->forw on to the next point,
        // which is what ends the loop. The head stays a valid empty list that can take new points.
        ku_list_dequeue(&mp->l);
        mp->l.magic = 0;
        ku_free(mp, "struct wdb_metaball_pnt (KU_PUT)");
    }
}

/* The record of ip, checked. */
static struct rt_metaball_internal *metaball_record(const struct rt_db_internal *ip)
{
    struct rt_metaball_internal *mb;

    RT_CK_DB_INTERNAL(ip);
    mb = (struct rt_metaball_internal *)ip->idb_ptr;
    RT_CK_METABALL(mb);
    return mb;
}

/* ---- storage ---- */

static uint32_t metaball_get_be32(const uint8_t *b)
{
    // Each byte is widened before its shift; as a plain int, a first byte of 128 or more would
    // overflow the sign bit when shifted by 24.
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | (uint32_t)b[3];
}

// Inverse of metaball_get_be32, high byte first: 258 is written as 0, 0, 1, 2.
static void metaball_put_be32(uint8_t *b, uint32_t v)
{
    b[0] = (uint8_t)(v >> 24);
    b[1] = (uint8_t)(v >> 16);
    b[2] = (uint8_t)(v >> 8);
    b[3] = (uint8_t)v;
}

int rt_metaball_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                        const struct db_i *dbip, struct resource *resp)
{
    struct rt_metaball_internal *mb;
    const uint8_t *b;
    uint32_t n, method, i;
    double t;

    (void)resp;
    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    b = ep->ext_buf;
    // This has to pass before the count, method and threshold are read from the header.
    if (!b || ep->ext_nbytes < RT_METABALL_V5_HEADER) {
        ku_log("rt_metaball_import5: body of %llu bytes is shorter than its header\n",
               (unsigned long long)ep->ext_nbytes);
        return RT_METABALL_BAD;
    }
    n = metaball_get_be32(b);
    method = metaball_get_be32(b + 4);
    // The INT_MAX bound keeps the count within the int used for point counts elsewhere. The
    // product is taken in 64 bits, so a large n cannot wrap to a small size and slip past the
    // length test.
    if (n > INT_MAX ||
        ep->ext_nbytes < RT_METABALL_V5_HEADER + (uint64_t)RT_METABALL_PNT_BYTES * n) {
        ku_log("rt_metaball_import5: body of %llu bytes cannot hold its %lu points\n",
               (unsigned long long)ep->ext_nbytes, (unsigned long)n);
        return RT_METABALL_BAD;
    }
    // The value is still unsigned here, so one comparison also refuses stored words that would
    // turn negative as an int.
    if (method > METABALL_BLOB) {
        ku_log("rt_metaball_import5: unknown method %lu\n", (unsigned long)method);
        return RT_METABALL_BAD;
    }
    // The record is made only after every check has passed, so a refused body leaves none on ip.
    mb = (struct rt_metaball_internal *)rt_prim_new_internal(ip, ID_METABALL);
    ku_list_init(&mb->metaball_ctrl_head);
    mb->method = (int)method;
    ku_cv_ntohd(&t, b + 8, 1);
    mb->threshold = t;
    for (i = 0; i < n; i++) {
        double v[METABALL_NVALS];
        point_t p;
        ku_cv_ntohd(v, b + RT_METABALL_V5_HEADER + (size_t)RT_METABALL_PNT_BYTES * i,
                    METABALL_NVALS);
        if (mat) {
            KN_MAT4X3PNT(p, mat, v);
            // Strength is divided by mat[15] while blobbiness is kept as stored: with mat[15] at
            // 0.5, a stored strength of 3 becomes 6.
            rt_metaball_add_point(mb, p, v[3] / mat[15], v[4]);
        } else {
            // The first three of the five values are the coordinates, so v itself serves as the
            // point.
            rt_metaball_add_point(mb, v, v[3], v[4]);
        }
    }
    return RT_PRIM_OK;
}

int rt_metaball_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                        const struct db_i *dbip, struct resource *resp)
{
    const struct rt_metaball_internal *mb;
    const struct wdb_metaball_pnt *mp;
    size_t n, i = 0;
    double t;

    (void)resp;
    if (!rt_prim_export_mine(ip, dbip, ID_METABALL, ID_METABALL))
        return RT_METABALL_BAD;
    mb = metaball_record(ip);
    // A list that was never set up is refused, whereas one set up but empty is written as a header
    // with count 0.
    if (mb->metaball_ctrl_head.magic == 0)
        return RT_METABALL_BAD;
    KU_CK_EXTERNAL(ep);
    // The buffer is sized from this count, but the loop below writes one entry per list node, so
    // the two must agree.
    n = (size_t)rt_metaball_count(mb);
    ep->ext_nbytes = RT_METABALL_V5_HEADER + RT_METABALL_PNT_BYTES * n;
    ep->ext_buf = (uint8_t *)ku_calloc(1, ep->ext_nbytes, "metaball external");
    metaball_put_be32(ep->ext_buf, (uint32_t)n);
    metaball_put_be32(ep->ext_buf + 4, (uint32_t)mb->method);
    t = mb->threshold;
    ku_cv_htond(ep->ext_buf + 8, &t, 1);
    KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
    {
        // Coordinates and strength are lengths scaled to millimetres; blobbiness and the threshold
        // are written unscaled. With local2mm 25.4, a point at (1, 0, 2) of strength 2 is stored
        // as (25.4, 0, 50.8) and 50.8. Import reads the values back in this same order.
        double v[METABALL_NVALS] = { mp->coord[0] * local2mm, mp->coord[1] * local2mm,
                                     mp->coord[2] * local2mm, mp->strength * local2mm,
                                     mp->blobbiness };
        RT_CK_METABALL_PNT(mp);
        ku_cv_htond(ep->ext_buf + RT_METABALL_V5_HEADER + RT_METABALL_PNT_BYTES * i++, v,
                    METABALL_NVALS);
    }
    return RT_PRIM_OK;
}

void rt_metaball_ifree(struct rt_db_internal *ip)
{
    struct rt_metaball_internal *mb = metaball_record(ip);

    // The points go first, as their list head lives inside the record released below.
    rt_metaball_free_points(mb);
    mb->magic = 0;
    ku_free(mb, "metaball ifree");
    ip->idb_ptr = NULL;
}

/* ---- describe, params, box ---- */

int rt_metaball_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                         double mm2local)
{
    const struct rt_metaball_internal *mb = metaball_record(ip);
    const struct wdb_metaball_pnt *mp;
    char buf[512]; /* each line is formatted here, then appended */
    int i = 0;

    (void)mm2local;
    // Guards the name lookup below, since a record built in memory has not been through import's
    // method check.
    if (mb->method < METABALL_METABALL || mb->method > METABALL_BLOB)
        ku_bomb("Bad metaball method");
    snprintf(buf, sizeof(buf), "Metaball with %d points and a threshold of %g (%s rendering)\n",
             rt_metaball_count(mb), mb->threshold, metaball_method_names[mb->method]);
    ku_vls_strcat(str, buf);
    if (!verbose || mb->metaball_ctrl_head.magic == 0)
        return RT_TEXT_OK;
    KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
    {
        RT_CK_METABALL_PNT(mp);
        // Blobbiness is left out of the line for this method alone. The numbering starts at 1
        // because i is raised before it is printed.
        if (mb->method == METABALL_ISOPOTENTIAL)
            snprintf(buf, sizeof(buf), "\t%d: %g field strength at (%g, %g, %g)\n", ++i,
                     mp->strength, mp->coord[0], mp->coord[1], mp->coord[2]);
        else
            snprintf(buf, sizeof(buf),
                     "\t%d: %g field strength at (%g, %g, %g) and blobbiness factor of %g\n", ++i,
                     mp->strength, mp->coord[0], mp->coord[1], mp->coord[2], mp->blobbiness);
        ku_vls_strcat(str, buf);
    }
    return RT_TEXT_OK;
}

// Leaves ps untouched and reports success; a null ip is accepted.
int rt_metaball_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_metaball_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                     const struct kn_tol *tol)
{
    const struct rt_metaball_internal *mb = metaball_record(ip);
    point_t c = { 0, 0, 0 };
    double r;

    (void)tol;
    // The call returns the radius and fills c with the centre. The box is the cube around that
    // sphere: centre (1, 2, 3) with radius 5 gives (-4, -3, -2) to (6, 7, 8).
    r = rt_metaball_bounding_radius(&c, mb->threshold, mb);
    KN_VSET(*min, c[0] - r, c[1] - r, c[2] - r);
    KN_VSET(*max, c[0] + r, c[1] + r, c[2] + r);
    return RT_PRIM_OK;
}
