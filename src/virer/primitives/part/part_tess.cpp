/*
 * part_tess.cpp: the particle as one closed shell: a cap of rings on each
 * end sphere, ended at the circle where the hull's cone touches it, and
 * the frustum of quadrilaterals between those circles.
 *
 * Invariant: ring s (0 .. 2n + 1) holds 4 q_s vertices (one at a pole),
 * q_s = s for s <= n and 2n + 1 - s above; rings 0 .. n lie on the H-end
 * sphere at polar angles s (pi/2 - f) / n from its pole, rings n + 1 ..
 * 2n + 1 on the V-end sphere from pi/2 - f to its pole, f = asin((r_v -
 * r_h) / |H|), so both tangent circles share their azimuths and the body
 * quads lie on the cone's generators.  Vertex j of a ring sits at the end's
 * centre plus its radius times R^T w, w = (cos b sin a, sin b sin a, cos
 * a), R turning H onto +z; its normal is R^T w.  Scratch arrays are freed
 * on every return (a fatal error inside the non-manifold calls leaves
 * them, with the model, to the caller's recovery).
 */
#include "virer/primitives/part_tess.h"

#include <math.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim_tess.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/primitives/part.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"

#define PART_TESS_LABEL "rt_part_tess"

/* The rings and the faces made, in creation order. */
struct part_tess_mesh {
    int n, nrings, nverts, nfaces;
    int *q, *nv, *off;
    struct vertex **verts;
    fastf_t *norms;
    struct faceuse **faces;
};

static void part_tess_alloc(struct part_tess_mesh *m, int n)
{
    m->n = n;
    m->nrings = 2 * n + 2;
    m->q = (int *)ku_calloc((size_t)m->nrings, sizeof(int), "strips[]");
    m->nv = (int *)ku_calloc((size_t)m->nrings, sizeof(int), "strips[]");
    m->off = (int *)ku_calloc((size_t)m->nrings, sizeof(int), "strips[]");
    int total = 0;
    for (int s = 0; s < m->nrings; s++) {
        m->q[s] = s <= n ? s : 2 * n + 1 - s;
        m->nv[s] = m->q[s] ? 4 * m->q[s] : 1;
        m->off[s] = total;
        total += m->nv[s];
    }
    m->nverts = total;
    m->nfaces = 0;
    m->verts =
        (struct vertex **)ku_calloc((size_t)total, sizeof(struct vertex *), "strip vertex[]");
    m->norms = (fastf_t *)ku_calloc((size_t)total, 3 * sizeof(fastf_t), "strip normals[]");
    m->faces = (struct faceuse **)ku_calloc((size_t)8 * n * n + 4 * n, sizeof(struct faceuse *),
                                            "strip faceuse[]");
}

static void part_tess_release(struct part_tess_mesh *m)
{
    ku_free(m->q, "strips[]");
    ku_free(m->nv, "strips[]");
    ku_free(m->off, "strips[]");
    ku_free(m->verts, "strip vertex[]");
    ku_free(m->norms, "strip normals[]");
    ku_free(m->faces, "strip faceuse[]");
}

/* The slot of vertex j (modulo its count) of ring s. */
static struct vertex **part_tess_v(struct part_tess_mesh *m, int s, int j)
{
    return &m->verts[m->off[s] + j % m->nv[s]];
}

/* One face of n slots; 0, or -1 (logged) when it cannot be made. */
static int part_tess_face(struct part_tess_mesh *m, struct shell *sh, struct vertex **a,
                          struct vertex **b, struct vertex **c, struct vertex **d)
{
    struct vertex **f[4] = { a, b, c, d };
    struct faceuse *fu = nmg_cmface(sh, f, d ? 4 : 3);
    if (!fu) {
        ku_log("rt_part_tess() nmg_cmface failure\n");
        return -1;
    }
    m->faces[m->nfaces++] = fu;
    return 0;
}

/* The triangles between ring w (4 q_w vertices) and its narrower
 * neighbour ring c, towards the H pole when h_side. */
static int part_tess_band(struct part_tess_mesh *m, struct shell *sh, int w, int c, int h_side)
{
    for (int k = 0; k < 4; k++)
        for (int t = 0; t < m->q[w]; t++) {
            int jw = k * m->q[w] + t, jc = k * m->q[c] + t, more = t < m->q[w] - 1;
            struct vertex **w0 = part_tess_v(m, w, jw), **w1 = part_tess_v(m, w, jw + 1);
            struct vertex **c0 = part_tess_v(m, c, jc), **c1 = part_tess_v(m, c, jc + 1);
            if (h_side) {
                if (part_tess_face(m, sh, w0, w1, c0, NULL) < 0 ||
                    (more && part_tess_face(m, sh, w1, c1, c0, NULL) < 0))
                    return -1;
            } else if (part_tess_face(m, sh, w0, c0, w1, NULL) < 0 ||
                       (more && part_tess_face(m, sh, w1, c0, c1, NULL) < 0)) {
                return -1;
            }
        }
    return 0;
}

static int part_tess_faces(struct part_tess_mesh *m, struct shell *sh)
{
    int n = m->n;
    for (int s = 1; s <= n; s++)
        if (part_tess_band(m, sh, s, s - 1, 1) < 0)
            return -1;
    for (int i = 0; i < 4 * n; i++)
        if (part_tess_face(m, sh, part_tess_v(m, n + 1, i + 1), part_tess_v(m, n, i + 1),
                           part_tess_v(m, n, i), part_tess_v(m, n + 1, i)) < 0)
            return -1;
    for (int s = n + 2; s <= 2 * n + 1; s++)
        if (part_tess_band(m, sh, s - 1, s, 0) < 0)
            return -1;
    return 0;
}

static void part_tess_place(struct part_tess_mesh *m, const struct rt_part_internal *pip,
                            const struct kn_tol *tol)
{
    static const vect_t zaxis = { 0, 0, 1 };
    mat_t R, Rt;
    kn_mat_fromto(R, pip->part_H, zaxis, tol);
    kn_mat_transpose(Rt, R);
    double f = asin((pip->part_vrad - pip->part_hrad) / KN_MAGNITUDE(pip->part_H));
    double tangent = M_PI / 2.0 - f;
    point_t hcentre;
    KN_VADD2(hcentre, pip->part_V, pip->part_H);
    for (int s = 0; s < m->nrings; s++) {
        int h_end = s <= m->n;
        double a = h_end ? s * tangent / m->n : tangent + (s - m->n - 1) * (M_PI - tangent) / m->n;
        const fastf_t *c = h_end ? hcentre : pip->part_V;
        double rad = h_end ? pip->part_hrad : pip->part_vrad;
        for (int j = 0; j < m->nv[s]; j++) {
            double b = 2.0 * M_PI * j / m->nv[s];
            vect_t w, u;
            KN_VSET(w, cos(b) * sin(a), sin(b) * sin(a), cos(a));
            KN_MAT4X3VEC(u, Rt, w);
            int k = m->off[s] + j;
            fastf_t *nrm = &m->norms[3 * k];
            KN_VMOVE(nrm, u);
            kn_vec_unitize(nrm);
            if (m->verts[k]) {
                point_t p;
                KN_VJOIN1(p, c, rad, u);
                nmg_vertex_gv(m->verts[k], p);
            }
        }
    }
}

/* Rings from a pole to a tangent circle, or 0 (logged) when the record
 * cannot be tessellated. */
static int part_tess_rings(const struct rt_part_internal *pip, const struct kg_tess_tol *ttol,
                           const struct kn_tol *tol)
{
    double vals[8] = { pip->part_V[0], pip->part_V[1], pip->part_V[2], pip->part_H[0],
                       pip->part_H[1], pip->part_H[2], pip->part_vrad, pip->part_hrad };
    if (!prim_tess_finite(PART_TESS_LABEL, vals, 8))
        return 0;
    point_t c;
    double rad;
    if (rt_part_hull_is_ball(pip, c, &rad)) {
        ku_log("rt_part_tess: a particle whose hull is one sphere is not tessellated\n");
        return 0;
    }
    if (!(pip->part_vrad >= tol->dist) || !(pip->part_hrad >= tol->dist)) {
        ku_log("rt_part_tess: radii %g and %g must be at least the distance tolerance %g\n",
               pip->part_vrad, pip->part_hrad, tol->dist);
        return 0;
    }
    double maxrad = pip->part_vrad > pip->part_hrad ? pip->part_vrad : pip->part_hrad;
    double t = primitive_get_abs_tolerance(ttol, maxrad);
    double theta = 2.0 * acos(1.0 - (t < maxrad ? t : maxrad) / maxrad);
    if (ttol->norm > 0.0 && ttol->norm < theta)
        theta = ttol->norm;
    double n = floor(M_PI / 2.0 / theta + 0.999);
    if (!prim_tess_fits(PART_TESS_LABEL, 8.0 * n * n + 4.0 * n))
        return 0;
    return n < 2.0 ? 2 : (int)n;
}

int rt_part_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    NMG_CK_MODEL(m);
    RT_CK_DB_INTERNAL(ip);
    KN_CK_TOL(tol);
    const struct rt_part_internal *pip = (const struct rt_part_internal *)ip->idb_ptr;
    RT_CK_PART(pip);
    struct kg_tess_tol none;
    memset(&none, 0, sizeof(none));
    int n = part_tess_rings(pip, ttol ? ttol : &none, tol);
    if (!n)
        return PRIM_TESS_REFUSED;

    *r = nmg_mrsv(m);
    struct shell *sh = NMG_LIST_FIRST(struct shell, &(*r)->s_hd);
    struct part_tess_mesh mesh;
    part_tess_alloc(&mesh, n);
    if (part_tess_faces(&mesh, sh) < 0) {
        part_tess_release(&mesh);
        return PRIM_TESS_REFUSED;
    }
    part_tess_place(&mesh, pip, tol);
    for (int k = 0; k < mesh.nfaces; k++)
        if (!prim_tess_face_has_length(PART_TESS_LABEL, mesh.faces[k]) ||
            nmg_fu_planeeqn(mesh.faces[k], tol) < 0) {
            part_tess_release(&mesh);
            return PRIM_TESS_REFUSED;
        }
    for (int k = 0; k < mesh.nverts; k++)
        if (mesh.verts[k])
            prim_tess_vertex_normal(mesh.verts[k], &mesh.norms[3 * k]);
    nmg_region_a(*r, tol);
    part_tess_release(&mesh);
    return 0;
}
