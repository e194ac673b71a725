/*
 * rt_pr_ray.cpp: trace renderings of hits, segments, partitions and
 * partition lists, and of a region tree's value over a partition.
 *
 * Invariant: nothing here changes a record; each rendering is built in
 * one text and logged whole, each line starting at the current indent.
 */
#include "virer/rt_pr_ray.h"

#include "ku/log.h"
#include "ku/vls.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/rt_partition.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"

// Each public printer builds its text in a local ku_vls through the static helpers, hands it to
// ku_log in one call and frees it. rt_pr_pt_vls only appends, so rt_pr_pt and rt_pr_partitions
// share it and a whole partition list still goes out as one text. The tree printer recurses over
// the region tree and looks up each leaf solid in the partition's segment list. The log indent is
// state that outlives a call, so every raise here is paired with an equal lowering.
static const char *rt_pr_ray_solid_name(const struct soltab *stp)
{
    return (stp && stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "?";
}

/* The type name without its "ID_" prefix. */
static const char *rt_pr_ray_type(const struct soltab *stp)
{
    if (!stp || !stp->st_functab)
        return "?";
    const char *n = stp->st_functab->ft_name;
    // The three tests stop at the first NUL, so n + 3 never points past the terminator: "ID_SPH"
    // gives "SPH", while a two-letter name comes back whole. The prefix itself is not compared.
    return (n[0] && n[1] && n[2]) ? n + 3 : n;
}

// The prefix lands after the indent; rt_pr_pt_vls passes two of equal width so that its In and Out
// lines align.
static void rt_pr_ray_hit_vls(struct ku_vls *v, const char *prefix, const struct hit *hitp)
{
    RT_CK_HIT(hitp);
    ku_log_indent_vls(v);
    ku_vls_printf(v, "%sHIT dist=%g (surf %d)\n", prefix, hitp->hit_dist, hitp->hit_surfno);
}

// Adds no indent of its own; rt_pr_pt_vls writes one before each call.
static void rt_pr_ray_seg_vls(struct ku_vls *v, const struct seg *segp)
{
    RT_CK_SEG(segp);
    // The ray index is taken from the entry hit alone, and 0 is also what a hit without a ray
    // prints.
    ku_vls_printf(v, "%p: SEG %s (%g, %g) st_bit=%ld xray#=%d\n", (const void *)segp,
                  rt_pr_ray_solid_name(segp->seg_stp), segp->seg_in.hit_dist,
                  segp->seg_out.hit_dist, (long)segp->seg_stp->st_bit,
                  segp->seg_in.hit_rayp ? segp->seg_in.hit_rayp->index : 0);
}

void rt_pr_hit(const char *prefix, const struct hit *hitp)
{
    struct ku_vls v;
    ku_vls_init(&v);
    rt_pr_ray_hit_vls(&v, prefix, hitp);
    ku_log("%s", ku_vls_addr(&v));
    ku_vls_free(&v);
}

void rt_pr_seg(const struct seg *segp)
{
    struct ku_vls v;
    ku_vls_init(&v);
    rt_pr_ray_seg_vls(&v, segp);
    ku_log("%s", ku_vls_addr(&v));
    ku_vls_free(&v);
}

// Appends to the caller's text and neither logs nor frees it.
void rt_pr_pt_vls(struct ku_vls *v, const struct rt_i *rtip, const struct partition *pp)
{
    (void)rtip;
    RT_CK_PT(pp);
    ku_log_indent_vls(v);
    ku_vls_printf(v, "%p: PT ", (const void *)pp);
    // Entry and exit may belong to different solids, since a partition can start on one segment
    // and end on another.
    const struct soltab *ist = pp->pt_inseg->seg_stp, *ost = pp->pt_outseg->seg_stp;
    ku_vls_printf(v, "%s (%s#%ld) ", rt_pr_ray_solid_name(ist), rt_pr_ray_type(ist),
                  (long)ist->st_bit);
    ku_vls_printf(v, "%s (%s#%ld) ", rt_pr_ray_solid_name(ost), rt_pr_ray_type(ost),
                  (long)ost->st_bit);
    ku_vls_printf(v, "(%g, %g)", pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist);
    if (pp->pt_inflip)
        ku_vls_strcat(v, " Iflip");
    if (pp->pt_outflip)
        ku_vls_strcat(v, " Oflip");
    ku_vls_strcat(v, "\n");
    rt_pr_ray_hit_vls(v, "  In", pp->pt_inhit);
    rt_pr_ray_hit_vls(v, " Out", pp->pt_outhit);

    ku_log_indent_vls(v);
    ku_vls_strcat(v, "  Primitives: ");
    // The index must be signed: it runs down to -1, and an empty list starts there. A solid with
    // two segments in the list is named twice.
    for (int64_t i = pp->pt_seglist.end - 1; i >= 0; i--) {
        const struct seg *segp = (const struct seg *)pp->pt_seglist.buffer[i];
        ku_vls_printf(v, "%s, ", rt_pr_ray_solid_name(segp->seg_stp));
    }
    ku_vls_strcat(v, "\n");
    ku_log_indent_vls(v);
    ku_vls_strcat(v, "  Untrimmed Segments spanning this interval:\n");
    // Affects only the indents written from here on, and must be undone by the same amount below
    // or later log output stays shifted.
    ku_log_indent_delta(4);
    for (int64_t i = pp->pt_seglist.end - 1; i >= 0; i--) {
        ku_log_indent_vls(v);
        rt_pr_ray_seg_vls(v, (const struct seg *)pp->pt_seglist.buffer[i]);
    }
    ku_log_indent_delta(-4);
    if (pp->pt_regionp) {
        ku_log_indent_vls(v);
        ku_vls_printf(v, "  Region: %s\n", pp->pt_regionp->reg_name);
    }
}

void rt_pr_pt(const struct rt_i *rtip, const struct partition *pp)
{
    struct ku_vls v;
    ku_vls_init(&v);
    rt_pr_pt_vls(&v, rtip, pp);
    ku_log("%s", ku_vls_addr(&v));
    ku_vls_free(&v);
}

void rt_pr_partitions(const struct rt_i *rtip, const struct partition *phead, const char *title)
{
    struct ku_vls v;
    RT_CK_PT_HD(phead);
    ku_vls_init(&v);
    ku_log_indent_vls(&v);
    ku_vls_printf(&v, "------%s\n", title);
    ku_log_indent_delta(2);
    // The list is circular with phead as a sentinel that is not printed; an empty list gives just
    // the title and closing lines.
    for (const struct partition *pp = phead->pt_forw; pp != phead; pp = pp->pt_forw)
        rt_pr_pt_vls(&v, rtip, pp);
    ku_log_indent_delta(-2);
    ku_log_indent_vls(&v);
    ku_vls_strcat(&v, "------\n");
    ku_log("%s", ku_vls_addr(&v));
    ku_vls_free(&v);
}

// Solids are matched by pointer, not by name.
static int rt_pr_ray_has_solid(const struct partition *pp, const struct soltab *stp)
{
    for (int64_t i = pp->pt_seglist.end - 1; i >= 0; i--)
        if (((const struct seg *)pp->pt_seglist.buffer[i])->seg_stp == stp)
            return 1;
    return 0;
}

// Mode 0 writes 1 or 0 for a leaf's presence in the partition, mode 1 its name, any other mode its
// bit number. Operators are written, not evaluated: a union of A and B where only A has a segment
// gives "(1 u 0)" in mode 0 and "(A u B)" in mode 1.
static void rt_pr_ray_tree_val_vls(struct ku_vls *v, const union tree *tp,
                                   const struct partition *pp, int mode)
{
    if (!tp) {
        ku_vls_strcat(v, "Null???\n");
        return;
    }
    // Only the three cases that break reach the shared infix code at the end, so opc is always set
    // there.
    char opc = 0;
    switch (tp->tr_op) {
    case OP_SOLID:
        if (mode == 0)
            ku_vls_strcat(v, rt_pr_ray_has_solid(pp, tp->tr_a.tu_stp) ? "1" : "0");
        else if (mode == 1)
            ku_vls_strcat(v, rt_pr_ray_solid_name(tp->tr_a.tu_stp));
        else
            ku_vls_printf(v, "%ld", (long)tp->tr_a.tu_stp->st_bit);
        return;
    case OP_UNION: opc = 'u'; break;
    case OP_INTERSECT: opc = '+'; break;
    case OP_SUBTRACT: opc = '-'; break;
    case OP_XOR:
        ku_vls_strcat(v, "(");
        rt_pr_ray_tree_val_vls(v, tp->tr_b.tb_left, pp, mode);
        ku_vls_strcat(v, " XOR ");
        rt_pr_ray_tree_val_vls(v, tp->tr_b.tb_right, pp, mode);
        ku_vls_strcat(v, ")");
        return;
    // Unary: only the left child is followed, as for OP_GUARD.
    case OP_NOT:
        ku_vls_strcat(v, " !");
        rt_pr_ray_tree_val_vls(v, tp->tr_b.tb_left, pp, mode);
        return;
    case OP_GUARD:
        ku_vls_strcat(v, " GUARD ");
        rt_pr_ray_tree_val_vls(v, tp->tr_b.tb_left, pp, mode);
        return;
    // An unknown operator is printed in hex without descending, since nothing tells which union
    // member it uses.
    default: ku_vls_printf(v, "Unknown_op=x%x", (unsigned)tp->tr_op); return;
    }
    ku_vls_strcat(v, "(");
    rt_pr_ray_tree_val_vls(v, tp->tr_b.tb_left, pp, mode);
    ku_vls_printf(v, " %c ", opc);
    rt_pr_ray_tree_val_vls(v, tp->tr_b.tb_right, pp, mode);
    ku_vls_strcat(v, ")");
}

void rt_pr_tree_val(const union tree *tp, const struct partition *partp, int pr_name, int lvl)
{
    static const char *const heads[3] = { "tree val: ", "tree primitives: ",
                                          "tree primitive bits: " };
    struct ku_vls v;
    ku_vls_init(&v);
    // Only level 0 gets a heading and a newline; other levels log the bare expression. The range
    // test keeps the index inside heads.
    if (lvl == 0)
        ku_vls_strcat(&v, heads[pr_name >= 0 && pr_name <= 2 ? pr_name : 0]);
    rt_pr_ray_tree_val_vls(&v, tp, partp, pr_name);
    if (lvl == 0)
        ku_vls_strcat(&v, "\n");
    ku_log("%s", ku_vls_addr(&v));
    ku_vls_free(&v);
}
