/*
 * bot_record.h: the triangle-mesh record operations behind
 * KORVID::BagOfTriangles and Database::Add: vertex and normal sharing and
 * removal with renumbering, face removal, face-normal coverage, and the
 * record copies and clean-ups.
 *
 * Invariant: every count describes its table exactly (an absent table
 * has count 0); a copy owns every table of its own, texture tables
 * included, and never the source's engine pointer.  All of these may
 * allocate, so they run under the caller's guard.  Private to the
 * interface.
 */
#ifndef COREINTERFACE_BOT_RECORD_H
#define COREINTERFACE_BOT_RECORD_H

#include <stddef.h>

struct rt_bot_internal;

namespace KORVID {
namespace bot_record {

/* Coordinates closer than this in every direction are one point. */
const double kShareTolerance = 1.1920928955078125e-7;

/* The lowest vertex (normal) within the tolerance of p, else a new one at
 * the end: its index. */
int AddVertex(rt_bot_internal *bot, const double p[3]);
int AddNormal(rt_bot_internal *bot, const double n[3]);

/* A vertex-sharing cache of one record: vertices hashed on the
 * tolerance grid, so that a corner finds the lowest matching vertex
 * without scanning the table.  It remembers the record, its table, count
 * and last vertex, and rebuilds itself when any of them changed behind its
 * back (face handles edit the record directly). */
struct VertexCache;
VertexCache *NewVertexCache(); /* null when out of memory */
void FreeVertexCache(VertexCache *cache); /* nothing for null */
void ForgetVertexCache(VertexCache *cache); /* rebuilt at next use; nothing for null */

/* AddVertex through cache (a plain AddVertex when cache is null): the
 * same index AddVertex gives, the same table afterwards. */
int AddVertexCached(VertexCache *cache, rt_bot_internal *bot, const double p[3]);

/* Vertex (normal) k removed when at most one corner uses it, every index
 * above it moved down; nothing for k beyond the table. */
void RemoveVertex(rt_bot_internal *bot, long k);
void RemoveNormal(rt_bot_internal *bot, long k);

/* Face f's entries removed from every per-face table. */
void RemoveFace(rt_bot_internal *bot, size_t f);

/* Face-normal indices for every face: a table made for all (every corner
 * on index 0) or grown with corners on the shared zero normal. */
void EnsureFaceNormals(rt_bot_internal *bot);

/* 1 when the coordinates a and b are one point. */
int Same(const double a[3], const double b[3]);

} // namespace bot_record

/* dst's tables released and replaced by copies of src's, every other
 * field taken over (the engine pointer left null); both checked. */
void CopyBotInternal(rt_bot_internal *dst, const rt_bot_internal *src);

/* A new record holding copies of src's tables. */
rt_bot_internal *CloneBotInternal(const rt_bot_internal *src);

/* Every table of rec freed, the counts 0, the engine pointer cleared. */
void CleanBotInternal(rt_bot_internal *rec);

/* rec made fit to store: unused vertices (and, with corner normals,
 * unused normals) removed in one counting pass each; plate data dropped
 * for the surface and solid modes; without has_normals all normals
 * dropped, else face normals for every face with every corner on a
 * normal that exists (a shared zero normal, added when missing). */
void CleanUpBotInternal(rt_bot_internal *rec);

} // namespace KORVID

#endif /* COREINTERFACE_BOT_RECORD_H */
