/*
 * sketch_fuzz_regress_test.cpp: inputs that once made the sketch fuzz
 * target fail, run as the target runs them (first byte: bit 1 version 4,
 * bit 2 a placement matrix in the next 128 bytes): read, checked, bounded,
 * described, printed and read back as text, plotted, measured, written
 * and read back; never fatal, nothing read past a buffer.
 */
#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kg/tess_tol.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/sketch.h"
#include "virer/rtg.h"
#include "kt_fatal.h"

namespace {

// A file that cannot be opened reads as an empty vector, just like a file of no bytes, and
// exercise() returns at once for both.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> b;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return b;
    // fgetc() returns an int so that EOF stays apart from the byte 0xff; held in a char, the two
    // could be confused and the input cut short.
    int c;
    while ((c = fgetc(fp)) != EOF)
        b.push_back((uint8_t)c);
    fclose(fp);
    return b;
}

// Takes a record that an importer has accepted; ip stays the caller's to release. Most results are
// dropped, because running to the end is what counts here.
void use(struct rt_db_internal *ip, int version)
{
    const struct rt_functab *ftp = &OBJ[ID_SKETCH];
    struct rt_sketch_internal *sp = (struct rt_sketch_internal *)ip->idb_ptr;
    (void)rt_check_sketch_curve(&sp->curve, sp, 1);
    fastf_t b[4];
    rt_sketch_bounds(sp, b);
    point2d_t q = { 0.5, 0.5 };
    (void)rt_sketch_contains(sp, q);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    // Empties the string so that it holds ft_get's text alone; with the description still in
    // front, the list split below would not see two elements.
    ku_vls_trunc(&s, 0);
    if (ftp->ft_get(&s, ip, "SL") == 0) {
        // Starts out empty so that rt_curve_free() below has a valid curve even when the text does
        // not split in two or the reader stops early.
        struct rt_curve c = { 0, NULL, NULL };
        struct ku_vls err = KU_VLS_INIT_ZERO;
        int argc = 0;
        const char **argv = NULL;
        /* the text is " SL {...}": the reader takes the braced list's inside */
        if (ku_argv_from_tcl_list(ku_vls_addr(&s), &argc, &argv) == 0) {
            if (argc == 2)
                (void)get_tcl_curve(&err, &c, argv[1]);
            // argv[1] points into this block, so it is released only after the curve reader is
            // done with it.
            ku_free((void *)argv, "argv");
        }
        rt_curve_free(&c);
        ku_vls_free(&err);
    }
    ku_vls_free(&s);
    struct ku_list vhead;
    ku_list_init(&vhead);
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.01, 0.001, 5 };
    (void)ftp->ft_plot(&vhead, ip, &ttol, NULL, NULL);
    while (!ku_list_is_empty(&vhead)) {
        // Each chunk is unlinked from the local head before it goes onto the shared free list; the
        // loop ends when the head is alone.
        struct ku_list *lp = vhead.forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
    fastf_t area = 0;
    ftp->ft_surf_area(&area, ip);
    // The centroid runs only for sketches of at most four segments, so a saved input meant to
    // reach it must stay within that count.
    if (sp->curve.count <= 4) {
        point_t c;
        ftp->ft_centroid(&c, ip);
    }
    // The export fills ext with a buffer that is released here, and only after the import below
    // has read it.
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    int ret = version == 5 ? ftp->ft_export5(&ext, ip, 25.4, NULL, NULL)
                           : ftp->ft_export4(&ext, ip, 25.4, NULL, NULL);
    if (ret == 0) {
        struct rt_db_internal back;
        rt_db_internal_init(&back);
        if ((version == 5 ? ftp->ft_import5(&back, &ext, NULL, NULL, NULL)
                          : ftp->ft_import4(&back, &ext, NULL, NULL, NULL)) == 0)
            rt_db_free_internal(&back);
        ku_free(ext.ext_buf, "fuzz ext");
    }
}

void exercise(const std::vector<uint8_t> &data)
{
    if (data.empty())
        return;
    int sel = data[0];
    int version = (sel & 2) ? 4 : 5;
    size_t off = 1;
    fastf_t mat[16];
    const fastf_t *matp = NULL;
    // The 16 doubles take 128 bytes. With the bit set but fewer bytes left, the matrix is skipped
    // and those bytes stay in the body. A first byte of 6 picks version 4 with a matrix, so the
    // body starts at offset 129.
    if ((sel & 4) && data.size() - off >= sizeof(mat)) {
        memcpy(mat, data.data() + off, sizeof(mat));
        matp = mat;
        off += sizeof(mat);
    }
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // ext only borrows the bytes of data and must not be freed; the cast is there because the
    // field is not const.
    ext.ext_buf = const_cast<uint8_t *>(data.data() + off);
    ext.ext_nbytes = data.size() - off;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    const struct rt_functab *ftp = &OBJ[ID_SKETCH];
    int ret = version == 5 ? ftp->ft_import5(&in, &ext, matp, NULL, NULL)
                           : ftp->ft_import4(&in, &ext, matp, NULL, NULL);
    if (ret == 0) {
        use(&in, version);
        rt_db_free_internal(&in);
    }
}

TEST(SketchFuzzRegress, SavedInputsRunToTheirEnd)
{
    std::string dir = std::string(KORVID_TEST_DATA) + "/sketch_fuzz_cases";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(d);
    // Without this an empty directory would pass with no input run.
    EXPECT_FALSE(names.empty());
    kt::LogCapture quiet;
    for (const std::string &n : names) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> data = read_file(dir + "/" + n);
        EXPECT_FALSE(kt::raises_fatal([&] { exercise(data); }));
    }
}

} // namespace
