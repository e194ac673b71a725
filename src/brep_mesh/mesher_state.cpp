/*
 * mesher_state.cpp: creation, tolerance setting and destruction of the
 * mesher state, and the registration of its points and normals.
 *
 * Invariant: every point and normal the mesher allocates is registered
 * exactly once, so destruction deletes each shared object once however
 * many faces list it; curve copies live in `edge_curves`, one per edge.
 */
#include "brep_mesh/mesher_state.h"

#include "ku/log.h"

#include <cmath>

namespace kbm {

brep_mesher_state::~brep_mesher_state()
{
    for (auto &kv : edge_segments)
        for (edge_segment *s : kv.second)
            delete s;
    for (ON_NurbsCurve *c : edge_curves)
        delete c;
    for (ON_3dPoint *p : all_points)
        delete p;
    for (ON_3dVector *n : all_normals)
        delete n;
    for (auto &kv : point_audits)
        delete kv.second;
    delete brep;
}

void brep_mesher_state::register_point(ON_3dPoint *p, int face, int vert, int trim, int edge,
                                       double u, double v)
{
    all_points.push_back(p);
    point_audit *a = new point_audit;
    a->face_index = face;
    a->vert_index = vert;
    a->trim_index = trim;
    a->edge_index = edge;
    a->uv = ON_2dPoint(u, v);
    a->point = ON_3dPoint(0.0, 0.0, 0.0);
    point_audit *&slot = point_audits[p];
    delete slot;
    slot = a;
}

void brep_mesher_state::register_normal(ON_3dVector *n, const ON_3dPoint &p, int face, int vert,
                                        int trim, int edge, double u, double v)
{
    all_normals.push_back(n);
    point_audit *a = new point_audit;
    a->face_index = face;
    a->vert_index = vert;
    a->trim_index = trim;
    a->edge_index = edge;
    a->uv = ON_2dPoint(u, v);
    a->point = p;
    point_audit *&slot = point_audits[n];
    delete slot;
    slot = a;
}

edge_segment *brep_mesher_state::new_segment(const edge_segment *from)
{
    edge_segment *s = new edge_segment;
    s->seq = next_segment_seq++;
    s->mesher = this;
    if (from) {
        s->edge_index = from->edge_index;
        s->edge_kind = from->edge_kind;
        s->ctrl_len = from->ctrl_len;
        s->curve = from->curve;
        s->brep = from->brep;
        s->mesher = from->mesher;
    }
    return s;
}

bool brep_mesher_state::over_budget(int face, const char *what, double reached)
{
    /* A split adds up to two points to a face (both trims of a seam). */
    if (face < 0 || mesh(face).points.size() + 2 <= MESH_FACE_POINT_BUDGET)
        return false;
    if (budget_faces.insert(face).second)
        ku_log("face %d: %zu point budget reached in the %s; tolerance reached %g\n", face,
               (size_t)MESH_FACE_POINT_BUDGET, what, reached);
    return true;
}

brep_mesher_state *brep_mesher_create(const ON_Brep *brep, const char *name)
{
    brep_mesher_state *s = new brep_mesher_state;
    s->orig_brep = brep;
    s->name = name ? name : "(NULL)";
    return s;
}

void brep_mesher_set_tol(brep_mesher_state *state, const mesher_tolerances *tol)
{
    if (!state)
        return;
    state->tol = tol ? *tol : mesher_tolerances();
    state->norm_cos = -1.0;
    if (state->brep)
        state->derive_mesher_limits();
}

void brep_mesher_destroy(brep_mesher_state *state)
{
    delete state;
}

double vector_angle_deg(const ON_3dVector &a, const ON_3dVector &b)
{
    double d = std::fmin(std::fabs(kon::ON_DotProduct(a, b)), 1.0);
    if (std::fabs(d - 1.0) < MESH_SET_MIN)
        return 0.0;
    return std::acos(d) * 180.0 / M_PI;
}

} // namespace kbm
