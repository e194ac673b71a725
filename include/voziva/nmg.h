/*
 * voziva/nmg.h: the records of a non-manifold model and the operations that
 * make, give geometry to, join, kill and climb them.
 *
 * A model is a tree of regions, shells, faceuses, loopuses, edgeuses and
 * vertexuses; faces, loops, edges and vertices are shared by their paired
 * uses, geometry by the faces and edges listed on it.  Invariant kept by
 * every operation here: uses come in mate pairs, each edge's uses form one
 * radial fan, every shared record is freed with its last user, and every
 * record carries an index below its model's maxindex.  Refusals and broken
 * invariants are fatal through ku_bomb; a model is edited by one thread at
 * a time.
 */
#ifndef VOZIVA_NMG_H
#define VOZIVA_NMG_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/list.h"
#include "ku/magic.h"
#include "kn/tol.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

/* Orientation codes of faceuses, loopuses and edgeuses. */
#define OT_NONE      0
#define OT_SAME      1
#define OT_OPPOSITE  2
#define OT_UNSPEC    3
#define OT_BOOLPLACE 4

/* Debug word of the non-manifold code; 0x400 traces make, kill, join and
 * geometry calls. */
extern uint32_t nmg_debug;
#define NMG_DEBUG_BASIC 0x400

struct model {
    uint32_t magic;
    struct ku_list r_hd;
    char *manifolds;
    int32_t index;
    int32_t maxindex;
};

struct nmgregion_a {
    uint32_t magic;
    point_t min_pt;
    point_t max_pt;
    int32_t index;
};

struct nmgregion {
    struct ku_list l;
    struct model *m_p;
    struct nmgregion_a *ra_p;
    struct ku_list s_hd;
    int32_t index;
};

struct shell_a {
    uint32_t magic;
    point_t min_pt;
    point_t max_pt;
    int32_t index;
};

struct vertexuse;

struct shell {
    struct ku_list l;
    struct nmgregion *r_p;
    struct shell_a *sa_p;
    struct ku_list fu_hd;
    struct ku_list lu_hd;
    struct ku_list eu_hd;
    struct vertexuse *vu_p;
    int32_t index;
};

struct face;

struct faceuse {
    struct ku_list l;
    struct shell *s_p;
    struct faceuse *fumate_p;
    int32_t orientation;
    int32_t flag;
    struct face *f_p;
    struct ku_list lu_hd;
    int32_t index;
};

struct face_g_plane;
struct face_g_snurb;

struct face {
    struct ku_list l;
    struct faceuse *fu_p;
    union {
        uint32_t *magic_p;
        struct face_g_plane *plane_p;
        struct face_g_snurb *snurb_p;
    } g;
    int32_t flip;
    point_t min_pt;
    point_t max_pt;
    int32_t index;
};

struct face_g_plane {
    uint32_t magic;
    struct ku_list f_hd;
    plane_t N;
    int32_t index;
};

struct knot_vector {
    uint32_t magic;
    int32_t k_size;
    fastf_t *knots;
};

struct face_g_snurb {
    struct ku_list l;
    struct ku_list f_hd;
    int32_t order[2];
    struct knot_vector u;
    struct knot_vector v;
    int32_t s_size[2];
    int32_t pt_type;
    fastf_t *ctl_points;
    int32_t dir;
    point_t min_pt;
    point_t max_pt;
    int32_t index;
};

struct loop_g {
    uint32_t magic;
    point_t min_pt;
    point_t max_pt;
    int32_t index;
};

struct loop;
struct edgeuse;

struct loopuse {
    struct ku_list l;
    union {
        struct faceuse *fu_p;
        struct shell *s_p;
        uint32_t *magic_p;
    } up;
    struct loopuse *lumate_p;
    int32_t orientation;
    struct loop *l_p;
    struct ku_list down_hd;
    int32_t index;
};

struct loop {
    uint32_t magic;
    struct loopuse *lu_p;
    struct loop_g *lg_p;
    int32_t index;
};

struct edge;
struct edge_g_lseg;
struct edge_g_cnurb;

struct edgeuse {
    struct ku_list l;
    struct ku_list l2;
    union {
        struct loopuse *lu_p;
        struct shell *s_p;
        uint32_t *magic_p;
    } up;
    struct edgeuse *eumate_p;
    struct edgeuse *radial_p;
    struct edge *e_p;
    int32_t orientation;
    struct vertexuse *vu_p;
    union {
        uint32_t *magic_p;
        struct edge_g_lseg *lseg_p;
        struct edge_g_cnurb *cnurb_p;
    } g;
    int32_t index;
};

struct edge {
    uint32_t magic;
    struct edgeuse *eu_p;
    int32_t is_real;
    int32_t index;
};

struct edge_g_lseg {
    struct ku_list l;
    struct ku_list eu_hd2;
    point_t e_pt;
    vect_t e_dir;
    int32_t index;
};

struct edge_g_cnurb {
    struct ku_list l;
    struct ku_list eu_hd2;
    int32_t order;
    struct knot_vector k;
    int32_t c_size;
    int32_t pt_type;
    fastf_t *ctl_points;
    int32_t index;
};

struct vertexuse_a_plane {
    uint32_t magic;
    vect_t N;
    int32_t index;
};

struct vertexuse_a_cnurb {
    uint32_t magic;
    fastf_t param[3];
    int32_t index;
};

struct vertex;

struct vertexuse {
    struct ku_list l;
    union {
        struct shell *s_p;
        struct loopuse *lu_p;
        struct edgeuse *eu_p;
        uint32_t *magic_p;
    } up;
    struct vertex *v_p;
    union {
        uint32_t *magic_p;
        struct vertexuse_a_plane *plane_p;
        struct vertexuse_a_cnurb *cnurb_p;
    } a;
    int32_t index;
};

struct vertex_g {
    uint32_t magic;
    point_t coord;
    int32_t index;
};

struct vertex {
    uint32_t magic;
    struct ku_list vu_hd;
    struct vertex_g *vg_p;
    int32_t index;
};

/* Record checks: fatal through ku_badmagic unless p is such a record. */
#define NMG_CK_MODEL(p)             KU_CK_MAGIC(p, NMG_MODEL_MAGIC, "model")
#define NMG_CK_REGION(p)            KU_CK_MAGIC(p, NMG_REGION_MAGIC, "region")
#define NMG_CK_REGION_A(p)          KU_CK_MAGIC(p, NMG_REGION_A_MAGIC, "region_a")
#define NMG_CK_SHELL(p)             KU_CK_MAGIC(p, NMG_SHELL_MAGIC, "shell")
#define NMG_CK_SHELL_A(p)           KU_CK_MAGIC(p, NMG_SHELL_A_MAGIC, "shell_a")
#define NMG_CK_FACEUSE(p)           KU_CK_MAGIC(p, NMG_FACEUSE_MAGIC, "faceuse")
#define NMG_CK_FACE(p)              KU_CK_MAGIC(p, NMG_FACE_MAGIC, "face")
#define NMG_CK_FACE_G_PLANE(p)      KU_CK_MAGIC(p, NMG_FACE_G_PLANE_MAGIC, "face_g_plane")
#define NMG_CK_FACE_G_SNURB(p)      KU_CK_MAGIC(p, NMG_FACE_G_SNURB_MAGIC, "face_g_snurb")
#define NMG_CK_LOOPUSE(p)           KU_CK_MAGIC(p, NMG_LOOPUSE_MAGIC, "loopuse")
#define NMG_CK_LOOP(p)              KU_CK_MAGIC(p, NMG_LOOP_MAGIC, "loop")
#define NMG_CK_LOOP_G(p)            KU_CK_MAGIC(p, NMG_LOOP_G_MAGIC, "loop_g")
#define NMG_CK_EDGEUSE(p)           KU_CK_MAGIC(p, NMG_EDGEUSE_MAGIC, "edgeuse")
#define NMG_CK_EDGE(p)              KU_CK_MAGIC(p, NMG_EDGE_MAGIC, "edge")
#define NMG_CK_EDGE_G_LSEG(p)       KU_CK_MAGIC(p, NMG_EDGE_G_LSEG_MAGIC, "edge_g_lseg")
#define NMG_CK_EDGE_G_CNURB(p)      KU_CK_MAGIC(p, NMG_EDGE_G_CNURB_MAGIC, "edge_g_cnurb")
#define NMG_CK_VERTEXUSE(p)         KU_CK_MAGIC(p, NMG_VERTEXUSE_MAGIC, "vertexuse")
#define NMG_CK_VERTEXUSE_A_PLANE(p) KU_CK_MAGIC(p, NMG_VERTEXUSE_A_PLANE_MAGIC, "vertexuse_a_plane")
#define NMG_CK_VERTEXUSE_A_CNURB(p) KU_CK_MAGIC(p, NMG_VERTEXUSE_A_CNURB_MAGIC, "vertexuse_a_cnurb")
#define NMG_CK_VERTEX(p)            KU_CK_MAGIC(p, NMG_VERTEX_MAGIC, "vertex")
#define NMG_CK_VERTEX_G(p)          KU_CK_MAGIC(p, NMG_VERTEX_G_MAGIC, "vertex_g")

/* The list element after / the first element of head, as type. */
#define NMG_LIST_FIRST(_type, _hp) ((_type *)((_hp)->forw))
#define NMG_LIST_FIRST_MAGIC(_hp)  (((struct ku_list *)((_hp)->forw))->magic)

/* ---- Allocation wrappers (every record and table goes through them) ---- */

/* Zero-filled count x size bytes; size 0 and exhaustion are fatal. */
void *nmg_calloc(size_t count, size_t size, const char *label);
/* size bytes, uninitialised; size 0 and exhaustion are fatal. */
void *nmg_malloc(size_t size, const char *label);
/* Resized block; contract of ku_realloc. */
void *nmg_realloc(void *ptr, size_t size, const char *label);
/* Frees ptr through ku_free; a null pointer is ignored. */
void nmg_free(void *ptr, const char *label);
/* Blocks obtained through the wrappers and not yet freed (all threads). */
long nmg_live_blocks(void);

/* ---- Making (mk.cpp) ---- */

/* An empty model: index 0, maxindex 1. */
KORVID_EXPORT struct model *nmg_mm(void);
/* A region at the head of m's list holding one shell with a lone vertex. */
struct nmgregion *nmg_mrsv(struct model *m);
/* A shell at the head of r's list holding a lone vertexuse on a new vertex. */
struct shell *nmg_msv(struct nmgregion *r);
/* A vertexuse of v at the head of v's list; the caller enters it in
 * parent (shell, loopuse or edgeuse). */
struct vertexuse *nmg_mvu(struct vertex *v, uint32_t *parent, struct model *m);
/* A new vertex without coordinates and its first use. */
struct vertexuse *nmg_mvvu(uint32_t *parent, struct model *m);
/* A wire edge of s from va to vb (either may be null); returns the use
 * starting at va. */
struct edgeuse *nmg_me(struct vertex *va, struct vertex *vb, struct shell *s);
/* A zero-length edge on a lone or vertex-loop vertexuse; returns the use
 * starting at vu. */
struct edgeuse *nmg_meonvu(struct vertexuse *vu);
/* A loop of one vertex (v, or new when null) in a shell or a faceuse and
 * its mate; returns the loopuse in parent. */
struct loopuse *nmg_mlv(uint32_t *parent, struct vertex *v, int orientation);
/* A face from the wire loop of lu; returns the faceuse holding lu. */
struct faceuse *nmg_mf(struct loopuse *lu);

/* ---- Geometry and boxes (mk.cpp) ---- */

void nmg_vertex_gv(struct vertex *v, const point_t pt);
void nmg_vertexuse_nv(struct vertexuse *vu, const vect_t norm);
void nmg_vertexuse_a_cnurb(struct vertexuse *vu, const fastf_t *uvw);
void nmg_edge_g(struct edgeuse *eu);
void nmg_edge_g_cnurb(struct edgeuse *eu, int order, int n_knots, fastf_t *kv, int n_pts,
                      int pt_type, fastf_t *points);
void nmg_edge_g_cnurb_plinear(struct edgeuse *eu);
void nmg_face_g(struct faceuse *fu, const plane_t p);
void nmg_face_new_g(struct faceuse *fu, const plane_t pl);
void nmg_face_g_snurb(struct faceuse *fu, int u_order, int v_order, int n_u_knots, int n_v_knots,
                      fastf_t *ukv, fastf_t *vkv, int n_rows, int n_cols, int pt_type,
                      fastf_t *mesh);
void nmg_loop_g(struct loop *l, const struct kn_tol *tol);
void nmg_face_bb(struct face *f, const struct kn_tol *tol);
void nmg_shell_a(struct shell *s, const struct kn_tol *tol);
void nmg_region_a(struct nmgregion *r, const struct kn_tol *tol);

/* ---- Killing and demoting (mk.cpp); 1 means the parent is now empty ---- */

KORVID_EXPORT void nmg_km(struct model *m);
int nmg_kr(struct nmgregion *r);
int nmg_ks(struct shell *s);
int nmg_kfu(struct faceuse *fu);
int nmg_klu(struct loopuse *lu);
int nmg_keu(struct edgeuse *eu);
int nmg_kvu(struct vertexuse *vu);
int nmg_keu_zl(struct shell *s, const struct kn_tol *tol);
int nmg_demote_eu(struct edgeuse *eu);
int nmg_demote_lu(struct loopuse *lu);

/* ---- Joining and moving uses (mk.cpp) ---- */

void nmg_je(struct edgeuse *eudst, struct edgeuse *eusrc);
void nmg_unglueedge(struct edgeuse *eu);
int nmg_keg(struct edgeuse *eu);
int nmg_use_edge_g(struct edgeuse *eu, uint32_t *eg);
void nmg_jeg(struct edge_g_lseg *dest_eg, struct edge_g_lseg *src_eg);
void nmg_jfg(struct face *f1, struct face *f2);
void nmg_jv(struct vertex *v1, struct vertex *v2);
void nmg_movevu(struct vertexuse *vu, struct vertex *v);

/* ---- Upward finders (info.cpp) ---- */

struct model *nmg_find_model(const uint32_t *magic_p);
struct shell *nmg_find_shell(const uint32_t *magic_p);
struct shell *nmg_find_s_of_eu(const struct edgeuse *eu);
struct shell *nmg_find_s_of_lu(const struct loopuse *lu);
struct shell *nmg_find_s_of_vu(const struct vertexuse *vu);
struct faceuse *nmg_find_fu_of_eu(const struct edgeuse *eu);
struct faceuse *nmg_find_fu_of_lu(const struct loopuse *lu);
struct faceuse *nmg_find_fu_of_vu(const struct vertexuse *vu);
struct loopuse *nmg_find_lu_of_vu(const struct vertexuse *vu);
int nmg_shell_is_empty(const struct shell *s);
int nmg_is_vertex_a_selfloop_in_shell(const struct vertex *v, const struct shell *s);

/* ---- Printing names (pr.cpp) ---- */

/* The constant name of an orientation code ("OT_SAME", ..., "OT_IS_BOGUS!!"). */
const char *nmg_orientation(int orientation);

KORVID_END_C

#endif /* VOZIVA_NMG_H */
