/*
 * nmg_text.cpp: the non-manifold primitive's text form (get) and its
 * editing by vertex and face lists (adjust).
 *
 * Invariant: adjust checks every pair (vertex lists, face loops, vertex
 * indices) before it touches anything, builds the new faces on a clone of
 * the model and hands the clone over only when every new face got a
 * plane; a call answering 1 leaves the model exactly as it was.
 */
#include "virer/primitives/nmg_row.h"

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "virer/rtg.h"
#include "voziva/nmg_copy.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_shell.h"

#define NMG_TEXT_OK    0
#define NMG_TEXT_ERROR 1

/* ---- get ---- */

/* Position of every vertex of tab by its structure index (-1: none). */
static int64_t *nmg_text_positions(const struct model *m, const struct ku_ptbl *tab)
{
    int64_t *pos = (int64_t *)ku_malloc((size_t)m->maxindex * sizeof(int64_t), "nmg vert pos");
    for (int32_t i = 0; i < m->maxindex; i++)
        pos[i] = -1;
    for (int64_t i = 0; i < tab->end; i++) {
        const struct vertex *v = (const struct vertex *)tab->buffer[i];
        if (v->index >= 0 && v->index < m->maxindex)
            pos[v->index] = i;
    }
    return pos;
}

static void nmg_text_put_vertices(struct ku_vls *str, const struct ku_ptbl *tab)
{
    for (int64_t i = 0; i < tab->end; i++) {
        const fastf_t *p = ((const struct vertex *)tab->buffer[i])->vg_p->coord;
        ku_vls_printf(str, " { %.25g %.25g %.25g }", p[0], p[1], p[2]);
    }
}

static intmax_t nmg_text_pos_of(const int64_t *pos, const struct vertexuse *vu)
{
    return (intmax_t)pos[vu->v_p->index];
}

static void nmg_text_put_loop(struct ku_vls *str, const struct loopuse *lu, const int64_t *pos)
{
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
        const struct vertexuse *vu = NMG_LIST_FIRST(const struct vertexuse, &lu->down_hd);
        ku_vls_printf(str, " %jd", nmg_text_pos_of(pos, vu));
        return;
    }
    ku_vls_strcat(str, " {");
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        ku_vls_printf(str, " %jd", nmg_text_pos_of(pos, eu->vu_p));
    ku_vls_strcat(str, " }");
}

/* A face's loops: the outer ones first, then the holes, each kind in list
 * order, so that adjust, which takes the first loop of a face list for the
 * face and the others for holes, reads back the same face (loops are
 * appended to a face as they are made, the outer one first). */
static void nmg_text_put_loops(struct ku_vls *str, const struct faceuse *fu, const int64_t *pos)
{
    for (int holes = 0; holes < 2; holes++) {
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            if ((lu->orientation == OT_OPPOSITE) == (holes == 1))
                nmg_text_put_loop(str, lu, pos);
        }
    }
}

/* The face lists: regions, shells and faceuses from the end of their
 * lists, edgeuses from the front. */
static void nmg_text_put_faces(struct ku_vls *str, const struct model *m, const int64_t *pos)
{
    for (const struct ku_list *rl = m->r_hd.back; rl != &m->r_hd; rl = rl->back) {
        const struct nmgregion *r = (const struct nmgregion *)rl;
        for (const struct ku_list *sl = r->s_hd.back; sl != &r->s_hd; sl = sl->back) {
            const struct shell *s = (const struct shell *)sl;
            for (const struct ku_list *fl = s->fu_hd.back; fl != &s->fu_hd; fl = fl->back) {
                const struct faceuse *fu = (const struct faceuse *)fl;
                if (fu->orientation != OT_SAME)
                    continue;
                ku_vls_strcat(str, " F {");
                nmg_text_put_loops(str, fu, pos);
                ku_vls_strcat(str, " }");
            }
        }
    }
}

static int nmg_text_all_have_geometry(const struct ku_ptbl *tab)
{
    for (int64_t i = 0; i < tab->end; i++)
        if (!((const struct vertex *)tab->buffer[i])->vg_p)
            return 0;
    return 1;
}

int rt_nmg_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr)
{
    RT_CK_DB_INTERNAL(ip);
    const struct model *m = (const struct model *)ip->idb_ptr;
    NMG_CK_MODEL(m);
    int whole = !attr;
    if (!whole && strcmp(attr, "V") != 0) {
        ku_vls_strcat(logstr, "Unrecognized parameter\n");
        return NMG_TEXT_ERROR;
    }
    struct ku_ptbl tab; /* made by the tabulator */
    nmg_vertex_tabulate(&tab, &m->magic, rt_vlfree());
    if (!nmg_text_all_have_geometry(&tab)) {
        ku_ptbl_free(&tab);
        ku_vls_strcat(logstr, "Vertex has no geometry\n");
        return NMG_TEXT_ERROR;
    }
    if (!whole) {
        nmg_text_put_vertices(logstr, &tab);
        ku_ptbl_free(&tab);
        return NMG_TEXT_OK;
    }
    ku_vls_strcpy(logstr, "nmg V {");
    nmg_text_put_vertices(logstr, &tab);
    ku_vls_strcat(logstr, " }");
    if (m->maxindex > 0) {
        int64_t *pos = nmg_text_positions(m, &tab);
        nmg_text_put_faces(logstr, m, pos);
        ku_free(pos, "nmg vert pos");
    }
    ku_ptbl_free(&tab);
    return NMG_TEXT_OK;
}

/* ---- adjust ---- */

/* One entry of the vertex table: its point and, once made, its vertex. */
struct nmg_text_vert {
    point_t pt;
    struct vertex *v;
};

/* The fixed tolerance the boxes are rebuilt with. */
static const struct kn_tol nmg_text_tol = { KN_TOL_MAGIC, 0.0005, 2.5e-07, 1e-06, 0.999999 };

/* 1 with *out set when text is one whole finite number. */
static int nmg_text_number(const char *text, double *out)
{
    char *end = NULL;
    errno = 0;
    double d = strtod(text, &end);
    if (end == text || *end != '\0' || !isfinite(d))
        return 0;
    *out = d;
    return 1;
}

/* 1 with *out set when text is one whole integer in [0, n). */
static int nmg_text_index(const char *text, int n, int *out)
{
    char *end = NULL;
    errno = 0;
    long l = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno || l < 0 || l >= n)
        return 0;
    *out = (int)l;
    return 1;
}

/* The vertex table of the list text into *verts (*n entries); 0, or 1
 * with the error text appended and nothing kept. */
static int nmg_text_read_verts(struct ku_vls *logstr, const char *text,
                               struct nmg_text_vert **verts, int *n)
{
    int argc = 0;
    const char **argv = NULL;
    if (ku_argv_from_tcl_list(text, &argc, &argv) != 0) {
        ku_vls_strcat(logstr, "ERROR: failed to parse vertex list\n");
        return NMG_TEXT_ERROR;
    }
    if (argc < 1) {
        ku_free((void *)argv, "argv");
        ku_vls_strcat(logstr, "ERROR: no vertices found\n");
        return NMG_TEXT_ERROR;
    }
    struct nmg_text_vert *tab =
        (struct nmg_text_vert *)ku_calloc((size_t)argc, sizeof(*tab), "verts");
    int ret = NMG_TEXT_OK;
    for (int i = 0; i < argc && ret == NMG_TEXT_OK; i++) {
        int pc = 0;
        const char **pv = NULL;
        int ok = ku_argv_from_tcl_list(argv[i], &pc, &pv) == 0;
        ok = ok && pc == 3;
        for (int k = 0; ok && k < 3; k++)
            ok = nmg_text_number(pv[k], &tab[i].pt[k]);
        if (pv)
            ku_free((void *)pv, "argv");
        if (!ok) {
            ku_vls_strcat(logstr, "ERROR: incorrect number of coordinates for vertex\n");
            ret = NMG_TEXT_ERROR;
        }
    }
    ku_free((void *)argv, "argv");
    if (ret != NMG_TEXT_OK) {
        ku_free(tab, "verts");
        return ret;
    }
    *verts = tab;
    *n = argc;
    return NMG_TEXT_OK;
}

/* The indices of one loop into idx (room for *len, grown as needed):
 * 0, or 1 with the error text appended.  A loop needs three distinct
 * vertices of the table. */
static int nmg_text_read_loop(struct ku_vls *logstr, const char *text, int nverts, int **idx,
                              int *cap, int *len)
{
    int argc = 0;
    const char **argv = NULL;
    if (ku_argv_from_tcl_list(text, &argc, &argv) != 0 || argc < 1) {
        if (argv)
            ku_free((void *)argv, "argv");
        ku_vls_strcat(logstr, "ERROR: unable to parse face list\n");
        return NMG_TEXT_ERROR;
    }
    if (argc > *cap) {
        *idx = (int *)ku_realloc(*idx, (size_t)argc * sizeof(int), "face loop");
        *cap = argc;
    }
    int ret = NMG_TEXT_OK;
    for (int i = 0; i < argc && ret == NMG_TEXT_OK; i++) {
        double dummy;
        if (nmg_text_index(argv[i], nverts, &(*idx)[i]))
            continue;
        ku_vls_strcat(logstr, nmg_text_number(argv[i], &dummy) && strchr(argv[i], '.') == NULL
                                  ? "ERROR: face vertex index out of range\n"
                                  : "ERROR: unable to parse face list\n");
        ret = NMG_TEXT_ERROR;
    }
    ku_free((void *)argv, "argv");
    if (ret != NMG_TEXT_OK)
        return ret;
    if (argc < 3) {
        ku_vls_strcat(logstr, "ERROR: a face loop needs at least three vertices\n");
        return NMG_TEXT_ERROR;
    }
    for (int i = 0; i < argc; i++)
        for (int j = i + 1; j < argc; j++)
            if ((*idx)[i] == (*idx)[j]) {
                ku_vls_strcat(logstr, "ERROR: a face loop repeats a vertex\n");
                return NMG_TEXT_ERROR;
            }
    *len = argc;
    return NMG_TEXT_OK;
}

/* 1 when the loop idx[0..len-1] has two neighbours at one point: the
 * edge between them would have no length, which edge geometry refuses. */
static int nmg_text_loop_has_null_edge(const struct nmg_text_vert *tab, const int *idx, int len)
{
    for (int i = 0; i < len; i++) {
        const fastf_t *a = tab[idx[i]].pt, *b = tab[idx[(i + 1) % len]].pt;
        int same = 1;
        for (int k = 0; k < 3; k++)
            same &= fabs(a[k] - b[k]) < 1e-77;
        if (same)
            return 1;
    }
    return 0;
}

/* Checks one F value against the table of nverts entries: 0 or 1. */
static int nmg_text_check_face(struct ku_vls *logstr, const char *text,
                               const struct nmg_text_vert *tab, int nverts)
{
    int argc = 0;
    const char **argv = NULL;
    if (ku_argv_from_tcl_list(text, &argc, &argv) != 0) {
        ku_vls_strcat(logstr, "ERROR: failed to parse face list\n");
        return NMG_TEXT_ERROR;
    }
    if (argc < 1) {
        ku_free((void *)argv, "argv");
        ku_vls_strcat(logstr, "ERROR: no face loops found\n");
        return NMG_TEXT_ERROR;
    }
    int *idx = NULL, cap = 0, len = 0;
    int ret = NMG_TEXT_OK;
    for (int i = 0; i < argc && ret == NMG_TEXT_OK; i++) {
        ret = nmg_text_read_loop(logstr, argv[i], nverts, &idx, &cap, &len);
        if (ret == NMG_TEXT_OK && nmg_text_loop_has_null_edge(tab, idx, len)) {
            ku_vls_strcat(logstr, "ERROR: a face loop has an edge of no length\n");
            ret = NMG_TEXT_ERROR;
        }
    }
    if (idx)
        ku_free(idx, "face loop");
    ku_free((void *)argv, "argv");
    return ret;
}

/* The first shell of the first region, made when the model has none. */
static struct shell *nmg_text_target_shell(struct model *m)
{
    if (ku_list_is_empty(&m->r_hd))
        (void)nmg_mrsv(m);
    struct nmgregion *r = NMG_LIST_FIRST(struct nmgregion, &m->r_hd);
    return NMG_LIST_FIRST(struct shell, &r->s_hd);
}

/* Builds one checked F value in s: the first loop a face, the others
 * holes of it.  The new faceuse is recorded in made. */
static void nmg_text_build_face(struct shell *s, const char *text, struct nmg_text_vert *tab,
                                struct ku_ptbl *made)
{
    int argc = 0;
    const char **argv = NULL;
    (void)ku_argv_from_tcl_list(text, &argc, &argv);
    int *idx = NULL, cap = 0, len = 0;
    struct faceuse *fu = NULL;
    for (int i = 0; i < argc; i++) {
        (void)nmg_text_read_loop(NULL, argv[i], INT32_MAX, &idx, &cap, &len);
        if (i == 0) {
            struct vertex ***vp =
                (struct vertex ***)ku_malloc((size_t)len * sizeof(*vp), "face verts");
            for (int k = 0; k < len; k++)
                vp[k] = &tab[idx[k]].v;
            fu = nmg_cmface(s, vp, len);
            ku_free(vp, "face verts");
            ku_ptbl_ins(made, fu);
            continue;
        }
        struct vertex **vv = (struct vertex **)ku_malloc((size_t)len * sizeof(*vv), "hole verts");
        for (int k = 0; k < len; k++)
            vv[k] = tab[idx[k]].v;
        (void)nmg_add_loop_to_face(s, fu, vv, len, OT_OPPOSITE);
        for (int k = 0; k < len; k++)
            tab[idx[k]].v = vv[k];
        ku_free(vv, "hole verts");
    }
    if (idx)
        ku_free(idx, "face loop");
    ku_free((void *)argv, "argv");
}

/* Answers of nmg_text_finish besides 0. */
#define NMG_TEXT_NO_PLANE 1
#define NMG_TEXT_NOT_FLAT 2

/* 1 when every vertex of fu's loops lies within the fixed tolerance of
 * its face's plane: the ray intersector's edge and vertex rules assume
 * flat faces. */
static int nmg_text_face_is_flat(const struct faceuse *fu)
{
    const struct face_g_plane *fg = fu->f_p->g.plane_p;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            const fastf_t *p = eu->vu_p->v_p->vg_p->coord;
            if (fabs(KN_VDOT(fg->N, p) - fg->N[3]) > nmg_text_tol.dist)
                return 0;
        }
    }
    return 1;
}

/* Coordinates for every vertex made, planes for the shell's flat faces
 * (an older face whose plane cannot be fitted keeps the one it had): 0,
 * or why a face made by this call is refused. */
static int nmg_text_finish(struct shell *s, struct nmg_text_vert *tab, int nverts,
                           const struct ku_ptbl *made)
{
    for (int i = 0; i < nverts; i++)
        if (tab[i].v)
            nmg_vertex_gv(tab[i].v, tab[i].pt);
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        if (fu->orientation != OT_SAME)
            continue;
        const struct face *f = fu->f_p;
        if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC)
            continue; /* a curved face keeps its surface */
        (void)nmg_calc_face_g(fu, rt_vlfree());
    }
    /* a new face starts without geometry and keeps none when no plane fits */
    for (int64_t i = 0; i < made->end; i++)
        if (!((const struct faceuse *)made->buffer[i])->f_p->g.magic_p)
            return NMG_TEXT_NO_PLANE;
    for (int64_t i = 0; i < made->end; i++)
        if (!nmg_text_face_is_flat((const struct faceuse *)made->buffer[i]))
            return NMG_TEXT_NOT_FLAT;
    return 0;
}

/* Pass over the pairs before anything is changed: the last V table and
 * the check of every key and F value.  0 or 1. */
static int nmg_text_check_pairs(struct ku_vls *logstr, int argc, const char **argv,
                                struct nmg_text_vert **tab, int *nverts)
{
    if (argc % 2) {
        ku_vls_printf(logstr, "ERROR: %s has no value\n", argv[argc - 1]);
        return NMG_TEXT_ERROR;
    }
    for (int i = 0; i < argc; i += 2) {
        if (strcmp(argv[i], "V") != 0)
            continue;
        if (*tab)
            ku_free(*tab, "verts");
        *tab = NULL;
        if (nmg_text_read_verts(logstr, argv[i + 1], tab, nverts) != NMG_TEXT_OK)
            return NMG_TEXT_ERROR;
    }
    for (int i = 0; i < argc; i += 2) {
        if (strcmp(argv[i], "V") == 0)
            continue;
        if (strcmp(argv[i], "F") != 0) {
            ku_vls_strcat(logstr, "ERROR: Unrecognized parameter, must be V or F\n");
            return NMG_TEXT_ERROR;
        }
        if (!*tab) {
            ku_vls_strcat(logstr, "ERROR: cannot set faces without vertices\n");
            return NMG_TEXT_ERROR;
        }
        if (nmg_text_check_face(logstr, argv[i + 1], *tab, *nverts) != NMG_TEXT_OK)
            return NMG_TEXT_ERROR;
    }
    return NMG_TEXT_OK;
}

int rt_nmg_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv)
{
    RT_CK_DB_INTERNAL(ip);
    struct model *orig = (struct model *)ip->idb_ptr;
    NMG_CK_MODEL(orig);
    struct nmg_text_vert *tab = NULL;
    int nverts = 0;
    if (nmg_text_check_pairs(logstr, argc, argv, &tab, &nverts) != NMG_TEXT_OK) {
        if (tab)
            ku_free(tab, "verts");
        return NMG_TEXT_ERROR;
    }
    if (!tab)
        return NMG_TEXT_OK; /* no pair: nothing to do */
    int has_faces = 0;
    for (int i = 0; i < argc; i += 2)
        has_faces |= strcmp(argv[i], "F") == 0;
    if (!has_faces) {
        ku_free(tab, "verts"); /* vertices alone make nothing */
        return NMG_TEXT_OK;
    }
    struct model *m = nmg_clone_model(orig);
    struct shell *s = nmg_text_target_shell(m);
    struct ku_ptbl made;
    ku_ptbl_init(&made, 16, "nmg faces made");
    for (int i = 0; i < argc; i += 2)
        if (strcmp(argv[i], "F") == 0)
            nmg_text_build_face(s, argv[i + 1], tab, &made);
    int failed = nmg_text_finish(s, tab, nverts, &made);
    ku_ptbl_free(&made);
    ku_free(tab, "verts");
    if (failed) {
        nmg_km(m);
        ku_vls_strcat(logstr, failed == NMG_TEXT_NO_PLANE
                                  ? "ERROR: a face has no plane (its vertices are collinear)\n"
                                  : "ERROR: a face's vertices do not lie in one plane\n");
        return NMG_TEXT_ERROR;
    }
    nmg_rebound(m, &nmg_text_tol);
    ip->idb_ptr = m;
    nmg_km(orig);
    return NMG_TEXT_OK;
}
