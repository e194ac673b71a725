/*
 * pipe_ref.h: an independent pipe for checking the pipe's ray slots: a
 * union of hand-placed pieces, each a straight hollow frustum (inside
 * when its axial coordinate lies in [0, L] and its distance from the axis
 * between the linearly changing radii) or a hollow torus sector (inside
 * the outer torus function and outside the inner one, in long double,
 * with its angle within the sector).  Shared by the pipe tests and the
 * pipe benchmark.
 */
#ifndef PIPE_REF_H
#define PIPE_REF_H

#include <math.h>

#include <vector>

struct PipeRefPiece {
    bool bend;
    /* straight: from a along unit u for length len, radii r0 -> r1 (outer),
     * q0 -> q1 (inner) */
    long double a[3], u[3], len, r0, r1, q0, q1;
    /* bend: centre c, frame e1 (towards the start), e2 (travel at the
     * start), axis n; sweep radius R, tube radii ro, ri, angle th */
    long double c[3], e1[3], e2[3], n[3], R, ro, ri, th;
};

struct PipeRef {
    std::vector<PipeRefPiece> pieces;

    void straight(const double a[3], const double b[3], double od0, double od1, double id0 = 0,
                  double id1 = 0)
    {
        PipeRefPiece p = {};
        long double d[3] = { (long double)b[0] - a[0], (long double)b[1] - a[1],
                             (long double)b[2] - a[2] };
        p.len = sqrtl(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; k++) {
            p.a[k] = a[k];
            p.u[k] = d[k] / p.len;
        }
        p.r0 = od0 / 2.0L;
        p.r1 = od1 / 2.0L;
        p.q0 = id0 / 2.0L;
        p.q1 = id1 / 2.0L;
        pieces.push_back(p);
    }
    /* A bend about c from the direction e1 (unit, towards its start)
     * turning towards e2 (unit, perpendicular) through th. */
    void bend(const double c[3], const double e1[3], const double e2[3], double R, double th,
              double od, double id = 0)
    {
        PipeRefPiece p = {};
        p.bend = true;
        for (int k = 0; k < 3; k++) {
            p.c[k] = c[k];
            p.e1[k] = e1[k];
            p.e2[k] = e2[k];
        }
        p.n[0] = p.e1[1] * p.e2[2] - p.e1[2] * p.e2[1];
        p.n[1] = p.e1[2] * p.e2[0] - p.e1[0] * p.e2[2];
        p.n[2] = p.e1[0] * p.e2[1] - p.e1[1] * p.e2[0];
        p.R = R;
        p.th = th;
        p.ro = od / 2.0L;
        p.ri = id / 2.0L;
        pieces.push_back(p);
    }

    static bool in_straight(const PipeRefPiece &p, const long double x[3])
    {
        long double d[3] = { x[0] - p.a[0], x[1] - p.a[1], x[2] - p.a[2] };
        long double z = d[0] * p.u[0] + d[1] * p.u[1] + d[2] * p.u[2];
        if (z < 0 || z > p.len)
            return false;
        long double f = z / p.len, ro = p.r0 + (p.r1 - p.r0) * f, ri = p.q0 + (p.q1 - p.q0) * f;
        long double rho2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - z * z;
        return rho2 <= ro * ro && !(ri > 0 && rho2 < ri * ri);
    }
    /* The torus function: negative inside the tube of minor radius r. */
    static long double torus(long double X, long double Y, long double Z, long double R,
                             long double r)
    {
        long double s = X * X + Y * Y + Z * Z + R * R - r * r;
        return s * s - 4 * R * R * (X * X + Y * Y);
    }
    static bool in_bend(const PipeRefPiece &p, const long double x[3])
    {
        long double d[3] = { x[0] - p.c[0], x[1] - p.c[1], x[2] - p.c[2] };
        long double X = d[0] * p.e1[0] + d[1] * p.e1[1] + d[2] * p.e1[2];
        long double Y = d[0] * p.e2[0] + d[1] * p.e2[1] + d[2] * p.e2[2];
        long double Z = d[0] * p.n[0] + d[1] * p.n[1] + d[2] * p.n[2];
        long double phi = atan2l(Y, X);
        if (phi < 0)
            phi += 2 * (long double)M_PI;
        if (phi > p.th)
            return false;
        if (torus(X, Y, Z, p.R, p.ro) > 0)
            return false;
        return !(p.ri > 0 && torus(X, Y, Z, p.R, p.ri) < 0);
    }
    bool inside(const double *x) const
    {
        long double lx[3] = { x[0], x[1], x[2] };
        for (const PipeRefPiece &p : pieces)
            if (p.bend ? in_bend(p, lx) : in_straight(p, lx))
                return true;
        return false;
    }
};

#endif /* PIPE_REF_H */
