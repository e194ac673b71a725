/*
 * pr_radial.cpp: dumps of the faces around one edge, each use with its
 * loopuse, face, faceuse, shell, orientation letters and face angle.
 *
 * Invariant: read-only; a dump never raises for the geometry of the edge
 * it describes: an edge without a usable length takes the fixed frame.
 */
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_pr.h"

#define PR_RAD_DEG 57.29577951308232

/* The orientation letter of the radial lines (N S O U B, I otherwise). */
static const char *pr_rad_letter(int orientation)
{
    static const char *const letters[] = { "N", "S", "O", "U", "B" };
    return orientation >= 0 && orientation <= OT_BOOLPLACE ? letters[orientation] : "I";
}

void nmg_pr_one_eu_vecs(const struct edgeuse *eu, const vect_t xvec, const vect_t yvec,
                        const vect_t zvec, const struct kn_tol *tol)
{
    (void)tol;
    NMG_CK_EDGEUSE(eu);
    const struct loopuse *lu = NULL;
    const struct faceuse *fu = NULL;
    const struct face *f = NULL;
    const char *lu_o = "W", *fu_o = "W";
    if (*eu->up.magic_p == NMG_LOOPUSE_MAGIC) {
        lu = eu->up.lu_p;
        NMG_CK_LOOPUSE(lu);
        lu_o = pr_rad_letter(lu->orientation);
        if (*lu->up.magic_p == NMG_FACEUSE_MAGIC) {
            fu = lu->up.fu_p;
            NMG_CK_FACEUSE(fu);
            f = fu->f_p;
            NMG_CK_FACE(f);
            fu_o = pr_rad_letter(fu->orientation);
        }
    }
    const struct shell *s = nmg_find_s_of_eu(eu);
    NMG_CK_SHELL(s);
    if (f && f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC) {
        ku_log(" %p, lu=%p=%1.1s, f=%p, fu=%p=%1.1s, s=%p SNURB\n", (const void *)eu,
               (const void *)lu, lu_o, (const void *)f, (const void *)fu, fu_o, (const void *)s);
        return;
    }
    double ang = nmg_measure_fu_angle(eu, xvec, yvec, zvec);
    ku_log(" %p, lu=%p=%1.1s, f=%p, fu=%p=%1.1s, s=%p %g deg\n", (const void *)eu, (const void *)lu,
           lu_o, (const void *)f, (const void *)fu, fu_o, (const void *)s, ang * PR_RAD_DEG);
}

void nmg_pr_fu_around_eu_vecs(const struct edgeuse *eu, const vect_t xvec, const vect_t yvec,
                              const vect_t zvec, const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu);
    KN_CK_TOL(tol);
    ku_log("nmg_pr_fu_around_eu_vecs(eu=%p) e=%p\n", (const void *)eu, (const void *)eu->e_p);
    const struct edgeuse *start = eu->eumate_p, *e1 = start;
    do {
        NMG_CK_EDGEUSE(e1);
        nmg_pr_one_eu_vecs(e1, xvec, yvec, zvec, tol);
        nmg_pr_one_eu_vecs(e1->eumate_p, xvec, yvec, zvec, tol);
        e1 = e1->eumate_p->radial_p;
    } while (e1 != start);
}

/* 1 when the edge gives a frame of its own: distinct ends with coordinates
 * at least the tolerance apart, and a line or no geometry. */
static int pr_rad_has_frame(const struct edgeuse *eu, const struct kn_tol *tol)
{
    const struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
    if (a == b)
        return 0;
    if (eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC)
        return 0;
    if (!a->vg_p || !b->vg_p)
        return 1; /* nmg_eu_2vecs_perp reports the missing coordinates */
    vect_t d;
    KN_VSUB2(d, b->vg_p->coord, a->vg_p->coord);
    return KN_MAGNITUDE(d) >= tol->dist;
}

void nmg_pr_fu_around_eu(const struct edgeuse *eu, const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu);
    KN_CK_TOL(tol);
    ku_log("nmg_pr_fu_around_eu(%p)\n", (const void *)eu);
    vect_t xvec = { 1, 0, 0 }, yvec = { 0, 1, 0 }, zvec = { 0, 0, 1 };
    if (pr_rad_has_frame(eu, tol))
        nmg_eu_2vecs_perp(xvec, yvec, zvec, eu, tol);
    nmg_pr_fu_around_eu_vecs(eu, xvec, yvec, zvec, tol);
}
