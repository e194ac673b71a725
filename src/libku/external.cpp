/*
 * external.cpp: release and output of ku_external buffers.
 *
 * The record owns ext_buf; freeing nulls the pointer but keeps ext_nbytes
 * so a holder can still tell what size the buffer had.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/external.h"

#include <stdio.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"

void ku_free_external(struct ku_external *ext)
{
    KU_CK_EXTERNAL(ext);
    if (ext->ext_buf) {
        ku_free(ext->ext_buf, "ku_external ext_buf");
        ext->ext_buf = NULL;
    }
}

int ku_fwrite_external(FILE *fp, const struct ku_external *ext)
{
    if (fp == NULL) {
        ku_log("INTERNAL ERROR: NULL file pointer encountered in %s:%d\n", __FILE__, __LINE__);
        return -1;
    }
    KU_CK_EXTERNAL(ext);
    if (ext->ext_nbytes == 0)
        return 0;
    /* A freed record keeps its count but has no bytes behind it. */
    if (ext->ext_buf == NULL) {
        ku_log("ERROR: attempted to write %ld, only wrote %ld\n", (long)ext->ext_nbytes, 0L);
        return -1;
    }
    size_t got = fwrite(ext->ext_buf, 1, (size_t)ext->ext_nbytes, fp);
    if (got != ext->ext_nbytes) {
        perror("fwrite");
        ku_log("ERROR: attempted to write %ld, only wrote %ld\n", (long)ext->ext_nbytes, (long)got);
        return -1;
    }
    return 0;
}
