/*
 * nurbs_3dm_read.cpp: fuzz target for whole 3dm models of archive version
 * 4 as stored B-rep bodies hold them: read the model from the input; every
 * B-rep read is checked, listed, written back as a body and read again,
 * and the second reading must succeed and list the same.  Anything else
 * that goes wrong aborts, so the fuzzer reports it.
 */
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "../tests/nurbs/archive_test_support.h"

static std::string fuzz_listing(const kon::ON_Brep &b)
{
    kon::ON_wString w;
    kon::ON_TextLog log(w);
    b.Dump(log);
    return kon::ON_String(w).Array();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kontest::MemArchive in(data, size);
    kon::ON_wString messages;
    kon::ON_TextLog log(messages);
    kon::ONX_Model model;
    model.Read(in, &log);
    for (int i = 0; i < model.m_object_table.Count(); i++) {
        const kon::ON_Brep *b = kon::ON_Brep::Cast(model.m_object_table[i].m_object);
        if (!b)
            continue;
        b->IsValid(&log);
        kon::ON_BoundingBox box = b->BoundingBox();
        (void)box;
        std::string first = fuzz_listing(*b);
        std::vector<unsigned char> body = kontest::write_body(*b);
        if (body.empty())
            abort();
        kon::ONX_Model again;
        if (!kontest::read_model(body, again))
            abort();
        const kon::ON_Brep *c = kontest::first_brep(again);
        if (!c || fuzz_listing(*c) != first)
            abort();
    }
    return 0;
}
