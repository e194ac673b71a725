/*
 * brep_serialize.cpp: fuzz target for the B-rep row's prepared-state
 * stream as it comes back from the preparation cache.  The first byte
 * picks one of three B-reps (a triangle plate, a disc plate, a box),
 * whose streams are written once; with its top bit clear the rest of the
 * input is read as the stream itself, with it set the rest is a list of
 * (offset, byte) changes, three bytes each, applied to the B-rep's own
 * stream.  A read that is accepted is shot by rays along the axes and a
 * diagonal through the solid's box and released; a refused read must
 * give the B-rep back to its record and leave the solid unprepared.
 */
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "../tests/virer/primitives/brep_ray_test_util.h"
#include "../tests/virer/primitives/brep_test_shapes.h"
#include "fuzz_brep.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep/brep_prep.h"
#include "virer/primitives/brep_ray.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

#define FUZZ_SHAPES 3

/* A B-rep and the stream of its prepared state. */
struct fuzz_stream_shape {
    kon::ON_Brep *brep;
    uint8_t *bytes;
    size_t size;
    size_t version; /* as written */
};

static void fuzz_solid(struct soltab *st)
{
    memset(st, 0, sizeof(*st));
    st->l.magic = RT_SOLTAB_MAGIC;
}

static kon::ON_Brep *fuzz_make(int which)
{
    using kon::ON_3dPoint;
    if (which == 0)
        return brepshape::polygon_plate(
            { ON_3dPoint(-5, -4, 0), ON_3dPoint(6, -3, 0), ON_3dPoint(1, 7, 0) });
    if (which == 1)
        return brepshape::disc_plate(1, -2, 5, 0.3);
    return brepshape::box(1, 2, 3);
}

/* The shapes and their streams, made on first use. */
static const struct fuzz_stream_shape *fuzz_shape(int which)
{
    static struct fuzz_stream_shape shapes[FUZZ_SHAPES];
    struct fuzz_stream_shape *s = &shapes[which];
    if (s->brep)
        return s;
    s->brep = fuzz_make(which);
    BrepRecord rec(nullptr);
    struct soltab st;
    fuzz_solid(&st);
    if (rt_brep_prep_solid(&st, kon::ON_Brep::New(*s->brep), 1, nullptr, nullptr, 1) != 0)
        abort();
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    size_t version = 1;
    if (rt_brep_prep_serialize(&st, &rec.ip, &ext, &version) != RT_BREP_STREAM_OK)
        abort();
    s->bytes = ext.ext_buf;
    s->size = (size_t)ext.ext_nbytes;
    s->version = version;
    rt_brep_free(&st);
    return s;
}

/* The stream to read, in a block of exactly its size. */
static struct ku_external fuzz_input(const struct fuzz_stream_shape *s, int patch,
                                     const uint8_t *data, size_t size)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    size_t n = patch ? s->size : size;
    if (n == 0)
        return ext;
    ext.ext_buf = static_cast<uint8_t *>(ku_malloc(n, "fuzz stream"));
    ext.ext_nbytes = n;
    if (!patch) {
        memcpy(ext.ext_buf, data, n);
        return ext;
    }
    memcpy(ext.ext_buf, s->bytes, n);
    for (size_t i = 0; i + 3 <= size; i += 3) {
        size_t at = ((size_t)data[i] << 8 | data[i + 1]) % n;
        ext.ext_buf[at] = data[i + 2];
    }
    return ext;
}

/* Refusals are expected by the thousand: their messages are dropped. */
static int fuzz_quiet(void *, const char *)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int init = 0;
    if (!init) {
        ku_log_add_hook(fuzz_quiet, NULL);
        init = 1;
    }
    if (size < 1)
        return 0;
    const struct fuzz_stream_shape *s = fuzz_shape((data[0] & 0x7f) % FUZZ_SHAPES);
    struct ku_external ext = fuzz_input(s, data[0] & 0x80, data + 1, size - 1);
    BrepRecord rec(kon::ON_Brep::New(*s->brep));
    const kon::ON_Brep *copy = rec.bi.brep;
    struct soltab st;
    fuzz_solid(&st);
    size_t version = s->version;
    int r = rt_brep_prep_serialize(&st, &rec.ip, &ext, &version);
    if (r == RT_BREP_STREAM_OK) {
        fuzz_brep_shoot(&st);
    } else if (rec.bi.brep != copy || st.st_specific) {
        abort(); /* a refusal must leave the record and solid as they were */
    }
    rt_brep_free(&st);
    ku_free_external(&ext);
    return 0;
}
