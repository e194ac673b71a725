/*
 * bool_dump.h: a text dump of a model in walk order naming every record by
 * its structure index, with coordinates and planes in hexadecimal floating
 * point, so two dumps are equal exactly when the models are the same
 * structure with the same numbers.
 */
#ifndef BOOL_DUMP_H
#define BOOL_DUMP_H

#include <cstdarg>
#include <cstdio>
#include <string>

#include "voziva/nmg.h"

namespace bd {

// Builds a text picture of a whole model by walking its lists from regions down to vertex uses.
// model() drives the walk and passes loops to loopuse(), which, like model(), leaves the corners
// to vertexuse(). All of them append to one string through put(), so the text follows list order
// and a mere reordering of a list changes the dump.
inline void put(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
inline void put(std::string &out, const char *fmt, ...)
{
    // Output beyond 255 characters is cut off, so one call formats only a piece of a line. The
    // longest, four %a plane values, needs about a hundred.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    out += buf;
}

inline void vertexuse(std::string &out, const struct vertexuse *vu)
{
    const struct vertex *v = vu->v_p;
    put(out, " vu%d v%d", vu->index, v->index);
    // A vertex without geometry prints its indices alone.
    if (v->vg_p)
        put(out, " g%d (%a %a %a)", v->vg_p->index, v->vg_p->coord[0], v->vg_p->coord[1],
            v->vg_p->coord[2]);
}

inline void loopuse(std::string &out, const struct loopuse *lu)
{
    put(out, "  lu%d l%d o%d\n", lu->index, lu->l_p->index, lu->orientation);
    // The down list holds either a vertex use or edge uses, and only the magic number tells which,
    // so test it before casting to an edgeuse.
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
        vertexuse(out, NMG_LIST_FIRST(const struct vertexuse, &lu->down_hd));
        out += "\n";
        return;
    }
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        // Mate and radial indices record how faces join at the edge, which coordinates alone would
        // not show.
        put(out, "   eu%d e%d m%d r%d", eu->index, eu->e_p->index, eu->eumate_p->index,
            eu->radial_p->index);
        vertexuse(out, eu->vu_p);
        out += "\n";
    }
}

inline std::string model(const struct model *m)
{
    std::string out;
    put(out, "m%d max%d\n", m->index, m->maxindex);
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        put(out, "r%d\n", r->index);
        const struct shell *s;
        KU_LIST_FOR(s, const struct shell, &r->s_hd)
        {
            put(out, " s%d\n", s->index);
            const struct faceuse *fu;
            KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
            {
                const struct face *f = fu->f_p;
                put(out, " fu%d o%d f%d flip%d", fu->index, fu->orientation, f->index, f->flip);
                // Check for null and for the plane magic before reading g as a plane; other faces
                // print no numbers.
                if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
                    const fastf_t *N = f->g.plane_p->N;
                    put(out, " (%a %a %a %a)", N[0], N[1], N[2], N[3]);
                }
                out += "\n";
                const struct loopuse *lu;
                KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) loopuse(out, lu);
            }
            const struct loopuse *lu;
            KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd) loopuse(out, lu);
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &s->eu_hd)
            {
                put(out, "  weu%d e%d", eu->index, eu->e_p->index);
                vertexuse(out, eu->vu_p);
                out += "\n";
            }
            if (s->vu_p) {
                out += "  lone";
                vertexuse(out, s->vu_p);
                out += "\n";
            }
        }
    }
    return out;
}

} // namespace bd

#endif /* BOOL_DUMP_H */
