/*
 * shell_check.h: independent checks of a tessellated solid, for the tests
 * and benchmarks of every shape's tessellation.  The model is read through
 * its records alone (lists, mates, radial links, geometry), never through
 * the library's finders or verifiers, so a fault in those cannot hide one
 * in a tessellator.
 *
 * Invariant: nothing here changes the model; every check returns the
 * first fault found as text ("" when there is none), so a test can print
 * it beside the shape that failed.
 */
#ifndef SHELL_CHECK_H
#define SHELL_CHECK_H

#include <functional>
#include <string>
#include <vector>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "voziva/nmg.h"

namespace shell_check {

/* One faceuse of a shell, its loops as the uses wind them. */
struct Face {
    const struct faceuse *fu;
    std::vector<const struct vertexuse *> vus; /* first loop, at each edgeuse's start */
    /* the loops after the first (holes, further pieces of the face) */
    std::vector<std::vector<const struct vertexuse *>> more;

    /* Every loop: vus first, then more. */
    std::vector<const std::vector<const struct vertexuse *> *> loops() const
    {
        std::vector<const std::vector<const struct vertexuse *> *> all = { &vus };
        for (const auto &l : more)
            all.push_back(&l);
        return all;
    }
};

/* Every faceuse of a region, both sides, with the counts of a closed
 * polyhedron: faces (OT_SAME uses), distinct edges and vertices of all
 * their loops. */
struct Shell {
    int shells = 0;
    std::vector<Face> same, opposite;
    int edges = 0, vertices = 0;
    int unoriented = 0;  /* faceuses neither OT_SAME nor OT_OPPOSITE */
    int extra_loops = 0; /* loops after a face's first (in Face::more) */
    std::string fault;   /* a broken link met while collecting */

    int faces() const
    {
        return (int)same.size();
    }
    /* V - E + F (2 for a sphere only when no face has more than one loop). */
    int euler() const
    {
        return vertices - edges + faces();
    }
};

/* The faces of every shell of r. */
Shell collect(const struct nmgregion *r);

/* The coordinates of a use's vertex (fatal to the test when missing). */
const double *at(const struct vertexuse *vu);

/* "" when every edge of the OT_SAME faces' loops is run exactly twice,
 * once each way, by two different faces, its four uses forming one radial
 * fan; and every vertex's corners form one cycle (a manifold disk). */
std::string closed_fault(const Shell &sh);

/* Volume enclosed by the OT_SAME faces (divergence theorem, fan of each
 * of their loops, long double): positive for an outward shell. */
long double volume(const Shell &sh);

/* The largest of f over the shell's vertices. */
double max_over_vertices(const Shell &sh, const std::function<double(const double p[3])> &f);

/* The largest of f over the midpoints of the edges of the OT_SAME faces'
 * loops and over their first loops' vertex centroids (chord and face
 * sag). */
double max_over_edge_midpoints(const Shell &sh, const std::function<double(const double p[3])> &f);
double max_over_face_centroids(const Shell &sh, const std::function<double(const double p[3])> &f);

/* The analytic normal wanted on a use: returns false when the use should
 * carry none (an apex, a flat face); p its vertex, face_n the unit winding
 * normal of its OT_SAME face. */
using NormalFn = std::function<bool(const double p[3], const double face_n[3], double n[3])>;

/* "" when every use of an OT_SAME face that wants a normal carries n (within
 * tol in each component), every use of its OT_OPPOSITE mate -n, and every
 * use that wants none carries none. */
std::string normal_fault(const Shell &sh, const NormalFn &want, double tol);

/* "" when every face carries a plane whose normal agrees with the winding
 * of its OT_SAME first loop (dot above 0.99) and every vertex of its loops
 * lies within dist of it. */
std::string plane_fault(const Shell &sh, double dist);

/* Unit winding normal of a face (Newell's sum). */
void winding_normal(const Face &f, double n[3]);

/* A point of a NURBS surface or curve by de Boor's algorithm in long
 * double, written here apart from the library's evaluator: the surface's
 * mesh holds s_size[0] rows along v by s_size[1] columns along u, each
 * point of pt_type >> 5 coordinates, the last a weight when pt_type's low
 * bit (rational) is set; the result is divided by the weight.  A curve's
 * missing coordinates read as 0. */
void eval_snurb(const struct face_g_snurb *s, double u, double v, double out[3]);
void eval_cnurb(const struct edge_g_cnurb *c, double t, double out[3]);

/* A tolerance record of the three fields. */
struct kg_tess_tol ttol_of(double abs, double rel, double norm);

/* One call of a row's tessellation (or NURBS) slot on a copy of a record
 * in a fresh model, the result collected; the model is freed with it. */
struct TessRun {
    struct rt_db_internal in;
    struct model *m = nullptr;
    struct nmgregion *r = nullptr;
    int ret = -100;
    Shell sh;

    /* ft_tessellate of row id on size bytes at rec. */
    TessRun(int id, const void *rec, size_t size, const struct kg_tess_tol &ttol,
            const struct kn_tol &tol);
    /* ft_tnurb of row id when nurb is set. */
    TessRun(int id, const void *rec, size_t size, const struct kn_tol &tol, bool nurb);
    ~TessRun();
    /* 1 when the model holds no region. */
    bool model_empty() const;
    /* The record after the call (the slot may not change it). */
    const void *record() const
    {
        return in.idb_ptr;
    }
    TessRun(const TessRun &) = delete;
    TessRun &operator=(const TessRun &) = delete;

  private:
    void init(int id, const void *rec, size_t size);
};

} // namespace shell_check

#endif /* SHELL_CHECK_H */
