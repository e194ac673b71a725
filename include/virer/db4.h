/*
 * virer/db4.h: version 4 database files: 128-byte granules, the ident
 * record and units codes, the scan that finds objects, detection of files
 * written in the other byte order, and the number conversions every
 * version 4 reader and writer uses.
 *
 * Invariant: floats and 16-bit numbers of a record are in the writing
 * machine's order and are swapped on reading exactly when the database's
 * dbi_version is negative; granule counts of counted kinds are big-endian.
 * The scan never reads outside the granule it holds.
 */
#ifndef VIRER_DB4_H
#define VIRER_DB4_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;

#define DB4_GRANULE    128 /* bytes per granule */
#define DB4_NAMESIZE   16  /* name field at byte 2 */
#define DB4_TITLE_SIZE 72  /* title field at byte 8 */

/* Record kinds (byte 0 of a granule). */
#define ID_IDENT            'I'
#define ID_SOLID            'S'
#define ID_COMB             'C'
#define ID_MEMB             'M'
#define ID_ARS_A            'A'
#define ID_ARS_B            'B'
#define ID_FREE             'F'
#define ID_P_HEAD           'P'
#define ID_P_DATA           'Q'
#define ID_BSOLID           'b'
#define ID_BSURF            'D'
#define ID_MATERIAL         'm'
#define ID_STRSOL           's'
#define ID_NMG_REC          'N'
#define ID_BOT_REC          't'
#define ID_ARBN_REC         'n'
#define ID_PIPE_REC         'w'
#define ID_SKETCH_REC       'd'
#define ID_EXTR_REC         'e'
#define ID_CLINE_REC        'c'
#define ID_PARTICLE_REC     'p'

#define DB4_STRSOL_GRANULES 8 /* extent of a string solid */

/* Handler of db_scan: one call per object found. */
typedef int (*db_scan_handler_t)(struct db_i *dbip, const char *name, int64_t addr, size_t nrec,
                                 int flags, void *client_data);

/* Walk every object of a version 4 file; 0 or -1. */
int db_scan(struct db_i *dbip, db_scan_handler_t handler, int do_old_matter, void *client_data);

/* db_scan handler that enters each object in the directory. */
int db_diradd4(struct db_i *dbip, const char *name, int64_t laddr, size_t count, int flags,
               void *client_data);

/* Ident record of a new file; 0 or -1. */
int db_fwrite_ident(FILE *fp, const char *title, double local2mm);

/* The version 4 path of db_update_ident; 0 or -1. */
int db4_update_ident(struct db_i *dbip, const char *title, double local2mm);

/* Units code of a name: 1..9, -1 unknown, 0 for NULL. */
int db_units_code(const char *name);

/* Millimetres per unit of a stored code (codes outside 2..9 read as 1). */
double db4_units_mm(int code);

/* 1 when the version 4 file was written in the other byte order. */
int db_v4_flipped(struct db_i *dbip);

/* The float at f read with its bytes reversed. */
double v4_flip_float(const unsigned char *f);

/* count float triples at in (4-byte IEEE, possibly unaligned) widened to
 * doubles at out, each float byte-reversed first when flip is set. */
void v4_points_from_disk(fastf_t *out, const unsigned char *in, size_t count, int flip);

/* 16 floats at in to a matrix (identity element 15 kept as read). */
void v4_mat_from_disk(fastf_t *out, const unsigned char *in, int flip);

/* Matrix narrowed to 16 host-order floats. */
void v4_mat_to_disk(unsigned char *out, const fastf_t *in);

/* 16-bit byte swap. */
uint16_t v4_flip_short(uint16_t s);

/* Host-order signed 16-bit at p, swapped when flip is set. */
int16_t v4_get_short(const unsigned char *p, int flip);

/* Big-endian 32-bit unsigned at p. */
uint32_t v4_get_be32(const unsigned char *p);

/* 1 when dbip is given and holds a file of the other byte order. */
int db4_dbi_flipped(const struct db_i *dbip);

KORVID_END_C

#endif /* VIRER_DB4_H */
