/*
 * virer/primitives/bot.h: rt_bot_internal, the one in-memory form of a
 * triangle mesh, and the mesh row's storage (bot/bot.cpp), text and
 * editing (bot/bot_text.cpp, bot/bot_edit.cpp) and measure slots
 * (bot/bot_measure.cpp).
 *
 * Invariant: the record owns every table it points at.  Indices are not
 * trusted anywhere: every use checks 0 <= index < its table's count.  A
 * face-mode vector may be shorter than the face count and a thickness
 * table may be missing; rt_bot_face_appended and rt_bot_face_thickness
 * read such faces as "center" and 0.
 */
#ifndef VIRER_PRIMITIVES_BOT_H
#define VIRER_PRIMITIVES_BOT_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct ku_bitv;
struct ku_external;
struct ku_vls;
struct kn_tol;
struct kg_tess_tol;
struct nmgregion;
struct model;
struct obb_box;
struct rt_arb_internal;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
namespace kon {
class ON_Brep;
}
struct rt_functab;

/* mode */
#define RT_BOT_SURFACE     1
#define RT_BOT_SOLID       2
#define RT_BOT_PLATE       3
#define RT_BOT_PLATE_NOCOS 4
/* orientation */
#define RT_BOT_UNORIENTED 1
#define RT_BOT_CCW        2
#define RT_BOT_CW         3
/* bot_flags */
#define RT_BOT_HAS_NORMALS  0x1
#define RT_BOT_USE_NORMALS  0x2
#define RT_BOT_USE_FLOATS   0x4
#define RT_BOT_HAS_UVS      0x8

#define RT_BOT_IS_PLATE(_m) ((_m) == RT_BOT_PLATE || (_m) == RT_BOT_PLATE_NOCOS)

struct rt_bot_internal {
    uint32_t magic; /* RT_BOT_INTERNAL_MAGIC */
    unsigned char mode;
    unsigned char orientation;
    unsigned char bot_flags;
    size_t num_faces;
    int *faces; /* 3 vertex indices per face */
    size_t num_vertices;
    fastf_t *vertices;         /* 3 per vertex */
    fastf_t *thickness;        /* 1 per face, or null */
    struct ku_bitv *face_mode; /* bit set: "append"; or null */
    size_t num_normals;
    fastf_t *normals; /* 3 per normal */
    size_t num_face_normals;
    int *face_normals; /* 3 normal indices per entry */
    size_t num_uvs;
    fastf_t *uvs; /* 3 per entry */
    size_t num_face_uvs;
    int *face_uvs; /* 3 uv indices per entry */
    void *tie;     /* triangle engine of a preparation; null otherwise */
};

#define RT_CK_BOT(_p) KU_CK_MAGIC(_p, RT_BOT_INTERNAL_MAGIC, "rt_bot_internal")

/* Fixed sizes of the stored forms. */
#define RT_BOT_V5_HEAD    11 /* two counts, orientation, mode, flags */
#define RT_BOT_V4_HEAD    33 /* record id .. face count */
#define RT_BOT_V4_GRANULE 128

/* Results of the slots besides 0 (done). */
#define RT_BOT_OK         0
#define RT_BOT_FAIL       (-1) /* malformed body, not a mesh, counts too large */
#define RT_BOT_TEXT_ERROR 1    /* get and adjust: the error text is in the string */

/* ---- bot.cpp: storage ---- */

/* Read a version 5 body / version 4 record into a new record on ip (mat
 * NULL: the identity).  Every count is checked against the body length
 * first: 0, or -1 with a message and no record on ip. */
int rt_bot_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_bot_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);

/* Write the mesh of ip into a new body in ep, vertices and thickness
 * times local2mm: 0, or -1 (ep untouched) when ip holds no mesh or a count
 * does not fit the stored 32 bits. */
int rt_bot_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_bot_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);

/* Free the record of ip and null idb_ptr. */
void rt_bot_ifree(struct rt_db_internal *ip);

/* Free a record and every table it owns. */
void rt_bot_internal_free(struct rt_bot_internal *bot);

/* 1 when face i is "append", 0 for "center" (also past the end of a
 * short vector, or without one). */
int rt_bot_face_appended(const struct rt_bot_internal *bot, size_t i);

/* Set (on) or clear face i's bit; a missing or short vector first grows
 * to cover the face count (and i). */
void rt_bot_face_mode_set(struct rt_bot_internal *bot, size_t i, int on);

/* Thickness of face i, 0 without a table. */
double rt_bot_face_thickness(const struct rt_bot_internal *bot, size_t i);

/* 1 when every corner of face i indexes the vertex table. */
int rt_bot_face_valid(const struct rt_bot_internal *bot, size_t i);

/* ---- bot_text.cpp: describe, get, form, params ---- */

/* Append the description (verbose: every face, lengths times mm2local,
 * and the count of bad vertex references); 0.  Get appends one attribute
 * (attr) or replaces the string with the whole text form (attr NULL): 0,
 * or RT_BOT_TEXT_ERROR with the error text.  Form appends the argument
 * template; params verifies ip (when given); both 0. */
int rt_bot_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
int rt_bot_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr);
int rt_bot_form(struct ku_vls *logstr, const struct rt_functab *ftp);
int rt_bot_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* ---- bot_edit.cpp: adjust, transformation, condensing ---- */

/* Apply the name/value pairs of argv in order: 0 (warnings about bad
 * face indices may be appended), or RT_BOT_TEXT_ERROR with the error text
 * at the first bad pair (pairs before it stay applied). */
int rt_bot_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv);
/* op holds ip's mesh with vertices and normals through mat (NULL: the
 * identity); op == ip transforms in place, release moves ip's record to
 * op, otherwise op gets a copy of every table and ip's attributes.  0. */
int rt_bot_xform(struct rt_db_internal *op, const fastf_t *mat, struct rt_db_internal *ip,
                 int release, struct db_i *dbip);

/* Drop the vertices no face uses, keeping the order of the rest and
 * renumbering the faces: the number removed, or RT_BOT_FAIL (record
 * unchanged, message logged) when a face holds an index outside the
 * vertex table. */
long rt_bot_condense(struct rt_bot_internal *bot);

/* ---- bot_measure.cpp ---- */

/* Volume: 0 for a surface, the plain sum of area times thickness for a
 * plate, else the enclosed volume from the faces' own planes.  Area: the
 * sum of the triangles.  Faces with a bad vertex index take no part. */
void rt_bot_volume(fastf_t *vol, const struct rt_db_internal *ip);
void rt_bot_surf_area(fastf_t *area, const struct rt_db_internal *ip);

/* Mean of the vertices some face uses, each counted once; the record is
 * not changed.  Without a referenced vertex: the origin. */
void rt_bot_centroid(point_t *cent, const struct rt_db_internal *ip);

/* The approximate minimum-volume box around every vertex, referenced or
 * not, as axes and extents.  0, or RT_BOT_FAIL for a mesh too large. */
int rt_bot_oriented_box(struct obb_box *obb, const struct rt_db_internal *ip);

/* The oriented-box slot: the box of rt_bot_oriented_box written as the
 * eight corners of *bbox (its magic is left as the caller set it); tol is
 * not used.  0, or RT_BOT_FAIL with *bbox untouched. */
int rt_bot_oriented_bbox(struct rt_arb_internal *bbox, struct rt_db_internal *ip,
                         const fastf_t tol);

/* The eight corners of obb in the order of an eight-vertex solid: 1 to 4
 * the face at the first axis's minimum, 5 to 8 the one at its maximum. */
void rt_bot_obb_arb_corners(fastf_t pts[8][3], const struct obb_box *obb);

/* Result of the tessellation when it makes nothing. */
#define RT_BOT_TESS_FAIL (-1)

/* Tessellation (bot_tess.cpp): one shell of the triangles whose indices
 * lie inside the vertex table and whose corners are distinct and not on
 * a line, in face order (reversed for a clockwise mesh), vertices shared
 * through the table, and points within tol->dist of a lower-numbered one
 * made that one's vertex; a face whose plane cannot be fitted is left out.
 * A surface-mode mesh gets each triangle both ways, an unoriented solid
 * its faces turned outward.  0 with *r the new region, or
 * RT_BOT_TESS_FAIL (logged, *r null, m as it was) for plate modes (after
 * listing the centre and each vertex's faces from a condensed copy: the
 * record is not changed), a mesh without faces or with none left, too
 * many faces, coordinates that are not finite or not resolvable to tol,
 * or an unoriented solid whose faces do not make a shell.  ttol is not
 * used. */
int rt_bot_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);
/* The boundary representation through that tessellation: one planar
 * face per triangle, edges shared; appended to the caller's *b.  A null
 * b or *b, or a mesh the tessellation refuses, adds nothing (logged). */
void rt_bot_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_BOT_H */
