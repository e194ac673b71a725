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

static void brep_dump_ints(ON_TextLog &log, const char *what, const ON_SimpleArray<int> &a)
{
    log.Print(" %s", what);
    for (int k = 0; k < a.Count(); k++)
        log.Print(" %d", a[k]);
}

static const char *brep_dump_trim_type(int type)
{
    static const char *const names[] = { "unknown",  "boundary", "mated",   "seam",
                                         "singular", "crvonsrf", "ptonsrf", "slit" };
    return (type >= 0 && type < 8) ? names[type] : "bad type";
}

void ON_Brep::Dump(ON_TextLog &log) const
{
    log.Print("ON_Brep:\n");
    log.PushIndent();
    log.Print("surfaces:  %d\n3d curves: %d\n2d curves: %d\n", m_S.Count(), m_C3.Count(),
              m_C2.Count());
    log.Print("vertices:  %d\nedges:     %d\ntrims:     %d\nloops:     %d\nfaces:     %d\n",
              m_V.Count(), m_E.Count(), m_T.Count(), m_L.Count(), m_F.Count());
    for (int i = 0; i < m_V.Count(); i++) {
        const ON_BrepVertex &v = m_V[i];
        log.Print("vertex[%d]: (%.17g, %.17g, %.17g)", i, v.point.x, v.point.y, v.point.z);
        brep_dump_ints(log, "edges", v.m_ei);
        log.Print("\n");
    }
    for (int i = 0; i < m_E.Count(); i++) {
        const ON_BrepEdge &e = m_E[i];
        ON_Interval d = e.Domain();
        log.Print("edge[%d]: v0 = %d, v1 = %d, 3d curve %d, domain [%.17g, %.17g]", i, e.m_vi[0],
                  e.m_vi[1], e.m_c3i, d[0], d[1]);
        brep_dump_ints(log, "trims", e.m_ti);
        log.Print("\n");
    }
    for (int i = 0; i < m_F.Count(); i++) {
        const ON_BrepFace &f = m_F[i];
        log.Print("face[%d]: surface %d%s", i, f.m_si, f.m_bRev ? " (reversed)" : "");
        brep_dump_ints(log, "loops", f.m_li);
        log.Print("\n");
        log.PushIndent();
        for (int k = 0; k < f.m_li.Count(); k++) {
            const ON_BrepLoop *l = Loop(f.m_li[k]);
            if (!l)
                continue;
            log.Print("loop[%d]: %s", l->m_loop_index,
                      l->m_type == ON_BrepLoop::outer
                          ? "outer"
                          : (l->m_type == ON_BrepLoop::inner ? "inner" : "other type"));
            brep_dump_ints(log, "trims", l->m_ti);
            log.Print("\n");
            log.PushIndent();
            for (int j = 0; j < l->m_ti.Count(); j++) {
                const ON_BrepTrim *t = Trim(l->m_ti[j]);
                if (!t)
                    continue;
                ON_3dPoint a = t->PointAtStart(), b = t->PointAtEnd();
                log.Print("trim[%d]: %s, edge %d%s, 2d curve %d, (%g, %g) to (%g, %g)\n",
                          t->m_trim_index, brep_dump_trim_type((int)t->m_type), t->m_ei,
                          t->m_bRev3d ? " reversed" : "", t->m_c2i, a.x, a.y, b.x, b.y);
            }
            log.PopIndent();
        }
        log.PopIndent();
    }
    log.PopIndent();
}

} // namespace kon
