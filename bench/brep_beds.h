// B-reps the B-rep benchmarks share: n x n unit quads on each of the six
// sides of a cube (6 n^2 bilinear faces, each its own four points and
// straight edges, so faces share nothing).
#ifndef BENCH_BREP_BEDS_H
#define BENCH_BREP_BEDS_H

#include <vector>

#include "../tests/nurbs/brep_test_support.h"
#include "nurbs/kon_brep.h"

namespace bench_brep {

inline kon::ON_Brep *many_faces(int n)
{
    using kon::ON_3dPoint;
    std::vector<ON_3dPoint> pts;
    std::vector<std::vector<int>> faces;
    for (int side = 0; side < 6; side++)
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                int base = (int)pts.size();
                double a = i, b = j;
                for (int c = 0; c < 4; c++) {
                    double x = a + (c == 1 || c == 2), y = b + (c >= 2);
                    ON_3dPoint p = side < 2   ? ON_3dPoint(x, y, side * n)
                                   : side < 4 ? ON_3dPoint(x, (side - 2) * n, y)
                                              : ON_3dPoint((side - 4) * n, x, y);
                    pts.push_back(p);
                }
                faces.push_back({ base, base + 1, base + 2, base + 3 });
            }
    kon::ON_Brep *b = new kon::ON_Brep();
    kontest::build_quads(*b, pts, faces);
    return b;
}

} // namespace bench_brep

#endif // BENCH_BREP_BEDS_H
