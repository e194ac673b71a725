/*
 * virer/primitives/dsp.h: rt_dsp_internal, the displacement map: a grid of
 * width by length unsigned 16-bit elevations, sample (x, y) standing at
 * (x, y, E) in solid space, placed in the model by dsp_solid_to_model; the
 * solid lies between z = 0 and the surface through the samples.  Storage
 * and text slots (dsp/dsp.cpp), elevation sources (dsp/dsp_load.cpp), the
 * box pyramid and the preparation (dsp/dsp_prep.cpp), wireframe
 * (dsp/dsp_plot.cpp) and tessellation (dsp/dsp_tess.cpp).  The ray slots
 * are in dsp_ray.h.
 *
 * Invariant: dsp_model_to_solid is the inverse of dsp_solid_to_model
 * (imports refuse a singular matrix).  dsp_elevations is null or holds
 * width * length samples in host order that no holder writes: they lie in
 * the mapped file's shared converted buffer (apbuf, released with the
 * file's last use), in its image, or in the binary object's values.
 * Sides of loaded data are at most RT_DSP_MAX_SIDE.
 */
#ifndef VIRER_PRIMITIVES_DSP_H
#define VIRER_PRIMITIVES_DSP_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "ku/vls.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct directory;
struct kg_tess_tol;
struct kn_tol;
namespace kon {
class ON_Brep;
}
struct kn_vlist;
struct ku_external;
struct ku_list;
struct ku_mapped_file;
struct ku_structparse;
struct model;
struct nmgregion;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
struct rt_functab;
struct rt_i;
struct view_info;
struct soltab;

/* Box coordinates are 16-bit: at most 65535 cells a side. */
#define RT_DSP_MAX_SIDE   65536U

#define RT_DSP_SRC_V4     '4'
#define RT_DSP_SRC_FILE   'f'
#define RT_DSP_SRC_OBJ    'o'

#define RT_DSP_CUT_DIAG_1 'l' /* (x, y) to (x+1, y+1) */
#define RT_DSP_CUT_DIAG_2 'L' /* (x+1, y) to (x, y+1) */
#define RT_DSP_CUT_ADAPT  'a' /* per cell, the flatter diagonal */

struct rt_dsp_internal {
    uint32_t magic; /* RT_DSP_INTERNAL_MAGIC; 0 once freed */
    struct ku_vls dsp_source_name;
    uint32_t dsp_width;  /* samples along x */
    uint32_t dsp_length; /* samples along y */
    uint16_t dsp_smoothing;
    char dsp_cut_style;
    mat_t dsp_model_to_solid;
    mat_t dsp_solid_to_model;
    uint16_t *dsp_elevations;                 /* width * length, row y = 0 first, or null */
    struct ku_mapped_file *dsp_mapped_file;   /* one use, file sources */
    struct rt_db_internal *dsp_binary_object; /* owned, object source */
    char dsp_source;
};

#define RT_CK_DSP(_p) KU_CK_MAGIC(_p, RT_DSP_INTERNAL_MAGIC, "rt_dsp_internal")

/* Sample (x, y) of a record, 0 without elevations. */
static inline uint16_t dsp_elev(const struct rt_dsp_internal *dsp, uint32_t x, uint32_t y)
{
    return dsp->dsp_elevations ? dsp->dsp_elevations[(size_t)y * dsp->dsp_width + x] : 0;
}

/* 1 when the record names a data file. */
static inline int dsp_file_source(const struct rt_dsp_internal *dsp)
{
    return dsp->dsp_source == RT_DSP_SRC_FILE || dsp->dsp_source == RT_DSP_SRC_V4;
}

/* Results of the importers and loaders besides 0. */
#define RT_DSP_DEFECTIVE  (-1) /* import4: not a string-solid record */
#define RT_DSP_BAD        (-2) /* imports: any other refusal */
#define RT_DSP_NO_DATA    1    /* dsp_load_elevations: data not retrievable */
#define RT_DSP_ODD_SRC    (-1) /* dsp_load_elevations: unknown source */
#define RT_DSP_WRONG_SIZE (-1) /* dsp_load_file_elevations */
#define RT_DSP_OBJ_NONE   (-1) /* dsp_load_object_elevations: not found */
#define RT_DSP_OBJ_WRONG  (-2) /* dsp_load_object_elevations: wrong kind or count */
#define RT_DSP_UNPREPARED 1    /* rt_dsp_prep, rt_dsp_bbox: no data */
#define RT_DSP_NO_SHELL   (-1) /* rt_dsp_tess */

extern const struct ku_structparse rt_dsp_parsetab[];
extern const struct ku_structparse rt_dsp_v4_parsetab[];

/* ---- Storage and text slots (dsp.cpp) ---- */

/* The version 5 body (141 bytes and the name) and the version 4 string
 * record: 0; RT_DSP_DEFECTIVE (version 4, not an 's' record) or RT_DSP_BAD
 * with a message for a short body, a text that does not parse, a zero or
 * oversized side, a singular matrix or data that cannot be loaded (ip then
 * holds no record, type 0).  A missing data file is no failure. */
int rt_dsp_import4_v5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp);
int rt_dsp_import4_v4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp);
/* The body with lengths scaled by local2mm; 0, or -1 for another type or
 * (version 4) a text that does not fit the record. */
int rt_dsp_export4_v5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp);
int rt_dsp_export4_v4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp);
/* Releases the record with its use of the data file and its binary
 * object. */
void rt_dsp_ifree(struct rt_db_internal *ip);
void rt_dsp_make(const struct rt_functab *ftp, struct rt_db_internal *ip);
int rt_dsp_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
/* The description shared by describe and print. */
void dsp_describe_text(struct ku_vls *str, const struct rt_dsp_internal *dsp);
int rt_dsp_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr);
int rt_dsp_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv);
int rt_dsp_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* The data object a stored version 5 body names: 1 with the name copied
 * into name when the body's source is 'o', else 0 (also for a body that
 * is too short). */
int dsp_body_object_name(struct ku_vls *name, const struct ku_external *ep);
/* db_update_nref's count for one displacement map entry: the binary
 * object it reads, when it reads one; objects that cannot be read are
 * skipped. */
void dsp_count_nref(struct db_i *dbip, struct directory *dp);

/* ---- Elevation sources (dsp_load.cpp) ---- */

/* dsp_solid_to_model becomes mat * dsp_solid_to_model (mat null: the
 * identity) and the elevations are loaded: 0 (also when the data file is
 * missing), RT_DSP_NO_DATA with messages, RT_DSP_ODD_SRC, or RT_DSP_BAD
 * for a singular placed matrix. */
int dsp_load_elevations(struct rt_dsp_internal *dsp, const fastf_t *mat, const struct db_i *dbip);
/* 0 (also with no file found: nothing held), or RT_DSP_WRONG_SIZE. */
int dsp_load_file_elevations(struct rt_dsp_internal *dsp, const struct db_i *dbip);
/* The elevations of the regular file at path (a name already found, as
 * the height field's conversion has it): 0, RT_DSP_NO_DATA when it cannot
 * be mapped, or RT_DSP_WRONG_SIZE (nothing held on failure). */
int dsp_load_path_elevations(struct rt_dsp_internal *dsp, const char *path);
/* 0, RT_DSP_OBJ_NONE or RT_DSP_OBJ_WRONG (nothing held on failure). */
int dsp_load_object_elevations(struct rt_dsp_internal *dsp, const struct db_i *dbip);
/* One more use of mp (which must hold the shared elevations). */
void dsp_file_take(struct ku_mapped_file *mp);
/* One use of mp given back; the file's last use releases the shared
 * converted buffer.  Null is ignored. */
void dsp_file_give(struct ku_mapped_file *mp);
/* Releases what the record holds of its source and clears the pointers. */
void dsp_release_data(struct rt_dsp_internal *dsp);
/* Samples the record's data holds (0 without elevations); a record built
 * around an array of its own holds width * length. */
uint64_t dsp_data_count(const struct rt_dsp_internal *dsp);
/* 1 when the record holds elevations for at least one cell (logging the
 * warning of who when it does not), else 0.  A width or length below 2
 * has no cells; a size edited past the data held is refused. */
int dsp_has_cells(const struct rt_dsp_internal *dsp, const char *who);

/* ---- Pyramid and preparation (dsp_prep.cpp) ---- */

/* One box of the pyramid; 24 bytes.  A box of layer L > 0 at column c and
 * row r has as children the boxes of layer L - 1 at columns 4c .. 4c + 3
 * and rows 4r .. 4r + 3 that exist (dspb_ch_dim of them): they are found
 * by index, so no box carries pointers. */
struct dsp_bb {
    uint32_t magic;             /* RT_DSP_BB_MAGIC */
    uint16_t dspb_min[3];       /* lowest x, y, elevation */
    uint16_t dspb_max[3];       /* highest x, y, elevation */
    uint16_t dspb_subcell_size; /* cells a child spans: 0, 1, 4, 16, ... */
    uint16_t dspb_ch_dim[2];
};

#define RT_DSP_BB_MAGIC  234U
#define RT_CK_DSP_BB(_p) KU_CK_MAGIC(_p, RT_DSP_BB_MAGIC, "dsp_bb")

struct dsp_bb_layer {
    int dim[2];           /* boxes along x, y */
    struct dsp_bb *cells; /* box (c, r) at r * dim[0] + c */
};

struct dsp_specific {
    struct rt_dsp_internal dsp_copy; /* holds the data the record held */
    int cell_count_x;                /* width - 1 */
    int cell_count_y;                /* length - 1 */
    int layer_count;
    struct dsp_bb_layer *layers; /* layer 0 (one box a cell) first, one box last */
    struct dsp_bb *boxes;        /* all layers' boxes, one block */
};

/* Child (i, j) of box b of layer L (L > 0) of state. */
static inline const struct dsp_bb *dsp_child(const struct dsp_specific *dsp, int L,
                                             const struct dsp_bb *b, int i, int j)
{
    const struct dsp_bb_layer *up = &dsp->layers[L];
    const struct dsp_bb_layer *lo = &dsp->layers[L - 1];
    size_t k = (size_t)(b - up->cells);
    size_t c = k % (size_t)up->dim[0], r = k / (size_t)up->dim[0];

    return &lo->cells[(4 * r + (size_t)j) * (size_t)lo->dim[0] + 4 * c + (size_t)i];
}

/* Builds layer_count, layers and boxes of a state whose copy and cell
 * counts (each at least 1) are set; *lo and *hi get the lowest and highest
 * elevation. */
void dsp_build_pyramid(struct dsp_specific *dsp, unsigned *lo, unsigned *hi);
/* Releases the pyramid of a state. */
void dsp_free_pyramid(struct dsp_specific *dsp);

/* 0, or RT_DSP_UNPREPARED with a message for a record without data or
 * cells. */
int rt_dsp_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
int rt_dsp_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
void rt_dsp_print(const struct soltab *stp);
void rt_dsp_free(struct soltab *stp);

/* The cut of cell (x, y): 'l' or 'L' (style 'a' decided from the second
 * differences along both diagonals, samples clamped to 0..xlim, 0..ylim;
 * 'l' only when the first is strictly smaller).  Any other style is taken
 * as 'a'. */
char dsp_choose_cut(const struct rt_dsp_internal *dsp, int x, int y, int xlim, int ylim);

/* ---- Wireframe and tessellation (dsp_plot.cpp, dsp_tess.cpp) ---- */

int rt_dsp_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);
/* One closed outward shell in a new region of m: 0, or RT_DSP_NO_SHELL. */
int rt_dsp_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* ---- Boundary representation (dsp_brep.cpp) ---- */

/* The map as a closed B-rep appended to the caller's *b: a planar bottom,
 * four planar sides and a top of Bezier patches (at most 257 samples a
 * side each) through the elevation grid, each lowered in degree (order 2
 * at least) while the summed error stays within 5 x the elevation range a
 * row or column; faces joined along their edges (tol's distance, 0.0005
 * without one), out of the solid.  A null b or *b, a map without
 * elevations, above 2^24 samples, or one whose faces cannot close (a side
 * without height) adds nothing (logged). */
void rt_dsp_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_DSP_H */
