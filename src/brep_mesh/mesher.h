/*
 * mesher.h: the mesher's interface, in calling order: create, set
 * tolerances (mesher_state.h), tessellate, export, destroy; and the
 * driver's per-face step and the assembly's audit, which the tests reach.
 *
 * Invariant: a state is used by one thread at a time; results are the
 * named MESH_* codes below.  Exported arrays are library blocks
 * (ku_calloc) owned by the caller; every point shared by faces is one
 * exported vertex, numbered by creation, so the arrays repeat exactly from
 * run to run.  Nothing here reaches the fatal-error path on purpose;
 * messages go through ku_log.
 */
#ifndef BREP_MESH_MESHER_H
#define BREP_MESH_MESHER_H

#include "brep_mesh/mesher_state.h"

struct kg_trimesh_defects;

namespace kbm {

/* Results of brep_mesher_tessellate. */
const int MESH_SOLID = 0;   /* every face meshed, the mesh a closed solid */
const int MESH_PARTIAL = 1; /* some faces only, or not a solid */
const int MESH_FAIL = -1;

/* Results of brep_mesher_export_mesh. */
const int MESH_EXPORT_OK = 0;
const int MESH_EXPORT_BAD_ARGS = -1;

/* Meshes the first face_count faces of the list (every face when
 * face_count is 0 or faces is null; indices outside the B-rep are
 * skipped).  The first call copies the B-rep and builds the shared
 * boundary, which later calls reuse.  MESH_SOLID, MESH_PARTIAL or
 * MESH_FAIL (a null state, an edge without two trims, an invalid B-rep
 * whose tables do not hold together, a failed set-up, no face meshed, a
 * failed assembly). */
int brep_mesher_tessellate(brep_mesher_state *state, int face_count, const int *faces);

/* Assembles the meshes of the listed faces (as for the tessellation) into
 * new arrays: faces and vertices always, normals and face_normals when
 * all four normal arguments are given.  Counts are set; an array with no
 * entries is left null.  MESH_EXPORT_BAD_ARGS, nothing allocated, for a
 * missing output, a mixed set of normal arguments, or a state without its
 * working copy. */
int brep_mesher_export_mesh(int **faces, int *face_count, double **vertices, int *vertex_count,
                            int **face_normals, int *face_normal_count, double **normals,
                            int *normal_count, brep_mesher_state *state, int list_count,
                            const int *list);

/* Frees the non-null arrays of an export. */
void brep_mesher_free_mesh(int *faces, double *vertices, int *face_normals, double *normals);

/* Logs the defects of an exported mesh with the origin of every vertex
 * involved (from the export that made the arrays). */
void audit_mesh(const brep_mesher_state &state, int face_count, const int *faces,
                const double *vertices, const kg_trimesh_defects &report);

/* The per-face step of a tessellation: samples, triangulates and repairs
 * face `face` of the working copy; false when it could not be meshed. */
bool tessellate_face(brep_mesher_state &state, int face);

/* Records the B-rep edges of one loop polygon in the mesh: its vertices in
 * `brep_edge_points`, its edges in `brep_edges`. */
void read_loop_edges(face_tri_mesh &mesh, loop_polygon &polygon);

} // namespace kbm

#endif /* BREP_MESH_MESHER_H */
