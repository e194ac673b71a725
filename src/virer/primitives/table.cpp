/*
 * table.cpp: OBJ, the primitive function table (one row per type id), and
 * rt_id_solid, the map from a version 4 solid record to its type id.
 *
 * Invariant: this file only lists rows; the functions come from each
 * shape's module, declared in its header.  A row whose module has not
 * landed carries its names, flag and internal magic with every slot null.
 */
#include <string.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "virer/binunif.h"
#include "virer/comb.h"
#include "virer/constraint.h"
#include "virer/functab.h"
#include "virer/primitives/annot.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arb8_ray.h"
#include "virer/primitives/arb8_tess.h"
#include "virer/primitives/arbn.h"
#include "virer/primitives/arbn_tess.h"
#include "virer/primitives/ars.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/bot_plot.h"
#include "virer/primitives/bot_ray.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep_plot.h"
#include "virer/primitives/brep_ray.h"
#include "virer/primitives/brep_select.h"
#include "virer/primitives/bspline.h"
#include "virer/primitives/cline.h"
#include "virer/primitives/cline_plot.h"
#include "virer/primitives/cline_ray.h"
#include "virer/primitives/datum.h"
#include "virer/primitives/dsp.h"
#include "virer/primitives/hf.h"
#include "virer/primitives/dsp_ray.h"
#include "virer/primitives/ebm.h"
#include "virer/primitives/ebm_plot.h"
#include "virer/primitives/ebm_ray.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/ehy_ray.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/ell_tess.h"
#include "virer/primitives/ell_plot.h"
#include "virer/primitives/ell_ray.h"
#include "virer/primitives/epa.h"
#include "virer/primitives/epa_ray.h"
#include "virer/primitives/eto.h"
#include "virer/primitives/eto_tess.h"
#include "virer/primitives/eto_plot.h"
#include "virer/primitives/eto_ray.h"
#include "virer/primitives/extrude.h"
#include "virer/primitives/grip.h"
#include "virer/primitives/half.h"
#include "virer/primitives/half_ray.h"
#include "virer/primitives/hrt.h"
#include "virer/primitives/hyp.h"
#include "virer/primitives/hyp_ray.h"
#include "virer/primitives/joint.h"
#include "virer/primitives/metaball.h"
#include "virer/primitives/nmg_ray.h"
#include "virer/primitives/nmg_brep.h"
#include "virer/primitives/nmg_row.h"
#include "virer/primitives/part.h"
#include "virer/primitives/part_tess.h"
#include "virer/primitives/part_plot.h"
#include "virer/primitives/part_ray.h"
#include "virer/primitives/pipe.h"
#include "virer/primitives/pipe_ray.h"
#include "virer/primitives/pnts.h"
#include "virer/primitives/poly.h"
#include "virer/primitives/rec.h"
#include "virer/primitives/revolve.h"
#include "virer/primitives/rhc.h"
#include "virer/primitives/rhc_ray.h"
#include "virer/primitives/rpc.h"
#include "virer/primitives/rpc_ray.h"
#include "virer/primitives/script.h"
#include "virer/primitives/sketch.h"
#include "virer/primitives/sph.h"
#include "virer/primitives/sph_ray.h"
#include "virer/primitives/submodel.h"
#include "virer/primitives/superell.h"
#include "virer/primitives/superell_tess.h"
#include "virer/primitives/superell_plot.h"
#include "virer/primitives/superell_ray.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/tgc_plot.h"
#include "virer/primitives/tgc_ray.h"
#include "virer/primitives/tgc_tess.h"
#include "virer/primitives/tor.h"
#include "virer/primitives/tor_tess.h"
#include "virer/primitives/tor_plot.h"
#include "virer/primitives/tor_ray.h"
#include "virer/primitives/vol.h"
#include "virer/primitives/vol_ray.h"
#include "nmg/nmg_store.h"

/* A row names only the slots its type has; the rest are null by design. */
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

/*
 * The slots the ellipsoid and sphere rows share (one record, one storage
 * code).  Each row passes its ray group in slot order (prep, shot, print,
 * norm, uv, curve, free, vshot; NULL while a row has none), its params and
 * its bbox.  Designators stay in declaration order, as C++ requires.
 */
#define ELL_FAMILY_SLOTS(prep, shot, print, norm, uv, curve, free_fn, vshot, params, bbox)         \
    .ft_prep = (prep), .ft_shot = (shot), .ft_print = (print), .ft_norm = (norm), .ft_uv = (uv),   \
    .ft_curve = (curve), .ft_free = (free_fn), .ft_plot = rt_ell_plot,                             \
    .ft_adaptive_plot = rt_ell_adaptive_plot, .ft_vshot = (vshot), .ft_tessellate = rt_ell_tess,   \
    .ft_tnurb = rt_ell_tnurb, .ft_brep = rt_ell_brep, .ft_import5 = rt_ell_import5,                \
    .ft_export5 = rt_ell_export5,                                                                  \
    .ft_import4 = rt_ell_import4, .ft_export4 = rt_ell_export4, .ft_ifree = rt_ell_ifree,          \
    .ft_describe = rt_ell_describe, .ft_xform = rt_generic_xform, .ft_parsetab = rt_ell_parsetab,  \
    .ft_internal_size = sizeof(struct rt_ell_internal),                                            \
    .ft_internal_magic = RT_ELL_INTERNAL_MAGIC, .ft_get = rt_generic_get,                          \
    .ft_adjust = rt_generic_adjust, .ft_form = rt_generic_form, .ft_params = (params),             \
    .ft_bbox = (bbox), .ft_volume = rt_ell_volume, .ft_surf_area = rt_ell_surf_area,               \
    .ft_centroid = rt_ell_centroid

/*
 * The slots the cone and cylinder rows share (one record, one storage
 * code).  Each row passes its ray group in slot order (prep, shot, print,
 * norm, uv, curve, free, vshot), its NURBS faces (the cone only), its
 * params and its bbox.
 */
#define TGC_FAMILY_SLOTS(prep, shot, print, norm, uv, curve, free_fn, vshot, tnurb, params, bbox)  \
    .ft_prep = (prep), .ft_shot = (shot), .ft_print = (print), .ft_norm = (norm), .ft_uv = (uv),   \
    .ft_curve = (curve), .ft_free = (free_fn), .ft_plot = rt_tgc_plot,                             \
    .ft_adaptive_plot = rt_tgc_adaptive_plot, .ft_vshot = (vshot), .ft_tessellate = rt_tgc_tess,   \
    .ft_tnurb = (tnurb), .ft_brep = rt_tgc_brep, .ft_import5 = rt_tgc_import5,                     \
    .ft_export5 = rt_tgc_export5,                                                                  \
    .ft_import4 = rt_tgc_import4, .ft_export4 = rt_tgc_export4, .ft_ifree = rt_tgc_ifree,          \
    .ft_describe = rt_tgc_describe, .ft_xform = rt_generic_xform, .ft_parsetab = rt_tgc_parsetab,  \
    .ft_internal_size = sizeof(struct rt_tgc_internal),                                            \
    .ft_internal_magic = RT_TGC_INTERNAL_MAGIC, .ft_get = rt_generic_get,                          \
    .ft_adjust = rt_generic_adjust, .ft_form = rt_generic_form, .ft_params = (params),             \
    .ft_bbox = (bbox), .ft_volume = rt_tgc_volume, .ft_surf_area = rt_tgc_surf_area,               \
    .ft_centroid = rt_tgc_centroid

/* KEEP IN ORDER (type tables): one row per type id, in ID_ order.  A new
 * type is added in every type table at once: the ID_ list
 * (virer/functab.h), these rows, the solid-code map below, db5_type_table
 * (db5_types.cpp), and for a new record magic its constant (ku/magic.h)
 * and name (magic_names in libku/bomb.cpp). */
const struct rt_functab OBJ[ID_MAXIMUM + 1] = {
    /* 0 */ {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_NULL",
        .ft_label = "NULL",
        .ft_use_rpp = 0,
    },
    /* 1 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_TOR",
        .ft_label = "tor",
        .ft_use_rpp = 1,
        .ft_prep = rt_tor_prep,
        .ft_shot = rt_tor_shot,
        .ft_print = rt_tor_print,
        .ft_norm = rt_tor_norm,
        .ft_uv = rt_tor_uv,
        .ft_curve = rt_tor_curve,
        .ft_free = rt_tor_free,
        .ft_plot = rt_tor_plot,
        .ft_adaptive_plot = rt_tor_adaptive_plot,
        .ft_vshot = rt_tor_vshot,
        .ft_tessellate = rt_tor_tess,
        .ft_brep = rt_tor_brep,
        .ft_import5 = rt_tor_import5,
        .ft_export5 = rt_tor_export5,
        .ft_import4 = rt_tor_import4,
        .ft_export4 = rt_tor_export4,
        .ft_ifree = rt_tor_ifree,
        .ft_describe = rt_tor_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_tor_parsetab,
        .ft_internal_size = sizeof(struct rt_tor_internal),
        .ft_internal_magic = RT_TOR_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_tor_params,
        .ft_bbox = rt_tor_bbox,
        .ft_volume = rt_tor_volume,
        .ft_surf_area = rt_tor_surf_area,
        .ft_centroid = rt_tor_centroid,
    },
    /* 2 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_TGC",
        .ft_label = "tgc",
        .ft_use_rpp = 1,
        /* ray group: prep, shot, print, norm, uv, curve, free, vshot */
        TGC_FAMILY_SLOTS(rt_tgc_prep, rt_tgc_shot, rt_tgc_print, rt_tgc_norm, rt_tgc_uv,
                         rt_tgc_curve, rt_tgc_free, rt_tgc_vshot, rt_tgc_tnurb, rt_tgc_params,
                         rt_tgc_bbox),
    },
    /* 3 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_ELL",
        .ft_label = "ell",
        .ft_use_rpp = 1,
        /* ray group: prep, shot, print, norm, uv, curve, free, vshot */
        ELL_FAMILY_SLOTS(rt_ell_prep, rt_ell_shot, rt_ell_print, rt_ell_norm, rt_ell_uv,
                         rt_ell_curve, rt_ell_free, rt_ell_vshot, rt_ell_params, rt_ell_bbox),
    },
    /* 4 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_ARB8",
        .ft_label = "arb8",
        .ft_use_rpp = 0,
        .ft_prep = rt_arb_prep,
        .ft_shot = rt_arb_shoot,
        .ft_print = rt_arb_print,
        .ft_norm = rt_arb_norm,
        .ft_uv = rt_arb_uv,
        .ft_curve = rt_arb_curve,
        .ft_classify = rt_arb_classify,
        .ft_free = rt_arb_free,
        .ft_plot = rt_arb_plot,
        .ft_vshot = rt_arb_vshot,
        .ft_tessellate = rt_arb_tess,
        .ft_tnurb = rt_arb_tnurb,
        .ft_brep = rt_arb_brep,
        .ft_import5 = rt_arb_import5,
        .ft_export5 = rt_arb_export5,
        .ft_import4 = rt_arb_import4,
        .ft_export4 = rt_arb_export4,
        .ft_ifree = rt_arb_ifree,
        .ft_describe = rt_arb_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_arb_parsetab,
        .ft_internal_size = sizeof(struct rt_arb_internal),
        .ft_internal_magic = RT_ARB_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_arb_params,
        .ft_bbox = rt_arb_bbox,
        .ft_volume = rt_arb_volume,
        .ft_surf_area = rt_arb_surf_area,
        .ft_centroid = rt_arb_centroid,
    },
    /* 5 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_ARS",
        .ft_label = "ars",
        .ft_use_rpp = 1,
        /* traced as the triangle mesh its preparation makes */
        .ft_prep = rt_ars_prep,
        .ft_shot = rt_bot_shot,
        .ft_print = rt_bot_print,
        .ft_norm = rt_bot_norm,
        .ft_piece_shot = rt_bot_piece_shot,
        .ft_piece_hitsegs = rt_bot_piece_hitsegs,
        .ft_uv = rt_bot_uv,
        .ft_curve = rt_bot_curve,
        .ft_free = rt_bot_free,
        .ft_plot = rt_ars_plot,
        .ft_tessellate = rt_ars_tess,
        .ft_brep = rt_ars_brep,
        .ft_import5 = rt_ars_import5,
        .ft_export5 = rt_ars_export5,
        .ft_import4 = rt_ars_import4,
        .ft_export4 = rt_ars_export4,
        .ft_ifree = rt_ars_ifree,
        .ft_describe = rt_ars_describe,
        .ft_xform = rt_generic_xform,
        .ft_internal_size = sizeof(struct rt_ars_internal),
        .ft_internal_magic = RT_ARS_INTERNAL_MAGIC,
        .ft_get = rt_ars_get,
        .ft_adjust = rt_ars_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_ars_params,
        .ft_bbox = rt_ars_bbox,
    },
    /* 6 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_HALF",
        .ft_label = "half",
        .ft_use_rpp = 0,
        .ft_prep = rt_hlf_prep,
        .ft_shot = rt_hlf_shot,
        .ft_print = rt_hlf_print,
        .ft_norm = rt_hlf_norm,
        .ft_uv = rt_hlf_uv,
        .ft_curve = rt_hlf_curve,
        .ft_free = rt_hlf_free,
        .ft_plot = rt_hlf_plot,
        .ft_vshot = rt_hlf_vshot,
        .ft_tessellate = rt_hlf_tess,
        .ft_brep = rt_hlf_brep,
        .ft_import5 = rt_hlf_import5,
        .ft_export5 = rt_hlf_export5,
        .ft_import4 = rt_hlf_import4,
        .ft_export4 = rt_hlf_export4,
        .ft_ifree = rt_hlf_ifree,
        .ft_describe = rt_hlf_describe,
        .ft_xform = rt_half_xform,
        .ft_parsetab = rt_hlf_parsetab,
        .ft_internal_size = sizeof(struct rt_half_internal),
        .ft_internal_magic = RT_HALF_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_hlf_params,
    },
    /* 7 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_REC",
        .ft_label = "rec",
        .ft_use_rpp = 1,
        /* ray group: prep, shot, print, norm, uv, curve, free, vshot */
        TGC_FAMILY_SLOTS(rt_rec_prep, rt_rec_shot, rt_rec_print, rt_rec_norm, rt_rec_uv,
                         rt_rec_curve, rt_rec_free, rt_rec_vshot, NULL, rt_rec_params, rt_rec_bbox),
    },
    /* 8 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_POLY",
        .ft_label = "poly",
        .ft_use_rpp = 1,
        .ft_prep = rt_pg_prep,
        .ft_shot = rt_pg_shot,
        .ft_print = rt_pg_print,
        .ft_norm = rt_pg_norm,
        .ft_uv = rt_pg_uv,
        .ft_curve = rt_pg_curve,
        .ft_free = rt_pg_free,
        .ft_plot = rt_pg_plot,
        .ft_tessellate = rt_pg_tess,
        .ft_import4 = rt_pg_import4,
        .ft_export4 = rt_pg_export4,
        .ft_ifree = rt_pg_ifree,
        .ft_describe = rt_pg_describe,
        .ft_xform = rt_generic_xform,
        .ft_internal_size = sizeof(struct rt_pg_internal),
        .ft_internal_magic = RT_PG_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_pg_params,
        .ft_bbox = rt_pg_bbox,
    },
    /* 9 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_BSPLINE",
        .ft_label = "bspline",
        .ft_use_rpp = 1,
        /* traced through the B-rep row on the converted surfaces */
        .ft_prep = rt_nurb_prep,
        .ft_shot = rt_brep_shot,
        .ft_print = rt_brep_print,
        .ft_norm = rt_brep_norm,
        .ft_uv = rt_brep_uv,
        .ft_curve = rt_brep_curve,
        .ft_free = rt_brep_free,
        .ft_plot = rt_nurb_plot,
        .ft_tessellate = rt_nurb_tess,
        .ft_import5 = rt_nurb_import5,
        .ft_export5 = rt_nurb_export5,
        .ft_import4 = rt_nurb_import4,
        .ft_export4 = rt_nurb_export4,
        .ft_ifree = rt_nurb_ifree,
        .ft_describe = rt_nurb_describe,
        .ft_xform = rt_generic_xform,
        .ft_internal_size = sizeof(struct rt_nurb_internal),
        .ft_internal_magic = RT_NURB_INTERNAL_MAGIC,
        .ft_get = rt_nurb_get,
        .ft_adjust = rt_nurb_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_nurb_params,
        .ft_bbox = rt_nurb_bbox,
    },
    /* 10 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_SPH",
        .ft_label = "sph",
        .ft_use_rpp = 0,
        /* ray group: prep, shot, print, norm, uv, curve, free, vshot */
        ELL_FAMILY_SLOTS(rt_sph_prep, rt_sph_shot, rt_sph_print, rt_sph_norm, rt_sph_uv,
                         rt_sph_curve, rt_sph_free, rt_sph_vshot, rt_sph_params, rt_ell_bbox),
    },
    /* 11 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_NMG",
        .ft_label = "nmg",
        .ft_use_rpp = 1,
        .ft_prep = rt_nmg_prep,
        .ft_shot = rt_nmg_shot,
        .ft_print = rt_nmg_print,
        .ft_norm = rt_nmg_norm,
        .ft_uv = rt_nmg_uv,
        .ft_curve = rt_nmg_curve,
        .ft_free = rt_nmg_free,
        .ft_plot = rt_nmg_plot,
        .ft_tessellate = rt_nmg_tess,
        .ft_brep = rt_nmg_brep,
        .ft_import5 = rt_nmg_import5,
        .ft_export5 = rt_nmg_export5,
        .ft_import4 = rt_nmg_import4,
        .ft_export4 = rt_nmg_export4,
        .ft_ifree = rt_nmg_ifree,
        .ft_describe = rt_nmg_describe,
        .ft_xform = rt_generic_xform,
        .ft_internal_magic = NMG_MODEL_MAGIC,
        .ft_get = rt_nmg_get,
        .ft_adjust = rt_nmg_adjust,
        .ft_form = rt_generic_form,
        .ft_make = rt_nmg_make,
        .ft_params = rt_nmg_params,
        .ft_bbox = rt_nmg_bbox,
        .ft_volume = rt_nmg_volume,
        .ft_surf_area = rt_nmg_surf_area,
        .ft_centroid = rt_nmg_centroid,
    },
    /* 12 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_EBM",
        .ft_label = "ebm",
        .ft_use_rpp = 1,
        .ft_prep = rt_ebm_prep,
        .ft_shot = rt_ebm_shot,
        .ft_print = rt_ebm_print,
        .ft_norm = rt_ebm_norm,
        .ft_uv = rt_ebm_uv,
        .ft_curve = rt_ebm_curve,
        .ft_free = rt_ebm_free,
        .ft_plot = rt_ebm_plot,
        .ft_tessellate = rt_ebm_tess,
        .ft_brep = rt_ebm_brep,
        .ft_import5 = rt_ebm_import5,
        .ft_export5 = rt_ebm_export5,
        .ft_import4 = rt_ebm_import4,
        .ft_export4 = rt_ebm_export4,
        .ft_ifree = rt_ebm_ifree,
        .ft_describe = rt_ebm_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_ebm_parsetab,
        .ft_internal_size = sizeof(struct rt_ebm_internal),
        .ft_internal_magic = RT_EBM_INTERNAL_MAGIC,
        .ft_get = rt_ebm_get,
        .ft_adjust = rt_ebm_adjust,
        .ft_form = rt_ebm_form,
        .ft_make = rt_ebm_make,
        .ft_params = rt_ebm_params,
        .ft_bbox = rt_ebm_bbox,
        .ft_surf_area = rt_ebm_surf_area,
        .ft_centroid = rt_ebm_centroid,
    },
    /* 13 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_VOL",
        .ft_label = "vol",
        .ft_use_rpp = 1,
        .ft_prep = rt_vol_prep,
        .ft_shot = rt_vol_shot,
        .ft_print = rt_vol_print,
        .ft_norm = rt_vol_norm,
        .ft_uv = rt_vol_uv,
        .ft_curve = rt_vol_curve,
        .ft_free = rt_vol_free,
        .ft_plot = rt_vol_plot,
        .ft_tessellate = rt_vol_tess,
        .ft_brep = rt_vol_brep,
        .ft_import5 = rt_vol_import5,
        .ft_export5 = rt_vol_export5,
        .ft_import4 = rt_vol_import4,
        .ft_export4 = rt_vol_export4,
        .ft_ifree = rt_vol_ifree,
        .ft_describe = rt_vol_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_vol_parsetab,
        .ft_internal_size = sizeof(struct rt_vol_internal),
        .ft_internal_magic = RT_VOL_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_vol_params,
        .ft_bbox = rt_vol_bbox,
        .ft_volume = rt_vol_volume,
        .ft_surf_area = rt_vol_surf_area,
        .ft_centroid = rt_vol_centroid,
    },
    /* 14 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_ARBN",
        .ft_label = "arbn",
        .ft_use_rpp = 0,
        .ft_prep = rt_arbn_prep,
        .ft_shot = rt_arbn_shot,
        .ft_print = rt_arbn_print,
        .ft_norm = rt_arbn_norm,
        .ft_uv = rt_arbn_uv,
        .ft_curve = rt_arbn_curve,
        .ft_free = rt_arbn_free,
        .ft_plot = rt_arbn_plot,
        .ft_tessellate = rt_arbn_tess,
        .ft_brep = rt_arbn_brep,
        .ft_import5 = rt_arbn_import5,
        .ft_export5 = rt_arbn_export5,
        .ft_import4 = rt_arbn_import4,
        .ft_export4 = rt_arbn_export4,
        .ft_ifree = rt_arbn_ifree,
        .ft_describe = rt_arbn_describe,
        .ft_xform = rt_generic_xform,
        .ft_internal_size = sizeof(struct rt_arbn_internal),
        .ft_internal_magic = RT_ARBN_INTERNAL_MAGIC,
        .ft_get = rt_arbn_get,
        .ft_adjust = rt_arbn_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_arbn_params,
        .ft_bbox = rt_arbn_bbox,
        .ft_volume = rt_arbn_volume,
        .ft_surf_area = rt_arbn_surf_area,
        .ft_centroid = rt_arbn_centroid,
    },
    /* 15 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_PIPE",
        .ft_label = "pipe",
        .ft_use_rpp = 1,
        .ft_prep = rt_pipe_prep,
        .ft_shot = rt_pipe_shot,
        .ft_print = rt_pipe_print,
        .ft_norm = rt_pipe_norm,
        .ft_uv = rt_pipe_uv,
        .ft_curve = rt_pipe_curve,
        .ft_free = rt_pipe_free,
        .ft_plot = rt_pipe_plot,
        .ft_adaptive_plot = rt_pipe_adaptive_plot,
        .ft_tessellate = rt_pipe_tess,
        .ft_brep = rt_pipe_brep,
        .ft_import5 = rt_pipe_import5,
        .ft_export5 = rt_pipe_export5,
        .ft_import4 = rt_pipe_import4,
        .ft_export4 = rt_pipe_export4,
        .ft_ifree = rt_pipe_ifree,
        .ft_describe = rt_pipe_describe,
        .ft_xform = rt_generic_xform,
        .ft_internal_size = sizeof(struct rt_pipe_internal),
        .ft_internal_magic = RT_PIPE_INTERNAL_MAGIC,
        .ft_get = rt_pipe_get,
        .ft_adjust = rt_pipe_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_pipe_params,
        .ft_bbox = rt_pipe_bbox,
        .ft_volume = rt_pipe_volume,
        .ft_surf_area = rt_pipe_surf_area,
        .ft_centroid = rt_pipe_centroid,
    },
    /* 16 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_PARTICLE",
        .ft_label = "part",
        .ft_use_rpp = 0,
        .ft_prep = rt_part_prep,
        .ft_shot = rt_part_shot,
        .ft_print = rt_part_print,
        .ft_norm = rt_part_norm,
        .ft_uv = rt_part_uv,
        .ft_curve = rt_part_curve,
        .ft_free = rt_part_free,
        .ft_plot = rt_part_plot,
        .ft_tessellate = rt_part_tess,
        .ft_brep = rt_part_brep,
        .ft_import5 = rt_part_import5,
        .ft_export5 = rt_part_export5,
        .ft_import4 = rt_part_import4,
        .ft_export4 = rt_part_export4,
        .ft_ifree = rt_part_ifree,
        .ft_describe = rt_part_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_part_parsetab,
        .ft_internal_size = sizeof(struct rt_part_internal),
        .ft_internal_magic = RT_PART_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_part_params,
        .ft_bbox = rt_part_bbox,
        .ft_volume = rt_part_volume,
        .ft_surf_area = rt_part_surf_area,
        .ft_centroid = rt_part_centroid,
    },
    /* 17 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_RPC",
        .ft_label = "rpc",
        .ft_use_rpp = 0,
        .ft_prep = rt_rpc_prep,
        .ft_shot = rt_rpc_shot,
        .ft_print = rt_rpc_print,
        .ft_norm = rt_rpc_norm,
        .ft_uv = rt_rpc_uv,
        .ft_curve = rt_rpc_curve,
        .ft_free = rt_rpc_free,
        .ft_plot = rt_rpc_plot,
        .ft_adaptive_plot = rt_rpc_adaptive_plot,
        .ft_tessellate = rt_rpc_tess,
        .ft_brep = rt_rpc_brep,
        .ft_import5 = rt_rpc_import5,
        .ft_export5 = rt_rpc_export5,
        .ft_import4 = rt_rpc_import4,
        .ft_export4 = rt_rpc_export4,
        .ft_ifree = rt_rpc_ifree,
        .ft_describe = rt_rpc_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_rpc_parsetab,
        .ft_internal_size = sizeof(struct rt_rpc_internal),
        .ft_internal_magic = RT_RPC_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_rpc_params,
        .ft_bbox = rt_rpc_bbox,
        .ft_volume = rt_rpc_volume,
        .ft_surf_area = rt_rpc_surf_area,
        .ft_centroid = rt_rpc_centroid,
    },
    /* 18 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_RHC",
        .ft_label = "rhc",
        .ft_use_rpp = 0,
        .ft_prep = rt_rhc_prep,
        .ft_shot = rt_rhc_shot,
        .ft_print = rt_rhc_print,
        .ft_norm = rt_rhc_norm,
        .ft_uv = rt_rhc_uv,
        .ft_curve = rt_rhc_curve,
        .ft_free = rt_rhc_free,
        .ft_plot = rt_rhc_plot,
        .ft_adaptive_plot = rt_rhc_adaptive_plot,
        .ft_tessellate = rt_rhc_tess,
        .ft_brep = rt_rhc_brep,
        .ft_import5 = rt_rhc_import5,
        .ft_export5 = rt_rhc_export5,
        .ft_import4 = rt_rhc_import4,
        .ft_export4 = rt_rhc_export4,
        .ft_ifree = rt_rhc_ifree,
        .ft_describe = rt_rhc_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_rhc_parsetab,
        .ft_internal_size = sizeof(struct rt_rhc_internal),
        .ft_internal_magic = RT_RHC_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_rhc_params,
        .ft_bbox = rt_rhc_bbox,
        .ft_volume = rt_rhc_volume,
        .ft_surf_area = rt_rhc_surf_area,
        .ft_centroid = rt_rhc_centroid,
    },
    /* 19 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_EPA",
        .ft_label = "epa",
        .ft_use_rpp = 0,
        .ft_prep = rt_epa_prep,
        .ft_shot = rt_epa_shot,
        .ft_print = rt_epa_print,
        .ft_norm = rt_epa_norm,
        .ft_uv = rt_epa_uv,
        .ft_curve = rt_epa_curve,
        .ft_free = rt_epa_free,
        .ft_plot = rt_epa_plot,
        .ft_adaptive_plot = rt_epa_adaptive_plot,
        .ft_tessellate = rt_epa_tess,
        .ft_brep = rt_epa_brep,
        .ft_import5 = rt_epa_import5,
        .ft_export5 = rt_epa_export5,
        .ft_import4 = rt_epa_import4,
        .ft_export4 = rt_epa_export4,
        .ft_ifree = rt_epa_ifree,
        .ft_describe = rt_epa_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_epa_parsetab,
        .ft_internal_size = sizeof(struct rt_epa_internal),
        .ft_internal_magic = RT_EPA_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_epa_params,
        .ft_bbox = rt_epa_bbox,
        .ft_volume = rt_epa_volume,
        .ft_surf_area = rt_epa_surf_area,
        .ft_centroid = rt_epa_centroid,
    },
    /* 20 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_EHY",
        .ft_label = "ehy",
        .ft_use_rpp = 0,
        .ft_prep = rt_ehy_prep,
        .ft_shot = rt_ehy_shot,
        .ft_print = rt_ehy_print,
        .ft_norm = rt_ehy_norm,
        .ft_uv = rt_ehy_uv,
        .ft_curve = rt_ehy_curve,
        .ft_free = rt_ehy_free,
        .ft_plot = rt_ehy_plot,
        .ft_adaptive_plot = rt_ehy_adaptive_plot,
        .ft_tessellate = rt_ehy_tess,
        .ft_brep = rt_ehy_brep,
        .ft_import5 = rt_ehy_import5,
        .ft_export5 = rt_ehy_export5,
        .ft_import4 = rt_ehy_import4,
        .ft_export4 = rt_ehy_export4,
        .ft_ifree = rt_ehy_ifree,
        .ft_describe = rt_ehy_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_ehy_parsetab,
        .ft_internal_size = sizeof(struct rt_ehy_internal),
        .ft_internal_magic = RT_EHY_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_ehy_params,
        .ft_bbox = rt_ehy_bbox,
        .ft_surf_area = rt_ehy_surf_area,
        .ft_centroid = rt_ehy_centroid,
    },
    /* 21 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_ETO",
        .ft_label = "eto",
        .ft_use_rpp = 1,
        .ft_prep = rt_eto_prep,
        .ft_shot = rt_eto_shot,
        .ft_print = rt_eto_print,
        .ft_norm = rt_eto_norm,
        .ft_uv = rt_eto_uv,
        .ft_curve = rt_eto_curve,
        .ft_free = rt_eto_free,
        .ft_plot = rt_eto_plot,
        .ft_adaptive_plot = rt_eto_adaptive_plot,
        .ft_tessellate = rt_eto_tess,
        .ft_brep = rt_eto_brep,
        .ft_import5 = rt_eto_import5,
        .ft_export5 = rt_eto_export5,
        .ft_import4 = rt_eto_import4,
        .ft_export4 = rt_eto_export4,
        .ft_ifree = rt_eto_ifree,
        .ft_describe = rt_eto_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_eto_parsetab,
        .ft_internal_size = sizeof(struct rt_eto_internal),
        .ft_internal_magic = RT_ETO_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_eto_params,
        .ft_bbox = rt_eto_bbox,
        .ft_volume = rt_eto_volume,
        .ft_surf_area = rt_eto_surf_area,
        .ft_centroid = rt_eto_centroid,
    },
    /* 22 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_GRIP",
        .ft_label = "grip",
        .ft_use_rpp = 1,
        .ft_prep = rt_grp_prep,
        .ft_shot = rt_grp_shot,
        .ft_print = rt_grp_print,
        .ft_norm = rt_grp_norm,
        .ft_uv = rt_grp_uv,
        .ft_curve = rt_grp_curve,
        .ft_free = rt_grp_free,
        .ft_plot = rt_grp_plot,
        .ft_tessellate = rt_grp_tess,
        .ft_brep = rt_grp_brep,
        .ft_import5 = rt_grip_import5,
        .ft_export5 = rt_grp_export5,
        .ft_import4 = rt_grp_import4,
        .ft_export4 = rt_grp_export4,
        .ft_ifree = rt_grp_ifree,
        .ft_describe = rt_grp_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_grp_parsetab,
        .ft_internal_size = sizeof(struct rt_grip_internal),
        .ft_internal_magic = RT_GRIP_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_grp_params,
    },
    /* 23 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_JOINT",
        .ft_label = "joint",
        .ft_use_rpp = 1,
        .ft_prep = rt_joint_prep,
        .ft_shot = rt_joint_shot,
        .ft_print = rt_joint_print,
        .ft_norm = rt_joint_norm,
        .ft_uv = rt_joint_uv,
        .ft_curve = rt_joint_curve,
        .ft_free = rt_joint_free,
        .ft_plot = rt_joint_plot,
        .ft_tessellate = rt_joint_tess,
        .ft_brep = rt_joint_brep,
        .ft_import5 = rt_joint_import5,
        .ft_export5 = rt_joint_export5,
        .ft_import4 = rt_joint_import4,
        .ft_export4 = rt_joint_export4,
        .ft_ifree = rt_joint_ifree,
        .ft_describe = rt_joint_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_joint_parsetab,
        .ft_internal_size = sizeof(struct rt_joint_internal),
        .ft_internal_magic = RT_JOINT_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_joint_params,
        .ft_find_selections = rt_joint_find_selections,
        .ft_process_selection = rt_joint_process_selection,
    },
    /* 24 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_HF",
        .ft_label = "hf",
        .ft_use_rpp = 0,
        .ft_prep = rt_hf_prep,
        .ft_shot = rt_hf_shot,
        .ft_print = rt_hf_print,
        .ft_norm = rt_hf_norm,
        .ft_uv = rt_hf_uv,
        .ft_curve = rt_hf_curve,
        .ft_free = rt_hf_free,
        .ft_plot = rt_hf_plot,
        .ft_tessellate = rt_hf_tess,
        .ft_brep = rt_hf_brep,
        .ft_import5 = rt_hf_import5,
        .ft_export5 = rt_hf_export5,
        .ft_import4 = rt_hf_import4,
        .ft_export4 = rt_hf_export4,
        .ft_ifree = rt_hf_ifree,
        .ft_describe = rt_hf_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_hf_parsetab,
        .ft_internal_size = sizeof(struct rt_hf_internal),
        .ft_internal_magic = RT_HF_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_hf_params,
        .ft_bbox = rt_hf_bbox,
    },
    /* 25 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_DSP",
        .ft_label = "dsp",
        .ft_use_rpp = 1,
        .ft_prep = rt_dsp_prep,
        .ft_shot = rt_dsp_shot,
        .ft_print = rt_dsp_print,
        .ft_norm = rt_dsp_norm,
        .ft_uv = rt_dsp_uv,
        .ft_curve = rt_dsp_curve,
        .ft_free = rt_dsp_free,
        .ft_plot = rt_dsp_plot,
        .ft_tessellate = rt_dsp_tess,
        .ft_brep = rt_dsp_brep,
        .ft_import5 = rt_dsp_import4_v5,
        .ft_export5 = rt_dsp_export4_v5,
        .ft_import4 = rt_dsp_import4_v4,
        .ft_export4 = rt_dsp_export4_v4,
        .ft_ifree = rt_dsp_ifree,
        .ft_describe = rt_dsp_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_dsp_parsetab,
        .ft_internal_size = sizeof(struct rt_dsp_internal),
        .ft_internal_magic = RT_DSP_INTERNAL_MAGIC,
        .ft_get = rt_dsp_get,
        .ft_adjust = rt_dsp_adjust,
        .ft_make = rt_dsp_make,
        .ft_params = rt_dsp_params,
        .ft_bbox = rt_dsp_bbox,
    },
    /* 26 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_SKETCH",
        .ft_label = "sketch",
        .ft_use_rpp = 0,
        .ft_prep = rt_sketch_prep,
        .ft_shot = rt_sketch_shot,
        .ft_print = rt_sketch_print,
        .ft_norm = rt_sketch_norm,
        .ft_uv = rt_sketch_uv,
        .ft_curve = rt_sketch_curve,
        .ft_free = rt_sketch_free,
        .ft_plot = rt_sketch_plot,
        .ft_brep = rt_sketch_brep,
        .ft_import5 = rt_sketch_import5,
        .ft_export5 = rt_sketch_export5,
        .ft_import4 = rt_sketch_import4,
        .ft_export4 = rt_sketch_export4,
        .ft_ifree = rt_sketch_ifree,
        .ft_describe = rt_sketch_describe,
        .ft_xform = rt_generic_xform,
        .ft_internal_size = sizeof(struct rt_sketch_internal),
        .ft_internal_magic = RT_SKETCH_INTERNAL_MAGIC,
        .ft_get = rt_sketch_get,
        .ft_adjust = rt_sketch_adjust,
        .ft_form = rt_sketch_form,
        .ft_params = rt_sketch_params,
        .ft_surf_area = rt_sketch_surf_area,
        .ft_centroid = rt_sketch_centroid,
    },
    /* 27 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_EXTRUDE",
        .ft_label = "extrude",
        .ft_use_rpp = 1,
        .ft_prep = rt_extrude_prep,
        .ft_shot = rt_extrude_shot,
        .ft_print = rt_extrude_print,
        .ft_norm = rt_extrude_norm,
        .ft_uv = rt_extrude_uv,
        .ft_curve = rt_extrude_curve,
        .ft_free = rt_extrude_free,
        .ft_plot = rt_extrude_plot,
        .ft_tessellate = rt_extrude_tess,
        .ft_brep = rt_extrude_brep,
        .ft_import5 = rt_extrude_import5,
        .ft_export5 = rt_extrude_export5,
        .ft_import4 = rt_extrude_import4,
        .ft_export4 = rt_extrude_export4,
        .ft_ifree = rt_extrude_ifree,
        .ft_describe = rt_extrude_describe,
        .ft_xform = rt_extrude_xform,
        .ft_internal_size = sizeof(struct rt_extrude_internal),
        .ft_internal_magic = RT_EXTRUDE_INTERNAL_MAGIC,
        .ft_get = rt_extrude_get,
        .ft_adjust = rt_extrude_tcladjust,
        .ft_form = rt_extrude_form,
        .ft_params = rt_extrude_params,
        .ft_bbox = rt_extrude_bbox,
        .ft_volume = rt_extrude_volume,
        .ft_centroid = rt_extrude_centroid,
    },
    /* 28 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_SUBMODEL",
        .ft_label = "submodel",
        .ft_use_rpp = 1,
        .ft_prep = rt_submodel_prep,
        .ft_shot = rt_submodel_shot,
        .ft_print = rt_submodel_print,
        .ft_norm = rt_submodel_norm,
        .ft_uv = rt_submodel_uv,
        .ft_curve = rt_submodel_curve,
        .ft_free = rt_submodel_free,
        .ft_plot = rt_submodel_plot,
        .ft_tessellate = rt_submodel_tess,
        .ft_import5 = rt_submodel_import5,
        .ft_export5 = rt_submodel_export5,
        .ft_import4 = rt_submodel_import4,
        .ft_export4 = rt_submodel_export4,
        .ft_ifree = rt_submodel_ifree,
        .ft_describe = rt_submodel_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_submodel_parsetab,
        .ft_internal_size = sizeof(struct rt_submodel_internal),
        .ft_internal_magic = RT_SUBMODEL_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_submodel_params,
    },
    /* 29 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_CLINE",
        .ft_label = "cline",
        .ft_use_rpp = 0,
        .ft_prep = rt_cline_prep,
        .ft_shot = rt_cline_shot,
        .ft_print = rt_cline_print,
        .ft_norm = rt_cline_norm,
        .ft_uv = rt_cline_uv,
        .ft_curve = rt_cline_curve,
        .ft_free = rt_cline_free,
        .ft_plot = rt_cline_plot,
        .ft_tessellate = rt_tess_cline,
        .ft_brep = rt_cline_brep,
        .ft_import5 = rt_cline_import5,
        .ft_export5 = rt_cline_export5,
        .ft_import4 = rt_cline_import4,
        .ft_export4 = rt_cline_export4,
        .ft_ifree = rt_cline_ifree,
        .ft_describe = rt_cline_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_cline_parsetab,
        .ft_internal_size = sizeof(struct rt_cline_internal),
        .ft_internal_magic = RT_CLINE_INTERNAL_MAGIC,
        .ft_get = rt_cline_get,
        .ft_adjust = rt_cline_adjust,
        .ft_form = rt_cline_form,
        .ft_params = rt_cline_params,
        .ft_bbox = rt_cline_bbox,
    },
    /* 30 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_BOT",
        .ft_label = "bot",
        .ft_use_rpp = 0,
        .ft_prep = rt_bot_prep,
        .ft_shot = rt_bot_shot,
        .ft_print = rt_bot_print,
        .ft_norm = rt_bot_norm,
        .ft_piece_shot = rt_bot_piece_shot,
        .ft_piece_hitsegs = rt_bot_piece_hitsegs,
        .ft_uv = rt_bot_uv,
        .ft_curve = rt_bot_curve,
        .ft_free = rt_bot_free,
        .ft_plot = rt_bot_plot,
        .ft_adaptive_plot = rt_bot_adaptive_plot,
        .ft_tessellate = rt_bot_tess,
        .ft_brep = rt_bot_brep,
        .ft_import5 = rt_bot_import5,
        .ft_export5 = rt_bot_export5,
        .ft_import4 = rt_bot_import4,
        .ft_export4 = rt_bot_export4,
        .ft_ifree = rt_bot_ifree,
        .ft_describe = rt_bot_describe,
        .ft_xform = rt_bot_xform,
        .ft_internal_size = sizeof(struct rt_bot_internal),
        .ft_internal_magic = RT_BOT_INTERNAL_MAGIC,
        .ft_get = rt_bot_get,
        .ft_adjust = rt_bot_adjust,
        .ft_form = rt_bot_form,
        .ft_params = rt_bot_params,
        .ft_bbox = rt_bot_bbox,
        .ft_volume = rt_bot_volume,
        .ft_surf_area = rt_bot_surf_area,
        .ft_centroid = rt_bot_centroid,
        .ft_oriented_bbox = rt_bot_oriented_bbox,
    },
    /* 31 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_COMBINATION",
        .ft_label = "comb",
        .ft_use_rpp = 0,
        .ft_import5 = rt_comb_import5,
        .ft_export5 = rt_comb_export5,
        .ft_import4 = rt_comb_import4,
        .ft_export4 = rt_comb_export4,
        .ft_ifree = rt_comb_ifree,
        .ft_describe = rt_comb_describe,
        .ft_xform = rt_generic_xform,
        .ft_get = rt_comb_get,
        .ft_adjust = rt_comb_adjust,
        .ft_form = rt_comb_form,
        .ft_make = rt_comb_make,
    },
    /* 32 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_UNUSED1",
        .ft_label = "unused1",
        .ft_use_rpp = 0,
    },
    /* 33 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_BINUNIF",
        .ft_label = "binunif",
        .ft_use_rpp = 0,
        .ft_export5 = rt_binunif_export5,
        .ft_ifree = rt_binunif_ifree,
        .ft_describe = rt_binunif_describe,
        .ft_xform = rt_generic_xform,
        .ft_get = rt_binunif_get,
        .ft_adjust = rt_binunif_adjust,
        .ft_make = rt_binunif_make,
    },
    /* 34 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_UNUSED2",
        .ft_label = "unused2",
        .ft_use_rpp = 0,
    },
    /* 35 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_SUPERELL",
        .ft_label = "superell",
        .ft_use_rpp = 1,
        .ft_prep = rt_superell_prep,
        .ft_shot = rt_superell_shot,
        .ft_print = rt_superell_print,
        .ft_norm = rt_superell_norm,
        .ft_uv = rt_superell_uv,
        .ft_curve = rt_superell_curve,
        .ft_free = rt_superell_free,
        .ft_plot = rt_superell_plot,
        .ft_tessellate = rt_superell_tess,
        .ft_brep = rt_superell_brep,
        .ft_import5 = rt_superell_import5,
        .ft_export5 = rt_superell_export5,
        .ft_import4 = rt_superell_import4,
        .ft_export4 = rt_superell_export4,
        .ft_ifree = rt_superell_ifree,
        .ft_describe = rt_superell_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_superell_parsetab,
        .ft_internal_size = sizeof(struct rt_superell_internal),
        .ft_internal_magic = RT_SUPERELL_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_superell_params,
        .ft_bbox = rt_superell_bbox,
        .ft_volume = rt_superell_volume,
        .ft_surf_area = rt_superell_surf_area,
    },
    /* 36 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_METABALL",
        .ft_label = "metaball",
        .ft_use_rpp = 1,
        .ft_prep = rt_metaball_prep,
        .ft_shot = rt_metaball_shot,
        .ft_print = rt_metaball_print,
        .ft_norm = rt_metaball_norm,
        .ft_uv = rt_metaball_uv,
        .ft_curve = rt_metaball_curve,
        .ft_free = rt_metaball_free,
        .ft_plot = rt_metaball_plot,
        .ft_tessellate = rt_metaball_tess,
        .ft_import5 = rt_metaball_import5,
        .ft_export5 = rt_metaball_export5,
        .ft_ifree = rt_metaball_ifree,
        .ft_describe = rt_metaball_describe,
        .ft_xform = rt_generic_xform,
        .ft_internal_size = sizeof(struct rt_metaball_internal),
        .ft_internal_magic = RT_METABALL_INTERNAL_MAGIC,
        .ft_get = rt_metaball_get,
        .ft_adjust = rt_metaball_adjust,
        .ft_form = rt_metaball_form,
        .ft_params = rt_metaball_params,
        .ft_bbox = rt_metaball_bbox,
    },
    /* 37 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_BREP",
        .ft_label = "brep",
        .ft_use_rpp = 1,
        .ft_prep = rt_brep_prep,
        .ft_shot = rt_brep_shot,
        .ft_print = rt_brep_print,
        .ft_norm = rt_brep_norm,
        .ft_uv = rt_brep_uv,
        .ft_curve = rt_brep_curve,
        .ft_free = rt_brep_free,
        .ft_plot = rt_brep_plot,
        .ft_adaptive_plot = rt_brep_adaptive_plot,
        .ft_tessellate = rt_brep_tess,
        .ft_import5 = rt_brep_import5,
        .ft_export5 = rt_brep_export5,
        .ft_ifree = rt_brep_ifree,
        .ft_describe = rt_brep_describe,
        .ft_xform = rt_generic_xform,
        .ft_internal_size = sizeof(struct rt_brep_internal),
        .ft_internal_magic = RT_BREP_INTERNAL_MAGIC,
        .ft_get = rt_brep_get,
        .ft_adjust = rt_brep_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_brep_params,
        .ft_bbox = rt_brep_bbox,
        .ft_find_selections = rt_brep_find_selections,
        .ft_process_selection = rt_brep_process_selection,
        .ft_prep_serialize = rt_brep_prep_serialize,
    },
    /* 38 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_HYP",
        .ft_label = "hyp",
        .ft_use_rpp = 1,
        .ft_prep = rt_hyp_prep,
        .ft_shot = rt_hyp_shot,
        .ft_print = rt_hyp_print,
        .ft_norm = rt_hyp_norm,
        .ft_uv = rt_hyp_uv,
        .ft_curve = rt_hyp_curve,
        .ft_free = rt_hyp_free,
        .ft_plot = rt_hyp_plot,
        .ft_tessellate = rt_hyp_tess,
        .ft_brep = rt_hyp_brep,
        .ft_import5 = rt_hyp_import5,
        .ft_export5 = rt_hyp_export5,
        .ft_ifree = rt_hyp_ifree,
        .ft_describe = rt_hyp_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_hyp_parsetab,
        .ft_internal_size = sizeof(struct rt_hyp_internal),
        .ft_internal_magic = RT_HYP_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_hyp_params,
        .ft_bbox = rt_hyp_bbox,
        .ft_volume = rt_hyp_volume,
        .ft_centroid = rt_hyp_centroid,
    },
    /* 39 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_CONSTRAINT",
        .ft_label = "constrnt",
        .ft_use_rpp = 0,
        .ft_export5 = rt_constraint_export,
        .ft_ifree = rt_constraint_ifree,
    },
    /* 40 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_REVOLVE",
        .ft_label = "revolve",
        .ft_use_rpp = 1,
        .ft_prep = rt_revolve_prep,
        .ft_shot = rt_revolve_shot,
        .ft_print = rt_revolve_print,
        .ft_norm = rt_revolve_norm,
        .ft_uv = rt_revolve_uv,
        .ft_curve = rt_revolve_curve,
        .ft_free = rt_revolve_free,
        .ft_plot = rt_revolve_plot,
        .ft_tessellate = rt_revolve_tess,
        .ft_brep = rt_revolve_brep,
        .ft_import5 = rt_revolve_import5,
        .ft_export5 = rt_revolve_export5,
        .ft_ifree = rt_revolve_ifree,
        .ft_describe = rt_revolve_describe,
        .ft_xform = rt_revolve_xform,
        .ft_parsetab = rt_revolve_parsetab,
        .ft_internal_size = sizeof(struct rt_revolve_internal),
        .ft_internal_magic = RT_REVOLVE_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_make = rt_revolve_make,
        .ft_bbox = rt_revolve_bbox,
    },
    /* 41 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_PNTS",
        .ft_label = "pnts",
        .ft_use_rpp = 0,
        .ft_prep = rt_pnts_prep,
        .ft_print = rt_pnts_print,
        .ft_plot = rt_pnts_plot,
        .ft_brep = rt_pnts_brep,
        .ft_import5 = rt_pnts_import5,
        .ft_export5 = rt_pnts_export5,
        .ft_ifree = rt_pnts_ifree,
        .ft_describe = rt_pnts_describe,
        .ft_xform = rt_generic_xform,
        .ft_internal_size = sizeof(struct rt_pnts_internal),
        .ft_internal_magic = RT_PNTS_INTERNAL_MAGIC,
        .ft_bbox = rt_pnts_bbox,
    },
    /* 42 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_ANNOT",
        .ft_label = "annot",
        .ft_use_rpp = 0,
        .ft_prep = rt_annot_prep,
        .ft_shot = rt_annot_shot,
        .ft_print = rt_annot_print,
        .ft_norm = rt_annot_norm,
        .ft_uv = rt_annot_uv,
        .ft_curve = rt_annot_curve,
        .ft_free = rt_annot_free,
        .ft_plot = rt_annot_plot,
        .ft_import5 = rt_annot_import5,
        .ft_export5 = rt_annot_export5,
        .ft_ifree = rt_annot_ifree,
        .ft_describe = rt_annot_describe,
        .ft_xform = rt_generic_xform,
        .ft_internal_size = sizeof(struct rt_annot_internal),
        .ft_internal_magic = RT_ANNOT_INTERNAL_MAGIC,
        .ft_get = rt_annot_get,
        .ft_adjust = rt_annot_adjust,
        .ft_form = rt_annot_form,
        .ft_params = rt_annot_params,
    },
    /* 43 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_HRT",
        .ft_label = "hrt",
        .ft_use_rpp = 1,
        .ft_prep = rt_hrt_prep,
        .ft_shot = rt_hrt_shot,
        .ft_print = rt_hrt_print,
        .ft_norm = rt_hrt_norm,
        .ft_free = rt_hrt_free,
        .ft_plot = rt_hrt_plot,
        .ft_vshot = rt_hrt_vshot,
        .ft_import5 = rt_hrt_import5,
        .ft_export5 = rt_hrt_export5,
        .ft_ifree = rt_hrt_ifree,
        .ft_describe = rt_hrt_describe,
        .ft_xform = rt_generic_xform,
        .ft_parsetab = rt_hrt_parsetab,
        .ft_internal_size = sizeof(struct rt_hrt_internal),
        .ft_internal_magic = RT_HRT_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
        .ft_params = rt_hrt_params,
        .ft_bbox = rt_hrt_bbox,
        .ft_surf_area = rt_hrt_surf_area,
        .ft_centroid = rt_hrt_centroid,
    },
    /* 44 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_DATUM",
        .ft_label = "datum",
        .ft_use_rpp = 1,
        .ft_prep = rt_datum_prep,
        .ft_shot = rt_datum_shot,
        .ft_print = rt_datum_print,
        .ft_norm = rt_datum_norm,
        .ft_uv = rt_datum_uv,
        .ft_curve = rt_datum_curve,
        .ft_free = rt_datum_free,
        .ft_plot = rt_datum_plot,
        .ft_tessellate = rt_datum_tess,
        .ft_import5 = rt_datum_import5,
        .ft_export5 = rt_datum_export5,
        .ft_ifree = rt_datum_ifree,
        .ft_describe = rt_datum_describe,
        .ft_xform = rt_generic_xform,
        .ft_internal_size = sizeof(struct rt_datum_internal),
        .ft_internal_magic = RT_DATUM_INTERNAL_MAGIC,
        .ft_get = rt_generic_get,
        .ft_adjust = rt_generic_adjust,
        .ft_form = rt_generic_form,
    },
    /* 45 */
    {
        .ft_magic = RT_FUNCTAB_MAGIC,
        .ft_name = "ID_SCRIPT",
        .ft_label = "script",
        .ft_use_rpp = 1,
        .ft_prep = rt_script_prep,
        .ft_shot = rt_script_shot,
        .ft_print = rt_script_print,
        .ft_norm = rt_script_norm,
        .ft_uv = rt_script_uv,
        .ft_curve = rt_script_curve,
        .ft_free = rt_script_free,
        .ft_plot = rt_script_plot,
        .ft_import5 = rt_script_import5,
        .ft_export5 = rt_script_export5,
        .ft_import4 = rt_script_import4,
        .ft_export4 = rt_script_export4,
        .ft_ifree = rt_script_ifree,
        .ft_describe = rt_script_describe,
        .ft_xform = rt_generic_xform,
        .ft_internal_size = sizeof(struct rt_script_internal),
        .ft_internal_magic = RT_SCRIPT_INTERNAL_MAGIC,
        .ft_get = rt_script_get,
        .ft_adjust = rt_script_adjust,
        .ft_form = rt_script_form,
        .ft_params = rt_script_params,
    },
    /* ID_MAXIMUM */
    {
        .ft_magic = 0,
        .ft_name = ">ID_MAXIMUM",
        .ft_label = ">id_max",
        .ft_use_rpp = 0,
    },
};

/* KEEP IN ORDER (type tables): indexed by solid code, see OBJ above.
 * Type id of each solid code of an 'S' record; 0 where none. */
static const signed char solid_code_type[40] = {
    0,       0,       0,           0, 0,       0, 0,      0,      0,      0,
    0,       0,       0,           0, 0,       0, ID_TOR, 0,      ID_TGC, ID_ELL,
    ID_ARB8, 0,       0,           0, ID_HALF, 0, ID_RPC, ID_RHC, ID_EPA, ID_EHY,
    ID_ETO,  ID_GRIP, ID_SUPERELL, 0, 0,       0, 0,      0,      0,      0,
};

/* Keyword of an 's' record: the NUL-terminated text at byte 18, cut at
 * the end of the buffer. */
static int id_string_solid(const struct ku_external *ep)
{
    // Keywords that select a type for an 's' record. They are matched whole and by exact case, in
    // list order, so each keyword needs just one row. They spell the same text as the ft_label of
    // the matching OBJ rows, but nothing ties the two together: changing a label there leaves the
    // keyword accepted here as it was. A type stored as an 's' record also needs its row here,
    // besides the tables named above OBJ, or its records end as unknown.
    static const struct {
        // Points at a string literal, which lives as long as the program, so the static table owns
        // nothing and needs no release.
        const char *kw;
        // An index into OBJ. All five types listed here fill the version 4 import and export slots
        // of their rows, which is what a record found through this function needs next.
        int id;
    } kws[] = {
        { "ebm", ID_EBM }, { "vol", ID_VOL },           { "hf", ID_HF },
        { "dsp", ID_DSP }, { "submodel", ID_SUBMODEL },
    };
    // Both buffers hold one byte more than the text copied into them, for the terminator. kw takes
    // up to 63 characters, far more than the longest keyword, "submodel" with 8, so cutting a
    // longer text can't turn it into a match. name takes the 16 bytes at offsets 2 to 17 of the
    // record, which end just where the keyword starts.
    char kw[64], name[17];
    // i is the read offset in the record and n the write offset in the copy. They run apart
    // because the copies start at offsets 18 and 2, not at 0. n serves both copies in turn and has
    // to be set back to 0 between them; i also counts the rows of the keyword search.
    size_t i, n = 0;

    // Three things end the copy: the end of the record, a full kw, or a NUL. The length test
    // stands before the read of ext_buf[i], so a keyword that runs to the last byte without a NUL
    // is still read within bounds. For a 22-byte record with "ebm" and a NUL at offsets 18 to 21,
    // i goes 18, 19, 20, then stops at 21 with n = 3. A record of 18 bytes or fewer never enters
    // the loop and leaves n at 0.
    for (i = 18; i < ep->ext_nbytes && n < sizeof(kw) - 1 && ep->ext_buf[i]; i++)
        kw[n++] = (char)ep->ext_buf[i];
    // n is at most 63 here, so the terminator fits even when the text filled the buffer. With
    // nothing copied it makes kw the empty string, which equals no keyword and so takes the
    // unknown path below instead of comparing uninitialised bytes.
    kw[n] = '\0';
    // The row count comes from the array's own size, so a row added to the table is searched
    // without any change here. strcmp needs the whole text to agree: "ebm" gives ID_EBM, while
    // "eb", "EBM" or "ebm " with a trailing blank match nothing. Any parameters of the solid must
    // therefore lie behind the keyword's NUL, not directly after its letters.
    for (i = 0; i < sizeof(kws) / sizeof(kws[0]); i++)
        if (strcmp(kw, kws[i].kw) == 0)
            return kws[i].id;
    // Reached only when no keyword matched; the name is fetched just for the message. n must
    // restart at 0, since it still holds the keyword's length. No separate test of n against the
    // buffer is needed: i runs from 2 to 17 at most, which gives at most 16 characters. A name
    // that fills all 16 bytes has no NUL of its own, and the limit of 18 keeps the copy from
    // running on into the keyword. The length test again covers short records.
    for (n = 0, i = 2; i < 18 && i < ep->ext_nbytes && ep->ext_buf[i]; i++)
        name[n++] = (char)ep->ext_buf[i];
    // n is at most 16, the last index of name. This terminator is what makes a full 16-byte name,
    // stored without a NUL, printable with %s. A record of only one or two bytes gives an empty
    // name.
    name[n] = '\0';
    // Both texts are the local, terminated copies, never the record itself, whose fields may lack
    // a NUL. The keyword appears as it was compared, so one longer than 63 characters is shown
    // cut, and a record that ends before byte 19 shows ''.
    ku_log("rt_id_solid(%s):  String solid type '%s' unknown\n", name, kw); /* fixed text */
    // An unknown keyword is no fatal error: the caller gets the id of row 0 of OBJ, which has a
    // valid table magic but leaves its function slots null. A caller must therefore test for
    // ID_NULL before it calls through the row.
    return ID_NULL;
}

// Finds the type from the first byte of the record: most letters name one type directly, 's' needs
// the keyword search above, and 'S' needs a second byte looked up in solid_code_type. Every
// failure gives ID_NULL, and the record is only read, never changed or kept. The body of the
// record isn't checked, so a result says which import to try, not that the import will succeed.
// Some types never come out, among them ID_SPH and ID_REC: their rows share record and storage
// code with ID_ELL and ID_TGC, which are returned instead.
int rt_id_solid(const struct ku_external *ep)
{
    // Used by the 'S' case alone. It is wider than the signed char entries of the map, so the
    // range test and the message there work on a plain int.
    int id;

    // Stands before the first use of ep's fields, because the next test already relies on the
    // buffer pointer and the length being those of a real external record.
    KU_CK_EXTERNAL(ep);
    // The switch reads byte 0 without a further test, so a missing buffer or a zero length has to
    // leave here. One byte is enough to pass: cases that need more bytes test the length
    // themselves, as 'S' does for byte 1 and the keyword search does for each byte it reads.
    if (!ep->ext_buf || ep->ext_nbytes < 1) {
        // No name can be given in this message, unlike the one for an unknown keyword: there are
        // no bytes to take it from.
        ku_log("rt_id_solid:  empty record\n");
        // An empty record is treated like an unknown one, so the caller needs only the one test
        // for ID_NULL to catch both.
        return ID_NULL;
    }
    // The letter's case matters, as five letters are used both ways: 'A' and 'a' are ID_ARS and
    // ID_ANNOT, 'N' and 'n' are ID_NMG and ID_ARBN, 'P' and 'p' are ID_POLY and ID_PARTICLE, 'T'
    // and 't' are ID_SCRIPT and ID_BOT, while 'S' and 's' choose between the code map and the
    // keyword search. Folding the case of this byte would send records to the wrong import. Each
    // case returns, so none falls through into the next.
    switch (ep->ext_buf[0]) {
    // Like the other direct letters, this one decides from a single byte. A record of just "A" is
    // reported as ID_ARS, and whether the rest of it is long enough is left to whoever reads the
    // record.
    case 'A': return ID_ARS;
    // The row for this id sets no ft_internal_size, so it is 0 there, and its ft_internal_magic is
    // that of an NMG model instead of an rt_..._internal record. Code that goes on from this id
    // can't size its internal form from the table as it can for most solids.
    case 'N': return ID_NMG;
    // The row for this id has version 4 import and export slots but no version 5 ones, so of the
    // two record forms in the table this is the only one it can be read from.
    case 'P': return ID_POLY;
    case 'T': return ID_SCRIPT;
    // The row for this id fills import5 and export5 but not the version 4 slots. An id other than
    // ID_NULL therefore doesn't promise a usable ft_import4, and a caller should test that slot
    // before calling it.
    case 'a': return ID_ANNOT;
    // Stays ID_BSPLINE although that row borrows its shot, normal and free functions from the
    // B-rep row: import must go through rt_nurb_import4, and the conversion belongs to
    // rt_nurb_prep. ID_BREP itself is never returned here.
    case 'b': return ID_BSPLINE;
    case 'c': return ID_CLINE;
    case 'd': return ID_SKETCH;
    case 'e': return ID_EXTRUDE;
    case 'n': return ID_ARBN;
    // The id is spelled ID_PARTICLE but the row's label is "part", so text built from the one
    // won't match the other.
    case 'p': return ID_PARTICLE;
    // One letter stands for several types here, told apart by the text at byte 18. The helper has
    // its own message and its own ID_NULL result, so its answer is passed on unchanged.
    case 's': return id_string_solid(ep);
    case 't': return ID_BOT;
    case 'w': return ID_PIPE;
    // Byte 1 holds the solid code. The length is tested before that byte is read, so a record of
    // just "S" gives ID_NULL. The second test compares the code with sizeof the map, which equals
    // its number of entries only because an entry is one byte wide: with 40 entries, codes 0 to 39
    // go on and 40 gives ID_NULL. If the element type were made wider, the limit would grow past
    // the end of the array. Neither refusal writes a message, unlike an unknown letter or keyword.
    case 'S':
        /* a solid code outside the map has no type */
        if (ep->ext_nbytes < 2 || ep->ext_buf[1] >= sizeof(solid_code_type))
            return ID_NULL;
        // For example, code 16 gives ID_TOR, 19 gives ID_ELL and 32 gives ID_SUPERELL. The
        // position in the map is the code stored in existing records, so entries can't be moved or
        // closed up; a new code goes into its own position. An entry is a signed char, which holds
        // type ids up to 127.
        id = solid_code_type[ep->ext_buf[1]];
        // The value comes from the constant map and not from the record, so this can trip only
        // when the map and the list of type ids disagree, never because of bad input. The test is
        // "greater than" because OBJ has ID_MAXIMUM + 1 rows: an id equal to ID_MAXIMUM still
        // indexes an existing row, the closing one.
        if (id > ID_MAXIMUM) {
            // Worded as an internal error because the fault would lie in the tables, and it prints
            // the id instead of the solid code since the id is the value out of range.
            ku_log("rt_id_solid: internal error, id=%d?\n", id); /* fixed text */
            // Gives up the id instead of handing it on, since a caller that used it as an index
            // would read past the last row of OBJ.
            return ID_NULL;
        }
        // May still be ID_NULL: a code inside the map without a type, such as 0 or 17, has a 0
        // entry and comes back from here without any message. A caller that wants to report such a
        // record has to do so itself.
        return id;
    // Takes every first byte without a case, a zero byte included. Combinations end here as well:
    // their row has version 4 import and export slots, but no case or map entry gives
    // ID_COMBINATION, so a caller must recognise those records before it asks for a solid's type.
    default:
        // The byte is printed in hexadecimal because it need not be a printable character: a
        // record starting with 'Z' is logged as x5a, and one starting with a zero byte as x0.
        ku_log("rt_id_solid:  u_id=x%x unknown\n", ep->ext_buf[0]); /* fixed text */
        // The same result as for an empty record or an unknown keyword. The three cases can be
        // told apart only by their log lines, not by the returned value.
        return ID_NULL;
    }
}
