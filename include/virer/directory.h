/*
 * virer/directory.h: the directory entry, one per named object of an open
 * database, and its flag bits.
 *
 * Invariant: d_namep points at d_inline_name for names of up to 15
 * characters, else at an owned copy; d_un holds a file offset unless
 * RT_DIR_INMEM is set, when it holds the owned in-memory bytes.
 */
#ifndef VIRER_DIRECTORY_H
#define VIRER_DIRECTORY_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/magic.h"

KORVID_BEGIN_C

struct animate;

#define RT_DIR_PHONY_ADDR ((int64_t)-1) /* no file address */

#define RT_DIR_SOLID      0x1   /* a primitive */
#define RT_DIR_COMB       0x2   /* a combination */
#define RT_DIR_REGION     0x4   /* a combination marked as region */
#define RT_DIR_HIDDEN     0x8   /* hidden object */
#define RT_DIR_NON_GEOM   0x10  /* uniform or typed binary data */
#define RT_DIR_INMEM      0x100 /* bytes live in memory only */

struct directory {
    uint32_t d_magic; /* RT_DIR_MAGIC */
    char *d_namep;
    union {
        int64_t d_addr; /* byte offset, or RT_DIR_PHONY_ADDR */
        void *ptr;      /* RT_DIR_INMEM: the stored bytes */
    } d_un;
    struct directory *d_next; /* hash chain, or free list */
    struct animate *d_anim;
    int32_t d_uses;
    uint64_t d_len; /* bytes (v5) or 128-byte granules (v4) */
    int32_t d_nref;
    int d_flags;
    uint8_t d_major;
    uint8_t d_minor;
    struct ku_list d_use_hd; /* prepared solids made from this object */
    char d_inline_name[16];
};

#define RT_CK_DIR(_p) KU_CK_MAGIC(_p, RT_DIR_MAGIC, "(virer)directory")

KORVID_END_C

#endif /* VIRER_DIRECTORY_H */
