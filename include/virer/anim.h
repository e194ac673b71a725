/*
 * virer/anim.h: animations, per-instance overrides of the placement
 * matrix, shader, colour or temperature that a tree walk would otherwise
 * accumulate.
 *
 * Invariant: the database's root list (dbi_anim) holds animations whose
 * path starts at a top-level object, each directory entry's list (d_anim)
 * those whose path ends at that entry; each list owns its records.  The
 * library never creates animations; its users link them in.
 */
#ifndef VIRER_ANIM_H
#define VIRER_ANIM_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/fullpath.h"

KORVID_BEGIN_C

struct db_i;
struct directory;
struct mater_info;

/* Kinds. */
#define AN_MATRIX      1
#define AN_PROPERTY    2
#define AN_COLOR       3
#define AN_TEMPERATURE 5

/* Matrix operations. */
#define ANM_RSTACK 1 /* stack = an_mat */
#define ANM_RARC   2 /* arc = an_mat */
#define ANM_LMUL   3 /* arc = an_mat x arc */
#define ANM_RMUL   4 /* arc = arc x an_mat */
#define ANM_RBOTH  5 /* stack = an_mat, arc = identity */

/* Property operations. */
#define AN_PROP_REPLACE 1
#define AN_PROP_APPEND  2

struct anim_mat {
    int32_t anm_op;
    mat_t anm_mat;
};

struct anim_property {
    uint32_t anp_op;
    struct ku_vls anp_shader; /* owned */
};

struct anim_color {
    int32_t anc_rgb[3]; /* 0..255 */
};

struct anim_temp {
    float ant_temp; /* kelvin */
};

struct animate {
    uint32_t magic; /* RT_ANIMATE_MAGIC */
    struct animate *an_next;
    struct db_full_path an_path;
    uint32_t an_kind; /* AN_ kind */
    union animate_specific {
        struct anim_mat anu_m;
        struct anim_property anu_p;
        struct anim_color anu_c;
        struct anim_temp anu_t;
    } an_u;
};

#define an_mat_op         an_u.anu_m.anm_op
#define an_mat            an_u.anu_m.anm_mat
#define an_prop_op        an_u.anu_p.anp_op
#define an_shader         an_u.anu_p.anp_shader
#define an_rgb            an_u.anu_c.anc_rgb
#define an_temp           an_u.anu_t.ant_temp

#define RT_CK_ANIMATE(_p) KU_CK_MAGIC(_p, RT_ANIMATE_MAGIC, "animate")

/* Results of db_do_anim. */
#define DB_ANIM_OK      0
#define DB_ANIM_UNKNOWN (-1) /* unknown matrix operation or kind */

/* Apply anp to the stack and arc matrices and, when materp is non-null,
 * to the material.  DB_ANIM_OK (also for an animation below no region,
 * which is ignored with a message), or DB_ANIM_UNKNOWN. */
int db_do_anim(struct animate *anp, mat_t stack, mat_t arc, struct mater_info *materp);

/* Apply every animation of dp's list whose path matches pathp (compared
 * entry by entry from the last, for the shorter length), in list order. */
void db_apply_path_anims(const struct db_full_path *pathp, const struct directory *dp, mat_t stack,
                         mat_t arc, struct mater_info *materp);

/* Apply the root-list animations whose path starts at dp. */
void db_apply_root_anims(const struct db_i *dbip, const struct directory *dp, mat_t stack,
                         mat_t arc, struct mater_info *materp);

/* Release every animation of the database (root list, then every
 * directory entry's list) and clear the list heads. */
void db_free_anim(struct db_i *dbip);

KORVID_END_C

#endif /* VIRER_ANIM_H */
