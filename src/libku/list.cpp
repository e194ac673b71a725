/*
 * list.cpp: length, release and verification of intrusive ku_list rings.
 *
 * Invariant checked by ku_ck_list_magic: walking forw from the head meets
 * only links carrying the element magic, every link is mirrored by its
 * neighbours' back/forw, and the walk returns to the one head.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/list.h"

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"

#define KUL_MAGIC_PTR(m) ((void *)(uintptr_t)(m))

/* A link the release walk is about to follow must exist. */
static void kul_ck_link(const struct ku_list *p)
{
    KU_ASSERT((void *)(p) != (void *)NULL);
}

size_t ku_list_len(const struct ku_list *hp)
{
    KU_CK_LIST_HEAD(hp);
    size_t n = 0;
    for (const struct ku_list *p = hp->forw; p != NULL && p != hp; p = p->forw)
        n++;
    return n;
}

void ku_list_free(struct ku_list *hp)
{
    KU_CK_LIST_HEAD(hp);
    for (;;) {
        struct ku_list *p = hp->forw;
        kul_ck_link(p);
        if (p == hp)
            break;
        kul_ck_link(p->forw);
        /* Unlink through the head rather than p->back, so a damaged back
         * link cannot be followed. */
        hp->forw = p->forw;
        p->forw->back = hp;
        p->forw = p->back = NULL;
        ku_free(p, "struct ku_list");
    }
}

void ku_ck_list_magic(const struct ku_list *hp, const char *title, uint32_t magic)
{
    KU_CK_LIST_HEAD(hp);
    const struct ku_list *cur = hp;
    int head_count = 0;
    int item = 0;
    do {
        if (cur->magic == KU_LIST_HEAD_MAGIC) {
            head_count++;
        } else if (cur->magic != magic) {
            uint32_t fm = cur->forw ? cur->forw->magic : 0;
            ku_log(
                "ku_ck_list(%s) cur magic=(%s)%p, cur->forw magic=(%s)%p, hd magic=(%s)%p, item=%d\n",
                title, ku_identify_magic(cur->magic), KUL_MAGIC_PTR(cur->magic),
                ku_identify_magic(fm), KUL_MAGIC_PTR(fm), ku_identify_magic(hp->magic),
                KUL_MAGIC_PTR(hp->magic), item);
            ku_bomb("ku_ck_list_magic() cur->magic\n");
        }
        if (cur->forw == NULL) {
            ku_log("ku_ck_list_magic(%s) cur=%p, cur->forw=%p, hd=%p, item=%d\n", title,
                   (const void *)cur, (const void *)cur->forw, (const void *)hp, item);
            ku_bomb("ku_ck_list_magic() forw NULL\n");
        }
        if (cur->forw->back != cur) {
            const struct ku_list *fb = cur->forw->back;
            ku_log(
                "ku_ck_list_magic(%s) cur=%p, cur->forw=%p, cur->forw->back=%p, hd=%p, item=%d\n",
                title, (const void *)cur, (const void *)cur->forw, (const void *)fb,
                (const void *)hp, item);
            ku_log(" cur=%s, cur->forw=%s, cur->forw->back=%s\n", ku_identify_magic(cur->magic),
                   ku_identify_magic(cur->forw->magic), fb ? ku_identify_magic(fb->magic) : "NULL");
            ku_bomb("ku_ck_list_magic() cur->forw->back != cur\n");
        }
        if (cur->back == NULL) {
            ku_log("ku_ck_list_magic(%s) cur=%p, cur->back=%p, hd=%p, item=%d\n", title,
                   (const void *)cur, (const void *)cur->back, (const void *)hp, item);
            ku_bomb("ku_ck_list_magic() back NULL\n");
        }
        if (cur->back->forw != cur) {
            ku_log(
                "ku_ck_list_magic(%s) cur=%p, cur->back=%p, cur->back->forw=%p, hd=%p, item=%d\n",
                title, (const void *)cur, (const void *)cur->back, (const void *)cur->back->forw,
                (const void *)hp, item);
            ku_bomb("ku_ck_list_magic() cur->back->forw != cur\n");
        }
        item++;
        cur = cur->forw;
    } while (cur != hp);

    if (head_count != 1) {
        ku_log("ku_ck_list_magic(%s) head_count = %d, hd=%p, items=%d\n", title, head_count,
               (const void *)hp, item);
        ku_bomb("ku_ck_list_magic() headless!\n");
    }
}
