/*
 * virer/primitives/ebm.h: rt_ebm_internal, the extruded bitmap: a grid of
 * w by n cells, each empty (byte 0) or solid, extruded from local z = 0 to
 * z = d and placed in the model by mat; its storage and bitmap sources
 * (ebm/ebm.cpp, ebm/ebm_load.cpp), editing and description
 * (ebm/ebm_edit.cpp), measures (ebm/ebm_measure.cpp) and tessellation
 * (ebm/ebm_tess.cpp).  The ray slots are in ebm_ray.h, the wireframe in
 * ebm_plot.h.
 *
 * Invariant: a record from an importer holds a bordered grid of
 * (w + 4) * (n + 4) bytes whose two-cell border is zero, cell (x, y) at
 * (y + 2) * (w + 4) + x + 2; a record from the make slot holds none, and
 * every slot that reads cells refuses it.  0 < w, n <= RT_EBM_MAX_SIDE.
 */
#ifndef VIRER_PRIMITIVES_EBM_H
#define VIRER_PRIMITIVES_EBM_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct kg_tess_tol;
struct kn_tol;
struct ku_external;
struct ku_mapped_file;
struct ku_structparse;
struct ku_vls;
struct model;
struct nmgregion;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
namespace kon {
class ON_Brep;
}
struct rt_functab;

#define RT_EBM_NAME_LEN 256
/* Sides stay below 2^31 - 4 so that bordered indices fit an int. */
#define RT_EBM_MAX_SIDE 0x7ffffffbU

struct rt_ebm_internal {
    uint32_t magic;                       /* RT_EBM_INTERNAL_MAGIC */
    char name[RT_EBM_NAME_LEN];           /* data file or binary object, NUL-terminated */
    uint32_t w;                           /* cells along local X */
    uint32_t n;                           /* cells along local Y */
    fastf_t d;                            /* depth along local Z, in cell units */
    mat_t mat;                            /* local to model */
    unsigned char *object_bitmap;         /* owned bordered grid, or null (see below) */
    struct ku_mapped_file *mapped;        /* one use of the data file, or null */
    struct rt_db_internal *binary_object; /* owned, object source only */
    char datasrc;                         /* RT_EBM_SRC_FILE or RT_EBM_SRC_OBJECT */
};

/* A file source reads the grid the mapped file shares among all bitmaps of
 * its size (apbuf); a bitmap of other dimensions keeps a grid of its own in
 * object_bitmap.  The owned grid and binary object go with the record, or
 * with the prepared solid once it is prepared. */

#define RT_CK_EBM(_p)     KU_CK_MAGIC(_p, RT_EBM_INTERNAL_MAGIC, "rt_ebm_internal")

#define RT_EBM_SRC_FILE   'f'
#define RT_EBM_SRC_OBJECT 'o'

/* Results of the importers and loaders besides 0. */
#define RT_EBM_BAD       (-1) /* defective record, bad parameters, no data */
#define RT_EBM_BAD_TEXT  (-2) /* parameter text that does not parse */
#define RT_EBM_NO_DATA   1    /* ebm_load_data: data not retrievable */
#define RT_EBM_ODD_SRC   (-1) /* ebm_load_data: unknown source */
#define RT_EBM_OBJ_NONE  (-1) /* ebm_load_data_from_object: not found */
#define RT_EBM_OBJ_WRONG (-2) /* ebm_load_data_from_object: wrong type or count */
#define RT_EBM_NO_GRID   (-1) /* plot and tessellation of a record without cells */

extern const struct ku_structparse rt_ebm_parsetab[];

/* ---- Storage (ebm.cpp) ---- */

/* Import of the version 4 string-solid record (1024 bytes) and of the
 * version 5 body (parameter text and NUL): 0; RT_EBM_BAD for a defective
 * record, unreasonable parameters or data that cannot be loaded;
 * RT_EBM_BAD_TEXT for text that does not parse.  On failure ip holds no
 * record and type id 0.  The version 4 form always reads a data file. */
int rt_ebm_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_ebm_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
/* The record's text with mat[15] divided by local2mm; 0, or -1 when ip is
 * another type. */
int rt_ebm_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_ebm_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
/* Releases the record with its use of the data file and what it owns. */
void rt_ebm_ifree(struct rt_db_internal *ip);

/* 1 when w, n, d, mat[15], the name and (when check_src) the source make
 * a record the loaders accept; else 0 with the fields logged. */
int ebm_reasonable(const struct rt_ebm_internal *eip, int check_src);

/* ---- Bitmap sources (ebm_load.cpp) ---- */

/* mat becomes M * mat (M null: identity), then the cells are loaded from
 * the record's source: 0, RT_EBM_NO_DATA (messages logged, no grid, no
 * use held) or RT_EBM_ODD_SRC. */
int ebm_load_data(struct rt_ebm_internal *eip, const fastf_t *M, const struct db_i *dbip);
/* The file source's loading: 0, or RT_EBM_NO_DATA with nothing held. */
int ebm_load_data_from_file(struct rt_ebm_internal *eip, const struct db_i *dbip, const char *who);
/* The object source's loading: 0, RT_EBM_OBJ_NONE or RT_EBM_OBJ_WRONG
 * (nothing held on failure). */
int ebm_load_data_from_object(struct rt_ebm_internal *eip, const struct db_i *dbip);
/* Releases what the record holds of its source (mapped use, own grid,
 * binary object) and clears the pointers. */
void ebm_release_data(struct rt_ebm_internal *eip);

/* Base of the record's bordered grid, or null when it has none.  An
 * unknown source is fatal. */
const unsigned char *ebm_grid(const struct rt_ebm_internal *eip);
/* Address of cell (x, y), -2 <= x <= w + 1, -2 <= y <= n + 1, through
 * ebm_grid (which must not be null). */
const unsigned char *ebm_cell_address(const struct rt_ebm_internal *eip, int x, int y);

/* Cell (x, y) of a bordered grid of row length w + 4. */
static inline unsigned char ebm_cell(const unsigned char *grid, uint32_t w, int x, int y)
{
    return grid[(size_t)(y + 2) * ((size_t)w + 4) + (size_t)(x + 2)];
}

/* ---- Editing and description (ebm_edit.cpp) ---- */

int rt_ebm_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv);
int rt_ebm_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr);
int rt_ebm_form(struct ku_vls *logstr, const struct rt_functab *ftp);
void rt_ebm_make(const struct rt_functab *ftp, struct rt_db_internal *ip);
int rt_ebm_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
int rt_ebm_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);

/* ---- Measures (ebm_measure.cpp) ---- */

/* Widens min, max by the local box (0,0,0)-(w,n,d) through mat; 0. */
int rt_ebm_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
/* Mean of the solid cells' centres at half depth; untouched without a
 * grid or a solid cell. */
void rt_ebm_centroid(point_t *cent, const struct rt_db_internal *ip);
/* Area of the boundary; -1 for a singular mat; untouched without a grid. */
void rt_ebm_surf_area(fastf_t *area, const struct rt_db_internal *ip);

/* ---- Tessellation (ebm_tess.cpp) ---- */

/* One closed outward shell: the outlines of the solid cells as the base
 * face (holes as opposite loops), extruded by d.  0; -1 without a grid,
 * without a solid cell or when a face gets no plane. */
int rt_ebm_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* The boundary representation through the tessellation: the base outline, its extruded copy and the side faces, edges shared;
 * appended to the caller's *b.  A null b or *b, or a record the
 * tessellation refuses, adds nothing (logged). */
void rt_ebm_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_EBM_H */
