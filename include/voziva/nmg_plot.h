/*
 * voziva/nmg_plot.h: debug drawings of faces as plot3 streams, and the
 * routine every debug plot file of the non-manifold code is opened by.
 *
 * Drawing only reads the model.  Debug files are made only under their
 * callers' debug bits, numbered by process-wide counters taken atomically;
 * a file that cannot be opened is logged and skipped, never fatal.
 */
#ifndef VOZIVA_NMG_PLOT_H
#define VOZIVA_NMG_PLOT_H

#include <stdio.h>

#include "voziva/nmg.h"

KORVID_BEGIN_C

struct kn_vlblock;

/* ---- Debug plot files (plot_file.cpp) ---- */

/* Longest name nmg_plot_vlblock_file makes, terminator included. */
#define NMG_PLOT_NAME_MAX 256

/* Results of nmg_plot_vlblock_file. */
#define NMG_PLOT_WRITTEN 0
#define NMG_PLOT_SKIPPED -1

/*
 * Opens a debug plot file in the current directory for binary writing.
 * With a counter, the name is fmt (one int conversion) applied to the
 * counter's value, which is incremented atomically whether or not the file
 * opens; without one, fmt is the name itself, taken literally.  The name is
 * cut to size - 1 characters into name.  On success logs "overlay %s\n"
 * ("overlay %s for %s\n" with a non-null what) and returns the stream; on
 * failure logs the name with the system error and returns null.  A null
 * name buffer, size 0 or null fmt is fatal.
 */
FILE *nmg_plot_open(char *name, size_t size, const char *fmt, int *counter, const char *what);

/* vbp written by kn_uplot_vlblock into a file opened as by nmg_plot_open
 * (names up to NMG_PLOT_NAME_MAX - 1 characters), then closed.  Returns
 * NMG_PLOT_WRITTEN, or NMG_PLOT_SKIPPED when the file could not be opened. */
int nmg_plot_vlblock_file(const char *fmt, int *counter, const struct kn_vlblock *vbp,
                          const char *what);

/* Debug bits of nmg_debug read by the drawings and displays. */
#define NMG_DEBUG_PL_ANIM  0x1    /* displays handed to nmg_vlblock_anim_upcall */
#define NMG_DEBUG_PL_SLOW  0x2    /* a non-zero wait value for that hook */
#define NMG_DEBUG_GRAPHCL  0x4    /* classifier display of edges */
#define NMG_DEBUG_PL_LOOP  0x10   /* debug plot files */
#define NMG_DEBUG_LABEL_PTS 0x4000 /* coordinate labels in vertex plots */
/* Classifier displays of loops and shells; with NMG_DEBUG_GRAPHCL, as polygons. */
#define NMG_DEBUG_CLASSIFY_LOOPS 0x8

/* ---- Vector lists of models (plot_vlist.cpp, plot_nurb.cpp) ---- */

/* Style flags passed down from the model to every loop. */
#define NMG_DRAW_POLYGONS       0x1 /* polygon commands instead of lines */
#define NMG_DRAW_NORMALS        0x2 /* face and vertex normals as short lines */
#define NMG_DRAW_VERTEX_NORMALS 0x4 /* in polygon style, each vertex's normal first */
#define NMG_DRAW_NO_SURFACES    0x8 /* no control nets of NURBS faces */

/* Every region's shells in list order, each by nmg_s_to_vlist.  All the
 * vector-list routines only append to vhead, taking chunks from vlfree. */
void nmg_m_to_vlist(struct ku_list *vhead, const struct model *m, int flags,
                    struct ku_list *vlfree);
/* The shell's OT_SAME faceuses (a NURBS face's net first, unless
 * NMG_DRAW_NO_SURFACES), its wire loops as lines without normals, its wire
 * edges and its lone vertex.  A face without geometry is fatal. */
void nmg_s_to_vlist(struct ku_list *vhead, const struct shell *s, int flags,
                    struct ku_list *vlfree);
/* One loopuse, closed back at its first vertex with coordinates; normal is
 * the polygon normal and the face-normal line's direction.  Vertices
 * without coordinates are skipped; curved edges add 10 interior points. */
void nmg_lu_to_vlist(struct ku_list *vhead, const struct loopuse *lu, int flags,
                     const vect_t normal, struct ku_list *vlfree);
/* Each edgeuse of the list (mates included) as a line; one missing an end
 * is logged and skipped. */
void nmg_eu_to_vlist(struct ku_list *vhead, const struct ku_list *eu_hd, struct ku_list *vlfree);
/* A zero-length line at vu's vertex; nothing without coordinates. */
void nmg_vu_to_vlist(struct ku_list *vhead, const struct vertexuse *vu, struct ku_list *vlfree);
/* The n interior points of the curved edge of a face edgeuse, each with
 * cmd: the inner control points on a planar face, points evaluated on the
 * surface on a NURBS face.  A curve or surface whose point layout cannot
 * be drawn is logged and skipped. */
void nmg_cnurb_to_vlist(struct ku_list *vhead, const struct edgeuse *eu, int n, int cmd,
                        struct ku_list *vlfree);
/* The control net of fu's surface refined by 10 knots per direction, and
 * under NMG_DRAW_NORMALS its normal at the middle of the parameter range. */
void nmg_snurb_fu_to_vlist(struct ku_list *vhead, const struct faceuse *fu, int flags,
                           struct ku_list *vlfree);
/* The rows then the columns of the net of fg refined by n knots strictly
 * inside each direction's range; a rational net divided by its weights. */
void nmg_snurb_to_vlist(struct ku_list *vhead, const struct face_g_snurb *fg, int n,
                        struct ku_list *vlfree);

/* ---- Offset geometry of drawn edgeuses (plot_offset.cpp) ---- */

/* Distance by which drawn face edgeuses are moved off their edge (0.05). */
extern double nmg_eu_offset_dist;

/* The start vertex of the face edgeuse eu moved 1.3 D along the corner's
 * bisector to the left of the loop and lifted 0.8 D along the unit outward
 * normal N; where the two edges run back on each other, along the
 * perpendicular of the previous edge (tail set) or of eu's own edge. */
void nmg_offset_eu_vert(point_t out, const struct edgeuse *eu, const vect_t N, int tail);
/* The two ends of eu's drawn line: a wire use from its start 60 % of the
 * way to its end; a face use from its offset start 60 % of the way to the
 * next use's offset start.  Any other parent is fatal. */
void nmg_eu_coords(const struct edgeuse *eu, point_t base, point_t tip);
/* The base of the drawn line of the edgeuse after eu in its list. */
void nmg_eu_next_base(const struct edgeuse *eu, point_t next_base);
/* The point 80 % along the drawn line of eu's radial neighbour. */
void nmg_eu_radial_point(const struct edgeuse *eu, point_t pt);

/* ---- Drawings into a vlblock (plot_vlblock.cpp) ---- */

/* Visited tables below hold one flag byte per structure index (at least
 * the model's maxindex entries); each routine draws its element once per
 * table.  Decoration mask: 0 bare edges; bit 0x1 decorates edgeuses of
 * OT_SAME faceuses, bit 0x2 of OT_OPPOSITE ones, others whenever non-zero. */

/* The vertex as a white dot. */
void nmg_vlblock_v(struct kn_vlblock *vbp, const struct vertex *v, char *tab,
                   struct ku_list *vlfree);
/* The middle 80 % of the edge, end towards start, in (r, g, b), and its
 * two vertices. */
void nmg_vlblock_e(struct kn_vlblock *vbp, const struct edge *e, char *tab, int r, int g, int b,
                   struct ku_list *vlfree);
/* The edge, then for a decorated face use its offset line, the tick to its
 * radial neighbour and the tick to the next use's base. */
void nmg_vlblock_eu(struct kn_vlblock *vbp, const struct edgeuse *eu, char *tab, int r, int g,
                    int b, int mask, struct ku_list *vlfree);
/* eu's inward vector from center, labelled with its angle in degrees in
 * the x, y frame as vector text turned by mat; nothing outside a face. */
void nmg_vlblock_euleft(struct ku_list *vh, const struct edgeuse *eu, const point_t center,
                        const mat_t mat, const vect_t xvec, const vect_t yvec, double len,
                        struct ku_list *vlfree, const struct kn_tol *tol);
/* Every use around eu's edge; with a non-zero mask also their inward
 * ticks, whose list is returned (null with mask 0). */
struct ku_list *nmg_vlblock_around_eu(struct kn_vlblock *vbp, const struct edgeuse *arg_eu,
                                      char *tab, int mask, struct ku_list *vlfree,
                                      const struct kn_tol *tol);
/* The loopuse's edgeuses, or its vertex (none for OT_BOOLPLACE). */
void nmg_vlblock_lu(struct kn_vlblock *vbp, const struct loopuse *lu, char *tab, int r, int g,
                    int b, int mask, struct ku_list *vlfree);
/* The whole shell with a table of its own. */
void nmg_vlblock_s(struct kn_vlblock *vbp, const struct shell *s, int mask,
                   struct ku_list *vlfree);

/* ---- Plot3 drawings (plot.cpp) ---- */

/* The vertex as a point (with NMG_DEBUG_LABEL_PTS also its coordinates). */
void nmg_pl_v(FILE *fp, const struct vertex *v, char *tab);
/* The middle 90 % of the edge and its vertices. */
void nmg_pl_e(FILE *fp, const struct edge *e, char *tab, int r, int g, int b);
/* The edge and, for a face use, its offset line and two ticks. */
void nmg_pl_eu(FILE *fp, const struct edgeuse *eu, char *tab, int r, int g, int b);
/* fu's loops (edgeuses decorated, mask 1) unless tab[fu->index] is set,
 * then sets it.  vlfree may be null (a private free list is used). */
void nmg_pl_fu(FILE *fp, const struct faceuse *fu, char *tab, int r, int g, int b,
               struct ku_list *vlfree);
/* The loopuse undecorated. */
void nmg_pl_lu(FILE *fp, const struct loopuse *lu, char *tab, int r, int g, int b,
               struct ku_list *vlfree);
/* The shell undecorated. */
void nmg_pl_s(FILE *fp, const struct shell *s, struct ku_list *vlfree);
/* The shell's face edges that other shells' faces also use, into the file
 * name (logged and skipped when it cannot be opened). */
void nmg_pl_isect(const char *filename, const struct shell *s, struct ku_list *vlfree,
                  const struct kn_tol *tol);
/* The uses around eu's edge when a face of another shell uses it. */
void nmg_pl_edges_in_2_shells(struct kn_vlblock *vbp, char *tab, const struct edgeuse *eu,
                              int mask, struct ku_list *vlfree, const struct kn_tol *tol);
/* The uses around eu's edge and their loops into "<prefix><n>.plot3". */
void plot_lu_around_eu(const char *prefix, const struct edgeuse *eu, struct ku_list *vlfree,
                       const struct kn_tol *tol);

/* ---- Face displays (plot_display.cpp) ---- */

/* Hooks of the embedding application; null in the library. */
extern void (*nmg_vlblock_anim_upcall)(struct kn_vlblock *vbp, int wait, int flag);
extern void (*nmg_debug_display_poll)(void);

/* Under NMG_DEBUG_PL_LOOP: fu's loops into the next "face%d.plot3"; under
 * NMG_DEBUG_PL_ANIM: handed to the animation hook.  Else nothing. */
void nmg_face_plot(const struct faceuse *fu, struct ku_list *vlfree);
/* Under NMG_DEBUG_PL_ANIM only: both faceuses' loops to the hook. */
void nmg_2face_plot(const struct faceuse *fu1, const struct faceuse *fu2, struct ku_list *vlfree);
/* Under NMG_DEBUG_PL_LOOP or NMG_DEBUG_PL_ANIM: both faceuses (and their
 * mates when show_mates) into a new plot3 file named by fmt, a printf
 * format of one int, with the next number of a process-wide counter, and
 * to the hook.  Else nothing.  vlfree may be null. */
void nmg_pl_2fu(const char *fmt, const struct faceuse *fu1, const struct faceuse *fu2,
                int show_mates, struct ku_list *vlfree);

/* ---- Classifier display (plot_class.cpp) ---- */

/* Set by the boolean driver before a group of displays; every display
 * call clears it, so later calls of the group add to one drawing. */
extern thread_local int nmg_class_display_fresh;

/* Draws the element (model, region, shell, faceuse, face, loopuse,
 * edgeuse, edge or vertexuse) in the colours of its classes in the four
 * class arrays classlist (null: none), then hands the drawing to the
 * animation hook (waiting for the interrupt key when msg is given) or
 * writes it to the next "cbroke%d.plot3".  Other elements are logged. */
void nmg_show_broken_classifier_stuff(const uint32_t *p, char **classlist, int all_new,
                                      int fancy, const char *msg, struct ku_list *vlfree);
/* The interrupt handler of the waiting display: sets its stop flag. */
void nmg_plot_sigint(int sig);

KORVID_END_C

#endif /* VOZIVA_NMG_PLOT_H */
