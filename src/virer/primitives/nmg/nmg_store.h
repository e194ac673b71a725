/*
 * nmg_store.h: the stored form of a non-manifold model (internal to the
 * nmg row): the record kinds, the four storage slots, their version 4
 * workers, and what the reader's files share.
 *
 * Invariant: a body is a 26-count header, fixed-size records grouped by
 * kind in subscript order, then the double arrays; every pointer is
 * stored as 0 (null), -1 (a list head) or the subscript of the record it
 * names.  Writers refuse a model that fails the verifier core and write
 * nothing; readers refuse any body whose counts, tags, arrays or
 * references do not describe a sound model, with -1 and a message, never
 * a fatal error, and leave nothing allocated.
 */
#ifndef VIRER_PRIMITIVES_NMG_NMG_STORE_H
#define VIRER_PRIMITIVES_NMG_NMG_STORE_H

#include <stddef.h>
#include <stdint.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "voziva/nmg.h"

struct db_i;
struct ku_external;
struct resource;
struct rt_db_internal;

#define NMG_STORE_OK   0
#define NMG_STORE_FAIL (-1)

#define NMG_STORE_KINDS      26 /* kinds 0 .. 25 */
#define NMG_STORE_KIND_ARRAY 25 /* the double array */
#define NMG_STORE_V5_HEAD    108
#define NMG_STORE_V4_GRANULE 128
#define NMG_STORE_ARRAY_TAG  0x4e666172u /* "Nfar" */
#define NMG_STORE_VERSION    1

/* Kinds of the stored form, in storage order. */
enum nmg_store_kind {
    NMG_KIND_MODEL = 0,
    NMG_KIND_REGION = 1,
    NMG_KIND_REGION_A = 2,
    NMG_KIND_SHELL = 3,
    NMG_KIND_SHELL_A = 4,
    NMG_KIND_FACEUSE = 5,
    NMG_KIND_FACE = 6,
    NMG_KIND_FACE_G_PLANE = 7,
    NMG_KIND_FACE_G_SNURB = 8,
    NMG_KIND_LOOPUSE = 9,
    NMG_KIND_LOOP = 10,
    NMG_KIND_LOOP_G = 11,
    NMG_KIND_EDGEUSE = 12,
    NMG_KIND_EDGE = 13,
    NMG_KIND_EDGE_G_LSEG = 14,
    NMG_KIND_EDGE_G_CNURB = 15,
    NMG_KIND_VERTEXUSE = 16,
    NMG_KIND_VERTEXUSE_A_PLANE = 17,
    NMG_KIND_VERTEXUSE_A_CNURB = 18,
    NMG_KIND_VERTEX = 19,
    NMG_KIND_VERTEX_G = 20
};

/* One kind: its record tag, record bytes, in-memory magic and size. */
struct nmg_store_kind_info {
    uint32_t tag;
    uint32_t bytes;
    uint32_t magic;
    size_t size;
};
extern const struct nmg_store_kind_info nmg_store_kinds[NMG_STORE_KINDS];

/* The kind of a record magic, or -1 (logged) for a magic of no kind. */
int rt_nmg_magic_to_kind(uint32_t magic);

/* Big-endian words and doubles of a body. */
uint32_t nmg_store_get32(const uint8_t *p);
void nmg_store_put32(uint8_t *p, uint32_t v);

/* ---- the slots (rows of OBJ) ---- */

/* A version 5 body of ip's model with lengths times local2mm: 0, or -1
 * (nothing written) when ip holds no non-manifold model or the model
 * fails the verifier core. */
int rt_nmg_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
/* The model of a version 5 body, placed through mat (NULL: identity): 0,
 * or -1 with a message and ip untouched. */
int rt_nmg_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
/* The version 4 record of ip's model ("nmg external"); as export5. */
int rt_nmg_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
/* The model of a version 4 record, boxes rebuilt; as import5. */
int rt_nmg_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);

/* ---- the version 4 workers ---- */

/* As rt_nmg_export4; compact non-zero stores every bounding box as 0. */
int rt_nmg_export4_model(struct ku_external *ep, const struct rt_db_internal *ip,
                         double local2mm, int compact);
/* As rt_nmg_import4; rebound zero recomputes only the faces' boxes. */
int rt_nmg_import4_model(struct rt_db_internal *ip, const struct ku_external *ep,
                         const fastf_t *mat, int rebound, const struct kn_tol *tol);

/* ---- what the reader's files share (nmg_store_read.cpp, nmg_store_check.cpp) ---- */

/* One subscript of a body being read: its kind (-1 for subscript 0), its
 * record (or, for kind 25, the byte offset of its array) and how many
 * single-owner references name it. */
struct nmg_store_sub {
    int kind;
    uint32_t *rec;
    uint64_t at;
    uint32_t refs;
};

/* The state of one read: the body's record area, the counts, the
 * subscript table and the model being built. */
struct nmg_store_reader {
    const uint8_t *area; /* first record */
    uint64_t len;        /* bytes from area to the end of the body */
    uint32_t count[NMG_STORE_KINDS];
    uint64_t nrec;        /* records (subscripts 1 .. nrec) */
    uint64_t first_array; /* subscript of the first double array */
    uint64_t nsub;        /* subscripts, 0 included */
    struct nmg_store_sub *sub;
    struct model *m;
    mat_t mat;
    int identity;
    const char *who;
};

/* The structural checks a read model passes before anything walks it:
 * rings closed and mirrored, members naming their list's owner, mates,
 * fans and single owners consistent, every record reachable once, boxes
 * computable.  0, or -1 after logging the first fault. */
int nmg_store_check(const struct nmg_store_reader *rd);

/* Run after the verifier core: the box rebuild (and the face boxes alone)
 * can give every loop edge
 * without geometry a line (no coincident end points, no fan of curve
 * uses to strip).  0, or -1 after logging the fault. */
int nmg_store_check_rebound(const struct nmg_store_reader *rd);

/* Frees every record and array the reader made (the model is not walked). */
void nmg_store_free_records(struct nmg_store_reader *rd);

#endif /* VIRER_PRIMITIVES_NMG_NMG_STORE_H */
