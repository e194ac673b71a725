/*
 * peer.h: the corefinement side of bench_nmg_bool_peer, in a translation
 * unit of its own (the peer's headers and ours both name a `face`).  Only
 * plain polygons cross between the two.
 */
#ifndef BENCH_NMG_BOOL_PEER_H
#define BENCH_NMG_BOOL_PEER_H

#include <array>
#include <vector>

typedef std::vector<std::vector<std::array<double, 3>>> bench_polys;

/* The peer's left-deep union (is_union) or difference of the closed
 * meshes polys[0], polys[1], ... (convex polygons, fanned into triangles,
 * corners shared by equal coordinates): its time in ms, *closed 1 when
 * every step succeeded and the result is closed.  Defined only when the
 * peer was found (KORVID_BENCH_CGAL). */
double bench_peer_bool(const std::vector<bench_polys> &polys, int is_union, int *closed);

#endif /* BENCH_NMG_BOOL_PEER_H */
