/*
 * nmg_bot.cpp: a shell's faces triangulated in place and copied into a
 * new triangle mesh record, the mesh's vertices being the shell's vertex
 * table in order.
 *
 * Invariant: the tables made here are released on every return; a shell
 * the mesh cannot hold (or one without a triangle) gives NULL and no
 * record.  A vertex's mesh index is looked up through a map by its
 * structure index, so the copy costs what the shell holds.
 */
#include "virer/primitives/nmg_bot.h"

#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "kn/tol.h"
#include "virer/primitives/bot.h"
#include "voziva/nmg.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_tri.h"

/* The OT_SAME use of face f, or NULL. */
static struct faceuse *nmg_bot_same(const struct face *f)
{
    struct faceuse *fu = f->fu_p;

    NMG_CK_FACEUSE(fu);
    if (fu->orientation == OT_SAME)
        return fu;
    return fu->fumate_p->orientation == OT_SAME ? fu->fumate_p : NULL;
}

static int nmg_bot_is_edge_loop(const struct loopuse *lu)
{
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC;
}

/* Every face of s triangulated; faces left without a loop are killed. */
static void nmg_bot_triangulate(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct ku_ptbl faces;
    int64_t i;

    nmg_face_tabulate(&faces, &s->l.magic, vlfree);
    for (i = 0; i < faces.end; i++) {
        struct faceuse *fu = nmg_bot_same((const struct face *)faces.buffer[i]);
        if (fu && nmg_triangulate_fu(fu, vlfree, tol) != 0)
            nmg_kfu(fu);
    }
    ku_ptbl_free(&faces);
}

/* Triangles of the faces in ftab: their number, or -1 with the messages
 * for a face without an OT_SAME use. */
static long nmg_bot_count(const struct ku_ptbl *ftab)
{
    long n = 0;
    int64_t i;

    for (i = 0; i < ftab->end; i++) {
        const struct faceuse *fu = nmg_bot_same((const struct face *)ftab->buffer[i]);
        const struct loopuse *lu;
        if (!fu) {
            ku_log("nmg_bot(): Face has no OT_SAME use!\n");
            ku_log("nmg_bot(): Failed to process shell!\n");
            return -1;
        }
        for (lu = NMG_LIST_FIRST(const struct loopuse, &fu->lu_hd);
             (const struct ku_list *)lu != &fu->lu_hd; lu = (const struct loopuse *)lu->l.forw)
            if (nmg_bot_is_edge_loop(lu))
                n++;
    }
    return n;
}

/* map[v->index] = the table position of v, for every vertex of vtab. */
static int64_t *nmg_bot_index_map(const struct shell *s, const struct ku_ptbl *vtab)
{
    const struct model *m = nmg_find_model(&s->l.magic);
    NMG_CK_MODEL(m);
    int64_t *map = (int64_t *)ku_malloc(((size_t)m->maxindex + 1) * sizeof(*map), "nmg_bot map");
    for (int64_t i = 0; i < vtab->end; i++) {
        const struct vertex *v = (const struct vertex *)vtab->buffer[i];
        NMG_CK_VERTEX(v);
        if (v->index < 0 || v->index >= m->maxindex)
            ku_bomb("nmg_bot(): vertex index outside its model\n"); /* own wording */
        map[v->index] = i;
    }
    return map;
}

/* The corners of every triangle loop into bot->faces: 0, or -1 with the
 * messages for a loop of more than three edgeuses. */
static int nmg_bot_fill_faces(struct rt_bot_internal *bot, const struct ku_ptbl *ftab,
                              const int64_t *map)
{
    size_t t = 0;
    int64_t i;

    for (i = 0; i < ftab->end; i++) {
        const struct faceuse *fu = nmg_bot_same((const struct face *)ftab->buffer[i]);
        const struct loopuse *lu;
        for (lu = NMG_LIST_FIRST(const struct loopuse, &fu->lu_hd);
             (const struct ku_list *)lu != &fu->lu_hd; lu = (const struct loopuse *)lu->l.forw) {
            const struct edgeuse *eu;
            int k = 0;
            if (!nmg_bot_is_edge_loop(lu))
                continue;
            for (eu = NMG_LIST_FIRST(const struct edgeuse, &lu->down_hd);
                 (const struct ku_list *)eu != &lu->down_hd;
                 eu = (const struct edgeuse *)eu->l.forw, k++) {
                if (k >= 3) {
                    ku_log("nmg_bot(): Face has not been triangulated!\n");
                    ku_log("nmg_bot(): Failed to process shell!\n");
                    return -1;
                }
                bot->faces[3 * t + k] = (int)map[eu->vu_p->v_p->index];
            }
            t++;
        }
    }
    return 0;
}

/* The coordinates of every vertex of vtab: 0, or -1 with a message for
 * one without any (the lone vertex of a shell that never got a face). */
static int nmg_bot_fill_vertices(struct rt_bot_internal *bot, const struct ku_ptbl *vtab)
{
    int64_t i;

    for (i = 0; i < vtab->end; i++) {
        const struct vertex *v = (const struct vertex *)vtab->buffer[i];
        NMG_CK_VERTEX(v);
        if (!v->vg_p) {
            ku_log("nmg_bot(): vertex without coordinates\n"); /* own wording */
            ku_log("nmg_bot(): Failed to process shell!\n");
            return -1;
        }
        NMG_CK_VERTEX_G(v->vg_p);
        KN_VMOVE(&bot->vertices[3 * i], v->vg_p->coord);
    }
    return 0;
}

struct rt_bot_internal *nmg_bot(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct rt_bot_internal *bot;
    struct ku_ptbl vtab, ftab;
    long ntri;

    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    nmg_bot_triangulate(s, vlfree, tol);
    nmg_vertex_tabulate(&vtab, &s->l.magic, vlfree);
    nmg_face_tabulate(&ftab, &s->l.magic, vlfree);
    ntri = nmg_bot_count(&ftab);
    if (ntri == 0) {
        /* a flat object or wires only: a mesh needs a triangle */
        ku_log("nmg_bot(): shell has no triangles\n"); /* own wording */
        ku_log("nmg_bot(): Failed to process shell!\n");
    }
    if (ntri <= 0) {
        ku_ptbl_free(&vtab);
        ku_ptbl_free(&ftab);
        return NULL;
    }
    bot = (struct rt_bot_internal *)ku_calloc(1, sizeof(*bot), "struct rt_bot_internal (KU_ALLOC)");
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->num_faces = (size_t)ntri;
    bot->num_vertices = (size_t)vtab.end;
    bot->faces = (int *)ku_calloc(3 * (size_t)ntri + 1, sizeof(int), "BOT faces");
    bot->vertices = (fastf_t *)ku_calloc(3 * (size_t)vtab.end + 1, sizeof(fastf_t), "BOT vertices");
    int64_t *map = nmg_bot_index_map(s, &vtab);
    if (nmg_bot_fill_vertices(bot, &vtab) < 0 || nmg_bot_fill_faces(bot, &ftab, map) < 0) {
        rt_bot_internal_free(bot);
        bot = NULL;
    }
    ku_free(map, "nmg_bot map");
    ku_ptbl_free(&vtab);
    ku_ptbl_free(&ftab);
    return bot;
}
