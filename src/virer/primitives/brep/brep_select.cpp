/*
 * brep_select.cpp: the B-rep row's selection slots: the control vertices
 * of the faces' NURBS surfaces nearest a picking ray, each its own
 * selection, and the translation of selected control vertices.
 *
 * Invariant: a vertex's position is its point (the weighted coordinates
 * divided by the weight), so rational surfaces are picked where they are
 * drawn; candidates live in one ku_calloc'ed array, freed before the slot
 * returns, so nothing here holds a container while it may reach ku_bomb.
 */
#include "virer/primitives/brep_select.h"

#include <math.h>

#include <algorithm>

#include "brep_cv_move.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "kn/line.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_nurbs_surface.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"

using namespace kon;

/* One control vertex seen by a pick. */
struct brep_cv_candidate {
    int face_index;
    int i;
    int j;
    double start_dist_sq; /* from the query's start */
    double line_dist_sq;  /* from the query's line */
};

/* The ordering of the picked vertices: nearer the start first. */
static bool rt_brep_cv_closer(const brep_cv_candidate &a, const brep_cv_candidate &b)
{
    return a.start_dist_sq < b.start_dist_sq;
}

/* The NURBS surface of face f, or null. */
static const ON_NurbsSurface *brep_select_nurbs(const ON_Brep &b, int f)
{
    return ON_NurbsSurface::Cast(b.m_F[f].SurfaceOf());
}

/* Fills cand (room for every control vertex of every NURBS face) with
   the vertices that have a finite point; returns their number and the
   smallest line distance in *min_line. */
static size_t brep_select_gather(const ON_Brep &b, const struct rt_selection_ray *q,
                                 brep_cv_candidate *cand, double *min_line)
{
    size_t n = 0;
    *min_line = INFINITY;
    for (int f = 0; f < b.m_F.Count(); f++) {
        const ON_NurbsSurface *ns = brep_select_nurbs(b, f);
        for (int i = 0; ns && i < ns->CVCount(0); i++) {
            for (int j = 0; j < ns->CVCount(1); j++) {
                ON_3dPoint p;
                if (!ns->GetCV(i, j, p) || !p.IsValid())
                    continue;
                point_t pt = { p.x, p.y, p.z };
                vect_t d;
                KN_VSUB2(d, pt, q->start);
                brep_cv_candidate c = { f, i, j, KN_MAGSQ(d),
                                        kn_distsq_line3_pnt3(q->start, q->dir, pt) };
                if (c.line_dist_sq < *min_line)
                    *min_line = c.line_dist_sq;
                cand[n++] = c;
            }
        }
    }
    return n;
}

/* Room for every control vertex of the B-rep's NURBS faces. */
static size_t brep_select_room(const ON_Brep &b)
{
    size_t n = 0;
    for (int f = 0; f < b.m_F.Count(); f++) {
        const ON_NurbsSurface *ns = brep_select_nurbs(b, f);
        if (ns)
            n += (size_t)std::max(0, ns->CVCount(0)) * (size_t)std::max(0, ns->CVCount(1));
    }
    return n;
}

static struct rt_selection *brep_select_one(const brep_cv_candidate &c)
{
    struct brep_selected_cvs *cvs =
        (struct brep_selected_cvs *)ku_calloc(1, sizeof(*cvs), "brep_selected_cvs");
    cvs->count = 1;
    cvs->cvs = (struct brep_cv_index *)ku_calloc(1, sizeof(*cvs->cvs), "brep_cv_index");
    cvs->cvs[0].face_index = c.face_index;
    cvs->cvs[0].i = c.i;
    cvs->cvs[0].j = c.j;
    struct rt_selection *sel = (struct rt_selection *)ku_calloc(1, sizeof(*sel), "rt_selection");
    sel->item = cvs;
    return sel;
}

struct rt_selection_set *rt_brep_find_selections(const struct rt_db_internal *ip,
                                                  const struct rt_selection_ray *query)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_brep_internal *bi = static_cast<const struct rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bi);
    if (!bi->brep || !query || bi->brep->m_F.Count() == 0)
        return nullptr;
    const ON_Brep &b = *bi->brep;
    size_t room = brep_select_room(b), n = 0;
    brep_cv_candidate *cand = room ? (brep_cv_candidate *)ku_calloc(room, sizeof(*cand),
                                                                    "brep_cv_candidate")
                                   : nullptr;
    double min_line = INFINITY;
    if (cand)
        n = brep_select_gather(b, query, cand, &min_line);
    /* only the vertices at the smallest distance from the line stay (a
       distance that is not a number never does) */
    size_t kept = 0;
    for (size_t k = 0; k < n; k++) {
        if (cand[k].line_dist_sq <= min_line)
            cand[kept++] = cand[k];
    }
    std::stable_sort(cand, cand + kept, rt_brep_cv_closer);

    struct rt_selection_set *set =
        (struct rt_selection_set *)ku_calloc(1, sizeof(*set), "rt_selection_set");
    ku_ptbl_init(&set->selections, kept, "brep selections");
    for (size_t k = 0; k < kept; k++)
        ku_ptbl_ins(&set->selections, brep_select_one(cand[k]));
    set->free_selection = rt_brep_free_selection;
    if (cand)
        ku_free(cand, "brep_cv_candidate");
    return set;
}

void rt_brep_free_selection(struct rt_selection *s)
{
    if (!s)
        return;
    struct brep_selected_cvs *cvs = (struct brep_selected_cvs *)s->item;
    if (cvs) {
        if (cvs->cvs)
            ku_free(cvs->cvs, "brep_cv_index");
        ku_free(cvs, "brep_selected_cvs");
    }
    ku_free(s, "rt_selection");
}

int rt_brep_process_selection(struct rt_db_internal *ip, struct db_i *dbip,
                              const struct rt_selection *selection,
                              const struct rt_selection_edit *op)
{
    (void)dbip;
    if (!op)
        return -1;
    if (op->kind == RT_SELECTION_EDIT_NONE)
        return 0;
    if (op->kind != RT_SELECTION_EDIT_TRANSLATE)
        return -1;
    RT_CK_DB_INTERNAL(ip);
    struct rt_brep_internal *bi = static_cast<struct rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bi);
    const struct brep_selected_cvs *cvs =
        selection ? (const struct brep_selected_cvs *)selection->item : nullptr;
    if (!bi->brep || !cvs || cvs->count < 1 || !cvs->cvs)
        return -1;
    ON_Brep *b = bi->brep;
    for (int k = 0; k < cvs->count; k++) {
        const struct brep_cv_index &cv = cvs->cvs[k];
        if (cv.face_index < 0 || cv.face_index >= b->m_F.Count()) {
            ku_log("%d is not a valid face index\n", cv.face_index);
            return -1;
        }
        int rc = brep_translate_scv(b, b->m_F[cv.face_index].m_si, cv.i, cv.j, op->delta[0],
                                    op->delta[1], op->delta[2]);
        if (rc < 0)
            return rc;
    }
    return 0;
}
