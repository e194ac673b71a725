/*
 * face_snurb.cpp: points and outward normals of faces on NURBS surfaces.
 *
 * Invariant: the model is only read.  A face surface's points have three
 * coordinates, or four with the weight last for a rational one; any other
 * count is refused before the evaluator writes, so the result never
 * outgrows its four doubles.
 */
#include "voziva/nmg_plane.h"

#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nurb.h"

/* The surface of fu's face, or the fatal error for a face without one. */
static const struct face_g_snurb *snurb_of(const struct faceuse *fu)
{
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    if (!f->g.magic_p) {
        ku_log("nmg_snurb_fu_get_norm: face has no geometry (%p)\n", (const void *)f);
        ku_bomb("nmg_snurb_fu_get_norm: bad face\n");
    }
    if (*f->g.magic_p != NMG_FACE_G_SNURB_MAGIC) {
        ku_log("nmg_snurb_fu_get_norm: face is not a NURB face (%p)\n", (const void *)f);
        ku_bomb("nmg_snurb_fu_get_norm: bad face\n");
    }
    return f->g.snurb_p;
}

void nmg_snurb_fu_eval(const struct faceuse *fu, fastf_t u, fastf_t v, point_t pt)
{
    const struct face_g_snurb *sn = snurb_of(fu);
    int nc = sn->pt_type >> 5, rational = sn->pt_type & 1;
    if (nc != 3 && nc != 4) {
        ku_log("nmg_snurb_fu_eval: surface points have %d coordinates (%p)\n", nc,
               (const void *)sn);
        ku_bomb("nmg_snurb_fu_eval: bad surface\n");
    }
    if (rational && nc != 4) {
        ku_log("nmg_snurb_fu_eval: rational surface points have %d coordinates (%p)\n", nc,
               (const void *)sn);
        ku_bomb("nmg_snurb_fu_eval: bad surface\n");
    }
    hvect_t h;
    nmg_nurb_s_eval(sn, u, v, h);
    if (rational) {
        for (int k = 0; k < 3; k++)
            pt[k] = h[k] / h[3];
        return;
    }
    KN_VMOVE(pt, h);
}

void nmg_snurb_fu_get_norm(const struct faceuse *fu, fastf_t u, fastf_t v, vect_t norm)
{
    const struct face_g_snurb *sn = snurb_of(fu);
    nmg_nurb_s_norm(sn, u, v, norm);
    /* the surface's normal is the face's outward one on its OT_SAME side,
     * unless the face is flipped */
    int same = fu->orientation == OT_SAME;
    if (fu->f_p->flip ? same : !same)
        KN_VREVERSE(norm, norm);
}

void nmg_snurb_fu_get_norm_at_vu(const struct faceuse *fu, const struct vertexuse *vu, vect_t norm)
{
    NMG_CK_VERTEXUSE(vu);
    if (!vu->a.magic_p) {
        ku_log("nmg_snurb_fu_get_norm_at_vu: vertexuse does not have an attribute (%p)\n",
               (const void *)vu);
        ku_bomb("nmg_snurb_fu_get_norm_at_vu: bad VU\n");
    }
    if (*vu->a.magic_p != NMG_VERTEXUSE_A_CNURB_MAGIC) {
        ku_log("nmg_snurb_fu_get_norm_at_vu: vertexuse does not have a cnurb attribute (%p)\n",
               (const void *)vu);
        ku_bomb("nmg_snurb_fu_get_norm_at_vu: bad VU\n");
    }
    const struct vertexuse_a_cnurb *va = vu->a.cnurb_p;
    nmg_snurb_fu_get_norm(fu, va->param[0], va->param[1], norm);
}
