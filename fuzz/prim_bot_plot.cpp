/*
 * prim_bot_plot.cpp: libFuzzer target for the wireframes and smoothing
 * of stored triangle meshes.  The first input byte picks the form (bit 0
 * set: a version 4 record, else a version 5 body) and the view: bits 1-3
 * a face threshold, bits 4-7 a point spacing as a fraction of 2 model
 * units.  A mesh that reads is drawn plainly (4 commands per valid face,
 * or the 16 of its box), adaptively at spacing 0 (at most the plain
 * count) and at the chosen spacing, then smoothed (oriented meshes) or
 * refused without a database (unoriented ones).
 */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "kn/vlist.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/bot_plot.h"
#include "virer/bot_smooth.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

namespace {

int quiet(void *, const char *)
{
    return 0;
}

/* Commands of the list; its chunks go back to the shared free list. */
size_t drain(struct ku_list *head)
{
    size_t n = 0;
    while (!ku_list_is_empty(head)) {
        struct ku_list *e = head->forw;
        const struct kn_vlist *v = (const struct kn_vlist *)e;
        for (size_t i = 0; i < v->nused; i++)
            if (v->cmd[i] != KN_VLIST_LINE_MOVE && v->cmd[i] != KN_VLIST_LINE_DRAW)
                abort();
        n += v->nused;
        ku_list_dequeue(e);
        ku_list_insert(rt_vlfree(), e);
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int init = 0;
    if (!init) {
        ku_log_add_hook(quiet, NULL);
        init = 1;
    }
    if (size < 1)
        return 0;
    int mode = data[0];
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(data + 1);
    ext.ext_nbytes = size - 1;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    int r = (mode & 1) ? rt_bot_import4(&in, &ext, NULL, NULL, NULL)
                       : rt_bot_import5(&in, &ext, NULL, NULL, NULL);
    if (r != 0)
        return 0;
    struct rt_bot_internal *bot = (struct rt_bot_internal *)in.idb_ptr;
    size_t valid = 0;
    for (size_t i = 0; i < bot->num_faces; i++)
        valid += rt_bot_face_valid(bot, i) != 0;

    struct ku_list head;
    ku_list_init(&head);
    struct view_info info;
    memset(&info, 0, sizeof(info));
    info.bot_threshold = (size_t)((mode >> 1) & 7);
    info.sample_spacing = 2.0 * ((mode >> 4) & 15) / 15.0;
    if (rt_bot_plot(&head, &in, NULL, NULL, &info) != 0)
        abort();
    size_t plain = drain(&head);
    int boxed = info.bot_threshold && bot->num_faces >= info.bot_threshold;
    if (boxed ? plain != 0 && plain != 16 : plain != 4 * valid)
        abort();

    info.sample_spacing = 0;
    rt_bot_adaptive_plot(&head, &in, &info);
    size_t fine = drain(&head);
    if (fine % 4 || fine > 4 * valid)
        abort();
    info.sample_spacing = 2.0 * ((mode >> 4) & 15) / 15.0;
    rt_bot_adaptive_plot(&head, &in, &info);
    size_t coarse = drain(&head);
    if (coarse % 4 || coarse > 4 * valid)
        abort();

    r = rt_bot_smooth(bot, "fuzz", NULL, 1.0);
    if (bot->orientation == RT_BOT_UNORIENTED ? r == RT_BOT_SMOOTH_OK : r != RT_BOT_SMOOTH_OK)
        abort();
    if (r == RT_BOT_SMOOTH_OK && bot->num_normals != 3 * bot->num_faces)
        abort();
    rt_db_free_internal(&in);
    return 0;
}
