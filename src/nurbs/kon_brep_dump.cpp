/*
 * kon_brep_dump.cpp: the readable listing of a B-rep (ON_Brep::Dump).
 *
 * Invariant: the listing reads elements only through bounded lookups and
 * prints indexes as they are stored, so a broken B-rep lists without a
 * crash and shows what is wrong.
 */
#include "nurbs/kon_brep.h"
#include "nurbs/kon_textlog.h"

namespace kon {

// Writes no line end, so the caller can finish the line; an empty list prints just its label.
static void brep_dump_ints(ON_TextLog &log, const char *what, const ON_SimpleArray<int> &a)
{
    log.Print(" %s", what);
    for (int k = 0; k < a.Count(); k++)
        log.Print(" %d", a[k]);
}

static const char *brep_dump_trim_type(int type)
{
    // The type number is the index, so the order must follow the trim type enum, and the 8 below
    // must grow with the table.
    static const char *const names[] = { "unknown",  "boundary", "mated",   "seam",
                                         "singular", "crvonsrf", "ptonsrf", "slit" };
    return (type >= 0 && type < 8) ? names[type] : "bad type";
}

static const char *brep_dump_loop_type(int type)
{
    // Also indexed by enum value, with its own bound of 6.
    static const char *const names[] = {
        "unknown", "outer", "inner", "slit", "crvonsrf", "ptonsrf"
    };
    return (type >= 0 && type < 6) ? names[type] : "bad type";
}

static const char *brep_dump_iso(int iso)
{
    // In the order of the iso enum; a stored value outside 0 to 6 prints as bad iso instead of
    // reading past the table.
    static const char *const names[] = { "not iso", "x iso", "y iso", "W", "S", "E", "N" };
    return (iso >= 0 && iso < 7) ? names[iso] : "bad iso";
}

void ON_BrepVertex::Dump(ON_TextLog &log) const
{
    log.Print("vertex[%d]: (%g, %g, %g)", m_vertex_index, point.x, point.y, point.z);
    brep_dump_ints(log, "edges", m_ei);
    log.Print("\n");
}

void ON_BrepEdge::Dump(ON_TextLog &log) const
{
    // The domain is the edge's own, which can be a part of the 3-D curve's when the edge was made
    // with a sub-domain.
    ON_Interval d = Domain();
    log.Print("edge[%d]: v0 = %d, v1 = %d, 3d curve %d, domain [%g, %g]", m_edge_index, m_vi[0],
              m_vi[1], m_c3i, d[0], d[1]);
    brep_dump_ints(log, "trims", m_ti);
    log.Print("\n");
}

void ON_BrepTrim::Dump(ON_TextLog &log) const
{
    ON_Interval d = Domain();
    // These points lie in the surface's parameter plane, so only x and y are printed.
    ON_3dPoint a = PointAtStart(), b = PointAtEnd();
    log.Print("trim[%d]: %s, edge %d%s, 2d curve %d, %s, domain [%g, %g], (%g, %g) to (%g, %g)\n",
              m_trim_index, brep_dump_trim_type((int)m_type), m_ei, m_bRev3d ? " reversed" : "",
              m_c2i, brep_dump_iso((int)m_iso), d[0], d[1], a.x, a.y, b.x, b.y);
}

void ON_BrepLoop::Dump(ON_TextLog &log) const
{
    log.Print("loop[%d]: %s, face %d", m_loop_index, brep_dump_loop_type((int)m_type), m_fi);
    brep_dump_ints(log, "trims", m_ti);
    log.Print("\n");
}

void ON_BrepFace::Dump(ON_TextLog &log) const
{
    // The indexes print unchecked, so one that leads nowhere still shows here.
    log.Print("face[%d]: surface %d%s", m_face_index, m_si, m_bRev ? " (reversed)" : "");
    brep_dump_ints(log, "loops", m_li);
    log.Print("\n");
}

void ON_Brep::Dump(ON_TextLog &log) const
{
    log.Print("ON_Brep:\n");
    log.PushIndent();
    log.Print("surfaces:  %d\n3d curves: %d\n2d curves: %d\n", m_S.Count(), m_C3.Count(),
              m_C2.Count());
    log.Print("vertices:  %d\nedges:     %d\ntrims:     %d\nloops:     %d\nfaces:     %d\n",
              m_V.Count(), m_E.Count(), m_T.Count(), m_L.Count(), m_F.Count());
    // Vertices and edges are listed straight from their tables, used or not.
    for (int i = 0; i < m_V.Count(); i++)
        m_V[i].Dump(log);
    for (int i = 0; i < m_E.Count(); i++)
        m_E[i].Dump(log);
    // Loops and trims are reached only through the faces. One that no face leads to shows up only
    // in the counts above, and one listed twice prints twice.
    for (int i = 0; i < m_F.Count(); i++) {
        const ON_BrepFace &f = m_F[i];
        f.Dump(log);
        log.PushIndent();
        for (int k = 0; k < f.m_li.Count(); k++) {
            const ON_BrepLoop *l = Loop(f.m_li[k]);
            // Skipped before the indent is pushed, so pushes and pops stay paired; the bad index
            // was already printed in the face's line.
            if (!l)
                continue;
            l->Dump(log);
            log.PushIndent();
            for (int j = 0; j < l->m_ti.Count(); j++) {
                const ON_BrepTrim *t = Trim(l->m_ti[j]);
                // Likewise, a missing trim shows only as a number in its loop's line.
                if (t)
                    t->Dump(log);
            }
            log.PopIndent();
        }
        log.PopIndent();
    }
    // Gives the log back at the indent it came with.
    log.PopIndent();
}

} // namespace kon
