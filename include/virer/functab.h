/*
 * virer/functab.h: the primitive function table OBJ, the type ids that
 * index it, and the contract every row's slots are filled against.
 *
 * Invariant: OBJ has ID_MAXIMUM + 1 rows and never changes at run time;
 * row i serves type id i and carries RT_FUNCTAB_MAGIC, row ID_MAXIMUM is
 * the terminator (magic 0, every slot null).  A slot that a type does not
 * have is null, and every caller tests a slot for null before calling it
 * and reports the absence in its own words.
 *
 * Slot contract (ip: an rt_db_internal; stp: a prepared solid; ap: the
 * caller's application record; resp: a resource, NULL meaning
 * rt_uniresource; logstr: a ku_vls the slot appends to):
 *
 *  0 ft_prep(stp, ip, rtip): 0 = prepared (st_specific, bounding box,
 *    centre and radii set); any other value drops the solid.  Null: the
 *    preparation dispatcher returns -4 and the solid is dropped.
 *  1 ft_shot(stp, ray, ap, seghead): in/out segments appended to seghead,
 *    taken from ap's resource; the result is their number, 0 for a miss.
 *  2 ft_print(stp): logs the prepared data.
 *  3 ft_norm(hitp, stp, ray): fills hit_point and hit_normal from hit_dist.
 *  4 ft_piece_shot(psp, plp, dist_corr, ray, ap, seghead): shoots the
 *    listed pieces into the piece state; number of hits.
 *  5 ft_piece_hitsegs(psp, seghead, ap): collected hits become segments.
 *  6 ft_uv(ap, stp, hitp, uvp): u, v in [0, 1] and their spread.
 *  7 ft_curve(cvp, hitp, stp): principal direction and both curvatures.
 *  8 ft_classify(stp, min, max, tol): 3 = the box lies wholly outside.
 *  9 ft_free(stp): frees st_specific when the last use goes.
 * 10 ft_plot(vhead, ip, ttol, tol, info or NULL): appends the wireframe;
 *    negative = failure.  Null: reported as a plot failure.
 * 11 ft_adaptive_plot(vhead, ip, info): view-dependent wireframe.
 * 12 ft_vshot(stp[], rays[], segs[], n, ap): many rays at once.
 * 13 ft_tessellate(&region, model, ip, ttol, tol): builds a region in the
 *    model and stores it; negative = failure.  Null: "tessellation support
 *    not available".
 * 14 ft_tnurb(&region, model, ip, tol): faces carrying NURBS surfaces.
 * 15 ft_brep(&brep, ip, tol): appends the solid's boundary representation
 *    (faces with their loops, trims, edges, vertices, curves, surfaces)
 *    to the existing B-rep *brep, after what it holds, which is left as
 *    it was; a closed solid gives faces that share their edges (IsSolid),
 *    normals out.  The record is not written.  A record the row cannot
 *    convert (or null brep or *brep) is refused with a message and adds
 *    nothing: the shape goes in whole or not at all.  tol null: the
 *    default tolerance.  The half-space and grip rows, having no bounded
 *    boundary, set *brep to null instead.
 * 16 ft_import5(ip, body, mat or NULL, dbip or NULL, resp): fills ip's
 *    major type, type id, row and record from the body; points go through
 *    mat.  Bytes come from a file: a short or malformed body is a negative
 *    result with a message, never a fatal error, and leaves no record.
 *    Null or negative: the reader reports an import failure and returns
 *    the wrapper in its initial state.
 * 17 ft_export5(ext, ip, local2mm, dbip or NULL, resp): a new body in ext
 *    with lengths scaled by the factor; negative = failure, ext untouched.
 *    Null or negative: the writer reports an export failure (the wrapper
 *    it was given is still freed).
 * 18 ft_import4(ip, records, mat or NULL, dbip or NULL, resp): as
 *    ft_import5 for version 4 records (floats swapped when the database's
 *    dbi_version is negative).
 * 19 ft_export4(ext, ip, local2mm, dbip or NULL, resp): version 4 records.
 * 20 ft_ifree(ip): frees the type's record and nulls idb_ptr.  Every row
 *    whose import or make slot creates a record must have it.
 * 21 ft_describe(logstr, ip, verbose, mm2local): human-readable text; 0.
 * 22 ft_xform(op, mat, ip, release, dbip): 0 = op holds ip transformed
 *    (attributes kept); -1 = failure.  op may be ip.  The generic form
 *    gives up before touching ip when the row cannot read its own export.
 * 23 ft_parsetab: field table for the generic text operations, or NULL.
 * 24 ft_internal_size, 25 ft_internal_magic: size and magic of the record.
 * 26 ft_get(logstr, ip, attr or NULL): 0 = value text appended; non-zero =
 *    error text appended.  Get, adjust and form of rows without a field
 *    table answer with an error text naming ft_label.
 * 27 ft_adjust(logstr, ip, argc, argv): name/value pairs applied; 0, or
 *    non-zero with an error text.
 * 28 ft_form(logstr, ftp): argument form appended; 0, or 1 for none.
 * 29 ft_make(ftp, ip): ip becomes a default record of the type.
 * 30 ft_params(ps, ip): verifies ip and returns 0 (the ELL row -1).
 * 31 ft_bbox(ip, min, max, tol): 0 = box filled.
 * 32 ft_volume(&vol, ip), 33 ft_surf_area(&area, ip), 34 ft_centroid(pt, ip).
 * 35 ft_oriented_bbox(obb, ip).
 * 36 ft_find_selections(ip, query): new selection set near the query.
 * 37 ft_evaluate_selection(a, op, b): empty in every row.
 * 38 ft_process_selection(ip, dbip, selection, operation): 0 ok.
 * 39 ft_prep_serialize(stp, ip, ext, &version): writes the prepared state
 *    (version 0) when stp is prepared; otherwise reads it back, and a
 *    version other than its own gives 1 and touches nothing.  A stream
 *    it cannot read gives a negative result and leaves stp unprepared and
 *    ip as it was (the cache then prepares afresh and replaces the entry).
 */
#ifndef VIRER_FUNCTAB_H
#define VIRER_FUNCTAB_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

/* KEEP IN ORDER (type tables): the type ids, the row of OBJ that serves an
 * object.  A new type is added in every type table at once: this list, the
 * rows of OBJ and the solid-code map (primitives/table.cpp),
 * db5_type_table (db5_types.cpp), and for a new record magic its constant
 * (ku/magic.h) and name (magic_names in libku/bomb.cpp). */
#define ID_NULL        0
#define ID_TOR         1
#define ID_TGC         2
#define ID_ELL         3
#define ID_ARB8        4
#define ID_ARS         5
#define ID_HALF        6
#define ID_REC         7
#define ID_POLY        8
#define ID_BSPLINE     9
#define ID_SPH         10
#define ID_NMG         11
#define ID_EBM         12
#define ID_VOL         13
#define ID_ARBN        14
#define ID_PIPE        15
#define ID_PARTICLE    16
#define ID_RPC         17
#define ID_RHC         18
#define ID_EPA         19
#define ID_EHY         20
#define ID_ETO         21
#define ID_GRIP        22
#define ID_JOINT       23
#define ID_HF          24
#define ID_DSP         25
#define ID_SKETCH      26
#define ID_EXTRUDE     27
#define ID_SUBMODEL    28
#define ID_CLINE       29
#define ID_BOT         30
#define ID_COMBINATION 31
#define ID_UNUSED1     32
#define ID_BINUNIF     33
#define ID_UNUSED2     34
#define ID_SUPERELL    35
#define ID_METABALL    36
#define ID_BREP        37
#define ID_HYP         38
#define ID_CONSTRAINT  39
#define ID_REVOLVE     40
#define ID_PNTS        41
#define ID_ANNOT       42
#define ID_HRT         43
#define ID_DATUM       44
#define ID_SCRIPT      45
#define ID_MAXIMUM     46 /* the terminator row */

struct application;
struct curvature;
struct db_i;
struct hit;
struct hit_curvature;
struct hit_uv;
struct kg_tess_tol;
struct kn_tol;
struct ku_list;
struct ku_structparse;
struct ku_vls;
struct model;
struct nmgregion;
struct rt_arb_internal;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
struct rt_i;
struct rt_piecelist;
struct rt_piecestate;
struct rt_selection;
struct rt_selection_edit;
struct rt_selection_ray;
struct rt_selection_set;
struct seg;
struct soltab;
struct view_info;
struct xray;
namespace kon {
class ON_Brep;
}

struct rt_functab {
    uint32_t ft_magic; /* RT_FUNCTAB_MAGIC; 0 in the terminator */
    char ft_name[17];  /* "ID_TOR" ... */
    char ft_label[9];  /* "tor" ... */
    int ft_use_rpp;    /* 1: box pretest before ft_shot */

    int (*ft_prep)(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
    int (*ft_shot)(struct soltab *stp, struct xray *rp, struct application *ap,
                   struct seg *seghead);
    void (*ft_print)(const struct soltab *stp);
    void (*ft_norm)(struct hit *hitp, struct soltab *stp, struct xray *rp);
    int (*ft_piece_shot)(struct rt_piecestate *psp, struct rt_piecelist *plp, double dist_corr,
                         struct xray *rp, struct application *ap, struct seg *seghead);
    void (*ft_piece_hitsegs)(struct rt_piecestate *psp, struct seg *seghead,
                             struct application *ap);
    void (*ft_uv)(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
    void (*ft_curve)(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
    int (*ft_classify)(const struct soltab *stp, const fastf_t *min, const fastf_t *max,
                       const struct kn_tol *tol);
    void (*ft_free)(struct soltab *stp);
    int (*ft_plot)(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                   const struct kn_tol *tol, const struct view_info *info);
    int (*ft_adaptive_plot)(struct ku_list *vhead, struct rt_db_internal *ip,
                            const struct view_info *info);
    void (*ft_vshot)(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                     struct application *ap);
    int (*ft_tessellate)(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                         const struct kg_tess_tol *ttol, const struct kn_tol *tol);
    int (*ft_tnurb)(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                    const struct kn_tol *tol);
    void (*ft_brep)(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);
    int (*ft_import5)(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp);
    int (*ft_export5)(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp);
    int (*ft_import4)(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp);
    int (*ft_export4)(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp);
    void (*ft_ifree)(struct rt_db_internal *ip);
    int (*ft_describe)(struct ku_vls *logstr, const struct rt_db_internal *ip, int verbose,
                       double mm2local);
    int (*ft_xform)(struct rt_db_internal *op, const fastf_t *mat, struct rt_db_internal *ip,
                    int release, struct db_i *dbip);
    const struct ku_structparse *ft_parsetab;
    size_t ft_internal_size;
    uint32_t ft_internal_magic;
    int (*ft_get)(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr);
    int (*ft_adjust)(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv);
    int (*ft_form)(struct ku_vls *logstr, const struct rt_functab *ftp);
    void (*ft_make)(const struct rt_functab *ftp, struct rt_db_internal *ip);
    int (*ft_params)(struct pc_pc_set *ps, const struct rt_db_internal *ip);
    int (*ft_bbox)(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
    void (*ft_volume)(fastf_t *vol, const struct rt_db_internal *ip);
    void (*ft_surf_area)(fastf_t *area, const struct rt_db_internal *ip);
    void (*ft_centroid)(point_t *cent, const struct rt_db_internal *ip);
    int (*ft_oriented_bbox)(struct rt_arb_internal *bbox, struct rt_db_internal *ip,
                            const fastf_t tol);
    struct rt_selection_set *(*ft_find_selections)(const struct rt_db_internal *ip,
                                                   const struct rt_selection_ray *query);
    struct rt_selection *(*ft_evaluate_selection)(const struct rt_db_internal *ip, int op,
                                                  const struct rt_selection *a,
                                                  const struct rt_selection *b);
    int (*ft_process_selection)(struct rt_db_internal *ip, struct db_i *dbip,
                                const struct rt_selection *selection,
                                const struct rt_selection_edit *op);
    int (*ft_prep_serialize)(struct soltab *stp, const struct rt_db_internal *ip,
                             struct ku_external *external, size_t *version);
};

#define RT_CK_FUNCTAB(_p) KU_CK_MAGIC(_p, RT_FUNCTAB_MAGIC, "functab")

/* Results of the text slots (ft_get, ft_adjust, ft_form, ft_describe). */
#define RT_TEXT_OK    0
#define RT_TEXT_ERROR 1 /* an error text was appended; for ft_form: no form */

/* Results of ft_xform. */
#define RT_XFORM_OK   0
#define RT_XFORM_FAIL (-1)

/* ft_classify: the box lies wholly outside the solid. */
#define RT_CLASSIFY_OUTSIDE 3

/* The table: ID_MAXIMUM + 1 rows, indexed by type id. */
extern const struct rt_functab OBJ[ID_MAXIMUM + 1];

/* Type id of the version 4 solid record in ep (its magic is checked
 * first); 0 for an unknown record, with a message. */
int rt_id_solid(const struct ku_external *ep);

/* Generic text and transform operations shared by many rows. */
int rt_generic_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr);
int rt_generic_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc,
                      const char **argv);
int rt_generic_form(struct ku_vls *logstr, const struct rt_functab *ftp);
int rt_generic_xform(struct rt_db_internal *op, const fastf_t *mat, struct rt_db_internal *ip,
                     int release, struct db_i *dbip);

KORVID_END_C

#endif /* VIRER_FUNCTAB_H */
