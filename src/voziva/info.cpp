/*
 * info.cpp: the upward finders, read-only climbs from any record to the
 * shell, faceuse, loopuse or model holding it, and the two shell tests the
 * make and kill operations ask.
 *
 * Invariant: nothing here allocates or changes the model; a record that
 * cannot be climbed from is fatal with the finder's message.
 */
#include "voziva/nmg.h"

#include "ku/bomb.h"
#include "ku/log.h"

/* One upward step of the model and shell climbs; null when rec has no
 * parent of its own (a shell, region or model is handled by the caller). */
static const uint32_t *info_step_up(const uint32_t *rec, int *known)
{
    *known = 1;
    // A null result has two meanings that the climbs report with different messages: known = 0
    // says the record cannot be climbed from, known = 1 says its parent pointer is null.
    switch (*rec) {
    case NMG_VERTEX_MAGIC: {
        const struct vertex *v = (const struct vertex *)rec;
        // A vertex has no parent pointer, so the climb goes through the first vertexuse in its
        // list. On an empty list forw would lead back to the head inside the vertex itself, hence
        // the test.
        if (ku_list_is_empty(&v->vu_hd)) {
            *known = 0;
            return NULL;
        }
        return (const uint32_t *)v->vu_hd.forw;
    }
    case NMG_VERTEXUSE_MAGIC: return ((const struct vertexuse *)rec)->up.magic_p;
    case NMG_EDGEUSE_MAGIC: return ((const struct edgeuse *)rec)->up.magic_p;
    case NMG_LOOPUSE_MAGIC: return ((const struct loopuse *)rec)->up.magic_p;
    case NMG_FACEUSE_MAGIC: return (const uint32_t *)((const struct faceuse *)rec)->s_p;
    case NMG_FACE_MAGIC: return (const uint32_t *)((const struct face *)rec)->fu_p;
    case NMG_LOOP_MAGIC: {
        // A loop without a loopuse returns null with known still 1, which the climbs report as a
        // null pointer.
        const struct loopuse *lu = ((const struct loop *)rec)->lu_p;
        return lu ? lu->up.magic_p : NULL;
    }
    case NMG_EDGE_MAGIC: return (const uint32_t *)((const struct edge *)rec)->eu_p;
    default: *known = 0; return NULL;
    }
}

// Climbs one record at a time until the magic is that of a model. From an edgeuse in a face, for
// example, p passes the loopuse, faceuse, shell and region. Shells and regions are stepped over
// here because info_step_up treats them as unknown.
struct model *nmg_find_model(const uint32_t *magic_p)
{
    const uint32_t *p = magic_p;
    for (;;) {
        if (!p) {
            ku_log("nmg_find_model(%p) encountered null pointer\n", (const void *)magic_p);
            ku_bomb("nmg_find_model() null pointer\n");
        }
        if (*p == NMG_MODEL_MAGIC)
            return (struct model *)p;
        if (*p == NMG_SHELL_MAGIC) {
            const struct nmgregion *r = ((const struct shell *)p)->r_p;
            p = (const uint32_t *)r;
            continue;
        }
        if (*p == NMG_REGION_MAGIC) {
            p = (const uint32_t *)((const struct nmgregion *)p)->m_p;
            continue;
        }
        int known;
        const uint32_t *up = info_step_up(p, &known);
        if (!known) {
            ku_log("nmg_find_model() can't get model for magic=%x (%s)\n", (unsigned)*p,
                   ku_identify_magic(*p));
            ku_bomb("nmg_find_model() failure\n");
        }
        p = up;
    }
}

// The same climb, ending at the first shell. Regions and models lie above the shells, so starting
// from one falls to the default case of info_step_up and is fatal.
struct shell *nmg_find_shell(const uint32_t *magic_p)
{
    const uint32_t *p = magic_p;
    for (;;) {
        if (!p) {
            ku_log("nmg_find_shell(%p) encountered null pointer\n", (const void *)p);
            ku_bomb("nmg_find_shell() null pointer\n");
        }
        if (*p == NMG_SHELL_MAGIC)
            return (struct shell *)p;
        int known;
        const uint32_t *up = info_step_up(p, &known);
        if (!known) {
            ku_log("nmg_find_shell() can't get shell for magic=%x (%s)\n", (unsigned)*p,
                   ku_identify_magic(*p));
            ku_bomb("nmg_find_shell() failure\n");
        }
        p = up;
    }
}

// A direct route without the general climb: a loopuse hangs either from a shell, as a wire loop,
// or from a faceuse, whose s_p is the shell. A different parent is fatal.
struct shell *nmg_find_s_of_lu(const struct loopuse *lu)
{
    if (*lu->up.magic_p == NMG_SHELL_MAGIC)
        return lu->up.s_p;
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC)
        ku_bomb("nmg_find_s_of_lu() bad parent for loopuse\n");
    return lu->up.fu_p->s_p;
}

// A wire edgeuse names its shell directly; one in a loop passes the question on to
// nmg_find_s_of_lu, so at most three parent pointers are followed.
struct shell *nmg_find_s_of_eu(const struct edgeuse *eu)
{
    if (*eu->up.magic_p == NMG_SHELL_MAGIC)
        return eu->up.s_p;
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        ku_bomb("nmg_find_s_of_eu() bad parent for edgeuse\n");
    return nmg_find_s_of_lu(eu->up.lu_p);
}

// The vertexuse must hang from a loopuse or an edgeuse, since a parent other than a loopuse is
// read as an edgeuse.
struct shell *nmg_find_s_of_vu(const struct vertexuse *vu)
{
    NMG_CK_VERTEXUSE(vu);
    if (*vu->up.magic_p == NMG_LOOPUSE_MAGIC)
        return nmg_find_s_of_lu(vu->up.lu_p);
    return nmg_find_s_of_eu(vu->up.eu_p);
}

struct faceuse *nmg_find_fu_of_lu(const struct loopuse *lu)
{
    switch (*lu->up.magic_p) {
    case NMG_FACEUSE_MAGIC: return lu->up.fu_p;
    case NMG_SHELL_MAGIC: return NULL;
    default:
        ku_log("Error at %s %d:\nInvalid loopuse parent magic (%x)\n", __FILE__, __LINE__,
               (unsigned)*lu->up.magic_p);
        ku_bomb("nmg_find_fu_of_lu() giving up on loopuse");
    }
}

// Null stands both for a wire edgeuse and for an edgeuse in a wire loop; the caller cannot tell
// the two apart from the result.
struct faceuse *nmg_find_fu_of_eu(const struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    if (*eu->up.magic_p == NMG_LOOPUSE_MAGIC)
        return nmg_find_fu_of_lu(eu->up.lu_p);
    return NULL;
}

struct faceuse *nmg_find_fu_of_vu(const struct vertexuse *vu)
{
    NMG_CK_VERTEXUSE(vu);
    switch (*vu->up.magic_p) {
    case NMG_LOOPUSE_MAGIC: return nmg_find_fu_of_lu(vu->up.lu_p);
    case NMG_SHELL_MAGIC:
        if (nmg_debug & NMG_DEBUG_BASIC)
            ku_log("nmg_find_fu_of_vu(vu=%p) vertexuse is child of shell, can't find faceuse\n",
                   (const void *)vu);
        return NULL;
    case NMG_EDGEUSE_MAGIC: {
        const struct edgeuse *eu = vu->up.eu_p;
        switch (*eu->up.magic_p) {
        case NMG_LOOPUSE_MAGIC: return nmg_find_fu_of_lu(eu->up.lu_p);
        case NMG_SHELL_MAGIC:
            if (nmg_debug & NMG_DEBUG_BASIC)
                ku_log(
                    "nmg_find_fu_of_vu(vu=%p) vertexuse is child of shell/edgeuse, can't find faceuse\n",
                    (const void *)vu);
            return NULL;
        default:
            // A bad parent is logged but not fatal at this level, and the caller gets the same
            // null as for a wire use. A bad parent of a loopuse is still fatal, through
            // nmg_find_fu_of_lu.
            ku_log("Error at %s %d:\nInvalid edgeuse parent magic %x\n", __FILE__, __LINE__,
                   (unsigned)*eu->up.magic_p);
            return NULL;
        }
    }
    default:
        ku_log("Error at %s %d:\nInvalid vertexuse parent magic %x\n", __FILE__, __LINE__,
               (unsigned)*vu->up.magic_p);
        return NULL;
    }
}

// Goes one step up for a one-vertex loop and two for a vertex on an edge of a loop; a wire edge or
// a vertex held by the shell gives null.
struct loopuse *nmg_find_lu_of_vu(const struct vertexuse *vu)
{
    NMG_CK_VERTEXUSE(vu);
    if (*vu->up.magic_p == NMG_LOOPUSE_MAGIC)
        return vu->up.lu_p;
    if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
        return NULL;
    const struct edgeuse *eu = vu->up.eu_p;
    if (*eu->up.magic_p == NMG_LOOPUSE_MAGIC)
        return eu->up.lu_p;
    return NULL;
}

int nmg_shell_is_empty(const struct shell *s)
{
    NMG_CK_SHELL(s);
    if (!ku_list_is_empty(&s->fu_hd) || !ku_list_is_empty(&s->lu_hd) ||
        !ku_list_is_empty(&s->eu_hd) || s->vu_p)
        return 0;
    return 1;
}

// A vertexuse whose parent is a loopuse rather than an edgeuse is the sole child of a one-vertex
// loop. That loop must hang from s itself: the same vertex alone in a loop of one of the shell's
// faces does not count.
int nmg_is_vertex_a_selfloop_in_shell(const struct vertex *v, const struct shell *s)
{
    NMG_CK_VERTEX(v);
    NMG_CK_SHELL(s);
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &v->vu_hd)
    {
        if (*vu->up.magic_p != NMG_LOOPUSE_MAGIC)
            continue;
        const struct loopuse *lu = vu->up.lu_p;
        if (*lu->up.magic_p == NMG_SHELL_MAGIC && lu->up.s_p == s)
            return 1;
    }
    return 0;
}
