/*
 * kg/trimesh.h: closedness check of indexed triangle meshes and the
 * crossing-number point-in-polygon test.
 *
 * Both work on indices and exact comparisons, keep no state, take no lock
 * and write nothing to the log.
 */
#ifndef KG_TRIMESH_H
#define KG_TRIMESH_H

#include "korvid_export.h"
#include "kn/vmath.h"

#include <stddef.h>

KORVID_BEGIN_C

/*
 * What made kg_trimesh_check_solid fail.  The caller zero-fills it; the
 * check fills at most one category.  Face numbers are 0-based, ascending;
 * edges are (smaller, larger) vertex pairs, two ints each.  The arrays are
 * ku_calloc blocks that the caller releases with ku_free.
 */
struct kg_trimesh_defects {
    int degenerate_face_count;
    int *degenerate_faces;
    int unmatched_edge_count; /* used by one face only */
    int *unmatched_edges;
    int excess_edge_count; /* used by more than two faces */
    int *excess_edges;
    int misoriented_edge_count; /* both faces run it the same way */
    int *misoriented_edges;
};

/*
 * Is the mesh closed and consistently oriented (every edge used by exactly
 * two faces, once in each direction)?  vertices is only tested for null.
 * Without report: 0 yes, 1 no or bad arguments.  With report: 1 on bad
 * arguments (report untouched) or degenerate faces (listed in the report);
 * otherwise the number of faulty edges of the first failing category
 * (unmatched, then misoriented, then excess), listed in the report, or 0.
 */
int kg_trimesh_check_solid(int vertex_count, int face_count, const fastf_t *vertices,
                           const int *faces, struct kg_trimesh_defects *report);

/* 1 when test lies inside the polygon of count points by the even-odd
 * crossing rule, else 0.  A horizontal edge never counts; a vertex at the
 * point's height counts for the edge above it only. */
int kg_pnt2_in_polygon(size_t count, const point2d_t *points, const point2d_t test);

KORVID_END_C

#endif /* KG_TRIMESH_H */
