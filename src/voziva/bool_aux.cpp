/*
 * bool_aux.cpp: the boolean driver's helpers: marking what two shells
 * already share, counting dangling faces, removing back-to-back loop
 * pairs of one shell, and drawing open edges.
 *
 * Invariant: only nmg_kill_opposed_loops edits the model; its table
 * entries are removed before their loops are killed, so it never reads a
 * freed loop, and it compares a loop only with the later loops through its
 * start vertex, in table order, which finds the pair all later loops
 * would.
 */
#include <stdio.h>

#include "kn/plot.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/ptbl.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_manif.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_visit.h"

void nmg_classify_shared_edges_verts(struct shell *sA, struct shell *sB, char **classlist,
                                     struct ku_list *vlfree)
{
    NMG_CK_SHELL(sA);
    NMG_CK_SHELL(sB);
    struct ku_ptbl t;
    nmg_vertex_tabulate(&t, &sA->l.magic, vlfree);
    for (int64_t i = 0; i < t.end; i++) {
        const struct vertex *v = (const struct vertex *)t.buffer[i];
        const struct vertexuse *vu;
        KU_LIST_FOR(vu, const struct vertexuse, &v->vu_hd)
        {
            if (nmg_find_s_of_vu(vu) == sB) {
                classlist[NMG_CLASS_AonBshared][v->index] = 1;
                classlist[NMG_CLASSLIST_B + NMG_CLASS_AonBshared][v->index] = 1;
                break;
            }
        }
    }
    ku_ptbl_free(&t);
    nmg_edge_tabulate(&t, &sA->l.magic, vlfree);
    for (int64_t i = 0; i < t.end; i++) {
        const struct edge *e = (const struct edge *)t.buffer[i];
        const struct edgeuse *start = e->eu_p, *eu = start;
        do {
            if (nmg_find_s_of_eu(eu) == sB) {
                classlist[NMG_CLASS_AonBshared][e->index] = 1;
                classlist[NMG_CLASSLIST_B + NMG_CLASS_AonBshared][e->index] = 1;
                break;
            }
            eu = eu->eumate_p->radial_p;
        } while (eu != start && eu != start->eumate_p);
    }
    ku_ptbl_free(&t);
}

struct bool_aux_dangling {
    char *visited;
    const char *manifolds;
    int count;
};

void nmg_dangling_fu_visit(uint32_t *rec, void *state, int after, struct ku_list *vlfree)
{
    (void)after;
    (void)vlfree;
    const struct faceuse *fu = (const struct faceuse *)rec;
    NMG_CK_FACEUSE(fu);
    struct bool_aux_dangling *st = (struct bool_aux_dangling *)state;
    if (fu->orientation != OT_SAME || st->visited[fu->index])
        return;
    st->visited[fu->index] = 1;
    if (nmg_dangling_face(fu, st->manifolds))
        st->count++;
}

int nmg_count_dangling_faces(const uint32_t *magic_p, const char *manifolds,
                             struct ku_list *vlfree)
{
    const struct model *m = nmg_find_model(magic_p);
    struct nmg_visit_handlers h = {};
    h.bef_faceuse = nmg_dangling_fu_visit;
    struct bool_aux_dangling st = {
        (char *)nmg_calloc((size_t)m->maxindex + 1, 1, "visited[]"), manifolds, 0
    };
    nmg_visit((uint32_t *)magic_p, &h, &st, vlfree);
    nmg_free(st.visited, "visited[]");
    return st.count;
}

/* The use of an edge of lu that starts at v, or null. */
static const struct edgeuse *bool_aux_eu_at(const struct loopuse *lu, const struct vertex *v)
{
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    if (eu->vu_p->v_p == v)
        return eu;
    return NULL;
}

/* 1 when lu2 runs through lu1's vertices in the opposite direction and
 * through no others (a longer loop that passes them on a stretch of its
 * way bounds more than lu1 does). */
static int bool_aux_opposed(const struct loopuse *lu1, const struct loopuse *lu2)
{
    if (ku_list_len(&lu1->down_hd) != ku_list_len(&lu2->down_hd))
        return 0;
    const struct edgeuse *eu1 = NMG_LIST_FIRST(const struct edgeuse, &lu1->down_hd);
    const struct edgeuse *eu2 = bool_aux_eu_at(lu2, eu1->vu_p->v_p);
    if (!eu2)
        return 0;
    const struct edgeuse *start = eu1;
    do {
        if (eu1->vu_p->v_p != eu2->vu_p->v_p)
            return 0;
        const struct ku_list *hd1 = &lu1->down_hd, *hd2 = &lu2->down_hd;
        eu1 = (const struct edgeuse *)(eu1->l.back == hd1 ? hd1->back : eu1->l.back);
        eu2 = (const struct edgeuse *)(eu2->l.forw == hd2 ? hd2->forw : eu2->l.forw);
    } while (eu1 != start);
    return 1;
}

/* Kills lu and the faceuse it empties; 1 when that emptied the shell. */
static int bool_aux_kill_loop(struct loopuse *lu, struct shell *s)
{
    struct faceuse *fu = lu->up.fu_p;
    if (nmg_klu(lu) && nmg_kfu(fu))
        return 1;
    return nmg_shell_is_empty(s);
}

/* The loops of nmg_kill_opposed_loops in table order (null once killed):
 * seq[lu->index] is a live loop's place + 1 (0: not in the table or
 * killed); cand holds the places of one loop's candidates. */
struct bool_aux_loops {
    struct loopuse **lu; /* by place */
    int64_t n;
    int64_t *seq;        /* by structure index, maxindex entries */
    int32_t maxindex;
    int64_t *cand;
    int64_t ncand, capcand;
};

static int64_t bool_aux_seq(const struct bool_aux_loops *t, const struct loopuse *lu)
{
    return lu->index >= 0 && lu->index < t->maxindex ? t->seq[lu->index] : 0;
}

/* Appends place p (kept sorted, once) to the candidates. */
static void bool_aux_add_cand(struct bool_aux_loops *t, int64_t p)
{
    int64_t k = t->ncand;
    while (k > 0 && t->cand[k - 1] > p)
        k--;
    if (k > 0 && t->cand[k - 1] == p)
        return;
    if (t->ncand == t->capcand) {
        t->capcand = t->capcand ? 2 * t->capcand : 16;
        t->cand = (int64_t *)nmg_realloc(t->cand, (size_t)t->capcand * sizeof(int64_t),
                                         "opposed loop candidates");
    }
    for (int64_t q = t->ncand; q > k; q--)
        t->cand[q] = t->cand[q - 1];
    t->cand[k] = p;
    t->ncand++;
}

/* The first live loop after place i in table order, in another faceuse,
 * running through lu1's vertices the other way; null when none.  Only the
 * loops through lu1's start vertex can be, so only they are compared. */
static struct loopuse *bool_aux_partner(struct bool_aux_loops *t, int64_t i)
{
    struct loopuse *lu1 = t->lu[i];
    const struct vertex *v = NMG_LIST_FIRST(const struct edgeuse, &lu1->down_hd)->vu_p->v_p;
    t->ncand = 0;
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &v->vu_hd)
    {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu = vu->up.eu_p;
        if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
            continue;
        int64_t p = bool_aux_seq(t, eu->up.lu_p) - 1;
        if (p > i)
            bool_aux_add_cand(t, p);
    }
    for (int64_t k = 0; k < t->ncand; k++) {
        struct loopuse *lu2 = t->lu[t->cand[k]];
        if (lu1->up.fu_p != lu2->up.fu_p && bool_aux_opposed(lu1, lu2))
            return lu2;
    }
    return NULL;
}

void nmg_kill_opposed_loops(struct shell *s)
{
    NMG_CK_SHELL(s);
    const struct model *m = nmg_find_model(&s->l.magic);
    struct bool_aux_loops t = {};
    t.maxindex = m->maxindex;
    t.seq = (int64_t *)nmg_calloc((size_t)m->maxindex + 1, sizeof(int64_t), "opposed loop places");
    int64_t cap = 64;
    t.lu = (struct loopuse **)nmg_malloc((size_t)cap * sizeof(*t.lu), " &loops");
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        if (fu->orientation != OT_SAME)
            continue;
        struct loopuse *lu;
        KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
        {
            if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
                continue;
            if (t.n == cap) {
                cap *= 2;
                t.lu = (struct loopuse **)nmg_realloc(t.lu, (size_t)cap * sizeof(*t.lu), " &loops");
            }
            if (lu->index >= 0 && lu->index < t.maxindex)
                t.seq[lu->index] = t.n + 1;
            t.lu[t.n++] = lu;
        }
    }
    /* a pair's places are cleared before its loops die, so no freed loop
     * is read */
    for (int64_t i = 0; i < t.n; i++) {
        if (!t.lu[i])
            continue;
        struct loopuse *lu2 = bool_aux_partner(&t, i);
        if (!lu2)
            continue;
        struct loopuse *lu1 = t.lu[i];
        t.lu[i] = NULL;
        t.lu[bool_aux_seq(&t, lu2) - 1] = NULL;
        t.seq[lu1->index] = 0;
        t.seq[lu2->index] = 0;
        if (bool_aux_kill_loop(lu1, s) || bool_aux_kill_loop(lu2, s))
            break;
    }
    nmg_free(t.cand, "opposed loop candidates");
    nmg_free(t.lu, " &loops");
    nmg_free(t.seq, "opposed loop places");
}

int nmg_plot_open_edges(const uint32_t *magic_p, const char *prefix, struct ku_list *vlfree)
{
    struct ku_ptbl faces;
    nmg_face_tabulate(&faces, magic_p, vlfree);
    FILE *fp = NULL;
    int count = 0;
    for (int64_t i = 0; i < faces.end; i++) {
        const struct face *f = (const struct face *)faces.buffer[i];
        const struct faceuse *fu = f->fu_p;
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
                continue;
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            {
                if (nmg_radial_face_edge_in_shell(eu) != eu->eumate_p)
                    continue;
                count++;
                if (!(nmg_debug & NMG_DEBUG_PL_LOOP))
                    continue;
                if (!fp) {
                    char lit[NMG_PLOT_NAME_MAX], name[NMG_PLOT_NAME_MAX];
                    snprintf(lit, sizeof lit, "%s.%p.pl", prefix, (const void *)magic_p);
                    fp = nmg_plot_open(name, sizeof name, lit, NULL, NULL);
                    if (!fp)
                        continue;
                }
                kn_plot3_vline(fp, eu->vu_p->v_p->vg_p->coord,
                               eu->eumate_p->vu_p->v_p->vg_p->coord);
            }
        }
    }
    if (fp)
        fclose(fp);
    ku_ptbl_free(&faces);
    return count;
}

void nmg_show_shell_loops(const struct shell *s, char **classlist, int fresh, int decoration,
                          const char *str, struct ku_list *vlfree)
{
    NMG_CK_SHELL(s);
    uint32_t saved = nmg_debug;
    char label[128];
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        if (fu->orientation == OT_OPPOSITE)
            continue;
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC ||
                lu->orientation == OT_OPPOSITE)
                continue;
            snprintf(label, sizeof label, "%s=%p", str, (const void *)lu);
            nmg_show_broken_classifier_stuff(&lu->l.magic, classlist, fresh, decoration, label,
                                             vlfree);
        }
    }
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd)
    {
        snprintf(label, sizeof label, "%s=%p (wire)", str, (const void *)lu);
        nmg_show_broken_classifier_stuff(&lu->l.magic, classlist, fresh, decoration, label,
                                         vlfree);
    }
    nmg_debug = saved;
}
