/*
 * loop_growth.cpp: the patch loop of the repair: a closed loop polygon next
 * to a bad triangle, grown triangle by triangle over the mesh until the
 * seed and every target point lie inside, then triangulated anew.
 *
 * Invariant: the growth changes the mesh only through
 * refresh_boundary_sets; its triangles change in process_seed alone.
 */
#include "brep_mesh/face_mesh.h"

namespace kbm {

loop_polygon *face_tri_mesh::start_patch_loop(const mesh_tri &, bool, const ON_Plane *)
{
    return nullptr;
}

long face_tri_mesh::grow_loop(loop_polygon &, double, bool, const mesh_tri &, bool)
{
    return LOOP_GROWTH_FAILED;
}

std::vector<ctriangle> face_tri_mesh::candidate_ctris(loop_polygon &, double, bool, bool)
{
    return std::vector<ctriangle>();
}

int face_tri_mesh::classify_candidate(loop_polygon &, std::set<mesh_uedge> &,
                                      std::set<mesh_uedge> &, int &, const ctriangle &)
{
    return CANDIDATE_UNUSABLE;
}

} // namespace kbm
