/*
 * brep_mesh_boundary.cpp: fuzz target for the mesher's boundary on stored
 * B-reps: read a 3dm model from the input; every B-rep whose edges all
 * have two trims gets the boundary set-up of a first tessellation and
 * surface samples on every face.  The first input byte picks the
 * tolerances (default, fine, coarse with a normal limit).  Faults show as
 * sanitizer reports; a set-up that passes must keep every edge's segments
 * paired with two polygon edges.
 */
#include <stdint.h>
#include <stdlib.h>

#include "../tests/brep_mesh/boundary_fixture.h"
#include "../tests/nurbs/archive_test_support.h"

static void fuzz_mesh(const kon::ON_Brep &b, int pick)
{
    kbmtest::state_ptr s = pick == 1   ? kbmtest::make_state(b, 1e-4, 1e-5, 0.1)
                           : pick == 2 ? kbmtest::make_state(b, 0.5, -1, 0.8)
                                       : kbmtest::make_state(b);
    if (kbmtest::setup_boundary(*s) != 0)
        return;
    for (auto &kv : s->edge_segments)
        for (kbm::edge_segment *seg : kv.second)
            if (!seg->poly_edge_a || !seg->poly_edge_b || seg->poly_edge_a->eseg != seg ||
                seg->poly_edge_b->eseg != seg)
                abort();
    for (int fi = 0; fi < s->brep->m_F.Count(); fi++)
        s->sample_face_surface(fi);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int pick = data[0] % 3;
    kontest::MemArchive in(data + 1, size - 1);
    kon::ON_wString messages;
    kon::ON_TextLog log(messages);
    kon::ONX_Model model;
    model.Read(in, &log);
    for (int i = 0; i < model.m_object_table.Count(); i++) {
        const kon::ON_Brep *b = kon::ON_Brep::Cast(model.m_object_table[i].m_object);
        if (b && b->m_F.Count() <= 64 && b->m_E.Count() <= 256)
            fuzz_mesh(*b, pick);
    }
    return 0;
}
