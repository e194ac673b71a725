/*
 * fit_plane.cpp: least-squares plane of a point set through a singular
 * value decomposition of the centred points.
 *
 * Invariant: the Eigen objects live only in fit_plane_normal, which calls
 * nothing that can reach ku_bomb, so no fatal-error jump crosses their
 * destructors.  The full set of left singular vectors is requested: with
 * one or two points the thin set has fewer than three columns.
 */
#include "kn/plane.h"

#include <Eigen/Dense>
#include <Eigen/SVD>

/* Unit normal of the centred points: the left singular vector of the
 * smallest singular value. */
static void fit_plane_normal(vect_t normal, const point_t centroid, long count,
                             const point_t *points)
{
    Eigen::Matrix<double, 3, Eigen::Dynamic> m(3, count);

    for (long i = 0; i < count; i++)
        for (int k = 0; k < 3; k++)
            m(k, i) = points[i][k] - centroid[k];

    Eigen::JacobiSVD<Eigen::Matrix<double, 3, Eigen::Dynamic>> svd(m, Eigen::ComputeFullU);
    const Eigen::Matrix3d &u = svd.matrixU();
    for (int k = 0; k < 3; k++)
        normal[k] = u(k, 2);
}

int kn_fit_plane(point_t centroid, vect_t normal, long count, const point_t *points)
{
    if (!centroid || !normal || !points || count <= 0)
        return -1;

    point_t sum = { 0.0, 0.0, 0.0 };
    for (long i = 0; i < count; i++)
        KN_VADD2(sum, sum, points[i]);
    fastf_t inv = 1.0 / (fastf_t)count;
    KN_VSCALE(centroid, sum, inv);

    fit_plane_normal(normal, centroid, count, points);
    return 0;
}
