/*
 * brep_measure.h: the surface area and enclosed volume of a B-rep of
 * ours, integrated from its own surfaces and trims, as the truth the
 * peer's translated solid is held to.
 *
 * Invariant: nothing but the B-rep's evaluators is used (no NURBS form,
 * no mesh), so the figures are independent of the translation.
 */
#ifndef BENCH_BREP_MESH_PEER_BREP_MEASURE_H
#define BENCH_BREP_MESH_PEER_BREP_MEASURE_H

#include "nurbs/kon_brep.h"

namespace brep_measure {

/* The area of b's faces and the volume they enclose (outward faces give
 * a positive volume), by Green's theorem over each face's trimmed
 * parameter domain: Gauss-Legendre quadrature on every span of each trim
 * and of each surface, cut into pieces.  False when an evaluation fails. */
bool area_volume(const kon::ON_Brep &b, double *area, double *volume);

} // namespace brep_measure

#endif /* BENCH_BREP_MESH_PEER_BREP_MEASURE_H */
