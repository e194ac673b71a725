/*
 * kon_surface_io.cpp: the 3dm class data of the surfaces that have a
 * stored form: NURBS, plane, revolution and sum surfaces.
 *
 * Invariant: Read replaces the surface only with a form that keeps the
 * class's invariant (counts that agree, finite non-decreasing knots,
 * increasing domains, curves where curves belong); on any fault the
 * surface is left empty or as it was and the archive's log says why.
 */
#include <cmath>
#include <cstdint>

#include "nurbs/kon_archive.h"
#include "nurbs/kon_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_sum_surface.h"

namespace kon {

// Stores four surface classes in versioned chunks and rebuilds them, each Read taking the fields
// in the order its Write put them out. A reader tests the chunk version first, then gathers fields
// in locals, and fills the object once they have passed. The NURBS reader differs: it clears the
// surface at the start and reads knots and points straight into the storage it creates, so a later
// fault has to clear it again. The static helpers hold the shared version, interval, knot and
// curve tests. The readers rely on ArchiveError yielding false, since they return its result as
// their own.
static bool surface_io_version(ON_BinaryArchive &a, int want_major, const char *what, int *minor)
{
    int major = 0;
    if (!a.Read3dmChunkVersion(&major, minor))
        return false;
    if (major != want_major)
        return a.ArchiveError("%s class data of version %d.%d", what, major, *minor);
    return true;
}

static bool surface_io_domain_ok(const ON_Interval &t)
{
    // The finite tests stand apart from the order test because an interval from 0 to infinity is
    // in order yet is no usable domain.
    return std::isfinite(t[0]) && std::isfinite(t[1]) && t.IsIncreasing();
}

/* Knots finite and non-decreasing. */
static bool surface_io_knots_ok(const double *k, int n)
{
    // Equal neighbours pass, so 0 0 1 1 is accepted while 0 2 1 is refused. The negated comparison
    // also refuses unordered values.
    for (int i = 0; i < n; i++)
        if (!std::isfinite(k[i]) || (i > 0 && !(k[i - 1] <= k[i])))
            return false;
    return true;
}

/* A class chunk that must hold a curve or nothing. */
static bool surface_io_read_curve(ON_BinaryArchive &a, ON_Curve **c, const char *what)
{
    ON_Object *o = nullptr;
    int rc = a.ReadObject(&o);
    *c = ON_Curve::Cast(o);
    // A null object with a good read code passes and leaves *c null. An object of another class
    // leaves *c null while o is set, so it is deleted through o. On success the caller owns *c.
    if (rc != ON_READ_OBJECT_OK || (o && !*c)) {
        delete o;
        *c = nullptr;
        return a.ArchiveError("%s curve is not a curve", what);
    }
    return true;
}

/* ---- ON_NurbsSurface ---- */

bool ON_NurbsSurface::Write(ON_BinaryArchive &a) const
{
    int kc0 = KnotCount(0), kc1 = KnotCount(1);
    int cvc = m_cv ? CVCount() : 0;
    // The two zeros and the default box are placeholders that Read consumes and ignores. They must
    // stay, or every later field would shift.
    bool ok = a.Write3dmChunkVersion(1, 0) && a.WriteInt(m_dim) && a.WriteInt(m_is_rat) &&
              a.WriteInt(m_order[0]) && a.WriteInt(m_order[1]) && a.WriteInt(m_cv_count[0]) &&
              a.WriteInt(m_cv_count[1]) && a.WriteInt(0) && a.WriteInt(0) &&
              a.WriteBoundingBox(ON_BoundingBox()) && a.WriteInt(kc0) &&
              a.WriteDouble((size_t)kc0, m_knot[0]) && a.WriteInt(kc1) &&
              a.WriteDouble((size_t)kc1, m_knot[1]) && a.WriteInt(cvc);
    // Points go out one at a time with i outermost, so gaps that the strides leave between points
    // are not stored. Read loops in the same order.
    for (int i = 0; ok && cvc > 0 && i < m_cv_count[0]; i++)
        for (int j = 0; ok && j < m_cv_count[1]; j++)
            ok = a.WriteDouble((size_t)CVSize(), CV(i, j));
    return ok;
}

bool ON_NurbsSurface::Read(ON_BinaryArchive &a)
{
    Destroy();
    int minor = 0;
    if (!surface_io_version(a, 1, "ON_NurbsSurface", &minor))
        return false;
    int dim = 0, is_rat = 0, order[2], count[2], reserved[2];
    ON_BoundingBox box;
    if (!a.ReadInt(&dim) || !a.ReadInt(&is_rat) || !a.ReadInt(2, order) || !a.ReadInt(2, count) ||
        !a.ReadInt(2, reserved) || !a.ReadBoundingBox(box))
        return false;
    // Only all-zero sizes count as an empty surface. Dimension 3 with zero orders and counts is
    // not empty and fails the range tests below.
    bool empty = dim == 0 && order[0] == 0 && order[1] == 0 && count[0] == 0 && count[1] == 0;
    if (!empty && (dim < 1 || (is_rat != 0 && is_rat != 1) || order[0] < 2 || order[1] < 2 ||
                   count[0] < order[0] || count[1] < order[1]))
        return a.ArchiveError("ON_NurbsSurface of dimension %d, orders %d, %d, points %d x %d", dim,
                              order[0], order[1], count[0], count[1]);
    std::uint64_t total = (std::uint64_t)count[0] * (std::uint64_t)count[1];
    // A weight adds one double to each point: 4 by 5 rational points of dimension 3 take 20 * 4 =
    // 80 doubles, or 640 bytes.
    std::uint64_t doubles = total * (std::uint64_t)(dim + is_rat);
    if (!empty && doubles > a.BytesLeftInChunk() / 8)
        return a.ArchiveError("ON_NurbsSurface points run past their chunk");
    if (!empty && !Create(dim, is_rat != 0, order[0], order[1], count[0], count[1]))
        return a.ArchiveError("memory is short for an ON_NurbsSurface");
    bool ok = true;
    for (int dir = 0; ok && dir < 2; dir++) {
        int kc = 0;
        ok = a.ReadCount(&kc, 8);
        if (!ok)
            break;
        // An empty surface still stores both knot counts, and each must be 0. Otherwise the count
        // must be order + points - 2: order 4 with 7 points needs 9 knots. That sum is formed in
        // 64 bits because both terms come from the archive.
        if (empty) {
            ok = kc == 0 || a.ArchiveError("an empty ON_NurbsSurface has knots");
        } else if ((std::int64_t)kc != (std::int64_t)order[dir] + count[dir] - 2) {
            ok = a.ArchiveError("ON_NurbsSurface holds %d knots in direction %d for order %d "
                                "and %d points",
                                kc, dir, order[dir], count[dir]);
        } else {
            // The knots land directly in the surface's own array, so the count has to be matched
            // before this read.
            ok = a.ReadDouble((size_t)kc, m_knot[dir]);
            if (ok && !surface_io_knots_ok(m_knot[dir], kc))
                ok = a.ArchiveError("ON_NurbsSurface knots are not finite or decrease");
        }
    }
    int cvc = 0;
    ok = ok && a.ReadInt(&cvc);
    // A negative cvc widens to a huge unsigned value and so cannot equal total. For an empty
    // surface total is 0, and cvc must be 0 too.
    if (ok && (std::uint64_t)(std::int64_t)cvc != total)
        ok = a.ArchiveError("ON_NurbsSurface counts disagree (%d x %d, %d points)", count[0],
                            count[1], cvc);
    for (int i = 0; ok && !empty && i < count[0]; i++)
        for (int j = 0; ok && j < count[1]; j++)
            ok = a.ReadDouble((size_t)CVSize(), CV(i, j));
    // A partly read surface is cleared before false goes back. An empty one is cleared as well,
    // but reports ok.
    if (!ok || empty) {
        Destroy();
        return ok;
    }
    nurbs_check();
    return true;
}

/* ---- ON_PlaneSurface ---- */

bool ON_PlaneSurface::Write(ON_BinaryArchive &a) const
{
    return a.Write3dmChunkVersion(1, 1) && a.WritePlane(m_plane) && a.WriteInterval(m_domain[0]) &&
           a.WriteInterval(m_domain[1]) && a.WriteInterval(m_extents[0]) &&
           a.WriteInterval(m_extents[1]);
}

bool ON_PlaneSurface::Read(ON_BinaryArchive &a)
{
    int minor = 0;
    ON_Plane pl;
    ON_Interval d[2], e[2];
    if (!surface_io_version(a, 1, "ON_PlaneSurface", &minor) || !a.ReadPlane(pl) ||
        !a.ReadInterval(d[0]) || !a.ReadInterval(d[1]))
        return false;
    // Minor version 0 ends after the domains, so the extents start as copies of them and are
    // replaced only when the data is of minor 1 or later.
    e[0] = d[0];
    e[1] = d[1];
    if (minor >= 1 && (!a.ReadInterval(e[0]) || !a.ReadInterval(e[1])))
        return false;
    if (!surface_io_domain_ok(d[0]) || !surface_io_domain_ok(d[1]))
        return a.ArchiveError("ON_PlaneSurface domains do not increase");
    // Extents need only be finite; unlike the domains, they may decrease.
    for (int i = 0; i < 2; i++)
        if (!std::isfinite(e[i][0]) || !std::isfinite(e[i][1]))
            return a.ArchiveError("ON_PlaneSurface extents are not finite");
    // No member has changed before this point, so each failure above keeps the old plane, domains
    // and extents.
    m_plane = pl;
    for (int i = 0; i < 2; i++) {
        m_domain[i] = d[i];
        m_extents[i] = e[i];
    }
    return true;
}

/* ---- ON_RevSurface ---- */

bool ON_RevSurface::Write(ON_BinaryArchive &a) const
{
    // The trailing byte tells Read whether a curve object follows, so a surface without a profile
    // can be stored.
    bool ok = a.Write3dmChunkVersion(2, 0) && a.WriteLine(m_axis) && a.WriteInterval(m_angle) &&
              a.WriteInterval(m_t) && a.WriteBoundingBox(m_bbox) &&
              a.WriteInt(m_bTransposed ? 1 : 0) && a.WriteChar(m_curve ? 1 : 0);
    if (ok && m_curve)
        ok = a.WriteObject(m_curve);
    return ok;
}

bool ON_RevSurface::Read(ON_BinaryArchive &a)
{
    int major = 0, minor = 0;
    if (!a.Read3dmChunkVersion(&major, &minor))
        return false;
    // Two major versions are accepted here, so the shared helper, which takes a single one, does
    // not fit.
    if (major != 1 && major != 2)
        return a.ArchiveError("ON_RevSurface class data of version %d.%d", major, minor);
    ON_Line axis;
    ON_Interval angle, t;
    ON_BoundingBox box;
    int transposed = 0;
    unsigned char has_curve = 0;
    if (!a.ReadLine(axis) || !a.ReadInterval(angle))
        return false;
    // Major version 1 stores no separate parameter interval; the angle interval then serves as the
    // domain too.
    t = angle;
    if (major >= 2 && !a.ReadInterval(t))
        return false;
    if (!a.ReadBoundingBox(box) || !a.ReadInt(&transposed) || !a.ReadChar(&has_curve))
        return false;
    if (!surface_io_domain_ok(angle) || !surface_io_domain_ok(t))
        return a.ArchiveError("ON_RevSurface angles or domain do not increase");
    if (has_curve > 1)
        return a.ArchiveError("ON_RevSurface curve flag %u", (unsigned)has_curve);
    ON_Curve *c = nullptr;
    if (has_curve && !surface_io_read_curve(a, &c, "ON_RevSurface profile"))
        return false;
    // The old profile is freed only after the new one has been read, so a failed read keeps it.
    // The surface owns the curve it takes over.
    delete m_curve;
    m_curve = c;
    m_axis = axis;
    m_angle = angle;
    m_t = t;
    m_bbox = box;
    m_bTransposed = transposed != 0;
    return true;
}

/* ---- ON_SumSurface ---- */

bool ON_SumSurface::Write(ON_BinaryArchive &a) const
{
    // The box is computed afresh for the archive; Read steps over it and keeps no copy.
    ON_BoundingBox box;
    GetBoundingBox(box);
    return a.Write3dmChunkVersion(1, 0) && a.WriteVector(m_basepoint) && a.WriteBoundingBox(box) &&
           a.WriteObject(m_curve[0]) && a.WriteObject(m_curve[1]);
}

bool ON_SumSurface::Read(ON_BinaryArchive &a)
{
    int minor = 0;
    ON_3dVector base;
    ON_BoundingBox box;
    if (!surface_io_version(a, 1, "ON_SumSurface", &minor) || !a.ReadVector(base) ||
        !a.ReadBoundingBox(box))
        return false;
    ON_Curve *c[2] = { nullptr, nullptr };
    if (!surface_io_read_curve(a, &c[0], "ON_SumSurface first"))
        return false;
    if (!surface_io_read_curve(a, &c[1], "ON_SumSurface second")) {
        // The first curve has no owner but this function yet, so it is freed when the second
        // fails.
        delete c[0];
        return false;
    }
    // Both new curves are in hand before either old one is freed, so a fault cannot leave a mixed
    // pair.
    for (int i = 0; i < 2; i++) {
        delete m_curve[i];
        m_curve[i] = c[i];
    }
    m_basepoint = base;
    return true;
}

} // namespace kon
