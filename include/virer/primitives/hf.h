/*
 * virer/primitives/hf.h: rt_hf_internal, the height field: a grid of w by
 * n heights read from a data file (values described by fmt), placed by a
 * vertex v and unit axes x, y; sample (i, j) stands at
 * v + i xlen/(w-1) x + j ylen/(n-1) y + h file2mm (x cross y), and the
 * solid lies between the base (height 0) and the surface through the
 * samples, every cell cut from (i, j) to (i+1, j+1).  Only version 4
 * databases hold it.  Storage (hf/hf.cpp), the control and data files
 * (hf/hf_load.cpp), ray slots (hf/hf_ray.cpp), wireframe, tessellation and
 * the conversion into a displacement map (hf/hf_plot.cpp).
 *
 * Invariant: a live record holds one use of its data file's mapping, whose
 * shared buffer (tagged by file, fmt and shorts) holds at least w * n
 * values of the width shorts names (2 or 8 bytes, host order); w, n >= 2,
 * xlen, ylen > 0, x and y of unit length.
 */
#ifndef VIRER_PRIMITIVES_HF_H
#define VIRER_PRIMITIVES_HF_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct db_i;
struct hit;
struct hit_curvature;
struct hit_uv;
struct kg_tess_tol;
struct kn_tol;
namespace kon {
class ON_Brep;
}
struct ku_external;
struct ku_list;
struct ku_mapped_file;
struct ku_structparse;
struct ku_vls;
struct model;
struct nmgregion;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct view_info;
struct xray;

#define RT_HF_NAME_LEN 128
#define RT_HF_FMT_LEN  8

struct rt_hf_internal {
    uint32_t magic; /* RT_HF_INTERNAL_MAGIC; 0 once freed */
    char cfile[RT_HF_NAME_LEN];
    char dfile[RT_HF_NAME_LEN];
    char fmt[RT_HF_FMT_LEN];
    uint32_t w; /* samples a row, along x */
    uint32_t n; /* rows, along y */
    int shorts; /* held as unsigned 16-bit values (else doubles) */
    double file2mm;
    point_t v;
    vect_t x;
    vect_t y;
    double xlen;
    double ylen;
    double zscale; /* the wireframe's own height factor */
    struct ku_mapped_file *mapped;
};

#define RT_CK_HF(_p) KU_CK_MAGIC(_p, RT_HF_INTERNAL_MAGIC, "rt_hf_internal")

/* Results besides 0. */
#define RT_HF_DEFECTIVE (-1) /* import4: not a string-solid record; export: not a height field */
#define RT_HF_BAD       (-2) /* import4: any other refusal */
#define RT_HF_NO_V5     (-1) /* the version 5 slots */
#define RT_HF_CROSSED   1    /* rt_hf_prep: axes not perpendicular */
#define RT_HF_UNUSABLE  2    /* rt_hf_prep: an edit left the record unusable (-1 from rt_hf_bbox) */
#define RT_HF_NO_TESS   (-1) /* rt_hf_tess */
#define RT_HF_NO_DSP    (-1) /* rt_hf_to_dsp */

/* Bytes of the version 4 control file read at most. */
#define RT_HF_CFILE_MAX 65536U

extern const struct ku_structparse rt_hf_parsetab[];
extern const struct ku_structparse rt_hf_cfile_parsetab[];

/* ---- Storage (hf.cpp) ---- */

/* The version 4 string-solid record: 0; RT_HF_DEFECTIVE when it is not an
 * 's' record (ip untouched); RT_HF_BAD with a message for text that does
 * not parse, an unreadable control file, a missing data file, sizes or
 * lengths out of range, an unknown fmt, a singular or mirroring placement
 * or data shorter than w * n values (ip then holds type 0, no record). */
int rt_hf_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                  const struct db_i *dbip, struct resource *resp);
/* The record's text with lengths, the vertex and file2mm divided by
 * local2mm: 0, or RT_HF_DEFECTIVE for another type or a text that does not
 * fit the record. */
int rt_hf_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                  const struct db_i *dbip, struct resource *resp);
/* Version 5 holds no height field: the notice, RT_HF_NO_V5. */
int rt_hf_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                  const struct db_i *dbip, struct resource *resp);
int rt_hf_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                  const struct db_i *dbip, struct resource *resp);
void rt_hf_ifree(struct rt_db_internal *ip);
int rt_hf_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                   double mm2local);
int rt_hf_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* ---- Control and data files (hf_load.cpp) ---- */

/* The control file's text (lines joined by blanks) into text: 0, or -1
 * with the messages logged. */
int hf_read_cfile(struct ku_vls *text, const char *path);
/* The record's data file mapped and its heights held: 0, or -1 with a
 * message (missing file, unknown fmt, fewer than w * n values). */
int hf_map_data(struct rt_hf_internal *hip, const struct db_i *dbip);
/* One more use of the mapping; one use given back (the last frees the
 * held heights).  Null is ignored by hf_file_give. */
void hf_file_take(struct ku_mapped_file *mp);
void hf_file_give(struct ku_mapped_file *mp);
/* 1 when the record's held heights still match its w, n and shorts (an
 * edit takes effect at the next import) and its lengths and axes are
 * usable; else 0 with who's message logged. */
int hf_data_ok(const struct rt_hf_internal *hip, const char *who);

/* Height value (i, j) of a record's held buffer, without file2mm. */
static inline double hf_value(const void *buf, int shorts, uint32_t w, uint32_t i, uint32_t j)
{
    size_t k = (size_t)j * w + i;
    return shorts ? (double)((const uint16_t *)buf)[k] : ((const double *)buf)[k];
}

/* ---- Ray slots (hf_ray.cpp) ---- */

struct hf_specific {
    point_t vertex;
    point_t far_corner;
    vect_t x_dir;
    double xlen;
    vect_t y_dir;
    double ylen;
    vect_t normal;
    double min_height;
    double max_height;
    double file2mm;
    int w, n;
    int shorts;
    struct ku_mapped_file *mapped; /* one use */
    const void *heights;           /* the mapping's held buffer */
    double xwidth, ywidth;         /* cell sizes */
};

/* Height of sample (i, j) of a prepared field, file2mm applied. */
static inline double hf_height(const struct hf_specific *hf, int i, int j)
{
    return hf_value(hf->heights, hf->shorts, (uint32_t)hf->w, (uint32_t)i, (uint32_t)j) *
           hf->file2mm;
}

/* Surface numbers of the bounding planes (cells carry i + j w). */
#define HF_PLANE_XMIN   (-1)
#define HF_PLANE_YMIN   (-2)
#define HF_PLANE_BOTTOM (-3)
#define HF_PLANE_XMAX   (-4)
#define HF_PLANE_YMAX   (-5)
#define HF_PLANE_TOP    (-6)

int rt_hf_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
int rt_hf_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
int rt_hf_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
void rt_hf_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_hf_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_hf_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_hf_print(const struct soltab *stp);
void rt_hf_free(struct soltab *stp);

/* ---- Wireframe, tessellation, conversion (hf_plot.cpp) ---- */

/* Outline and a thinned grid within 20000 commands; 0. */
int rt_hf_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
               const struct kn_tol *tol, const struct view_info *info);
/* The spacing of the thinned grid for w by n samples and relative
 * tolerance rel: 1 with *step, *half set, or 0 when no grid line fits. */
int hf_plot_spacing(uint32_t w, uint32_t n, double rel, uint32_t *step, uint32_t *half);
/* A height field is never tessellated: RT_HF_NO_TESS, *r cleared. */
int rt_hf_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
               const struct kg_tess_tol *ttol, const struct kn_tol *tol);
/* ip's height field replaced by the equivalent displacement map, reading
 * the same file with its elevations loaded: 0, or RT_HF_NO_DSP with a
 * message (ip unchanged) unless the file holds exactly w * n network-order
 * unsigned 16-bit values. */
int rt_hf_to_dsp(struct rt_db_internal *ip);

/* ---- Boundary representation (hf_brep.cpp) ---- */

/* The B-rep of the displacement map the height field converts into
 * (rt_hf_to_dsp on a copy of the record, with its elevations), appended
 * to the caller's *b by rt_dsp_brep; the caller's record is left as it
 * was.  A height field that does not convert adds nothing (logged). */
void rt_hf_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_HF_H */
