/*
 * kon_curve_io.cpp: the 3dm class data of the curves that have a stored
 * form: NURBS, line, arc, polyline and polycurves.
 *
 * Invariant: Read replaces the curve only with a form that keeps the
 * class's invariant (counts that agree, finite non-decreasing knots,
 * increasing domains and segment parameters); on any fault the curve is
 * left empty or as it was and the archive's log says why.
 */
#include <cmath>
#include <cstdint>
#include <cstring>

#include "nurbs/kon_arc_curve.h"
#include "nurbs/kon_archive.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_poly_curve.h"
#include "nurbs/kon_polyline_curve.h"

namespace kon {

/* Finite and non-decreasing. */
static bool curve_io_knots_ok(const double *k, int n)
{
    // Equal neighbours pass, as repeated knots are legal. An empty list passes too, so
    // ON_NurbsCurve::Read has to refuse a missing knot vector by itself.
    for (int i = 0; i < n; i++)
        if (!std::isfinite(k[i]) || (i > 0 && !(k[i - 1] <= k[i])))
            return false;
    return true;
}

// Only the major version has to match. The minor one is handed back untested, so data with a newer
// minor version is still read.
static bool curve_io_version(ON_BinaryArchive &a, int want_major, const char *what, int *minor)
{
    int major = 0;
    if (!a.Read3dmChunkVersion(&major, minor))
        return false;
    if (major != want_major)
        return a.ArchiveError("%s class data of version %d.%d", what, major, *minor);
    return true;
}

/* ---- ON_NurbsCurve ---- */

bool ON_NurbsCurve::Write(ON_BinaryArchive &a) const
{
    // A missing array is written with count 0, so the count in the file agrees with the values
    // that follow it.
    int kc = m_knot ? KnotCount() : 0;
    int cvc = m_cv ? m_cv_count : 0;
    // The order of fields here is the format, and Read takes them in the same order. The two zeros
    // and the default box fill slots that Read reads and then ignores.
    bool ok = a.Write3dmChunkVersion(1, 0) && a.WriteInt(m_dim) && a.WriteInt(m_is_rat) &&
              a.WriteInt(m_order) && a.WriteInt(m_cv_count) && a.WriteInt(0) && a.WriteInt(0) &&
              a.WriteBoundingBox(ON_BoundingBox()) && a.WriteInt(kc) &&
              a.WriteDouble((size_t)kc, m_knot) && a.WriteInt(cvc);
    // Points go out one at a time because m_cv_stride may be larger than CVSize(); the padding
    // between points stays out of the file.
    for (int i = 0; ok && i < cvc; i++)
        ok = a.WriteDouble((size_t)CVSize(), m_cv + (size_t)i * m_cv_stride);
    return ok;
}

// The curve is emptied first, and a failure after Create empties it again, so a false result never
// leaves the old curve or a half-read one.
bool ON_NurbsCurve::Read(ON_BinaryArchive &a)
{
    Destroy();
    int minor = 0;
    if (!curve_io_version(a, 1, "ON_NurbsCurve", &minor))
        return false;
    int dim = 0, is_rat = 0, order = 0, cv_count = 0, reserved[2];
    ON_BoundingBox box;
    if (!a.ReadInt(&dim) || !a.ReadInt(&is_rat) || !a.ReadInt(&order) || !a.ReadInt(&cv_count) ||
        !a.ReadInt(2, reserved) || !a.ReadBoundingBox(box))
        return false;
    int kc = 0;
    if (!a.ReadCount(&kc, 8))
        return false;
    // An empty curve is legal and is stored as all zeros. Its point count is still read, both to
    // check it and to leave the archive just past this curve's data.
    if (dim == 0 && order == 0 && cv_count == 0 && kc == 0) {
        int cvc = 0;
        return a.ReadInt(&cvc) && (cvc == 0 || a.ArchiveError("an empty ON_NurbsCurve has points"));
    }
    if (dim < 1 || (is_rat != 0 && is_rat != 1) || order < 2 || cv_count < order)
        return a.ArchiveError("ON_NurbsCurve of dimension %d, order %d, %d points", dim, order,
                              cv_count);
    // Order 4 with 6 points needs 8 knots. The sum is taken in 64 bits because two large counts
    // from a file could overflow an int. A count of 0 passes here and is reported further down.
    if (kc != 0 && (std::int64_t)kc != (std::int64_t)order + cv_count - 2)
        return a.ArchiveError("ON_NurbsCurve holds %d knots for order %d and %d points", kc, order,
                              cv_count);
    // A rational 3-D curve takes 4 doubles a point, so 10 points need 320 bytes. The test comes
    // before Create, so the claimed size is held against the bytes left before memory is asked
    // for.
    std::uint64_t cv_doubles = (std::uint64_t)cv_count * (std::uint64_t)(dim + is_rat);
    if (cv_doubles > a.BytesLeftInChunk() / 8)
        return a.ArchiveError("ON_NurbsCurve points run past their chunk");
    if (!Create(dim, is_rat != 0, order, cv_count))
        return a.ArchiveError("memory is short for an ON_NurbsCurve");
    // From here the curve has storage, so faults clear ok instead of returning, and all of them
    // reach the Destroy at the end.
    bool ok = a.ReadDouble((size_t)kc, m_knot);
    int cvc = 0;
    ok = ok && a.ReadInt(&cvc);
    // The point count is stored twice, in the header and before the points. Create sized the array
    // by the first, so the second has to agree before any point is read.
    if (ok && cvc != cv_count)
        ok = a.ArchiveError("ON_NurbsCurve counts disagree (%d, %d points)", cv_count, cvc);
    for (int i = 0; ok && i < cv_count; i++)
        ok = a.ReadDouble((size_t)CVSize(), m_cv + (size_t)i * m_cv_stride);
    if (ok && kc == 0)
        ok = a.ArchiveError("ON_NurbsCurve without knots");
    if (ok && !curve_io_knots_ok(m_knot, kc))
        ok = a.ArchiveError("ON_NurbsCurve knots are not finite or decrease");
    // The knots and points were read straight into the arrays, not set through SetKnot and SetCV,
    // so the change is reported here by hand.
    nurbs_changed();
    if (!ok)
        Destroy();
    return ok;
}

/* ---- ON_LineCurve ---- */

bool ON_LineCurve::Write(ON_BinaryArchive &a) const
{
    return a.Write3dmChunkVersion(1, 0) && a.WriteLine(m_line) && a.WriteInterval(m_t) &&
           a.WriteInt(m_dim);
}

// Everything is read into locals and checked before a member is set, so on failure the curve keeps
// its old line, domain and dimension.
bool ON_LineCurve::Read(ON_BinaryArchive &a)
{
    int minor = 0, dim = 3;
    ON_Line l;
    ON_Interval t;
    if (!curve_io_version(a, 1, "ON_LineCurve", &minor) || !a.ReadLine(l) || !a.ReadInterval(t) ||
        !a.ReadInt(&dim))
        return false;
    if (!t.IsIncreasing() || !std::isfinite(t[0]) || !std::isfinite(t[1]))
        return a.ArchiveError("ON_LineCurve domain [%g, %g]", t[0], t[1]);
    m_line = l;
    m_t = t;
    // Any stored dimension other than 2 becomes 3, so a value such as 0 or 7 is corrected rather
    // than refused.
    m_dim = dim == 2 ? 2 : 3;
    return true;
}

/* ---- ON_ArcCurve ---- */

bool ON_ArcCurve::Write(ON_BinaryArchive &a) const
{
    return a.Write3dmChunkVersion(1, 0) && a.WriteArc(m_arc) && a.WriteInterval(m_t) &&
           a.WriteInt(m_dim);
}

// As with the line curve, the members change only after the last check, so a failed read leaves
// the old arc in place.
bool ON_ArcCurve::Read(ON_BinaryArchive &a)
{
    int minor = 0, dim = 3;
    ON_Arc arc;
    ON_Interval t;
    if (!curve_io_version(a, 1, "ON_ArcCurve", &minor) || !a.ReadArc(arc) || !a.ReadInterval(t) ||
        !a.ReadInt(&dim))
        return false;
    if (!t.IsIncreasing() || !std::isfinite(t[0]) || !std::isfinite(t[1]))
        return a.ArchiveError("ON_ArcCurve domain [%g, %g]", t[0], t[1]);
    m_arc = arc;
    m_t = t;
    m_dim = dim == 2 ? 2 : 3;
    return true;
}

/* ---- ON_PolylineCurve ---- */

bool ON_PolylineCurve::Write(ON_BinaryArchive &a) const
{
    return a.Write3dmChunkVersion(1, 0) && a.WriteArray(m_pline) && a.WriteArray(m_t) &&
           a.WriteInt(m_dim);
}

bool ON_PolylineCurve::Read(ON_BinaryArchive &a)
{
    int minor = 0, dim = 3;
    ON_Polyline p;
    ON_SimpleArray<double> t;
    if (!curve_io_version(a, 1, "ON_PolylineCurve", &minor) || !a.ReadArray(p) || !a.ReadArray(t) ||
        !a.ReadInt(&dim))
        return false;
    // Points and parameters are paired by index, so their counts must match before either array
    // replaces a member.
    if (p.Count() != t.Count())
        return a.ArchiveError("ON_PolylineCurve has %d points and %d parameters", p.Count(),
                              t.Count());
    m_pline = p;
    m_t = t;
    m_dim = dim == 2 ? 2 : 3;
    // An array copy that ran short of memory shows up as a differing count. By then the old
    // polyline has already been replaced.
    return m_pline.Count() == p.Count() && m_t.Count() == t.Count();
}

/* ---- ON_PolyCurve ---- */

bool ON_PolyCurve::Write(ON_BinaryArchive &a) const
{
    bool ok = a.Write3dmChunkVersion(1, 0) && a.WriteInt(m_segment.Count()) && a.WriteInt(0) &&
              a.WriteInt(0) && a.WriteBoundingBox(ON_BoundingBox()) && a.WriteArray(m_t);
    for (int i = 0; ok && i < m_segment.Count(); i++) {
        // A null segment is found only when its turn comes, after the header and the earlier
        // segments have been written, so a false result means the output is incomplete.
        if (!m_segment[i])
            return a.ArchiveError("ON_PolyCurve segment %d is null", i);
        ok = a.WriteObject(m_segment[i]);
    }
    return ok;
}

bool ON_PolyCurve::Read(ON_BinaryArchive &a)
{
    Destroy();
    int minor = 0, count = 0, reserved[2];
    ON_BoundingBox box;
    ON_SimpleArray<double> t;
    if (!curve_io_version(a, 1, "ON_PolyCurve", &minor) || !a.ReadCount(&count, 28) ||
        !a.ReadInt(2, reserved) || !a.ReadBoundingBox(box) || !a.ReadArray(t))
        return false;
    // Segment i runs from t[i] to t[i + 1], so 3 segments need 4 parameters. With no segments the
    // parameters are not checked and are dropped, as m_t is set only for a positive count.
    if (count > 0 && t.Count() != count + 1)
        return a.ArchiveError("ON_PolyCurve has %d segments and %d parameters", count, t.Count());
    // Unlike knots, equal neighbours are refused here, since they would give a segment of zero
    // length in the parameter.
    for (int i = 0; count > 0 && i <= count; i++)
        if (!ON_IsValid(t[i]) || (i > 0 && !(t[i - 1] < t[i])))
            return a.ArchiveError("ON_PolyCurve segment parameters do not increase");
    bool ok = true;
    for (int i = 0; ok && i < count; i++) {
        ON_Object *o = nullptr;
        int rc = a.ReadObject(&o);
        // Cast gives null both for a null object and for one that is not a curve, so the single
        // test of c below covers both.
        ON_Curve *c = ON_Curve::Cast(o);
        if (rc != ON_READ_OBJECT_OK || !c || !c->Domain().IsIncreasing()) {
            // Until Append succeeds the object belongs to this function, so both failure branches
            // delete it; deleting a null o does nothing.
            delete o;
            ok = a.ArchiveError("ON_PolyCurve segment %d is not a curve", i);
        } else if (!m_segment.Append(c)) {
            delete o;
            ok = a.ArchiveError("memory is short for a polycurve");
        }
    }
    // The parameters are stored only once every segment is in, and their count is compared to
    // catch a copy that ran short of memory.
    if (ok && count > 0) {
        m_t = t;
        ok = m_t.Count() == t.Count();
    }
    if (!ok)
        Destroy();
    return ok;
}

} // namespace kon
