/*
 * kn/mat_text.h: the text form of a mat_t, as boolean-tree text stores the
 * matrices on its leaves: "I" for none (the identity), else sixteen numbers
 * in row order with two blanks between rows.
 */
#ifndef KN_MAT_TEXT_H
#define KN_MAT_TEXT_H

#include "korvid_export.h"
#include "kn/vmath.h"
#include "ku/vls.h"

KORVID_BEGIN_C

/*
 * Append mat's text to vls; a null mat appends "I".  With round_near set,
 * elements within 2^-23 of an integer are written as that integer, in
 * "%g"; otherwise every element is written in full, in "%.15g".
 */
void kn_mat_to_string(struct ku_vls *vls, const mat_t mat, int round_near);

/*
 * Read a matrix from text: "I" (the whole text) gives the identity and 16;
 * otherwise one leading '{' is skipped and up to sixteen numbers are read,
 * the elements not read being 0.  Returns the count read (16 for a full
 * matrix), negative when nothing could be scanned or text is null.
 */
int kn_mat_from_string(mat_t mat, const char *text);

KORVID_END_C

#endif /* KN_MAT_TEXT_H */
