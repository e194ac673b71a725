/*
 * mk.cpp: the allocation wrappers, the constructors and the destructors of
 * the non-manifold records.
 *
 * Invariant: each constructor makes the smallest valid piece of topology,
 * numbers its records from the model's maxindex in a fixed order and links
 * them in; each destructor kills a use with its mate and everything below,
 * frees shared records with their last user and returns 1 when it emptied
 * the parent.  Refusals are fatal through ku_bomb.
 */
#include "voziva/nmg.h"

#include <atomic>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "voziva/mk_internal.h"

// Bit mask; with NMG_DEBUG_BASIC clear the constructors here write no trace lines.
uint32_t nmg_debug = 0;

/* Live-block count of the wrappers: lets tests prove nmg_km frees all. */
static std::atomic<long> mk_live{ 0 };


// The block must go back through nmg_free, or the live count stays one too high. Relaxed order is
// enough because the counter guards no other memory.
void *nmg_calloc(size_t count, size_t size, const char *label)
{
    void *p = ku_calloc(count, size, label);
    mk_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void *nmg_malloc(size_t size, const char *label)
{
    void *p = ku_malloc(size, label);
    mk_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

// Only a null ptr counts as a new block; resizing leaves the tally alone. A malloc, a realloc of
// that block and a free give 1, 1, 0.
void *nmg_realloc(void *ptr, size_t size, const char *label)
{
    if (!ptr)
        mk_live.fetch_add(1, std::memory_order_relaxed);
    return ku_realloc(ptr, size, label);
}

// Null is accepted and leaves the count unchanged, so callers need no test of their own.
void nmg_free(void *ptr, const char *label)
{
    if (!ptr)
        return;
    mk_live.fetch_sub(1, std::memory_order_relaxed);
    ku_free(ptr, label);
}

// The difference between blocks taken and blocks returned through these wrappers. Compare it
// before and after a piece of work rather than with zero when other models are alive.
long nmg_live_blocks(void)
{
    return mk_live.load(std::memory_order_relaxed);
}

// The model takes index 0 itself, so maxindex starts at 1, the number the next record gets. No
// region is made; r_hd is an empty list.
struct model *nmg_mm(void)
{
    struct model *m = (struct model *)nmg_calloc(1, sizeof(struct model), MK_GET);
    m->magic = NMG_MODEL_MAGIC;
    ku_list_init(&m->r_hd);
    m->index = 0;
    m->maxindex = 1;
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_mm() returns model %p\n", (void *)m);
    return m;
}

// In a new model the region gets 1, its shell 2, the shell's vertex 3 and the vertexuse 4, leaving
// maxindex at 5.
struct nmgregion *nmg_mrsv(struct model *m)
{
    NMG_CK_MODEL(m);
    struct nmgregion *r;
    MK_GET_NUMBERED(r, nmgregion, m);
    r->l.magic = NMG_REGION_MAGIC;
    r->m_p = m;
    ku_list_init(&r->s_hd);
    // nmg_msv reads r->m_p and appends to r->s_hd, so both are set before this call.
    nmg_msv(r);
    ku_list_append(&m->r_hd, &r->l);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_mrsv(m=%p) returns r=%p\n", (void *)m, (void *)r);
    return r;
}

// The shell starts with a lone vertexuse on a new vertex, its placeholder until nmg_me, nmg_meonvu
// or nmg_mlv takes that vertexuse over or removes it.
struct shell *nmg_msv(struct nmgregion *r)
{
    NMG_CK_REGION(r);
    struct model *m = r->m_p;
    NMG_CK_MODEL(m);
    struct shell *s;
    MK_GET_NUMBERED(s, shell, m);
    s->l.magic = NMG_SHELL_MAGIC;
    s->r_p = r;
    ku_list_init(&s->fu_hd);
    ku_list_init(&s->lu_hd);
    ku_list_init(&s->eu_hd);
    ku_list_append(&r->s_hd, &s->l);
    // The magic must already be in place: nmg_mvu reads it through the parent pointer to decide
    // whether the parent is allowed.
    s->vu_p = nmg_mvvu(&s->l.magic, m);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_msv(r=%p) returns s=%p, vu=%p\n", (void *)r, (void *)s, (void *)s->vu_p);
    return s;
}

// Links the new use to its vertex and points it up at the parent, but does not touch the parent.
// The caller has to store the result there, as nmg_msv does with s->vu_p.
struct vertexuse *nmg_mvu(struct vertex *v, uint32_t *parent, struct model *m)
{
    NMG_CK_VERTEX(v);
    NMG_CK_MODEL(m);
    // The null test comes first, so a missing parent is reported with magic 0 instead of being
    // read.
    if (!parent || (*parent != NMG_SHELL_MAGIC && *parent != NMG_LOOPUSE_MAGIC &&
                    *parent != NMG_EDGEUSE_MAGIC)) {
        uint32_t mg = parent ? *parent : 0;
        ku_log("nmg_mvu() in %s:%d magic not shell, loop, or edge.  Was %x (%s)\n", __FILE__,
               __LINE__, (unsigned)mg, ku_identify_magic(mg));
        ku_bomb("nmg_mvu() Cannot build vertexuse without parent\n");
    }
    struct vertexuse *vu;
    MK_GET_NUMBERED(vu, vertexuse, m);
    vu->l.magic = NMG_VERTEXUSE_MAGIC;
    vu->v_p = v;
    vu->up.magic_p = parent;
    ku_list_append(&v->vu_hd, &vu->l);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_mvu(v=%p, up=%p) returns vu=%p\n", (void *)v, (void *)parent, (void *)vu);
    return vu;
}

// A vertex is made together with its first use, so vu_hd is not left empty. nmg_vertex_gv relies
// on that to find the model.
struct vertexuse *nmg_mvvu(uint32_t *parent, struct model *m)
{
    NMG_CK_MODEL(m);
    struct vertex *v;
    MK_GET_NUMBERED(v, vertex, m);
    v->magic = NMG_VERTEX_MAGIC;
    // Has to come before nmg_mvu, which appends to this list.
    ku_list_init(&v->vu_hd);
    struct vertexuse *vu = nmg_mvu(v, parent, m);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_mvvu(upptr=%p, m=%p) returns vu=%p\n", (void *)parent, (void *)m, (void *)vu);
    return vu;
}

/* Edge and its two uses, numbered edge, eu1, eu2; no vertexuses yet. */
static struct edgeuse *mk_edge_pair(struct model *m, uint32_t *parent)
{
    struct edge *e;
    struct edgeuse *eu1, *eu2;
    MK_GET_NUMBERED(e, edge, m);
    MK_GET_NUMBERED(eu1, edgeuse, m);
    MK_GET_NUMBERED(eu2, edgeuse, m);
    e->magic = NMG_EDGE_MAGIC;
    e->eu_p = eu1;
    e->is_real = 0;
    struct edgeuse *eus[2] = { eu1, eu2 };
    for (int i = 0; i < 2; i++) {
        struct edgeuse *eu = eus[i];
        eu->l.magic = NMG_EDGEUSE_MAGIC;
        eu->l2.magic = NMG_EDGEUSE2_MAGIC;
        // Linked to itself, meaning on no geometry list. geom_attach_pair tests for exactly this
        // before it dequeues.
        eu->l2.forw = eu->l2.back = &eu->l2;
        eu->eumate_p = eus[1 - i];
        // With one pair the radial neighbour is the mate, so a walk by eumate_p->radial_p comes
        // back to its start at once.
        eu->radial_p = eus[1 - i];
        eu->e_p = e;
        eu->orientation = OT_NONE;
        // Both uses get the same parent; nmg_meonvu corrects eu2 when the parent is a loopuse. The
        // callers also fill in vu_p and put the uses on a list.
        eu->up.magic_p = parent;
    }
    return eu1;
}

/* The vertexuse an end of a new wire edge takes (step 2 of nmg_me). */
static struct vertexuse *mk_me_end(struct vertex *v, struct edgeuse *eu, struct shell *s,
                                   struct model *m)
{
    if (v)
        return nmg_mvu(v, &eu->l.magic, m);
    // The lone vertexuse is handed over rather than copied. Clearing s->vu_p keeps it from being
    // taken for the second end as well.
    if (s->vu_p) {
        struct vertexuse *vu = s->vu_p;
        s->vu_p = NULL;
        vu->up.eu_p = eu;
        return vu;
    }
    return nmg_mvvu(&eu->l.magic, m);
}

// Null ends are filled from the shell's lone vertexuse first, then with new vertices. With both
// null in a new shell, eu1 takes the lone vertexuse and eu2 gets a new vertex.
struct edgeuse *nmg_me(struct vertex *va, struct vertex *vb, struct shell *s)
{
    NMG_CK_SHELL(s);
    if (va)
        NMG_CK_VERTEX(va);
    if (vb)
        NMG_CK_VERTEX(vb);
    struct model *m = nmg_find_model(&s->l.magic);
    struct edgeuse *eu1 = mk_edge_pair(m, &s->l.magic);
    struct edgeuse *eu2 = eu1->eumate_p;
    eu1->vu_p = mk_me_end(va, eu1, s, m);
    eu2->vu_p = mk_me_end(vb, eu2, s, m);
    // Still set only when both ends were given. A shell with wire edges keeps no lone vertexuse,
    // so it is killed here.
    if (s->vu_p) {
        nmg_kvu(s->vu_p);
        s->vu_p = NULL;
    }
    ku_list_append(&s->eu_hd, &eu2->l);
    ku_list_append(&s->eu_hd, &eu1->l);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_me(v1=%p, v2=%p, s=%p) returns eu=%p\n", (void *)va, (void *)vb, (void *)s,
               (void *)eu1);
    return eu1;
}

// Turns a lone vertex into an edge that starts and ends on that vertex. The vertexuse may belong
// to a shell or to a vertex loop, and the tests on it and its parent come before anything is
// allocated or relinked.
struct edgeuse *nmg_meonvu(struct vertexuse *vu)
{
    NMG_CK_VERTEXUSE(vu);
    uint32_t *up = vu->up.magic_p;
    if (*up != NMG_SHELL_MAGIC && *up != NMG_LOOPUSE_MAGIC)
        ku_bomb("nmg_meonvu() cannot make edge, vertexuse not sole element of object\n");
    if (*up == NMG_SHELL_MAGIC) {
        if (vu->up.s_p->vu_p != vu)
            ku_bomb("nmg_meonvu() vertexuse parent shell disowns vertexuse!\n");
    } else {
        struct loopuse *lu = vu->up.lu_p;
        struct loopuse *lumate = lu->lumate_p;
        NMG_CK_LOOPUSE(lumate);
        if (lumate == lu)
            ku_bomb("nmg_meonvu() lu mate is lu\n");
        // The mate will supply the vertexuse for eu2, so it too must be a vertex loop, with a
        // vertexuse of its own.
        if (NMG_LIST_FIRST_MAGIC(&lumate->down_hd) != NMG_VERTEXUSE_MAGIC)
            ku_bomb("nmg_meonvu() mate of vertex-loop is not vertex-loop!\n");
        if (NMG_LIST_FIRST(struct vertexuse, &lumate->down_hd) == vu)
            ku_bomb("nmg_meonvu() vu mate is vu\n");
    }
    struct model *m = nmg_find_model(up);
    struct edgeuse *eu1 = mk_edge_pair(m, up);
    struct edgeuse *eu2 = eu1->eumate_p;
    eu1->vu_p = vu;
    if (*up == NMG_SHELL_MAGIC) {
        // s is read before vu->up is overwritten with the edgeuse on the next line, since up holds
        // a single parent pointer.
        struct shell *s = vu->up.s_p;
        vu->up.eu_p = eu1;
        s->vu_p = NULL;
        // A shell's lone vertexuse has no mate, so eu2 needs a new use of the same vertex.
        eu2->vu_p = nmg_mvu(vu->v_p, &eu2->l.magic, m);
        ku_list_append(&s->eu_hd, &eu2->l);
        ku_list_append(&s->eu_hd, &eu1->l);
    } else {
        struct loopuse *lu = vu->up.lu_p;
        struct loopuse *lumate = lu->lumate_p;
        // Must be fetched before the lists are initialised below, which drops the loopuse's only
        // pointer to it.
        struct vertexuse *vumate = NMG_LIST_FIRST(struct vertexuse, &lumate->down_hd);
        eu2->vu_p = vumate;
        // mk_edge_pair gave eu2 the parent of eu1; under a loop it belongs to the mate loopuse.
        eu2->up.lu_p = lumate;
        // In the vertex-loop form this is not a real list, as back is null, so it must become an
        // empty one before anything is appended.
        ku_list_init(&lu->down_hd);
        ku_list_init(&lumate->down_hd);
        ku_list_append(&lu->down_hd, &eu1->l);
        ku_list_append(&lumate->down_hd, &eu2->l);
        vu->up.eu_p = eu1;
        vumate->up.eu_p = eu2;
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_meonvu(vu=%p) returns eu=%p\n", (void *)vu, (void *)eu1);
    return eu1;
}

/* Turns the loopuse's child list into the vertex-loop form. */
static void mk_set_vertex_child(struct loopuse *lu, struct vertexuse *vu)
{
    // The vertexuse's own links belong to its vertex's vu_hd. The loopuse therefore only points at
    // it, and down_hd must not be walked as a list in this form; readers look at the first child's
    // magic.
    lu->down_hd.forw = &vu->l;
    lu->down_hd.back = NULL;
}

// Both loopuses get the same orientation. In a new shell with maxindex 5 and v null, the loop is
// 5, its uses 6 and 7, vertexuse 4 is reused and its mate becomes 8.
struct loopuse *nmg_mlv(uint32_t *parent, struct vertex *v, int orientation)
{
    if (!parent || (*parent != NMG_SHELL_MAGIC && *parent != NMG_FACEUSE_MAGIC))
        ku_bomb("nmg_mlv() unknown parent for loopuse!\n");
    if (v)
        NMG_CK_VERTEX(v);
    struct model *m = nmg_find_model(parent);
    struct loop *l;
    struct loopuse *lu1, *lu2;
    MK_GET_NUMBERED(l, loop, m);
    MK_GET_NUMBERED(lu1, loopuse, m);
    MK_GET_NUMBERED(lu2, loopuse, m);
    l->magic = NMG_LOOP_MAGIC;
    l->lu_p = lu1;
    struct loopuse *lus[2] = { lu1, lu2 };
    for (int i = 0; i < 2; i++) {
        lus[i]->l.magic = NMG_LOOPUSE_MAGIC;
        ku_list_init(&lus[i]->down_hd);
        lus[i]->l_p = l;
        lus[i]->lumate_p = lus[1 - i];
        lus[i]->orientation = orientation;
    }
    struct vertexuse *vu1;
    if (*parent == NMG_SHELL_MAGIC) {
        struct shell *s = (struct shell *)parent;
        lu1->up.s_p = s;
        lu2->up.s_p = s;
        ku_list_insert(&s->lu_hd, &lu1->l);
        ku_list_insert(&lu1->l, &lu2->l);
        // As in nmg_me, the lone vertexuse gives way to real content. It becomes the loop's own
        // and moves to v if one was given; otherwise its vertex stays.
        if (s->vu_p) {
            vu1 = s->vu_p;
            s->vu_p = NULL;
            vu1->up.lu_p = lu1;
            if (v)
                nmg_movevu(vu1, v);
        } else {
            vu1 = v ? nmg_mvu(v, &lu1->l.magic, m) : nmg_mvvu(&lu1->l.magic, m);
        }
    } else {
        struct faceuse *fu = (struct faceuse *)parent;
        NMG_CK_FACEUSE(fu->fumate_p);
        lu1->up.fu_p = fu;
        // In a face the two uses part: lu2 goes under the mate faceuse, whereas in a shell both
        // share one list.
        lu2->up.fu_p = fu->fumate_p;
        ku_list_insert(&fu->lu_hd, &lu1->l);
        ku_list_insert(&fu->fumate_p->lu_hd, &lu2->l);
        vu1 = v ? nmg_mvu(v, &lu1->l.magic, m) : nmg_mvvu(&lu1->l.magic, m);
    }
    // Reads vu1->v_p, so it has to follow nmg_movevu for both uses to sit on the same vertex.
    struct vertexuse *vu2 = nmg_mvu(vu1->v_p, &lu2->l.magic, m);
    mk_set_vertex_child(lu1, vu1);
    mk_set_vertex_child(lu2, vu2);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_mlv(up=%p, v=%p, %s) returns lu=%p on vu=%p\n", (void *)parent, (void *)v,
               nmg_orientation(orientation), (void *)lu1, (void *)vu1);
    return lu1;
}

// Moves a wire loop and its mate out of the shell's lu_hd into a new pair of faceuses. The face
// has no plane yet; nmg_face_g or nmg_face_g_snurb adds the geometry.
struct faceuse *nmg_mf(struct loopuse *lu1)
{
    NMG_CK_LOOPUSE(lu1);
    if (*lu1->up.magic_p != NMG_SHELL_MAGIC)
        ku_bomb("nmg_mf() loop must be child of shell for making face\n");
    struct loopuse *lu2 = lu1->lumate_p;
    NMG_CK_LOOPUSE(lu2);
    if (lu2->up.magic_p != lu1->up.magic_p)
        ku_bomb("nmg_mf() loopuse mate does not have same parent\n");
    struct shell *s = lu1->up.s_p;
    struct model *m = nmg_find_model(&s->l.magic);
    struct face *f;
    struct faceuse *fu1, *fu2;
    MK_GET_NUMBERED(f, face, m);
    MK_GET_NUMBERED(fu1, faceuse, m);
    MK_GET_NUMBERED(fu2, faceuse, m);
    f->l.magic = NMG_FACE_MAGIC;
    // Linked to itself because it is on no f_hd yet; geom_new_plane and nmg_face_g_snurb insert it
    // there.
    f->l.forw = f->l.back = &f->l;
    f->fu_p = fu1;
    f->flip = 0;
    struct faceuse *fus[2] = { fu1, fu2 };
    for (int i = 0; i < 2; i++) {
        fus[i]->l.magic = NMG_FACEUSE_MAGIC;
        ku_list_init(&fus[i]->lu_hd);
        fus[i]->s_p = s;
        fus[i]->fumate_p = fus[1 - i];
        fus[i]->f_p = f;
        // Stays unspecified until geometry is assigned, when geom_orient_pair sets both sides.
        fus[i]->orientation = OT_UNSPEC;
    }
    // The links serve one list at a time, so both uses leave the shell's list before they join the
    // faceuses.
    ku_list_dequeue(&lu1->l);
    ku_list_dequeue(&lu2->l);
    ku_list_append(&fu1->lu_hd, &lu1->l);
    ku_list_append(&fu2->lu_hd, &lu2->l);
    lu1->up.fu_p = fu1;
    lu2->up.fu_p = fu2;
    lu1->orientation = OT_SAME;
    lu2->orientation = OT_SAME;
    ku_list_append(&s->fu_hd, &fu2->l);
    ku_list_append(&s->fu_hd, &fu1->l);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_mf(lu1=%p) returns fu=%p\n", (void *)lu1, (void *)fu1);
    return fu1;
}
