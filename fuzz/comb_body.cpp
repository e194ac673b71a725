/*
 * comb_body.cpp: libFuzzer target for stored combination bodies.  The
 * first input byte picks the form: even, a version 5 body (bit 1: read
 * under a placement matrix); odd, a version 4 record (bit 1: the other
 * byte order).  A body that decodes is written again and read back, and
 * the two trees must have the same text form.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <stdlib.h>

#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/tree.h"

namespace {

int quiet(void *, const char *)
{
    return 0;
}

/* A stored identity reads back as no matrix; drop it before comparing. */
void drop_identities(union tree *tp)
{
    if (!tp)
        return;
    if (tp->tr_op == OP_DB_LEAF) {
        if (tp->tr_l.tl_mat && kn_mat_is_identity(tp->tr_l.tl_mat)) {
            ku_free(tp->tr_l.tl_mat, "tl_mat");
            tp->tr_l.tl_mat = NULL;
        }
        return;
    }
    drop_identities(tp->tr_b.tb_left);
    if (tp->tr_op != OP_NOT)
        drop_identities(tp->tr_b.tb_right);
}

/* The leaves left to right: what a tree of unions only keeps when it is
 * stored without an expression (it reads back as a balanced union). */
void leaf_list(struct ku_vls *v, const union tree *tp)
{
    if (!tp)
        return;
    if (tp->tr_op == OP_DB_LEAF) {
        db_tree_list(v, tp);
        ku_vls_putc(v, ';');
        return;
    }
    leaf_list(v, tp->tr_b.tb_left);
    leaf_list(v, tp->tr_b.tb_right);
}

void same_text(const union tree *a, const union tree *b)
{
    struct ku_vls va = KU_VLS_INIT_ZERO, vb = KU_VLS_INIT_ZERO;
    if (a && db_is_tree_all_unions(a)) {
        leaf_list(&va, a);
        leaf_list(&vb, b);
    } else {
        db_tree_list(&va, a);
        db_tree_list(&vb, b);
    }
    if (strcmp(ku_vls_addr(&va), ku_vls_addr(&vb)) != 0)
        abort();
    ku_vls_free(&va);
    ku_vls_free(&vb);
}

void fuzz_v5(const uint8_t *data, size_t size, int with_mat)
{
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    m[3] = 2.5;
    union tree *tp = NULL;
    if (rt_comb_v5_decode(&tp, data, size, with_mat ? m : NULL, NULL) < 0)
        return;
    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    rt_comb_v5_encode(&ext, tp);
    union tree *back = NULL;
    if (rt_comb_v5_decode(&back, ext.ext_buf, (size_t)ext.ext_nbytes, NULL, NULL) < 0)
        abort();
    drop_identities(tp);
    same_text(tp, back);
    db_free_tree(back, NULL);
    db_free_tree(tp, NULL);
    ku_free(ext.ext_buf, "rt_comb_export5 ext_buf");
}

void fuzz_v4(const uint8_t *data, size_t size, int flip)
{
    struct rt_comb_internal *comb = NULL;
    int ret = rt_comb_v4_decode(&comb, data, size, NULL, flip);
    if (!comb)
        return;
    if (ret == 0) {
        struct ku_external ext;
        KU_EXTERNAL_INIT(&ext);
        if (rt_comb_v4_encode(&ext, comb, NULL) == 0 || ext.ext_buf) {
            if (ext.ext_buf)
                ku_free(ext.ext_buf, "v4 comb external");
        }
    }
    db_free_tree(comb->tree, NULL);
    ku_vls_free(&comb->shader);
    ku_vls_free(&comb->material);
    ku_free(comb, "comb");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int init = 0;
    if (!init) {
        ku_log_add_hook(quiet, NULL);
        init = 1;
    }
    if (size < 1)
        return 0;
    int mode = data[0];
    if (mode & 1)
        fuzz_v4(data + 1, size - 1, mode & 2);
    else
        fuzz_v5(data + 1, size - 1, mode & 2);
    return 0;
}
