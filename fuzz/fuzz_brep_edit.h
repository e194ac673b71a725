/*
 * fuzz_brep_edit.h: the edit mode the B-rep fuzz targets share: one of
 * three sound B-reps (a box, a sphere, a torus) changed by a list of
 * 4-byte edits (table, element, field, value) and written as a body
 * through the row's export slot, so the body's checksums hold and the
 * reader meets indexes, types and numbers no sound B-rep has.
 */
#ifndef FUZZ_BREP_EDIT_H
#define FUZZ_BREP_EDIT_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include "../tests/nurbs/brep_test_support.h"
#include "fuzz_shapes.h"
#include "ku/external.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_nurbs_surface.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"

namespace fuzz_brep {

const int kModeEdit = 0x80;  /* selector bit: the body is a list of edits */
const int kMatrixBit = 0x40; /* selector bit: a placement matrix follows */
const size_t kMaxEdits = 64;

inline kon::ON_Brep *base_brep(int which)
{
    switch (which % 3) {
    case 0: {
        kon::ON_Brep *b = new kon::ON_Brep();
        kontest::build_box(*b, 1.0, 2.0, 3.0);
        return b;
    }
    case 1: {
        kon::ON_Brep *b = new kon::ON_Brep();
        kontest::build_sphere(*b, kon::ON_3dPoint(1, 2, 3), 2.0);
        return b;
    }
    default: return kontest::build_torus(3.0, 1.0);
    }
}

inline double odd_value(int v)
{
    switch (v & 7) {
    case 0: return NAN;
    case 1: return INFINITY;
    case 2: return -1e300;
    case 3: return 0.0;
    default: return (double)(int8_t)v / 8.0;
    }
}

template <class T> inline T *pick(kon::ON_ObjectArray<T> &a, int i)
{
    return a.Count() > 0 ? &a[i % a.Count()] : nullptr;
}

/* One edit: table t, element e, field f, value v. */
inline void edit(kon::ON_Brep &b, int t, int e, int f, int v)
{
    int iv = (int8_t)v;
    switch (t % 7) {
    case 0:
        if (kon::ON_BrepTrim *tr = pick(b.m_T, e)) {
            switch (f % 7) {
            case 0: tr->m_vi[f & 8 ? 1 : 0] = iv; break;
            case 1: tr->m_ei = iv; break;
            case 2: tr->m_c2i = iv; break;
            case 3: tr->m_li = iv; break;
            case 4: tr->m_type = (kon::ON_BrepTrim::TYPE)(v & 15); break;
            case 5: tr->m_iso = (kon::ON_BrepTrim::ISO)(v & 7); break;
            default: tr->m_bRev3d = !tr->m_bRev3d; break;
            }
        }
        break;
    case 1:
        if (kon::ON_BrepEdge *ed = pick(b.m_E, e)) {
            switch (f % 3) {
            case 0: ed->m_vi[f & 8 ? 1 : 0] = iv; break;
            case 1: ed->m_c3i = iv; break;
            default:
                if (ed->m_ti.Count() > 0)
                    ed->m_ti[(f >> 4) % ed->m_ti.Count()] = iv;
                else
                    ed->m_ti.Append(iv);
                break;
            }
        }
        break;
    case 2:
        if (kon::ON_BrepLoop *lp = pick(b.m_L, e)) {
            switch (f % 3) {
            case 0: lp->m_fi = iv; break;
            case 1: lp->m_type = (kon::ON_BrepLoop::TYPE)(v & 7); break;
            default:
                if (lp->m_ti.Count() > 0)
                    lp->m_ti[(f >> 4) % lp->m_ti.Count()] = iv;
                break;
            }
        }
        break;
    case 3:
        if (kon::ON_BrepFace *fc = pick(b.m_F, e)) {
            switch (f % 3) {
            case 0: fc->m_si = iv; break;
            case 1: fc->m_bRev = !fc->m_bRev; break;
            default:
                if (fc->m_li.Count() > 0)
                    fc->m_li[(f >> 4) % fc->m_li.Count()] = iv;
                else
                    fc->m_li.Append(iv);
                break;
            }
        }
        break;
    case 4:
        if (kon::ON_BrepVertex *vx = pick(b.m_V, e)) {
            if (f & 1)
                vx->point[(f >> 1) % 3] = odd_value(v);
            else if (vx->m_ei.Count() > 0)
                vx->m_ei[(f >> 4) % vx->m_ei.Count()] = iv;
        }
        break;
    case 5:
        if (b.m_S.Count() > 0) {
            kon::ON_NurbsSurface *ns = kon::ON_NurbsSurface::Cast(b.m_S[e % b.m_S.Count()]);
            if (ns && ns->CVCount() > 0) {
                int i = (f >> 2) % ns->CVCount(0), j = (v >> 3) % ns->CVCount(1);
                double *cv = ns->CV(i, j);
                if (cv)
                    cv[(f & 3) % ns->CVSize()] = odd_value(v);
            } else if (ns) {
                ns->SetKnot(f & 1, (f >> 1) % 4, odd_value(v));
            }
        }
        break;
    default:
        /* Surface and curve table entries dropped (null or shortened). */
        if ((f & 1) && b.m_S.Count() > 0) {
            int k = e % b.m_S.Count();
            delete b.m_S[k];
            b.m_S[k] = nullptr;
        } else if (b.m_C2.Count() > 0) {
            int k = e % b.m_C2.Count();
            delete b.m_C2[k];
            b.m_C2[k] = nullptr;
        }
        break;
    }
}

/* The body of the edited base B-rep, written through the export slot. */
inline bool edited_body(const uint8_t *p, size_t n, int which, struct ku_external *out)
{
    kon::ON_Brep *b = base_brep(which);
    if (!b)
        return false;
    for (size_t k = 0; k + 4 <= n && k / 4 < kMaxEdits; k += 4)
        edit(*b, p[k], p[k + 1], p[k + 2], p[k + 3]);
    b->RelinkElements();
    struct rt_brep_internal rec = { RT_BREP_INTERNAL_MAGIC, b };
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_BREP;
    in.idb_meth = &OBJ[ID_BREP];
    in.idb_ptr = &rec;
    int rc = rt_brep_export5(out, &in, 1.0, NULL, NULL);
    delete b;
    return rc == 0;
}

/* The input read into ip (initialised by the caller) through the row's
   import slot: a selector byte (kModeEdit, kMatrixBit), the optional
   matrix, then the body itself or the edits of a sound B-rep.  The
   slot's result; -1 when the input holds nothing to read. */
inline int fuzz_brep_import(struct rt_db_internal *ip, const uint8_t *data, size_t size)
{
    struct fuzz_input fi;
    if (!fuzz_split(&fi, data, size, kMatrixBit))
        return -1;
    struct ku_external edited = KU_EXTERNAL_INIT_ZERO;
    KU_EXTERNAL_INIT(&edited);
    if (fi.sel & kModeEdit) {
        if (!edited_body(fi.ext.ext_buf, (size_t)fi.ext.ext_nbytes, fi.sel, &edited))
            return -1;
        fi.ext.ext_buf = edited.ext_buf;
        fi.ext.ext_nbytes = edited.ext_nbytes;
    }
    int rc = fuzz_import(ip, &fi, ID_BREP, 5, NULL);
    ku_free_external(&edited);
    return rc;
}

} // namespace fuzz_brep

#endif /* FUZZ_BREP_EDIT_H */
