/*
 * mod_shell_merge.cpp: merging the coplanar faces of a shell.
 *
 * Each outward faceuse in list order becomes a destination D once and
 * takes in every later outward face C that lies on its plane and faces its
 * way.  Only faces sharing D's plane record or with a box within dist of
 * D's can pass, so the candidates come from those: a grid of the face
 * boxes (its cells found by hash, cell_runs.h), built once (no box changes during the pass: C is killed when
 * merged and D's box is left as it was), and D's plane record's face list.
 * Candidates are tried in list order, which keeps the merge order of the
 * plain pairwise walk.
 *
 * Invariant: scratch tables come from nmg_calloc and hold no destructor;
 * a merged faceuse is marked dead by index before it is freed.
 */
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "cell_runs.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_shell.h"

#define MERGE_MAX_CELLS 64 /* a box over more cells is a candidate always */

/* One cell entry: a hashed cell and the ordinal of a face in it. */
struct merge_cell {
    uint64_t key;
    int32_t ord;
};

struct merge_state {
    struct faceuse **fus; /* outward faceuses in list order (ordinals) */
    int32_t n;
    int32_t *ord_of; /* by faceuse index: ordinal, or -1 */
    uint8_t *dead;   /* by ordinal */
    uint8_t *dest;   /* by ordinal: used as a destination */
    int32_t *stamp;  /* by ordinal: last destination that collected it */
    struct merge_cell *cells;
    size_t ncells;
    struct cell_runs runs; /* each cell key's run of cells */
    int32_t *big; /* ordinals of boxes over too many cells */
    int32_t nbig;
    int32_t *cand; /* scratch: candidates of one destination */
    size_t ncand, cap_cand;
    point_t min;
    double size;
    const struct kn_tol *tol;
};

static uint64_t merge_key(int64_t x, int64_t y, int64_t z)
{
    return (uint64_t)x * 0x9E3779B97F4A7C15ULL ^ (uint64_t)y * 0xC2B2AE3D27D4EB4FULL ^
           (uint64_t)z * 0x165667B19E3779F9ULL;
}

static int64_t merge_cell_of(const struct merge_state *st, double v, int axis)
{
    return (int64_t)((v - st->min[axis]) / st->size);
}

/* The cell range of a box grown by dist; 0 when it spans too many. */
static int merge_range(const struct merge_state *st, const struct face *f, int64_t lo[3],
                       int64_t hi[3])
{
    int64_t cells = 1;
    for (int a = 0; a < 3; a++) {
        lo[a] = merge_cell_of(st, f->min_pt[a] - st->tol->dist, a);
        hi[a] = merge_cell_of(st, f->max_pt[a] + st->tol->dist, a);
        cells *= hi[a] - lo[a] + 1;
    }
    return cells <= MERGE_MAX_CELLS;
}

/* Cells by key, then ordinal: each pair occurs once, so the order is
 * total and any sort gives the same array. */
static bool merge_before(const struct merge_cell &x, const struct merge_cell &y)
{
    return x.key != y.key ? x.key < y.key : x.ord < y.ord;
}

/* Cell size from the shell's extent and face count, and never below the
 * mean face extent: a face then spans about two cells a side, where
 * smaller cells would enter each face, and return each candidate, in many
 * more. */
static void merge_grid_size(struct merge_state *st)
{
    point_t max;
    KN_VSETALL(st->min, 1e73);
    KN_VSETALL(max, -1e73);
    double sum = 0;
    for (int32_t i = 0; i < st->n; i++) {
        const struct face *f = st->fus[i]->f_p;
        KN_VMIN(st->min, f->min_pt);
        KN_VMAX(max, f->max_pt);
        double e = 0;
        for (int a = 0; a < 3; a++)
            if (f->max_pt[a] - f->min_pt[a] > e)
                e = f->max_pt[a] - f->min_pt[a];
        sum += e;
    }
    double ext = 0;
    for (int a = 0; a < 3; a++)
        if (max[a] - st->min[a] > ext)
            ext = max[a] - st->min[a];
    double side = 1;
    while (side * side < st->n)
        side++;
    st->size = ext > 0 ? ext / side : 1;
    if (st->n > 0 && sum / st->n > st->size)
        st->size = sum / st->n;
    if (st->size < 4 * st->tol->dist)
        st->size = 4 * st->tol->dist;
}

/* Enters every face box into the grid. */
static void merge_build(struct merge_state *st)
{
    merge_grid_size(st);
    size_t cap = 0;
    st->big = (int32_t *)nmg_calloc((size_t)st->n + 1, sizeof(int32_t), "coplanar merge grid");
    for (int32_t i = 0; i < st->n; i++) {
        int64_t lo[3], hi[3];
        if (!merge_range(st, st->fus[i]->f_p, lo, hi)) {
            st->big[st->nbig++] = i;
            continue;
        }
        for (int64_t x = lo[0]; x <= hi[0]; x++)
            for (int64_t y = lo[1]; y <= hi[1]; y++)
                for (int64_t z = lo[2]; z <= hi[2]; z++) {
                    if (st->ncells == cap) {
                        cap = cap ? 2 * cap : 256;
                        st->cells = (struct merge_cell *)nmg_realloc(
                            st->cells, cap * sizeof(*st->cells), "coplanar merge grid");
                    }
                    st->cells[st->ncells].key = merge_key(x, y, z);
                    st->cells[st->ncells].ord = i;
                    st->ncells++;
                }
    }
    if (st->ncells)
        std::sort(st->cells, st->cells + st->ncells, merge_before);
    cell_runs_build(&st->runs, st->cells, st->ncells, sizeof(*st->cells));
}

/* Adds ordinal o to d's candidates when it is later, alive and new. */
static void merge_add(struct merge_state *st, int32_t d, int32_t o)
{
    if (o <= d || st->dead[o] || st->dest[o] || st->stamp[o] == d)
        return;
    st->stamp[o] = d;
    if (st->ncand == st->cap_cand) {
        st->cap_cand = st->cap_cand ? 2 * st->cap_cand : 64;
        st->cand = (int32_t *)nmg_realloc(st->cand, st->cap_cand * sizeof(int32_t),
                                          "coplanar merge candidates");
    }
    st->cand[st->ncand++] = o;
}

/* The faces in the cell of key. */
static void merge_add_cell(struct merge_state *st, int32_t d, uint64_t key)
{
    size_t i, end = cell_runs_find(&st->runs, key, &i);
    for (; i < end; i++)
        merge_add(st, d, st->cells[i].ord);
}

/* Every later face that could merge into destination d, in list order. */
static void merge_collect(struct merge_state *st, int32_t d)
{
    st->ncand = 0;
    const struct face *f = st->fus[d]->f_p;
    if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
        const struct face *g;
        KU_LIST_FOR(g, const struct face, &f->g.plane_p->f_hd)
        {
            const struct faceuse *fu = g->fu_p;
            if (fu->orientation != OT_SAME)
                fu = fu->fumate_p;
            if (st->ord_of[fu->index] >= 0)
                merge_add(st, d, st->ord_of[fu->index]);
        }
    }
    int64_t lo[3], hi[3];
    if (merge_range(st, f, lo, hi)) {
        for (int64_t x = lo[0]; x <= hi[0]; x++)
            for (int64_t y = lo[1]; y <= hi[1]; y++)
                for (int64_t z = lo[2]; z <= hi[2]; z++)
                    merge_add_cell(st, d, merge_key(x, y, z));
        for (int32_t i = 0; i < st->nbig; i++)
            merge_add(st, d, st->big[i]);
    } else {
        for (int32_t o = d + 1; o < st->n; o++)
            merge_add(st, d, o);
    }
    if (st->ncand > 1)
        std::sort(st->cand, st->cand + st->ncand);
}

/* The outward plane of fu. */
static void merge_fu_plane(plane_t pl, const struct faceuse *fu)
{
    const struct face *f = fu->f_p;
    KN_HMOVE(pl, f->g.plane_p->N);
    if ((fu->orientation != OT_SAME) != (f->flip != 0)) {
        KN_VREVERSE(pl, pl);
        pl[3] = -pl[3];
    }
}

/* The boxes of f1 and f2 overlap or lie within dist on every axis. */
static int merge_boxes_near(const struct face *f1, const struct face *f2, double dist)
{
    for (int i = 0; i < 3; i++)
        if (f1->min_pt[i] > f2->max_pt[i] + dist || f2->min_pt[i] > f1->max_pt[i] + dist)
            return 0;
    return 1;
}

/* C (fu2) may be merged into D (fu1). */
static int merge_coplanar(struct faceuse *fu1, struct faceuse *fu2, const struct kn_tol *tol)
{
    struct face *f1 = fu1->f_p, *f2 = fu2->f_p;
    if (f1->g.magic_p == f2->g.magic_p && f1->flip == f2->flip)
        return 1;
    if (!f1->g.magic_p || !f2->g.magic_p || *f1->g.magic_p != NMG_FACE_G_PLANE_MAGIC ||
        *f2->g.magic_p != NMG_FACE_G_PLANE_MAGIC)
        return 0;
    if (!merge_boxes_near(f1, f2, tol->dist))
        return 0;
    plane_t n1, n2;
    merge_fu_plane(n1, fu1);
    merge_fu_plane(n2, fu2);
    double dd = n1[3] - n2[3];
    if (!(dd > -tol->dist && dd < tol->dist))
        return 0;
    if (KN_VDOT(n1, n2) < 1e-77)
        return 0;
    return nmg_ck_fu_verts(fu2, f1, tol) == 0 && nmg_ck_fu_verts(fu1, f2, tol) == 0;
}

/* Merges into destination d every candidate that passes. */
static void merge_into(struct merge_state *st, int32_t d, int simplify, struct ku_list *vlfree)
{
    struct faceuse *fu1 = st->fus[d];
    st->dest[d] = 1;
    merge_collect(st, d);
    for (size_t i = 0; i < st->ncand; i++) {
        int32_t o = st->cand[i];
        if (st->dead[o])
            continue;
        struct faceuse *fu2 = st->fus[o];
        if (fu2 == fu1->fumate_p || fu1 == fu2->fumate_p)
            ku_bomb("nmg_shell_coplanar_face_merge() mate confusion\n");
        if (!merge_coplanar(fu1, fu2, st->tol))
            continue;
        st->dead[o] = 1;
        nmg_jf(fu1, fu2);
        if (simplify) {
            struct loopuse *lu;
            KU_LIST_FOR(lu, struct loopuse, &fu1->lu_hd) nmg_simplify_loop(lu, vlfree);
        }
    }
}

/* Numbers the outward faceuses of s in list order. */
static void merge_number(struct merge_state *st, struct shell *s, int32_t maxindex)
{
    st->ord_of =
        (int32_t *)nmg_malloc(((size_t)maxindex + 1) * sizeof(int32_t), "coplanar merge ordinals");
    for (int32_t i = 0; i <= maxindex; i++)
        st->ord_of[i] = -1;
    size_t n = ku_list_len(&s->fu_hd);
    st->fus = (struct faceuse **)nmg_calloc(n + 1, sizeof(*st->fus), "coplanar merge faces");
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME)
            continue;
        st->ord_of[fu->index] = st->n;
        st->fus[st->n++] = fu;
    }
    st->dead = (uint8_t *)nmg_calloc((size_t)st->n + 1, 1, "coplanar merge marks");
    st->dest = (uint8_t *)nmg_calloc((size_t)st->n + 1, 1, "coplanar merge marks");
    st->stamp =
        (int32_t *)nmg_malloc(((size_t)st->n + 1) * sizeof(int32_t), "coplanar merge marks");
    for (int32_t i = 0; i <= st->n; i++)
        st->stamp[i] = -1;
}

static void merge_free(struct merge_state *st)
{
    nmg_free(st->ord_of, "coplanar merge ordinals");
    nmg_free(st->fus, "coplanar merge faces");
    nmg_free(st->dead, "coplanar merge marks");
    nmg_free(st->dest, "coplanar merge marks");
    nmg_free(st->stamp, "coplanar merge marks");
    nmg_free(st->cells, "coplanar merge grid");
    cell_runs_free(&st->runs);
    nmg_free(st->big, "coplanar merge grid");
    nmg_free(st->cand, "coplanar merge candidates");
}

void nmg_shell_coplanar_face_merge(struct shell *s, const struct kn_tol *tol, int simplify,
                                   struct ku_list *vlfree)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    const struct model *m = nmg_find_model(&s->l.magic);
    struct merge_state st;
    memset(&st, 0, sizeof(st));
    st.tol = tol;
    merge_number(&st, s, m->maxindex);
    merge_build(&st);
    /* outward sides only: an OT_SAME use against an OT_OPPOSITE one facing
     * the same way belongs to a face whose outside opposes */
    for (int32_t d = 0; d + 1 < st.n; d++)
        if (!st.dead[d])
            merge_into(&st, d, simplify, vlfree);
    merge_free(&st);
    nmg_shell_a(s, tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_shell_coplanar_face_merge(s=%p, tol=%p, simplify=%d)\n", (void *)s,
               (const void *)tol, simplify);
}
