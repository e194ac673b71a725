// nurbs_sheet.h: the bench B-rep the NURBS benchmarks share: a sheet over
// [0, n]^2 of n x n bicubic faces whose neighbours share their boundary
// edges (for n = 100: 10,000 faces, 20,200 edges, 40,000 trims).
#ifndef BENCH_NURBS_SHEET_H
#define BENCH_NURBS_SHEET_H

#include <cmath>
#include <vector>

#include "nurbs/kon_brep.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_surface.h"

namespace bench_sheet {

using namespace kon;

inline double height(double x, double y)
{
    return 0.3 * std::sin(0.7 * x) * std::cos(0.4 * y);
}

// The sheet over [0, n]^2: face (i, j) a bicubic patch over [i, i+1] x
// [j, j+1] (domain [0, 1]^2), neighbours sharing their boundary edges.
inline ON_Brep *sheet(int n)
{
    ON_Brep *b = new ON_Brep();
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++)
            b->NewVertex(ON_3dPoint(i, j, height(i, j)), 0.0);
    auto vi = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 4, 4, 4, 4);
            for (int d = 0; d < 2; d++)
                for (int k = 0; k < 6; k++)
                    s->SetKnot(d, k, k < 3 ? 0.0 : 1.0);
            for (int a = 0; a < 4; a++)
                for (int c = 0; c < 4; c++) {
                    double x = i + a / 3.0, y = j + c / 3.0;
                    s->SetCV(a, c, ON_3dPoint(x, y, height(x, y)));
                }
            b->AddSurface(s);
        }
    // Edges: horizontal (i, j) -> (i+1, j), then vertical (i, j) -> (i, j+1),
    // each on the iso-curve of a patch beside it.
    std::vector<int> h((size_t)(n * (n + 1))), v((size_t)(n * (n + 1)));
    for (int j = 0; j <= n; j++)
        for (int i = 0; i < n; i++) {
            int row = j < n ? j : n - 1;
            ON_Curve *c = b->m_S[row * n + i]->IsoCurve(0, j < n ? 0.0 : 1.0);
            int c3i = b->AddEdgeCurve(c);
            h[(size_t)(j * n + i)] =
                b->NewEdge(b->m_V[vi(i, j)], b->m_V[vi(i + 1, j)], c3i, nullptr, 0.0).m_edge_index;
        }
    for (int i = 0; i <= n; i++)
        for (int j = 0; j < n; j++) {
            int col = i < n ? i : n - 1;
            ON_Curve *c = b->m_S[j * n + col]->IsoCurve(1, i < n ? 0.0 : 1.0);
            int c3i = b->AddEdgeCurve(c);
            v[(size_t)(i * n + j)] =
                b->NewEdge(b->m_V[vi(i, j)], b->m_V[vi(i, j + 1)], c3i, nullptr, 0.0).m_edge_index;
        }
    const ON_2dPoint uv[4] = { ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(1, 1),
                               ON_2dPoint(0, 1) };
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            int fi = b->NewFace(j * n + i).m_face_index;
            int li = b->NewLoop(ON_BrepLoop::outer, b->m_F[fi]).m_loop_index;
            int side_e[4] = { h[(size_t)(j * n + i)], v[(size_t)((i + 1) * n + j)],
                              h[(size_t)((j + 1) * n + i)], v[(size_t)(i * n + j)] };
            for (int k = 0; k < 4; k++) {
                int c2i = b->AddTrimCurve(new ON_LineCurve(uv[k], uv[(k + 1) % 4]));
                b->NewTrim(b->m_E[side_e[k]], k >= 2, b->m_L[li], c2i);
            }
        }
    b->SetTrimIsoFlags();
    return b;
}

} // namespace bench_sheet

#endif // BENCH_NURBS_SHEET_H
