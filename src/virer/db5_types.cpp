/*
 * db5_types.cpp: the table of version 5 major/minor type codes and the
 * lookup of a type's description.
 *
 * Invariant: rows of one major code that heed the minor code come before
 * the row that does not, so that the catch-all row answers only for a
 * major whose minor codes carry no meaning.
 */
#include <stddef.h>

#include "virer/db5.h"
#include "virer/functab.h"

/* KEEP IN ORDER (type tables): the geometry rows, minor code = type id
 * (the ID_ constant; virer/functab.h lists every type table a new type is
 * added to), then the catch-all and the binary rows.  Not every id has a
 * row, and annot and script stand where they always have: lookups go by
 * code, so within a major only the catch-all's place matters.  A geometry
 * tag is the row's ft_label but for "particle" and "combination".  Tags
 * and descriptions are fixed texts. */
const struct db5_type db5_type_table[] = {
    { DB5_MAJORTYPE_KORVID, ID_TOR, 1, "tor", "torus" },
    { DB5_MAJORTYPE_KORVID, ID_TGC, 1, "tgc", "truncated general cone" },
    { DB5_MAJORTYPE_KORVID, ID_ELL, 1, "ell", "ellipsoid" },
    { DB5_MAJORTYPE_KORVID, ID_ARB8, 1, "arb8", "arb8" },
    { DB5_MAJORTYPE_KORVID, ID_ARS, 1, "ars", "waterline" },
    { DB5_MAJORTYPE_KORVID, ID_HALF, 1, "half", "halfspace" },
    { DB5_MAJORTYPE_KORVID, ID_REC, 1, "rec", "right elliptical cylinder" },
    { DB5_MAJORTYPE_KORVID, ID_BSPLINE, 1, "bspline", "B-spline" },
    { DB5_MAJORTYPE_KORVID, ID_SPH, 1, "sph", "sphere" },
    { DB5_MAJORTYPE_KORVID, ID_NMG, 1, "nmg", "nmg" },
    { DB5_MAJORTYPE_KORVID, ID_EBM, 1, "ebm", "extruded bitmap" },
    { DB5_MAJORTYPE_KORVID, ID_VOL, 1, "vol", "voxels" },
    { DB5_MAJORTYPE_KORVID, ID_ARBN, 1, "arbn", "arbn" },
    { DB5_MAJORTYPE_KORVID, ID_PIPE, 1, "pipe", "pipe" },
    { DB5_MAJORTYPE_KORVID, ID_PARTICLE, 1, "particle", "particle" },
    { DB5_MAJORTYPE_KORVID, ID_RPC, 1, "rpc", "right parabolic cylinder" },
    { DB5_MAJORTYPE_KORVID, ID_RHC, 1, "rhc", "right hyperbolic cylinder" },
    { DB5_MAJORTYPE_KORVID, ID_EPA, 1, "epa", "elliptical paraboloid" },
    { DB5_MAJORTYPE_KORVID, ID_EHY, 1, "ehy", "elliptical hyperboloid" },
    { DB5_MAJORTYPE_KORVID, ID_ETO, 1, "eto", "elliptical torus" },
    { DB5_MAJORTYPE_KORVID, ID_GRIP, 1, "grip", "grip" },
    { DB5_MAJORTYPE_KORVID, ID_JOINT, 1, "joint", "joint" },
    { DB5_MAJORTYPE_KORVID, ID_DSP, 1, "dsp", "displacement map (height field)" },
    { DB5_MAJORTYPE_KORVID, ID_SKETCH, 1, "sketch", "sketch" },
    { DB5_MAJORTYPE_KORVID, ID_ANNOT, 1, "annot", "annotation" },
    { DB5_MAJORTYPE_KORVID, ID_SCRIPT, 1, "script", "script" },
    { DB5_MAJORTYPE_KORVID, ID_EXTRUDE, 1, "extrude", "extrusion" },
    { DB5_MAJORTYPE_KORVID, ID_SUBMODEL, 1, "submodel", "submodel" },
    { DB5_MAJORTYPE_KORVID, ID_CLINE, 1, "cline", "cline" },
    { DB5_MAJORTYPE_KORVID, ID_BOT, 1, "bot", "bag of triangles" },
    { DB5_MAJORTYPE_KORVID, ID_COMBINATION, 1, "combination", "combination" },
    { DB5_MAJORTYPE_KORVID, ID_BREP, 1, "brep", "Boundary Representation" },
    { DB5_MAJORTYPE_KORVID, ID_HRT, 1, "hrt", "Heart" },
    { DB5_MAJORTYPE_KORVID, 0, 0, "korvid", "Korvid geometry" },
    { DB5_MAJORTYPE_ATTRIBONLY, 0, 0, "attribonly", "attribute only" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_FLOAT, 1, "float", "array of floats" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_FLOAT, 1, "f", "array of floats" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_DOUBLE, 1, "double", "array of doubles" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_DOUBLE, 1, "d", "array of doubles" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_8BITINT_U, 1, "u8",
      "array of unsigned 8-bit ints" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_16BITINT_U, 1, "u16",
      "array of unsigned 16-bit ints" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_32BITINT_U, 1, "u32",
      "array of unsigned 32-bit ints" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_32BITINT_U, 1, "uint",
      "array of unsigned 32-bit ints" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_32BITINT_U, 1, "ui",
      "array of unsigned 32-bit ints" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_64BITINT_U, 1, "u64",
      "array of unsigned 64-bit ints" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_8BITINT, 1, "8", "array of 8-bit ints" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_16BITINT, 1, "16", "array of 16-bit ints" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_32BITINT, 1, "32", "array of 32-bit ints" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_32BITINT, 1, "int", "array of 32-bit ints" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_32BITINT, 1, "i", "array of 32-bit ints" },
    { DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_64BITINT, 1, "64", "array of 64-bit ints" },
    { DB5_MAJORTYPE_BINUNIF, 0, 0, "binunif", "uniform-array binary" },
    { 0, 0, 0, NULL, NULL }
};

/* Results of db5_type_description. */
#define DB5_TYPES_FOUND 0
#define DB5_TYPES_NONE  1

int db5_type_description(const char **description, int major, int minor)
{
    int minor_matters = 0;
    for (const struct db5_type *tp = db5_type_table; tp->major_code != 0 || tp->tag != NULL; tp++) {
        if (tp->major_code != major)
            continue;
        if (tp->minor_code == minor) {
            *description = tp->description;
            return DB5_TYPES_FOUND;
        }
        if (tp->heed_minor)
            minor_matters = 1;
        else if (!minor_matters) {
            *description = tp->description;
            return DB5_TYPES_FOUND;
        }
    }
    return DB5_TYPES_NONE;
}
