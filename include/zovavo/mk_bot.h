/*
 * zovavo/mk_bot.h: the triangle-mesh writers: a mesh from plain tables,
 * with or without normals and texture coordinates, stored through a
 * write handle.
 *
 * Invariant: the caller's tables are copied, never taken over; a version
 * 4 database stores no normals, texture coordinates or flags.
 */
#ifndef ZOVAVO_MK_BOT_H
#define ZOVAVO_MK_BOT_H

#include <stddef.h>

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct ku_bitv;
struct rt_wdb;

/*
 * Store a mesh under name: num_vertices vertex triples and num_faces
 * vertex-index triples; in the plate modes (3 and 4) also one thickness
 * per face and the face-mode bits (either may be null).  The result of
 * the store: 0, or negative.
 */
KORVID_EXPORT int mk_bot(struct rt_wdb *fp, const char *name, unsigned char mode,
                         unsigned char orientation, unsigned char flags, size_t num_vertices,
                         size_t num_faces, const fastf_t *vertices, const int *faces,
                         const fastf_t *thickness, const struct ku_bitv *face_mode);

/*
 * mk_bot with num_normals normal triples and one normal-index triple per
 * face, and num_uvs texture triples with one texture-index triple per
 * face (null or zero counts: none).  Tables given set their flag bit;
 * a version 4 database logs that they are not saved.
 */
KORVID_EXPORT int mk_bot_w_normals_and_uvs(struct rt_wdb *fp, const char *name, unsigned char mode,
                                           unsigned char orientation, unsigned char flags,
                                           size_t num_vertices, size_t num_faces,
                                           const fastf_t *vertices, const int *faces,
                                           const fastf_t *thickness,
                                           const struct ku_bitv *face_mode, size_t num_normals,
                                           const fastf_t *normals, const int *face_normals,
                                           size_t num_uvs, const fastf_t *uvs, const int *face_uvs);

KORVID_END_C

#endif /* ZOVAVO_MK_BOT_H */
