/*
 * virer/primitives/script.h: rt_script_internal, the record of a script
 * object (one type text and no geometry), and every slot of its row
 * (primitives/script/script.cpp).
 *
 * Invariant: script_type is an initialised text; a script has no
 * geometry, so it never yields segments and draws nothing.
 */
#ifndef VIRER_PRIMITIVES_SCRIPT_H
#define VIRER_PRIMITIVES_SCRIPT_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "ku/vls.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct db_i;
struct hit;
struct hit_curvature;
struct hit_uv;
struct kg_tess_tol;
struct ku_external;
struct ku_list;
struct kn_tol;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
struct rt_functab;
struct rt_i;
struct seg;
struct soltab;
struct view_info;
struct xray;

struct rt_script_internal {
    uint32_t magic;            /* RT_SCRIPT_INTERNAL_MAGIC */
    struct ku_vls script_type; /* the script type text */
};

#define RT_CK_SCRIPT(_p) KU_CK_MAGIC(_p, RT_SCRIPT_INTERNAL_MAGIC, "rt_script_internal")

/* Bytes of the stored body besides the text: the magic and the zero. */
#define RT_SCRIPT_BODY_EXTRA 5

/* Results of the slots besides 0. */
#define RT_SCRIPT_BAD  (-1) /* unreadable body, another type, version 4 */
#define RT_SCRIPT_ATTR 1    /* get: the object has no attributes */

/* The body: big-endian 0x73637269, the text, one zero byte.  Import reads
 * the text after the magic (not compared) up to its zero byte; -1 with a
 * message for a body under 4 bytes or without a zero byte, ip untouched. */
int rt_script_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp);
/* -1 for a record of another type, ep untouched. */
int rt_script_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp);
/* No version 4 form: -1. */
int rt_script_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp);
int rt_script_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp);
void rt_script_ifree(struct rt_db_internal *ip);
/* "Script \n\tScript type: <text>\n\n".  0. */
int rt_script_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                       double mm2local);
/* No attribute: str becomes "script", 0.  Any attribute: an error line
 * appended, 1. */
int rt_script_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr);
/* Every argument accepted and ignored: 0. */
int rt_script_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv);
/* " script type" appended: 0. */
int rt_script_form(struct ku_vls *str, const struct rt_functab *ftp);
int rt_script_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* -1 without a solid; else st_specific NULL and the engine's empty box
 * kept, so no ray reaches the shot: 0. */
int rt_script_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* 0: no segments. */
int rt_script_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                   struct seg *seghead);
void rt_script_print(const struct soltab *stp);
/* The hit point from the ray and hit_dist; the normal is left alone. */
void rt_script_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Both curvatures 0, the direction a unit vector across the normal. */
void rt_script_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_script_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_script_free(struct soltab *stp);
/* Draws nothing; logs a line when the type text is empty.  0. */
int rt_script_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                   const struct kn_tol *tol, const struct view_info *info);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_SCRIPT_H */
