/*
 * kon_nurbs_surface.cpp: ON_NurbsSurface's storage, access to knots and
 * control points, validity, evaluation, domains and spans, box and
 * transformation.
 *
 * Invariant: m_knot[d] holds KnotCount(d) doubles and m_cv CVCount() x
 * CVSize() doubles whenever the form is set; m_knot_bad is brought up to
 * date by every member that changes knots or the form.
 */
#include "nurbs/kon_nurbs_surface.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kon_basis.h"
#include "kon_cv.h"
#include "kon_surface_eval.h"
#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"

namespace kon {

// Keeps a NURBS surface as two knot vectors and one grid of control points, and evaluates,
// measures and transforms it. Create or assignment sets the form, after which SetKnot and SetCV
// fill it in. Instead of a cached yes or no, m_knot_bad holds for each direction the number of
// knot conditions that fail. SetKnot corrects that number locally, while changes to a whole vector
// recount it through nurbs_check. Evaluation, boxes, transformation and span queries refuse the
// surface until both knot vectors are usable.
const ON_ClassId ON_NurbsSurface::m_class_id("ON_NurbsSurface", &ON_Surface::m_class_id);

const ON_ClassId *ON_NurbsSurface::ClassId() const
{
    return &m_class_id;
}

ON_NurbsSurface *ON_NurbsSurface::Cast(ON_Object *p)
{
    return dynamic_cast<ON_NurbsSurface *>(p);
}

const ON_NurbsSurface *ON_NurbsSurface::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_NurbsSurface *>(p);
}

ON_NurbsSurface::ON_NurbsSurface() = default;

ON_NurbsSurface::ON_NurbsSurface(int dim, bool is_rat, int order0, int order1, int cv_count0,
                                 int cv_count1)
{
    Create(dim, is_rat, order0, order1, cv_count0, cv_count1);
}

ON_NurbsSurface::ON_NurbsSurface(const ON_NurbsSurface &o) : ON_Surface(o)
{
    *this = o;
}

// Create has already counted its zeroed knots as bad, so the count must be taken again once the
// real ones are copied. An empty source or a failed Create leaves this surface empty.
ON_NurbsSurface &ON_NurbsSurface::operator=(const ON_NurbsSurface &o)
{
    if (this == &o)
        return *this;
    if (!o.m_cv || !Create(o.m_dim, o.m_is_rat != 0, o.m_order[0], o.m_order[1],
                           o.m_cv_count[0], o.m_cv_count[1])) {
        Destroy();
        return *this;
    }
    for (int d = 0; d < 2; d++)
        std::memcpy(m_knot[d], o.m_knot[d], sizeof(double) * (size_t)KnotCount(d));
    for (int i = 0; i < m_cv_count[0]; i++)
        for (int j = 0; j < m_cv_count[1]; j++)
            std::memcpy(CV(i, j), o.CV(i, j), sizeof(double) * (size_t)CVSize());
    nurbs_check();
    return *this;
}

ON_NurbsSurface::~ON_NurbsSurface()
{
    Destroy();
}

ON_NurbsSurface *ON_NurbsSurface::New()
{
    return new ON_NurbsSurface();
}

ON_NurbsSurface *ON_NurbsSurface::New(int dim, bool is_rat, int order0, int order1,
                                      int cv_count0, int cv_count1)
{
    ON_NurbsSurface *s = new ON_NurbsSurface();
    if (!s->Create(dim, is_rat, order0, order1, cv_count0, cv_count1)) {
        delete s;
        return nullptr;
    }
    return s;
}

// Allocates the three new blocks before giving up the old ones, so a refusal leaves the surface as
// it was. On success the knots are all 0 and must be set before the surface can be evaluated.
bool ON_NurbsSurface::Create(int dim, bool is_rat, int order0, int order1, int cv_count0,
                             int cv_count1)
{
    /* Bounds keep every product below in int range. */
    if (dim < 1 || dim > 64 || order0 < 2 || order1 < 2 || cv_count0 < order0 ||
        cv_count1 < order1 || order0 > (1 << 16) || order1 > (1 << 16) ||
        (long long)cv_count0 * cv_count1 > (1 << 24))
        return false;
    int stride = dim + (is_rat ? 1 : 0);
    size_t n = (size_t)cv_count0 * (size_t)cv_count1 * (size_t)stride;
    double *k0 = (double *)std::calloc((size_t)(order0 + cv_count0 - 2), sizeof(double));
    double *k1 = (double *)std::calloc((size_t)(order1 + cv_count1 - 2), sizeof(double));
    double *cv = (double *)std::calloc(n, sizeof(double));
    if (!k0 || !k1 || !cv) {
        std::free(k0);
        std::free(k1);
        std::free(cv);
        return false;
    }
    Destroy();
    m_knot[0] = k0;
    m_knot[1] = k1;
    m_cv = cv;
    m_dim = dim;
    m_is_rat = is_rat ? 1 : 0;
    m_order[0] = order0;
    m_order[1] = order1;
    m_cv_count[0] = cv_count0;
    m_cv_count[1] = cv_count1;
    // Points next to each other in direction 1 are adjacent in memory. For 4 x 5 rational points
    // in dimension 3 the strides are 20 and 4, so CV(2, 3) starts at 2 × 20 + 3 × 4 = 52.
    m_cv_stride[1] = stride;
    m_cv_stride[0] = stride * cv_count1;
    if (is_rat)
        for (size_t i = 0; i < (size_t)cv_count0 * cv_count1; i++)
            m_cv[i * stride + dim] = 1.0;
    nurbs_check();
    return true;
}

void ON_NurbsSurface::Destroy()
{
    std::free(m_knot[0]);
    std::free(m_knot[1]);
    std::free(m_cv);
    m_knot[0] = m_knot[1] = m_cv = nullptr;
    m_dim = m_is_rat = 0;
    m_order[0] = m_order[1] = m_cv_count[0] = m_cv_count[1] = 0;
    m_cv_stride[0] = m_cv_stride[1] = 0;
    // A missing form counts as one failure, the same answer nurbs_bad_knots gives, so the state
    // never reads as usable.
    m_knot_bad[0] = m_knot_bad[1] = 1;
}

/* The conditions, for n knots of order o over c points: F_i knot i finite;
   M_i knot i - 1 <= knot i; W_w knot w < knot w + o - 1 (no knot o times);
   E0 knot o - 2 < knot o - 1 and E1 knot c - 2 < knot c - 1 (end spans of
   length).  All hold exactly when kon_basis_knots_ok does. */
int ON_NurbsSurface::nurbs_bad_near(int dir, int i) const
{
    const double *k = m_knot[dir];
    const int o = m_order[dir], c = m_cv_count[dir], n = o + c - 2;
    // The comparisons below are written as !(a < b) so that a NaN knot makes them fail.
    int bad = !std::isfinite(k[i]);
    if (i >= 1)
        bad += !(k[i - 1] <= k[i]);
    if (i + 1 < n)
        bad += !(k[i] <= k[i + 1]);
    // The windows of o knots that contain i, clipped to the vector. Those with i strictly inside
    // do not depend on its value; they count the same before and after and cancel out.
    int w0 = i - o + 1 > 0 ? i - o + 1 : 0, w1 = i < n - o ? i : n - o;
    for (int w = w0; w <= w1; w++)
        bad += !(k[w] < k[w + o - 1]);
    if (i == o - 2 || i == o - 1)
        bad += !(k[o - 2] < k[o - 1]);
    // With o == c both end spans are the same pair of knots and are counted twice, here and in the
    // full count alike.
    if (i == c - 2 || i == c - 1)
        bad += !(k[c - 2] < k[c - 1]);
    return bad;
}

// Counts all failing conditions from scratch; 0 means usable. Six zero knots with order 4 and 4
// points give 5: three windows of four equal knots and both end spans. The sizes are checked first
// because the loops index by them.
int ON_NurbsSurface::nurbs_bad_knots(int dir) const
{
    if (!m_knot[dir] || m_order[dir] < 2 || m_cv_count[dir] < m_order[dir])
        return 1;
    const double *k = m_knot[dir];
    const int o = m_order[dir], c = m_cv_count[dir], n = o + c - 2;
    int bad = 0;
    for (int i = 0; i < n; i++) {
        bad += !std::isfinite(k[i]);
        if (i >= 1)
            bad += !(k[i - 1] <= k[i]);
    }
    for (int w = 0; w <= n - o; w++)
        bad += !(k[w] < k[w + o - 1]);
    bad += !(k[o - 2] < k[o - 1]);
    bad += !(k[c - 2] < k[c - 1]);
    return bad;
}

void ON_NurbsSurface::nurbs_check()
{
    m_knot_bad[0] = nurbs_bad_knots(0);
    m_knot_bad[1] = nurbs_bad_knots(1);
}

int ON_NurbsSurface::Order(int dir) const
{
    return (dir == 0 || dir == 1) ? m_order[dir] : 0;
}

int ON_NurbsSurface::CVCount(int dir) const
{
    return (dir == 0 || dir == 1) ? m_cv_count[dir] : 0;
}

int ON_NurbsSurface::CVCount() const
{
    return m_cv_count[0] * m_cv_count[1];
}

// Returning 0 for a bad direction or missing storage is what lets Knot, SetKnot and Domain rely on
// their range test before they index by dir.
int ON_NurbsSurface::KnotCount(int dir) const
{
    if ((dir != 0 && dir != 1) || !m_knot[dir])
        return 0;
    return m_order[dir] + m_cv_count[dir] - 2;
}

double ON_NurbsSurface::Knot(int dir, int i) const
{
    return (i >= 0 && i < KnotCount(dir)) ? m_knot[dir][i] : ON_UNSET_VALUE;
}

// Keeps the count right at a cost that depends on the order, not on the length of the vector. From
// six zero knots (order 4, 4 points, count 5), setting knot 3 to 1 changes the local number from 5
// to 3, knot 4 from 3 to 2 and knot 5 from 2 to 0. The totals are 3, 2 and 0, and the vector is
// usable after the third call.
bool ON_NurbsSurface::SetKnot(int dir, int i, double k)
{
    if (i < 0 || i >= KnotCount(dir))
        return false;
    // Must come before the write: it removes the failures that belong to the old value.
    m_knot_bad[dir] -= nurbs_bad_near(dir, i);
    m_knot[dir][i] = k;
    m_knot_bad[dir] += nurbs_bad_near(dir, i);
    return true;
}

double *ON_NurbsSurface::CV(int i, int j)
{
    if (!m_cv || i < 0 || j < 0 || i >= m_cv_count[0] || j >= m_cv_count[1])
        return nullptr;
    return m_cv + (size_t)i * m_cv_stride[0] + (size_t)j * m_cv_stride[1];
}

const double *ON_NurbsSurface::CV(int i, int j) const
{
    if (!m_cv || i < 0 || j < 0 || i >= m_cv_count[0] || j >= m_cv_count[1])
        return nullptr;
    return m_cv + (size_t)i * m_cv_stride[0] + (size_t)j * m_cv_stride[1];
}

bool ON_NurbsSurface::SetCV(int i, int j, const ON_3dPoint &p)
{
    return kon_cv_set(CV(i, j), m_dim, m_is_rat, p);
}

bool ON_NurbsSurface::SetCV(int i, int j, const ON_4dPoint &p)
{
    return kon_cv_set_recip(CV(i, j), m_dim, m_is_rat, p);
}

bool ON_NurbsSurface::GetCV(int i, int j, ON_3dPoint &p) const
{
    return kon_cv_get(CV(i, j), m_dim, m_is_rat, p);
}

bool ON_NurbsSurface::GetCV(int i, int j, ON_4dPoint &p) const
{
    return kon_cv_get(CV(i, j), m_dim, m_is_rat, p);
}

double ON_NurbsSurface::Weight(int i, int j) const
{
    return kon_cv_weight(CV(i, j), m_dim, m_is_rat);
}

// Keeps the first reason found and prints it at the end; the loops stop as soon as why is set. buf
// is declared at function level because why may point into it until then.
bool ON_NurbsSurface::IsValid(ON_TextLog *log) const
{
    const char *why = nullptr;
    char buf[160];
    if (m_dim < 1 || !m_cv) {
        why = "no dimension or control point storage";
    } else {
        for (int d = 0; d < 2 && !why; d++) {
            const double *k = m_knot[d];
            int kc = KnotCount(d);
            if (m_order[d] < 2 || m_cv_count[d] < m_order[d]) {
                std::snprintf(buf, sizeof buf, "direction %d: %d control points for order %d", d,
                              m_cv_count[d], m_order[d]);
                why = buf;
            }
            for (int i = 0; i < kc && !why; i++)
                if (!std::isfinite(k[i]) || (i > 0 && k[i] < k[i - 1])) {
                    std::snprintf(buf, sizeof buf,
                                  "direction %d: knot %d (%.17g) is not finite or decreases", d,
                                  i, k[i]);
                    why = buf;
                }
            // The loop above has ruled out bad or decreasing knots, so a failing count here means
            // repetition or an empty end span.
            if (!why && !nurbs_ok(d)) {
                std::snprintf(buf, sizeof buf,
                              "direction %d: a knot repeats %d or more times or an end span is "
                              "empty",
                              d, m_order[d]);
                why = buf;
            }
        }
    }
    for (int i = 0; i < m_cv_count[0] && !why; i++)
        for (int j = 0; j < m_cv_count[1] && !why; j++) {
            const double *c = CV(i, j);
            for (int k = 0; k < CVSize(); k++)
                if (!std::isfinite(c[k])) {
                    std::snprintf(buf, sizeof buf, "control point (%d, %d) is not finite", i, j);
                    why = buf;
                    break;
                }
            if (!why && m_is_rat && c[m_dim] == 0.0) {
                std::snprintf(buf, sizeof buf, "control point (%d, %d) has weight 0", i, j);
                why = buf;
            }
        }
    if (why && log)
        log->Print("ON_NurbsSurface: %s\n", why);
    return !why;
}

void ON_NurbsSurface::Dump(ON_TextLog &log) const
{
    log.Print("ON_NurbsSurface dim = %d is_rat = %d order = %d x %d cv_count = %d x %d\n", m_dim,
              m_is_rat, m_order[0], m_order[1], m_cv_count[0], m_cv_count[1]);
    log.PushIndent();
    for (int d = 0; d < 2; d++) {
        log.Print("Knot Vector %d ( %d knots )\n", d, KnotCount(d));
        for (int i = 0; i < KnotCount(d); i++)
            log.Print("knot[%d] = %.17g\n", i, m_knot[d][i]);
    }
    log.Print("Control Points  %d %s points\n", CVCount(), m_is_rat ? "rational" : "non-rational");
    for (int i = 0; i < m_cv_count[0]; i++)
        for (int j = 0; j < m_cv_count[1]; j++) {
            log.Print("CV[%d][%d] ", i, j);
            log.PrintPoint(CVSize(), CV(i, j));
            log.Print("\n");
        }
    log.PopIndent();
}

// Encloses sampled points: each non-empty pair of spans is evaluated on a 9 x 9 grid with both
// borders included. Points that fail to evaluate are skipped, and false means that none succeeded.
bool ON_NurbsSurface::nurbs_sampled_box(ON_BoundingBox &box) const
{
    const int pieces = 8;
    bool any = false;
    for (int d0 = 0; d0 < m_cv_count[0] - 1; d0++) {
        // Intervals before index order - 2 lie outside the domain, and those of zero length have
        // no surface over them.
        if (d0 < m_order[0] - 2 || !(m_knot[0][d0] < m_knot[0][d0 + 1]))
            continue;
        for (int d1 = 0; d1 < m_cv_count[1] - 1; d1++) {
            if (d1 < m_order[1] - 2 || !(m_knot[1][d1] < m_knot[1][d1 + 1]))
                continue;
            for (int a = 0; a <= pieces; a++)
                for (int b = 0; b <= pieces; b++) {
                    double s = m_knot[0][d0] + (m_knot[0][d0 + 1] - m_knot[0][d0]) * a / pieces;
                    double t = m_knot[1][d1] + (m_knot[1][d1 + 1] - m_knot[1][d1]) * b / pieces;
                    ON_3dPoint p;
                    if (EvPoint(s, t, p)) {
                        // any is still false for the first point, which starts the box; later
                        // points extend it.
                        box.Set(p, any);
                        any = true;
                    }
                }
        }
    }
    return any;
}

// With positive weights the surface lies in the hull of its control points, so their box holds it.
// A single weight that is zero, negative or NaN voids that argument and sends the work to the
// samples.
bool ON_NurbsSurface::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    if (!boxmin || !boxmax || m_dim > 3 || !nurbs_ready())
        return false;
    bool positive = true;
    for (int i = 0; i < m_cv_count[0] && positive; i++)
        for (int j = 0; j < m_cv_count[1] && positive; j++)
            positive = Weight(i, j) > 0.0;
    ON_BoundingBox b;
    if (positive) {
        // One row at a time, since the points of a row lie m_cv_stride[1] apart. The first row
        // starts the box and the others extend it.
        for (int i = 0; i < m_cv_count[0]; i++)
            if (!b.Set(m_dim, m_is_rat != 0, m_cv_count[1], m_cv_stride[1], CV(i, 0), i > 0))
                return false;
    } else if (!nurbs_sampled_box(b)) {
        return false;
    }
    return b.GetBBox(boxmin, boxmax, grow);
}

// Applies the matrix to the stored homogeneous coordinates, with weight 1 standing in for
// non-rational points. Knots are not touched, so m_knot_bad needs no update.
bool ON_NurbsSurface::Transform(const ON_Xform &xf)
{
    if (!nurbs_ready() || !xf.IsValid() || m_dim > 3)
        return false;
    const double(*m)[4] = xf.m_xform;
    bool affine = m[3][0] == 0.0 && m[3][1] == 0.0 && m[3][2] == 0.0 && m[3][3] == 1.0;
    // Has to precede the loop: m_is_rat is read again for each point, and the projected weight
    // needs its own slot. If it fails, no point has been changed yet.
    if (!affine && !MakeRational())
        return false;
    for (int i = 0; i < m_cv_count[0]; i++)
        for (int j = 0; j < m_cv_count[1]; j++) {
            double *c = CV(i, j);
            double h[4] = { 0.0, 0.0, 0.0, m_is_rat ? c[m_dim] : 1.0 };
            for (int k = 0; k < m_dim; k++)
                h[k] = c[k];
            double out[4];
            for (int r = 0; r < 4; r++)
                out[r] = m[r][0] * h[0] + m[r][1] * h[1] + m[r][2] * h[2] + m[r][3] * h[3];
            for (int k = 0; k < m_dim; k++)
                c[k] = out[k];
            if (m_is_rat)
                c[m_dim] = out[3];
        }
    return true;
}

// KnotCount(dir) is tested first because it also turns away a bad direction, before m_order is
// indexed by it.
ON_Interval ON_NurbsSurface::Domain(int dir) const
{
    if (KnotCount(dir) < 2 || m_order[dir] < 2 || m_cv_count[dir] < m_order[dir])
        return ON_Interval();
    return ON_Interval(m_knot[dir][m_order[dir] - 2], m_knot[dir][m_cv_count[dir] - 1]);
}

// Requires usable knots in the given direction alone, so one direction can be rescaled while the
// other is still being filled.
bool ON_NurbsSurface::SetDomain(int dir, double t0, double t1)
{
    if ((dir != 0 && dir != 1) || !(t0 < t1) || !std::isfinite(t0) || !std::isfinite(t1) ||
        !nurbs_ok(dir))
        return false;
    double *kn = m_knot[dir];
    double d0 = kn[m_order[dir] - 2], d1 = kn[m_cv_count[dir] - 1];
    if (d0 == t0 && d1 == t1)
        return true;
    /* Mapped into a copy first: knots that rounding would merge leave the
       surface as it was. */
    int kc = KnotCount(dir);
    double *k = (double *)std::malloc(sizeof(double) * (size_t)kc);
    if (!k)
        return false;
    double f = (t1 - t0) / (d1 - d0);
    for (int i = 0; i < kc; i++) {
        double x = kn[i];
        // Exact ends keep Domain(dir) equal to the requested values. Mapping [0, 4] to [0, 1] uses
        // f = 0.25 and sends an inner knot 1 to 0.25.
        k[i] = (x == d0) ? t0 : (x == d1) ? t1 : t0 + (x - d0) * f;
    }
    bool ok = kon_basis_knots_ok(m_order[dir], m_cv_count[dir], k);
    if (ok) {
        std::memcpy(kn, k, sizeof(double) * (size_t)kc);
        nurbs_check();
    }
    std::free(k);
    return ok;
}

// Needs both directions usable, although it counts along just one of them.
int ON_NurbsSurface::SpanCount(int dir) const
{
    if ((dir != 0 && dir != 1) || !nurbs_ready())
        return 0;
    int n = 0;
    for (int i = m_order[dir] - 2; i < m_cv_count[dir] - 1; i++)
        if (m_knot[dir][i] < m_knot[dir][i + 1])
            n++;
    return n;
}

// Fills s with the domain's distinct knots in rising order, SpanCount(dir) + 1 values, which the
// caller must have room for.
bool ON_NurbsSurface::GetSpanVector(int dir, double *s) const
{
    if (!s || (dir != 0 && dir != 1) || !nurbs_ready())
        return false;
    const double *k = m_knot[dir];
    int n = 0;
    s[n++] = k[m_order[dir] - 2];
    for (int i = m_order[dir] - 2; i < m_cv_count[dir] - 1; i++)
        if (k[i] < k[i + 1])
            s[n++] = k[i + 1];
    return true;
}

// A surface without a form gives 0 rather than -1.
int ON_NurbsSurface::Degree(int dir) const
{
    return (dir == 0 || dir == 1) && m_order[dir] >= 2 ? m_order[dir] - 1 : 0;
}

// Finds one span per direction, independently, and evaluates the patch over that pair. hint, when
// given, is an array of two ints, one for each direction, read as a guess and overwritten with the
// spans used.
bool ON_NurbsSurface::Evaluate(double s, double t, int der_count, int v_stride, double *v,
                               int side, int *hint) const
{
    if (!v || v_stride < m_dim || der_count < 0 || !ON_IsValid(s) || !ON_IsValid(t) ||
        !nurbs_ready())
        return false;
    int sides[2];
    // The single side argument is split into one side per direction, since a point on a knot line
    // may need a different neighbour in each.
    kon_surface_eval_sides(side, &sides[0], &sides[1]);
    double at[2] = { s, t };
    int k[2];
    for (int d = 0; d < 2; d++) {
        const double *kn = m_knot[d];
        k[d] = -1;
        // The range test comes before any indexing, so a stale hint costs a search and nothing
        // more.
        if (hint && hint[d] >= m_order[d] - 2 && hint[d] <= m_cv_count[d] - 2) {
            int h = hint[d];
            bool inside = sides[d] < 0 ? (kn[h] < at[d] && at[d] <= kn[h + 1])
                                       : (kn[h] <= at[d] && at[d] < kn[h + 1]);
            if (inside)
                k[d] = h;
        }
        if (k[d] < 0)
            k[d] = kon_basis_find_span(m_order[d], m_cv_count[d], kn, at[d], sides[d]);
        if (hint)
            hint[d] = k[d];
    }
    // The form passes on the surface's own arrays by pointer, so nothing is copied for an
    // evaluation.
    kon_surface_form f = { m_dim,
                           m_is_rat != 0,
                           { m_order[0], m_order[1] },
                           { m_cv_stride[0], m_cv_stride[1] },
                           m_cv,
                           { m_knot[0], m_knot[1] } };
    return kon_surface_eval_span(f, k[0], k[1], s, t, der_count, v_stride, v);
}

ON_Surface *ON_NurbsSurface::DuplicateSurface() const
{
    return new ON_NurbsSurface(*this);
}

} // namespace kon
