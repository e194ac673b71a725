/*
 * prim_hf.cpp: libFuzzer target for the height field: its version 4
 * record, its control file and its data file.  Input: a selector byte
 * (bit 0: a placement matrix of 128 bytes follows; bit 1: the debug bit
 * of the terrain trace is on; bit 2: the record is converted into a
 * displacement map as well), two bytes of text length (low byte first),
 * the parameter text, two bytes of control-file length, the control
 * file "c", then the bytes of the data file "d", both in a scratch
 * working directory.  Every record read is described, listed, boxed,
 * drawn, written and read back, refused by the tessellation, prepared
 * and shot by rays through its box, and converted.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ku/external.h"
#include "ku/list.h"
#include "ku/mapped_file.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/vmath.h"
#include "virer/debug.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/hf.h"
#include "voziva/nmg.h"
#include "fuzz_shapes.h"

namespace {

/* The scratch working directory of the two files, made once. */
struct Scratch {
    std::string dir;
    Scratch()
    {
        char tmpl[] = "/tmp/korvid-fuzz-hf-XXXXXX";
        if (mkdtemp(tmpl)) {
            dir = tmpl;
            if (chdir(dir.c_str()) != 0)
                dir.clear();
        }
    }
};

Scratch &scratch()
{
    static Scratch s;
    return s;
}

/* name replaced by the bytes, never rewritten in place: a mapped image
 * stays intact */
void write_file(const char *name, const uint8_t *data, size_t size)
{
    std::string path = scratch().dir + "/" + name, tmp = path + ".new";
    FILE *fp = fopen(tmp.c_str(), "wb");
    if (!fp)
        return;
    if (size)
        fwrite(data, 1, size, fp);
    fclose(fp);
    rename(tmp.c_str(), path.c_str());
}

/* The next piece of two length bytes and at most that many bytes. */
int take(const uint8_t **data, size_t *size, const uint8_t **piece, size_t *len)
{
    if (*size < 2)
        return 0;
    *len = (size_t)(*data)[0] | (size_t)(*data)[1] << 8;
    *data += 2;
    *size -= 2;
    if (*len > *size)
        *len = *size;
    *piece = *data;
    *data += *len;
    *size -= *len;
    return 1;
}

void use(struct rt_db_internal *ip, int convert)
{
    const struct rt_functab *ftp = &OBJ[ID_HF];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };
    struct ku_list head;
    point_t lo, hi;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ftp->ft_get(&s, ip, NULL);
    ku_vls_free(&s);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    ku_list_init(&head);
    const struct rt_hf_internal *h = (const struct rt_hf_internal *)ip->idb_ptr;
    if ((uint64_t)h->w + h->n <= 20000) { /* the outline alone is 2 (w + n) commands */
        ftp->ft_plot(&head, ip, &tt, NULL, NULL);
        fuzz_vlist_release(&head);
        tt.rel = 0;
        ftp->ft_plot(&head, ip, &tt, NULL, NULL);
        fuzz_vlist_release(&head);
    }
    fuzz_tessellate(ip, ID_HF, NULL);
    fuzz_round_trip(ip, ID_HF, 4);
    fuzz_shoot(ip, ID_HF, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV | FUZZ_SHOOT_INSIDE);
    if (convert && rt_hf_to_dsp(ip) == 0)
        fuzz_shoot(ip, ID_DSP, FUZZ_SHOOT_UV);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct fuzz_input in;
    const uint8_t *txt, *cf, *rest;
    size_t tlen, clen, rlen;

    fuzz_quiet_log();
    if (scratch().dir.empty() || !fuzz_split(&in, data, size, 1))
        return 0;
    rest = in.ext.ext_buf;
    rlen = (size_t)in.ext.ext_nbytes;
    if (!take(&rest, &rlen, &txt, &tlen) || !take(&rest, &rlen, &cf, &clen))
        return 0;
    write_file("c", cf, clen);
    write_file("d", rest, rlen);
    std::vector<uint8_t> rec(1024, 0);
    rec[0] = 's';
    memcpy(&rec[18], "hf", 2);
    memcpy(&rec[34], txt, tlen < 990 ? tlen : 990); /* maybe without its NUL */
    in.ext.ext_buf = rec.data();
    in.ext.ext_nbytes = rec.size();
    uint32_t saved = rt_debug;
    if (in.sel & 2)
        rt_debug |= RT_DEBUG_HF;
    struct rt_db_internal ip;
    rt_db_internal_init(&ip);
    if (fuzz_import(&ip, &in, ID_HF, 4, NULL) == 0) {
        use(&ip, in.sel & 4);
        rt_db_free_internal(&ip);
    }
    rt_debug = saved;
    if (in.sel & 2)
        fuzz_remove_plot_files();
    ku_free_mapped_files(0);
    return 0;
}
