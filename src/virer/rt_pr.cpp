/*
 * rt_pr.cpp: trace renderings of regions, prepared solids, tolerances and
 * boolean trees (one node per line), and the vector-list copy that takes
 * its chunks from the engine's free list.
 *
 * Invariant: nothing here changes a record; radii and temperatures are
 * snapped to whole numbers when within 2^-23 of one, so that computed
 * values such as 89.99999999 print as 90.
 */
#include "virer/rt_pr.h"

#include <stdio.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/ptbl.h"
#include "ku/vls.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/primitives/common/prim.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"
#include "virer/tree.h"
#include "virer/tree_state.h"

/* Type ids a prepared solid may carry: the rows of OBJ but the terminator. */
#define RT_PR_FIRST_ID 1
#define RT_PR_LAST_ID  46

static const char *rt_pr_solid_name(const struct soltab *stp)
{
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "?";
}

/* The row's name without its "ID_" prefix. */
static const char *rt_pr_type_name(const struct soltab *stp)
{
    if (!stp->st_functab)
        return "?";
    const char *n = stp->st_functab->ft_name;
    return (n[0] && n[1] && n[2]) ? n + 3 : n;
}

void rt_pr_region(const struct region *rp)
{
    RT_CK_REGION(rp);
    ku_log("REGION %s (bit %d)\n", rp->reg_name, rp->reg_bit);       /* fixed text */
    ku_log("instnum=%ld, id=%d, air=%d, velt_material=%d, los=%d\n", /* fixed text */
           (long)rp->reg_instance, rp->reg_region_id, rp->reg_aircode, rp->reg_material_code,
           rp->reg_line_of_sight);
    if (rp->reg_is_fastgen)
        ku_log("reg_is_fastgen = %s mode\n", rp->reg_is_fastgen == 1 ? "plate" : "volume");
    if (rp->reg_material.ma_color_set)
        ku_log("Color %d %d %d\n", (int)(rp->reg_material.ma_color[0] * 255.0),
               (int)(rp->reg_material.ma_color[1] * 255.0),
               (int)(rp->reg_material.ma_color[2] * 255.0));
    if (rp->reg_material.ma_temperature > 0)
        ku_log("Temperature %g degrees K\n", rt_prim_snap(rp->reg_material.ma_temperature));
    if (rp->reg_material.ma_shader && rp->reg_material.ma_shader[0])
        ku_log("Shader '%s'\n", rp->reg_material.ma_shader);

    struct ku_vls v = KU_VLS_INIT_ZERO;
    rt_pr_tree_vls(&v, rp->reg_treetop);
    ku_log("%s %ld %s\n", rp->reg_name, (long)rp->reg_instance, ku_vls_addr(&v));
    ku_vls_free(&v);
}

static void rt_pr_stderr_point(const char *label, const fastf_t *p)
{
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, p[0], p[1], p[2]);
}

void rt_pr_soltab(const struct soltab *stp)
{
    RT_CK_SOLTAB(stp);
    if (stp->st_id < RT_PR_FIRST_ID || stp->st_id > RT_PR_LAST_ID) {
        ku_log("stp=%p, id=%d.\n", (const void *)stp, stp->st_id);
        ku_bomb("rt_pr_soltab:  bad id");
    }
    ku_log("------------ %s (bit %ld) %s ------------\n", rt_pr_solid_name(stp), /* fixed text */
           (long)stp->st_bit, rt_pr_type_name(stp));
    rt_pr_stderr_point("Bound Sph CENTER", stp->st_center);
    ku_log("Approx Sph Radius = %g\n", rt_prim_snap(stp->st_aradius));
    ku_log("Bounding Sph Radius = %g\n", rt_prim_snap(stp->st_bradius));
    rt_pr_stderr_point("Bound RPP min", stp->st_min);
    rt_pr_stderr_point("Bound RPP max", stp->st_max);
    ku_pr_ptbl("st_regions", &stp->st_regions, 1);
    if (stp->st_functab && stp->st_functab->ft_print)
        stp->st_functab->ft_print(stp);
}

void rt_pr_tol(const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    ku_log("%p TOL %e (sq=%e) perp=%e, para=%e\n", (const void *)tol, tol->dist, tol->dist_sq,
           tol->perp, tol->para);
}

/* The text of one node after its address and indent; binary and unary
 * operators return their operand count so the caller descends. */
static int rt_pr_tree_node(struct ku_vls *v, const union tree *tp)
{
    switch (tp->tr_op) {
    case OP_SOLID:
        RT_CK_SOLTAB(tp->tr_a.tu_stp);
        ku_vls_printf(v, "SOLID %s (bit %ld)\n", rt_pr_solid_name(tp->tr_a.tu_stp),
                      (long)tp->tr_a.tu_stp->st_bit);
        return 0;
    case OP_UNION: ku_vls_strcat(v, "UNION\n"); return 2;
    case OP_INTERSECT: ku_vls_strcat(v, "INTERSECT\n"); return 2;
    case OP_SUBTRACT: ku_vls_strcat(v, "MINUS\n"); return 2;
    case OP_XOR: ku_vls_strcat(v, "XOR\n"); return 2;
    case OP_REGION: ku_vls_printf(v, "REGION ctsp=%p\n", (const void *)tp->tr_c.tc_ctsp); return 0;
    case OP_NOP: ku_vls_strcat(v, "NOP\n"); return 0;
    case OP_NOT: ku_vls_strcat(v, "NOT\n"); return 1;
    case OP_DB_LEAF:
        ku_vls_printf(v, "DB_LEAF %s%s\n", tp->tr_l.tl_name ? tp->tr_l.tl_name : "",
                      tp->tr_l.tl_mat ? " (matrix)" : "");
        return 0;
    default: ku_vls_printf(v, "Unknown op=x%x\n", (unsigned)tp->tr_op); return 0;
    }
}

void rt_pr_tree(const union tree *tp, int lvl)
{
    RT_CK_TREE(tp);
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ku_vls_printf(&v, "%p ", (const void *)tp);
    for (int i = 0; i < lvl; i++)
        ku_vls_strcat(&v, "  ");
    int operands = rt_pr_tree_node(&v, tp);
    ku_log("%s", ku_vls_addr(&v));
    ku_vls_free(&v);

    if (tp->tr_op == OP_REGION)
        db_pr_combined_tree_state(tp->tr_c.tc_ctsp);
    if (operands >= 1)
        rt_pr_tree(tp->tr_b.tb_left, lvl + 1);
    if (operands == 2)
        rt_pr_tree(tp->tr_b.tb_right, lvl + 1);
}

void rt_vlist_copy(struct ku_list *dest, const struct ku_list *src)
{
    kn_vlist_copy(rt_vlfree(), dest, src);
}
