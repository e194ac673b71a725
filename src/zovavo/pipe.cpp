/*
 * pipe.cpp: the pipe writers: control-point lists built one point at a
 * time (mk_pipe_init, mk_add_pipe_pnt, mk_pipe_free) and mk_pipe, which
 * checks such a list and stores it as a pipe.
 *
 * Invariant: a writer's list head carries WDB_PIPESEG_MAGIC, as do its
 * points; mk_pipe stores nothing for a list that fails the pipe's
 * validity check and otherwise moves every point into the stored record,
 * leaving the caller's head empty.
 */
#include <string.h>

#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/functab.h"
#include "virer/primitives/pipe.h"
#include "virer/wdb.h"
#include "zovavo/wdb.h"

void mk_pipe_init(struct ku_list *headp)
{
    KU_ASSERT(headp != NULL);
    ku_list_init(headp);
    headp->magic = WDB_PIPESEG_MAGIC;
}

void mk_add_pipe_pnt(struct ku_list *headp, const point_t coord, double od, double id,
                     double bendradius)
{
    struct wdb_pipe_pnt *pp;

    KU_CK_MAGIC(headp, WDB_PIPESEG_MAGIC, "pipe point");
    pp = (struct wdb_pipe_pnt *)ku_calloc(1, sizeof(*pp), "struct wdb_pipe_pnt");
    pp->l.magic = WDB_PIPESEG_MAGIC;
    KN_VMOVE(pp->position, coord);
    pp->outer_diameter = od;
    pp->inner_diameter = id;
    pp->bend_radius = bendradius;
    ku_list_insert(headp, &pp->l);
}

void mk_pipe_free(struct ku_list *headp)
{
    while (headp->forw && headp->forw != headp) {
        struct ku_list *lp = headp->forw;
        ku_list_dequeue(lp);
        ku_free(lp, "mk_pipe_free");
    }
}

int mk_pipe(struct rt_wdb *fp, const char *name, struct ku_list *headp)
{
    struct rt_pipe_internal *pip;

    if (rt_pipe_check(headp) != 0) {
        ku_log("mk_pipe: BAD PIPE SOLID (%s)\n", name); /* fixed text */
        return MK_PIPE_REJECTED;
    }
    pip = (struct rt_pipe_internal *)ku_calloc(1, sizeof(*pip), "rt_pipe_internal");
    pip->magic = RT_PIPE_INTERNAL_MAGIC;
    ku_list_init(&pip->pipe_segs_head);
    while (headp->forw != headp) {
        struct ku_list *lp = headp->forw;
        ku_list_dequeue(lp);
        ku_list_insert(&pip->pipe_segs_head, lp);
    }
    return wdb_export(fp, name, pip, ID_PIPE, mk_conv2mm);
}
