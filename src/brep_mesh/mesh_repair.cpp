/*
 * mesh_repair.cpp: the repair of one face mesh: bad triangles (seeds) are
 * replaced, each with the triangles around it, by grown and re-triangulated
 * patches.
 *
 * Invariant: the triangle set changes only through process_seed's removal
 * of a finished patch's absorbed triangles and addition of its new ones.
 */
#include "brep_mesh/face_mesh.h"

namespace kbm {

bool face_tri_mesh::process_seed(const mesh_tri &, bool, double, const ON_Plane *)
{
    return false;
}

bool face_tri_mesh::repair()
{
    return false;
}

} // namespace kbm
