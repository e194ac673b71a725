/*
 * virer/comb.h: rt_comb_internal, the in-memory form of a combination: a
 * boolean tree over other objects by name and, for a region, its region
 * data.
 *
 * Invariant: rgb means something only while has_color is set; the record
 * owns its tree and both strings.  Also: the combination row's slots, the
 * version 5 body (matrix table, leaf table, postfix expression) and the
 * version 4 member records.
 */
#ifndef VIRER_COMB_H
#define VIRER_COMB_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "ku/vls.h"
#include "ku/external.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

union tree;
struct db_i;
struct resource;
struct rt_db_internal;
struct rt_functab;

struct rt_comb_internal {
    uint32_t magic;   /* RT_COMB_MAGIC */
    union tree *tree; /* null for an empty combination */
    uint8_t is_region;
    uint8_t fastgen; /* 0 ordinary, 1 plate, 2 volume */
    int32_t region_id;
    int32_t aircode;
    int32_t VELTmater;
    int32_t los;
    uint8_t has_color;
    uint8_t rgb[3];
    float temperature; /* kelvin; 0 or less: none */
    struct ku_vls shader;
    struct ku_vls material;
    uint8_t inherit; /* colour and shader override those below */
};

#define RT_CK_COMB(_p) KU_CK_MAGIC(_p, RT_COMB_MAGIC, "rt_comb_internal")

/* Results of the body and record readers and writers below and of the
 * row's import and export slots. */
#define RT_COMB_OK   0
#define RT_COMB_FAIL (-1)

/* Results of the row's text slots (get, adjust). */
#define RT_COMB_TEXT_OK    0
#define RT_COMB_TEXT_ERROR 1

/* Working counts of the version 5 body writer. */
#define DB_TREE_COUNTER_STATE_MAGIC 0x64546373U
struct db_tree_counter_state {
    uint32_t magic;
    uint64_t n_mat; /* leaves with a matrix other than the identity */
    uint64_t n_leaf;
    uint64_t n_oper;    /* operator nodes, unions included */
    uint64_t leafbytes; /* sum of name length + 9 */
    uint64_t non_union_seen;
};

/* Write positions of the version 5 body writer. */
#define RT_COMB_V5_SERIALIZE_STATE_MAGIC 0x43357373U
struct rt_comb_v5_serialize_state {
    uint32_t magic;
    uint64_t mat_num; /* next matrix index */
    uint64_t nmat;
    uint8_t *matp;
    uint8_t *leafp;
    uint8_t *exprp; /* null when the body has no expression */
    int width;
};

/* Stack the reader evaluates an expression on. */
#define RT_COMB_MAX_STACK 8000

/* Count tree into tcsp; the result is the depth stored in the body. */
size_t db_tree_counter(const union tree *tp, struct db_tree_counter_state *tcsp);
/* Append tree's leaves, matrices and tokens at ssp's positions. */
void rt_comb_v5_serialize(const union tree *tp, struct rt_comb_v5_serialize_state *ssp);

/* The version 5 body of tree into ep (a new buffer). */
void rt_comb_v5_encode(struct ku_external *ep, const union tree *tree);
/* Decode a version 5 body of len bytes into *treep (null for no leaves);
 * leaf matrices are premultiplied by mat when given.  0, or -1 with a
 * message for a body that is malformed in any way (nothing is kept). */
int rt_comb_v5_decode(union tree **treep, const uint8_t *buf, size_t len, const fastf_t *mat,
                      struct resource *resp);

/* The combination row of OBJ. */
int rt_comb_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp);
int rt_comb_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp);
int rt_comb_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp);
int rt_comb_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp);
void rt_comb_ifree(struct rt_db_internal *ip);
int rt_comb_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local);
int rt_comb_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *item);
int rt_comb_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv);
int rt_comb_form(struct ku_vls *logstr, const struct rt_functab *ftp);
void rt_comb_make(const struct rt_functab *ftp, struct rt_db_internal *ip);

/* A new zero-filled record with empty shader and material texts. */
struct rt_comb_internal *rt_comb_new(void);
/* Set is_region and fastgen from a stored "region" value (first
 * character 0/R ordinary, 1/P plate, 2/V volume); 0, or -1 (logged) for
 * a value that says none of these, which leaves an ordinary region. */
int rt_comb_region_mode(struct rt_comb_internal *comb, const char *value);

/* The generic reader normalises every true "region" flag to "R"; given
 * the value as stored, restore plate ('P') or volume ('V') mode of a
 * region read from the normalised set. */
void rt_comb_stored_region_mode(struct rt_comb_internal *comb, const char *stored);

/* Count one reference (db_nref_count) for every leaf of the stored
 * combination dp: 0, -1 when it cannot be read, DB_NREF_NOT_COMB when it
 * reads as another type.  Installed as the recount's combination hook. */
struct directory;
int rt_comb_nref_leaves(struct db_i *dbip, struct directory *dp, struct resource *resp);

/* Directory flags for an object in internal form. */
int db_internal_dir_flags(const struct rt_db_internal *ip);

/* Version 4 records. */
#define DB_V4_GRANULE 128
/* Decode a record of len bytes (floats and 16-bit numbers byte-swapped
 * with flip) into a new *combp.  0; or -1 with a message, *combp then
 * null, or set when only the shader text failed (the caller frees it). */
int rt_comb_v4_decode(struct rt_comb_internal **combp, const uint8_t *buf, size_t len,
                      const fastf_t *mat, int flip);
/* The member records of comb into ep (a new buffer); comb's tree is
 * consumed once the records are being written.  -1 with a message, ep
 * untouched and the tree kept, for region numbers beyond 16 bits or a
 * tree no member list can express; -1 after writing for a shader that
 * does not fit. */
int rt_comb_v4_encode(struct ku_external *ep, struct rt_comb_internal *comb, struct resource *resp);
/* Bits: 1 rotation, 2 translation, 4 perspective, 8 scale; null gives 0. */
int db_comb_mat_kind(const fastf_t *mat);
/* Store up to 15 characters of name in bytes 2..17 of the first granule. */
void db_v4_set_name(struct ku_external *ep, const char *name);
/* The verbose member list of a combination's tree. */
void db_tree_flatten_describe(struct ku_vls *vls, const union tree *tp, int no_indent, int lvl,
                              double mm2local, struct resource *resp);

KORVID_END_C

#endif /* VIRER_COMB_H */
