/*
 * external.h: ku_external, the counted byte buffer that carries the stored
 * form of one object, attribute block or record.
 *
 * Invariant: ext_buf is null or a block from ku_malloc/ku_calloc owned by
 * the record, holding at least ext_nbytes valid bytes.  A freed record
 * keeps its magic and ext_nbytes and may be filled again.
 */
#ifndef KU_EXTERNAL_H
#define KU_EXTERNAL_H

#include <stdint.h>
#include <stdio.h>
#include "korvid_export.h"
#include "ku/magic.h"

KORVID_BEGIN_C

struct ku_external {
    uint32_t ext_magic;  /* KU_EXTERNAL_MAGIC */
    uint64_t ext_nbytes; /* valid bytes in ext_buf */
    uint8_t *ext_buf;    /* owned; null when empty */
};

/* Initialiser for a declaration, and the same as a statement. */
#define KU_EXTERNAL_INIT_ZERO                                                                      \
    {                                                                                              \
        KU_EXTERNAL_MAGIC, 0, NULL                                                                 \
    }
#define KU_EXTERNAL_INIT(_p)                                                                       \
    do {                                                                                           \
        (_p)->ext_magic = KU_EXTERNAL_MAGIC;                                                       \
        (_p)->ext_nbytes = 0;                                                                      \
        (_p)->ext_buf = NULL;                                                                      \
    } while (0)

/* Record check; a failure is fatal through ku_badmagic. */
#define KU_CK_EXTERNAL(_p) KU_CK_MAGIC(_p, KU_EXTERNAL_MAGIC, "ku_external")

/* Free ext_buf (when set) and null it; ext_nbytes is kept.  Safe twice. */
void ku_free_external(struct ku_external *ext);

/* Write the ext_nbytes bytes to fp in one write.  0 when all were written,
 * -1 for a null stream or a short write (logged). */
int ku_fwrite_external(FILE *fp, const struct ku_external *ext);

KORVID_END_C

#endif /* KU_EXTERNAL_H */
