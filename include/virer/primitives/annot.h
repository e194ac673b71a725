/*
 * virer/primitives/annot.h: rt_annot_internal, a flat drawing anchored at
 * a point of the model (2-D vertices and a list of line, arc, NURBS,
 * Bezier and text segments that name them by index), its text segment,
 * and the slots of row 42 (primitives/annot/).
 *
 * Invariant: the record owns verts, both arrays of the segment list,
 * every segment record and the arrays inside each; reverse and segments
 * have count entries each and are null when count is 0.  A NURBS segment
 * has weights exactly when bit 0 of pt_type is set.  Vertex indices are
 * not promised: every routine that reads verts through an index checks it
 * first, and one that names a missing vertex is counted, not followed.
 * An annotation has no volume: it never yields segments.
 */
#ifndef VIRER_PRIMITIVES_ANNOT_H
#define VIRER_PRIMITIVES_ANNOT_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/primitives/sketch.h"

KORVID_BEGIN_C

struct application;
struct db_i;
struct hit;
struct hit_curvature;
struct hit_uv;
struct kg_tess_tol;
struct kn_tol;
struct ku_external;
struct ku_list;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
struct rt_functab;
struct rt_i;
struct seg;
struct soltab;
struct view_info;
struct xray;

/* The text kind; the line, arc, NURBS and Bezier kinds are the sketch's
 * records (line_seg, carc_seg, nurb_seg, bezier_seg). */
#define ANN_TSEG_MAGIC RT_TXT_SEG_MAGIC /* "tseg" */

struct txt_seg {
    uint32_t magic;      /* ANN_TSEG_MAGIC */
    int ref_pt;          /* vertex index the label is placed by */
    int rel_pos;         /* 1 .. 9: which point of the label sits there */
    struct ku_vls label; /* owned */
};

/* The label positions. */
#define RT_TXT_POS_BL 1 /* "bottom left" */
#define RT_TXT_POS_BC 2
#define RT_TXT_POS_BR 3
#define RT_TXT_POS_ML 4
#define RT_TXT_POS_MC 5
#define RT_TXT_POS_MR 6
#define RT_TXT_POS_TL 7
#define RT_TXT_POS_TC 8
#define RT_TXT_POS_TR 9 /* "top right" */

struct rt_ant {
    size_t count;
    int *reverse;    /* count flags: read from end to start (text only) */
    void **segments; /* count owned segment records */
};

struct rt_annot_internal {
    uint32_t magic; /* RT_ANNOT_INTERNAL_MAGIC */
    point_t V;      /* anchor in model coordinates */
    size_t vert_count;
    point2d_t *verts; /* null when vert_count is 0 */
    struct rt_ant ant;
};

#define RT_CK_ANNOT(_p)   KU_CK_MAGIC(_p, RT_ANNOT_INTERNAL_MAGIC, "rt_annot_internal")
#define RT_CK_TXT_SEG(_p) KU_CK_MAGIC(_p, ANN_TSEG_MAGIC, "ann_tseg")

/* Results besides 0 (done). */
#define RT_ANNOT_OK       0
#define RT_ANNOT_BAD      (-1) /* body refused; export of another type; plot errors */
#define RT_ANNOT_TEXT_ERR 1    /* get/adjust: a message was written */

/* ---- annot.cpp: records ---- */

/* The name of label position pos (1 .. 9), or null for any other value. */
const char *rt_annot_pos_name(int pos);
/* The name printed for pos by the text forms: its name, or "unknown" for
 * a value outside 1 .. 9. */
const char *rt_annot_pos_label(int pos);
/* Frees one segment record and its arrays; an unknown kind is logged and
 * left alone. */
void rt_annot_seg_free(void *seg);
/* Frees every segment and both arrays; count 0 and null arrays after. */
void rt_annot_ant_free(struct rt_ant *ant);
/* Releases the record on ip and everything it owns; ip->idb_ptr null. */
void rt_annot_ifree(struct rt_db_internal *ip);
/* 0. */
int rt_annot_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* ---- annot_io.cpp: the version 5 body ---- */

/* Bytes from files: every field is checked to lie inside the body, counts
 * and the Bezier degree must not be negative, a label must end inside it
 * and the body must end with the reverse flags.  Anything else, an
 * unknown segment kind included, is RT_ANNOT_BAD with a message and
 * nothing on ip.  V is placed through mat; vertices and radii are taken
 * as stored. */
int rt_annot_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                     const struct db_i *dbip, struct resource *resp);
/* V, vertices and arc radii scaled by local2mm.  RT_ANNOT_BAD for another
 * type or counts beyond the stored words; an unknown segment kind is
 * fatal. */
int rt_annot_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip, struct resource *resp);

/* ---- annot_ray.cpp: the stubs of an object without volume ---- */

int rt_annot_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
int rt_annot_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
void rt_annot_print(const struct soltab *stp);
/* Fills the hit point only. */
void rt_annot_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_annot_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_annot_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_annot_free(struct soltab *stp);

/* ---- annot_plot.cpp: the screen-space drawing ---- */

/* A display-space command at V, every segment as (x, y, 0) points, a
 * model-space command.  0, or RT_ANNOT_BAD after the warning when some
 * segments could not be drawn (missing vertices, unusable curves, a
 * Bezier degree below 1, a label position outside 1 .. 9). */
int rt_annot_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                  const struct kn_tol *tol, const struct view_info *info);
/* Draws one segment of annot: 0 drawn or skipped with a message, 1 not
 * drawable, 2 a Bezier of degree below 1 that also names a missing
 * vertex.  ttol may be null (no tolerances). */
int rt_annot_seg_to_vlist(struct ku_list *vhead, const struct kg_tess_tol *ttol,
                          const struct rt_annot_internal *annot, const void *seg);
/* The point the label of tsg starts at (the text placement): 0, or 1 when
 * its reference vertex is missing or its position is not 1 .. 9. */
int rt_annot_txt_anchor(const struct rt_annot_internal *annot, const struct txt_seg *tsg,
                        point2d_t anchor);

/* ---- annot_text.cpp: text forms ---- */

int rt_annot_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                      double mm2local);
int rt_annot_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr);
int rt_annot_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv);
int rt_annot_form(struct ku_vls *str, const struct rt_functab *ftp);
/* Appends " SL { ... }" for ant. */
void rt_annot_ant_to_text(struct ku_vls *str, const struct rt_ant *ant);
/* A new segment list from list text into the empty out: 0, -1 when the
 * text does not split, 1 after a message (unknown kind, a count that
 * disagrees).  On any result but 0 out is left empty. */
int rt_annot_text_to_ant(struct ku_vls *str, struct rt_ant *out, const char *text);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ANNOT_H */
