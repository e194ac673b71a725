/*
 * vlist.cpp: vector-list chunks, the appending rule every producer follows,
 * copies, bounding boxes, plot3 conversion and the colour-keyed kn_vlblock.
 *
 * Invariant: a list head is a valid ku_list ring of kn_vlist chunks, each
 * with nused <= KN_VLIST_CHUNK; a block's slots below nused hold valid
 * heads, and the slots below max exist.  Chunks move between lists and
 * free lists and are never handed back to the heap here.  No frame holds
 * an object with a destructor.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "kn/vlist.h"

#include <string.h>

#include "kn/plot.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"

#define KN_VL_STR2(x) #x
#define KN_VL_STR(x)  KN_VL_STR2(x)
#define KN_VL_WHERE   __FILE__ ":" KN_VL_STR(__LINE__)

/* Logs an assertion in the library's form with the given expression text. */
static void vl_assert_fail(const char *expr, const char *file, int line)
{
    ku_log("KU_ASSERT(%s), failed, file %s, line %d\n", expr, file, line);
    ku_bomb("KU_ASSERT failure\n");
}

/* A chunk for the tail of a list: the free list's first, or a new one. */
static struct kn_vlist *vl_get_chunk(struct ku_list *free_hd)
{
    struct kn_vlist *_vp;

    if (free_hd->forw == free_hd) {
        _vp = (struct kn_vlist *)ku_calloc(1, sizeof(struct kn_vlist),
                                           "struct kn_vlist (KU_ALLOC) " KN_VL_WHERE);
        _vp->l.magic = KN_VLIST_MAGIC;
        return _vp;
    }
    _vp = (struct kn_vlist *)free_hd->forw;
    /* The link is the chunk's first member, so its address is _vp. */
    if ((void *)_vp == (void *)NULL)
        vl_assert_fail("(void *)(&((_vp)->l)) != (void *)NULL", __FILE__, __LINE__);
    ku_list_dequeue(&_vp->l);
    return _vp;
}

void kn_vlist_append(struct ku_list *head, struct ku_list *free_hd, const point_t pt, int cmd)
{
    struct kn_vlist *_vp;

    KU_CK_LIST_HEAD(head);
    _vp = (struct kn_vlist *)head->back;
    if (head->forw == head || _vp == NULL || _vp->nused >= KN_VLIST_CHUNK) {
        /* Checked before a chunk is taken, so a failure loses none. */
        if ((void *)(head->back) == (void *)NULL)
            vl_assert_fail("(void *)((&(_vp->l))->back) != (void *)NULL", __FILE__, __LINE__);
        _vp = vl_get_chunk(free_hd);
        _vp->nused = 0;
        ku_list_insert(head, &_vp->l);
    }
    KN_VMOVE(_vp->pt[_vp->nused], pt);
    _vp->cmd[_vp->nused] = cmd;
    _vp->nused++;
}

void kn_vlist_copy(struct ku_list *free_hd, struct ku_list *dest, const struct ku_list *src)
{
    const struct ku_list *l;
    const struct kn_vlist *last;
    size_t last_n;

    KU_CK_LIST_HEAD(src);
    KU_CK_LIST_HEAD(dest);
    if (src->forw == src)
        return;
    /* Bound the walk by the source as it is now, so a list copied onto
	 * itself is doubled rather than chased forever. */
    last = (const struct kn_vlist *)src->back;
    last_n = last->nused;
    for (l = src->forw; l != src; l = l->forw) {
        const struct kn_vlist *vp = (const struct kn_vlist *)l;
        size_t n = (vp == last) ? last_n : vp->nused;
        for (size_t i = 0; i < n; i++)
            kn_vlist_append(dest, free_hd, vp->pt[i], vp->cmd[i]);
        if (vp == last)
            break;
    }
}

/* bmin = min(bmin, p - 1), bmax = max(bmax, p + 1) per coordinate. */
static void vl_widen_by_one(point_t bmin, point_t bmax, const point_t p)
{
    for (int k = 0; k < 3; k++) {
        if (p[k] - 1.0 < bmin[k])
            bmin[k] = p[k] - 1.0;
        if (p[k] + 1.0 > bmax[k])
            bmax[k] = p[k] + 1.0;
    }
}

int kn_vlist_bbox(const struct ku_list *head, point_t bmin, point_t bmax, int *length)
{
    const struct ku_list *l;
    int dispmode = 0;
    int len = 0;

    KU_CK_LIST_HEAD(head);
    for (l = head->forw; l != head; l = l->forw) {
        const struct kn_vlist *vp = (const struct kn_vlist *)l;
        for (size_t i = 0; i < vp->nused; i++) {
            int cmd = vp->cmd[i];
            const fastf_t *p = vp->pt[i];
            if (dispmode && cmd != KN_VLIST_MODEL_SPACE)
                continue;
            switch (cmd) {
            case KN_VLIST_POLYGON_START:
            case KN_VLIST_POLYGON_VERTEX_NORMAL:
            case KN_VLIST_TRIANGLE_START:
            case KN_VLIST_TRIANGLE_VERTEX_NORMAL:
            case KN_VLIST_POINT_SIZE:
            case KN_VLIST_LINE_WIDTH:
            case KN_VLIST_MODEL_SPACE: dispmode = 0; break;
            case KN_VLIST_POINT_DRAW:
                dispmode = 0;
                vl_widen_by_one(bmin, bmax, p);
                break;
            case KN_VLIST_DISPLAY_SPACE:
                dispmode = 1;
                vl_widen_by_one(bmin, bmax, p);
                break;
            case KN_VLIST_LINE_MOVE:
            case KN_VLIST_LINE_DRAW:
            case KN_VLIST_POLYGON_MOVE:
            case KN_VLIST_POLYGON_DRAW:
            case KN_VLIST_POLYGON_END:
            case KN_VLIST_TRIANGLE_MOVE:
            case KN_VLIST_TRIANGLE_DRAW:
            case KN_VLIST_TRIANGLE_END: KN_VMINMAX(bmin, bmax, p); break;
            default:
                if (length)
                    *length = len;
                return cmd;
            }
        }
        len += (int)vp->nused;
    }
    if (length)
        *length = len;
    return 0;
}

void kn_vlist_to_uplot(FILE *fp, const struct ku_list *head)
{
    const struct ku_list *l;

    KU_CK_LIST_HEAD(head);
    for (l = head->forw; l != head; l = l->forw) {
        const struct kn_vlist *vp = (const struct kn_vlist *)l;
        for (size_t i = 0; i < vp->nused; i++) {
            switch (vp->cmd[i]) {
            case KN_VLIST_POLYGON_START:
            case KN_VLIST_TRIANGLE_START: break;
            case KN_VLIST_LINE_MOVE:
            case KN_VLIST_POLYGON_MOVE:
            case KN_VLIST_TRIANGLE_MOVE: kn_plot3_vmove(fp, vp->pt[i]); break;
            case KN_VLIST_LINE_DRAW:
            case KN_VLIST_POLYGON_DRAW:
            case KN_VLIST_POLYGON_END:
            case KN_VLIST_TRIANGLE_DRAW:
            case KN_VLIST_TRIANGLE_END: kn_plot3_vcont(fp, vp->pt[i]); break;
            default: ku_log("kn_vlist_to_uplot: unknown vlist cmd x%x\n", vp->cmd[i]);
            }
        }
    }
}

struct kn_vlblock *kn_vlblock_init(struct ku_list *free_vlist_hd, size_t n)
{
    struct kn_vlblock *vbp;

    KU_ASSERT((void *)(free_vlist_hd) != (void *)NULL);
    if (free_vlist_hd->forw == NULL)
        ku_list_init(free_vlist_hd);
    /* Slots 0 and 1 are always coloured, so a smaller block cannot exist. */
    if (n < 2)
        n = 2;
    vbp = (struct kn_vlblock *)ku_malloc(sizeof(struct kn_vlblock),
                                         "struct kn_vlblock (KU_ALLOC) " KN_VL_WHERE);
    vbp->magic = KN_VLBLOCK_MAGIC;
    vbp->free_vlist_hd = free_vlist_hd;
    vbp->max = n;
    vbp->head = (struct ku_list *)ku_calloc(n, sizeof(struct ku_list), "head[]");
    for (size_t i = 0; i < n; i++)
        ku_list_init(&vbp->head[i]);
    vbp->rgb = (uint32_t *)ku_calloc(n, sizeof(uint32_t), "rgb[]");
    vbp->rgb[0] = 0xffff00;
    vbp->rgb[1] = 0xffffff;
    vbp->nused = 2;
    return vbp;
}

/* Double the slots; list heads move, so every ring is re-pointed. */
static void vlblock_grow(struct kn_vlblock *vbp)
{
    size_t omax = vbp->max;
    size_t nmax = omax * 2;

    /* Mark empty rings before the move: afterwards their self links point
	 * at the old storage. */
    for (size_t i = 0; i < omax; i++)
        if (vbp->head[i].forw == &vbp->head[i])
            vbp->head[i].forw = NULL;
    vbp->head = (struct ku_list *)ku_realloc(vbp->head, nmax * sizeof(struct ku_list), "head[]");
    vbp->rgb = (uint32_t *)ku_realloc(vbp->rgb, nmax * sizeof(uint32_t), "rgb[]");
    for (size_t i = 0; i < omax; i++) {
        struct ku_list *hp = &vbp->head[i];
        if (hp->forw == NULL) {
            ku_list_init(hp);
        } else {
            hp->forw->back = hp;
            hp->back->forw = hp;
        }
    }
    for (size_t i = omax; i < nmax; i++) {
        vbp->rgb[i] = 0;
        ku_list_init(&vbp->head[i]);
    }
    vbp->max = nmax;
}

struct ku_list *kn_vlblock_find(struct kn_vlblock *vbp, int r, int g, int b)
{
    uint32_t key =
        ((uint32_t)(r & 0xff) << 16) | ((uint32_t)(g & 0xff) << 8) | (uint32_t)(b & 0xff);

    KN_CK_VLBLOCK(vbp);
    for (;;) {
        for (size_t i = 0; i < vbp->nused; i++)
            if (vbp->rgb[i] == key)
                return &vbp->head[i];
        if (vbp->nused < vbp->max) {
            size_t n = vbp->nused++;
            vbp->rgb[n] = key;
            return &vbp->head[n];
        }
        vlblock_grow(vbp);
    }
}

/* Move the whole ring of hp onto the tail of free_hd in one step. */
static void vl_splice_tail(struct ku_list *free_hd, struct ku_list *hp)
{
    struct ku_list *first = hp->forw;
    struct ku_list *last = hp->back;

    first->back = free_hd->back;
    free_hd->back->forw = first;
    last->forw = free_hd;
    free_hd->back = last;
    ku_list_init(hp);
}

void kn_vlblock_free(struct kn_vlblock *vbp)
{
    KN_CK_VLBLOCK(vbp);
    /* Black slots are released too: nothing could reach their chunks
	 * once the block is gone. */
    for (size_t i = 0; i < vbp->nused; i++) {
        struct ku_list *hp = &vbp->head[i];
        KU_CK_LIST_HEAD(hp);
        if (hp->forw == hp)
            continue;
        vl_splice_tail(vbp->free_vlist_hd, hp);
    }
    ku_free(vbp->head, "head[]");
    ku_free(vbp->rgb, "rgb[]");
    ku_free(vbp, "struct kn_vlblock");
}

void kn_uplot_vlblock(FILE *fp, const struct kn_vlblock *vbp)
{
    KN_CK_VLBLOCK(vbp);
    for (size_t i = 0; i < vbp->nused; i++) {
        uint32_t rgb = vbp->rgb[i];
        const struct ku_list *hp = &vbp->head[i];
        if (rgb == 0 || hp->forw == hp)
            continue;
        kn_plot_color(fp, (int)((rgb >> 16) & 0xff), (int)((rgb >> 8) & 0xff), (int)(rgb & 0xff));
        kn_vlist_to_uplot(fp, hp);
    }
}
