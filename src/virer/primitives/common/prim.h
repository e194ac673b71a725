/*
 * primitives/common/prim.h: code that every shape's slots share: a new
 * internal record made from a row's size and magic, the version 5 and
 * version 4 point codecs under a placement matrix and a units factor, and
 * the number formatting of the describe texts.
 *
 * Invariant: nothing here knows a particular shape.  A helper that reads
 * stored bytes checks their length against the buffer first and reports a
 * short or wrong body as a negative result with a message (never a fatal
 * error), before any record exists.  Private to the library: not
 * installed, nothing exported.
 */
#ifndef VIRER_PRIMITIVES_COMMON_PRIM_H
#define VIRER_PRIMITIVES_COMMON_PRIM_H

#include <stddef.h>
#include <stdint.h>

#include "kn/vmath.h"

struct ku_structparse;

struct db_i;
struct ku_external;
struct ku_vls;
struct rt_db_internal;
struct rt_functab;
struct soltab;

/* Results of the storage helpers (and of the slots that pass them on). */
#define RT_PRIM_OK       0
#define RT_PRIM_BAD_BODY (-1) /* stored bytes of the wrong size or kind */

/* ---- prim_record.cpp ---- */

/* Hang a zeroed record of size bytes whose first field (its 32-bit magic)
 * is magic on ip, and stamp ip with the major type, type id and row.
 * size must hold at least the magic (else fatal).  Returns the record. */
void *rt_prim_new_record(struct rt_db_internal *ip, int major, int type,
                         const struct rt_functab *ftp, size_t size, uint32_t magic);

/* rt_prim_new_record for geometry (major 1) of type id, with the size and
 * magic of row id of OBJ; fatal when the row has no record. */
void *rt_prim_new_internal(struct rt_db_internal *ip, int id);

/* st_center, st_aradius and st_bradius of stp from its box st_min ..
 * st_max: the box's centre, its largest half extent and half diagonal. */
void rt_prim_bound_spheres(struct soltab *stp);

/* Release the prepared record of stp (none for a solid that a stand-in
 * preparation made), its first byte cleared first so that a stale pointer
 * meets a broken record; st_specific is NULL afterwards. */
void rt_prim_free_specific(struct soltab *stp, const char *label);

/* Release the record hung on ip (label names the block) and clear the
 * pointer: the body of most shapes' ifree slot. */
void rt_prim_ifree(struct rt_db_internal *ip, const char *label);

/* ---- prim_points.cpp ---- */

/* Solid records of version 4 keep their floats from this byte on. */
#define RT_PRIM_V4_FLOATS_AT 20

/* count big-endian doubles of a body of exactly 8 * count bytes into vec:
 * RT_PRIM_OK, or RT_PRIM_BAD_BODY with "<who>: body of N bytes, expected
 * M\n" logged. */
int rt_prim_v5_get_doubles(fastf_t *vec, const struct ku_external *ep, size_t count,
                           const char *who);

/* A new body in ep: the count doubles of vec in network order. */
void rt_prim_v5_put_doubles(struct ku_external *ep, const fastf_t *vec, size_t count,
                            const char *label);

/* ntriples float triples of the version 4 solid record in ep, widened into
 * vec (byte-reversed when dbip holds a file of the other byte order):
 * RT_PRIM_OK, or RT_PRIM_BAD_BODY with "<who>: defective record\n" logged
 * when ep holds no solid granule that long. */
int rt_prim_v4_get_points(fastf_t *vec, const struct ku_external *ep, size_t ntriples,
                          const struct db_i *dbip, const char *who);

/* A new one-granule solid record in ep of solid code code holding the
 * nfloats values of vec narrowed to host-order floats. */
void rt_prim_v4_put_solid(struct ku_external *ep, int code, const fastf_t *vec, size_t nfloats,
                          const char *label);

/* vec as a version 5 body (version 5) or as a version 4 solid record of
 * solid code code (any other version) in ep. */
void rt_prim_put_values(struct ku_external *ep, int version, int code, const fastf_t *vec,
                        size_t count, const char *label);

/* The checks every exporter opens with: dbip (when given) and ip are live,
 * and ip holds a record of type type_a or type_b (pass one twice).  Zero
 * when the record is another shape's. */
int rt_prim_export_mine(const struct rt_db_internal *ip, const struct db_i *dbip, int type_a,
                        int type_b);

/* 1 when all count values of vec are finite, else 0, with "<who>: stored
 * value I is not finite\n" logged when who is not NULL. */
int rt_prim_finite(const fastf_t *vec, size_t count, const char *who);

/* The n triples of src placed through mat (NULL: as read) into dst[0..n):
 * the first npoints as points, the rest as directions. */
void rt_prim_place(fastf_t *const dst[], const fastf_t *src, size_t n, size_t npoints,
                   const fastf_t *mat);

/* The n triples src[0..n) scaled by factor into dst, one after another. */
void rt_prim_scaled(fastf_t *dst, const fastf_t *const src[], size_t n, double factor);

/* Defines the export slots rt_<name>_export5 and rt_<name>_export4 of a
 * shape whose static fn(ep, ip, local2mm, dbip, version) writes either
 * form; the slots' contracts stay in the shape's header. */
#define RT_PRIM_EXPORT_SLOTS(name, fn)                                                             \
    int rt_##name##_export5(struct ku_external *ep, const struct rt_db_internal *ip,               \
                            double local2mm, const struct db_i *dbip, struct resource *resp)       \
    {                                                                                              \
        (void)resp;                                                                                \
        return fn(ep, ip, local2mm, dbip, 5);                                                      \
    }                                                                                              \
    int rt_##name##_export4(struct ku_external *ep, const struct rt_db_internal *ip,               \
                            double local2mm, const struct db_i *dbip, struct resource *resp)       \
    {                                                                                              \
        (void)resp;                                                                                \
        return fn(ep, ip, local2mm, dbip, 4);                                                      \
    }

/* ---- prim_strsol.cpp ---- */

/* The version 4 record of a shape stored as parameter text: one granule,
 * 's' first, the shape's keyword from byte 18, the text from byte 34 up to
 * its zero byte or the granule's end. */
#define RT_STRSOL_BYTES    1024
#define RT_STRSOL_KEYWORD  18
#define RT_STRSOL_KW_LEN   16
#define RT_STRSOL_TEXT     34
#define RT_STRSOL_TEXT_LEN (RT_STRSOL_BYTES - RT_STRSOL_TEXT)

/* ep filled with the version 4 record of keyword and text: RT_PRIM_OK; or,
 * with nothing made and a message naming who, RT_PRIM_BAD_BODY when the
 * text and its zero byte do not fit (a cut text would lose the parameters
 * after the cut, a file name or the placement). */
int rt_prim_strsol_export4(struct ku_external *ep, const char *keyword, const char *text,
                           const char *who);

/* ep filled with text and its zero byte, the version 5 body of a shape
 * stored as parameter text: RT_PRIM_OK. */
int rt_prim_text_export5(struct ku_external *ep, const char *text);

/* rt_prim_strsol_export4 (version 4) or rt_prim_text_export5 (version 5)
 * of text, for shapes whose two stored forms hold the same text. */
int rt_prim_strsol_export(struct ku_external *ep, int version, const char *keyword,
                          const char *text, const char *who);

/* rt_prim_strsol_export of a record's parameter text, printed through desc
 * from a copy of the rec_size bytes at rec whose placement matrix (16
 * values at mat_offset) has its scale element divided by local2mm; the
 * record itself is not changed. */
int rt_prim_strsol_export_record(struct ku_external *ep, int version, const char *keyword,
                                 const char *who, const struct ku_structparse *desc, const void *rec,
                                 size_t rec_size, size_t mat_offset, double local2mm);

/* ---- prim_describe.cpp ---- */

/* x, or the integer within 2^-23 of it (an unsigned zero for zero). */
double rt_prim_snap(double x);

/* "\t<label> (x, y, z)\n": p scaled by mm2local, snapped, as %g. */
void rt_prim_pr_point(struct ku_vls *str, const char *label, const fastf_t *p, double mm2local);

/* rt_prim_pr_point followed by " mag=<length>" before the newline. */
void rt_prim_pr_vector(struct ku_vls *str, const char *label, const fastf_t *v, double mm2local);

/* The unit vector u's three direction angles, its rotation angle
 * (azimuth) and its fallback angle (elevation), in degrees. */
void rt_find_fallback_angle(double angles[5], const vect_t u);

/* "<prefix> direction cosines=(a, b, c)\n" and "<prefix> rotation
 * angle=r, fallback angle=f\n" from five angles, each snapped. */
void rt_pr_fallback_angle(struct ku_vls *str, const char *prefix, const double angles[5]);

/* rt_pr_fallback_angle with the prefix "\t<label>" for the direction of
 * v (any non-zero length). */
void rt_prim_pr_direction(struct ku_vls *str, const char *label, const fastf_t *v);

#endif /* VIRER_PRIMITIVES_COMMON_PRIM_H */
