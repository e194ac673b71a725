/*
 * rt_bbox.cpp: bounds in the engine: the box of a loaded boolean tree,
 * the slab test of a ray against a box, and the box of one named region.
 *
 * Invariant: an empty box is (+inf, +inf, +inf) .. (-inf, -inf, -inf);
 * unions grow boxes, intersections shrink them, and nothing here changes
 * a tree, a ray on a miss, or the instance.
 */
#include <math.h>
#include <string.h>

#include "ku/file.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "rt_slab.h"

static int rt_bbox_solid(const struct soltab *stp, fastf_t *tree_min, fastf_t *tree_max)
{
    RT_CK_SOLTAB(stp);
    if (stp->st_aradius <= 0) {
        ku_log("rt_bound_tree: encountered dead solid '%s'\n",
               stp->st_dp ? stp->st_dp->d_namep : "(unnamed)");
        return -1;
    }
    if (isinf(stp->st_aradius)) {
        KN_VSETALL(tree_min, -INFINITY);
        KN_VSETALL(tree_max, INFINITY);
        return 0;
    }
    KN_VMOVE(tree_min, stp->st_min);
    KN_VMOVE(tree_max, stp->st_max);
    return 0;
}

int rt_bound_tree(const union tree *tp, fastf_t *tree_min, fastf_t *tree_max)
{
    RT_CK_TREE(tp);
    point_t r_min, r_max;
    switch (tp->tr_op) {
    case OP_SOLID: return rt_bbox_solid(tp->tr_a.tu_stp, tree_min, tree_max);
    case OP_NOP: return 0;
    case OP_UNION:
    case OP_XOR:
    case OP_INTERSECT:
    case OP_SUBTRACT: {
        point_t l_min, l_max;
        KN_VSETALL(l_min, INFINITY);
        KN_VSETALL(l_max, -INFINITY);
        KN_VSETALL(r_min, INFINITY);
        KN_VSETALL(r_max, -INFINITY);
        if (rt_bound_tree(tp->tr_b.tb_left, l_min, l_max) < 0 ||
            rt_bound_tree(tp->tr_b.tb_right, r_min, r_max) < 0)
            return -1;
        if (tp->tr_op == OP_INTERSECT) {
            KN_VMAX(l_min, r_min);
            KN_VMIN(l_max, r_max);
        } else if (tp->tr_op != OP_SUBTRACT) {
            KN_VMIN(l_min, r_min);
            KN_VMAX(l_max, r_max);
        }
        KN_VMOVE(tree_min, l_min);
        KN_VMOVE(tree_max, l_max);
        return 0;
    }
    default: ku_log("rt_bound_tree(%p): unknown op=x%x\n", (const void *)tp, tp->tr_op); return -1;
    }
}

int rt_in_rpp(struct xray *rp, const fastf_t *invdir, const fastf_t *min, const fastf_t *max)
{
    return rt_slab_test(rp, invdir, min, max);
}

/* The last path component of a region's name. */
static const char *rt_bbox_last_component(const char *name)
{
    const char *slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

int rt_rpp_region(struct rt_i *rtip, const char *reg_name, fastf_t *min_rpp, fastf_t *max_rpp)
{
    RT_CK_RTI(rtip);
    if (!reg_name)
        return 0;
    char *base = ku_path_basename(reg_name, NULL);
    struct region *regp, *found = NULL;
    KU_LIST_FOR(regp, struct region, &rtip->HeadRegion)
    {
        RT_CK_REGION(regp);
        if (!regp->reg_name)
            continue;
        if (strcmp(regp->reg_name, base) == 0 ||
            strcmp(rt_bbox_last_component(regp->reg_name), reg_name) == 0) {
            found = regp;
            break;
        }
    }
    ku_free(base, "reg_base free");
    if (!found)
        return 0;
    return rt_bound_tree(found->reg_treetop, min_rpp, max_rpp) < 0 ? 0 : 1;
}
