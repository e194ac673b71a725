/*
 * rt_partition.cpp: the pool of partitions a resource keeps for its rays:
 * taking one (recycled or new) and giving one or a whole list back.
 *
 * Invariant: every partition on re_parthead carries RT_PT_MAGIC, an
 * initialised pt_seglist and a null pt_overlap_reg (its pt_overlap_buf,
 * owned by the partition, survives for the next ray); re_parts_taken - re_parts_freed is the number
 * handed out and not yet returned.
 */
#include "virer/rt_partition.h"

#include "ku/malloc.h"
#include "virer/resource.h"

#define RT_PARTITION_STR2(x) #x
#define RT_PARTITION_STR(x)  RT_PARTITION_STR2(x)

struct partition *rt_pt_take(struct resource *resp)
{
    struct partition *pp;
    if (resp->re_parthead.forw != &resp->re_parthead) {
        pp = (struct partition *)resp->re_parthead.forw;
        ku_list_dequeue((struct ku_list *)pp);
        /* Only the count matters; the slots are overwritten as used, so
         * they are not cleared. */
        KU_CK_PTBL(&pp->pt_seglist);
        pp->pt_seglist.end = 0;
        pp->pt_unclaimed_segs = 0;
    } else {
        pp =
            (struct partition *)ku_calloc(1, sizeof(struct partition),
                                          "struct partition (KU_ALLOC) "
                                          "src/virer/rt_partition.cpp:" RT_PARTITION_STR(__LINE__));
        pp->pt_magic = RT_PT_MAGIC;
        ku_ptbl_init(&pp->pt_seglist, 42, "pt_seglist ptbl");
        resp->re_parts_made++;
    }
    resp->re_parts_taken++;
    return pp;
}

void rt_pt_give_back(struct partition *pp, struct resource *resp)
{
    RT_CK_PT(pp);
    pp->pt_overlap_reg = NULL;
    ku_list_append(&resp->re_parthead, (struct ku_list *)pp);
    resp->re_parts_freed++;
}

void rt_pt_give_back_list(struct partition *hp, struct resource *resp)
{
    RT_CK_PT_HD(hp);
    while (hp->pt_forw != hp) {
        struct partition *pp = hp->pt_forw;
        rt_pt_dequeue(pp);
        rt_pt_give_back(pp, resp);
    }
}
