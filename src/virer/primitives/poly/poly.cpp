/*
 * poly.cpp: the storage slots of the polysolid (version 4 only: a 'P'
 * header granule and one 'Q' granule per face), its release, describe,
 * params and box.
 *
 * Invariant: stored bytes are outside input.  Only whole granules are
 * read, a face count byte outside 1..5 refuses the object, and a refused
 * import leaves no record on ip.
 */
#include "virer/primitives/poly.h"

#include <math.h>
#include <string.h>

#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/db4.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

#define PG_HEAD_ID  'P'
#define PG_FACE_ID  'Q'
// Offsets within a face granule. Five triples of 12 bytes fill bytes 4 to 63, hence the normals at
// 64, which end before byte 124. Both arrays keep their place when a face has fewer than five
// vertices.
#define PG_VERTS_AT 4  /* five x, y, z float triples */
#define PG_NORMS_AT 64 /* five more */

/* Three floats at p widened into out, byte-reversed when flip. */
static void poly_get_floats(fastf_t *out, const unsigned char *p, int flip)
{
    int k;

    // The bytes pass through a local array and memcpy, so p needs no float alignment. Flipping
    // swaps the outer and the inner pair: bytes 1 2 3 4 become 4 3 2 1.
    for (k = 0; k < 3; k++) {
        unsigned char b[4];
        float f;
        memcpy(b, p + 4 * k, 4);
        if (flip) {
            unsigned char t = b[0];
            b[0] = b[3];
            b[3] = t;
            t = b[1];
            b[1] = b[2];
            b[2] = t;
        }
        memcpy(&f, b, 4);
        out[k] = f;
    }
}

// Narrows to float and writes in the host's byte order, without a flip. The factor is local2mm for
// vertices and 1.0 for normals.
static void poly_put_floats(unsigned char *p, const fastf_t *v, double factor)
{
    int k;

    for (k = 0; k < 3; k++) {
        float f = (float)(v[k] * factor);
        memcpy(p + 4 * k, &f, 4);
    }
}

/* The face in granule g placed through mat: 0, or -1 for a granule that is
 * not a face or whose count lies outside 1..5. */
static int poly_read_face(struct rt_pg_face_internal *f, const unsigned char *g, const fastf_t *mat,
                          int flip)
{
    // The count byte is read as signed, so 255 becomes -1 and fails the n < 1 test.
    int n = (signed char)g[1];
    int k;

    // Tested before anything is allocated. The upper limit also keeps the reads below within the
    // five stored triples.
    if (g[0] != PG_FACE_ID || n < 1 || n > RT_PG_MAX_FACE_PTS) {
        ku_log("rt_pg_import4: defective data record\n");
        return RT_PG_BAD;
    }
    f->npts = (size_t)n;
    // Both arrays belong to the face and are freed by poly_release_faces. They hold three values
    // per vertex, so vertex k starts at index 3 * k.
    f->verts = (fastf_t *)ku_malloc(3 * (size_t)n * sizeof(fastf_t), "pg verts[]");
    f->norms = (fastf_t *)ku_malloc(3 * (size_t)n * sizeof(fastf_t), "pg norms[]");
    for (k = 0; k < n; k++) {
        point_t p;
        vect_t v;
        poly_get_floats(p, g + PG_VERTS_AT + 12 * k, flip);
        poly_get_floats(v, g + PG_NORMS_AT + 12 * k, flip);
        // Vertices take the matrix's translation; normals are transformed as directions and do
        // not.
        KN_MAT4X3PNT(&f->verts[3 * k], mat, p);
        KN_MAT4X3VEC(&f->norms[3 * k], mat, v); /* divides by mat[15] */
    }
    return RT_PRIM_OK;
}

/* Release the faces and arrays of pgp (not the record). */
static void poly_release_faces(struct rt_pg_internal *pgp)
{
    size_t i;

    // Also runs on a half-read object: faces not yet reached, or refused, still have the null
    // pointers ku_calloc gave them and are skipped.
    for (i = 0; i < pgp->npoly; i++) {
        if (pgp->poly[i].verts)
            ku_free(pgp->poly[i].verts, "pg verts[]");
        if (pgp->poly[i].norms)
            ku_free(pgp->poly[i].norms, "pg norms[]");
    }
    if (pgp->poly)
        ku_free(pgp->poly, "pg poly[]");
    pgp->poly = NULL;
    pgp->npoly = 0;
}

// Drops the partly built record together with its faces and hands back the error code, so import
// can return the call directly. Usable only once rt_prim_new_internal has run, as rt_pg_ifree
// checks the record.
static int poly_refuse(struct rt_db_internal *ip)
{
    rt_pg_ifree(ip);
    return RT_PG_BAD;
}

int rt_pg_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                  const struct db_i *dbip, struct resource *resp)
{
    struct rt_pg_internal *pgp;
    int flip;
    size_t i;

    (void)resp;
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    // The size test also guards the subtraction below, which would wrap for a body smaller than
    // one granule.
    if (!ep->ext_buf || ep->ext_nbytes < DB4_GRANULE || ep->ext_buf[0] != PG_HEAD_ID) {
        ku_log("rt_pg_import4: defective header record\n");
        return RT_PG_BAD;
    }
    flip = db4_dbi_flipped(dbip);
    if (!mat)
        mat = kn_mat_identity;
    pgp = (struct rt_pg_internal *)rt_prim_new_internal(ip, ID_POLY);
    // One granule is the header, and integer division drops a trailing partial one: a body of
    // three and a half granules yields 2 faces.
    pgp->npoly = (size_t)((ep->ext_nbytes - DB4_GRANULE) / DB4_GRANULE);
    if (pgp->npoly == 0) {
        ku_log("rt_pg_import4: polysolid with no polygons!\n");
        return poly_refuse(ip);
    }
    // Must be zeroed, because npoly already counts every face and a refusal part way through
    // releases them all.
    pgp->poly =
        (struct rt_pg_face_internal *)ku_calloc(pgp->npoly, sizeof(*pgp->poly), "pg poly[]");
    pgp->max_npts = 0;
    for (i = 0; i < pgp->npoly; i++) {
        // Face i sits in granule i + 1, after the header.
        if (poly_read_face(&pgp->poly[i], ep->ext_buf + (i + 1) * DB4_GRANULE, mat, flip) < 0)
            return poly_refuse(ip);
        if (pgp->poly[i].npts > pgp->max_npts)
            pgp->max_npts = pgp->poly[i].npts;
    }
    // Only the largest face is judged, so a face of 1 or 2 vertices is accepted beside one of 3 or
    // more. rt_pg_export4 is stricter and wants at least 3 in every face.
    if (pgp->max_npts < 3) {
        ku_log("rt_pg_import4: polysolid with all polygons of less than %zu vertices!\n",
               pgp->max_npts);
        return poly_refuse(ip);
    }
    return RT_PRIM_OK;
}

/* The record of ip, checked. */
static const struct rt_pg_internal *poly_record(const struct rt_db_internal *ip)
{
    const struct rt_pg_internal *pgp;

    RT_CK_DB_INTERNAL(ip);
    pgp = (const struct rt_pg_internal *)ip->idb_ptr;
    RT_CK_PG(pgp);
    return pgp;
}

int rt_pg_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                  const struct db_i *dbip, struct resource *resp)
{
    const struct rt_pg_internal *pgp;
    size_t i, k;

    (void)resp;
    KU_CK_EXTERNAL(ep);
    if (!rt_prim_export_mine(ip, dbip, ID_POLY, ID_POLY))
        return RT_PG_BAD;
    pgp = poly_record(ip);
    /* checked before anything is written, so a refusal leaves ep alone */
    for (i = 0; i < pgp->npoly; i++) {
        // The upper limit is the room in a granule: a sixth vertex would be written over the first
        // normal.
        if (pgp->poly[i].npts < 3 || pgp->poly[i].npts > RT_PG_MAX_FACE_PTS) {
            ku_log("rt_pg_export4:  unable to support npts=%zu\n", pgp->poly[i].npts);
            return RT_PG_BAD;
        }
    }
    ep->ext_nbytes = (pgp->npoly + 1) * DB4_GRANULE;
    // Zero-filled, so the vertex and normal slots a face does not use are stored as zeros. A
    // triangle fills three of the five.
    ep->ext_buf = (uint8_t *)ku_calloc(1, ep->ext_nbytes, "pg external");
    ep->ext_buf[0] = PG_HEAD_ID;
    for (i = 0; i < pgp->npoly; i++) {
        const struct rt_pg_face_internal *f = &pgp->poly[i];
        unsigned char *g = ep->ext_buf + (i + 1) * DB4_GRANULE;
        g[0] = PG_FACE_ID;
        g[1] = (unsigned char)f->npts;
        for (k = 0; k < f->npts; k++) {
            poly_put_floats(g + PG_VERTS_AT + 12 * k, &f->verts[3 * k], local2mm);
            poly_put_floats(g + PG_NORMS_AT + 12 * k, &f->norms[3 * k], 1.0);
        }
    }
    ku_log("DEPRECATED:  The 'poly' primitive is no longer supported.  Use the 'bot' or 'nmg' "
           "polygonal mesh instead.\n");
    ku_log("\tTo convert polysolids to BOT primitives, use 'vormend'.\n");
    return RT_PRIM_OK;
}

void rt_pg_ifree(struct rt_db_internal *ip)
{
    struct rt_pg_internal *pgp;

    RT_CK_DB_INTERNAL(ip);
    pgp = (struct rt_pg_internal *)ip->idb_ptr;
    RT_CK_PG(pgp);
    // The faces are reached only through the record, so they must go before rt_prim_ifree releases
    // it.
    poly_release_faces(pgp);
    pgp->max_npts = 0;
    rt_prim_ifree(ip, "pg ifree");
}

int rt_pg_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_pg_internal *pgp = poly_record(ip);
    size_t i, k;

    (void)tol;
    // Starts inside out so that the first vertex sets both corners; without any vertex the box
    // stays that way.
    KN_VSETALL(*min, INFINITY);
    KN_VSETALL(*max, -INFINITY);
    for (i = 0; i < pgp->npoly; i++)
        for (k = 0; k < pgp->poly[i].npts; k++) {
            const fastf_t *v = &pgp->poly[i].verts[3 * k];
            KN_VMINMAX(*min, *max, v);
        }
    return RT_PRIM_OK;
}

// Adds nothing to ps; ip may be null and is checked only when given.
int rt_pg_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_pg_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                   double mm2local)
{
    const struct rt_pg_internal *pgp = poly_record(ip);
    size_t i, k;

    ku_vls_strcat(str, "polygon solid with no topology (POLY)\n");
    // The casts cut the count to 32 bits and then widen it to the type the format expects.
    ku_vls_printf(str, "\t%ld polygons (faces)\n", (long)(int32_t)pgp->npoly);
    ku_vls_printf(str, "\tMost complex face has %lu vertices\n",
                  (unsigned long)(uint32_t)pgp->max_npts);
    // Both counts are tested before the first vertex is touched. This summary is printed whether
    // or not verbose is set, and the faces follow only when it is.
    if (pgp->npoly > 0 && pgp->poly[0].npts > 0)
        rt_prim_pr_point(str, "First vertex", pgp->poly[0].verts, mm2local);
    if (!verbose)
        return RT_PRIM_OK;
    for (i = 0; i < pgp->npoly; i++) {
        const struct rt_pg_face_internal *f = &pgp->poly[i];
        ku_vls_printf(str, "\tPolygon %lu: (%lu pts)\n", (unsigned long)(uint32_t)i,
                      (unsigned long)(uint32_t)f->npts);
        for (k = 0; k < f->npts; k++) {
            const fastf_t *v = &f->verts[3 * k];
            const fastf_t *n = &f->norms[3 * k];
            ku_vls_printf(str, "\t\tV (%g, %g, %g)\n\t\t N (%g, %g, %g)\n",
                          rt_prim_snap(v[0] * mm2local), rt_prim_snap(v[1] * mm2local),
                          rt_prim_snap(v[2] * mm2local), rt_prim_snap(n[0] * mm2local),
                          rt_prim_snap(n[1] * mm2local), rt_prim_snap(n[2] * mm2local));
        }
    }
    return RT_PRIM_OK;
}
