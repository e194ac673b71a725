/*
 * mater.cpp: the process-wide region colour table: insertion that keeps
 * the id ranges ordered and disjoint, lookup by region id, and release
 * when the last database that shares it closes.
 *
 * Invariant: rt_material_head lists entries by ascending mt_low whose
 * ranges do not overlap (an entry cut from the left by an equal start may
 * be left empty).  The table is not locked.
 */
#include "virer/mater.h"

#include <stddef.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/rt_tree.h"

static struct mater *rt_material_head = NULL;
static int rt_color_users = 0;

const struct mater *rt_color_head(void)
{
    return rt_material_head;
}

void rt_color_print_entry(const struct mater *mp)
{
    ku_log("%5d..%d\t", mp->mt_low, mp->mt_high);
    ku_log("%d, %d, %d\t", mp->mt_r, mp->mt_g, mp->mt_b);
}

void rt_color_check_next(struct mater *mp)
{
    struct mater *xp;
    while ((xp = mp->mt_next) != NULL && xp->mt_low <= mp->mt_high) {
        if (mp->mt_high < xp->mt_high) {
            ku_log("Shortening region-id based material property entry rhs range, from:\n");
            rt_color_print_entry(xp);
            ku_log("to:\n");
            xp->mt_low = (int16_t)(mp->mt_high + 1);
            rt_color_print_entry(xp);
            continue;
        }
        mp->mt_next = xp->mt_next;
        ku_log("dropping overlapping region-id based material property entry:\n");
        rt_color_print_entry(xp);
        ku_free(xp, "getstruct mater");
    }
}

/* Put newp right after mp. */
static void rt_color_link_after(struct mater *mp, struct mater *newp)
{
    newp->mt_next = mp->mt_next;
    mp->mt_next = newp;
}

void rt_color_insert(struct mater *newp)
{
    struct mater *mp, *prev = NULL;

    if (rt_material_head == NULL || newp->mt_high < rt_material_head->mt_low) {
        newp->mt_next = rt_material_head;
        rt_material_head = newp;
        return;
    }
    if (newp->mt_low < rt_material_head->mt_low) {
        newp->mt_next = rt_material_head;
        rt_material_head = newp;
        rt_color_check_next(newp);
        return;
    }

    for (mp = rt_material_head; mp != NULL && newp->mt_low >= mp->mt_low;
         prev = mp, mp = mp->mt_next) {
        if (mp->mt_low == newp->mt_low && newp->mt_high >= mp->mt_high) {
            ku_log("dropping overwritten region-id based material property entry:\n");
            rt_color_print_entry(mp);
            mp->mt_high = newp->mt_high;
            mp->mt_r = newp->mt_r;
            mp->mt_g = newp->mt_g;
            mp->mt_b = newp->mt_b;
            mp->mt_addr = newp->mt_addr;
            ku_free(newp, "getstruct mater");
            rt_color_check_next(mp);
            return;
        }
        if (mp->mt_low < newp->mt_low && newp->mt_high < mp->mt_high) {
            struct mater *tail = (struct mater *)ku_malloc(sizeof(struct mater), "struct mater");
            ku_log("Splitting region-id based material property entry into 3 ranges\n");
            *tail = *mp;
            tail->mt_low = (int16_t)(newp->mt_high + 1);
            tail->mt_addr = 0;
            mp->mt_high = (int16_t)(newp->mt_low - 1);
            rt_color_link_after(mp, newp);
            rt_color_link_after(newp, tail);
            rt_color_print_entry(mp);
            rt_color_print_entry(newp);
            rt_color_print_entry(tail);
            return;
        }
        /* Also when newp starts on mp's last id, so that no id is left in
         * two entries. */
        if (newp->mt_low <= mp->mt_high) {
            ku_log("Shortening region-id based material property entry lhs range, from:\n");
            rt_color_print_entry(mp);
            ku_log("to:\n");
            mp->mt_high = (int16_t)(newp->mt_low - 1);
            rt_color_print_entry(mp);
            rt_color_link_after(mp, newp);
            rt_color_check_next(newp);
            return;
        }
    }

    /* prev is the last entry starting at or before newp; newp may still
     * reach into the entries after it. */
    if (prev == NULL) {
        newp->mt_next = rt_material_head;
        rt_material_head = newp;
    } else {
        rt_color_link_after(prev, newp);
    }
    rt_color_check_next(newp);
}

void rt_color_addrec(int low, int high, int r, int g, int b, int64_t addr)
{
    struct mater *mp = (struct mater *)ku_malloc(sizeof(struct mater), "struct mater");
    mp->mt_low = (int16_t)low;
    mp->mt_high = (int16_t)high;
    mp->mt_r = (uint8_t)r;
    mp->mt_g = (uint8_t)g;
    mp->mt_b = (uint8_t)b;
    mp->mt_addr = addr;
    mp->mt_next = NULL;
    rt_color_insert(mp);
}

void rt_color_free(void)
{
    struct mater *mp;
    while ((mp = rt_material_head) != NULL) {
        rt_material_head = mp->mt_next;
        ku_free(mp, "getstruct mater");
    }
}

/* Channel byte to material fraction.  (255 + 0.5) / 255 exceeds 1, which
 * colour routines refuse; 1.0 still truncates back to 255. */
static float rt_color_channel(uint8_t v)
{
    float f = (float)((v + 0.5) / 255.0);
    return f > 1.0f ? 1.0f : f;
}

int rt_color_lookup(int region_id, float rgb[3])
{
    for (const struct mater *mp = rt_material_head; mp != NULL; mp = mp->mt_next) {
        if (region_id < mp->mt_low || region_id > mp->mt_high)
            continue;
        rgb[0] = rt_color_channel(mp->mt_r);
        rgb[1] = rt_color_channel(mp->mt_g);
        rgb[2] = rt_color_channel(mp->mt_b);
        return 1;
    }
    return 0;
}

void rt_color_table_hold(void)
{
    rt_color_users++;
}

int rt_color_table_release(void)
{
    if (rt_color_users > 0)
        rt_color_users--;
    if (rt_color_users == 0)
        rt_color_free();
    return rt_color_users;
}

int rt_color_table_users(void)
{
    return rt_color_users;
}

void color_map(struct region *regp)
{
    if (!regp) {
        ku_log("color_map(NULL)\n");
        return;
    }
    RT_CK_REGION(regp);
    for (const struct mater *mp = rt_material_head; mp != NULL; mp = mp->mt_next) {
        if (regp->reg_region_id < mp->mt_low || regp->reg_region_id > mp->mt_high)
            continue;
        /* Unclamped: a full channel lands just above 1. */
        regp->reg_material.ma_color[0] = (float)((mp->mt_r + 0.5) / 255.0);
        regp->reg_material.ma_color[1] = (float)((mp->mt_g + 0.5) / 255.0);
        regp->reg_material.ma_color[2] = (float)((mp->mt_b + 0.5) / 255.0);
        regp->reg_material.ma_color_set = 1;
        return;
    }
}
