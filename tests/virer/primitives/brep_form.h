/*
 * brep_form.h: a record of the B-rep row on an internal form, for the
 * tests of the slots that read the record's B-rep (wireframes,
 * selections): the record takes the B-rep over and frees it through the
 * row's ifree slot.
 */
#ifndef BREP_FORM_H
#define BREP_FORM_H

#include "nurbs/kon_brep.h"
#include "plot_test_util.h"
#include "virer/primitives/brep.h"

namespace brepshape {

/* b taken over; null: a record whose B-rep the preparation took. */
struct BrepForm {
    pt::Form<struct rt_brep_internal> f;
    explicit BrepForm(kon::ON_Brep *b) : f(ID_BREP, RT_BREP_INTERNAL_MAGIC)
    {
        f.rec->brep = b;
    }
    kon::ON_Brep *brep()
    {
        return f.rec->brep;
    }
};

} // namespace brepshape

#endif /* BREP_FORM_H */
