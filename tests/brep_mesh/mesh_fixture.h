/* A small owner of points and normals for face-mesh tests: the mesh does
 * not own them, so the fixture keeps them alive at stable addresses. */
#ifndef BREP_MESH_MESH_FIXTURE_H
#define BREP_MESH_MESH_FIXTURE_H

#include "brep_mesh/face_mesh.h"

#include <deque>
#include <vector>

struct mesh_fixture {
    std::deque<kon::ON_3dPoint> pts;
    std::deque<kon::ON_3dVector> nrm;
    kbm::face_tri_mesh m;

    int point(double x, double y, double z)
    {
        pts.emplace_back(x, y, z);
        return m.add_point(&pts.back());
    }
    /* A normal for vertex v. */
    void normal(int v, double x, double y, double z)
    {
        nrm.emplace_back(x, y, z);
        m.normal_map[v] = m.add_normal(&nrm.back());
    }
    bool add(int a, int b, int c)
    {
        kbm::mesh_tri t(a, b, c);
        return m.add_triangle(t);
    }
    /* Live triangle indices in the mesh's walk order. */
    std::vector<uint64_t> walk() const
    {
        std::vector<uint64_t> out;
        kbm::tri_order_list::iterator it;
        for (m.tri_order.get_first(it); !m.tri_order.is_null(it); m.tri_order.next(it))
            out.push_back(m.tri_order.current(it).payload);
        return out;
    }
    /* Live triangle indices, from the walk. */
    std::set<uint64_t> live() const
    {
        std::set<uint64_t> out;
        kbm::tri_order_list::iterator it;
        for (m.tri_order.get_first(it); !m.tri_order.is_null(it); m.tri_order.next(it))
            out.insert(m.tri_order.current(it).payload);
        return out;
    }
};

#endif /* BREP_MESH_MESH_FIXTURE_H */
